#pragma once
// Helpers of the tests of slide texts, sound clips, the navigation bar and the preloader: a
// movie description around them, their font files in a scratch temporary folder, MP3 files
// made of hand-built frames, and the project's record reader on the characters of a built SWF.

#include "BuilderTestSupport.h"

#include "platform/swfformat/RecordReader.h"
#include "platform/swfformat/SwfFile.h"
#include "platform/tempdir/RunTempFolder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace extrastest {

using swftest::Bytes;

// Points TMPDIR at a folder of its own while it lives, and has the run's temporary folder (the
// builder's font files) made anew inside it.
class ScopedTempFolder {
public:
    explicit ScopedTempFolder(const std::string &folder)
    {
        if (const char *old = std::getenv("TMPDIR"))
            m_old = old;
        std::filesystem::create_directories(folder);
        quillo::RemoveRunTempFolder();
        setenv("TMPDIR", folder.c_str(), 1);
        m_run = quillo::RunTempFolder();
    }
    ~ScopedTempFolder()
    {
        quillo::RemoveRunTempFolder();
        if (m_old)
            setenv("TMPDIR", m_old->c_str(), 1);
        else
            unsetenv("TMPDIR");
    }
    ScopedTempFolder(const ScopedTempFolder &) = delete;
    ScopedTempFolder &operator=(const ScopedTempFolder &) = delete;

    // The run's temporary folder, ending in '/'.
    const std::string &Path() const { return m_run; }

    // The font files left in the folder.
    std::vector<std::string> FontFiles() const
    {
        std::vector<std::string> out;
        for (const auto &entry : std::filesystem::directory_iterator(m_run))
            if (entry.path().extension() == ".fdb")
                out.push_back(entry.path().filename().string());
        return out;
    }

private:
    std::string m_run;
    std::optional<std::string> m_old;
};

// `count` MPEG-1 Layer III frames of 128 kbit/s at 44.1 kHz (417 bytes each, silent data).
inline void WriteMp3(const std::string &path, bool stereo = true, int count = 40)
{
    std::ofstream out(path, std::ios::binary);
    for (int i = 0; i < count; ++i) {
        Bytes frame(417, 0);
        frame[0] = 0xFF;
        frame[1] = 0xFB;
        frame[2] = 0x90;
        frame[3] = stereo ? 0x00 : 0xC0;
        out.write(reinterpret_cast<const char *>(frame.data()), static_cast<std::streamsize>(frame.size()));
    }
}

// A character's tag body with an id in front, as the record reader takes it.
inline Bytes WithId(const Bytes &body)
{
    Bytes out{1, 0};
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

inline quillo::swfformat::DefineTextTag ReadText(const swftest::Character &c)
{
    const Bytes body = WithId(c.body);
    quillo::swfformat::RecordReader reader(body);
    return reader.ReadDefineText(c.tag == 33 ? 2 : 1);
}

inline quillo::swfformat::DefineFont2Tag ReadFont(const swftest::Character &c)
{
    const Bytes body = WithId(c.body);
    quillo::swfformat::RecordReader reader(body);
    return reader.ReadDefineFont2();
}

inline quillo::swfformat::DefineShapeTag ReadShape(const swftest::Character &c)
{
    const Bytes body = WithId(c.body);
    quillo::swfformat::RecordReader reader(body);
    return reader.ReadDefineShape(c.tag == 2 ? 1 : c.tag == 22 ? 2 : 3);
}

inline quillo::swfformat::DefineButton2Tag ReadButton(const swftest::Character &c)
{
    const Bytes body = WithId(c.body);
    quillo::swfformat::RecordReader reader(body);
    return reader.ReadDefineButton2();
}

// A shape's outline as runs of points in pixels: each run starts at a pen move and follows the
// straight edges after it; `fill` is the right-hand fill style index in force (0 for none).
struct PenRun {
    std::uint32_t fill = 0;
    std::vector<std::pair<double, double>> points;
};

inline std::vector<PenRun> PenRuns(const quillo::swfformat::DefineShapeTag &shape)
{
    std::vector<PenRun> runs;
    std::int32_t x = 0, y = 0;
    std::uint32_t fill = 0;
    auto pixels = [&] { return std::pair{x / 20.0, y / 20.0}; };
    for (const auto &record : shape.shape.records) {
        if (const auto *change = std::get_if<quillo::swfformat::StyleChangeRecord>(&record)) {
            if (change->fillStyle1)
                fill = *change->fillStyle1;
            if (change->moveTo) {
                x = change->moveTo->x, y = change->moveTo->y;
                runs.push_back({fill, {pixels()}});
            }
        } else if (const auto *line = std::get_if<quillo::swfformat::StraightEdgeRecord>(&record)) {
            x += line->dx, y += line->dy;
            if (!runs.empty())
                runs.back().points.push_back(pixels());
        } else if (const auto *curve = std::get_if<quillo::swfformat::CurvedEdgeRecord>(&record)) {
            x += curve->controlDx + curve->anchorDx, y += curve->controlDy + curve->anchorDy;
        }
    }
    return runs;
}

// The StartSound tags of a sprite, frame by frame.
inline std::vector<std::vector<quillo::swfformat::StartSoundTag>> SpriteSounds(const swftest::Character &sprite)
{
    std::vector<std::vector<quillo::swfformat::StartSoundTag>> frames(1);
    const Bytes body = WithId(sprite.body);
    const auto parsed = quillo::swfformat::ParseDefineSprite(body);
    for (const auto &tag : parsed.tags) {
        if (tag.code == 1) {
            frames.emplace_back();
        } else if (tag.code == 15) {
            quillo::swfformat::RecordReader reader(tag.body);
            frames.back().push_back(reader.ReadStartSound());
        }
    }
    return frames;
}

} // namespace extrastest
