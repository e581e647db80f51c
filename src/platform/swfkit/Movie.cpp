/*
 * Saves a movie's main timeline as an SWF file, and provides the C functions that create a movie
 * and forward edits to its timeline. Save writes a header with length 0, then the background, then
 * each frame's definitions and tags. It flushes whole tags to the MovieFile after every frame, so
 * the encoded movie is not held in memory. Once the file's size is known, it rewrites the header
 * at offset 0. SWFMovie_save wraps this, turning MovieFileError and FormatError into reported
 * errors and a result of -1.
 */
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/swfformat/BitReader.h"
#include "platform/swfformat/Fixed.h"
#include "platform/swfkit/KitObjects.h"
#include "platform/swfkit/MovieFile.h"

using namespace quillo::swfformat;
using namespace quillo::swfkit;

namespace {

// The movie's header; its length stays 0 until it is known.
SwfHeader HeaderOf(const SWFMovie_s &movie, int version, std::size_t frameCount)
{
    SwfHeader header;
    header.version = static_cast<std::uint8_t>(version);
    header.frameSize = Rect{0, ToTwips(movie.width), 0, ToTwips(movie.height)};
    // A NaN or infinite rate falls back to 12 frames per second.
    const double rate = std::isfinite(movie.rate) ? movie.rate : 12.0;
    header.frameRate = ToUnsignedFixed8(rate);
    // Save has already checked that the count fits 16 bits.
    header.frameCount = static_cast<std::uint16_t>(frameCount);
    return header;
}

} // namespace

void SWFMovie_s::Save(int version, MovieFile &file) const
{
    // MainTimeline leaves out an open frame that only takes items away.
    const std::vector<Frame> frames = timeline.FramesForSave(Timeline::End::MainTimeline);
    if (frames.size() > 0xFFFF)
        throw FormatError("more than 65535 frames");
    SwfHeader header = HeaderOf(*this, version, frames.size());
    RecordWriter out;
    // The placeholder has the final header's size, so every later tag is already at its final
    // offset.
    out.WriteSwfHeader(header);
    // With the file as sink, each Define sends its finished tags straight to disk.
    SaveContext ctx(out, version, &file);
    out.WriteTag(SetBackgroundColorTag{background});
    for (const Frame &frame : frames) {
        // Characters are defined right before the frame that first shows them.
        Timeline::DefineFrameDependencies(frame, ctx);
        for (const TagRecord &tag : Timeline::FrameTags(frame, ctx))
            out.WriteTag(tag);
        // Flushing after every frame keeps at most one frame's tags in memory.
        ctx.Flush();
    }
    out.WriteTag(EndTag{});
    ctx.Flush();
    // The header's length field is 32 bits.
    if (file.Size() > 0xFFFFFFFFu)
        throw FormatError("movie larger than 4 GB");
    // The header's size does not depend on the length it holds.
    header.fileLength = static_cast<std::uint32_t>(file.Size());
    RecordWriter head;
    head.WriteSwfHeader(header);
    // Overwrites the placeholder in place, now holding the real length.
    file.WriteAtStart(head.Data());
}

SWFMovie newSWFMovie(void)
{
    // The registry owns the movie; Ming_collectGarbage frees it.
    Kit().movies.push_back(std::make_unique<SWFMovie_s>());
    return Kit().movies.back().get();
}

void SWFMovie_setDimension(SWFMovie movie, float width, float height)
{
    if (!movie)
        return;
    // A negative width becomes 0, and so does NaN, since std::max returns its first argument when
    // the comparison is false.
    movie->width = std::max(0.0f, width);
    movie->height = std::max(0.0f, height);
}

void SWFMovie_setRate(SWFMovie movie, float rate)
{
    // Stored as given; HeaderOf replaces a non-finite rate at save time.
    if (movie)
        movie->rate = rate;
}

void SWFMovie_setBackground(SWFMovie movie, byte r, byte g, byte b)
{
    if (movie)
        movie->background = Rgba{r, g, b, 255};
}

SWFDisplayItem SWFMovie_add(SWFMovie movie, SWFBlock block)
{
    if (!movie)
        return nullptr;
    return AddToTimeline(movie->timeline, block);
}

void SWFMovie_remove(SWFMovie movie, SWFDisplayItem item)
{
    if (movie)
        movie->timeline.Remove(item);
}

void SWFMovie_nextFrame(SWFMovie movie)
{
    if (movie)
        movie->timeline.NextFrame();
}

int SWFMovie_getFrameCount(SWFMovie movie)
{
    // Only closed frames count; the open frame is not included.
    return movie ? movie->timeline.ClosedFrames() : 0;
}

void SWFMovie_labelFrame(SWFMovie movie, const char *label)
{
    if (movie && label)
        movie->timeline.Label(label);
}

int SWFMovie_save(SWFMovie movie, const char *filename)
{
    if (!movie || !filename) {
        ReportError("no movie or no file name to save");
        return -1;
    }
    try {
        // The number of bytes written is the result: the file takes no more than an int counts.
        MovieFile file(filename, INT32_MAX);
        // Uses the version in the kit's state at the moment of saving, not at movie creation.
        movie->Save(Kit().version, file);
        // Must succeed before returning; otherwise the MovieFile destructor removes the file.
        file.Complete();
        // Size is at most INT32_MAX here, so the cast fits.
        return static_cast<int>(file.Size());
    } catch (const MovieFileError &e) {
        ReportError(e.what());
    } catch (const FormatError &e) {
        ReportError(std::string("cannot write the movie: ") + e.what());
    }
    // By the time a catch runs, the MovieFile has been destroyed and the partial file removed.
    return -1;
}
