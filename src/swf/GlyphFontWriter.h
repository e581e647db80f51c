#pragma once
// Writes a font definition file (FDB) for one face, weight and slant holding exactly the
// characters of the texts given to it, for the SWF kit's loadSWFFontFromFile.
//
// An FDB file is the four bytes "fdb " followed by the body of an SWF DefineFont2 record (all
// of it after the font id): flags (has-layout, wide codes, italic, bold, and wide offsets when
// the glyph shapes outgrow 16-bit offsets), language 0, the UTF-8 face name, the glyph count,
// the offset table, the glyph shapes (a 1024-unit em, y growing downward), the UTF-16 code
// table in ascending order, ascent, descent, leading, advances, bounds and the kerning pairs
// whose two characters both occur.
//
// Use: construct, AddText for every text, WriteFdbFile once.

#include "platform/fonts/FontFace.h"
#include "platform/swfformat/BitBuffer.h"
#include "platform/swfformat/Records.h"
#include "platform/tempdir/RunTempFolder.h"

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// No face at all could be had for a writer (no scalable font installed, or its file unreadable).
class CFontUnavailableError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class CGlyphFontWriter {
public:
    // Opens the face: weight 800 when bold, else 400. Throws CFontUnavailableError when no face
    // can be had.
    CGlyphFontWriter(std::string_view faceName, bool italic, bool bold);
    ~CGlyphFontWriter();
    CGlyphFontWriter(const CGlyphFontWriter &) = delete;
    CGlyphFontWriter &operator=(const CGlyphFontWriter &) = delete;

    // Adds each distinct character of a UTF-8 text. A character outside the Basic Multilingual
    // Plane has no place in the 16-bit code table: all of them share one entry, U+FFFD, with an
    // empty glyph. Bytes that are not UTF-8 count as U+FFFD.
    void AddText(std::string_view text);

    // Converts every collected character into a glyph and writes the file. Returns false (and
    // leaves no file of its own behind) when the file cannot be written completely; with
    // FileCreation::NewOnly also when anything is at the path already.
    bool WriteFdbFile(const std::string &path, quillo::FileCreation how = quillo::FileCreation::Replace);

private:
    struct Rect {
        std::int32_t xmin = 0, xmax = 0, ymin = 0, ymax = 0;
    };

    // The steps of WriteFdbFile: every glyph converted (once), the font's tables as a DefineFont2
    // record (without its glyph shapes, which m_shapes holds encoded), the file's body.
    void ConvertGlyphs();
    quillo::swfformat::DefineFont2Tag FontRecord() const;
    std::vector<std::uint8_t> EncodeFontBody() const;

    void ConvertGlyph(int index);
    // One contour: a move to its start (the glyph's first move for its first contour), its
    // lines and curves, and a line back to the start.
    void WritePolygon(const quillo::fonts::OutlinePolygon &polygon, bool first);
    void WriteFirstMoveTo(std::int32_t x, std::int32_t y);
    void WriteMoveTo(std::int32_t x, std::int32_t y);
    void WriteLineTo(std::int32_t x, std::int32_t y);
    void WriteCurveTo(std::int32_t cx, std::int32_t cy, std::int32_t ax, std::int32_t ay);
    void GrowBounds(std::int32_t x, std::int32_t y);

    std::string m_strFaceName;
    bool m_bItalic = false;
    bool m_bBold = false;
    std::unique_ptr<quillo::fonts::FontFace> m_font; // the face at an em of 1024
    int m_nKerningPairs = 0;
    std::vector<quillo::fonts::KerningPair> m_pKerningPairs;
    int m_nGlyphs = 0;
    quillo::swfformat::CBitBuffer m_shapes; // the glyphs converted so far, encoded
    quillo::swfformat::Shape m_glyph;        // the glyph being converted
    std::vector<char32_t> m_codes;      // characters, in ascending order of their UTF-16 values
    std::vector<std::uint32_t> m_offsets;
    std::vector<std::uint32_t> m_advances;
    std::vector<Rect> m_bounds;
    std::int32_t m_nPenX = 0;
    std::int32_t m_nPenY = 0;
    Rect m_rcGlyph;
    bool m_bFirstPoint = true;
    bool m_bConverted = false;
};
