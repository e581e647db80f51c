// Bitmaps, clips, buttons, fonts, texts, sounds and actions through the kit's C API, each movie
// read back by our reader and by yaswfp.

#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <random>

#include "SwfTestSupport.h"
#include "platform/swfformat/RecordReader.h"
#include "platform/swfformat/TagCodes.h"
#include "platform/swfkit/ActionCompiler.h"
#include "platform/swfkit/KitObjects.h"
#include "platform/swfkit/ming.h"

using namespace quillo::swfformat;
using namespace swfkit_test;

namespace {

class SwfKitContent : public FreshKit {
protected:
    // Saves under a temp name, checks the count that save returns against the file on disk, lets
    // yaswfp read the same file, and returns our reader's flat tag list, in which level 0 is the
    // main timeline and level 1 the tags inside a sprite.
    std::vector<FlatTag> SaveAndRead(SWFMovie movie, const std::string &name, YaswfpResult *independent = nullptr)
    {
        const std::string path = TempPath(name);
        const int written = SWFMovie_save(movie, path.c_str());
        const std::vector<std::uint8_t> bytes = ReadFile(path);
        EXPECT_EQ(written, static_cast<int>(bytes.size()));
        const YaswfpResult result = RunYaswfp(path);
        EXPECT_TRUE(result.ok) << result.output;
        if (independent)
            *independent = result;
        return FlattenTags(bytes);
    }
};

// Keeps the tags with this code at this nesting level, in file order; the default level 0 leaves
// out sprite tags, so for example the sprite's DoAction is not mixed with the movie's.
std::vector<FlatTag> Of(const std::vector<FlatTag> &tags, TagCode code, int level = 0)
{
    std::vector<FlatTag> out;
    for (const FlatTag &t : tags)
        if (t.code == ToU16(code) && t.level == level)
            out.push_back(t);
    return out;
}

SWFBitmap BitmapOf(std::vector<std::uint8_t> &bytes)
{
    // The same decoding as the gallery's BitmapShape, but returns the bitmap itself, which is null
    // for bytes no decoder accepts.
    return newSWFBitmap_fromInput(newSWFInput_buffer(bytes.data(), static_cast<int>(bytes.size())));
}

std::vector<std::uint8_t> Inflate(const std::vector<std::uint8_t> &packed, std::size_t size)
{
    // Inflates into exactly size bytes; a zlib error or a shorter result fails the test, but the
    // zero-filled buffer is still returned.
    std::vector<std::uint8_t> out(size);
    uLongf length = size;
    EXPECT_EQ(uncompress(out.data(), &length, packed.data(), packed.size()), Z_OK);
    EXPECT_EQ(length, size);
    return out;
}

// A 2 x 2 24-bit BMP, rows bottom-up, padded to 4 bytes.
std::vector<std::uint8_t> MakeBmp()
{
    // 54 header bytes (a 14-byte file header and a 40-byte info header) plus 16 pixel bytes: each
    // row of 2 pixels takes 6 bytes and is padded to 8.
    std::vector<std::uint8_t> b(54 + 16, 0);
    auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    b[0] = 'B';
    b[1] = 'M';
    // File size 70, pixel data at offset 54, info header size 40, width and height 2, one plane,
    // 24 bits per pixel and an image size of 16.
    put32(2, static_cast<std::uint32_t>(b.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, 2);
    put32(22, 2);
    b[26] = 1;
    b[28] = 24;
    put32(34, 16);
    // i steps over the row starts 0 and 8 and p over the two 3-byte pixels in each row; the last 2
    // bytes of each row stay zero as padding.
    for (int i = 0; i < 16; i += 8) // every pixel blue-green-red 10, 20, 30
        for (int p = 0; p < 2; ++p) {
            b[54 + i + 3 * p] = 10;
            b[54 + i + 3 * p + 1] = 20;
            b[54 + i + 3 * p + 2] = 30;
        }
    return b;
}

struct JpegFrame {
    std::uint8_t marker;
    int width, height;
};

JpegFrame FrameOf(const std::vector<std::uint8_t> &jpeg)
{
    // Segments are walked from offset 2, just after the start-of-image marker; i + 9 < size keeps
    // bytes up to i + 8 in range for the frame header read below.
    for (std::size_t i = 2; i + 9 < jpeg.size();) {
        if (jpeg[i] != 0xFF)
            break;
        const std::uint8_t m = jpeg[i + 1];
        const std::size_t len = (jpeg[i + 2] << 8) | jpeg[i + 3];
        // Start-of-frame markers lie in C0..CF except C4, C8 and CC, which share that range but
        // are not frame headers; after the 2-byte length and the precision byte, the height is
        // big-endian at +5 and the width at +7.
        if (m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC)
            return {m, (jpeg[i + 7] << 8) | jpeg[i + 8], (jpeg[i + 5] << 8) | jpeg[i + 6]};
        // The length counts its own two bytes but not the marker's two, hence 2 + len to reach the
        // next segment.
        i += 2 + len;
    }
    // Gives marker 0 when no frame header is found, or when a byte other than 0xFF starts the next
    // segment.
    return {0, 0, 0};
}

} // namespace

TEST_F(SwfKitContent, BitmapsKeepBaselineJpegAndStoreOthersLosslessOrConverted)
{
    std::vector<std::uint8_t> baseline = MakeJpeg(16, 8, false);
    std::vector<std::uint8_t> progressive = MakeJpeg(16, 8, true);
    std::vector<std::uint8_t> opaquePng = MakePng(8, 8, false);
    std::vector<std::uint8_t> alphaPng = MakePng(8, 8, true);
    std::vector<std::uint8_t> bmp = MakeBmp();
    std::vector<std::uint8_t> grey = MakeJpeg(8, 8, false, 1);
    std::vector<std::uint8_t> cmyk = MakeJpeg(8, 8, false, 4);
    // Guards the input: if MakeJpeg did not produce a progressive file, the conversion checks
    // below would pass without converting anything.
    ASSERT_EQ(FrameOf(progressive).marker, 0xC2);

    SWFMovie movie = newSWFMovie();
    // The order of adding fixes the order of the five JPEG tags: baseline, progressive, BMP, grey
    // and CMYK; the two PNGs go to the lossless tags.
    for (auto *bytes : {&baseline, &progressive, &opaquePng, &alphaPng, &bmp, &grey, &cmyk}) {
        SWFBitmap bitmap = BitmapOf(*bytes);
        ASSERT_NE(bitmap, nullptr);
        SWFMovie_add(movie, (SWFBlock)newSWFShapeFromBitmap(bitmap, SWFFILL_CLIPPED_BITMAP));
    }
    EXPECT_TRUE(Messages::Errors().empty());
    YaswfpResult independent;
    const auto tags = SaveAndRead(movie, "bitmaps.swf", &independent);

    // Baseline colour and grey JPEGs as they were; progressive, BMP and CMYK (which players show
    // wrongly or not at all) converted to baseline colour JPEGs.
    const auto jpegs = Of(tags, TagCode::DefineBitsJpeg2);
    // Each DefineBitsJPEG2 body starts with the 2-byte character id, hence begin() + 2 before
    // comparing the image bytes.
    ASSERT_EQ(jpegs.size(), 5u);
    EXPECT_EQ(std::vector<std::uint8_t>(jpegs[0].body.begin() + 2, jpegs[0].body.end()), baseline);
    EXPECT_EQ(std::vector<std::uint8_t>(jpegs[3].body.begin() + 2, jpegs[3].body.end()), grey);
    const std::vector<std::uint8_t> fromCmyk(jpegs[4].body.begin() + 2, jpegs[4].body.end());
    EXPECT_NE(fromCmyk, cmyk);
    EXPECT_EQ(FrameOf(fromCmyk).marker, 0xC0);
    const std::vector<std::uint8_t> converted(jpegs[1].body.begin() + 2, jpegs[1].body.end());
    const JpegFrame frame = FrameOf(converted);
    EXPECT_EQ(frame.marker, 0xC0);
    // The converted progressive image keeps its 16 x 8 size.
    EXPECT_EQ(frame.width, 16);
    EXPECT_EQ(frame.height, 8);
    // jpegs[2] is the BMP, which must also come out as a baseline JPEG.
    EXPECT_EQ(FrameOf(std::vector<std::uint8_t>(jpegs[2].body.begin() + 2, jpegs[2].body.end())).marker, 0xC0);

    // Opaque PNG: 32-bit pixels 0, R, G, B.
    const auto lossless = Of(tags, TagCode::DefineBitsLossless);
    ASSERT_EQ(lossless.size(), 1u);
    RecordReader r1(lossless[0].body);
    const DefineBitsLosslessTag opaque = r1.ReadDefineBitsLossless(1);
    EXPECT_EQ(opaque.format, 5);
    EXPECT_EQ(opaque.width, 8);
    // 8 x 8 pixels at 4 bytes each: 256 bytes once inflated.
    const auto opaquePixels = Inflate(opaque.zlibData, 8 * 8 * 4);
    EXPECT_EQ(std::vector<std::uint8_t>(opaquePixels.begin(), opaquePixels.begin() + 4),
              (std::vector<std::uint8_t>{0, 200, 100, 20}));

    // PNG with alpha: A, R, G, B premultiplied: (0, 0, 0, 0) where transparent and
    // 128 * (200, 100, 20) / 255 = (100, 50, 10) at half alpha; the centre stays opaque.
    const auto lossless2 = Of(tags, TagCode::DefineBitsLossless2);
    ASSERT_EQ(lossless2.size(), 1u);
    RecordReader r2(lossless2[0].body);
    const DefineBitsLosslessTag alpha = r2.ReadDefineBitsLossless(2);
    const auto pixels = Inflate(alpha.zlibData, 8 * 8 * 4);
    auto pixel = [&](int x, int y) {
        const std::size_t at = 4 * (static_cast<std::size_t>(y) * 8 + x);
        return std::vector<std::uint8_t>(pixels.begin() + at, pixels.begin() + at + 4);
    };
    EXPECT_EQ(pixel(0, 0), (std::vector<std::uint8_t>{0, 0, 0, 0}));
    EXPECT_EQ(pixel(1, 0), (std::vector<std::uint8_t>{128, 100, 50, 10}));
    EXPECT_EQ(pixel(4, 4), (std::vector<std::uint8_t>{255, 200, 100, 20}));

    // The bitmap shapes: clipped fill, one bitmap pixel to one stage pixel (scale 20.0), a
    // rectangle of the bitmap's size.
    const auto shapes = Of(tags, TagCode::DefineShape);
    ASSERT_EQ(shapes.size(), 7u);
    RecordReader rs(shapes[0].body);
    const DefineShapeTag shape = rs.ReadDefineShape(1);
    // 16 x 8 pixels at 20 twips per pixel give 320 x 160; the Rect holds xmin, xmax, ymin and ymax
    // in that order.
    EXPECT_EQ(shape.bounds, (Rect{0, 320, 0, 160}));
    ASSERT_EQ(shape.shape.styles.fills.size(), 1u);
    const FillStyle &fill = shape.shape.styles.fills[0];
    EXPECT_EQ(fill.type, FillClippedBitmap);
    // The baseline JPEG is the first character defined, so its shape fills with bitmap id 1.
    EXPECT_EQ(fill.bitmapId, 1);
    EXPECT_EQ(fill.matrix, (Matrix{0x140000, 0x140000, 0, 0, 0, 0}));
    // yaswfp must count the same five JPEG tags as our reader.
    EXPECT_EQ(independent.Count("DefineBitsJPEG2"), 5);
}

TEST_F(SwfKitContent, BytesNoDecoderAcceptsGiveNullAndAnError)
{
    std::vector<std::uint8_t> garbage = {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'};
    std::vector<std::uint8_t> cutPng = MakePng(8, 8, false);
    // Cut to 20 bytes, the PNG keeps its 8-byte signature but loses most of its header, and it
    // must still be rejected with the same error text as plain garbage.
    cutPng.resize(20);
    for (auto *bytes : {&garbage, &cutPng}) {
        // Messages are cleared each round, so the count of exactly one error belongs to this input
        // alone.
        Messages::Clear();
        EXPECT_EQ(BitmapOf(*bytes), nullptr);
        ASSERT_EQ(Messages::Errors().size(), 1u);
        EXPECT_NE(Messages::Errors()[0].find("Unrecognised file type"), std::string::npos) << Messages::Errors()[0];
    }
    Messages::Clear();
    // A null buffer of length 0 also gives a null bitmap and one error.
    EXPECT_EQ(newSWFBitmap_fromInput(newSWFInput_buffer(nullptr, 0)), nullptr);
    EXPECT_EQ(Messages::Errors().size(), 1u);
    // A null bitmap passed on gives a null shape.
    EXPECT_EQ(newSWFShapeFromBitmap(nullptr, SWFFILL_CLIPPED_BITMAP), nullptr);
}

TEST_F(SwfKitContent, ClipsHoldFramesLabelsActionsAndSounds)
{
    // An ID3 tag whose syncsafe size 5 covers the five bytes 1 to 5, followed by two stray bytes
    // before the first frame; none of these bytes may reach the sound data.
    std::vector<std::uint8_t> mp3 = {'I', 'D', '3', 3, 0, 0, 0, 0, 0, 5, 1, 2, 3, 4, 5, 0x00, 0x12};
    const auto frame1 = MakeMp3Frame(false), frame2 = MakeMp3Frame(true);
    mp3.insert(mp3.end(), frame1.begin(), frame1.end());
    mp3.insert(mp3.end(), frame2.begin(), frame2.end());
    mp3.insert(mp3.end(), frame1.begin(), frame1.begin() + 100); // a cut frame at the end
    const std::string mp3Path = TempPath("sound.mp3");
    {
        std::FILE *f = std::fopen(mp3Path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(mp3.data(), 1, mp3.size(), f);
        std::fclose(f);
    }
    std::FILE *soundFile = std::fopen(mp3Path.c_str(), "rb");
    ASSERT_NE(soundFile, nullptr);

    SWFMovieClip clip = newSWFMovieClip();
    SWFMovieClip_add(clip, (SWFBlock)compileSWFActionCode("stop();"));
    SWFMovieClip_nextFrame(clip);
    SWFSound sound = newSWFSound(soundFile, SWF_SOUND_MP3_COMPRESSED | SWF_SOUND_44KHZ | SWF_SOUND_16BITS | SWF_SOUND_STEREO);
    // Frame 2 stops the sound; frame 3 starts it, allowing one instance at a time, looping 9999
    // times.
    SWFMovieClip_stopSound(clip, sound);
    SWFMovieClip_labelFrame(clip, "snd_off");
    SWFMovieClip_nextFrame(clip);
    SWFSoundInstance instance = SWFMovieClip_startSound(clip, sound);
    SWFSoundInstance_setNoMultiple(instance);
    SWFSoundInstance_setLoopCount(instance, 9999);
    SWFMovieClip_labelFrame(clip, "snd_on");
    SWFMovieClip_nextFrame(clip);

    SWFMovie movie = newSWFMovie();
    SWFDisplayItem item = SWFMovie_add(movie, (SWFBlock)clip);
    SWFDisplayItem_setName(item, "snd_mc");
    // The movie's one-frame script sends the clip named snd_mc to its snd_on frame.
    SWFMovie_add(movie, (SWFBlock)compileSWFActionCode("_root.snd_mc.gotoAndPlay('snd_on');"));
    SWFMovie_nextFrame(movie);
    YaswfpResult independent;
    const auto tags = SaveAndRead(movie, "clip.swf", &independent);
    // The sound file is kept open until after the save and closed only then.
    std::fclose(soundFile);
    EXPECT_TRUE(Messages::Errors().empty());

    // The sound is defined before the sprite that starts it: 2 whole frames, 2 x 1152 samples.
    const auto sounds = Of(tags, TagCode::DefineSound);
    ASSERT_EQ(sounds.size(), 1u);
    RecordReader rd(sounds[0].body);
    const DefineSoundTag defined = rd.ReadDefineSound();
    EXPECT_EQ(defined.id, 1);
    EXPECT_EQ(defined.format, 0x2F);
    // Two whole frames of 1152 samples give 2304; the 100-byte cut frame at the end adds nothing.
    EXPECT_EQ(defined.sampleCount, 2304u);
    // SWF MP3 sound data starts with a 16-bit seek-sample count, which is zero here, followed by
    // the two whole frames only.
    std::vector<std::uint8_t> data = {0, 0};
    data.insert(data.end(), frame1.begin(), frame1.end());
    data.insert(data.end(), frame2.begin(), frame2.end());
    EXPECT_EQ(defined.data, data);

    const std::vector<std::uint16_t> inner = [&] {
        std::vector<std::uint16_t> codes;
        for (const FlatTag &t : tags)
            if (t.level == 1)
                codes.push_back(t.code);
        return codes;
    }();
    using TC = TagCode;
    // Inside the sprite each frame's label comes before its StartSound, even though stopSound was
    // called before labelFrame in frame 2.
    EXPECT_EQ(inner, (std::vector<std::uint16_t>{ToU16(TC::DoAction), ToU16(TC::ShowFrame), ToU16(TC::FrameLabel),
                                                 ToU16(TC::StartSound), ToU16(TC::ShowFrame), ToU16(TC::FrameLabel),
                                                 ToU16(TC::StartSound), ToU16(TC::ShowFrame), ToU16(TC::End)}));
    const auto starts = Of(tags, TagCode::StartSound, 1);
    // starts[0] is frame 2's stop and starts[1] is frame 3's start; both refer to sound id 1.
    RecordReader stop(starts[0].body), start(starts[1].body);
    SoundInfo stopInfo;
    stopInfo.syncStop = true;
    EXPECT_EQ(stop.ReadStartSound(), (StartSoundTag{1, stopInfo}));
    SoundInfo startInfo;
    startInfo.syncNoMultiple = true;
    startInfo.loopCount = 9999;
    EXPECT_EQ(start.ReadStartSound(), (StartSoundTag{1, startInfo}));
    const auto labels = Of(tags, TagCode::FrameLabel, 1);
    // Labels are stored as null-terminated strings; labels[0] is snd_off, and labels[1] is checked
    // here.
    EXPECT_EQ(labels[1].body, (std::vector<std::uint8_t>{'s', 'n', 'd', '_', 'o', 'n', 0}));

    const auto sprites = Of(tags, TagCode::DefineSprite);
    ASSERT_EQ(sprites.size(), 1u);
    // A sprite body is a 2-byte id followed by a little-endian frame count, so byte 2 is its low
    // byte.
    EXPECT_EQ(sprites[0].body[2], 3); // frame count
    // The DoAction carries exactly what the compiler makes of the script.
    std::string error;
    const auto compiled = quillo::swfkit::CompileActionScript("_root.snd_mc.gotoAndPlay('snd_on');", error);
    ASSERT_TRUE(compiled);
    // The level-0 DoAction is the movie's script, not the sprite's stop, and it must equal the
    // compiler's output byte for byte.
    EXPECT_EQ(Of(tags, TagCode::DoAction)[0].body, *compiled);
    EXPECT_EQ(independent.Count("DefineSprite"), 1);
}

TEST_F(SwfKitContent, ButtonsHoldShapesPerStateAndActionsPerCondition)
{
    auto circle = [](byte grey) {
        SWFShape s = newSWFShape();
        SWFShape_setRightFill(s, SWFShape_addSolidFill(s, grey, grey, grey, 255));
        SWFShape_movePenTo(s, 16, 16);
        SWFShape_drawCircle(s, 12);
        return s;
    };
    SWFButton button = newSWFButton();
    SWFShape hit = circle(0);
    SWFShape up = circle(0x40);
    SWFButton_addShape(button, (SWFCharacter)hit, SWFBUTTON_HIT);
    SWFButton_addShape(button, (SWFCharacter)up, SWFBUTTON_UP | SWFBUTTON_DOWN);
    SWFButton_addShape(button, (SWFCharacter)circle(0x80), SWFBUTTON_OVER);
    SWFButton_addAction(button, compileSWFActionCode("_root.stop();_root.bRun=0;"), SWFBUTTON_MOUSEDOWN);
    SWFButton_addAction(button, compileSWFActionCode("if(_root.bRun==0)gotoAndstop('PlayFrame');"), SWFBUTTON_MOUSEUP);
    SWFMovieClip clip = newSWFMovieClip();
    SWFMovieClip_add(clip, (SWFBlock)button);
    SWFMovieClip_nextFrame(clip);
    SWFMovie movie = newSWFMovie();
    SWFMovie_add(movie, (SWFBlock)clip);
    SWFMovie_nextFrame(movie);
    YaswfpResult independent;
    const auto tags = SaveAndRead(movie, "button.swf", &independent);

    const auto buttons = Of(tags, TagCode::DefineButton2);
    ASSERT_EQ(buttons.size(), 1u);
    RecordReader r(buttons[0].body);
    const DefineButton2Tag tag = r.ReadDefineButton2();
    // The three shapes take ids 1 to 3 in the order they were added, and the button comes next.
    EXPECT_EQ(tag.id, 4); // after its three shapes
    ASSERT_EQ(tag.characters.size(), 3u);
    // Records follow the order of addShape, each carrying its state flags and the id of its shape.
    EXPECT_EQ(tag.characters[0], (ButtonRecord{ButtonStateHitTest, 1, 1, {}, {}}));
    EXPECT_EQ(tag.characters[1], (ButtonRecord{ButtonStateUp | ButtonStateDown, 2, 2, {}, {}}));
    EXPECT_EQ(tag.characters[2], (ButtonRecord{ButtonStateOver, 3, 3, {}, {}}));
    ASSERT_EQ(tag.actions.size(), 2u);
    // MOUSEDOWN is written as the over-up to over-down transition, and MOUSEUP as the reverse.
    EXPECT_EQ(tag.actions[0].conditions, CondOverUpToOverDown);
    EXPECT_EQ(tag.actions[1].conditions, CondOverDownToOverUp);
    std::string error;
    // Only the first action's bytes are compared with the compiler's output.
    EXPECT_EQ(tag.actions[0].actions, *quillo::swfkit::CompileActionScript("_root.stop();_root.bRun=0;", error));
    EXPECT_EQ(independent.Count("DefineButton2"), 1);
    destroySWFButton(button); // before the rest is collected, as the builder does
}

TEST_F(SwfKitContent, TextsLayOutGlyphsWithAdvancesAndKerning)
{
    const std::string fdbPath = TempPath("block.fdb");
    {
        // A font with glyphs A, V and Z and a kerning of -80 for A followed by V.
        const auto fdb = MakeFdb("AVZ", {{'A', 'V', -80}});
        std::FILE *f = std::fopen(fdbPath.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(fdb.data(), 1, fdb.size(), f);
        std::fclose(f);
    }
    std::FILE *f = std::fopen(fdbPath.c_str(), "rb");
    SWFFont font = loadSWFFontFromFile(f);
    std::fclose(f);
    ASSERT_NE(font, nullptr);

    // Height 51.2 px is 1024 twips: one twip per font unit. A advances 600 less the kerning 80,
    // Q is not in the font and is left out, V and Z advance 600.
    SWFText text = newSWFText();
    SWFText_setFont(text, font);
    // 51.2 pixels times 20 twips per pixel is 1024 twips.
    SWFText_setHeight(text, 51.2f);
    SWFText_setColor(text, 255, 0, 0, 255);
    SWFText_addString(text, "AVQ", nullptr);
    // Both strings end up in the same single record, so Z continues right after V without a new
    // origin.
    SWFText_addString(text, "Z", nullptr);
    SWFMovie movie = newSWFMovie();
    SWFDisplayItem item = SWFMovie_add(movie, (SWFBlock)text);
    SWFDisplayItem_move(item, 5, 25);
    SWFMovie_nextFrame(movie);
    YaswfpResult independent;
    const auto tags = SaveAndRead(movie, "text.swf", &independent);

    const auto fonts = Of(tags, TagCode::DefineFont2);
    const auto texts = Of(tags, TagCode::DefineText2);
    ASSERT_EQ(fonts.size(), 1u);
    ASSERT_EQ(texts.size(), 1u);
    RecordReader rt(texts[0].body);
    const DefineTextTag tag = rt.ReadDefineText(2);
    // The font is defined first and takes id 1, so the text gets id 2.
    EXPECT_EQ(tag.id, 2);
    ASSERT_EQ(tag.records.size(), 1u);
    const TextRecord &record = tag.records[0];
    EXPECT_EQ(record.fontId, 1);
    EXPECT_EQ(record.height, 1024);
    EXPECT_EQ(record.color, (Rgba{255, 0, 0, 255}));
    // The advances add up so that Z starts at 520 + 600 = 1120, which is why the bounds' right
    // edge below is 1120 plus Z's ink end of 540, while the left edge is A's ink start at 60.
    EXPECT_EQ(record.glyphs, (std::vector<GlyphEntry>{{0, 520}, {1, 600}, {2, 600}}));
    // The block glyphs span x 60..540 and y -700..0 of their em square.
    EXPECT_EQ(tag.bounds, (Rect{60, 1120 + 540, -700, 0}));
    // The font tag is the file's body after the magic, behind the id.
    RecordReader rf(fonts[0].body);
    const DefineFont2Tag definedFont = rf.ReadDefineFont2();
    // The code table lists only the characters the font holds; Q never appears.
    EXPECT_EQ(definedFont.codes, (std::vector<std::uint16_t>{'A', 'V', 'Z'}));
    EXPECT_EQ(independent.Count("DefineFont2"), 1);
    EXPECT_EQ(independent.Count("DefineText2"), 1);
    EXPECT_EQ(independent.frameCount, 1);
}

TEST_F(SwfKitContent, DamagedFontFilesGiveNullAndAnError)
{
    auto good = MakeFdb("AB");
    // The damaged inputs are an empty file, the magic alone, a wrong magic, and a valid file cut
    // in half.
    std::vector<std::vector<std::uint8_t>> bad = {{}, {'f', 'd', 'b'}, {'x', 'd', 'b', ' ', 0x84}};
    bad.push_back(good);
    bad.back().resize(good.size() / 2);
    for (const auto &bytes : bad) {
        Messages::Clear();
        std::FILE *f = std::tmpfile();
        ASSERT_NE(f, nullptr);
        // Nothing is written for empty input, and the stream is rewound so that the loader reads
        // from the start.
        if (!bytes.empty())
            std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::rewind(f);
        EXPECT_EQ(loadSWFFontFromFile(f), nullptr);
        // Each damaged file must give exactly one error, not several.
        EXPECT_EQ(Messages::Errors().size(), 1u);
        std::fclose(f);
    }
}

TEST_F(SwfKitContent, ScriptsThatDoNotCompileGiveNullAndTheirPosition)
{
    // The condition lacks its closing parenthesis, so compiling fails with one non-empty message.
    EXPECT_EQ(compileSWFActionCode("if(_root.x==1{stop();}"), nullptr);
    ASSERT_EQ(Messages::Errors().size(), 1u);
    EXPECT_FALSE(Messages::Errors()[0].empty());
    Messages::Clear();
    // A valid call with two string arguments compiles and reports nothing.
    EXPECT_NE(compileSWFActionCode("getURL('http://example.com/','_blank');"), nullptr);
    EXPECT_TRUE(Messages::Errors().empty());
}

TEST(Mp3Frames, TagsJunkAndCutFramesAreLeftOut)
{
    const auto a = MakeMp3Frame(false), b = MakeMp3Frame(true);
    std::vector<std::uint8_t> bytes = {'x', 0xFF, 0xFB}; // junk, a false sync
    bytes.insert(bytes.end(), a.begin(), a.end());
    bytes.insert(bytes.end(), b.begin(), b.end());
    // A cut copy of a follows the two whole frames; it must be dropped.
    bytes.insert(bytes.end(), a.begin(), a.begin() + 416);
    const auto frames = quillo::swfkit::ExtractMp3Frames(bytes);
    EXPECT_EQ(frames.frameCount, 2);
    EXPECT_EQ(frames.sampleCount, 2304u);
    // Only the two whole frames are kept, 835 bytes; the junk byte, the false sync and the cut
    // tail add nothing.
    EXPECT_EQ(frames.data.size(), 417u + 418u);
    EXPECT_EQ(quillo::swfkit::ExtractMp3Frames({}).frameCount, 0);

    // A header that no other follows, as other data (a WAV or AAC file) holds by chance, is no
    // frame; frames in step after it are.
    std::vector<std::uint8_t> other(200, 0x12);
    other.insert(other.end(), a.begin(), a.end());
    other.resize(other.size() + 300, 0x12);
    // A single frame among filler, with no header right after it, is not taken.
    EXPECT_EQ(quillo::swfkit::ExtractMp3Frames(other).frameCount, 0);
    other.insert(other.end(), b.begin(), b.end());
    other.insert(other.end(), a.begin(), a.end());
    // Once b and a follow the filler, those two count as frames, while the earlier lone a still
    // does not.
    EXPECT_EQ(quillo::swfkit::ExtractMp3Frames(other).frameCount, 2);

    // Random bytes with sync words sprinkled in: whatever is taken is whole frames.
    std::mt19937 random(7);
    // The fixed seed 7 makes every round repeat the same input, so a failure can be reproduced.
    for (int round = 0; round < 200; ++round) {
        // Up to 2999 bytes, each 0xFF with about a one-in-three chance, so sync words turn up
        // often.
        std::vector<std::uint8_t> noise(random() % 3000);
        for (auto &b : noise)
            b = random() % 3 == 0 ? 0xFF : static_cast<std::uint8_t>(random());
        const auto found = quillo::swfkit::ExtractMp3Frames(noise);
        // The extracted data can never be longer than the input.
        EXPECT_LE(found.data.size(), noise.size());
        // 1152 samples for an MPEG-1 frame, 576 for the others.
        EXPECT_GE(found.sampleCount, 576u * found.frameCount);
        // Every taken frame adds either 576 or 1152 samples, so the total lies between those
        // bounds times the frame count and is a multiple of 576.
        EXPECT_LE(found.sampleCount, 1152u * found.frameCount);
        EXPECT_EQ(found.sampleCount % 576, 0u);
    }
}
