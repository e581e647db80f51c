// Glyph outlines, advances, kerning and metrics through FreeType.

#include "platform/fonts/FontFace.h"

#include "platform/fonts/OutlineConversion.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H

#include "platform/inputfile/InputFile.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <unordered_map>

namespace quillo::fonts {

namespace {

// FreeType reads the font file through the program's input-file rule (a regular file, opened
// without waiting): a stream over the descriptor, which the face closes when it is done.
unsigned long ReadFontStream(FT_Stream stream, unsigned long offset, unsigned char *buffer, unsigned long count)
{
    // stream->size is at most 0xFFFFFFFF because OpenLocation refuses larger files, so size -
    // offset below is exact in 64 bits.
    const std::uint64_t size = stream->size;
    if (count == 0)
        return offset > size ? 1 : 0; // a seek: non-zero when it goes past the end
    if (offset >= size)
        return 0;
    // A read near the end is shortened to what remains, e.g. 100 bytes asked at offset 950 of a
    // 1000-byte file gives 50; a failed read reports 0 bytes.
    const unsigned long available = static_cast<unsigned long>(std::min<std::uint64_t>(count, size - offset));
    return inputfile::ReadAt(static_cast<int>(stream->descriptor.value), buffer, available, offset) ? available : 0;
}

void CloseFontStream(FT_Stream stream)
{
    // Hands the descriptor to a FileDescriptor whose scope ends here, and marks the stream as
    // holding none with -1.
    inputfile::FileDescriptor owned(static_cast<int>(stream->descriptor.value));
    stream->descriptor.value = -1;
}

} // namespace

// The FreeType state behind a FontFace: its own library instance, the stream over the font file,
// the face, and the synthetic shear and emboldening that LoadGlyph applies to every outline.
struct FontFace::Impl {
    FT_Library library = nullptr;
    FT_StreamRec stream{}; // the font file; lives as long as the face
    FT_Face face = nullptr;
    bool oblique = false;
    FT_Matrix shear{};
    bool embolden = false;
    FT_Pos emboldenStrength = 0; // 26.6

    // The face is released before the library that made it.
    ~Impl()
    {
        if (face)
            FT_Done_Face(face);
        if (library)
            FT_Done_FreeType(library);
    }

    FT_UInt GlyphIndex(char32_t ch) const { return FT_Get_Char_Index(face, ch); }

    // Loads the glyph unhinted at the em size, with the face's synthetic styles applied.
    bool LoadGlyph(FT_UInt glyph) const
    {
        // Unhinted and without embedded bitmaps, so the glyph keeps its exact shape at the em
        // size; anything that still does not come as an outline is refused below.
        if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_HINTING | FT_LOAD_NO_AUTOHINT | FT_LOAD_NO_BITMAP))
            return false;
        FT_GlyphSlot slot = face->glyph;
        if (slot->format != FT_GLYPH_FORMAT_OUTLINE)
            return false;
        // The shear goes first, so emboldening thickens the slanted outline.
        if (oblique)
            FT_Outline_Transform(&slot->outline, &shear);
        if (embolden && FT_Outline_Embolden(&slot->outline, emboldenStrength))
            return false;
        return true;
    }

    // Font units times kEmSize over units_per_EM, rounded to the nearest; OpenLocation guarantees
    // units_per_EM is not zero.
    long Scale(long fontUnits) const
    {
        return std::lround(static_cast<double>(fontUnits) * kEmSize / face->units_per_EM);
    }
};

FontFace::FontFace(std::unique_ptr<Impl> impl, FaceLocation location, Request request)
    : m_impl(std::move(impl)), m_location(std::move(location)), m_request(std::move(request))
{
}

FontFace::~FontFace() = default;

// Keeps the request so that fallback faces for missing characters can be sought with the same
// name, weight and slant.
std::unique_ptr<FontFace> FontFace::Open(std::string_view faceName, int weight, bool italic)
{
    auto location = FindFace(faceName, weight, italic);
    if (!location)
        return nullptr;
    return OpenLocation(std::move(*location), Request{std::string(faceName), weight, italic});
}

std::unique_ptr<FontFace> FontFace::OpenLocation(FaceLocation found, Request request)
{
    auto impl = std::make_unique<Impl>();
    // Each face gets its own FreeType library; Impl's destructor releases whatever was set up
    // before any failure below.
    if (FT_Init_FreeType(&impl->library))
        return nullptr;
    std::uint64_t size = 0;
    std::string error;
    inputfile::FileDescriptor file = inputfile::OpenRegularFile(found.file, size, error);
    // Files over 0xFFFFFFFF bytes are refused, so the size fits stream.size even where unsigned
    // long is 32 bits.
    if (!file.IsOpen() || size > 0xFFFFFFFFu)
        return nullptr;
    impl->stream.size = static_cast<unsigned long>(size);
    // From here the stream holds the descriptor, and CloseFontStream gives it up when FreeType
    // closes the stream.
    impl->stream.descriptor.value = file.Release();
    impl->stream.read = ReadFontStream;
    impl->stream.close = CloseFontStream;
    FT_Open_Args args{};
    args.flags = FT_OPEN_STREAM;
    args.stream = &impl->stream;
    // The face closes the stream, also when it cannot be opened.
    if (FT_Open_Face(impl->library, &args, found.index, &impl->face))
        return nullptr;
    FT_Face face = impl->face;
    // A face must be scalable and must have a non-zero em, which Scale divides by.
    if (!FT_IS_SCALABLE(face) || face->units_per_EM == 0)
        return nullptr;
    // Glyphs load at kEmSize pixels per em, so outline coordinates are 26.6 values at that size.
    if (FT_Set_Pixel_Sizes(face, 0, kEmSize))
        return nullptr;
    // The result is not checked: a face without a Unicode charmap keeps the one it opened with.
    FT_Select_Charmap(face, FT_ENCODING_UNICODE);

    if (found.syntheticOblique) {
        impl->oblique = true;
        // A 16.16 matrix {xx, xy, yx, yy} with xx = yy = 1.0 and xy the shear, e.g. 0.2 becomes
        // 13107, which moves each point right by 0.2 of its height.
        impl->shear = {0x10000, static_cast<FT_Fixed>(std::lround(found.shear * 0x10000)), 0, 0x10000};
    }
    if (found.syntheticBold) {
        impl->embolden = true;
        // One twenty-fourth of the em, in 26.6 units (64 per pixel).
        impl->emboldenStrength = kEmSize * 64 / 24;
    }
    return std::unique_ptr<FontFace>(new FontFace(std::move(impl), std::move(found), std::move(request)));
}

bool FontFace::HasChar(char32_t ch) const
{
    return m_impl->GlyphIndex(ch) != 0;
}

// Picks the face that draws `ch`: this one when it has the glyph, then a cached answer, then an
// opened fallback, then a new face that fontconfig finds. The answer, null included, is cached per
// character, so a character no installed face has is looked up only once and then falls to this
// face.
const FontFace &FontFace::FaceFor(char32_t ch) const
{
    if (HasChar(ch))
        return *this;
    if (const auto known = m_fallbackOf.find(ch); known != m_fallbackOf.end())
        return known->second ? *known->second : *this;
    const FontFace *face = nullptr;
    for (const auto &fallback : m_fallbacks) {
        if (fallback->HasChar(ch)) {
            face = fallback.get();
            break;
        }
    }
    if (!face) {
        if (auto location = FindFallbackFace(m_request.faceName, m_request.weight, m_request.italic, ch)) {
            // The new face is kept only when it has the character; otherwise null is cached for
            // it.
            if (auto opened = OpenLocation(std::move(*location), m_request); opened && opened->HasChar(ch)) {
                face = opened.get();
                // Moving the unique_ptr keeps the face at the same address, so the pointer cached
                // in m_fallbackOf stays valid while m_fallbacks grows.
                m_fallbacks.push_back(std::move(opened));
            }
        }
    }
    m_fallbackOf.emplace(ch, face);
    return face ? *face : *this;
}

std::optional<GlyphOutline> FontFace::Outline(char32_t ch) const
{
    // A character this face lacks goes to the face FaceFor picks, which answers for itself.
    if (const FontFace &face = FaceFor(ch); &face != this)
        return face.Outline(ch);
    const FT_UInt glyph = m_impl->GlyphIndex(ch);
    if (glyph == 0 || !m_impl->LoadGlyph(glyph))
        return std::nullopt;
    const FT_Outline &outline = m_impl->face->glyph->outline;
    std::vector<OutlinePoint> points;
    points.reserve(static_cast<std::size_t>(outline.n_points));
    for (int i = 0; i < outline.n_points; ++i) {
        PointKind kind = PointKind::OnCurve;
        // Conic (quadratic) and cubic control points keep their kind; every other tag is a point
        // on the curve.
        switch (FT_CURVE_TAG(outline.tags[i])) {
        case FT_CURVE_TAG_CONIC: kind = PointKind::Conic; break;
        case FT_CURVE_TAG_CUBIC: kind = PointKind::Cubic; break;
        default: break;
        }
        points.push_back({outline.points[i].x, outline.points[i].y, kind});
    }
    // contours holds the index of each contour's last point, the form ConvertOutline takes.
    std::vector<int> contourEnds(outline.contours, outline.contours + outline.n_contours);
    return ConvertOutline(points, contourEnds);
}

int FontFace::Advance(char32_t ch) const
{
    if (const FontFace &face = FaceFor(ch); &face != this)
        return face.Advance(ch);
    // A character no face has is drawn as the missing-glyph symbol (glyph 0), with its width.
    if (!m_impl->LoadGlyph(m_impl->GlyphIndex(ch)))
        return 0;
    FT_Fixed advance = m_impl->face->glyph->linearHoriAdvance; // 16.16, unhinted
    // Emboldening widens the advance by its strength; shifting a 26.6 value left by 10 turns it
    // into 16.16.
    if (m_impl->embolden)
        advance += m_impl->emboldenStrength << 10;
    // Rounds 16.16 to whole pixels, with 0x8000 as one half, e.g. 10.5 (0xA8000) becomes 11.
    return static_cast<int>((advance + 0x8000) >> 16);
}

namespace {

// Big-endian, the byte order of sfnt tables; the caller keeps at + 1 inside the data.
std::uint16_t ReadU16(const std::vector<FT_Byte> &data, std::size_t at)
{
    return static_cast<std::uint16_t>(data[at] << 8 | data[at + 1]);
}

using CharsOfGlyph = std::unordered_map<FT_UInt, std::vector<std::uint16_t>>;

// The face's 'kern' table in its Windows form (version 0), the only form whose pairs are
// reported; empty when the face has none.
std::vector<FT_Byte> WindowsKernTable(FT_Face face)
{
    FT_ULong length = 0;
    // Asked with no buffer, FreeType reports the table's length; under 4 bytes there is no version
    // and subtable count to read.
    if (FT_Load_Sfnt_Table(face, TTAG_kern, 0, nullptr, &length) || length < 4)
        return {};
    std::vector<FT_Byte> table(length);
    if (FT_Load_Sfnt_Table(face, TTAG_kern, 0, table.data(), &length) || ReadU16(table, 0) != 0)
        return {};
    return table;
}

// Glyph -> the characters drawn with it, to turn glyph pairs into character pairs.
CharsOfGlyph MapCharsOfGlyph(FT_Face face)
{
    CharsOfGlyph charsOfGlyph;
    FT_UInt glyph = 0;
    // Stops at the first character above 0xFFFF, since pairs hold 16-bit characters and FreeType
    // lists characters in increasing order; glyph 0 ends the list.
    for (FT_ULong ch = FT_Get_First_Char(face, &glyph); glyph != 0 && ch < 0x10000;
         ch = FT_Get_Next_Char(face, ch, &glyph))
        charsOfGlyph[glyph].push_back(static_cast<std::uint16_t>(ch));
    return charsOfGlyph;
}

// The character pairs of the format-0 pair records in table[first, end), amounts scaled by `scale`.
template <class Scale>
void AppendPairRecords(const std::vector<FT_Byte> &table, std::size_t first, std::size_t end,
                       const CharsOfGlyph &charsOfGlyph, Scale scale, std::vector<KerningPair> &pairs)
{
    // Each record takes 6 bytes: left glyph, right glyph, then a signed amount in font units. A
    // glyph that draws several characters yields every combination, e.g. 2 left and 3 right
    // characters give 6 pairs.
    for (std::size_t p = first; p + 6 <= end; p += 6) {
        const auto left = charsOfGlyph.find(ReadU16(table, p));
        const auto right = charsOfGlyph.find(ReadU16(table, p + 2));
        if (left == charsOfGlyph.end() || right == charsOfGlyph.end())
            continue;
        const auto value = static_cast<std::int16_t>(ReadU16(table, p + 4));
        const auto amount = static_cast<std::int32_t>(scale(value));
        for (std::uint16_t a : left->second)
            for (std::uint16_t b : right->second)
                pairs.push_back({a, b, amount});
    }
}

} // namespace

std::vector<KerningPair> FontFace::KerningPairs() const
{
    std::vector<KerningPair> pairs;
    const std::vector<FT_Byte> table = WindowsKernTable(m_impl->face);
    if (table.empty())
        return pairs;
    const CharsOfGlyph charsOfGlyph = MapCharsOfGlyph(m_impl->face);
    // Amounts are scaled from font units to the em size, as the glyph outlines are.
    const auto scale = [this](std::int16_t value) { return m_impl->Scale(value); };

    const unsigned subtables = ReadU16(table, 2);
    std::size_t at = 4;
    // Walks the subtables by offset; at + 6 covers each header's version, length and coverage.
    for (unsigned t = 0; t < subtables && at + 6 <= table.size(); ++t) {
        const unsigned subLength = ReadU16(table, at + 2);
        const unsigned coverage = ReadU16(table, at + 4);
        // In the coverage word, the high byte is the format, bit 0 means horizontal, bit 1 minimum
        // values and bit 2 cross-stream; only plain horizontal kerning is reported.
        const unsigned format = coverage >> 8;
        const bool horizontal = coverage & 1;
        const bool minimum = coverage & 2;
        const bool crossStream = coverage & 4;
        if (format != 0) {
            // A length under 6 could not step past its own header, so the walk stops rather than
            // reading the same bytes again.
            if (subLength < 6)
                break;
            at += subLength;
            continue;
        }
        // A format-0 header is 14 bytes: the first 6 plus the pair count, search range, entry
        // selector and range shift.
        if (at + 14 > table.size())
            break;
        const unsigned count = ReadU16(table, at + 6);
        const std::size_t first = at + 14;
        // The stored length is 16 bits and overflows for large subtables: the pair count rules.
        const std::size_t end = std::min(table.size(), first + std::size_t{6} * count);
        if (horizontal && !minimum && !crossStream)
            AppendPairRecords(table, first, end, charsOfGlyph, scale, pairs);
        // Steps past the pairs even when they were skipped, so the next subtable is found.
        at = first + std::size_t{6} * count;
    }
    return pairs;
}

FontMetrics FontFace::Metrics() const
{
    FT_Face face = m_impl->face;
    FontMetrics metrics;
    const auto *os2 = static_cast<const TT_OS2 *>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    const auto *hhea = static_cast<const TT_HoriHeader *>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA));
    // FreeType gives version 0xFFFF to a face without an OS/2 table; Windows ascent and descent
    // that are both zero count as unset, and the face's own values serve instead.
    if (os2 && os2->version != 0xFFFF && (os2->usWinAscent || os2->usWinDescent)) {
        // The line box of the Windows metrics; the extra gap is what the typographic line
        // spacing asks for beyond it.
        metrics.ascent = static_cast<int>(m_impl->Scale(os2->usWinAscent));
        metrics.descent = static_cast<int>(m_impl->Scale(os2->usWinDescent));
        if (hhea) {
            const long winHeight = long{os2->usWinAscent} + os2->usWinDescent;
            // hhea's Descender is negative, so this adds ascent, descent and gap, e.g. 1854 + 434
            // + 67 = 2355; against Windows metrics of 1854 + 434 = 2288, the leading is 67 font
            // units.
            const long lineHeight = long{hhea->Ascender} - hhea->Descender + hhea->Line_Gap;
            metrics.externalLeading = static_cast<int>(m_impl->Scale(std::max(0L, lineHeight - winHeight)));
        }
    } else {
        metrics.ascent = static_cast<int>(m_impl->Scale(face->ascender));
        // FreeType's descender is negative; the metrics keep it positive.
        metrics.descent = static_cast<int>(m_impl->Scale(-face->descender));
        // height is the line spacing; what it adds beyond ascent and descent is the leading,
        // clamped at zero.
        const long gap = long{face->height} - face->ascender + face->descender;
        metrics.externalLeading = static_cast<int>(m_impl->Scale(std::max(0L, gap)));
    }
    return metrics;
}

} // namespace quillo::fonts
