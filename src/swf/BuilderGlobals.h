#pragma once
// State shared by every step of one movie build: the movie, the buttons and image buffers that
// must outlive the save, the slide counters, the display depths and the progress callback type.

#include "platform/swfkit/ming.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <vector>

// Progress-step callback: nonzero to go on, 0 to cancel.
typedef int (*BUILDSTEPPROC)(void *param);

// Display depths on the main timeline.
enum : int {
    DEPTH_SLIDE_LINK = 10,
    DEPTH_STAGE_MASK = 50,
    DEPTH_STAGE = 51,
    DEPTH_BG_SOUND = 100,
    DEPTH_SLIDE_SOUND = 101,
    DEPTH_SLIDE_IMAGE = 1006,
    DEPTH_TEXT_BASE = 3006,
    DEPTH_INCOMING = 5006,
    DEPTH_MASKED_CLIP = 5007,
    DEPTH_NAV_BAR = 9000,
};

// Clip depths (mask levels) of the stage mask and of a transition mask.
constexpr int STAGE_MASK_LEVEL = 8999;
constexpr int TRANSITION_MASK_LEVEL = 7000;
// Number of text slots of one slide.
constexpr int MAX_SLIDE_TEXTS = 200;
// The SWF header counts frames in 16 bits, character ids are 16 bits: the movie stops growing
// at this many of either. The builder closes at most MAX_MOVIE_FRAMES frames: the last of the
// header's 65535 stays free for the frame left open at the end, which is saved only when it
// shows something new, so a full movie holds MAX_MOVIE_FRAMES frames.
constexpr int MAX_MOVIE_FRAMES = 65534;
constexpr int MAX_MOVIE_CHARACTERS = 65535;
// Characters kept free for one more slide: its photo, texts, sound, link and transition clips.
constexpr int SLIDE_CHARACTER_RESERVE = 2 * MAX_SLIDE_TEXTS + 64;

extern SWFMovie g_movie;
extern SWFButton g_movieLinkButton;
extern SWFButton g_navButtons[6];
extern std::vector<SWFButton> g_slideLinkButtons;
extern int g_curSlide;
extern int g_totalSlides;
extern bool g_slideHasSound;

// The photos of this build that could not be used (missing, unreadable, damaged): each was
// tried and told once, and a slide or transition clip that shows it again is left out untried.
extern std::set<std::string> g_unusablePhotos;

// Streams that parts of the build open for the kit (font and sound files) and that must stay
// open until the movie has been saved; the build closes them all after the save.
extern std::vector<FILE *> g_buildOpenFiles;

// One movie build. Its steps read and fill the globals above and g_fontUsageList (FontUsage.h);
// the build object owns what they hold while it lives. It starts with no buttons; its destructor,
// after the save or on any other way out of a build (an early return, an exception), closes the
// open files, destroys the buttons and the fonts, deletes the font files, drops the photo
// buffers and frees the movie with everything the kit made for it, leaving all of it empty
// for the next build. One build runs at a time.
class CSwfBuild {
public:
    CSwfBuild();
    ~CSwfBuild();
    CSwfBuild(const CSwfBuild &) = delete;
    CSwfBuild &operator=(const CSwfBuild &) = delete;
};

// Shows a builder message to the user. The application installs a message box; without one the
// message goes to standard error.
using BuilderMessageBox = std::function<void(const std::string &message)>;
void SetBuilderMessageBox(BuilderMessageBox box);
void ShowBuilderMessage(const std::string &message);

// Compiles an ActionScript text and adds it to the open frame of g_movie. A script that does not
// compile adds nothing (the compiler has reported it).
void AddMovieScript(const std::string &script);

// Frames that the main timeline of g_movie may still close, keeping room for the open one. The
// slide and transition frame loops stop here; BuildSlides then reports the cut and stops.
int MovieFramesLeft();
// New characters that may still be made (a transition drawing one mask per frame stops there),
// keeping the reserve for one more slide.
int MovieCharactersLeft();

// Outlines (x0, y0) to (x1, y1) in `shape`, drawn (x0,y0) (x1,y0) (x1,y1) (x0,y1) back to the
// start, with whatever fill is set on its right.
void DrawRectangle(SWFShape shape, double x0, double y0, double x1, double y1);
// Outlines the stage rectangle in `shape` (with whatever fill is set on its right).
void DrawStageRectangle(SWFShape shape);
// A new shape filling (x0, y0) to (x1, y1) with `color` (0x00BBGGRR) at `alpha`, outlined in the
// same colour at the thinnest width.
SWFShape NewFilledRectangle(std::uint32_t color, byte alpha, double x0, double y0, double x1, double y1);
// The stage filled with the movie's background colour.
SWFShape NewStageRectangle();
