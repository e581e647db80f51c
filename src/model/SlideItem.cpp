/*
 * Implements the slide record and the free functions around it. A photo's path is checked for
 * length and NUL bytes before it is stored. DecodeThumbnail picks the format from the name's
 * ending, decodes at reduced size and resamples to the size ThumbnailSize computes. AdoptThumbnail
 * moves that result into a record without a thumbnail, and LoadThumbnail chains the two on the
 * calling thread.
 */
#include "model/SlideItem.h"

#include "model/Transitions.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

CSlideText::~CSlideText()
{
    // Each assignment destroys the node held so far after its m_pNext was moved out, so that
    // node's destructor finds an empty chain and stack depth stays constant however long the chain
    // is.
    std::unique_ptr<CSlideText> next = std::move(m_pNext);
    while (next)
        next = std::move(next->m_pNext);
}

// rand() is never negative, so the index stays within 0 .. kTransitionCount - 1.
CSlideItem::CSlideItem() : m_nTransitionId(g_transitionTable[std::rand() % kTransitionCount].nCommandId)
{
}

bool IsImagePathTooLong(std::string_view path)
{
    if (path.size() > kLongestImagePath)
        return true;
    std::size_t start = 0;
    // The loop runs once more with start equal to the size, so the part after the last slash is
    // checked too; a trailing or doubled slash gives a part of length 0. Example: "ab/c" checks
    // "ab", then "c", then stops with start 5.
    while (start <= path.size()) {
        std::size_t slash = path.find('/', start);
        if (slash == std::string_view::npos)
            slash = path.size();
        if (slash - start > kLongestPathComponent)
            return true;
        start = slash + 1;
    }
    return false;
}

bool CSlideItem::SetImagePath(std::string_view path, std::string *error)
{
    if (IsImagePathTooLong(path)) {
        if (error != nullptr)
            *error = "The image path is too long for the system to open (" + std::to_string(path.size()) +
                     " bytes; at most " + std::to_string(kLongestImagePath) + ", and at most " +
                     std::to_string(kLongestPathComponent) + " for each name in it): " + std::string(path);
        return false;
    }
    // Checked after the length, so a path that is both too long and holds a NUL gets the length
    // message; nothing is stored on either refusal.
    if (path.find('\0') != std::string_view::npos) {
        if (error != nullptr)
            *error = "The image path contains a NUL byte.";
        return false;
    }
    m_szImagePath = path;
    return true;
}

namespace {

// Folds only A to Z, so bytes of UTF-8 names pass unchanged and the result does not depend on the
// C locale as std::tolower would.
char AsciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return AsciiLower(x) == AsciiLower(y); });
}

} // namespace

int ImageTypeFromExtension(std::string_view path)
{
    struct Extension {
        const char *text;
        int id;
    };
    static const Extension fourLetter[] = {
        {"jpeg", quillo::imaging::FormatJpeg},
        {"tiff", quillo::imaging::FormatTiff},
        {"wbmp", quillo::imaging::FormatWbmp},
    };
    static const Extension threeLetter[] = {
        {"bmp", quillo::imaging::FormatBmp}, {"gif", quillo::imaging::FormatGif},
        {"jpg", quillo::imaging::FormatJpeg}, {"png", quillo::imaging::FormatPng},
        {"mng", quillo::imaging::FormatMng}, {"jng", quillo::imaging::FormatMng},
        {"ico", quillo::imaging::FormatIco}, {"tif", quillo::imaging::FormatTiff},
        {"tga", quillo::imaging::FormatTga}, {"pcx", quillo::imaging::FormatPcx},
        {"wmf", quillo::imaging::FormatWmf}, {"emf", quillo::imaging::FormatWmf},
        {"j2k", quillo::imaging::FormatJp2}, {"jp2", quillo::imaging::FormatJp2},
        {"j2c", quillo::imaging::FormatJpc}, {"jpc", quillo::imaging::FormatJpc},
        {"pgx", quillo::imaging::FormatPgx}, {"pnm", quillo::imaging::FormatPnm},
        {"pgm", quillo::imaging::FormatPnm}, {"ppm", quillo::imaging::FormatPnm},
        {"ras", quillo::imaging::FormatRas},
    };
    const std::string_view e4 = path.size() > 4 ? path.substr(path.size() - 4) : path;
    const std::string_view e3 = path.size() > 3 ? path.substr(path.size() - 3) : path;
    // Four-letter endings are tried first because "card.wbmp" also ends in "bmp" and would
    // otherwise be taken as BMP. A name no longer than the ending is compared whole, so a file
    // named "jpg" matches.
    for (const Extension &e : fourLetter)
        if (EqualsIgnoringCase(e4, e.text))
            return e.id;
    for (const Extension &e : threeLetter)
        if (EqualsIgnoringCase(e3, e.text))
            return e.id;
    return quillo::imaging::FormatUnknown;
}

void ThumbnailSize(int w, int h, int &thumbWidth, int &thumbHeight)
{
    // Each ratio to 256 is rounded to float before use, so the divisor below is the
    // single-precision value.
    const double width = static_cast<std::uint32_t>(w);
    const double height = static_cast<std::uint32_t>(h);
    const float a = static_cast<float>(width / kThumbnailSide);
    const float b = static_cast<float>(height / kThumbnailSide);
    thumbWidth = w;
    thumbHeight = h;
    // Both sides under 256 keep the photo's size; otherwise the longer side becomes 256, a square
    // taking the else branch. Example: 1000 x 750 gives a = 3.90625, so 256 x trunc(750 / 3.90625)
    // = 256 x 192.
    if (a < 1.0f && b < 1.0f)
        return;
    // A very flat or narrow photo would get a side of 0 pixels; it keeps at least one.
    if (width > height) {
        thumbWidth = kThumbnailSide;
        thumbHeight = std::max(1, static_cast<int>(std::trunc(height / static_cast<double>(a))));
    } else {
        thumbWidth = std::max(1, static_cast<int>(std::trunc(width / static_cast<double>(b))));
        thumbHeight = kThumbnailSide;
    }
}

CDecodedThumbnail DecodeThumbnail(const char *path)
{
    CDecodedThumbnail decoded;
    if (path == nullptr)
        return decoded;
    const int type = ImageTypeFromExtension(path);
    if (type == quillo::imaging::FormatUnknown)
        return decoded;
    auto image = std::make_unique<quillo::imaging::Image>();
    // Only a picture of at most 256 pixels a side is kept, so a JPEG is decoded at the smallest
    // DCT scale that still covers it, then resampled as a full decode would be.
    if (!image->Load(path, type, kThumbnailSide) || !image->IsValid())
        return decoded;
    // The full size, not Width and Height, which a reduced-scale decode makes smaller; the
    // pan/zoom presets compute their keys from these numbers.
    decoded.info.m_nImageWidth = image->FullWidth();
    decoded.info.m_nImageHeight = image->FullHeight();
    int thumbWidth = 0;
    int thumbHeight = 0;
    ThumbnailSize(decoded.info.m_nImageWidth, decoded.info.m_nImageHeight, thumbWidth, thumbHeight);
    if (thumbWidth != image->Width() || thumbHeight != image->Height())
        image->Resample(thumbWidth, thumbHeight); // a failed resample keeps the decoded copy
    decoded.image = std::move(image);
    return decoded;
}

quillo::imaging::Image *CSlideItem::AdoptThumbnail(CDecodedThumbnail decoded)
{
    // An existing thumbnail wins and the decoded one is dropped with the parameter; m_imageInfo is
    // set only together with an adopted image, so both come from one photo.
    if (m_pThumbnail)
        return m_pThumbnail.get();
    if (!decoded.image)
        return nullptr;
    m_imageInfo = decoded.info;
    m_pThumbnail = std::move(decoded.image);
    return m_pThumbnail.get();
}

quillo::imaging::Image *CSlideItem::LoadThumbnail(const char *path)
{
    // Checked here as well so that a record with a thumbnail costs no decode.
    if (m_pThumbnail)
        return m_pThumbnail.get();
    return AdoptThumbnail(DecodeThumbnail(path));
}

void SwapSlideItems(CSlideItem *a, CSlideItem *b)
{
    if (a == nullptr || b == nullptr || a == b)
        return;
    using std::swap;
    // Each list position keeps its layout rectangles while the slide's content, its selection flag
    // included, moves; a field added to CSlideItem needs its own line here or it stays with the
    // position.
    swap(a->m_bSelected, b->m_bSelected);
    swap(a->m_pThumbnail, b->m_pThumbnail);
    swap(a->m_szImagePath, b->m_szImagePath);
    swap(a->m_nTransitionId, b->m_nTransitionId);
    swap(a->m_nTransitionTime, b->m_nTransitionTime);
    swap(a->m_nDisplayTime, b->m_nDisplayTime);
    swap(a->m_nPanZoomKind, b->m_nPanZoomKind);
    swap(a->m_panZoomStart, b->m_panZoomStart);
    swap(a->m_panZoomEnd, b->m_panZoomEnd);
    swap(a->m_imageInfo, b->m_imageInfo);
    swap(a->m_pTexts, b->m_pTexts);
    swap(a->m_bHasSound, b->m_bHasSound);
    swap(a->m_bHasLink, b->m_bHasLink);
    swap(a->m_pszSoundPath, b->m_pszSoundPath);
    swap(a->m_pszLinkUrl, b->m_pszLinkUrl);
    swap(a->m_pszLinkTarget, b->m_pszLinkTarget);
}
