// Builds (once, in a child process, so that its memory does not count) a 9-second movie at 25 fps:
// five 4000 x 3000 JPEG photos, each shown with a slow zoom and followed by a transition (cross
// fade or a wipe through a clip-depth mask), then renders every frame at 540 x 540 through the
// frame renderer the export uses. Prints the mean and worst time per frame and the peak memory.

#include "platform/swfformat/RecordWriter.h"
#include "platform/swfplayer/FrameRenderer.h"

#include <jpeglib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace sf = quillo::swfformat;

namespace {

// Stage and photo sizes are in pixels; the movie itself works in twips, 20 to a pixel, so the
// 540-pixel stage is 10,800 twips wide.
constexpr int kPhotoW = 4000, kPhotoH = 3000, kStage = 540, kRate = 25, kSlides = 5;
constexpr int kShowFrames = 30, kTransitionFrames = 15;  // 5 x 45 = 225 frames = 9 s

// Encodes one 4000 x 3000 photo to JPEG in memory through libjpeg, quality 90, a row at a time, so
// only one 12,000-byte RGB row buffer is ever held. Each channel is a sine or cosine gradient
// shifted by `variant`, plus grain, so the five photos differ but are the same on every run.
std::vector<uint8_t> MakePhoto(int variant) {
    std::vector<uint8_t> rgb(size_t(kPhotoW) * 3);
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char *out = nullptr;
    unsigned long outSize = 0;
    jpeg_mem_dest(&c, &out, &outSize);
    c.image_width = kPhotoW;
    c.image_height = kPhotoH;
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 90, TRUE);
    jpeg_start_compress(&c, TRUE);
    // The grain's seed depends on `variant`, which makes each photo's noise repeatable and
    // different from the others'.
    uint32_t noise = 1234567u * uint32_t(variant + 1);
    for (int y = 0; y < kPhotoH; ++y) {
        for (int x = 0; x < kPhotoW; ++x) {
            // A linear congruential step; the arithmetic wraps modulo 2^32 because `noise` is
            // unsigned.
            noise = noise * 1664525u + 1013904223u;
            // The top four bits give 0..15, so the grain lies in -8..7.
            int n = int(noise >> 28) - 8;  // grain, as in a real photo
            double u = double(x) / kPhotoW, v = double(y) / kPhotoH;
            rgb[size_t(x) * 3 + 0] = uint8_t(std::clamp(int(128 + 100 * std::sin(7 * u + variant) + n), 0, 255));
            rgb[size_t(x) * 3 + 1] = uint8_t(std::clamp(int(128 + 100 * std::sin(9 * v + 2 * variant) + n), 0, 255));
            rgb[size_t(x) * 3 + 2] = uint8_t(std::clamp(int(128 + 100 * std::cos(5 * (u + v) + variant) + n), 0, 255));
        }
        // The same buffer is handed over for every row; libjpeg consumes it before the next row
        // overwrites it.
        JSAMPROW row = rgb.data();
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    // The bytes are copied out because libjpeg allocated `out` with malloc, which is why it is
    // released with free below.
    std::vector<uint8_t> jpeg(out, out + outSize);
    jpeg_destroy_compress(&c);
    free(out);
    return jpeg;
}

// Uniform scale as 16.16 fixed point, and a translation given in pixels and rounded to twips: tx =
// -90 gives -1800.
sf::Matrix ScaleAt(double scale, double tx, double ty) {
    sf::Matrix m;
    m.scaleX = m.scaleY = sf::ToFixed16(scale);
    m.translateX = int32_t(std::lround(tx * 20));
    m.translateY = int32_t(std::lround(ty * 20));
    return m;
}

// Collects the tag stream and counts ShowFrame tags; `frames` becomes the header's frame count.
struct SwfOut {
    sf::RecordWriter tags;
    int frames = 0;
    void Tag(uint16_t code, const sf::RecordWriter &body) { tags.WriteTag(code, body.Data()); }
    void Show() { tags.WriteTag(1, {}); ++frames; }
    // Writes PlaceObject2 (tag 26). With no id and `move` set, it changes whatever sits at
    // `depth`. An alpha of 256 is opaque and adds no color transform. A nonzero `clip` makes the
    // object a mask over depths up to `clip`.
    void Place(uint16_t depth, std::optional<uint16_t> id, sf::Matrix m, int alpha256 = 256, uint16_t clip = 0, bool move = false) {
        sf::PlaceObject2Tag p;
        p.depth = depth;
        p.move = move;
        p.characterId = id;
        p.matrix = m;
        if (alpha256 != 256) { sf::ColorTransform cx; cx.multA = int16_t(alpha256); p.colorTransform = cx; }
        if (clip) p.clipDepth = clip;
        sf::RecordWriter w;
        w.WritePlaceObject2(p);
        Tag(26, w);
    }
    void Remove(uint16_t depth) { sf::RecordWriter w; w.WriteRemoveObject2({depth}); Tag(28, w); }
};

// A filled w x h rectangle in twips, drawn from the origin right, down, left, then up. Odd sizes
// still close, because w / 2 plus w - w / 2 is w.
sf::ShapeWithStyle Rectangle(int32_t w, int32_t h, const sf::FillStyle &fill) {
    sf::ShapeWithStyle s;
    s.styles.fills.push_back(fill);
    sf::StyleChangeRecord start;
    start.moveTo = sf::Point{0, 0};
    start.fillStyle1 = 1;
    // each side in two halves: an edge holds at most 17 bits (65535 twips)
    s.records = {start, sf::StraightEdgeRecord{w / 2, 0}, sf::StraightEdgeRecord{w - w / 2, 0},
                 sf::StraightEdgeRecord{0, h / 2}, sf::StraightEdgeRecord{0, h - h / 2},
                 sf::StraightEdgeRecord{-(w / 2), 0}, sf::StraightEdgeRecord{-(w - w / 2), 0},
                 sf::StraightEdgeRecord{0, -(h / 2)}, sf::StraightEdgeRecord{0, -(h - h / 2)}};
    return s;
}

// Writes the whole movie. First come the definitions: background (tag 9), the mask and photo
// shapes as DefineShape3 (tag 32), and the JPEGs as DefineBitsJPEG2 (tag 21). Then come 45 frames
// per slide. The header is written twice: once to learn its size for `fileLength`, then with the
// real length.
void WriteMovie(const std::string &path) {
    SwfOut out;
    {
        sf::RecordWriter bg;
        bg.WriteRgb({0, 0, 0, 255});
        out.Tag(9, bg);
    }
    // stage-sized mask shape (id 100)
    {
        sf::FillStyle solid;
        solid.color = {0, 0, 0, 255};
        // The mask is a black square the size of the stage; only its shape matters when it clips.
        sf::DefineShapeTag mask{100, {0, kStage * 20, 0, kStage * 20}, Rectangle(kStage * 20, kStage * 20, solid)};
        sf::RecordWriter w;
        w.WriteDefineShape(mask, 3);
        out.Tag(32, w);
    }
    // per photo: the JPEG (id 10+i) and its bitmap shape (id 20+i), one bitmap pixel = one twip * 20
    for (int i = 0; i < kSlides; ++i) {
        sf::RecordWriter jw;
        sf::DefineBitsJpeg2Tag jpeg{uint16_t(10 + i), MakePhoto(i)};
        jw.WriteDefineBitsJpeg2(jpeg);
        out.Tag(21, jw);
        sf::FillStyle fill;
        fill.type = sf::FillClippedBitmap;
        fill.bitmapId = uint16_t(10 + i);
        // A scale of 20 maps one bitmap pixel to 20 twips, so the 80,000 x 60,000-twip shape shows
        // the photo at its own pixel size.
        fill.matrix = ScaleAt(20, 0, 0);
        fill.matrix.translateX = fill.matrix.translateY = 0;
        sf::DefineShapeTag shape{uint16_t(20 + i), {0, kPhotoW * 20, 0, kPhotoH * 20}, Rectangle(kPhotoW * 20, kPhotoH * 20, fill)};
        sf::RecordWriter sw;
        sw.WriteDefineShape(shape, 3);
        out.Tag(32, sw);
    }
    // 540 / 3000 = 0.18. The photo becomes 720 x 540, and centring it crops 90 pixels at each
    // side.
    const double cover = double(kStage) / kPhotoH;  // the photo's height fills the stage
    // A t of 0..1 scales 0.18..0.207 and keeps the centre. At t = 0 the offsets are (540 - 720) /
    // 2 = -90 and 0.
    auto slideMatrix = [&](int, double t) {    // slow zoom from 100% to 115%, centred
        double s = cover * (1.0 + 0.15 * t);
        return ScaleAt(s, (kStage - kPhotoW * s) / 2, (kStage - kPhotoH * s) / 2);
    };
    for (int i = 0; i < kSlides; ++i) {
        int next = (i + 1) % kSlides;
        // Clears the previous slide, its mask and the incoming photo, which the next line places
        // again as depth 1. On the first slide these depths are empty.
        out.Remove(1);
        out.Remove(2);
        out.Remove(3);
        out.Place(1, uint16_t(20 + i), slideMatrix(i, 0));
        out.Show();
        // Frames 1..29 zoom the photo; it reaches t = 29/30 before the transition begins.
        for (int f = 1; f < kShowFrames; ++f) {
            out.Place(1, std::nullopt, slideMatrix(i, double(f) / kShowFrames), 256, 0, true);
            out.Show();
        }
        // Slides 1 and 3 wipe; slides 0, 2 and 4 cross fade. The last slide's transition brings in
        // photo 0 again.
        bool wipe = i % 2 == 1;
        for (int f = 0; f < kTransitionFrames; ++f) {
            // t runs from 1/15 to 1, so the fade's first alpha is int(256 / 15) = 17.
            double t = double(f + 1) / kTransitionFrames;
            if (f == 0) {
                // The mask sits at depth 2 and clips depth 3, the incoming photo. It starts a
                // stage width to the left, showing nothing, and slides right by 540 * t until it
                // covers the stage at t = 1.
                if (wipe) out.Place(2, 100, ScaleAt(1, -kStage, 0), 256, 3);
                out.Place(3, uint16_t(20 + next), slideMatrix(next, 0), wipe ? 256 : int(256 * t));
            } else {
                if (wipe) out.Place(2, std::nullopt, ScaleAt(1, -kStage + kStage * t, 0), 256, 0, true);
                else out.Place(3, std::nullopt, slideMatrix(next, 0), int(256 * t), 0, true);
            }
            // The outgoing photo keeps zooming past its end: at t = 1 its scale is 0.18 * 1.18.
            out.Place(1, std::nullopt, slideMatrix(i, 1.0 + 0.2 * t), 256, 0, true);
            out.Show();
        }
    }
    out.tags.WriteTag(0, {});
    sf::SwfHeader header;
    header.version = 5;
    header.frameSize = {0, kStage * 20, 0, kStage * 20};
    // The frame rate is 8.8 fixed point, so 25 << 8 means 25 fps.
    header.frameRate = kRate << 8;
    header.frameCount = uint16_t(out.frames);
    sf::RecordWriter head;
    head.WriteSwfHeader(header);
    size_t length = head.Data().size() + out.tags.Data().size();
    header.fileLength = uint32_t(length);
    sf::RecordWriter final;
    final.WriteSwfHeader(header);
    // If the file cannot be opened, nothing is written, and the load below reports that it cannot
    // load the movie.
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    std::fwrite(final.Data().data(), 1, final.Data().size(), f);
    std::fwrite(out.tags.Data().data(), 1, out.tags.Data().size(), f);
    std::fclose(f);
}

} // namespace

int main(int argc, char **argv) {
    std::string movie = argc > 1 ? argv[1] : "bench-movie.swf";
    if (!std::filesystem::exists(movie)) {
        std::printf("swfplayer: writing the benchmark movie %s ...\n", movie.c_str());
        // The child builds the movie and leaves with _exit. Its memory, five photo encodings
        // included, is not in RUSAGE_SELF, so the peak printed at the end covers only loading and
        // rendering.
        pid_t child = fork();
        if (child == 0) {
            WriteMovie(movie);
            _exit(0);
        }
        int status = 0;
        waitpid(child, &status, 0);
    }
    auto renderer = quillo::swfplayer::CreateFrameRenderer();
    renderer->SetSwfFile(movie.c_str());
    renderer->SetImageWidth(kStage);
    renderer->SetImageHeight(kStage);
    renderer->SetRenderOption(0);
    // The load time covers BeginConversion alone.
    auto t0 = std::chrono::steady_clock::now();
    if (!renderer->BeginConversion()) {
        std::printf("swfplayer: cannot load %s\n", movie.c_str());
        return 1;
    }
    double load = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    long frames = renderer->GetFrameCount();
    double total = 0, worst = 0;
    // Every frame is rendered in order, and each time includes moving to that frame.
    for (long i = 0; i < frames; ++i) {
        auto a = std::chrono::steady_clock::now();
        renderer->SetFrameIndex(i);
        renderer->RenderFrame();
        double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - a).count();
        total += ms;
        worst = std::max(worst, ms);
    }
    std::string bmp = movie + ".bmp";
    auto a = std::chrono::steady_clock::now();
    // This saves the last frame rendered; the time is printed on its own, and the file is deleted.
    renderer->SaveImageToFile(bmp.c_str());
    double save = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - a).count();
    renderer->EndConversion();
    std::filesystem::remove(bmp);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("swfplayer: %ld frames of 540 x 540 from 5 photos of %d x %d\n", frames, kPhotoW, kPhotoH);
    std::printf("swfplayer: load %.1f ms; render %.2f ms per frame on average (worst %.2f ms), target 3 ms\n",
                load, frames ? total / frames : 0.0, worst);
    std::printf("swfplayer: writing one frame's BMP %.2f ms\n", save);
    // On Linux `ru_maxrss` is in kilobytes, so dividing by 1024 gives megabytes.
    std::printf("swfplayer: peak memory %.1f MB, target below 400 MB\n", usage.ru_maxrss / 1024.0);
    return 0;
}
