// Slide texts and their fonts, built from descriptions and read back from the SWF.

#include "MovieExtrasTestSupport.h"

#include <gtest/gtest.h>

#include "swf/BuilderGlobals.h"
#include "swf/BuilderXml.h"
#include "swf/FontUsage.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

using namespace swftest;
using namespace extrastest;

namespace {

class SlideTextsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = FreshDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
        m_photo = m_dir + "a.jpg";
        WritePhoto(m_photo, 54, 54, "blue");
        m_temp = std::make_unique<ScopedTempFolder>(m_dir + "tmp/");
    }

    // One slide of two frames carrying the given Text elements.
    BuildResult Build(const std::string &texts)
    {
        SlideSetup s(m_photo, 8);
        s.extra = texts.empty() ? "" : "<Texts>" + texts + "</Texts>";
        return BuildDescription(m_dir, MovieXml(SlideXml(s)));
    }

    // The texts shown on the slide's first frame, by depth.
    static std::map<int, DisplayObject> Texts(const BuildResult &r)
    {
        std::map<int, DisplayObject> out;
        for (const Frame &frame : r.movie.timeline.frames)
            for (const auto &[depth, object] : frame.display)
                if (depth >= 3006 && depth < 5006 && !out.contains(depth))
                    out[depth] = object;
        return out;
    }

    std::string m_dir, m_photo;
    std::unique_ptr<ScopedTempFolder> m_temp;
};

TEST_F(SlideTextsTest, PlacesTextsWithTheirSizesColoursPositionsAndFonts)
{
    const BuildResult r = Build("<Text Content=\"Hello\" FontName=\"Arial\" />"
                                "<Text Content=\"Red\" FontName=\"Arial\" Color=\"#FF0000\" Size=\"30\" XPos=\"40\" YPos=\"50\" />"
                                "<Text Content=\"Short\" FontName=\"Arial\" Color=\"#F00\" />"
                                "<Text Content=\"NoHash\" FontName=\"Arial\" Color=\"FF0000\" />"
                                "<Text Content=\"lower\" FontName=\"Arial\" Bold=\"true\" />"
                                "<Text Content=\"Bold\" FontName=\"Arial\" Bold=\"True\" />"
                                "<Text Content=\"中文\" FontName=\"宋体\" Italic=\"True\" />");
    ASSERT_TRUE(r.written);
    const auto texts = Texts(r);
    ASSERT_EQ(texts.size(), 7u);

    struct Expect {
        double x, y;
        int height; // twips
        std::uint8_t red, green, blue;
        const char *font;
        bool bold, italic;
    };
    const Expect expected[] = {
        {5, 25, 400, 255, 255, 255, "Arial", false, false}, {40, 80, 600, 255, 0, 0, "Arial", false, false},
        {5, 25, 400, 255, 255, 255, "Arial", false, false}, {5, 25, 400, 255, 255, 255, "Arial", false, false},
        {5, 25, 400, 255, 255, 255, "Arial", false, false}, {5, 25, 400, 255, 255, 255, "Arial", true, false},
        {5, 25, 400, 255, 255, 255, "宋体", false, true},
    };
    int i = 0;
    for (const auto &[depth, object] : texts) {
        SCOPED_TRACE("text " + std::to_string(i));
        const Expect &e = expected[i];
        EXPECT_EQ(depth, 3006 + i);
        EXPECT_DOUBLE_EQ(object.matrix.x, e.x);
        EXPECT_DOUBLE_EQ(object.matrix.y, e.y);
        const auto text = ReadText(r.movie.dictionary.at(object.character));
        ASSERT_FALSE(text.records.empty());
        const auto &record = text.records.front();
        EXPECT_EQ(record.height, e.height);
        ASSERT_TRUE(record.color && record.fontId);
        EXPECT_EQ(record.color->r, e.red);
        EXPECT_EQ(record.color->g, e.green);
        EXPECT_EQ(record.color->b, e.blue);
        const auto font = ReadFont(r.movie.dictionary.at(*record.fontId));
        EXPECT_EQ(font.name, e.font);
        EXPECT_EQ(font.bold, e.bold);
        EXPECT_EQ(font.italic, e.italic);
        ++i;
    }
    // One font per name, bold and italic; the files are gone after the build.
    EXPECT_EQ(r.movie.CountDefinitions({48}), 3);
    EXPECT_TRUE(m_temp->FontFiles().empty());
}

TEST_F(SlideTextsTest, DrawsAtMostTwoHundredTextsOfASlide)
{
    std::string texts;
    for (int i = 0; i < 250; ++i)
        texts += "<Text Content=\"" + std::to_string(i) + "\" FontName=\"Arial\" />";
    const auto shown = Texts(Build(texts));
    ASSERT_EQ(shown.size(), 200u);
    EXPECT_EQ(shown.begin()->first, 3006);
    EXPECT_EQ(shown.rbegin()->first, 3205);
}

TEST_F(SlideTextsTest, ATextWhoseFontDidNotLoadEndsTheSlidesTexts)
{
    // Its font file cannot be written: a folder stands in the way.
    std::filesystem::create_directories(m_temp->Path() + "Blocked_0_0.fdb");
    const auto shown = Texts(Build("<Text Content=\"one\" FontName=\"Arial\" />"
                                   "<Text Content=\"two\" FontName=\"Blocked\" />"
                                   "<Text Content=\"three\" FontName=\"Arial\" />"));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown.begin()->first, 3006);
}

TEST_F(SlideTextsTest, FaceNamesCannotLeadFontFilesOutOfTheTemporaryFolder)
{
    // Were "../x" taken as it stands, the font file would be written beside the temporary
    // folder, where a folder of that name blocks it.
    std::filesystem::create_directories(m_dir + "x_0_0.fdb");
    const auto shown = Texts(Build("<Text Content=\"up\" FontName=\"../x\" />"));
    EXPECT_EQ(shown.size(), 1u);
    EXPECT_TRUE(m_temp->FontFiles().empty());
}

TEST_F(SlideTextsTest, ALinkPlantedUnderAFontFileNameIsNotFollowed)
{
    // Whatever stands under a font file's name, the build writes a new file of its own: the
    // file a planted link points to stays as it was, and the text is drawn all the same.
    const std::string victim = m_dir + "victim.txt";
    std::ofstream(victim) << "keep me";
    std::filesystem::create_symlink(victim, m_temp->Path() + "Arial_0_0.fdb");
    const auto shown = Texts(Build("<Text Content=\"linked\" FontName=\"Arial\" />"));
    EXPECT_EQ(shown.size(), 1u);
    std::ifstream in(victim);
    const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content, "keep me");
    EXPECT_TRUE(m_temp->FontFiles().empty());
}

TEST_F(SlideTextsTest, LongFaceNamesAreCutButStillFindTheirFont)
{
    const std::string name(40, 'N');
    const BuildResult r = Build("<Text Content=\"long\" FontName=\"" + name + "\" />");
    const auto shown = Texts(r);
    ASSERT_EQ(shown.size(), 1u);
    const auto text = ReadText(r.movie.dictionary.at(shown.begin()->second.character));
    EXPECT_EQ(ReadFont(r.movie.dictionary.at(*text.records.front().fontId)).name, std::string(31, 'N'));
}

TEST_F(SlideTextsTest, ASlideWithoutTextsPlacesNone)
{
    const BuildResult r = Build("");
    ASSERT_TRUE(r.written);
    EXPECT_TRUE(Texts(r).empty());
}

// The font records of a build: one per name, bold and italic, in order of first use, each with
// its texts and its own font file, named with the italic flag before the bold one.
TEST(PrepareFonts, OneRecordAndFontFilePerNameBoldAndItalic)
{
    const std::string dir = FreshDir("PrepareFontsRecords");
    ScopedTempFolder temp(dir + "tmp/");
    const std::string xml =
        "<Movie><Slides>"
        "<Slide><Texts>"
        "<Text Content=\"one\" FontName=\"Arial\" />"
        "<Text Content=\"bold\" FontName=\"Arial\" Bold=\"True\" />"
        "<Text Content=\"two\" FontName=\"Arial\" Bold=\"true\" />"
        "</Texts></Slide>"
        "<Other><Texts>"
        "<Any Content=\"slanted\" FontName=\"Arial\" Italic=\"True\" />"
        "<Text Content=\"case\" FontName=\"arial\" />"
        "<Text Content=\"nameless\" />"
        "</Texts></Other>"
        "</Slides></Movie>";
    const auto root = XmlParseDescription(xml.c_str());
    ASSERT_TRUE(root);

    ASSERT_TRUE(g_fontUsageList.empty());
    std::vector<std::string> fontFiles;
    {
        const CSwfBuild build;
        Ming_init();
        CFontUsage arial;
        std::strcpy(arial.m_szName, "Arial");
        AddFontUsage(arial, "Loading...");
        PrepareFonts(XmlChild(root.get(), "Slides"));

        const struct {
            const char *name;
            int bold, italic;
            std::vector<std::string> texts;
            const char *file;
        } expected[] = {
            {"Arial", 0, 0, {"Loading...", "one", "two"}, "Arial_0_0.fdb"},
            {"Arial", 1, 0, {"bold"}, "Arial_0_1.fdb"},
            {"Arial", 0, 1, {"slanted"}, "Arial_1_0.fdb"},
            {"arial", 0, 0, {"case"}, "arial_0_0.fdb"},
            {"", 0, 0, {"nameless"}, "_0_0.fdb"},
        };
        ASSERT_EQ(g_fontUsageList.size(), std::size(expected));
        for (std::size_t i = 0; i < std::size(expected); ++i) {
            const CFontUsage &r = g_fontUsageList[i];
            const auto &e = expected[i];
            SCOPED_TRACE(e.file);
            EXPECT_STREQ(r.m_szName, e.name);
            EXPECT_EQ(r.m_bBold, e.bold);
            EXPECT_EQ(r.m_bItalic, e.italic);
            EXPECT_EQ(r.m_texts, e.texts);
            EXPECT_EQ(FontUsageFilePath(r), temp.Path() + e.file);
            EXPECT_TRUE(std::filesystem::is_regular_file(FontUsageFilePath(r)));
            EXPECT_NE(r.m_pFont, nullptr);
            fontFiles.push_back(FontUsageFilePath(r));
        }
        EXPECT_EQ(g_buildOpenFiles.size(), std::size(expected));
    }
    // The end of the build closes the font files, deletes them and empties the list.
    EXPECT_TRUE(g_fontUsageList.empty());
    EXPECT_TRUE(g_buildOpenFiles.empty());
    for (const std::string &file : fontFiles)
        EXPECT_FALSE(std::filesystem::exists(file)) << file;
}

} // namespace
