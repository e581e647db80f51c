/*
 * Builds the shared fixtures for the kit's tests. RunYaswfp runs the external Python dumper on a
 * written file and parses its HEADER, TAG, FAILED and ERROR lines into a YaswfpResult, while
 * FlattenTags reads a file back through the project's own parser. StartKit initialises the kit at
 * SWF version 5 and routes its error and warning callbacks into two process-wide lists, which
 * Messages exposes until the next Clear. FreshKit runs StartKit before each test and the kit's
 * garbage collection after it. MakeJpeg, MakePng, MakeFdb and MakeMp3Frame build small input files
 * in memory for the kit to consume.
 */
#include "SwfTestSupport.h"

#include <png.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "platform/swfformat/RecordWriter.h"
#include "platform/swfformat/TagCodes.h"
#include "platform/swfkit/ming.h"
#include "support/EncodedJpeg.h"
#include "support/ToolRun.h"
#include "support/ScratchFolder.h"

using namespace quillo::swfformat;

namespace swfkit_test {

std::vector<std::string> YaswfpResult::Names(int level) const
{
    // Keeps tags in the order the dumper printed them, filtered to one nesting level; a level with
    // no tags gives an empty list.
    std::vector<std::string> names;
    for (const YaswfpTag &t : tags)
        if (t.level == level)
            names.push_back(t.name);
    return names;
}

int YaswfpResult::Count(const std::string &name) const
{
    int n = 0;
    // Counts matches at every level, unlike Names; the bool comparison adds 0 or 1.
    for (const YaswfpTag &t : tags)
        n += t.name == name;
    return n;
}

YaswfpResult RunYaswfp(const std::string &path)
{
    YaswfpResult result;
    // Standard error is merged into the captured output, so the dumper's diagnostics land in
    // output and are parsed along with its other lines.
    const auto run = quillo::testing::RunTool(
        {"/usr/bin/python3", std::string(QUILLO_SOURCE_DIR) + "/tests/platform/swfkit/yaswfp_dump.py", path},
        quillo::testing::ToolOptions::MergedErrors());
    // A negative exit code with nothing printed means the interpreter could not be started; that
    // message then becomes output, so failure reports show it.
    result.output = run.exitCode < 0 && run.out.empty() ? "cannot start python3" : run.out;
    // Success starts from the exit status and can only be lowered by FAILED or ERROR lines below;
    // lines of any other kind are ignored.
    result.ok = run.Succeeded();
    std::istringstream lines(result.output);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string kind;
        words >> kind;
        if (kind == "HEADER") {
            std::string signature;
            // The signature word is read and discarded; a HEADER line that is missing fields
            // leaves the later numbers at zero.
            words >> signature >> result.version >> result.fileLength >> result.frameCount >> result.frameRate;
        } else if (kind == "TAG" || kind == "FAILED") {
            YaswfpTag tag;
            words >> tag.level >> tag.name;
            // Everything after the level and name, including the separating space, becomes the
            // attribute text.
            std::getline(words, tag.attributes);
            // A FAILED tag is still recorded, so Names and Count see it, but the whole result is
            // marked not ok.
            if (kind == "FAILED")
                result.ok = false;
            result.tags.push_back(tag);
        } else if (kind == "ERROR") {
            result.ok = false;
        }
    }
    return result;
}

std::vector<std::uint8_t> ReadFile(const std::string &path)
{
    // A missing or unreadable file yields an empty vector, not an error.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void StartKit()
{
    // The kit is initialised and set to version 5 before the handlers are installed, and Clear
    // drops messages left from an earlier test because the lists are process-wide.
    Ming_init();
    Ming_useSWFVersion(5);
    Messages::Install();
    Messages::Clear();
}

void FreshKit::TearDown()
{
    // Frees the objects the test created through the kit, so the next test starts from none.
    Ming_collectGarbage();
}

std::string TempPath(const std::string &name)
{
    return (quillo::testing::ScratchFolder("swfkit") / name).string();
}

std::vector<FlatTag> FlattenTags(const std::vector<std::uint8_t> &file)
{
    std::vector<FlatTag> out;
    const SwfFile swf = SwfFile::Parse(file);
    // Each top-level tag becomes a level-0 entry, with its body copied out of the parsed file.
    for (const Tag &tag : swf.Tags()) {
        out.push_back({0, tag.code, {tag.body.begin(), tag.body.end()}});
        // Only one level is expanded: a DefineSprite's own tags follow it at level 1, and a
        // DefineSprite found inside a sprite is not opened further.
        if (tag.code == ToU16(TagCode::DefineSprite)) {
            const DefineSpriteTag sprite = ParseDefineSprite(tag.body);
            for (const Tag &inner : sprite.tags)
                out.push_back({1, inner.code, {inner.body.begin(), inner.body.end()}});
        }
    }
    return out;
}

namespace {
// Shared by the two callbacks and by Messages; the lists keep growing across tests until Clear
// empties them.
std::vector<std::string> g_errors, g_warnings;
// The variadic arguments are ignored, so a message is stored as its unformatted format string; a
// null message becomes an empty entry.
void CollectError(const char *msg, ...) { g_errors.emplace_back(msg ? msg : ""); }
void CollectWarning(const char *msg, ...) { g_warnings.emplace_back(msg ? msg : ""); }
} // namespace

void Messages::Install()
{
    Ming_setErrorFunction(CollectError);
    Ming_setWarnFunction(CollectWarning);
}

void Messages::Clear()
{
    g_errors.clear();
    g_warnings.clear();
}

const std::vector<std::string> &Messages::Errors() { return g_errors; }
const std::vector<std::string> &Messages::Warnings() { return g_warnings; }

std::vector<std::uint8_t> MakeJpeg(int width, int height, bool progressive, int components)
{
    // Quality is fixed at 90; only size, progressiveness and component count vary between
    // fixtures.
    const quillo::testing::JpegEncoding encoding{.components = components, .quality = 90, .progressive = progressive};
    return quillo::testing::EncodeJpeg(width, height, encoding, [&](unsigned line, std::vector<std::uint8_t> &row) {
        const int y = static_cast<int>(line);
        for (int x = 0; x < width; ++x) {
            // A diagonal gradient with a red left half, so position and motion show.
            const std::uint8_t rgb[3] = {static_cast<std::uint8_t>(x < width / 2 ? 230 : 40),
                                         static_cast<std::uint8_t>(255 * y / std::max(1, height - 1)),
                                         static_cast<std::uint8_t>(255 * x / std::max(1, width - 1))};
            // Grey images take only the first value and CMYK ones get 0 in the fourth channel. The
            // max(1, ...) divisors keep a one-pixel-wide or one-pixel-high image from dividing by
            // zero, giving 0 instead. For width 8, columns 0 to 3 get 230 in the first channel and
            // columns 4 to 7 get 40.
            for (int c = 0; c < components; ++c)
                row[static_cast<std::size_t>(components) * x + c] = c < 3 ? rgb[c] : 0;
        }
    });
}

std::vector<std::uint8_t> MakePng(int width, int height, bool withAlpha)
{
    png_image image;
    // The simplified libpng write API needs the struct zeroed and its version set before use.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGBA;
    std::vector<std::uint8_t> pixels(4 * static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t *p = &pixels[4 * (static_cast<std::size_t>(y) * width + x)];
            p[0] = 200; // an orange ring-free square: opaque centre, transparent border when alpha
            p[1] = 100;
            p[2] = 20;
            // The border is the outer quarter on each side: for width 16, columns 0 to 3 and 12 to
            // 15.
            const bool border = x < width / 4 || x >= width - width / 4 || y < height / 4 || y >= height - height / 4;
            // With alpha, the leftmost eighth of the image is fully transparent and the rest of
            // the border is half transparent. For width 16, columns 0 and 1 get 0, columns 2, 3
            // and 12 to 15 get 128, and the centre stays 255.
            p[3] = withAlpha && border ? (x < width / 8 ? 0 : 128) : 255;
        }
    png_alloc_size_t size = 0;
    // The first call, given no buffer, only fills in the needed size; the second writes into a
    // buffer of that size.
    png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr);
    std::vector<std::uint8_t> out(size);
    // If the real write fails, an empty vector is returned.
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, nullptr))
        return {};
    // The second call reports the bytes actually written, which may be fewer than the first call's
    // size.
    out.resize(size);
    return out;
}

namespace {

// Filled rectangles (x0, y0, x1, y1) in font units, y down, baseline at 0, cap height 700.
std::vector<std::array<int, 4>> GlyphBoxes(char c)
{
    switch (c) {
    case 'H': return {{60, -700, 160, 0}, {440, -700, 540, 0}, {160, -400, 440, -300}};
    case 'I': return {{250, -700, 350, 0}};
    case 'T': return {{40, -700, 560, -600}, {250, -600, 350, 0}};
    case 'L': return {{80, -700, 180, 0}, {180, -100, 520, 0}};
    case ' ': return {};
    default: return {{60, -700, 540, 0}};
    }
}

} // namespace

std::vector<std::uint8_t> MakeFdb(const std::string &characters, const std::vector<KerningRecord> &kerning)
{
    // Glyphs are emitted in ascending character order with duplicates removed, so "HIH" defines
    // two glyphs, H then I.
    std::string sorted = characters;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    DefineFont2Tag font;
    font.name = "Block";
    FontLayout layout;
    layout.ascent = 800;
    layout.descent = 200;
    layout.leading = 0;
    for (char c : sorted) {
        Shape shape{1, 0, {}};
        // A glyph with no boxes keeps these small bounds; otherwise the first box replaces them.
        Rect bounds{-10, 10, -10, 10};
        bool first = true;
        // Each box is drawn as a closed rectangle: a move to its top-left corner, then four edges
        // that return to it. Only the first move sets the fill style, which the later moves keep.
        for (const auto &box : GlyphBoxes(c)) {
            StyleChangeRecord move;
            move.moveTo = Point{box[0], box[1]};
            if (first)
                move.fillStyle1 = 1;
            shape.records.push_back(move);
            // For H's first box {60, -700, 160, 0}, the edges are (100, 0), (0, 700), (-100, 0)
            // and (0, -700).
            shape.records.push_back(StraightEdgeRecord{box[2] - box[0], 0});
            shape.records.push_back(StraightEdgeRecord{0, box[3] - box[1]});
            shape.records.push_back(StraightEdgeRecord{box[0] - box[2], 0});
            shape.records.push_back(StraightEdgeRecord{0, box[1] - box[3]});
            if (first)
                bounds = Rect{box[0], box[2], box[1], box[3]};
            // Rect takes xMin, xMax, yMin, yMax; for T, the union of its two boxes is {40, 560,
            // -700, 0}.
            bounds = Rect{std::min(bounds.xMin, box[0]), std::max(bounds.xMax, box[2]), std::min(bounds.yMin, box[1]),
                          std::max(bounds.yMax, box[3])};
            first = false;
        }
        // The space has no boxes, so it gets a single style change to keep its shape from being
        // empty.
        if (shape.records.empty()) {
            StyleChangeRecord move;
            move.moveTo = Point{0, 0};
            move.fillStyle1 = 1;
            shape.records.push_back(move);
        }
        font.glyphs.push_back(shape);
        font.codes.push_back(static_cast<unsigned char>(c));
        // Every glyph advances 600 units, whatever its boxes.
        layout.advances.push_back(600);
        layout.bounds.push_back(bounds);
    }
    layout.kerning = kerning;
    font.layout = layout;
    RecordWriter w;
    w.WriteDefineFont2(font);
    // The magic takes the place of the font id.
    std::vector<std::uint8_t> out = w.Data();
    // Two bytes are inserted and four are then overwritten, so the magic covers the inserted pair
    // and the first two bytes the writer produced; the file ends up two bytes longer than the
    // writer's data.
    out.insert(out.begin(), 2, 0);
    const char magic[4] = {'f', 'd', 'b', ' '};
    for (int i = 0; i < 4; ++i)
        out[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(magic[i]);
    return out;
}

std::vector<std::uint8_t> MakeMp3Frame(bool padding)
{
    // The padding flag adds one byte to the frame and sets bit 0x02 of the third header byte; the
    // body after the four header bytes is filled with 0x55.
    std::vector<std::uint8_t> frame(padding ? 418 : 417, 0x55);
    frame[0] = 0xFF;
    frame[1] = 0xFB;
    frame[2] = static_cast<std::uint8_t>(0x90 | (padding ? 0x02 : 0));
    frame[3] = 0x00;
    return frame;
}

} // namespace swfkit_test
