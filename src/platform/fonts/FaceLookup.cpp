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

} // namespace

std::optional<FaceLocation> FindFace(std::string_view faceName, int weight, bool italic)
{
    std::call_once(g_fcInit, [] { FcInit(); });

    PatternPtr pattern(FcPatternCreate());
    if (!pattern)
        return std::nullopt;
    const std::string name(faceName.substr(0, faceName.find('\0')));
    FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8 *>(name.c_str()));

    // A Chinese name that is not installed stands for a Chinese face: ask for one that covers
    // Chinese, of the same style where the name tells it.
    const auto chinese = std::find_if(kChineseFaces.begin(), kChineseFaces.end(),
                                      [&](const ChineseFace &f) { return f.name == name; });
    if (chinese != kChineseFaces.end() || !IsAscii(name)) {
        const bool serif = chinese != kChineseFaces.end() && chinese->serif;
        FcPatternAddString(pattern.get(), FC_FAMILY,
                           reinterpret_cast<const FcChar8 *>(serif ? "serif" : "sans-serif"));
        FcPatternAddString(pattern.get(), FC_LANG, reinterpret_cast<const FcChar8 *>("zh-cn"));
    }
    FcPatternAddDouble(pattern.get(), FC_WEIGHT, FcWeightFromOpenTypeDouble(weight));
    FcPatternAddInteger(pattern.get(), FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern.get(), FC_SCALABLE, FcTrue);
    FcPatternAddBool(pattern.get(), FC_OUTLINE, FcTrue);

    if (!FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern))
        return std::nullopt;
    FcDefaultSubstitute(pattern.get());
    FcResult result = FcResultNoMatch;
    PatternPtr match(FcFontMatch(nullptr, pattern.get(), &result));
    if (!match || result != FcResultMatch)
        return std::nullopt;

    FaceLocation location;
    FcChar8 *text = nullptr;
    if (FcPatternGetString(match.get(), FC_FILE, 0, &text) != FcResultMatch || !text)
        return std::nullopt;
    location.file = reinterpret_cast<const char *>(text);
    if (FcPatternGetString(match.get(), FC_FAMILY, 0, &text) == FcResultMatch && text)
        location.family = reinterpret_cast<const char *>(text);
    FcPatternGetInteger(match.get(), FC_INDEX, 0, &location.index);

    // fontconfig's synthetic styles: a slant matrix for an upright face asked to be italic,
    // emboldening for a regular face asked to be bold.
    FcMatrix *matrix = nullptr;
    if (FcPatternGetMatrix(match.get(), FC_MATRIX, 0, &matrix) == FcResultMatch && matrix &&
        matrix->xy != 0.0) {
        location.syntheticOblique = true;
        location.shear = matrix->xy;
    }
    FcBool embolden = FcFalse;
    if (FcPatternGetBool(match.get(), FC_EMBOLDEN, 0, &embolden) == FcResultMatch && embolden)
        location.syntheticBold = true;
    return location;
}

} // namespace quillo::fonts
