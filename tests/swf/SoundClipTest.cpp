// Sound clips: the clip's frames, labels and sound instances, read back from built movies, and
// what becomes of the file when no clip can be made.

#include "MovieExtrasTestSupport.h"

#include "swf/BuilderGlobals.h"
#include "swf/SoundClip.h"
#include "model/SlideList.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace swftest;
using namespace extrastest;

namespace {

// Each test gets a fresh folder named after itself, a 54 by 54 photo, an MP3 tone and a
// ScopedTempFolder under "tmp/" that lives until the test ends.
class SoundClipTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = FreshDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
        m_photo = m_dir + "a.jpg";
        WritePhoto(m_photo, 54, 54, "green");
        m_mp3 = m_dir + "tone.mp3";
        WriteMp3(m_mp3);
        m_temp = std::make_unique<ScopedTempFolder>(m_dir + "tmp/");
    }

    // The clip placed at `depth` in the first frame that has one there.
    static const DisplayObject *ItemAt(const BuildResult &r, int depth)
    {
        // Frames are searched in order, so this is the first placement at that depth. The pointer
        // refers into r's frames and stays valid only while r does; nullptr means no frame ever
        // had anything at that depth, which is how the tests check that no clip was added.
        for (const Frame &frame : r.movie.timeline.frames)
            if (auto it = frame.display.find(depth); it != frame.display.end())
                return &it->second;
        return nullptr;
    }

    std::string m_dir, m_photo, m_mp3;
    std::unique_ptr<ScopedTempFolder> m_temp;
};

// Opens in binary mode and truncates, so the case loop can reuse one path without earlier bytes
// lingering.
void WriteBytes(const std::string &path, const Bytes &bytes)
{
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Depth the clip is placed at, its instance name, the prefix of its frame labels, and whether its
// start sound should loop.
struct ClipExpect {
    int depth;
    const char *name;
    const char *prefix;
    bool loop;
};

// Looping is expected only for the exact spelling "True": in the first variant the movie sound
// loops and the slide sound ("true") does not; in the second only the slide sound loops, and
// "TRUE" for the movie does not.
TEST_F(SoundClipTest, MovieAndSlideSoundsBecomeThreeFrameClips)
{
    const struct {
        const char *movieLoop;
        const char *slideLoop;
    } variants[] = {{"True", "true"}, {"TRUE", "True"}};
    for (const auto &v : variants) {
        SCOPED_TRACE(std::string(v.movieLoop) + " " + v.slideLoop);
        SlideSetup s(m_photo, 8);
        s.extra = "<Sound FileName=\"" + m_mp3 + "\" AutoLoop=\"" + v.slideLoop + "\" />";
        const BuildResult r = BuildDescription(
            m_dir, MovieXml(SlideXml(s), "FrameRate=\"25\" BGColor=\"#FFFFFF\" Loop=\"True\"",
                            "<Sound FileName=\"" + m_mp3 + "\" AutoLoop=\"" + v.movieLoop + "\" />"));
        ASSERT_TRUE(r.written);
        // The movie's sound clip sits at depth 100 and the first slide's at depth 101.
        const ClipExpect clips[] = {{100, "bg_mc", "bg_sound_", std::string(v.movieLoop) == "True"},
                                    {101, "slide1_sound_mc", "slide1_sound_", std::string(v.slideLoop) == "True"}};
        for (const auto &c : clips) {
            SCOPED_TRACE(c.name);
            const DisplayObject *item = ItemAt(r, c.depth);
            ASSERT_TRUE(item);
            EXPECT_EQ(item->name, c.name);
            const Character &clip = r.movie.dictionary.at(item->character);
            ASSERT_EQ(clip.tag, 39);
            const auto &frames = clip.sprite.frames;
            ASSERT_EQ(frames.size(), 3u);
            EXPECT_EQ(frames[0].label, "");
            EXPECT_EQ(frames[1].label, std::string(c.prefix) + "off");
            EXPECT_EQ(frames[2].label, std::string(c.prefix) + "on");
            // Every frame stops, so a clip stays on its frame until a script sends it to the off
            // or on label.
            for (const Frame &f : frames)
                EXPECT_EQ(f.actions, CompiledAll({"stop();"}));

            const auto sounds = SpriteSounds(clip);
            // Frame 0 is silent, the "off" frame stops the sound, and the "on" frame starts it
            // without letting it overlap itself. Both instances refer to the same sound
            // definition, so stopping affects exactly what was started.
            ASSERT_GE(sounds.size(), 3u);
            EXPECT_TRUE(sounds[0].empty());
            ASSERT_EQ(sounds[1].size(), 1u);
            EXPECT_TRUE(sounds[1][0].info.syncStop);
            ASSERT_EQ(sounds[2].size(), 1u);
            const auto &start = sounds[2][0];
            EXPECT_FALSE(start.info.syncStop);
            EXPECT_TRUE(start.info.syncNoMultiple);
            // A looping sound is started with a count of 9999; otherwise no count is given and it
            // plays once.
            EXPECT_EQ(start.info.loopCount, c.loop ? std::optional<std::uint16_t>(9999) : std::nullopt);
            EXPECT_EQ(start.soundId, sounds[1][0].soundId);

            const Character &sound = r.movie.dictionary.at(start.soundId);
            ASSERT_EQ(sound.tag, 14);
            ASSERT_FALSE(sound.body.empty());
            EXPECT_EQ(sound.body[0], 0x2F); // MP3, 44 kHz, 16-bit, stereo
        }
        // The start-up script of the movie's sound.
        bool started = false;
        // Only the movie's sound is started by a script in the main timeline, which sends bg_mc to
        // its "on" frame.
        for (const Frame &frame : r.movie.timeline.frames)
            for (const Bytes &a : frame.actions)
                started = started || a == Compiled("_root.bg_mc.gotoAndPlay('bg_sound_on');");
        EXPECT_TRUE(started);
    }
}

TEST_F(SoundClipTest, MonoSoundsAreDeclaredMono)
{
    WriteMp3(m_mp3, false);
    const BuildResult r = BuildDescription(m_dir, MovieXml(SlideXml(SlideSetup(m_photo, 8)), "",
                                                           "<Sound FileName=\"" + m_mp3 + "\" />"));
    const DisplayObject *item = ItemAt(r, 100);
    ASSERT_TRUE(item);
    const auto sounds = SpriteSounds(r.movie.dictionary.at(item->character));
    ASSERT_GE(sounds.size(), 3u);
    ASSERT_EQ(sounds[2].size(), 1u);
    EXPECT_EQ(sounds[2][0].info.loopCount, std::nullopt); // AutoLoop absent: once
    // 0x2E differs from the stereo case's 0x2F only in the lowest bit.
    EXPECT_EQ(r.movie.dictionary.at(sounds[2][0].soundId).body[0], 0x2E);
}

// Open descriptors of this process.
int OpenFiles()
{
    // Counts the entries under /proc/self/fd, which exists only on Linux. The counts are only
    // compared with one another, so any descriptor the listing itself uses affects each count
    // alike.
    int n = 0;
    for ([[maybe_unused]] const auto &entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++n;
    return n;
}

// Four inputs yield no clip: a text file, a file of only three bytes, a missing file and an empty
// path. Each must leave both the process's descriptor count and the build's list of open files
// unchanged.
TEST_F(SoundClipTest, FilesThatGiveNoClipAreClosedAtOnce)
{
    const std::string text = m_dir + "notes.txt", tiny = m_dir + "tiny.mp3";
    WriteText(text, "not a sound at all, just some words");
    WriteText(tiny, "\xFF\xFB\x90");
    const int openAtStart = OpenFiles();
    {
        // The build object's scope spans every call below; leaving it is what closes the files
        // still listed in g_buildOpenFiles.
        const CSwfBuild build;
        Ming_init();
        g_curSlide = 0;
        for (const std::string &path : {text, tiny, m_dir + "missing.mp3", std::string()}) {
            SCOPED_TRACE(path);
            const int before = OpenFiles();
            const std::size_t kept = g_buildOpenFiles.size();
            EXPECT_EQ(MakeSoundClip(path.c_str(), true), nullptr);
            EXPECT_EQ(OpenFiles(), before);
            EXPECT_EQ(g_buildOpenFiles.size(), kept);
        }
        // A usable file stays open for the save, in the build's list of files to close.
        const std::size_t kept = g_buildOpenFiles.size();
        EXPECT_NE(MakeSoundClip(m_mp3.c_str(), false), nullptr);
        ASSERT_EQ(g_buildOpenFiles.size(), kept + 1);
    }
    // The end of the build closes it.
    EXPECT_TRUE(g_buildOpenFiles.empty());
    // With the build gone, the process is back to the descriptors it had before the test.
    EXPECT_EQ(OpenFiles(), openAtStart);
}

TEST_F(SoundClipTest, SoundsTheMovieCannotPlayAreRefusedWithAMessage)
{
    // At 255 frames per second the movie plays 65535 / 255 = 257 seconds at most.
    MovieSettingsGuard settings;
    // With 72 ms per frame, 3500 frames last 252 s and are accepted, while 3600 frames last 259.2
    // s, beyond the limit, and are refused with "259" in the message.
    g_movieFrameRate = 255;
    // MPEG-2.5 Layer III, 8 kbit/s, 8 kHz, mono: 72 bytes and 72 ms per frame.
    const auto lowRate = [](int count) {
        Bytes bytes;
        for (int i = 0; i < count; ++i) {
            Bytes frame(72, 0);
            frame[0] = 0xFF, frame[1] = 0xE3, frame[2] = 0x18, frame[3] = 0xC0;
            bytes.insert(bytes.end(), frame.begin(), frame.end());
        }
        return bytes;
    };
    // A WAV file named .mp3 whose samples hold one MP3 header by chance.
    Bytes wav = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
    // The WAV is 2000 bytes of 0x21 after its 12-byte start, and the header bytes are copied in at
    // offset 500.
    wav.resize(2000, 0x21);
    const Bytes header = {0xFF, 0xFB, 0x90, 0x00};
    std::copy(header.begin(), header.end(), wav.begin() + 500);
    const struct {
        const char *what;
        Bytes bytes;
        std::uintmax_t sparseSize; // the file grown to this size with zeros, when not 0
        const char *said;          // in the message; nullptr: the clip is made
    } cases[] = {
        {"252 seconds", lowRate(3500), 0, nullptr},
        {"259 seconds", lowRate(3600), 0, "259 秒"},
        {"one header in a WAV file", wav, 0, "不含 MP3 音频"},
        {"a short sound and then 300 MB of zeros", lowRate(10), 300u << 20, "MB"},
    };
    const CSwfBuild build;
    Ming_init();
    g_curSlide = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = m_dir + "sound.mp3";
        WriteBytes(path, c.bytes);
        if (c.sparseSize)
            std::filesystem::resize_file(path, c.sparseSize);
        std::vector<std::string> messages;
        // The hook collects the messages of this one call and is removed right after it, so
        // nothing is pushed into the vector once it goes out of scope.
        SetBuilderMessageBox([&messages](const std::string &m) { messages.push_back(m); });
        const SWFMovieClip clip = MakeSoundClip(path.c_str(), false);
        SetBuilderMessageBox(nullptr);
        if (!c.said) {
            EXPECT_NE(clip, nullptr);
            EXPECT_TRUE(messages.empty());
            continue;
        }
        EXPECT_EQ(clip, nullptr);
        ASSERT_EQ(messages.size(), 1u);
        // Each refusal gives exactly one message, which names the file's path and contains the
        // case's fragment.
        EXPECT_NE(messages[0].find(path), std::string::npos) << messages[0];
        EXPECT_NE(messages[0].find(c.said), std::string::npos) << messages[0];
    }
}

// The slide's sound is a text file and the movie's Sound element has no FileName. The movie is
// still written, but with no clip at either sound depth and no sound definition (tag 14).
TEST_F(SoundClipTest, UnusableSoundsAddNoClip)
{
    const std::string text = m_dir + "notes.txt";
    WriteText(text, "words");
    SlideSetup s(m_photo, 8);
    s.extra = "<Sound FileName=\"" + text + "\" AutoLoop=\"True\" />";
    const BuildResult r = BuildDescription(m_dir, MovieXml(SlideXml(s), "", "<Sound />"));
    ASSERT_TRUE(r.written);
    EXPECT_EQ(ItemAt(r, 100), nullptr);
    EXPECT_EQ(ItemAt(r, 101), nullptr);
    EXPECT_EQ(r.movie.CountDefinitions({14}), 0);
}

} // namespace
