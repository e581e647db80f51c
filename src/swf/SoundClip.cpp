#include "swf/SoundClip.h"

#include "swf/BuilderGlobals.h"
#include "swf/Mp3Format.h"
#include "model/SlideList.h"
#include "platform/inputfile/InputFile.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>

namespace {

// The bytes a sound the movie can play for `seconds` may take at most: Layer III's highest bit
// rate (320 kbit/s), with room for tags and a cover picture, but never more than a sound the
// movie could hold at the lowest frame rate.
constexpr std::uint64_t kMostBytesPerSecond = 320000 / 8;
constexpr std::uint64_t kTagRoom = 16u << 20;
constexpr std::uint64_t kMostSoundBytes = 256u << 20;

// The longest the movie plays at its frame rate, seconds.
double LongestMoviePlay()
{
    return static_cast<double>(MAX_MOVIE_FRAMES) / std::max(1, g_movieFrameRate);
}

// Whether the scanned file is a sound the movie can take; tells the user why not.
bool SoundFits(const std::string &path, const Mp3Scan &scan, std::uint64_t byteLimit)
{
    const double longest = LongestMoviePlay();
    std::string why;
    if (scan.reachedLimit)
        why = "超过 " + std::to_string(byteLimit >> 20) + " MB，比影片所能播放的声音还大";
    else if (scan.frames == 0)
        why = "不含 MP3 音频";
    else if (scan.seconds > longest)
        why = "长 " + std::to_string(static_cast<long long>(scan.seconds)) + " 秒，影片最多只能播放 " +
              std::to_string(static_cast<long long>(longest)) + " 秒";
    if (why.empty())
        return true;
    ShowBuilderMessage("声音文件“" + path + "”" + why + "，未加入影片。");
    return false;
}

void AddClipScript(SWFMovieClip clip, const char *script)
{
    if (SWFAction action = compileSWFActionCode(script))
        SWFMovieClip_add(clip, (SWFBlock)action);
}

} // namespace

SWFMovieClip MakeSoundClip(const char *path, bool loop)
{
    // Only a regular file, opened without waiting: a FIFO named as the sound never holds up the build.
    FILE *file = path ? quillo::inputfile::InputFile::Open(path).Release() : nullptr;
    if (!file)
        return nullptr;
    const std::uint64_t byteLimit = std::min<std::uint64_t>(
        static_cast<std::uint64_t>(LongestMoviePlay()) * kMostBytesPerSecond + kTagRoom, kMostSoundBytes);
    const Mp3Scan scan = ScanMp3Frames(file, byteLimit);
    if (!SoundFits(path, scan, byteLimit)) {
        // No clip, so nothing will read the file: close it now.
        std::fclose(file);
        return nullptr;
    }
    std::fseek(file, 0, SEEK_SET);
    const std::uint32_t rate = scan.rate;
    const int stereo = scan.stereo;
    // The kit reads the sound data when the movie is saved; the build closes the file after that.
    g_buildOpenFiles.push_back(file);

    const std::string prefix = g_curSlide <= 0 ? "bg_sound_" : "slide" + std::to_string(g_curSlide) + "_sound_";
    SWFMovieClip clip = newSWFMovieClip();
    AddClipScript(clip, "stop();");
    SWFMovieClip_nextFrame(clip);

    SWFSound sound = newSWFSound(file, Mp3SoundFormatByte(rate, stereo));
    SWFMovieClip_stopSound(clip, sound);
    SWFMovieClip_labelFrame(clip, (prefix + "off").c_str());
    AddClipScript(clip, "stop();");
    SWFMovieClip_nextFrame(clip);

    SWFSoundInstance instance = SWFMovieClip_startSound(clip, sound);
    SWFSoundInstance_setNoMultiple(instance);
    if (loop)
        SWFSoundInstance_setLoopCount(instance, 9999);
    SWFMovieClip_labelFrame(clip, (prefix + "on").c_str());
    AddClipScript(clip, "stop();");
    SWFMovieClip_nextFrame(clip);
    return clip;
}
