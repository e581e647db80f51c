#pragma once
// The font engine: finds an installed face for a face name, weight and slant (fontconfig) and
// hands out what the glyph font writer needs from it (FreeType): glyph outlines at an em of 1024
// units with y growing upward, advance widths, kerning pairs and the vertical metrics.
//
// Outlines come as polygons of line and quadratic-spline records with 16.16 fixed-point points,
// the native outline form of TrueType: a quadratic-spline record lists control points whose
// implied on-curve points lie halfway between neighbours, and ends with an on-curve point. Cubic
// outlines (CFF/OpenType faces) are split into quadratic pieces that stay within half a unit of
// the cubic curve.
//
// A face object is used by one thread at a time.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quillo::fonts {

// The em size of every face opened here, in units (pixels of the font).
inline constexpr int kEmSize = 1024;

// A point in 16.16 fixed point, font units, y upward.
struct FixedPoint {
    std::int32_t x = 0;
    std::int32_t y = 0;
    friend bool operator==(const FixedPoint &, const FixedPoint &) = default;
};

enum class CurveType { Line, QSpline };

// A line record: a straight edge to each point in turn. A quadratic-spline record: points
// p0 ... p(n-1); p0 ... p(n-2) are control points, the on-curve points between two controls are
// their midpoints, and p(n-1) is the end point on the curve.
struct OutlineCurve {
    CurveType type = CurveType::Line;
    std::vector<FixedPoint> points;
};

// One closed contour: its start point and its records in order; the contour closes by a
// straight edge from its last point back to the start when they differ.
struct OutlinePolygon {
    FixedPoint start;
    std::vector<OutlineCurve> curves;
};

// A glyph's outline; no polygons for an empty glyph such as the space.
struct GlyphOutline {
    std::vector<OutlinePolygon> polygons;
};

struct KerningPair {
    std::uint16_t first = 0;  // UTF-16 code of the left character
    std::uint16_t second = 0; // UTF-16 code of the right character
    std::int32_t amount = 0;  // in em units (of 1024)
    friend bool operator==(const KerningPair &, const KerningPair &) = default;
};

// Vertical metrics in em units: ascent and descent of the face's line box, and the extra line
// gap the face asks for beyond them.
struct FontMetrics {
    int ascent = 0;
    int descent = 0;
    int externalLeading = 0;
};

// Where fontconfig found the face for a request.
struct FaceLocation {
    std::string file;
    int index = 0;        // face index inside a collection (.ttc)
    std::string family;   // the family of the face found, which may be a substitute
    bool syntheticOblique = false;
    bool syntheticBold = false;
    double shear = 0.0;   // x += shear * y for a synthetic oblique
};

// Looks up the face that best matches a face name, weight and slant. Well-known Windows face
// names are taken to their usual substitutes (Arial -> Liberation Sans by fontconfig's own rules;
// Chinese names such as 宋体 -> a CJK face). Returns nothing when no scalable face is installed.
std::optional<FaceLocation> FindFace(std::string_view faceName, int weight, bool italic);

// The face that best matches the same request among those that have a glyph for `ch` (fontconfig's
// charset matching); nothing when no installed scalable face has one.
std::optional<FaceLocation> FindFallbackFace(std::string_view faceName, int weight, bool italic, char32_t ch);

class FontFace {
public:
    ~FontFace();
    FontFace(const FontFace &) = delete;
    FontFace &operator=(const FontFace &) = delete;

    // Opens the face for a name (UTF-8), weight (OpenType scale: 400 regular, 800 bold) and
    // slant, scaled to an em of kEmSize. Returns null when no face can be found or opened.
    static std::unique_ptr<FontFace> Open(std::string_view faceName, int weight, bool italic);

    const FaceLocation &Location() const { return m_location; }

    // Whether the face itself has a glyph for the character.
    bool HasChar(char32_t ch) const;

    // A character the face has no glyph for is drawn, as desktop text renderers do, with the glyph
    // of the installed face that best matches the same request among those that have it (Chinese
    // in a Latin face comes from a CJK face). Outline and Advance below take it from there.

    // The outline of the character's glyph; nothing when no face has a glyph for it or its
    // outline cannot be loaded or does not fit the coordinate range of a glyph shape (+-16383).
    std::optional<GlyphOutline> Outline(char32_t ch) const;

    // Advance width in em units (rounded); a character that no face has gets the advance of the
    // face's missing-glyph symbol, as it would be drawn.
    int Advance(char32_t ch) const;

    // The face that draws the character: this one, a fallback face, or this one for a character
    // no face has.
    const FontFace &FaceFor(char32_t ch) const;

    // The face's kerning pairs (its kern table, horizontal pairs), in table order, expanded to
    // every pair of Basic Multilingual Plane characters whose glyphs form a pair.
    std::vector<KerningPair> KerningPairs() const;

    FontMetrics Metrics() const;

private:
    struct Impl;
    struct Request {
        std::string faceName;
        int weight = 400;
        bool italic = false;
    };
    FontFace(std::unique_ptr<Impl> impl, FaceLocation location, Request request);
    static std::unique_ptr<FontFace> OpenLocation(FaceLocation location, Request request);

    std::unique_ptr<Impl> m_impl;
    FaceLocation m_location;
    Request m_request;
    // Fallback faces opened so far, and which of them draws each character asked for (null: none).
    mutable std::vector<std::unique_ptr<FontFace>> m_fallbacks;
    mutable std::unordered_map<char32_t, const FontFace *> m_fallbackOf;
};

} // namespace quillo::fonts
