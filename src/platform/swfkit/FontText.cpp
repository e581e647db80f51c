/*
 * Loads a font definition file into a FontImpl that answers glyph, advance, kerning and bounds
 * lookups, and lays text out with it. TextImpl::AddString turns each string into glyphs with pen
 * positions in twips, carrying the pen and the previous character across calls. At save time
 * TextImpl::WriteDefinition groups the glyphs into DefineText records by font, height and colour,
 * and derives advances and bounds from the stored positions. Fonts must be defined before the text
 * that uses them, which DefineDependencies arranges.
 */
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/nls/Utf8.h"
#include "platform/swfformat/RecordReader.h"
#include "platform/swfformat/TagCodes.h"
#include "platform/swfkit/KitObjects.h"

using namespace quillo::swfformat;

namespace quillo::swfkit {

namespace {

constexpr double kEmUnits = 1024.0; // font units per em in DefineFont2

// Clamping to ±1e9 before lround keeps huge values inside the int32 range.
std::int32_t Round(double v) { return static_cast<std::int32_t>(std::lround(std::clamp(v, -1e9, 1e9))); }

} // namespace

bool FontImpl::Load(const std::vector<std::uint8_t> &file, std::string &error)
{
    if (file.size() < 4 || std::memcmp(file.data(), "fdb ", 4) != 0) {
        error = "not a font definition file (no fdb magic)";
        return false;
    }
    m_body.assign(file.begin() + 4, file.end());
    // The file body lacks the id that opens a DefineFont2 body; two zero bytes fill that place so
    // RecordReader reads it as a whole tag, and WriteDefinition writes the movie's id there
    // instead.
    std::vector<std::uint8_t> tag = {0, 0};
    tag.insert(tag.end(), m_body.begin(), m_body.end());
    try {
        RecordReader reader(tag);
        m_font = reader.ReadDefineFont2();
    } catch (const FormatError &e) {
        error = std::string("damaged font definition file: ") + e.what();
        return false;
    }
    // emplace keeps the first glyph listed for a code that appears twice.
    for (std::size_t i = 0; i < m_font.codes.size(); ++i)
        m_glyphOfCode.emplace(m_font.codes[i], static_cast<std::uint32_t>(i));
    if (m_font.layout)
        for (const KerningRecord &k : m_font.layout->kerning)
            m_kerning[{k.code1, k.code2}] = k.adjustment;
    return true;
}

std::optional<std::uint32_t> FontImpl::GlyphOf(std::uint32_t codePoint) const
{
    auto it = m_glyphOfCode.find(codePoint);
    if (it == m_glyphOfCode.end())
        return std::nullopt;
    return it->second;
}

double FontImpl::Advance(std::uint32_t glyph) const
{
    // Without layout data, or for an index past the table, the advance is 0, so glyphs stack at
    // one pen position.
    if (m_font.layout && glyph < m_font.layout->advances.size())
        return m_font.layout->advances[glyph];
    return 0;
}

double FontImpl::Kerning(std::uint32_t left, std::uint32_t right) const
{
    auto it = m_kerning.find({left, right});
    return it == m_kerning.end() ? 0.0 : it->second;
}

Rect FontImpl::GlyphBounds(std::uint32_t glyph) const
{
    if (m_font.layout && glyph < m_font.layout->bounds.size())
        return m_font.layout->bounds[glyph];
    // Without layout: the em box on the baseline.
    return Rect{0, static_cast<std::int32_t>(kEmUnits), -static_cast<std::int32_t>(kEmUnits), 0};
}

void FontImpl::WriteDefinition(SaveContext &ctx, std::uint16_t id)
{
    // The body as the font writer encoded it (its own field widths), behind this movie's id.
    OpaqueTag tag{ToU16(TagCode::DefineFont2), {}};
    tag.body.reserve(2 + m_body.size());
    // The id is written low byte first.
    tag.body = {static_cast<std::uint8_t>(id & 0xFF), static_cast<std::uint8_t>(id >> 8)};
    tag.body.insert(tag.body.end(), m_body.begin(), m_body.end());
    ctx.Out().WriteTag(tag);
}

void TextImpl::AddString(const std::string &utf8)
{
    if (!font) {
        ReportWarning("text without a font; string left out");
        return;
    }
    // Laid out at the height the record stores: whole twips.
    const double heightTwips = std::clamp(std::round(Twips::FromPixels(height)), 0.0, 65535.0);
    // Font units scale to twips by height / 1024: at 240 twips an advance of 512 units moves the
    // pen 120 twips.
    const double scale = heightTwips / kEmUnits;
    // Within one font, kerning carries on from the last character of the previous string; a change
    // of font starts afresh.
    if (m_previousFont != font)
        m_previousCode.reset();
    for (std::size_t pos = 0; pos < utf8.size();) {
        const nls::Utf8Char c = nls::NextUtf8Char(utf8, pos);
        pos += c.length;
        if (!c.valid)
            continue; // a byte that starts no valid sequence is skipped
        const std::uint32_t cp = c.codePoint;
        const auto glyph = font->GlyphOf(cp);
        if (!glyph) {
            m_previousCode.reset(); // the font lacks it: left out
            continue;
        }
        // Kerning shifts the pen before the glyph is placed, so it widens or narrows the gap to
        // the previous glyph.
        if (m_previousCode)
            m_penX += font->Kerning(*m_previousCode, cp) * scale;
        m_glyphs.push_back(Glyph{font, heightTwips, color, *glyph, m_penX});
        m_penX += font->Advance(*glyph) * scale;
        m_previousCode = cp;
    }
    m_previousFont = font;
}

void TextImpl::DefineDependencies(SaveContext &ctx)
{
    for (const Glyph &g : m_glyphs)
        ctx.Define(g.font);
}

void TextImpl::WriteDefinition(SaveContext &ctx, std::uint16_t id)
{
    DefineTextTag tag;
    tag.id = id;
    bool haveBounds = false;
    double minX = 0, maxX = 0, minY = 0, maxY = 0;
    for (std::size_t i = 0; i < m_glyphs.size(); ++i) {
        const Glyph &g = m_glyphs[i];
        // A new style record starts when the font, height or colour changes from the previous
        // glyph.
        const bool newStyle = i == 0 || g.font != m_glyphs[i - 1].font || g.height != m_glyphs[i - 1].height ||
                              !(g.color == m_glyphs[i - 1].color);
        // A record holds at most 255 glyphs; the record after a full one carries no style fields
        // and continues the same style.
        if (newStyle || tag.records.back().glyphs.size() == 255) {
            TextRecord r;
            if (newStyle) {
                r.fontId = ctx.IdOf(g.font);
                r.height = static_cast<std::uint16_t>(std::clamp(Round(g.height), 0, 0xFFFF));
                r.color = g.color;
                r.xOffset = static_cast<std::int16_t>(std::clamp(Round(g.x), -32768, 32767));
                if (i == 0)
                    r.yOffset = 0;
            }
            tag.records.push_back(r);
        }
        const double scale = g.height / kEmUnits;
        const bool lastOfRun = i + 1 == m_glyphs.size() || m_glyphs[i + 1].font != g.font ||
                               m_glyphs[i + 1].height != g.height || !(m_glyphs[i + 1].color == g.color);
        // Advances are differences of rounded pen positions, so rounding does not add up: pens at
        // 0, 10.4 and 20.8 give advances 10 and 11. The last glyph of a run uses its own advance.
        const double nextX = lastOfRun ? g.x + g.font->Advance(g.index) * scale : m_glyphs[i + 1].x;
        tag.records.back().glyphs.push_back(GlyphEntry{g.index, Round(nextX) - Round(g.x)});
        const Rect b = g.font->GlyphBounds(g.index);
        const double x0 = g.x + b.xMin * scale, x1 = g.x + b.xMax * scale;
        // Vertical bounds come only from glyph bounds around a baseline at 0; no line offset is
        // added.
        const double y0 = b.yMin * scale, y1 = b.yMax * scale;
        if (!haveBounds) {
            minX = x0, maxX = x1, minY = y0, maxY = y1;
            haveBounds = true;
        } else {
            minX = std::min(minX, x0), maxX = std::max(maxX, x1);
            minY = std::min(minY, y0), maxY = std::max(maxY, y1);
        }
    }
    if (haveBounds)
        tag.bounds = Rect{Round(minX), Round(maxX), Round(minY), Round(maxY)};
    tag.version = 2;
    ctx.Out().WriteTag(tag);
}

} // namespace quillo::swfkit

using namespace quillo::swfkit;

SWFFont loadSWFFontFromFile(FILE *file)
{
    if (!file) {
        ReportError("no font file");
        return nullptr;
    }
    std::vector<std::uint8_t> bytes;
    // The file is read in 64 KiB chunks until fread returns nothing.
    std::uint8_t chunk[65536];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + n);
    auto font = std::make_unique<FontImpl>();
    std::string error;
    // A read error with no message from Load reports a generic failure.
    if (std::ferror(file) || !font->Load(bytes, error)) {
        ReportError(error.empty() ? std::string("cannot read the font file") : error);
        return nullptr;
    }
    FontImpl *raw = font.get();
    Kit().blocks.push_back(std::move(font));
    return raw;
}

void destroySWFFont(SWFFont font)
{
    if (font)
        DestroyBlock(font);
}

SWFText newSWFText(void) { return NewBlock<TextImpl>(); }

void SWFText_setFont(SWFText text, SWFFont font)
{
    if (auto *impl = dynamic_cast<TextImpl *>(text))
        impl->font = dynamic_cast<FontImpl *>(font);
}

void SWFText_setHeight(SWFText text, float height)
{
    // A negative or non-finite height is ignored and the previous height stays.
    if (auto *impl = dynamic_cast<TextImpl *>(text); impl && std::isfinite(height) && height >= 0)
        impl->height = height;
}

void SWFText_setColor(SWFText text, byte r, byte g, byte b, byte a)
{
    if (auto *impl = dynamic_cast<TextImpl *>(text))
        impl->color = quillo::swfformat::Rgba{r, g, b, a};
}

void SWFText_addString(SWFText text, const char *utf8, int * /*advance*/)
{
    if (auto *impl = dynamic_cast<TextImpl *>(text); impl && utf8)
        impl->AddString(utf8);
}
