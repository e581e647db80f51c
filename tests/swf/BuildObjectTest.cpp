// The build object: however a build ends, the files, buttons, fonts, font files and photo
// buffers it made are released and the next build starts empty (leaks are checked under ASan).

#include "MovieExtrasTestSupport.h"

#include "swf/BuildSwf.h"
#include "swf/BuilderGlobals.h"
#include "swf/BuilderXml.h"
#include "swf/FontUsage.h"
#include "swf/SoundClip.h"
#include "platform/swfkit/Kit.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

using namespace swftest;
using namespace extrastest;

namespace {

// Counts this process's open descriptors by listing /proc/self/fd. The iterator's own descriptor
// is counted on every call, so only the difference between two counts carries meaning.
int OpenFiles()
{
    int n = 0;
    for ([[maybe_unused]] const auto &entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++n;
    return n;
}

// Called once the build object is gone. It checks that every list the build fills is empty again
// and that every button and movie handle it made is back to null.
void ExpectNothingHeld()
{
    EXPECT_TRUE(g_fontUsageList.empty());
    EXPECT_TRUE(g_buildOpenFiles.empty());
    EXPECT_TRUE(quillo::swfkit::Kit().inputs.empty()); // photo bytes handed to the kit
    EXPECT_TRUE(g_slideLinkButtons.empty());
    EXPECT_EQ(g_movieLinkButton, nullptr);
    for (SWFButton button : g_navButtons)
        EXPECT_EQ(button, nullptr);
    EXPECT_EQ(g_movie, nullptr);
}

TEST(BuildObject, AnExceptionPartWayReleasesWhatTheBuildHeld)
{
    const std::string dir = FreshDir("BuildObjectException");
    ScopedTempFolder temp(dir + "tmp/");
    const std::string mp3 = dir + "tone.mp3";
    WriteMp3(mp3);
    const auto root =
        XmlParseDescription("<Movie><Slides><Slide><Texts><Text Content=\"caption\" FontName=\"Arial\" Bold=\"True\" />"
                            "</Texts></Slide></Slides></Movie>");
    ASSERT_TRUE(root);
    // Taken after the MP3 is written and the description parsed, so only descriptors that the
    // build opens can change the count.
    const int openBefore = OpenFiles();

    std::vector<std::string> fontFiles;
    try {
        // The build object lives only inside the try block. The throw below, or a failing ASSERT
        // (which returns from the test), destroys it during unwinding, and the checks after the
        // catch show whether that released everything.
        const CSwfBuild build;
        Ming_init();
        g_movie = newSWFMovie();
        PrepareFonts(XmlChild(root.get(), "Slides"));
        ASSERT_NE(MakeSoundClip(mp3.c_str(), false), nullptr);
        g_movieLinkButton = newSWFButton();
        g_navButtons[2] = newSWFButton();
        g_slideLinkButtons.push_back(newSWFButton());
        // Hands a 64-byte buffer to the kit, so there is a photo buffer in its inputs for the
        // release to clear.
        newSWFInput_takeBuffer(std::vector<unsigned char>(64, 0));
        // The font file paths are copied out while the records still exist, because the usage list
        // must be empty once the build ends and the files are checked after that.
        for (const CFontUsage &record : g_fontUsageList) {
            fontFiles.push_back(FontUsageFilePath(record));
            ASSERT_TRUE(std::filesystem::exists(fontFiles.back()));
        }
        ASSERT_EQ(fontFiles.size(), 1u);
        // One Arial Bold usage gives one font file, and the MP3 gives the second open file.
        ASSERT_EQ(g_buildOpenFiles.size(), 2u); // the font file and the sound
        throw std::runtime_error("the build stops here");
    } catch (const std::runtime_error &) {
    }

    ExpectNothingHeld();
    EXPECT_EQ(OpenFiles(), openBefore);
    for (const std::string &file : fontFiles)
        EXPECT_FALSE(std::filesystem::exists(file)) << file;
}

// A build cancelled by its step callback, and one whose description has no Slides element,
// still save and release everything.
TEST(BuildObject, CancelledAndSlidelessBuildsLeaveNothingBehind)
{
    const std::string dir = FreshDir("BuildObjectEarlyEnds");
    ScopedTempFolder temp(dir + "tmp/");
    MovieSettingsGuard settings;
    const std::string photo = dir + "a.jpg";
    WritePhoto(photo, 54, 54, "red");
    const std::string link = "<Link URL=\"https://example.com/\" Target=\"_blank\" />";
    const std::string texts = "<Texts><Text Content=\"x\" FontName=\"Arial\" /></Texts>";
    const std::string slide = "<Slide><Image FileName=\"" + photo +
                              "\" /><PanZooms><PanZoom Time=\"0\" />"
                              "<PanZoom Time=\"100\" /></PanZooms>" +
                              texts + link + "</Slide>";
    // cancelAt is the 1-based step call on which StepCounter returns 0, and 0 never cancels. With
    // two slides and cancelAt 2, the second step call cancels the build.
    const struct {
        const char *what;
        std::string xml;
        int cancelAt;
    } cases[] = {
        {"cancelled before the slides",
         "<Movie FrameRate=\"25\"><NavButton />" + link + "<Slides Width=\"54\" Height=\"54\">" + slide +
             "</Slides></Movie>",
         1},
        {"cancelled after a slide",
         "<Movie FrameRate=\"25\"><NavButton />" + link + "<Slides Width=\"54\" Height=\"54\">" + slide + slide +
             "</Slides></Movie>",
         2},
        {"no Slides element", "<Movie FrameRate=\"25\"><NavButton />" + link + "</Movie>", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Measured per case, so each case must return to its own starting count.
        const int openBefore = OpenFiles();
        const BuildResult r = BuildDescription(dir, c.xml, c.cancelAt);
        // An early end still writes the SWF, which is why r.written must be true in all three
        // cases.
        EXPECT_TRUE(r.written);
        ExpectNothingHeld();
        EXPECT_EQ(OpenFiles(), openBefore);
        // The Arial font file the build writes into the scoped temporary folder must be gone after
        // each case.
        EXPECT_FALSE(std::filesystem::exists(temp.Path() + "Arial_0_0.fdb"));
    }
}

} // namespace
