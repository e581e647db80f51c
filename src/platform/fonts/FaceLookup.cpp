// Face lookup through fontconfig.

#include "platform/fonts/FontFace.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <array>
#include <memory>
#include <mutex>

namespace quillo::fonts {
namespace {

struct PatternDeleter {
    void operator()(FcPattern *p) const { FcPatternDestroy(p); }
};
using PatternPtr = std::unique_ptr<FcPattern, PatternDeleter>;

// Chinese face names the slideshows use, with the style of face that stands in for them when
// they are not installed: Song, Ming, Kai and Fang Song faces are serif faces, Hei faces sans.
struct ChineseFace {
    std::string_view name;
    bool serif;
};
constexpr std::array kChineseFaces{
    ChineseFace{"宋体", true},          ChineseFace{"新宋体", true},
    ChineseFace{"仿宋", true},          ChineseFace{"仿宋_GB2312", true},
    ChineseFace{"楷体", true},          ChineseFace{"楷体_GB2312", true},
    ChineseFace{"华文宋体", true},      ChineseFace{"华文中宋", true},
    ChineseFace{"华文楷体", true},      ChineseFace{"华文仿宋", true},
    ChineseFace{"细明体", true},        ChineseFace{"新细明体", true},
    ChineseFace{"SimSun", true},        ChineseFace{"NSimSun", true},
    ChineseFace{"FangSong", true},      ChineseFace{"KaiTi", true},
    ChineseFace{"STSong", true},        ChineseFace{"STKaiti", true},
    ChineseFace{"STFangsong", true},    ChineseFace{"MingLiU", true},
    ChineseFace{"PMingLiU", true},      ChineseFace{"黑体", false},
    ChineseFace{"微软雅黑", false},     ChineseFace{"等线", false},
    ChineseFace{"幼圆", false},         ChineseFace{"华文细黑", false},
    ChineseFace{"SimHei", false},       ChineseFace{"Microsoft YaHei", false},
    ChineseFace{"DengXian", false},     ChineseFace{"YouYuan", false},
};

bool IsAscii(std::string_view s)
{
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::once_flag g_fcInit;

struct CharSetDeleter {
    void operator()(FcCharSet *c) const { FcCharSetDestroy(c); }
};
struct FontSetDeleter {
    void operator()(FcFontSet *s) const { FcFontSetDestroy(s); }
};

// The request for a face name, weight and slant, with fontconfig's substitutions applied.
// `needs`: characters the face must have; `chinese`: prefer the Chinese forms of CJK characters.
PatternPtr RequestPattern(std::string_view faceName, int weight, bool italic, const FcCharSet *needs = nullptr,
                          bool chinese = false)
{
    std::call_once(g_fcInit, [] { FcInit(); });

    PatternPtr pattern(FcPatternCreate());
    if (!pattern)
        return nullptr;
    const std::string name(faceName.substr(0, faceName.find('\0')));
    FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8 *>(name.c_str()));

    // A Chinese name that is not installed stands for a Chinese face: ask for one that covers
    // Chinese, of the same style where the name tells it.
    const auto chineseFace = std::find_if(kChineseFaces.begin(), kChineseFaces.end(),
                                          [&](const ChineseFace &f) { return f.name == name; });
    if (chineseFace != kChineseFaces.end() || !IsAscii(name)) {
        const bool serif = chineseFace != kChineseFaces.end() && chineseFace->serif;
        FcPatternAddString(pattern.get(), FC_FAMILY,
                           reinterpret_cast<const FcChar8 *>(serif ? "serif" : "sans-serif"));
        chinese = true;
    }
    if (chinese)
        FcPatternAddString(pattern.get(), FC_LANG, reinterpret_cast<const FcChar8 *>("zh-cn"));
    FcPatternAddDouble(pattern.get(), FC_WEIGHT, FcWeightFromOpenTypeDouble(weight));
    FcPatternAddInteger(pattern.get(), FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern.get(), FC_SCALABLE, FcTrue);
    FcPatternAddBool(pattern.get(), FC_OUTLINE, FcTrue);
    if (needs)
        FcPatternAddCharSet(pattern.get(), FC_CHARSET, needs);

    if (!FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern))
        return nullptr;
    FcDefaultSubstitute(pattern.get());
    return pattern;
}

// Where a font that fontconfig chose for a request lies, with its synthetic styles.
std::optional<FaceLocation> LocationOf(const FcPattern *match)
{
    FaceLocation location;
    FcChar8 *text = nullptr;
    if (FcPatternGetString(match, FC_FILE, 0, &text) != FcResultMatch || !text)
        return std::nullopt;
    location.file = reinterpret_cast<const char *>(text);
    if (FcPatternGetString(match, FC_FAMILY, 0, &text) == FcResultMatch && text)
        location.family = reinterpret_cast<const char *>(text);
    FcPatternGetInteger(match, FC_INDEX, 0, &location.index);

    // fontconfig's synthetic styles: a slant matrix for an upright face asked to be italic,
    // emboldening for a regular face asked to be bold.
    FcMatrix *matrix = nullptr;
    if (FcPatternGetMatrix(match, FC_MATRIX, 0, &matrix) == FcResultMatch && matrix &&
        matrix->xy != 0.0) {
        location.syntheticOblique = true;
        location.shear = matrix->xy;
    }
    FcBool embolden = FcFalse;
    if (FcPatternGetBool(match, FC_EMBOLDEN, 0, &embolden) == FcResultMatch && embolden)
        location.syntheticBold = true;
    return location;
}

} // namespace

std::optional<FaceLocation> FindFace(std::string_view faceName, int weight, bool italic)
{
    PatternPtr pattern = RequestPattern(faceName, weight, italic);
    if (!pattern)
        return std::nullopt;
    FcResult result = FcResultNoMatch;
    PatternPtr match(FcFontMatch(nullptr, pattern.get(), &result));
    if (!match || result != FcResultMatch)
        return std::nullopt;
    return LocationOf(match.get());
}

std::optional<FaceLocation> FindFallbackFace(std::string_view faceName, int weight, bool italic, char32_t ch)
{
    std::unique_ptr<FcCharSet, CharSetDeleter> needs(FcCharSetCreate());
    if (!needs || !FcCharSetAddChar(needs.get(), ch))
        return std::nullopt;
    // The texts are Chinese: a CJK character takes the simplified Chinese form of its glyph.
    const bool cjk = (ch >= 0x2E80 && ch <= 0x9FFF) || (ch >= 0xF900 && ch <= 0xFAFF) || (ch >= 0xFE30 && ch <= 0xFE4F) ||
                     (ch >= 0xFF00 && ch <= 0xFFEF) || (ch >= 0x20000 && ch <= 0x3FFFF);
    PatternPtr pattern = RequestPattern(faceName, weight, italic, needs.get(), cjk);
    if (!pattern)
        return std::nullopt;
    // Every installed font in order of how well it answers the request, the character's coverage
    // included; the first scalable one that has the character draws it.
    FcResult result = FcResultNoMatch;
    std::unique_ptr<FcFontSet, FontSetDeleter> fonts(FcFontSort(nullptr, pattern.get(), FcFalse, nullptr, &result));
    if (!fonts)
        return std::nullopt;
    for (int i = 0; i < fonts->nfont; ++i) {
        FcCharSet *charset = nullptr;
        FcBool scalable = FcFalse;
        if (FcPatternGetCharSet(fonts->fonts[i], FC_CHARSET, 0, &charset) != FcResultMatch ||
            !FcCharSetHasChar(charset, ch))
            continue;
        if (FcPatternGetBool(fonts->fonts[i], FC_SCALABLE, 0, &scalable) != FcResultMatch || !scalable)
            continue;
        PatternPtr prepared(FcFontRenderPrepare(nullptr, pattern.get(), fonts->fonts[i]));
        if (prepared)
            return LocationOf(prepared.get());
    }
    return std::nullopt;
}

} // namespace quillo::fonts
