/*
 * Tests the writer that turns the global slide list into the XML movie description, both as whole
 * files compared byte for byte and as single slide elements. A fake progress window counts the
 * writer's steps and message pumps, can cancel after a chosen step or say that it no longer
 * exists, and collects the lists of photos the writer leaves out. Each test gets its own emptied
 * scratch folder and an emptied slide list, and makes its photos on the fly with Magick++. Several
 * tests also check the scale and colour helpers and how image sizes are read from files.
 */
#include "model/MovieXmlWriter.h"
#include "model/SlideList.h"
#include "model/Transitions.h"
#include "support/ScratchFolder.h"
#include "support/TestPictures.h"

#include <Magick++.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <sys/resource.h>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// Records what the writer asks of the progress window; cancels or vanishes on request.
class FakeProgress : public CMovieXmlProgress {
public:
    // Returning false makes the writer give up before its first step and write no file, as
    // CancelOrAMissingWindowWritesNoFile checks.
    bool Exists() const override { return m_exists; }
    // Called once per slide, whether or not the slide is written; reaching m_cancelAtStep only
    // arms the cancel, and the default of 0 never matches because counting starts at 1.
    void Step() override
    {
        ++m_steps;
        if (m_steps == m_cancelAtStep)
            m_pendingEsc = true;
    }
    // The armed cancel becomes visible only here, so the writer sees it after the pump that
    // follows the chosen step, never in the middle of that step.
    void PumpMessages() override
    {
        ++m_pumps;
        if (m_pendingEsc)
            m_cancelled = true;
    }
    bool Cancelled() const override { return m_cancelled; }
    // Each call appends one whole report, so the number of entries shows how many times the user
    // was told, and each entry holds one message per photo.
    void PhotosLeftOut(const std::vector<std::string> &problems) override { m_leftOut.push_back(problems); }

    bool m_exists = true;
    std::vector<std::vector<std::string>> m_leftOut; // what each report said
    // Step number at which a press of Escape is simulated; 0 means never.
    int m_cancelAtStep = 0;
    int m_steps = 0;
    int m_pumps = 0;

private:
    // Set by Step and turned into m_cancelled only by PumpMessages.
    bool m_pendingEsc = false;
    bool m_cancelled = false;
};

class MovieXmlWriterTest : public testing::Test {
protected:
    // The folder is named after the running test and wiped first, so files from an earlier run
    // cannot satisfy or spoil a check.
    void SetUp() override
    {
        m_dir = quillo::testing::ScratchFolder("model") / testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        // The writer reads the global list, so a slide left by another test would appear in the
        // output.
        g_slideList.clear();
    }
    void TearDown() override
    {
        g_slideList.clear();
        // Restored because EmptyListAndNoDecodableSlide changes the global loop setting and
        // MovieSettings.InitialValues expects 1.
        g_movieLoop = 1;
    }

    // Draws a solid w x h picture, encodes it in memory in the named format and writes the bytes
    // under m_dir; the extension of the name need not match the format.
    fs::path Photo(const std::string &name, int w, int h, const std::string &magick = "JPEG")
    {
        // Constructed before any Magick++ call so the library is set up.
        quillo::imaging::Image init; // initialises the imaging library
        Magick::Image picture(Magick::Geometry(w, h), Magick::Color("orange"));
        Magick::Blob blob;
        picture.write(&blob, magick);
        const fs::path path = m_dir / name;
        std::ofstream out(path, std::ios::binary);
        out.write(static_cast<const char *>(blob.data()), static_cast<std::streamsize>(blob.length()));
        return path;
    }

    // The item is owned by g_slideList, so the returned reference stays valid until the list is
    // cleared; a failing SetImagePath only records a test failure and the slide is still added.
    CSlideItem &AddSlide(const fs::path &photo, int transition = ID_TRANSITION_NONE)
    {
        auto item = std::make_unique<CSlideItem>();
        EXPECT_TRUE(item->SetImagePath(photo.string()));
        item->m_nTransitionId = transition;
        g_slideList.push_back(std::move(item));
        return *g_slideList.back();
    }

    // Reads the file as raw bytes so every CR and LF is compared exactly.
    static std::string ReadAll(const fs::path &path)
    {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    // The expected opening of every file built from the default settings: frame rate 25, white
    // background and a 540 x 540 stage, with lines separated by the bytes CR CR LF.
    static std::string Header()
    {
        return "\r\r\n<Movie FrameRate=\"25\" BGColor=\"#FFFFFF\" Loop=\"True\" >"
               "\r\r\n\t<Slides Width=\"540\" Height=\"540\" >";
    }

    // Closes Slides and Movie after at least one slide; an empty list closes Slides inside its own
    // tag instead.
    static std::string Footer() { return "\r\r\n\t</Slides>\r\r\n</Movie>"; }

    // One slide as written for a 800 x 600 photo with the default keys and no transition.
    static std::string PlainSlide(const std::string &fileName)
    {
        // For 800 x 600 at zoom 100 the scale is 540 / 800 = 67.5, written as 68; the keys sit at
        // times 0 and 100 because a display time of 1 is written as 100, and ID_TRANSITION_NONE
        // adds no Transition element.
        return "\r\r\n\t\t<Slide>"
               "\r\r\n\t\t\t<Image FileName=\"" + fileName + "\" />"
               "\r\r\n\t\t\t<PanZooms>"
               "\r\r\n\t\t\t\t<PanZoom Time=\"0\" XScale=\"68\" YScale=\"68\" XPos=\"0\" YPos=\"0\" Alpha=\"100\" />"
               "\r\r\n\t\t\t\t<PanZoom Time=\"100\" XScale=\"68\" YScale=\"68\" XPos=\"0\" YPos=\"0\" Alpha=\"100\" />"
               "\r\r\n\t\t\t</PanZooms>"
               "\r\r\n\t\t</Slide>";
    }

    fs::path m_dir;
};

} // namespace

TEST_F(MovieXmlWriterTest, WorkedExampleByteForByte)
{
    // A relative file name with backslashes, as the example writes it; on this system the
    // backslashes are ordinary bytes of the name.
    const fs::path previous = fs::current_path();
    // Working in the scratch folder lets the relative name resolve to the photo made next; the
    // previous folder is put back before any assertion so a failure cannot leave the process
    // elsewhere.
    fs::current_path(m_dir);
    Photo("C:\\pic\\a.jpg", 800, 600);
    CSlideItem &slide = AddSlide("C:\\pic\\a.jpg", ID_TRANSITION_BLINDS_HORIZONTAL);
    // Start and end keys are equal, so the two PanZoom elements differ only in Time; positions are
    // copied out unchanged while zoom 100 becomes scale 68.
    slide.m_panZoomStart = {0, 67, 100, 100};
    slide.m_panZoomEnd = {0, 67, 100, 100};
    slide.m_nDisplayTime = 1;
    slide.m_nTransitionTime = 1;

    FakeProgress progress;
    CMovieXmlWriter writer;
    // The relative output name is also resolved in the scratch folder.
    const bool written = writer.WriteMovieXml("movie.xml", &progress);
    const std::string bytes = ReadAll("movie.xml");
    fs::current_path(previous);

    ASSERT_TRUE(written);
    EXPECT_EQ(progress.m_steps, 1);
    // The transition name is written as the raw bytes of its table entry, and a transition time of
    // 1 becomes Duration 100, the same factor as the display time.
    EXPECT_EQ(bytes,
              "\r\r\n<Movie FrameRate=\"25\" BGColor=\"#FFFFFF\" Loop=\"True\" >"
              "\r\r\n\t<Slides Width=\"540\" Height=\"540\" >"
              "\r\r\n\t\t<Slide>"
              "\r\r\n\t\t\t<Image FileName=\"C:\\pic\\a.jpg\" />"
              "\r\r\n\t\t\t<PanZooms>"
              "\r\r\n\t\t\t\t<PanZoom Time=\"0\" XScale=\"68\" YScale=\"68\" XPos=\"0\" YPos=\"67\" Alpha=\"100\" />"
              "\r\r\n\t\t\t\t<PanZoom Time=\"100\" XScale=\"68\" YScale=\"68\" XPos=\"0\" YPos=\"67\" Alpha=\"100\" />"
              "\r\r\n\t\t\t</PanZooms>"
              "\r\r\n\t\t\t<Transition Name=\"\xE6\xB0\xB4\xE5\xB9\xB3\xE7\x99\xBE\xE5\x8F\xB6\xE7\xAA\x97\" Duration=\"100\" />"
              "\r\r\n\t\t</Slide>"
              "\r\r\n\t</Slides>"
              "\r\r\n</Movie>");

    // It reads back into the same values.
    CXmlNode root;
    // The global options are copied so clearing the error here cannot affect other users of them.
    CXmlParseOptions options = g_xmlParseOptions;
    options.ClearError();
    // On failure the parser's own message is printed.
    ASSERT_NE(root.Load(bytes.c_str(), &options), nullptr) << options.strError;
    const CXmlNode *slideNode = root.GetChild("Slides")->GetChild("Slide");
    ASSERT_NE(slideNode, nullptr);
    EXPECT_STREQ(slideNode->GetChildAttrValue("Image", "FileName"), "C:\\pic\\a.jpg");
    // The parser hands the name back unchanged, and TransitionIdFromName maps it to the id the
    // slide was given.
    EXPECT_STREQ(slideNode->GetChildAttrValue("Transition", "Name"), "水平百叶窗");
    EXPECT_EQ(TransitionIdFromName(slideNode->GetChildAttrValue("Transition", "Name")),
              ID_TRANSITION_BLINDS_HORIZONTAL);
    std::vector<CXmlNode *> keys;
    slideNode->GetChild("PanZooms")->GetChildren(keys);
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_STREQ(keys[1]->GetAttrValue("Time"), "100");
    // The slide element holds only child elements, no text of its own.
    EXPECT_TRUE(slideNode->m_strValue.empty());
}

TEST_F(MovieXmlWriterTest, LeavesOutSlidesWhosePhotoDoesNotDecode)
{
    const fs::path first = Photo("first.jpg", 800, 600);
    const fs::path gone = Photo("gone.jpg", 800, 600);
    const fs::path broken = m_dir / "broken.jpg";
    // The file has a photo's extension but text contents, so it fails to decode rather than to
    // open.
    std::ofstream(broken) << "not a photo";
    const fs::path last = Photo("last.jpg", 800, 600);
    AddSlide(first);
    AddSlide(gone);
    AddSlide(broken);
    AddSlide(last);
    // Removed after AddSlide accepted it, so the writer finds no file only when it runs.
    fs::remove(gone); // deleted after it was added

    FakeProgress progress;
    CMovieXmlWriter writer;
    const fs::path out = m_dir / "movie.xml";
    ASSERT_TRUE(writer.WriteMovieXml(out.string(), &progress));
    // The two left-out slides still cost a step and a pump each, so the counts equal the slide
    // count.
    EXPECT_EQ(progress.m_steps, 4) << "one step per slide, written or not";
    EXPECT_EQ(progress.m_pumps, 4);
    // Only the two good slides are written, in list order, with their full paths as file names.
    EXPECT_EQ(ReadAll(out), Header() + PlainSlide(first.string()) + PlainSlide(last.string()) + Footer());
    // The user is told of both, at once, each photo named.
    ASSERT_EQ(progress.m_leftOut.size(), 1u);
    // Both problems arrive in a single report after the loop, not one report per bad photo.
    ASSERT_EQ(progress.m_leftOut[0].size(), 2u);
    // The missing file's message ends with the system's error text for the failed open.
    EXPECT_EQ(progress.m_leftOut[0][0], "cannot open " + gone.string() + ": No such file or directory");
    // The decoder's wording for the broken file is not fixed, so only the prefix of path and colon
    // is checked; rfind at position 0 tests for a prefix.
    EXPECT_EQ(progress.m_leftOut[0][1].rfind(broken.string() + ": ", 0), 0u) << progress.m_leftOut[0][1];

    // A cancel tells nothing: nothing is built.
    FakeProgress cancelling;
    // The cancel is seen after the third slide; the writer returns false and sends no report of
    // left-out photos on that path.
    cancelling.m_cancelAtStep = 3;
    EXPECT_FALSE(writer.WriteMovieXml(out.string(), &cancelling));
    EXPECT_TRUE(cancelling.m_leftOut.empty());
}

TEST_F(MovieXmlWriterTest, EmptyListAndNoDecodableSlide)
{
    // With no slides the Slides element closes itself and nothing stands between header and
    // footer.
    const std::string empty = "\r\r\n<Movie FrameRate=\"25\" BGColor=\"#FFFFFF\" Loop=\"True\" >"
                              "\r\r\n\t<Slides Width=\"540\" Height=\"540\" />"
                              "\r\r\n</Movie>";
    CMovieXmlWriter writer;
    FakeProgress progress;
    const fs::path out = m_dir / "movie.xml";
    ASSERT_TRUE(writer.WriteMovieXml(out.string(), &progress));
    // An empty list takes no steps at all.
    EXPECT_EQ(progress.m_steps, 0);
    EXPECT_EQ(ReadAll(out), empty);

    // A missing photo is found out only when the writer runs, so the list has one slide yet the
    // output matches the empty one.
    AddSlide(m_dir / "missing.jpg");
    g_movieLoop = 0; // Loop is written as "True" whatever the setting
    ASSERT_TRUE(writer.WriteMovieXml(out.string(), &progress));
    EXPECT_EQ(ReadAll(out), empty);
}

TEST_F(MovieXmlWriterTest, CancelOrAMissingWindowWritesNoFile)
{
    const fs::path photo = Photo("p.jpg", 800, 600);
    for (int i = 0; i < 3; ++i)
        AddSlide(photo);
    const fs::path out = m_dir / "movie.xml";
    CMovieXmlWriter writer;

    FakeProgress cancelling;
    cancelling.m_cancelAtStep = 2;
    // Two of the three steps run before the pump reports the cancel; the writer then returns false
    // and leaves no file at the output path.
    EXPECT_FALSE(writer.WriteMovieXml(out.string(), &cancelling));
    EXPECT_EQ(cancelling.m_steps, 2);
    EXPECT_FALSE(fs::exists(out));

    FakeProgress gone;
    // A window that has gone stops the writer before any step.
    gone.m_exists = false;
    EXPECT_FALSE(writer.WriteMovieXml(out.string(), &gone));
    EXPECT_EQ(gone.m_steps, 0);
    EXPECT_FALSE(fs::exists(out));

    // A null progress pointer is refused instead of running without feedback.
    EXPECT_FALSE(writer.WriteMovieXml(out.string(), nullptr));
    EXPECT_FALSE(fs::exists(out));

    FakeProgress fine;
    // A folder that does not exist makes the write fail, and the writer creates no folders on the
    // way.
    EXPECT_FALSE(writer.WriteMovieXml((m_dir / "no-such-dir" / "movie.xml").string(), &fine));
    EXPECT_FALSE(fs::exists(m_dir / "no-such-dir"));
}

TEST_F(MovieXmlWriterTest, AFailedWriteLeavesNoPartialFile)
{
    const fs::path photo = Photo("p.jpg", 800, 600);
    AddSlide(photo);
    const fs::path out = m_dir / "movie.xml";

    // A file size limit far below the description makes the write fail after the file exists.
    rlimit saved{};
    // The current limits are saved so they can be put back exactly.
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Going past RLIMIT_FSIZE raises SIGXFSZ, whose default action ends the process; ignoring it
    // makes the write call fail with an error instead.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // 64 bytes is less than the header and one slide together, so the file gets created and a
    // later write to it fails.
    small.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    FakeProgress progress;
    CMovieXmlWriter writer;
    const bool written = writer.WriteMovieXml(out.string(), &progress);
    // The limit and handler are put back before any check, so gtest's output and the retry below
    // are not cut short.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_FALSE(written);
    // A failed write must not leave a partly written file behind.
    EXPECT_FALSE(fs::exists(out));
    // The same writer succeeds on the next call, so the failure leaves no state in it.
    ASSERT_TRUE(writer.WriteMovieXml(out.string(), &progress)) << "and works again without the limit";
    EXPECT_GT(fs::file_size(out), 64u);
}

TEST_F(MovieXmlWriterTest, SlideElements)
{
    // The name holds & and ', which must come out as &amp; and &apos; in the attribute.
    const fs::path photo = Photo("a&b'c.jpg", 800, 600);
    CSlideItem item;
    ASSERT_TRUE(item.SetImagePath(photo.string()));
    item.m_nTransitionId = ID_TRANSITION_NONE;
    item.m_nTransitionTime = 5;
    item.m_nDisplayTime = 999;
    // Zoom 110 on 800 x 600 gives 540 / 800 × 1.1 = 74.25, written as scale 74; opacity 80 becomes
    // Alpha.
    item.m_panZoomEnd = {-27, 47, 110, 80};
    auto text = std::make_unique<CSlideText>();
    // The content holds < and >, which are escaped in the output.
    std::strcpy(text->m_szContent, "你好 <world>");
    std::strcpy(text->m_szFontName, "宋体");
    // With the shadow flag set, a Text in the shadow colour is written first, one pixel right and
    // down from the text itself.
    text->m_crColor = RGB(0x12, 0xAB, 0xEF);
    text->m_crShadow = RGB(1, 2, 3);
    text->m_nSize = 24;
    text->m_nXPos = 10;
    text->m_nYPos = 20;
    text->m_bBold = 1;
    text->m_bShadow = 1;
    // A second text in the chain, with every field but italic left at its default.
    text->m_pNext = std::make_unique<CSlideText>();
    std::strcpy(text->m_pNext->m_szContent, "second");
    text->m_pNext->m_bItalic = 1;
    item.m_pTexts = std::move(text);
    item.m_bHasLink = 1;
    // The & in the address is escaped; with no target set, Target is written empty.
    item.m_pszLinkUrl = "http://example.com/?a=1&b=2";
    item.m_bHasSound = 1;
    // The sound flag and path are set, yet no Sound element appears in the expected output.
    item.m_pszSoundPath = "/music.mp3";

    CMovieXmlWriter writer;
    // Builds one slide's node tree without writing any file.
    auto slide = writer.WriteSlideXml(&item);
    ASSERT_NE(slide, nullptr);
    CXmlWriteOptions options = g_xmlWriteOptions;
    // Without new lines the tree is written on one line, so the expected string has no separators.
    options.bNewLines = 0;
    const std::string fileName = "FileName=\"" + (m_dir / "a&amp;b&apos;c.jpg").string() + "\" ";
    // Children appear as Image, PanZooms, Texts, then Link; display time 999 puts the end key at
    // Time 99900.
    EXPECT_EQ(slide->ToXmlString(&options),
              "<Slide><Image " + fileName + "/>"
              "<PanZooms>"
              "<PanZoom Time=\"0\" XScale=\"68\" YScale=\"68\" XPos=\"0\" YPos=\"0\" Alpha=\"100\" />"
              "<PanZoom Time=\"99900\" XScale=\"74\" YScale=\"74\" XPos=\"-27\" YPos=\"47\" Alpha=\"80\" />"
              "</PanZooms>"
              "<Texts>"
              "<Text Content=\"你好 &lt;world&gt;\" FontName=\"宋体\" Color=\"#010203\" Size=\"24\" "
              "XPos=\"11\" YPos=\"21\" Bold=\"True\" Italic=\"False\" />"
              "<Text Content=\"你好 &lt;world&gt;\" FontName=\"宋体\" Color=\"#12ABEF\" Size=\"24\" "
              "XPos=\"10\" YPos=\"20\" Bold=\"True\" Italic=\"False\" />"
              "<Text Content=\"second\" FontName=\"\" Color=\"#000000\" Size=\"0\" "
              "XPos=\"0\" YPos=\"0\" Bold=\"False\" Italic=\"True\" />"
              "</Texts>"
              "<Link URL=\"http://example.com/?a=1&amp;b=2\" Target=\"\" />"
              "</Slide>");

    // A link flag without an address, or an address without the flag, writes no link; an id
    // that is not in the table writes no transition.
    item.m_pTexts.reset();
    item.m_bHasLink = 0;
    // An id that is not in the transition table.
    item.m_nTransitionId = 32802;
    slide = writer.WriteSlideXml(&item);
    ASSERT_NE(slide, nullptr);
    EXPECT_EQ(slide->GetChild("Link"), nullptr);
    EXPECT_EQ(slide->GetChild("Transition"), nullptr);
    // No case here writes a Sound element.
    EXPECT_EQ(slide->GetChild("Sound"), nullptr);
    item.m_bHasLink = 1;
    item.m_pszLinkUrl.reset();
    // The flag without an address writes no link either.
    EXPECT_EQ(writer.WriteSlideXml(&item)->GetChild("Link"), nullptr);
    item.m_pszLinkUrl = "u";
    item.m_pszLinkTarget = "_blank";
    // A known id writes a Transition whose Duration is the transition time 5 times 100.
    item.m_nTransitionId = ID_TRANSITION_WIPE_UP;
    slide = writer.WriteSlideXml(&item);
    EXPECT_STREQ(slide->GetChildAttrValue("Link", "Target"), "_blank");
    EXPECT_STREQ(slide->GetChildAttrValue("Transition", "Name"), "向上擦去");
    EXPECT_STREQ(slide->GetChildAttrValue("Transition", "Duration"), "500");
    // Transition is the last child of the slide.
    EXPECT_EQ(slide->m_children.back()->m_strName, "Transition");
}

TEST_F(MovieXmlWriterTest, ImageSizeAndScaleValues)
{
    CMovieXmlWriter writer;
    float w = -1, h = -1;
    const fs::path photo = Photo("size.jpg", 123, 45);
    // On success the path given is returned and w and h take the decoded size.
    EXPECT_EQ(writer.GetImageSize(photo.string(), w, h), photo.string());
    EXPECT_EQ(w, 123.0f);
    EXPECT_EQ(h, 45.0f);
    // Only a file of exactly that name counts: no decoder syntax gives a path another meaning.
    std::ofstream(m_dir / "list.txt") << photo.string() << "\n";
    // Each of these is a form ImageMagick would read specially: a frame index, a format prefix, a
    // file list after @, and built-in images; none is a plain existing file, so each must fail.
    for (const std::string &path :
         {(m_dir / "missing.jpg").string(), photo.string() + "[0]", "jpeg:" + photo.string(),
          "@" + (m_dir / "list.txt").string(), std::string("logo:"), std::string("rose:")}) {
        SCOPED_TRACE(path);
        // A failure returns an empty string and leaves w and h as the last success set them.
        EXPECT_EQ(writer.GetImageSize(path, w, h), "");
        EXPECT_EQ(w, 123.0f);
        EXPECT_EQ(h, 45.0f);
    }

    struct Case {
        int zoom;
        float w, h;
        int scale;
    };
    // Each row agrees with zoom × 540 / longer side, rounded: 134 × 540 / 1000 = 72.36 gives 72,
    // and 100 × 540 / 270 gives 200, so a photo smaller than the stage is scaled up; 600 x 800
    // gives the same 68 as 800 x 600.
    const Case cases[] = {
        {100, 800, 600, 68}, {110, 800, 600, 74}, {100, 1080, 720, 50}, {100, 540, 540, 100},
        {100, 270, 270, 200}, {100, 1024, 768, 53}, {134, 1000, 750, 72}, {100, 600, 800, 68},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.zoom << "% of " << c.w << " x " << c.h);
        EXPECT_EQ(PanZoomScaleValue(c.zoom, 540, 540, c.w, c.h), c.scale);
    }
    // Red, green and blue are written as two upper-case hex digits each after #.
    EXPECT_EQ(HtmlColor(RGB(255, 255, 255)), "#FFFFFF");
    EXPECT_EQ(HtmlColor(RGB(0x0A, 0xB0, 0x01)), "#0AB001");
}

TEST_F(MovieXmlWriterTest, PhotosWhoseContentsCarryNoSignatureAreWritten)
{
    // Targa, wireless bitmap and icon files cannot be told by their contents alone; the photos
    // still have thumbnails, so their slides belong in the description with their real sizes.
    struct Case {
        const char *name;
        const char *magick;
        int w, h;
        const char *scale;
    };
    // Each scale is 540 over the longer side: 540 / 108 = 5 gives 500, 540 / 540 gives 100, and
    // 540 / 135 = 4 gives 400.
    const Case cases[] = {
        {"p.tga", "TGA", 108, 72, "500"},
        {"p.wbmp", "WBMP", 540, 270, "100"},
        {"p.ico", "ICO", 135, 90, "400"},
    };
    CMovieXmlWriter writer;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path photo = Photo(c.name, c.w, c.h, c.magick);
        CSlideItem item;
        ASSERT_TRUE(item.SetImagePath(photo.string()));
        // The thumbnail loads first, so the writer is shown to accept the same files.
        ASSERT_NE(item.LoadThumbnail(item.m_szImagePath.c_str()), nullptr);

        float w = 0, h = 0;
        // The description gets the photo's true size, not a default.
        EXPECT_EQ(writer.GetImageSize(photo.string(), w, h), photo.string());
        EXPECT_EQ(w, static_cast<float>(c.w));
        EXPECT_EQ(h, static_cast<float>(c.h));
        const auto slide = writer.WriteSlideXml(&item);
        ASSERT_NE(slide, nullptr);
        EXPECT_STREQ(slide->GetChild("PanZooms")->GetChildAttrValue("PanZoom", "XScale"), c.scale);
    }
}

TEST_F(MovieXmlWriterTest, ImageSizesAreUprightAndOnlyRegularFilesCount)
{
    CMovieXmlWriter writer;
    // A phone's portrait photo: stored 60 x 40, tagged to be turned a quarter clockwise.
    const fs::path turned = quillo::testing::WriteTestPicture(m_dir / "portrait.jpg", "JPEG", 60, 40, 6);
    // Starting at 0 shows that the values come from the file.
    float w = 0, h = 0;
    // The size is reported after the orientation tag is applied, so the stored 60 x 40 reads as 40
    // x 60.
    EXPECT_EQ(writer.GetImageSize(turned.string(), w, h), turned.string());
    EXPECT_EQ(w, 40.0f);
    EXPECT_EQ(h, 60.0f);

    // Not photos: a folder, a device and a FIFO with photo names; none may hang or throw.
    const fs::path folder = m_dir / "folder.jpg";
    fs::create_directories(folder);
    const fs::path zero = m_dir / "zero.jpg";
    // Reading /dev/zero yields bytes without end, here behind a name with a photo extension.
    fs::create_symlink("/dev/zero", zero);
    const fs::path fifo = m_dir / "fifo.jpg";
    // A FIFO with no writer blocks an open for reading, so these paths must be turned away before
    // any read.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const fs::path &path : {folder, zero, fifo}) {
        SCOPED_TRACE(path.string());
        w = h = -1;
        // Each path fails with an empty result and leaves w at −1.
        EXPECT_EQ(writer.GetImageSize(path.string(), w, h), "");
        EXPECT_EQ(w, -1.0f);
        CSlideItem item;
        // LoadThumbnail refuses the same paths and returns null.
        EXPECT_EQ(item.LoadThumbnail(path.string().c_str()), nullptr);
    }
}
