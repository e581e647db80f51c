#pragma once
// The SWF writing kit's public API: libming's function names and parameter lists, writing
// SWF version 5. Handles are pointers to kit objects; every character type converts to SWFBlock
// (and to SWFCharacter) with a C-style cast, which here is a plain upcast. Lengths are stage
// pixels; the kit scales them by 20 into twips.

#include <cstdio>
#include <vector>

#include "platform/swfformat/FormatConstants.h"

typedef unsigned char byte;

// Handle types. The kit's objects derive from these shells; callers never look inside.
struct SWFBlock_s {
    virtual ~SWFBlock_s() = default;

protected:
    SWFBlock_s() = default;
};
struct SWFCharacter_s : SWFBlock_s {};
struct SWFShape_s : SWFCharacter_s {};
struct SWFBitmap_s : SWFCharacter_s {};
struct SWFMovieClip_s : SWFCharacter_s {};
struct SWFButton_s : SWFCharacter_s {};
struct SWFText_s : SWFCharacter_s {};
struct SWFFont_s : SWFBlock_s {};
struct SWFSound_s : SWFBlock_s {};
struct SWFAction_s : SWFBlock_s {};
struct SWFFill_s;
struct SWFInput_s;
struct SWFDisplayItem_s;
struct SWFMovie_s;
struct SWFSoundInstance_s;

typedef SWFBlock_s *SWFBlock;
typedef SWFCharacter_s *SWFCharacter;
typedef SWFShape_s *SWFShape;
typedef SWFBitmap_s *SWFBitmap;
typedef SWFMovieClip_s *SWFMovieClip;
typedef SWFButton_s *SWFButton;
typedef SWFText_s *SWFText;
typedef SWFFont_s *SWFFont;
typedef SWFSound_s *SWFSound;
typedef SWFAction_s *SWFAction;
typedef SWFFill_s *SWFFill;
typedef SWFInput_s *SWFInput;
typedef SWFDisplayItem_s *SWFDisplayItem;
typedef SWFMovie_s *SWFMovie;
typedef SWFSoundInstance_s *SWFSoundInstance;

typedef void (*SWFMsgFunc)(const char *msg, ...);

// Button states and events.
enum {
    SWFBUTTON_UP = quillo::swfformat::ButtonStateUp,
    SWFBUTTON_OVER = quillo::swfformat::ButtonStateOver,
    SWFBUTTON_DOWN = quillo::swfformat::ButtonStateDown,
    SWFBUTTON_HIT = quillo::swfformat::ButtonStateHitTest,
};
enum {
    SWFBUTTON_MOUSEDOWN = quillo::swfformat::CondOverUpToOverDown,
    SWFBUTTON_MOUSEUP = quillo::swfformat::CondOverDownToOverUp,
};

// Fill kinds for newSWFShapeFromBitmap.
enum {
    SWFFILL_TILED_BITMAP = quillo::swfformat::FillRepeatingBitmap,
    SWFFILL_CLIPPED_BITMAP = quillo::swfformat::FillClippedBitmap,
};

// Sound format byte (DefineSound flags): format, rate, size, channels.
enum {
    SWF_SOUND_MP3_COMPRESSED = quillo::swfformat::SoundFormatMp3,
    SWF_SOUND_5KHZ = quillo::swfformat::SoundRate5kHz,
    SWF_SOUND_11KHZ = quillo::swfformat::SoundRate11kHz,
    SWF_SOUND_22KHZ = quillo::swfformat::SoundRate22kHz,
    SWF_SOUND_44KHZ = quillo::swfformat::SoundRate44kHz,
    SWF_SOUND_8BITS = quillo::swfformat::SoundSamples8Bit,
    SWF_SOUND_16BITS = quillo::swfformat::SoundSamples16Bit,
    SWF_SOUND_MONO = quillo::swfformat::SoundMono,
    SWF_SOUND_STEREO = quillo::swfformat::SoundStereo,
};

int Ming_init(void);
void Ming_useSWFVersion(int version);
SWFMsgFunc Ming_setWarnFunction(SWFMsgFunc func);
SWFMsgFunc Ming_setErrorFunction(SWFMsgFunc func);
// Frees every object the kit still owns.
void Ming_collectGarbage(void);
// How many objects (shapes, bitmaps, clips, buttons, texts, fonts, sounds, actions) the kit
// holds: at least as many as the character ids a movie saved now needs. An SWF file has room
// for 65535 characters; a movie with more cannot be saved.
int Ming_getBlockCount(void);

SWFMovie newSWFMovie(void);
void SWFMovie_setDimension(SWFMovie movie, float width, float height);
void SWFMovie_setRate(SWFMovie movie, float rate);
void SWFMovie_setBackground(SWFMovie movie, byte r, byte g, byte b);
SWFDisplayItem SWFMovie_add(SWFMovie movie, SWFBlock block);
void SWFMovie_remove(SWFMovie movie, SWFDisplayItem item);
void SWFMovie_nextFrame(SWFMovie movie);
// Frames closed so far by SWFMovie_nextFrame (the open frame not counted). An SWF file holds at
// most 65535 frames; a movie with more cannot be saved.
int SWFMovie_getFrameCount(SWFMovie movie);
void SWFMovie_labelFrame(SWFMovie movie, const char *label);
// Bytes written, or -1 (with a message through the error function).
int SWFMovie_save(SWFMovie movie, const char *filename);
// The words of SWFMovie_save's message when the file cannot be written whole (most often a full
// disk), for a host that tells the failure of another file of the movie in the same words.
inline constexpr const char *kMovieFileNotWrittenMessage = "cannot write the movie file (disk full?)";

SWFMovieClip newSWFMovieClip(void);
SWFDisplayItem SWFMovieClip_add(SWFMovieClip clip, SWFBlock block);
void SWFMovieClip_remove(SWFMovieClip clip, SWFDisplayItem item);
void SWFMovieClip_nextFrame(SWFMovieClip clip);
void SWFMovieClip_labelFrame(SWFMovieClip clip, const char *label);
SWFSoundInstance SWFMovieClip_startSound(SWFMovieClip clip, SWFSound sound);
void SWFMovieClip_stopSound(SWFMovieClip clip, SWFSound sound);

SWFShape newSWFShape(void);
SWFFill SWFShape_addSolidFill(SWFShape shape, byte r, byte g, byte b, byte a);
void SWFShape_setLine(SWFShape shape, unsigned short width, byte r, byte g, byte b, byte a);
void SWFShape_setRightFill(SWFShape shape, SWFFill fill);
void SWFShape_setLeftFill(SWFShape shape, SWFFill fill);
void SWFShape_movePenTo(SWFShape shape, double x, double y);
void SWFShape_drawLineTo(SWFShape shape, double x, double y);
// A circle of radius r around the pen.
void SWFShape_drawCircle(SWFShape shape, double r);

SWFInput newSWFInput_buffer(unsigned char *buffer, int length);
// The same for bytes that the input takes over (no copy); the caller keeps nothing.
SWFInput newSWFInput_takeBuffer(std::vector<unsigned char> buffer);
SWFBitmap newSWFBitmap_fromInput(SWFInput input);
// The same for a bitmap that the movie never shows larger than `largestScale` stage units per
// bitmap pixel: the kit may store it with fewer pixels (its shapes keep its own size).
SWFBitmap newSWFBitmap_fromInputAtScale(SWFInput input, double largestScale);
SWFShape newSWFShapeFromBitmap(SWFBitmap bitmap, int flag);

void SWFDisplayItem_setDepth(SWFDisplayItem item, int depth);
void SWFDisplayItem_setName(SWFDisplayItem item, const char *name);
// Clip depth: the item masks the depths above it up to this level.
void SWFDisplayItem_setMaskLevel(SWFDisplayItem item, int level);
void SWFDisplayItem_moveTo(SWFDisplayItem item, double x, double y);
void SWFDisplayItem_move(SWFDisplayItem item, double dx, double dy);
// Multiplies the current scale.
void SWFDisplayItem_scale(SWFDisplayItem item, double xScale, double yScale);
// Adds to the current rotation, in degrees.
void SWFDisplayItem_rotate(SWFDisplayItem item, double degrees);
void SWFDisplayItem_setColorMult(SWFDisplayItem item, float r, float g, float b, float a);

SWFButton newSWFButton(void);
void destroySWFButton(SWFButton button);
void SWFButton_addShape(SWFButton button, SWFCharacter character, byte flags);
void SWFButton_addAction(SWFButton button, SWFAction action, int flags);

// NULL, with a message naming the position through the error function, when it does not compile.
SWFAction compileSWFActionCode(const char *script);

SWFFont loadSWFFontFromFile(FILE *file);
void destroySWFFont(SWFFont font);
SWFText newSWFText(void);
void SWFText_setFont(SWFText text, SWFFont font);
void SWFText_setHeight(SWFText text, float height);
void SWFText_setColor(SWFText text, byte r, byte g, byte b, byte a);
void SWFText_addString(SWFText text, const char *utf8, int *advance);

// An MP3 sound; its frames are read from the file when the movie is saved.
SWFSound newSWFSound(FILE *file, byte flags);
void SWFSoundInstance_setNoMultiple(SWFSoundInstance instance);
void SWFSoundInstance_setLoopCount(SWFSoundInstance instance, int count);
