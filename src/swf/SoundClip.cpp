#include "swf/SoundClip.h"

#include "swf/BuilderGlobals.h"
#include "swf/Mp3Format.h"
#include "platform/inputfile/InputFile.h"

#include <cstdio>
#include <string>

namespace {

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
    std::uint32_t rate = kMp3NoRate;
    int stereo = 1;
    ScanMp3Format(file, rate, stereo);
    if (rate == kMp3NoRate) {
        // No clip, so nothing will read the file: close it now.
        std::fclose(file);
        return nullptr;
    }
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
