// Glyphs of written FDB files, drawn into an SWF and rendered by an independent Flash player
// (Ruffle), against FreeType's own rendering of the same text in the same faces.
//
// Ruffle does not run here: tests/data/fonts/make_ruffle_reference.sh builds the SWF with this
// test (QUILLO_RENDER_SWF=<path>), renders it with ruffle-frame and keeps the picture as
// tests/data/fonts/ruffle_text.png. The test compares that picture with FreeType's rendering.

#include "platform/fonts/FontFace.h"
#include "platform/imaging/Image.h"
#include "platform/swfkit/ming.h"
#include "swf/GlyphFontWriter.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 360;
constexpr int kHeight = 110;

struct TextLine {
    const char *face;
    const char *text;
    double height;   // pixels
    double x;        // left end of the baseline
    double baseline; // pixels from the top
};

const TextLine kLines[] = {
    {"Arial", "Loading... Quillo 2048", 28, 8, 34},
    {"宋体", "中文字体 永和", 36, 8, 90},
};

std::u32string Decode(const std::string &utf8)
{
    std::u32string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const unsigned char c = utf8[i];
        const int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        char32_t cp = n == 1 ? c : c & (0x3F >> (n - 1));
        for (int k = 1; k < n; ++k)
            cp = cp << 6 | (utf8[i + k] & 0x3F);
        out.push_back(cp);
        i += n;
    }
    return out;
}

// Coverage 0..1 per pixel, row 0 at the top.
using Canvas = std::vector<float>;

struct SpanTarget {
    Canvas *canvas;
};

void Spans(int y, int count, const FT_Span *spans, void *user)
{
    Canvas &canvas = *static_cast<SpanTarget *>(user)->canvas;
    const int row = kHeight - 1 - y;
    if (row < 0 || row >= kHeight)
        return;
    for (int i = 0; i < count; ++i)
        for (int x = spans[i].x; x < spans[i].x + spans[i].len; ++x)
            if (x >= 0 && x < kWidth) {
                float &px = canvas[static_cast<std::size_t>(row * kWidth + x)];
                px = std::min(1.0f, px + spans[i].coverage / 255.0f);
            }
}

// FreeType's rendering: each glyph's unhinted outline at the em of the FDB, scaled to the text
// height and placed at the pen, the pen moving by the advances the FDB holds.
Canvas RenderWithFreeType(double shiftX = 0)
{
    Canvas canvas(static_cast<std::size_t>(kWidth * kHeight), 0.0f);
    FT_Library lib;
    EXPECT_EQ(FT_Init_FreeType(&lib), 0);
    for (const TextLine &line : kLines) {
        auto face = quillo::fonts::FontFace::Open(line.face, 400, false);
        EXPECT_TRUE(face);
        FT_Face ft;
        EXPECT_EQ(FT_New_Face(lib, face->Location().file.c_str(), face->Location().index, &ft), 0);
        FT_Set_Pixel_Sizes(ft, 0, quillo::fonts::kEmSize);
        const double scale = line.height / quillo::fonts::kEmSize;
        double pen = line.x + shiftX;
        for (char32_t ch : Decode(line.text)) {
            EXPECT_EQ(FT_Load_Char(ft, ch, FT_LOAD_NO_HINTING | FT_LOAD_NO_AUTOHINT | FT_LOAD_NO_BITMAP), 0);
            FT_Outline &outline = ft->glyph->outline;
            const FT_Matrix m{static_cast<FT_Fixed>(scale * 65536), 0, 0, static_cast<FT_Fixed>(scale * 65536)};
            FT_Outline_Transform(&outline, &m);
            FT_Outline_Translate(&outline, static_cast<FT_Pos>(std::lround(pen * 64)),
                                 static_cast<FT_Pos>(std::lround((kHeight - line.baseline) * 64)));
            SpanTarget target{&canvas};
            FT_Raster_Params params{};
            params.flags = FT_RASTER_FLAG_AA | FT_RASTER_FLAG_DIRECT | FT_RASTER_FLAG_CLIP;
            params.gray_spans = Spans;
            params.user = &target;
            params.clip_box = {0, 0, kWidth, kHeight};
            EXPECT_EQ(FT_Outline_Render(lib, &outline, &params), 0);
            pen += face->Advance(ch) * scale;
        }
        FT_Done_Face(ft);
    }
    FT_Done_FreeType(lib);
    return canvas;
}

Canvas LoadPicture(const fs::path &png)
{
    quillo::imaging::Image image;
    if (!image.Load(png.string(), quillo::imaging::FormatPng) || image.Width() != kWidth || image.Height() != kHeight)
        return {};
    const auto bgr = image.Bgr24BottomUp();
    Canvas canvas(static_cast<std::size_t>(kWidth * kHeight));
    for (int row = 0; row < kHeight; ++row)
        for (int x = 0; x < kWidth; ++x) {
            const std::size_t at = static_cast<std::size_t>(((kHeight - 1 - row) * kWidth + x) * 3);
            const float lum = (bgr[at] + bgr[at + 1] + bgr[at + 2]) / (3.0f * 255.0f);
            canvas[static_cast<std::size_t>(row * kWidth + x)] = 1.0f - lum; // black text on white
        }
    return canvas;
}

Canvas Blur(const Canvas &c)
{
    Canvas out(c.size(), 0.0f);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            float sum = 0;
            int n = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int yy = y + dy, xx = x + dx;
                    if (yy >= 0 && yy < kHeight && xx >= 0 && xx < kWidth) {
                        sum += c[static_cast<std::size_t>(yy * kWidth + xx)];
                        ++n;
                    }
                }
            out[static_cast<std::size_t>(y * kWidth + x)] = sum / n;
        }
    return out;
}

struct Difference {
    double mean = 0; // mean absolute difference of the raw pictures
    double worst = 0; // largest difference after a 3x3 blur (anti-aliasing evened out)
};

Difference Compare(const Canvas &a, const Canvas &b)
{
    Difference d;
    for (std::size_t i = 0; i < a.size(); ++i)
        d.mean += std::fabs(a[i] - b[i]);
    d.mean /= static_cast<double>(a.size());
    const Canvas ba = Blur(a), bb = Blur(b);
    for (std::size_t i = 0; i < a.size(); ++i)
        d.worst = std::max(d.worst, static_cast<double>(std::fabs(ba[i] - bb[i])));
    return d;
}

// The SWF: the lines' FDB files loaded into the kit and drawn as static texts, black on white.
bool BuildSwf(const fs::path &swf)
{
    Ming_init();
    Ming_useSWFVersion(5);
    SWFMovie movie = newSWFMovie();
    SWFMovie_setDimension(movie, kWidth, kHeight);
    SWFMovie_setRate(movie, 25);
    SWFMovie_setBackground(movie, 255, 255, 255);
    std::vector<FILE *> files;
    bool ok = true;
    int index = 0;
    for (const TextLine &line : kLines) {
        const fs::path fdb = swf.parent_path() / ("render_" + std::to_string(index++) + ".fdb");
        CGlyphFontWriter writer(line.face, false, false);
        writer.AddText(line.text);
        ok = writer.WriteFdbFile(fdb.string()) && ok;
        FILE *file = std::fopen(fdb.c_str(), "rb");
        if (!file)
            return false;
        files.push_back(file);
        SWFFont font = loadSWFFontFromFile(file);
        if (!font)
            return false;
        SWFText text = newSWFText();
        SWFText_setFont(text, font);
        SWFText_setHeight(text, static_cast<float>(line.height));
        SWFText_setColor(text, 0, 0, 0, 255);
        SWFText_addString(text, line.text, nullptr);
        SWFDisplayItem item = SWFMovie_add(movie, (SWFBlock)text);
        SWFDisplayItem_move(item, line.x, line.baseline);
    }
    SWFMovie_nextFrame(movie);
    ok = SWFMovie_save(movie, swf.c_str()) > 0 && ok;
    for (FILE *f : files)
        std::fclose(f);
    Ming_collectGarbage();
    return ok;
}

TEST(GlyphFontWriterRender, TheTextsKernNowhere)
{
    // The pictures place glyphs by their advances alone; a kerning pair in the texts would make
    // the placement depend on whether the drawing applies kerning.
    for (const TextLine &line : kLines) {
        auto face = quillo::fonts::FontFace::Open(line.face, 400, false);
        ASSERT_TRUE(face);
        const auto pairs = face->KerningPairs();
        const auto text = Decode(line.text);
        for (std::size_t i = 0; i + 1 < text.size(); ++i)
            for (const auto &p : pairs)
                EXPECT_FALSE(p.first == text[i] && p.second == text[i + 1]) << line.face << " " << i;
    }
}

TEST(GlyphFontWriterRender, RufflesPictureMatchesFreeType)
{
    const fs::path dir = quillo::testing::ScratchFolder("glyphfontwriter");
    const char *wanted = std::getenv("QUILLO_RENDER_SWF");
    const fs::path swf = wanted && *wanted ? fs::path(wanted) : dir / "render.swf";
    ASSERT_TRUE(BuildSwf(swf));

    const Canvas ruffle = LoadPicture(fs::path(QUILLO_TEST_DATA) / "fonts" / "ruffle_text.png");
    ASSERT_FALSE(ruffle.empty()) << "tests/data/fonts/ruffle_text.png is missing or not "
                                 << kWidth << "x" << kHeight;
    const Canvas freetype = RenderWithFreeType();

    const Difference d = Compare(ruffle, freetype);
    // Measured when the picture was made: mean 0.006, worst 0.11.
    EXPECT_LT(d.mean, 0.02);
    EXPECT_LT(d.worst, 0.2);
    // The measure sees the text moved by one pixel (mean 0.047, worst 0.42).
    const Difference shifted = Compare(ruffle, RenderWithFreeType(1.0));
    EXPECT_GT(shifted.worst, 0.2);
}

} // namespace
