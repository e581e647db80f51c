#pragma once
// Shared helpers of the builder tests: fresh folders, generated photos, descriptions, a
// recording message box and a counting step callback, and a build that reads its SWF back.

#include "SwfReader.h"

#include "platform/swfkit/ming.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace swftest {

// A fresh empty folder under the test scratch area, with a trailing '/'.
std::string FreshDir(const std::string &name);
void WriteText(const std::string &path, const std::string &text);
bool FileExists(const std::string &path);

enum class PhotoKind { Jpeg, Png, ProgressiveJpeg };
// A w x h photo: `color` background with a contrasting disc and bar, so motion shows.
void WritePhoto(const std::string &path, int w, int h, const std::string &color, PhotoKind kind = PhotoKind::Jpeg);

// One Slide element with two keys (start at time 0) and an optional transition.
struct SlideSetup {
    SlideSetup() = default;
    SlideSetup(std::string image_, int endTime_, std::string transition_ = "", std::string duration_ = "100")
        : image(std::move(image_)), endTime(endTime_), transition(std::move(transition_)), duration(std::move(duration_))
    {
    }
    std::string image;
    int endTime = 100;
    int scale0 = 100, scale1 = 100;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    int alpha0 = 100, alpha1 = 100;
    std::string transition;      // Name; none when empty
    std::string duration = "100"; // Duration; absent when empty
    std::string extra;           // more child elements
};
std::string SlideXml(const SlideSetup &slide);
// A Movie root with the given attributes around a Slides element of 540 x 540.
std::string MovieXml(const std::string &slidesXml, const std::string &rootAttrs = "FrameRate=\"25\" BGColor=\"#FFFFFF\" Loop=\"True\"",
                     const std::string &extraRootChildren = "");

// Restores the five movie settings, which every build overwrites from its description.
class MovieSettingsGuard {
public:
    MovieSettingsGuard();
    ~MovieSettingsGuard();
    MovieSettingsGuard(const MovieSettingsGuard &) = delete;
    MovieSettingsGuard &operator=(const MovieSettingsGuard &) = delete;

private:
    int m_width, m_height, m_rate;
    unsigned m_color;
    int m_loop;
};

// A step callback that counts its calls and cancels at call number `cancelAt` (1-based).
struct StepCounter {
    int calls = 0;
    int cancelAt = 0;
    static int Step(void *param);
};

struct BuildResult {
    int result = 0;
    int steps = 0;
    std::vector<std::string> messages;
    bool written = false;
    Movie movie;
};
// Writes the description, builds it with BuildSwf and reads the SWF back when there is one.
BuildResult BuildDescription(const std::string &dir, const std::string &xml, int cancelAt = 0);

// A transition generator called with a lower and an upper clip.
using Generator = std::function<void(SWFMovieClip lower, SWFMovieClip upper)>;
// Runs one generator into a movie of its own (540 x 540, white background, two plain stage-sized
// clips), as the transition after slide `slide` of `total`. What the generator leaves in the
// open frame after its last frame is in timeline.unshown.
Movie RunGenerator(const std::string &name, const Generator &generator, int frameRate = 25, int slide = 1, int total = 2);

// The DoAction body that `script` compiles to.
Bytes Compiled(const std::string &script);
// The scripts of a frame, compiled from their texts, for comparing with Frame::actions.
std::vector<Bytes> CompiledAll(const std::vector<std::string> &scripts);

} // namespace swftest
