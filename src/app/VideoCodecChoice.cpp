/*
 * Keeps one table row per video codec, pairing the text stored in the program's settings with the
 * name shown to the user. Saving writes a codec's setting text, loading matches the stored text
 * back to a row, and naming reads the same row.
 */
#include "app/VideoCodecChoice.h"

#include "app/Desktop.h"

namespace quillo::app {

namespace {

using exporter::VideoCodec;

const char kSettingKey[] = "Publish/VideoCodec";

struct CodecText {
    VideoCodec codec;
    const char *setting; // stable: written into the settings file
    const char *name;    // shown to the user
};

const CodecText kCodecTexts[] = {
    {VideoCodec::H264, "h264", "H.264"},
    {VideoCodec::Mpeg4Part2, "mpeg4", "MPEG-4 Part 2（Xvid）"},
};

const CodecText &TextsOf(VideoCodec codec)
{
    for (const CodecText &texts : kCodecTexts)
        if (texts.codec == codec)
            return texts;
    // A codec with no row falls back to the first row, so it is saved and named as H.264.
    return kCodecTexts[0];
}

} // namespace

VideoCodec SavedVideoCodec()
{
    const QString stored = ProgramSetting(kSettingKey, QString());
    // Matching is exact, so an empty or unknown stored value matches no row.
    for (const CodecText &texts : kCodecTexts)
        if (stored == QLatin1String(texts.setting))
            return texts.codec;
    return VideoCodec::H264;
}

void SaveVideoCodec(VideoCodec codec)
{
    ProgramSettings()->setValue(kSettingKey, QString::fromLatin1(TextsOf(codec).setting));
}

QString VideoCodecName(VideoCodec codec)
{
    return QString::fromUtf8(TextsOf(codec).name);
}

} // namespace quillo::app
