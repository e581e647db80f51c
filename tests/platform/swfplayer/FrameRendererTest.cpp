/*
 * Tests the frame renderer's whole conversion path. A movie is serialised by the test writer into
 * a scratch folder, loaded by BeginConversion once the file and image size are set, and then each
 * frame is chosen with SetFrameIndex, drawn with RenderFrame and saved with SaveImageToFile as a
 * 24-bit bottom-up BMP. Rendering or saving before a successful BeginConversion, or past the last
 * frame, returns false. Failures are read back through LastProblem and LastErrno: unreadable or
 * cut-off movies, plain or zlib-compressed, and bitmap paths that exist, are links, lack a folder
 * or exceed a file size limit. The last test calls WriteBmp24 directly to check row packing and
 * padding.
 */
#include "platform/swfplayer/FrameRenderer.h"
#include "platform/swfplayer/BmpWriter.h"
#include "platform/swfplayer/CairoHandles.h"

#include "SwfTestWriter.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>

#include <sys/resource.h>
#include <zlib.h>

namespace quillo::swfplayer {
namespace {

std::string Tmp(const std::string &name)
{
    return (quillo::testing::ScratchFolder("framerenderer") / name).string();
}

// Serialises the test movie with ToBytes and writes it as binary, returning the path to hand to
// SetSwfFile.
std::string WriteMovie(const testing::Movie &m, const std::string &name)
{
    std::string path = Tmp(name);
    testing::Bytes b = m.ToBytes();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(b.data()), std::streamsize(b.size()));
    return path;
}

std::vector<uint8_t> ReadFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

uint32_t Le32(const std::vector<uint8_t> &b, size_t at)
{
    // Little-endian read; the top byte is widened to uint32_t before its 24-bit shift so a byte of
    // 0x80 or more does not overflow a signed int.
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24;
}

TEST(FrameRenderer, RendersEachFrameInOrderIntoBottomUpBmps)
{
    // a red square moving right over blue, three frames; the stage is 100 x 50
    testing::Movie m;
    m.width = 100;
    m.height = 50;
    m.Background({0, 0, 255, 255});
    m.SolidRect(1, {255, 0, 0, 255}, 0, 0, 200, 1000); // 10 x 50 px
    m.Place(1, 1);
    m.ShowFrame();
    // 400 twips is 20 stage pixels, so at half size the square moves 10 image pixels each frame,
    // which is what the sampling below relies on.
    m.Move(1, Matrix::Translate(400, 0));
    m.ShowFrame();
    m.Move(1, Matrix::Translate(800, 0));
    m.ShowFrame();
    std::string swf = WriteMovie(m, "moving.swf");

    auto r = CreateFrameRenderer();
    ASSERT_TRUE(r);
    r->SetSwfFile(swf.c_str());
    r->SetImageWidth(50); // half size: 1 image pixel = 2 stage pixels
    r->SetImageHeight(25);
    r->SetRenderOption(0);
    ASSERT_TRUE(r->BeginConversion());
    ASSERT_EQ(r->GetFrameCount(), 3);
    for (long i = 0; i < 3; ++i) {
        r->SetFrameIndex(i);
        ASSERT_TRUE(r->RenderFrame());
        std::string bmp = Tmp("frame" + std::to_string(i) + ".bmp");
        // SaveImageToFile refuses a path that already exists (see the EEXIST case later), so a
        // leftover from an earlier run must go first.
        std::filesystem::remove(bmp); // each frame's bitmap is a new file
        ASSERT_TRUE(r->SaveImageToFile(bmp.c_str()));
        std::vector<uint8_t> b = ReadFile(bmp);
        // 50 pixels of 3 bytes is 150 bytes, padded to a multiple of four: 152, so the file is 54
        // + 152 * 25 = 3854 bytes.
        const uint32_t row = (50 * 3 + 3) & ~3u;
        ASSERT_EQ(b.size(), 54 + row * 25);
        // Header fields checked: signature, file size at offset 2, pixel data offset at 10, width
        // at 18, height at 22, bits per pixel at 28.
        EXPECT_EQ(b[0], 'B');
        EXPECT_EQ(b[1], 'M');
        EXPECT_EQ(Le32(b, 2), b.size());
        EXPECT_EQ(Le32(b, 10), 54u);
        EXPECT_EQ(Le32(b, 18), 50u);
        EXPECT_EQ(Le32(b, 22), 25u) << "positive height: bottom-up rows";
        EXPECT_EQ(b[28], 24);
        // the square covers image columns 10*i .. 10*i+4; sample the middle of its row 0
        auto px = [&](int x, int yFromTop) {
            // Rows run bottom-up and pixels are stored B, G, R; for x 2 on the top row of frame 0
            // the offset is 54 + 24 * 152 + 6 = 3708, and the bytes are reassembled as 0xRRGGBB.
            size_t at = 54 + size_t(24 - yFromTop) * row + size_t(x) * 3;
            return uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 1]) << 8 | b[at];
        };
        EXPECT_EQ(px(int(10 * i) + 2, 0), 0xFF0000u) << "frame " << i;
        EXPECT_EQ(px(int(10 * i) + 2, 24), 0xFF0000u) << "frame " << i;
        // Column 10i+7 lies past the square's right edge at 10i+4, so it must still be the blue
        // background.
        EXPECT_EQ(px(int(10 * i) + 7, 12), 0x0000FFu) << "frame " << i;
    }
    EXPECT_TRUE(r->EndConversion());
    // After EndConversion the movie is released and no frames are reported.
    EXPECT_EQ(r->GetFrameCount(), 0);
}

TEST(FrameRenderer, FailuresAreReportedThroughResults)
{
    auto r = CreateFrameRenderer();
    // A fresh renderer with no BeginConversion has nothing to draw or save.
    r->SetFrameIndex(0);
    EXPECT_FALSE(r->RenderFrame()) << "nothing loaded";
    EXPECT_FALSE(r->SaveImageToFile(Tmp("none.bmp").c_str()));
    r->SetSwfFile(Tmp("missing.swf").c_str());
    r->SetImageWidth(540);
    r->SetImageHeight(540);
    EXPECT_FALSE(r->BeginConversion());
    EXPECT_EQ(r->GetFrameCount(), 0);

    std::string junk = Tmp("junk.swf");
    std::ofstream(junk) << "not a movie at all";
    r->SetSwfFile(junk.c_str());
    EXPECT_FALSE(r->BeginConversion());

    testing::Movie m;
    m.ShowFrame();
    r->SetSwfFile(WriteMovie(m, "one.swf").c_str());
    r->SetImageWidth(0);
    EXPECT_FALSE(r->BeginConversion()) << "no image size";
    r->SetImageWidth(540);
    ASSERT_TRUE(r->BeginConversion());
    // The one-frame movie has only index 0; saving after the failed render also fails.
    r->SetFrameIndex(5);
    EXPECT_FALSE(r->RenderFrame()) << "past the last frame";
    EXPECT_FALSE(r->SaveImageToFile(Tmp("past.bmp").c_str()));
    r->SetFrameIndex(0);
    EXPECT_TRUE(r->RenderFrame());
    EXPECT_FALSE(r->SaveImageToFile("/nonexistent-folder/x.bmp"));
}

TEST(FrameRenderer, TellsWhatWentWrong)
{
    // A movie that cannot be read to its end is refused with its reason (the preview plays what
    // there is; a video must not silently be shorter); a bitmap is only ever written as a new
    // file, never through a link or over a file found at its path.
    namespace fs = std::filesystem;
    auto r = CreateFrameRenderer();
    r->SetImageWidth(54);
    r->SetImageHeight(54);
    r->SetSwfFile(Tmp("missing.swf").c_str());
    EXPECT_FALSE(r->BeginConversion());
    EXPECT_EQ(r->LastProblem(), FrameRendererProblem::MovieUnreadable);

    testing::Movie m;
    m.Background({0, 0, 255, 255});
    // Twenty frames, each adding a wider rectangle, make the file long enough that its first half
    // ends partway through the frames.
    for (int i = 0; i < 20; ++i) {
        m.SolidRect(uint16_t(1 + i), {255, 0, 0, 255}, 0, 0, 200 + 20 * i, 200);
        m.Place(uint16_t(1 + i), uint16_t(1 + i));
        m.ShowFrame();
    }
    const testing::Bytes whole = m.ToBytes();
    const std::string cut = Tmp("cut.swf");
    std::ofstream(cut, std::ios::binary)
        .write(reinterpret_cast<const char *>(whole.data()), std::streamsize(whole.size() / 2));
    r->SetSwfFile(cut.c_str());
    EXPECT_FALSE(r->BeginConversion());
    EXPECT_EQ(r->LastProblem(), FrameRendererProblem::MovieIncomplete);
    EXPECT_EQ(r->GetFrameCount(), 0);

    // The same movie compressed (CWS) is whole, and so is its cut-off form incomplete.
    uLongf packedSize = compressBound(uLong(whole.size() - 8));
    testing::Bytes cws(8 + packedSize);
    std::copy(whole.begin(), whole.begin() + 8, cws.begin());
    cws[0] = 'C';
    ASSERT_EQ(compress(cws.data() + 8, &packedSize, whole.data() + 8, uLong(whole.size() - 8)), Z_OK);
    cws.resize(8 + packedSize);
    // The same path is written whole, then cut in half; only the whole one converts, and
    // LastProblem is reset to None on success.
    for (std::size_t size : {cws.size(), cws.size() / 2}) {
        const std::string path = Tmp("packed.swf");
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(cws.data()), std::streamsize(size));
        r->SetSwfFile(path.c_str());
        EXPECT_EQ(r->BeginConversion(), size == cws.size()) << size;
        EXPECT_EQ(r->LastProblem(),
                  size == cws.size() ? FrameRendererProblem::None : FrameRendererProblem::MovieIncomplete);
    }

    r->SetSwfFile(WriteMovie(m, "whole.swf").c_str());
    ASSERT_TRUE(r->BeginConversion());
    EXPECT_EQ(r->LastProblem(), FrameRendererProblem::None);
    EXPECT_EQ(r->GetFrameCount(), 20);
    r->SetFrameIndex(3);
    ASSERT_TRUE(r->RenderFrame());

    // A plain file and a symlink to another file both sit where the bitmap would go; each save
    // must fail with EEXIST and leave both files' contents untouched, while a path in a missing
    // folder fails with ENOENT.
    const std::string existing = Tmp("existing.bmp"), victim = Tmp("victim.txt"), link = Tmp("link.bmp");
    fs::remove(link);
    std::ofstream(existing) << "mine";
    std::ofstream(victim) << "theirs";
    fs::create_symlink(victim, link);
    struct Case {
        std::string path;
        int error;
    };
    for (const Case &c : {Case{existing, EEXIST}, Case{link, EEXIST}, Case{Tmp("no-folder") + "/x.bmp", ENOENT}}) {
        SCOPED_TRACE(c.path);
        EXPECT_FALSE(r->SaveImageToFile(c.path.c_str()));
        EXPECT_EQ(r->LastProblem(), FrameRendererProblem::FileNotWritten);
        EXPECT_EQ(r->LastErrno(), c.error);
    }
    EXPECT_EQ(ReadFile(existing), (std::vector<uint8_t>{'m', 'i', 'n', 'e'}));
    EXPECT_EQ(ReadFile(victim), (std::vector<uint8_t>{'t', 'h', 'e', 'i', 'r', 's'}));

    // No room for the file (a file size limit stands in for a full disk): the errno says so and
    // no partial bitmap is left.
    const std::string full = Tmp("full.bmp");
    fs::remove(full);
    // This renderer's 54 x 54 image needs 54 + 164 * 54 = 8910 bytes, well past the 1000-byte
    // limit. SIGXFSZ is ignored so the write fails with EFBIG instead of ending the process, and
    // both the limit and the handler are restored before any assertion can stop the test.
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    small.rlim_cur = 1000;
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool saved = r->SaveImageToFile(full.c_str());
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);
    EXPECT_FALSE(saved);
    EXPECT_EQ(r->LastProblem(), FrameRendererProblem::FileNotWritten);
    EXPECT_EQ(r->LastErrno(), EFBIG);
    EXPECT_FALSE(fs::exists(full));

    EXPECT_TRUE(r->SaveImageToFile(full.c_str()));
    EXPECT_EQ(r->LastProblem(), FrameRendererProblem::None);
    // A new bitmap is created with owner read and write only; perms::all masks out the set-id and
    // sticky bits before comparing.
    EXPECT_EQ(fs::status(full).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    fs::remove(full);
}

TEST(FrameRenderer, BmpRowsCarryEveryPixelOfTheImage)
{
    // Every pixel distinct, at widths that end rows on each pixel of a group of four; rows
    // padded with zeros; the file written anew over a longer one.
    for (int w : {1, 2, 3, 4, 5, 6, 7, 8, 9, 13}) {
        const int h = 3;
        const SurfacePtr image(cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h));
        cairo_surface_t *s = image.get();
        ASSERT_EQ(cairo_surface_status(s), CAIRO_STATUS_SUCCESS);
        // 0x10203 times 1 + x + 17y stays below 2^24 for these sizes (at most 47 times), so each
        // pixel differs: x 0, y 0 gives 0x010203, x 1 gives 0x020406.
        auto value = [&](int x, int y) { return uint32_t(0x10203u * uint32_t(1 + x + 17 * y)) & 0xFFFFFFu; };
        unsigned char *data = cairo_image_surface_get_data(s);
        const int stride = cairo_image_surface_get_stride(s);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                reinterpret_cast<uint32_t *>(data + size_t(y) * stride)[x] = 0xFF000000u | value(x, y);
        // The pixels were written straight into the surface's memory, so Cairo is told they
        // changed.
        cairo_surface_mark_dirty(s);
        const std::string path = Tmp("rows.bmp");
        // A 4096-byte file at the path means the size check below proves WriteBmp24 replaced it
        // rather than writing over its start.
        std::ofstream(path, std::ios::binary) << std::string(4096, 'x');
        std::vector<uint8_t> buffer;
        ASSERT_TRUE(WriteBmp24(s, path, &buffer)) << w;
        const std::vector<uint8_t> b = ReadFile(path);
        // Width 13 gives 39 bytes padded to 40; width 1 gives 3 padded to 4.
        const size_t row = (size_t(w) * 3 + 3) & ~size_t(3);
        ASSERT_EQ(b.size(), 54 + row * h) << w;
        EXPECT_EQ(b, buffer) << w;
        for (int y = 0; y < h; ++y) {
            // Image row y is stored at file row h - 1 - y because the rows run bottom-up.
            const uint8_t *r = b.data() + 54 + size_t(h - 1 - y) * row;
            for (int x = 0; x < w; ++x)
                EXPECT_EQ(uint32_t(r[3 * x] | r[3 * x + 1] << 8 | r[3 * x + 2] << 16), value(x, y))
                    << "width " << w << " at " << x << ", " << y;
            for (size_t pad = size_t(w) * 3; pad < row; ++pad)
                EXPECT_EQ(r[pad], 0) << w;
        }
    }
}

} // namespace
} // namespace quillo::swfplayer
