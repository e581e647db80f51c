#include "swf/GlyphFontWriter.h"

#include "platform/nls/Utf8.h"
#include "platform/swfformat/BitReader.h"
#include "platform/swfformat/RecordWriter.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <unordered_set>

#include <unistd.h>


namespace {

// The one code that stands for every character outside the Basic Multilingual Plane.
constexpr char32_t kOutsideBmp = 0x110000;
constexpr std::uint16_t kReplacementUtf16 = 0xFFFD;

std::uint16_t Utf16Value(char32_t code)
{
    return code <= 0xFFFF ? static_cast<std::uint16_t>(code) : kReplacementUtf16;
}

// Whole-number part (floor) of a 16.16 value.
std::int32_t WholePart(std::int32_t fixed)
{
    return fixed >> 16;
}

// Bounds fields are 12-bit signed; a glyph reaching further is held at the field's limits.
std::int32_t ClampTo12Bits(std::int32_t v)
{
    return std::clamp(v, -2048, 2047);
}

// The face name as written: UTF-8, at most 255 bytes (its length is one byte), cut at a
// character boundary.
std::string FileFaceName(const std::string &faceName)
{
    std::string name = AnsiToUtf8(faceName);
    if (name.size() <= 255)
        return name;
    std::size_t cut = 0;
    for (std::size_t pos = 0; pos < name.size();) {
        const auto ch = quillo::nls::NextUtf8Char(name, pos);
        if (pos + ch.length > 255)
            break;
        pos += ch.length;
        cut = pos;
    }
    name.resize(cut);
    return name;
}

// The magic and the body; a file that cannot be written whole is removed (this call made it).
bool SaveFdbFile(const std::string &path, quillo::FileCreation how, const std::vector<std::uint8_t> &body)
{
    const int fd = quillo::CreateFileForWriting(path, how);
    FILE *out = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
    if (!out) {
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    static const unsigned char magic[4] = {'f', 'd', 'b', ' '};
    bool ok = std::fwrite(magic, 1, sizeof magic, out) == sizeof magic;
    ok = (body.empty() || std::fwrite(body.data(), 1, body.size(), out) == body.size()) && ok;
    ok = !std::ferror(out) && ok;
    ok = std::fclose(out) == 0 && ok;
    if (!ok) {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    }
    return ok;
}

} // namespace

CGlyphFontWriter::CGlyphFontWriter(std::string_view faceName, bool italic, bool bold)
    : m_strFaceName(faceName.substr(0, faceName.find('\0'))), m_bItalic(italic), m_bBold(bold)
{
    m_font = quillo::fonts::FontFace::Open(AnsiToUtf8(m_strFaceName), bold ? 800 : 400, italic);
    if (!m_font)
        throw CFontUnavailableError("no font can be had for the face \"" + m_strFaceName + "\"");
    m_pKerningPairs = m_font->KerningPairs();
    m_nKerningPairs = static_cast<int>(m_pKerningPairs.size());
}

CGlyphFontWriter::~CGlyphFontWriter() = default;

void CGlyphFontWriter::AddText(std::string_view text)
{
    for (std::size_t pos = 0; pos < text.size();) {
        const auto ch = quillo::nls::NextUtf8Char(text, pos);
        if (ch.length == 0)
            break;
        pos += ch.length;
        const char32_t code = ch.codePoint > 0xFFFF ? kOutsideBmp : ch.codePoint;
        const std::uint16_t u = Utf16Value(code);
        const auto at = std::find_if(m_codes.begin(), m_codes.end(),
                                     [&](char32_t c) { return Utf16Value(c) >= u; });
        if (at != m_codes.end() && *at == code)
            continue;
        m_codes.insert(at, code);
        ++m_nGlyphs;
    }
}

void CGlyphFontWriter::GrowBounds(std::int32_t x, std::int32_t y)
{
    if (m_bFirstPoint) {
        m_rcGlyph = {x, x, y, y};
        m_bFirstPoint = false;
        return;
    }
    m_rcGlyph.xmin = std::min(m_rcGlyph.xmin, x);
    m_rcGlyph.xmax = std::max(m_rcGlyph.xmax, x);
    m_rcGlyph.ymin = std::min(m_rcGlyph.ymin, y);
    m_rcGlyph.ymax = std::max(m_rcGlyph.ymax, y);
}

void CGlyphFontWriter::WriteFirstMoveTo(std::int32_t x, std::int32_t y)
{
    // The glyph's one fill style lies on the right-hand side of its outlines.
    quillo::swfformat::StyleChangeRecord move;
    move.moveTo = quillo::swfformat::Point{x, y};
    move.fillStyle1 = 1;
    m_glyph.records.emplace_back(std::move(move));
    m_nPenX = x;
    m_nPenY = y;
    GrowBounds(x, y);
}

void CGlyphFontWriter::WriteMoveTo(std::int32_t x, std::int32_t y)
{
    quillo::swfformat::StyleChangeRecord move;
    move.moveTo = quillo::swfformat::Point{x, y};
    m_glyph.records.emplace_back(std::move(move));
    m_nPenX = x;
    m_nPenY = y;
    GrowBounds(x, y);
}

void CGlyphFontWriter::WriteLineTo(std::int32_t x, std::int32_t y)
{
    m_glyph.records.emplace_back(quillo::swfformat::StraightEdgeRecord{x - m_nPenX, y - m_nPenY});
    m_nPenX = x;
    m_nPenY = y;
    GrowBounds(x, y);
}

void CGlyphFontWriter::WriteCurveTo(std::int32_t cx, std::int32_t cy, std::int32_t ax, std::int32_t ay)
{
    m_glyph.records.emplace_back(quillo::swfformat::CurvedEdgeRecord{cx - m_nPenX, cy - m_nPenY, ax - cx, ay - cy});
    m_nPenX = ax;
    m_nPenY = ay;
    GrowBounds(cx, cy);
    GrowBounds(ax, ay);
}

namespace {

// A point of the outline (16.16, y up) in SWF glyph coordinates (whole units, y down).
std::pair<std::int32_t, std::int32_t> GlyphPoint(const quillo::fonts::FixedPoint &p)
{
    return {WholePart(p.x), -WholePart(p.y)};
}

} // namespace

void CGlyphFontWriter::WritePolygon(const quillo::fonts::OutlinePolygon &polygon, bool first)
{
    const auto [sx, sy] = GlyphPoint(polygon.start);
    if (first)
        WriteFirstMoveTo(sx, sy);
    else
        WriteMoveTo(sx, sy);
    for (const auto &curve : polygon.curves) {
        const auto &pts = curve.points;
        if (curve.type == quillo::fonts::CurveType::Line) {
            for (const auto &p : pts) {
                const auto [x, y] = GlyphPoint(p);
                WriteLineTo(x, y);
            }
            continue;
        }
        for (std::size_t k = 0; k + 1 < pts.size(); ++k) {
            const auto [cx, cy] = GlyphPoint(pts[k]);
            const auto [nx, ny] = GlyphPoint(pts[k + 1]);
            if (k + 2 < pts.size())
                WriteCurveTo(cx, cy, (cx + nx) / 2, (cy + ny) / 2);
            else
                WriteCurveTo(cx, cy, nx, ny);
        }
    }
    WriteLineTo(sx, sy); // every contour closes with a straight edge to its start
}

void CGlyphFontWriter::ConvertGlyph(int index)
{
    const char32_t code = m_codes[static_cast<std::size_t>(index)];
    // Characters outside the Basic Multilingual Plane and characters the face lacks get an
    // empty glyph, keeping every table in step with the code table.
    std::optional<quillo::fonts::GlyphOutline> outline;
    if (code != kOutsideBmp)
        outline = m_font->Outline(code);

    m_offsets.push_back(m_shapes.GetTotalSize());
    m_advances.push_back(static_cast<std::uint32_t>(code == kOutsideBmp ? 0 : m_font->Advance(code)));
    m_bFirstPoint = true;
    m_glyph = {};

    if (!outline || outline->polygons.empty()) {
        WriteFirstMoveTo(0, 0);
    } else {
        bool first = true;
        for (const auto &polygon : outline->polygons) {
            WritePolygon(polygon, first);
            first = false;
        }
    }
    quillo::swfformat::RecordWriter encoded;
    encoded.WriteShape(m_glyph);
    m_shapes.WriteBytes(encoded.Data().data(), encoded.Size());
    m_bounds.push_back({m_rcGlyph.xmin - 10, m_rcGlyph.xmax + 10, m_rcGlyph.ymin - 10, m_rcGlyph.ymax + 10});
}

void CGlyphFontWriter::ConvertGlyphs()
{
    if (m_bConverted)
        return;
    for (int i = 0; i < m_nGlyphs; ++i)
        ConvertGlyph(i);
    m_bConverted = true;
}

quillo::swfformat::DefineFont2Tag CGlyphFontWriter::FontRecord() const
{
    quillo::swfformat::DefineFont2Tag font;
    font.wideCodes = true;
    font.italic = m_bItalic;
    font.bold = m_bBold;
    font.name = FileFaceName(m_strFaceName);
    for (char32_t code : m_codes)
        font.codes.push_back(Utf16Value(code));

    // The tables hold the low 16 bits of each value.
    const quillo::fonts::FontMetrics metrics = m_font->Metrics();
    quillo::swfformat::FontLayout layout;
    layout.ascent = static_cast<std::int16_t>(metrics.ascent);
    layout.descent = static_cast<std::int16_t>(metrics.descent);
    layout.leading = static_cast<std::int16_t>(metrics.externalLeading);
    for (std::uint32_t advance : m_advances)
        layout.advances.push_back(static_cast<std::int16_t>(advance));
    for (const Rect &r : m_bounds)
        layout.bounds.push_back(
            {ClampTo12Bits(r.xmin), ClampTo12Bits(r.xmax), ClampTo12Bits(r.ymin), ClampTo12Bits(r.ymax)});
    // Only the pairs whose two characters both occur, in the order the face lists them.
    const std::unordered_set<char32_t> present(m_codes.begin(), m_codes.end());
    for (const auto &pair : m_pKerningPairs) {
        const bool both = present.contains(pair.first) && present.contains(pair.second);
        if (both && layout.kerning.size() < 0xFFFF)
            layout.kerning.push_back({pair.first, pair.second, static_cast<std::int16_t>(pair.amount)});
    }
    font.layout = std::move(layout);
    return font;
}

std::vector<std::uint8_t> CGlyphFontWriter::EncodeFontBody() const
{
    // The glyph shapes are already encoded (m_shapes), and the bounds keep one width for every
    // glyph.
    constexpr int kBoundsBits = 12;
    using quillo::swfformat::RecordWriter;
    const quillo::swfformat::DefineFont2Tag font = FontRecord();
    const bool wideOffsets = RecordWriter::NeedsWideOffsets(font.codes.size(), m_shapes.GetTotalSize());
    RecordWriter body;
    body.WriteFont2Header(font, wideOffsets);
    body.WriteGlyphTable(m_shapes.Bytes(), m_offsets, wideOffsets);
    body.WriteFont2Codes(font);
    body.WriteFontLayout(*font.layout, font.wideCodes, kBoundsBits);
    return body.Data();
}

bool CGlyphFontWriter::WriteFdbFile(const std::string &path, quillo::FileCreation how)
{
    if (!m_font)
        return false;
    std::vector<std::uint8_t> body;
    try {
        ConvertGlyphs();
        body = EncodeFontBody();
    } catch (const quillo::swfformat::FormatError &) {
        return false; // more glyphs, kerning pairs or a longer edge than the format holds
    }
    return SaveFdbFile(path, how, body);
}
