/*
 * Tests the slide record: its seven pan and zoom presets against a worked table for the 540 x 540
 * stage, thumbnail sizing and loading across formats, failures and orientation tags, the mapping
 * from file suffix to image type, and the defaults of a new record, which draws one random
 * transition per construction. Further tests cover limits on image path length, swapping two
 * records, freeing long text chains, the transition table's lookups and fixed order, and the
 * initial movie settings. Pictures go into one scratch folder shared by all tests, while
 * ItemWithPhoto gives the presets a record with a thumbnail and a chosen photo size without any
 * file.
 */
#include "model/SlideItem.h"
#include "model/SlideList.h"
#include "model/Transitions.h"
#include "support/ScratchFolder.h"
#include "support/TestPictures.h"

#include <Magick++.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
namespace img = quillo::imaging;

namespace {

// Shared by every test in this file, so file names must differ between tests.
fs::path TempDir()
{
    return quillo::testing::ScratchFolder("model");
}

// Writes a w x h picture in the given format under the given name.
fs::path WritePicture(const std::string &name, int w, int h, const std::string &magick)
{
    // Must exist before Magick++ draws or encodes.
    img::Image init; // initialises the imaging library
    Magick::Image picture(Magick::Geometry(w, h), Magick::Color("green"));
    Magick::Blob blob;
    picture.write(&blob, magick);
    const fs::path path = TempDir() / name;
    std::ofstream out(path, std::ios::binary);
    out.write(static_cast<const char *>(blob.data()), static_cast<std::streamsize>(blob.length()));
    return path;
}

// A record whose photo is w x h, with a stand-in thumbnail.
std::unique_ptr<CSlideItem> ItemWithPhoto(int w, int h)
{
    // The presets refuse a record without a thumbnail, so a 1 x 1 black one is attached; they take
    // the photo size from m_imageInfo, which is set apart from the thumbnail and need not match
    // it.
    auto item = std::make_unique<CSlideItem>();
    item->m_pThumbnail = std::make_unique<img::Image>();
    const std::uint8_t pixel[3] = {0, 0, 0};
    item->m_pThumbnail->FromBgr24BottomUp(pixel, 1, 1);
    item->m_imageInfo.m_nImageWidth = w;
    item->m_imageInfo.m_nImageHeight = h;
    return item;
}

// Expected position and zoom of one key; opacity is checked separately.
struct Key {
    int x, y, zoom;
};

} // namespace

TEST(PanZoomPresets, WorkedTableForTheSquareStage)
{
    using Preset = bool (CSlideItem::*)();
    struct Kind {
        Preset preset;
        int kind;
    };
    // Each preset paired with the kind it must record in m_nPanZoomKind.
    const Kind kinds[7] = {
        {&CSlideItem::SetCentredPreset, PANZOOM_CENTRED},
        {&CSlideItem::SetZoomInPreset, PANZOOM_ZOOM_IN},
        {&CSlideItem::SetZoomOutPreset, PANZOOM_ZOOM_OUT},
        {&CSlideItem::SetLeftToRightPreset, PANZOOM_LEFT_TO_RIGHT},
        {&CSlideItem::SetRightToLeftPreset, PANZOOM_RIGHT_TO_LEFT},
        {&CSlideItem::SetTopToBottomPreset, PANZOOM_TOP_TO_BOTTOM},
        {&CSlideItem::SetBottomToTopPreset, PANZOOM_BOTTOM_TO_TOP},
    };
    struct Row {
        int w, h;
        Key keys[7][2]; // start, end; in the order of `kinds`
    };
    // For 1000 x 750 the photo fits the stage at 540 x 405, so centring leaves (540 − 405) / 2 =
    // 67.5, kept as 67, and top to bottom runs y from 0 to twice that, 134. Zoom 110 makes it 594
    // x 445.5, giving x (540 − 594) / 2 = −27 and y (540 − 445.5) / 2 = 47.25, kept as 47. A
    // square photo fills the stage, so no pan moves.
    const Row rows[] = {
        {1000, 750,
         {{{0, 67, 100}, {0, 67, 100}},
          {{0, 67, 100}, {-27, 47, 110}},
          {{-27, 47, 110}, {0, 67, 100}},
          {{-180, 0, 134}, {0, 0, 134}},
          {{0, 0, 134}, {-180, 0, 134}},
          {{0, 0, 100}, {0, 134, 100}},
          {{0, 134, 100}, {0, 0, 100}}}},
        {750, 1000,
         {{{67, 0, 100}, {67, 0, 100}},
          {{67, 0, 100}, {47, -27, 110}},
          {{47, -27, 110}, {67, 0, 100}},
          {{0, 0, 100}, {134, 0, 100}},
          {{134, 0, 100}, {0, 0, 100}},
          {{0, -180, 134}, {0, 0, 134}},
          {{0, 0, 134}, {0, -180, 134}}}},
        {1920, 1080,
         {{{0, 118, 100}, {0, 118, 100}},
          {{0, 118, 100}, {-27, 102, 110}},
          {{-27, 102, 110}, {0, 118, 100}},
          {{-420, 0, 178}, {0, 0, 178}},
          {{0, 0, 178}, {-420, 0, 178}},
          {{0, 0, 100}, {0, 236, 100}},
          {{0, 236, 100}, {0, 0, 100}}}},
        {800, 800,
         {{{0, 0, 100}, {0, 0, 100}},
          {{0, 0, 100}, {-27, -27, 110}},
          {{-27, -27, 110}, {0, 0, 100}},
          {{0, 0, 100}, {0, 0, 100}},
          {{0, 0, 100}, {0, 0, 100}},
          {{0, 0, 100}, {0, 0, 100}},
          {{0, 0, 100}, {0, 0, 100}}}},
    };
    for (const Row &row : rows) {
        for (int k = 0; k < 7; ++k) {
            SCOPED_TRACE(testing::Message() << row.w << " x " << row.h << ", kind " << kinds[k].kind);
            auto item = ItemWithPhoto(row.w, row.h);
            // Distinct opacities show which key values each preset keeps or copies.
            item->m_panZoomStart.m_nAlpha = 40;
            item->m_panZoomEnd.m_nAlpha = 60;
            // A fresh record per preset so no earlier preset's keys carry over.
            ASSERT_TRUE(((*item).*kinds[k].preset)());
            EXPECT_EQ(item->m_nPanZoomKind, kinds[k].kind);
            const Key &start = row.keys[k][0];
            const Key &end = row.keys[k][1];
            EXPECT_EQ(item->m_panZoomStart, (CPanZoomKey{start.x, start.y, start.zoom, 40}));
            // Only the centred preset copies the start key's opacity into the end key.
            EXPECT_EQ(item->m_panZoomEnd,
                      (CPanZoomKey{end.x, end.y, end.zoom, kinds[k].kind == PANZOOM_CENTRED ? 40 : 60}));
        }
    }
}

TEST(PanZoomPresets, WithoutThumbnailNothingChanges)
{
    using Preset = bool (CSlideItem::*)();
    // With no thumbnail each preset must return false and leave the kind and keys as they were.
    for (Preset preset : {&CSlideItem::SetCentredPreset, &CSlideItem::SetZoomInPreset,
                          &CSlideItem::SetZoomOutPreset, &CSlideItem::SetLeftToRightPreset,
                          &CSlideItem::SetRightToLeftPreset, &CSlideItem::SetTopToBottomPreset,
                          &CSlideItem::SetBottomToTopPreset}) {
        CSlideItem item;
        item.m_nPanZoomKind = PANZOOM_ZOOM_OUT;
        item.m_panZoomStart = {5, 6, 120, 50};
        EXPECT_FALSE((item.*preset)());
        EXPECT_EQ(item.m_nPanZoomKind, PANZOOM_ZOOM_OUT);
        EXPECT_EQ(item.m_panZoomStart, (CPanZoomKey{5, 6, 120, 50}));
        EXPECT_EQ(item.m_panZoomEnd, CPanZoomKey{});
    }
}

TEST(SlideRecord, ThumbnailSizes)
{
    struct Case {
        int w, h, tw, th;
    };
    // The longer side is capped at 256 and the shorter scaled in proportion, fraction dropped: 800
    // x 1200 gives 256 × 800 / 1200 = 170.67, so 170; photos no larger than 256 keep their size,
    // and 4000 x 10 gives 0.64, which still becomes 1.
    const Case cases[] = {
        {1000, 750, 256, 192}, {800, 1200, 170, 256}, {1000, 1000, 256, 256}, {200, 100, 200, 100},
        {255, 255, 255, 255},  {256, 256, 256, 256},  {256, 100, 256, 100},   {100, 256, 100, 256},
        {4000, 10, 256, 1},    {10, 4000, 1, 256},    {1, 1, 1, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
        int tw = -1, th = -1;
        ThumbnailSize(c.w, c.h, tw, th);
        EXPECT_EQ(tw, c.tw);
        EXPECT_EQ(th, c.th);
    }
    // The same through files, each decoded by LoadThumbnail.
    const Case files[] = {{1000, 750, 256, 192}, {800, 1200, 170, 256}, {255, 255, 255, 255},
                          {256, 100, 256, 100},  {4000, 10, 256, 1}};
    // The record's photo size is the full drawn size while the thumbnail gets the reduced one.
    for (const auto &c : files) {
        SCOPED_TRACE(testing::Message() << "file " << c.w << " x " << c.h);
        const std::string name = "thumb" + std::to_string(c.w) + "x" + std::to_string(c.h) + ".png";
        const fs::path path = WritePicture(name, c.w, c.h, "PNG");
        CSlideItem item;
        ASSERT_TRUE(item.SetImagePath(path.string()));
        // The returned pointer is the record's own thumbnail, owned by m_pThumbnail.
        img::Image *thumbnail = item.LoadThumbnail(item.m_szImagePath.c_str());
        ASSERT_NE(thumbnail, nullptr);
        EXPECT_EQ(thumbnail, item.m_pThumbnail.get());
        EXPECT_EQ(item.m_imageInfo.m_nImageWidth, c.w);
        EXPECT_EQ(item.m_imageInfo.m_nImageHeight, c.h);
        EXPECT_EQ(thumbnail->Width(), c.tw);
        EXPECT_EQ(thumbnail->Height(), c.th);
    }
}

TEST(SlideRecord, LoadThumbnailAcrossFormatsAndFailures)
{
    struct Case {
        const char *name;
        const char *magick;
        bool loads;
    };
    // Once the extension is accepted the decoder follows the contents, so JPEG data named .png
    // loads; an unknown or missing extension is refused before the file is opened.
    const Case cases[] = {
        {"p.JPG", "JPEG", true},  {"p.bmp", "BMP3", true},   {"p.gif", "GIF", true},
        {"p.tiff", "TIFF", true}, {"p-jpeg-inside.png", "JPEG", true}, // decoded by its contents
        {"p.webp", "PNG", false}, // unknown extension: not even opened
        {"noext", "PNG", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = WritePicture(c.name, 30, 20, c.magick);
        CSlideItem item;
        // A sentinel size that any failed load must leave in place.
        item.m_imageInfo = {7, 9};
        const bool loaded = item.LoadThumbnail(path.string().c_str()) != nullptr;
        EXPECT_EQ(loaded, c.loads);
        EXPECT_EQ(item.m_imageInfo.m_nImageWidth, c.loads ? 30 : 7);
        EXPECT_EQ(item.m_imageInfo.m_nImageHeight, c.loads ? 20 : 9);
    }
    {
        SCOPED_TRACE("a file that does not decode or does not exist leaves the record as it was");
        const fs::path bad = TempDir() / "bad.jpg";
        std::ofstream(bad) << "not a photo";
        // Covers both a decode failure and an open failure.
        for (const fs::path &path : {bad, TempDir() / "missing.png"}) {
            CSlideItem item;
            item.m_imageInfo = {7, 9};
            EXPECT_EQ(item.LoadThumbnail(path.string().c_str()), nullptr);
            EXPECT_EQ(item.m_pThumbnail, nullptr);
            EXPECT_EQ(item.m_imageInfo.m_nImageWidth, 7);
            EXPECT_EQ(item.m_imageInfo.m_nImageHeight, 9);
        }
    }
    {
        SCOPED_TRACE("a loaded thumbnail is returned for any path without opening a file");
        const fs::path path = WritePicture("first.png", 40, 30, "PNG");
        CSlideItem item;
        img::Image *first = item.LoadThumbnail(path.string().c_str());
        ASSERT_NE(first, nullptr);
        // Once a thumbnail is held, the path is ignored, even one that does not exist.
        EXPECT_EQ(item.LoadThumbnail("/no/such/file.png"), first);
        EXPECT_EQ(item.LoadThumbnail("unknown.xyz"), first);
    }
}

TEST(SlideRecord, ImageTypeFromExtension)
{
    struct Case {
        const char *path;
        int id;
    };
    // The suffix is compared without regard to case and without looking for a dot, so "photojpg"
    // and a bare "jpg" match; a trailing space, an unknown suffix or an empty path gives 0.
    const Case cases[] = {
        {"C:/pics/A.JPG", 3}, {"a.jpeg", 3},  {"x.tiff", 6},  {"x.wbmp", 9},  {"x.bmp", 1},
        {"x.GIF", 2},         {"x.png", 4},   {"x.mng", 17},  {"x.jng", 17},  {"x.ico", 5},
        {"x.Tif", 6},         {"x.tga", 7},   {"x.pcx", 8},   {"x.wmf", 10},  {"x.emf", 10},
        {"x.j2k", 11},        {"x.jp2", 11},  {"x.j2c", 12},  {"x.jpc", 12},  {"x.pgx", 13},
        {"x.pnm", 14},        {"x.pgm", 14},  {"x.ppm", 14},  {"x.ras", 15},  {"x.webp", 0},
        {"x.txt", 0},         {"photojpg", 3}, // no dot is looked for
        {"jpg", 3},           {"JPEG", 3},    {"pg", 0},      {"", 0},        {"图片.jpg", 3},
        {"x.jpg ", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(ImageTypeFromExtension(c.path), c.id);
    }
}

TEST(SlideRecord, ConstructionDrawsOneRandomTransitionEach)
{
    // Takes the two values rand gives after this seed, then reseeds so the constructors see the
    // same sequence.
    std::srand(12345);
    const int r1 = std::rand();
    const int r2 = std::rand();
    std::srand(12345);
    CSlideItem first;
    CSlideItem second;
    // Each construction uses one rand value and takes the table row at that value modulo 44, the
    // number of rows.
    EXPECT_EQ(first.m_nTransitionId, g_transitionTable[r1 % 44].nCommandId);
    EXPECT_EQ(second.m_nTransitionId, g_transitionTable[r2 % 44].nCommandId);

    // Every other field starts at its default: transition and display times of 1, the centred kind
    // with keys at offset 0, zoom 100 and opacity 100, and no thumbnail, path, texts, sound or
    // link.
    EXPECT_EQ(first.m_rcItem, RECT{});
    EXPECT_EQ(first.m_bSelected, 0);
    EXPECT_EQ(first.m_pThumbnail, nullptr);
    EXPECT_TRUE(first.m_szImagePath.empty());
    EXPECT_EQ(first.m_nTransitionTime, 1);
    EXPECT_EQ(first.m_nDisplayTime, 1);
    EXPECT_EQ(first.m_nPanZoomKind, PANZOOM_CENTRED);
    EXPECT_EQ(first.m_panZoomStart, (CPanZoomKey{0, 0, 100, 100}));
    EXPECT_EQ(first.m_panZoomEnd, (CPanZoomKey{0, 0, 100, 100}));
    EXPECT_EQ(first.m_pTexts, nullptr);
    EXPECT_FALSE(first.m_pszSoundPath || first.m_pszLinkUrl || first.m_pszLinkTarget);
    EXPECT_EQ(first.m_bHasSound + first.m_bHasLink, 0);
}

// A path of exactly `size` bytes, "/" then names of at most `longestName` bytes.
std::string PathOfLength(std::size_t size, std::size_t longestName = 200)
{
    // Names of 'a' are appended until the length is reached, each followed by '/' unless the size
    // is already met, so the result can end in '/' when only one byte was left.
    std::string path = "/";
    while (path.size() < size) {
        const std::size_t name = std::min(longestName, size - path.size());
        path += std::string(name, 'a');
        if (path.size() < size)
            path += '/';
    }
    return path;
}

TEST(SlideRecord, ImagePathsTheSystemCannotOpenAreRefused)
{
    CSlideItem item;
    std::string error;
    // A valid starting path, so the refused cases can be shown to keep it.
    ASSERT_TRUE(item.SetImagePath("/first.jpg", &error));
    // Paths up to 4095 bytes and names up to 255 bytes are kept; 4096 bytes or a 256-byte name, in
    // the middle or at the end, is refused.
    const struct {
        std::string path;
        bool kept;
    } cases[] = {
        {PathOfLength(259), true},
        {PathOfLength(260), true},
        {PathOfLength(261), true},
        {PathOfLength(4095), true},
        {"/" + std::string(255, 'n') + "/x.jpg", true},
        {PathOfLength(4096), false},
        {PathOfLength(5000), false},
        {"/" + std::string(256, 'n') + "/x.jpg", false},
        {"/photos/" + std::string(256, 'n'), false},
    };
    std::string kept = item.m_szImagePath;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path.size());
        error.clear();
        // The error text is cleared first so that a kept path can be shown to leave it empty.
        EXPECT_EQ(item.SetImagePath(c.path, &error), c.kept);
        if (c.kept) {
            EXPECT_EQ(item.m_szImagePath, c.path) << "the whole path";
            EXPECT_TRUE(error.empty());
            kept = c.path;
            continue;
        }
        // The message names the problem and the path's length in bytes.
        EXPECT_NE(error.find("too long"), std::string::npos) << error;
        EXPECT_NE(error.find(std::to_string(c.path.size())), std::string::npos) << error;
        EXPECT_EQ(item.m_szImagePath, kept) << "the record keeps its path";
    }
    // An embedded NUL byte is refused; the explicit length of 8 keeps the NUL inside the view.
    EXPECT_FALSE(item.SetImagePath(std::string_view("/a\0b.jpg", 8), &error));
    ASSERT_TRUE(item.SetImagePath("/short.jpg"));
    // A short path set after long ones must replace the whole string.
    EXPECT_EQ(item.m_szImagePath, "/short.jpg") << "no bytes of the longer path remain";
}

TEST(SlideRecord, SwapExchangesContentsButNotCells)
{
    CSlideItem a;
    CSlideItem b;
    a.m_rcItem = {1, 2, 3, 4};
    b.m_rcItem = {5, 6, 7, 8};
    a.m_rcTransitionCell = {9, 9, 9, 9};
    a.m_bSelected = 1;
    a.m_pThumbnail = std::make_unique<img::Image>();
    img::Image *thumbnail = a.m_pThumbnail.get();
    ASSERT_TRUE(a.SetImagePath("/a.jpg"));
    ASSERT_TRUE(b.SetImagePath("/b.png"));
    a.m_nTransitionId = ID_TRANSITION_FADE_IN;
    b.m_nTransitionId = ID_TRANSITION_NONE;
    a.m_nTransitionTime = 3;
    a.m_nDisplayTime = 7;
    a.m_nPanZoomKind = PANZOOM_ZOOM_IN;
    a.m_panZoomStart = {1, 2, 3, 4};
    a.m_panZoomEnd = {5, 6, 7, 8};
    a.m_imageInfo = {640, 480};
    a.m_pTexts = std::make_unique<CSlideText>();
    a.m_bHasSound = 1;
    a.m_bHasLink = 1;
    a.m_pszSoundPath = "/s.mp3";
    a.m_pszLinkUrl = "http://example.com/";
    a.m_pszLinkTarget = "_blank";

    // All contents move across, the selection flag included, and the thumbnail's ownership moves,
    // so the same pointer now sits in b.
    SwapSlideItems(&a, &b);
    EXPECT_EQ(b.m_bSelected, 1);
    EXPECT_EQ(b.m_pThumbnail.get(), thumbnail);
    EXPECT_EQ(a.m_pThumbnail, nullptr);
    EXPECT_EQ(a.m_szImagePath, "/b.png");
    EXPECT_EQ(b.m_szImagePath, "/a.jpg");
    EXPECT_EQ(b.m_nTransitionId, ID_TRANSITION_FADE_IN);
    EXPECT_EQ(a.m_nTransitionId, ID_TRANSITION_NONE);
    EXPECT_EQ(b.m_nTransitionTime, 3);
    EXPECT_EQ(b.m_nDisplayTime, 7);
    EXPECT_EQ(b.m_nPanZoomKind, PANZOOM_ZOOM_IN);
    EXPECT_EQ(b.m_panZoomStart, (CPanZoomKey{1, 2, 3, 4}));
    EXPECT_EQ(b.m_panZoomEnd, (CPanZoomKey{5, 6, 7, 8}));
    EXPECT_EQ(b.m_imageInfo.m_nImageWidth, 640);
    EXPECT_NE(b.m_pTexts, nullptr);
    EXPECT_EQ(a.m_pTexts, nullptr);
    EXPECT_EQ(b.m_bHasSound + b.m_bHasLink, 2);
    EXPECT_EQ(b.m_pszSoundPath, "/s.mp3");
    EXPECT_EQ(b.m_pszLinkUrl, "http://example.com/");
    EXPECT_EQ(b.m_pszLinkTarget, "_blank");
    EXPECT_FALSE(a.m_pszLinkUrl.has_value());
    // The cells stay with their list positions.
    EXPECT_EQ(a.m_rcItem, (RECT{1, 2, 3, 4}));
    EXPECT_EQ(b.m_rcItem, (RECT{5, 6, 7, 8}));
    EXPECT_EQ(a.m_rcTransitionCell, (RECT{9, 9, 9, 9}));

    // Swapping a record with itself changes nothing.
    SwapSlideItems(&b, &b);
    EXPECT_EQ(b.m_szImagePath, "/a.jpg");
    EXPECT_EQ(b.m_pThumbnail.get(), thumbnail);
    // A null on either side is ignored.
    SwapSlideItems(&b, nullptr);
    SwapSlideItems(nullptr, &b);
    EXPECT_EQ(b.m_szImagePath, "/a.jpg");
}

TEST(SlideRecord, LongTextChainsAreFreedWithoutDeepRecursion)
{
    CSlideItem item;
    // A raw pointer to the last node keeps each append constant time while ownership stays in the
    // chain.
    CSlideText *tail = nullptr;
    // 200000 nodes is deep enough that a destructor recursing once per node would exhaust a
    // typical stack.
    for (int i = 0; i < 200000; ++i) {
        auto node = std::make_unique<CSlideText>();
        CSlideText *raw = node.get();
        if (tail == nullptr)
            item.m_pTexts = std::move(node);
        else
            tail->m_pNext = std::move(node);
        tail = raw;
    }
    // Freeing the head must release the whole chain.
    item.m_pTexts.reset();
    EXPECT_EQ(item.m_pTexts, nullptr);
}

TEST(Transitions, LookupsByNameAndById)
{
    struct Name {
        const char *name;
        int id;
    };
    // A name not in the table, whether it has a trailing space, is empty or is in English, maps to
    // 30000, the id of row 0.
    const Name names[] = {
        {"逐渐淡入", 30002}, {"无动画", 30000},     {"垂直百叶窗", 32900}, {"向上擦去", 32897},
        {"水平百叶窗", 32801}, {"逐渐淡入 ", 30000}, {"", 30000},           {"FadeIn", 30000},
    };
    for (const auto &n : names) {
        SCOPED_TRACE(n.name);
        EXPECT_EQ(TransitionIdFromName(n.name), n.id);
    }

    char buffer[52];
    ASSERT_TRUE(TransitionNameFromId(32900, buffer));
    EXPECT_STREQ(buffer, "垂直百叶窗");
    // Filled with a marker so a failed lookup can be shown to write nothing.
    std::memset(buffer, 'Z', sizeof buffer);
    // 32802 is not in the table, so the lookup fails and the first and last bytes still hold the
    // marker.
    EXPECT_FALSE(TransitionNameFromId(32802, buffer));
    EXPECT_EQ(buffer[0], 'Z');
    EXPECT_EQ(buffer[51], 'Z');

    // Rows stay in their order: new slides pick a row by index, and the menu ids are fixed.
    const int idsInRowOrder[kTransitionCount] = {
        30000, 32801, 32900, 32805, 32806, 32810, 32811, 32823, 32821, 32825, 32827,
        32822, 32828, 32824, 32826, 30002, 32829, 32836, 32835, 32837, 32838, 32844,
        32845, 32846, 32855, 32856, 32857, 32858, 32868, 32869, 32870, 32871, 32899,
        32898, 32885, 32887, 32882, 32888, 32884, 32886, 32895, 32894, 32896, 32897,
    };
    // Row order is pinned because construction picks a row by its position.
    for (std::size_t i = 0; i < kTransitionCount; ++i)
        EXPECT_EQ(g_transitionTable[i].nCommandId, idsInRowOrder[i]) << "row " << i;
    EXPECT_STREQ(g_transitionTable[4].szName, "从内向外扩散");
    EXPECT_STREQ(g_transitionTable[24].szName, "水平分割入");
    EXPECT_STREQ(g_transitionTable[36].szName, "向左下揭开");

    // Every row round-trips, ids and names are unique, and row 0 is "no transition".
    EXPECT_EQ(g_transitionTable[0].nCommandId, ID_TRANSITION_NONE);
    // Each row's name and id map to each other both ways, and the inner loop checks that no id or
    // name repeats.
    for (std::size_t i = 0; i < kTransitionCount; ++i) {
        const CTransitionInfo &row = g_transitionTable[i];
        SCOPED_TRACE(row.szName);
        EXPECT_EQ(TransitionIdFromName(row.szName), row.nCommandId);
        ASSERT_TRUE(TransitionNameFromId(row.nCommandId, buffer));
        EXPECT_STREQ(buffer, row.szName);
        for (std::size_t j = i + 1; j < kTransitionCount; ++j) {
            EXPECT_NE(row.nCommandId, g_transitionTable[j].nCommandId);
            EXPECT_STRNE(row.szName, g_transitionTable[j].szName);
        }
    }
}

TEST(MovieSettings, InitialValues)
{
    // The writer tests put g_movieLoop back to 1 in their TearDown.
    EXPECT_EQ(g_movieLoop, 1);
    EXPECT_EQ(g_movieWidth, 540);
    EXPECT_EQ(g_movieHeight, 540);
    EXPECT_EQ(g_movieFrameRate, 25);
    // White background on a 540 x 540 stage at 25 frames per second, the values behind the header
    // the writer tests expect.
    EXPECT_EQ(g_movieBgColor, RGB(255, 255, 255));
    // RGB packs and the Get*Value macros unpack the channels in the order red, green, blue.
    EXPECT_EQ(GetRValue(RGB(1, 2, 3)), 1);
    EXPECT_EQ(GetGValue(RGB(1, 2, 3)), 2);
    EXPECT_EQ(GetBValue(RGB(1, 2, 3)), 3);
    EXPECT_TRUE(g_slideList.empty());
    EXPECT_EQ(g_slideCount, 0);
    EXPECT_EQ(g_slidesModified, 0);
}

TEST(SlideRecord, ThumbnailsDecodedAtReducedScaleLookLikeFullDecodes)
{
    // Today's reference: the whole photo decoded, then resampled to the thumbnail size.
    struct Case {
        int w, h, orientation;
    };
    // Landscape, portrait, an orientation-tagged photo and a wide 4:1 one.
    for (const Case c : {Case{1600, 1200, 1}, Case{900, 1500, 1}, Case{1600, 1200, 6}, Case{2000, 500, 1}}) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << " orientation " << c.orientation);
        const fs::path path = quillo::testing::WritePhotoJpeg(
            TempDir() / ("photo" + std::to_string(c.w) + "-" + std::to_string(c.orientation) + ".jpg"), c.w, c.h,
            c.orientation);
        // The reference decodes every pixel before scaling down.
        img::Image full;
        ASSERT_TRUE(full.Load(path.string(), img::FormatJpeg));
        int tw = 0, th = 0;
        ThumbnailSize(full.Width(), full.Height(), tw, th);
        ASSERT_TRUE(full.Resample(tw, th));

        CSlideItem item;
        // The thumbnail is compared with the reference by PSNR rather than for equal bytes, since
        // the two decode paths differ.
        const img::Image *thumbnail = item.LoadThumbnail(path.string().c_str());
        ASSERT_NE(thumbnail, nullptr);
        // With orientation 6 the record reports the turned size, width and height exchanged.
        const bool turned = c.orientation == 6;
        EXPECT_EQ(item.m_imageInfo.m_nImageWidth, turned ? c.h : c.w);
        EXPECT_EQ(item.m_imageInfo.m_nImageHeight, turned ? c.w : c.h);
        EXPECT_EQ(thumbnail->Width(), tw);
        EXPECT_EQ(thumbnail->Height(), th);
        // About 43 to 47 dB here: no visible difference.
        EXPECT_GE(quillo::testing::Psnr(*thumbnail, full), 40.0);
    }
}

TEST(SlideRecord, TaggedPortraitPhotoIsAPortraitForThumbnailAndPresets)
{
    // Stored 1000 x 750 and tagged to be turned a quarter clockwise: a 750 x 1000 portrait.
    const fs::path path = quillo::testing::WriteTestPicture(TempDir() / "turned.jpg", "JPEG", 1000, 750, 6);
    CSlideItem item;
    ASSERT_NE(item.LoadThumbnail(path.string().c_str()), nullptr);
    EXPECT_EQ(item.m_imageInfo.m_nImageWidth, 750);
    EXPECT_EQ(item.m_imageInfo.m_nImageHeight, 1000);
    // 750 x 1000 scaled so the longer side is 256: 256 × 750 / 1000 = 192.
    EXPECT_EQ(item.m_pThumbnail->Width(), 192);
    EXPECT_EQ(item.m_pThumbnail->Height(), 256);
    // The 750 x 1000 row of the worked table.
    ASSERT_TRUE(item.SetTopToBottomPreset());
    // For a portrait the vertical pan zooms to 134 and runs y from −180 up to 0.
    EXPECT_EQ(item.m_panZoomStart, (CPanZoomKey{0, -180, 134, 100}));
    EXPECT_EQ(item.m_panZoomEnd, (CPanZoomKey{0, 0, 134, 100}));
    // The horizontal pan of a portrait stays at zoom 100 and moves x from 0 to twice the centring
    // offset, 134.
    ASSERT_TRUE(item.SetLeftToRightPreset());
    EXPECT_EQ(item.m_panZoomStart, (CPanZoomKey{0, 0, 100, 100}));
    EXPECT_EQ(item.m_panZoomEnd, (CPanZoomKey{134, 0, 100, 100}));
}

TEST(SlideRecord, AdoptingADecodedThumbnailIsLoadingIt)
{
    const fs::path path = WritePicture("adopt.png", 600, 300, "PNG");
    CSlideItem loaded;
    ASSERT_NE(loaded.LoadThumbnail(path.string().c_str()), nullptr);

    CSlideItem adopted;
    // DecodeThumbnail decodes without a record and AdoptThumbnail takes the result over and fills
    // in the photo size, so together they match LoadThumbnail.
    img::Image *thumbnail = adopted.AdoptThumbnail(DecodeThumbnail(path.string().c_str()));
    ASSERT_NE(thumbnail, nullptr);
    EXPECT_EQ(adopted.m_imageInfo.m_nImageWidth, 600);
    EXPECT_EQ(adopted.m_imageInfo.m_nImageHeight, 300);
    // Same pixels, compared as bottom-up BGR bytes.
    EXPECT_EQ(thumbnail->Bgr24BottomUp(), loaded.m_pThumbnail->Bgr24BottomUp());
    // A record that has a thumbnail keeps it; one without stays without for a failed decode.
    EXPECT_EQ(adopted.AdoptThumbnail(DecodeThumbnail(path.string().c_str())), thumbnail);
    // A record without a thumbnail stays without and keeps its sentinel size when the decode
    // fails, whether the file is missing or its extension is unknown.
    CSlideItem failed;
    failed.m_imageInfo = {7, 9};
    EXPECT_EQ(failed.AdoptThumbnail(DecodeThumbnail((TempDir() / "none.png").string().c_str())), nullptr);
    EXPECT_EQ(failed.AdoptThumbnail(DecodeThumbnail("unknown.xyz")), nullptr);
    EXPECT_EQ(failed.m_imageInfo.m_nImageWidth, 7);
    EXPECT_EQ(failed.m_pThumbnail, nullptr);
}
