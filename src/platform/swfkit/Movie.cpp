#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "platform/swfformat/BitReader.h"
#include "platform/swfkit/KitObjects.h"

using namespace quillo::swfformat;
using namespace quillo::swfkit;

std::vector<std::uint8_t> SWFMovie_s::Serialize(int version) const
{
    RecordWriter tags;
    SaveContext ctx(tags, version);
    tags.WriteTag(SetBackgroundColorTag{background});
    const std::vector<Frame> frames = timeline.FramesForSave(Timeline::End::MainTimeline);
    if (frames.size() > 0xFFFF)
        throw FormatError("more than 65535 frames");
    for (const Frame &frame : frames) {
        // Characters are defined right before the frame that first shows them.
        Timeline::DefineFrameDependencies(frame, ctx);
        for (const TagRecord &tag : Timeline::FrameTags(frame, ctx))
            tags.WriteTag(tag);
    }
    tags.WriteTag(EndTag{});

    SwfHeader header;
    header.version = static_cast<std::uint8_t>(version);
    header.frameSize = Rect{0, ToTwips(width), 0, ToTwips(height)};
    const double rate8 = std::round(std::clamp(std::isfinite(rate) ? rate : 12.0, 0.0, 255.99609375) * 256.0);
    header.frameRate = static_cast<std::uint16_t>(rate8);
    header.frameCount = static_cast<std::uint16_t>(frames.size());
    RecordWriter head; // for its size
    head.WriteSwfHeader(header);
    const std::size_t length = head.Size() + tags.Size();
    if (length > 0xFFFFFFFFu)
        throw FormatError("movie larger than 4 GB");
    header.fileLength = static_cast<std::uint32_t>(length);
    RecordWriter file;
    file.WriteSwfHeader(header);
    file.Bytes(tags.Data());
    return file.Data();
}

SWFMovie newSWFMovie(void)
{
    Kit().movies.push_back(std::make_unique<SWFMovie_s>());
    return Kit().movies.back().get();
}

void SWFMovie_setDimension(SWFMovie movie, float width, float height)
{
    if (!movie)
        return;
    movie->width = std::max(0.0f, width);
    movie->height = std::max(0.0f, height);
}

void SWFMovie_setRate(SWFMovie movie, float rate)
{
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
    std::vector<std::uint8_t> bytes;
    try {
        bytes = movie->Serialize(Kit().version);
    } catch (const FormatError &e) {
        ReportError(std::string("cannot write the movie: ") + e.what());
        return -1;
    }
    if (bytes.size() > static_cast<std::size_t>(INT32_MAX)) {
        ReportError("movie too large");
        return -1;
    }
    std::FILE *file = std::fopen(filename, "wb");
    if (!file) {
        ReportError(std::string("cannot create the movie file: ") + std::strerror(errno));
        return -1;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        ReportError("cannot write the movie file (disk full?)");
        std::remove(filename);
        return -1;
    }
    return static_cast<int>(bytes.size());
}
