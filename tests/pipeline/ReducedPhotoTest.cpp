// Photos stored with fewer pixels than they have, for the largest scale at which the movie shows
// them: the frames the player draws from the smaller bitmap against those it draws from the full
// photo and against ImageMagick's own resampling of the photo (the picture as it should look),
// and the shape that keeps the photo's own size.

#include "PipelineSupport.h"

#include "export/VideoCheck.h"
#include "model/Transitions.h"
#include "platform/imaging/Image.h"
#include "support/ToolRun.h"
#include "support/ScratchFolder.h"
#include "platform/swfkit/ming.h"
#include "platform/swfplayer/BitmapDecoder.h"
#include "platform/swfplayer/CairoRenderer.h"
#include "platform/swfplayer/Player.h"
#include "platform/swfplayer/SwfReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

namespace fs = std::filesystem;
using namespace quillo::exporter;
using namespace quillo::testing;

namespace {

constexpr int kStage = 540;

fs::path WorkDir()
{
    return ScratchFolder("reduced-photo");
}

// A soft backdrop of slow colour waves with sensor-like Gaussian noise, written as a binary PPM.
// The noise comes from a fixed generator state, so every run tests the same picture.
std::string MakeNoisyBackdrop(const fs::path &dir, int width, int height)
{
    const std::string path = (dir / "backdrop.ppm").string();
    std::mt19937 random(7);
    std::normal_distribution<double> noise(0.0, 6.0);
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << width << ' ' << height << "\n255\n";
    std::vector<unsigned char> row(std::size_t(width) * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const double u = double(x) / width, v = double(y) / height;
            const double base[3] = {150 + 80 * std::sin(5.0 * u + 2.0 * v), 90 + 60 * std::sin(3.0 * v - 4.0 * u),
                                    110 + 70 * std::cos(4.0 * u * v + 3.0 * v)};
            for (int c = 0; c < 3; ++c)
                row[std::size_t(x) * 3 + c] = static_cast<unsigned char>(std::clamp(base[c] + noise(random), 0.0, 255.0));
        }
        out.write(reinterpret_cast<const char *>(row.data()), std::streamsize(row.size()));
    }
    return path;
}

// A 2400 x 1800 JPEG (baseline, or progressive with `interlace` "plane") with a soft backdrop,
// sharp edges, fine lines and noise, as a phone photo has.
std::string MakePhoto(const fs::path &dir, const std::string &name, const std::string &extra = {},
                      const char *interlace = "none")
{
    const std::string path = (dir / name).string();
    std::vector<std::string> args = {"convert", MakeNoisyBackdrop(dir, 2400, 1800), "-fill", "white", "-stroke", "black",
                                     "-strokewidth", "9", "-draw", "roundrectangle 600,500 1700,1300 60,60",
                                     "-stroke", "navy", "-strokewidth", "3", "-draw", "line 100,100 2300,1700",
                                     "-draw", "line 100,1700 2300,120"};
    if (!extra.empty()) {
        args.push_back("-orient");
        args.push_back(extra);
    }
    for (const char *a : {"-interlace", interlace, "-sampling-factor", "2x2", "-quality", "90"})
        args.push_back(a);
    args.push_back(path);
    auto made = RunTool(args);
    EXPECT_EQ(made.exitCode, 0) << made.err;
    return path;
}

std::vector<unsigned char> ReadBytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Key {
    double scale, x, y;
};

// A movie of one frame per key, the photo placed at the key as the builder places a slide's
// photo; `largestScale` 0 stores the photo as it is.
std::string SaveMovie(const fs::path &dir, const std::string &name, std::vector<unsigned char> &photo,
                      const std::vector<Key> &keys, double largestScale)
{
    Ming_init();
    Ming_useSWFVersion(5);
    SWFMovie movie = newSWFMovie();
    SWFMovie_setDimension(movie, kStage, kStage);
    SWFMovie_setRate(movie, 25);
    SWFInput input = newSWFInput_buffer(photo.data(), int(photo.size()));
    SWFBitmap bitmap = largestScale > 0 ? newSWFBitmap_fromInputAtScale(input, largestScale) : newSWFBitmap_fromInput(input);
    EXPECT_NE(bitmap, nullptr);
    SWFShape shape = newSWFShapeFromBitmap(bitmap, SWFFILL_CLIPPED_BITMAP);
    SWFDisplayItem item = SWFMovie_add(movie, (SWFBlock)shape);
    double current = 1;
    for (const Key &k : keys) {
        SWFDisplayItem_moveTo(item, k.x, k.y);
        SWFDisplayItem_scale(item, k.scale / current, k.scale / current);
        current = k.scale;
        SWFMovie_nextFrame(movie);
    }
    const std::string path = (dir / name).string();
    EXPECT_GT(SWFMovie_save(movie, path.c_str()), 0);
    Ming_collectGarbage();
    return path;
}

// Frame `index` of the SWF as the export renders it: top-down RGB rows.
std::vector<uint8_t> RenderFrame(const std::string &swf, long index, const fs::path &dir)
{
    auto renderer = quillo::swfplayer::CreateFrameRenderer();
    renderer->SetSwfFile(swf.c_str());
    renderer->SetImageWidth(kStage);
    renderer->SetImageHeight(kStage);
    renderer->SetRenderOption(0);
    EXPECT_TRUE(renderer->BeginConversion());
    renderer->SetFrameIndex(index);
    EXPECT_TRUE(renderer->RenderFrame());
    const std::string bmp = (dir / "frame.bmp").string();
    EXPECT_TRUE(renderer->SaveImageToFile(bmp.c_str()));
    renderer->EndConversion();
    int w = 0, h = 0;
    auto rgb = ReadBmp24AsRgb(bmp, w, h);
    fs::remove(bmp);
    EXPECT_EQ(w, kStage);
    EXPECT_EQ(h, kStage);
    return rgb;
}

// The photo as it should look at a key that covers the stage: ImageMagick's resampling of the
// whole photo (its default filter for shrinking), cut to the stage.
std::vector<uint8_t> Reference(const std::string &photo, const Key &k, const fs::path &dir)
{
    const std::string out = (dir / "reference.rgb").string();
    const int w = int(std::lround(2400 * k.scale)), h = int(std::lround(1800 * k.scale));
    auto r = RunTool({"convert", photo, "-resize", std::to_string(w) + "x" + std::to_string(h) + "!", "-crop",
                      "540x540+" + std::to_string(int(-k.x)) + "+" + std::to_string(int(-k.y)), "+repage",
                      "-depth", "8", "rgb:" + out});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    auto bytes = ReadBytes(out);
    return {bytes.begin(), bytes.end()};
}

double FramePsnr(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b)
{
    EXPECT_EQ(a.size(), b.size());
    if (a.size() != b.size() || a.empty())
        return 0;
    return Psnr(a.data(), b.data(), a.size());
}

struct MovieShapes {
    quillo::swfplayer::Bounds shapeBounds;
    int bitmapWidth = 0, bitmapHeight = 0;
};

MovieShapes ReadShapes(const std::string &swf)
{
    MovieShapes out;
    auto movie = quillo::swfplayer::ReadSwfFile(swf);
    EXPECT_TRUE(movie);
    if (!movie)
        return out;
    for (const auto &[id, ch] : movie->dictionary) {
        if (const auto *shape = std::get_if<quillo::swfplayer::ShapeCharacter>(ch.get()))
            out.shapeBounds = shape->shape.bounds;
        if (const auto *bmp = std::get_if<quillo::swfplayer::BitmapCharacter>(ch.get())) {
            quillo::swfplayer::JpegInfo info;
            EXPECT_TRUE(quillo::swfplayer::ReadJpegInfo(bmp->jpeg, info));
            out.bitmapWidth = info.width;
            out.bitmapHeight = info.height;
        }
    }
    return out;
}

} // namespace

// The stage-filling scale of the photo and a zoom of a third beyond it, at whole and fractional
// positions: the reduced bitmap draws the frames of the full photo, and is as close to the true
// picture as they are.
TEST(ReducedPhoto, FramesMatchThoseOfTheFullPhoto)
{
    const fs::path dir = WorkDir();
    const std::string photoPath = MakePhoto(dir, "photo.jpg");
    auto photo = ReadBytes(photoPath);
    const std::vector<Key> keys = {{0.3, -30, 0}, {0.3, -90.5, -0.25}, {0.4, -200, -100}, {0.4, -150.75, -33.5}};
    const std::string full = SaveMovie(dir, "full.swf", photo, keys, 0);
    const std::string reduced = SaveMovie(dir, "reduced.swf", photo, keys, 0.4);

    const MovieShapes fullShapes = ReadShapes(full), reducedShapes = ReadShapes(reduced);
    EXPECT_EQ(fullShapes.bitmapWidth, 2400);
    EXPECT_EQ(fullShapes.bitmapHeight, 1800);
    // 0.4 x 1.5 of 2400 x 1800 is 1440 x 1080: the nearest DCT scale above is 5/8.
    EXPECT_EQ(reducedShapes.bitmapWidth, 1500);
    EXPECT_EQ(reducedShapes.bitmapHeight, 1125);
    EXPECT_EQ(reducedShapes.shapeBounds.xMin, fullShapes.shapeBounds.xMin);
    EXPECT_EQ(reducedShapes.shapeBounds.yMin, fullShapes.shapeBounds.yMin);
    EXPECT_EQ(reducedShapes.shapeBounds.xMax, 2400 * 20);
    EXPECT_EQ(reducedShapes.shapeBounds.yMax, 1800 * 20);
    EXPECT_EQ(reducedShapes.shapeBounds.xMax, fullShapes.shapeBounds.xMax);
    EXPECT_EQ(reducedShapes.shapeBounds.yMax, fullShapes.shapeBounds.yMax);
    EXPECT_LT(fs::file_size(reduced) * 2, fs::file_size(full));

    for (std::size_t i = 0; i < keys.size(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        const auto fromFull = RenderFrame(full, long(i), dir);
        const auto fromReduced = RenderFrame(reduced, long(i), dir);
        EXPECT_GT(FramePsnr(fromReduced, fromFull), 36.0);
        if (keys[i].x == std::floor(keys[i].x) && keys[i].y == std::floor(keys[i].y)) {
            const auto truth = Reference(photoPath, keys[i], dir);
            const double today = FramePsnr(fromFull, truth), now = FramePsnr(fromReduced, truth);
            std::cout << "frame " << i << ": full photo " << today << " dB, reduced " << now
                      << " dB against ImageMagick's resampling; reduced against full "
                      << FramePsnr(fromReduced, fromFull) << " dB\n";
            EXPECT_GT(now, today - 0.5);
        }
    }
}

namespace {

// Frame `index` of `movie` as the player draws it for the export: top-down RGB rows.
std::vector<uint8_t> DrawFrame(const std::shared_ptr<const quillo::swfplayer::Movie> &movie, int index)
{
    quillo::swfplayer::Player player(movie);
    quillo::swfplayer::CairoRenderer renderer(kStage, kStage);
    player.SeekExportFrame(index);
    player.Render(renderer);
    cairo_surface_t *surface = renderer.Surface();
    cairo_surface_flush(surface);
    const unsigned char *data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    std::vector<uint8_t> rgb;
    for (int y = 0; y < kStage; ++y)
        for (int x = 0; x < kStage; ++x) {
            const uint32_t pixel = reinterpret_cast<const uint32_t *>(data + std::size_t(y) * stride)[x];
            rgb.insert(rgb.end(), {uint8_t(pixel >> 16), uint8_t(pixel >> 8), uint8_t(pixel)});
        }
    return rgb;
}

// `movie` with its one bitmap replaced by `jpeg`.
std::shared_ptr<const quillo::swfplayer::Movie> WithBitmap(const quillo::swfplayer::Movie &movie,
                                                           const std::vector<uint8_t> &jpeg)
{
    auto changed = std::make_shared<quillo::swfplayer::Movie>(movie);
    for (auto &[id, character] : changed->dictionary)
        if (const auto *bitmap = std::get_if<quillo::swfplayer::BitmapCharacter>(character.get())) {
            quillo::swfplayer::BitmapCharacter replaced = *bitmap;
            replaced.jpeg = jpeg;
            character = std::make_shared<const quillo::swfplayer::Character>(std::move(replaced));
        }
    return changed;
}

} // namespace

// A progressive photo is decoded at the smallest DCT scale that holds what the movie keeps of it
// (here 4/8 of 2400 x 1800 for the 1080 x 810 kept at a largest scale of 0.3), as a baseline photo
// is, before it is brought to that size; it used to be decoded whole. The frames drawn from it are
// those drawn from the bitmap the whole decode made (at least 40 dB).
TEST(ReducedPhoto, ProgressivePhotoIsReducedByTheDecodersScaling)
{
    const fs::path dir = WorkDir();
    auto photo = ReadBytes(MakePhoto(dir, "progressive.jpg", {}, "plane"));
    const std::vector<Key> keys = {{0.225, 0, 67.5}, {0.3, -90, 0}, {0.26, -40.5, -30.25}};
    const std::string swf = SaveMovie(dir, "progressive.swf", photo, keys, 0.3);
    const MovieShapes shapes = ReadShapes(swf);
    EXPECT_EQ(shapes.bitmapWidth, 1080);
    EXPECT_EQ(shapes.bitmapHeight, 810);
    EXPECT_EQ(shapes.shapeBounds.xMax, 2400 * 20);
    EXPECT_EQ(shapes.shapeBounds.yMax, 1800 * 20);

    // The bitmap as the whole decode made it: the photo decoded whole, resampled to the size kept
    // and stored as the kit stores a converted photo.
    quillo::imaging::Image whole;
    ASSERT_TRUE(whole.LoadFromMemory(photo.data(), photo.size()));
    ASSERT_TRUE(whole.Resample(1080, 810));
    std::vector<uint8_t> wholeJpeg;
    ASSERT_TRUE(whole.EncodeBaselineJpeg(95, wholeJpeg));
    const auto movie = quillo::swfplayer::ReadSwfFile(swf);
    ASSERT_TRUE(movie);
    const auto fromWhole = WithBitmap(*movie, wholeJpeg);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        const double psnr = FramePsnr(DrawFrame(movie, int(i)), DrawFrame(fromWhole, int(i)));
        std::cout << "frame " << i << ": " << psnr << " dB against the frame of the whole decode\n";
        EXPECT_GE(psnr, 40.0);
    }
}

namespace {

// A 400 x 200 JPEG (as stored) whose quadrants are red, green / blue, white, with an EXIF
// orientation tag right after its start marker, as a camera writes it.
std::string QuadrantJpegWithOrientation(const fs::path &dir, int orientation)
{
    const int w = 400, h = 200;
    std::vector<uint8_t> bgr(std::size_t(3) * w * h);
    for (int row = 0; row < h; ++row)
        for (int x = 0; x < w; ++x) {
            const bool bottom = row < h / 2, right = x >= w / 2; // rows are bottom-up
            const uint32_t c = bottom ? (right ? 0xF0F0F0 : 0x1010E0) : (right ? 0x10E010 : 0xE01010);
            uint8_t *p = &bgr[3 * (std::size_t(row) * w + x)];
            p[0] = uint8_t(c), p[1] = uint8_t(c >> 8), p[2] = uint8_t(c >> 16);
        }
    quillo::imaging::Image image;
    EXPECT_TRUE(image.FromBgr24BottomUp(bgr.data(), w, h));
    std::vector<uint8_t> jpeg;
    EXPECT_TRUE(image.EncodeBaselineJpeg(95, jpeg));
    const uint8_t exif[] = {0xFF, 0xE1, 0, 34, 'E', 'x', 'i', 'f', 0, 0,       // APP1, "Exif"
                            'I', 'I', 42, 0, 8, 0, 0, 0,                        // TIFF header
                            1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0,                 // one entry: Orientation
                            uint8_t(orientation), 0, 0, 0, 0, 0, 0, 0};          // its value; no next IFD
    jpeg.insert(jpeg.begin() + 2, std::begin(exif), std::end(exif));
    const std::string path = (dir / ("oriented" + std::to_string(orientation) + ".jpg")).string();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(jpeg.data()), std::streamsize(jpeg.size()));
    return path;
}

} // namespace

// A phone photo taken upright is stored lying on its side with a tag that says so: the slide
// list, the description, the SWF and the rendered frame all show it upright and portrait.
TEST(ReducedPhoto, OrientationTaggedJpegIsUprightInTheRenderedFrame)
{
    const fs::path dir = WorkDir();
    UseTempFolder(dir / "tmp");
    const std::string photo = QuadrantJpegWithOrientation(dir, 6); // shown turned clockwise
    const std::string xml = (dir / "oriented.xml").string(), swf = (dir / "oriented.swf").string();
    ASSERT_EQ(WriteSlideshowXml({{photo, &CSlideItem::SetCentredPreset, ID_TRANSITION_NONE, 1, 0}}, xml), "");
    ASSERT_EQ(BuildMovieSwf(xml, swf), "");
    const MovieShapes shapes = ReadShapes(swf);
    EXPECT_EQ(shapes.shapeBounds.xMax, 200 * 20);
    EXPECT_EQ(shapes.shapeBounds.yMax, 400 * 20);

    const auto frame = RenderFrame(swf, 0, dir);
    ASSERT_EQ(frame.size(), std::size_t(3) * kStage * kStage);
    auto at = [&frame](int x, int y) {
        const uint8_t *p = &frame[3 * (std::size_t(y) * kStage + x)];
        return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    };
    // The photo's box on the stage: the pixels that differ from the stage's top-left corner.
    const uint32_t stage = at(0, 0);
    int left = kStage, right = -1, top = kStage, bottom = -1;
    for (int y = 0; y < kStage; ++y)
        for (int x = 0; x < kStage; ++x)
            if (at(x, y) != stage) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    ASSERT_GT(right, left);
    EXPECT_GT(bottom - top, (right - left) * 3 / 2) << "portrait";
    auto near = [](uint32_t a, uint32_t b) {
        for (int s = 0; s < 24; s += 8)
            if (std::abs(int((a >> s) & 255) - int((b >> s) & 255)) > 30)
                return false;
        return true;
    };
    const int inset = 12;
    EXPECT_TRUE(near(at(left + inset, top + inset), 0x1010E0)) << std::hex << at(left + inset, top + inset);
    EXPECT_TRUE(near(at(right - inset, top + inset), 0xE01010)) << std::hex << at(right - inset, top + inset);
    EXPECT_TRUE(near(at(left + inset, bottom - inset), 0xF0F0F0)) << std::hex << at(left + inset, bottom - inset);
    EXPECT_TRUE(near(at(right - inset, bottom - inset), 0x10E010)) << std::hex << at(right - inset, bottom - inset);
}
