#pragma once
// The record of one slide: its photo and thumbnail, times, transition, pan/zoom motion,
// optional texts, sound and link, and the cells of its slide list item.

#include "model/WinTypes.h"
#include "platform/imaging/Image.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

// Pan/zoom kinds (CSlideItem::m_nPanZoomKind).
enum : int {
    PANZOOM_CENTRED = 0,
    PANZOOM_LEFT_TO_RIGHT = 1,
    PANZOOM_RIGHT_TO_LEFT = 2,
    PANZOOM_TOP_TO_BOTTOM = 3,
    PANZOOM_BOTTOM_TO_TOP = 4,
    PANZOOM_ZOOM_IN = 5,
    PANZOOM_ZOOM_OUT = 6,
};

// The longest image path the system opens, bytes, and the longest name of one folder or file
// in it (PATH_MAX less its terminating NUL, NAME_MAX).
inline constexpr std::size_t kLongestImagePath = 4095;
inline constexpr std::size_t kLongestPathComponent = 255;
// Longest side of a thumbnail, pixels.
inline constexpr int kThumbnailSide = 256;

// One pan/zoom key.
struct CPanZoomKey {
    int m_nXPos = 0;    // x of the photo's top-left corner on the stage, stage pixels
    int m_nYPos = 0;    // y of the photo's top-left corner on the stage
    int m_nXZoom = 100; // percent of the size that just fits the stage, both axes
    int m_nAlpha = 100; // opacity, percent
    friend bool operator==(const CPanZoomKey &, const CPanZoomKey &) = default;
};

// Size of the full photo, set when its thumbnail is loaded (read as unsigned numbers).
struct CSlideImageInfo {
    int m_nImageWidth = 0;
    int m_nImageHeight = 0;
};

// A decoded thumbnail with the full photo's size: what CSlideItem::LoadThumbnail keeps. Made by
// DecodeThumbnail on any thread, handed to a record on the user-interface thread.
struct CDecodedThumbnail {
    std::unique_ptr<quillo::imaging::Image> image; // NULL when the photo does not decode
    CSlideImageInfo info;                          // the full photo's upright size
};

// One node of a slide's chain of texts.
struct CSlideText {
    char m_szContent[256] = {};
    char m_szFontName[32] = {};
    COLORREF m_crColor = 0;
    int m_nSize = 0;
    int m_nXPos = 0;
    int m_nYPos = 0;
    BYTE m_bBold = 0;
    BYTE m_bItalic = 0;
    BYTE m_bShadow = 0;
    COLORREF m_crShadow = 0;
    std::unique_ptr<CSlideText> m_pNext;

    CSlideText() = default;
    ~CSlideText(); // unlinks the chain node by node, so long chains do not recurse
    CSlideText(const CSlideText &) = delete;
    CSlideText &operator=(const CSlideText &) = delete;
};

class CSlideItem {
public:
    RECT m_rcItem;
    RECT m_rcThumbnail;
    RECT m_rcPanZoomCell;
    RECT m_rcDisplayTimeCell;
    RECT m_rcTransitionCell;
    RECT m_rcTransitionTimeCell;
    BYTE m_bSelected = 0;
    std::unique_ptr<quillo::imaging::Image> m_pThumbnail; // NULL until a thumbnail is loaded
    std::string m_szImagePath;                            // UTF-8, the whole path
    int m_nTransitionTime = 1;                            // seconds
    int m_nTransitionId;                                  // a g_transitionTable id
    int m_nDisplayTime = 1;                               // seconds
    int m_nPanZoomKind = PANZOOM_CENTRED;
    BYTE m_bHasSound = 0;
    BYTE m_bHasLink = 0;
    CSlideImageInfo m_imageInfo;
    CPanZoomKey m_panZoomStart;
    CPanZoomKey m_panZoomEnd;
    std::unique_ptr<CSlideText> m_pTexts;
    std::optional<std::string> m_pszSoundPath;
    std::optional<std::string> m_pszLinkUrl;
    std::optional<std::string> m_pszLinkTarget;

    // Defaults as above; the transition is the id of row rand() % 44 of the transition table,
    // so every construction draws exactly one value from the C library's generator.
    CSlideItem();
    CSlideItem(const CSlideItem &) = delete;
    CSlideItem &operator=(const CSlideItem &) = delete;

    // Stores the path of the slide's photo. A path the system cannot open for its length (more
    // than kLongestImagePath bytes, or a name in it longer than kLongestPathComponent), or that
    // holds a NUL byte, is refused and the record is left unchanged. `error` receives a message
    // on refusal.
    bool SetImagePath(std::string_view path, std::string *error = nullptr);

    // Decodes the photo once (upright), remembers its full size and keeps a copy whose longer
    // side is at most 256 pixels. Returns the thumbnail, or NULL (record unchanged) when the name's
    // extension is unknown or the file does not decode. A loaded thumbnail is returned as it is,
    // whatever the path.
    quillo::imaging::Image *LoadThumbnail(const char *path);
    // Takes a thumbnail decoded ahead (DecodeThumbnail, ThumbnailPrefetcher) as LoadThumbnail
    // would have loaded it: returns the record's thumbnail as it is when it has one, NULL (record
    // unchanged) when `decoded` holds none.
    quillo::imaging::Image *AdoptThumbnail(CDecodedThumbnail decoded);

    // Pan/zoom presets: set the kind and both keys from the photo's size and the stage's size.
    // False, with nothing changed, when the record has no thumbnail.
    bool SetCentredPreset();
    bool SetLeftToRightPreset();
    bool SetRightToLeftPreset();
    bool SetTopToBottomPreset();
    bool SetBottomToTopPreset();
    bool SetZoomInPreset();
    bool SetZoomOutPreset();
};

// Whether the system cannot open a file at `path` for its length alone: more than
// kLongestImagePath bytes, or a folder or file name in it longer than kLongestPathComponent.
bool IsImagePathTooLong(std::string_view path);

// The imaging kit's format id for a file name, from its last four or three bytes compared
// case-insensitively (no dot is looked for); 0 when none matches.
int ImageTypeFromExtension(std::string_view path);

// Exchanges the contents of two records, all but the six cell rectangles. NULL: nothing happens.
void SwapSlideItems(CSlideItem *a, CSlideItem *b);

// Decodes the thumbnail of the photo at `path` (its format from the name's extension, then from
// its contents): upright, at most 256 pixels a side, with the full photo's size. Nothing in it
// when the extension is unknown or the file does not decode. Safe on any thread.
CDecodedThumbnail DecodeThumbnail(const char *path);

// The size of a thumbnail for a photo of w x h pixels (the photo's own size when both sides are
// below 256). Each side keeps at least one pixel.
void ThumbnailSize(int w, int h, int &thumbWidth, int &thumbHeight);
