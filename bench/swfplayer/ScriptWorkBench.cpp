// Movies whose clip scripts do as much work as they can in every frame: a clip whose two frames
// send each other back and forth with gotoAndPlay, one of the two calls given 65,536 arguments;
// an endless loop of such calls; a string that doubles for ever; endless lookups among 10,000
// clips; endless gotos across a clip of 10,000 frames. Each is played for a few frames and
// exported for a few frames as the export renders them; prints the worst time of one frame.

#include "platform/swfformat/ActionRecords.h"
#include "platform/swfformat/RecordWriter.h"
#include "platform/swfformat/TagRecords.h"
#include "platform/swfplayer/Avm1.h"
#include "platform/swfplayer/FrameRenderer.h"
#include "platform/swfplayer/Player.h"
#include "platform/swfplayer/SwfReader.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace sf = quillo::swfformat;
namespace sp = quillo::swfplayer;

namespace {

using Code = sf::ActionCode;

// Action records assembled one after another.
class Script {
public:
    Script &Op(Code code, sf::ActionOperands operands = {})
    {
        sf::ActionRecord record;
        record.code = static_cast<uint8_t>(code);
        record.operands = std::move(operands);
        sf::WriteActionRecord(record, bytes);
        return *this;
    }
    Script &Push(const std::string &text) { return Op(Code::Push, sf::PushAction{{sf::PushValue::OfString(text)}}); }
    Script &Push(double number)
    {
        return Op(Code::Push, sf::PushAction{{sf::PushValue::OfNumber(sf::PushType::Double, number)}});
    }
    // name = name + 1
    Script &Count(const std::string &name)
    {
        return Push(name).Push(name).Op(Code::GetVariable).Op(Code::Increment).Op(Code::SetVariable);
    }
    // Jumps back to byte `start` of this script.
    Script &JumpBackTo(std::size_t start)
    {
        return Op(Code::Jump, sf::BranchAction{int16_t(int(start) - int(bytes.size() + 5))});
    }
    std::vector<uint8_t> End() const
    {
        std::vector<uint8_t> out = bytes;
        out.push_back(0);
        return out;
    }
    std::vector<uint8_t> bytes;
};

// The movie: a clip (id 1) of the given frames, each with its script if any, placed on a main
// timeline of five frames; `rootTags` go first on the main timeline.
std::vector<uint8_t> MovieOf(const std::vector<Script> &clipFrames, std::vector<sf::TagRecord> rootTags = {},
                             int clipFrameCount = 0)
{
    sf::SpriteTag clip;
    clip.id = 1;
    const int frames = std::max<int>(clipFrameCount, int(clipFrames.size()));
    clip.frameCount = uint16_t(frames);
    for (int i = 0; i < frames; ++i) {
        if (i < int(clipFrames.size()) && !clipFrames[i].bytes.empty())
            clip.tags.push_back(sf::DoActionTag{clipFrames[i].End()});
        clip.tags.push_back(sf::ShowFrameTag{});
    }
    sf::RecordWriter tags;
    tags.WriteTag(sf::SetBackgroundColorTag{{255, 255, 255, 255}});
    for (const sf::TagRecord &tag : rootTags)
        tags.WriteTag(tag);
    tags.WriteTag(clip);
    sf::PlaceObject2Tag place;
    place.depth = 10001;
    place.characterId = 1;
    place.name = "clip";
    tags.WriteTag(place);
    for (int i = 0; i < 5; ++i)
        tags.WriteTag(sf::ShowFrameTag{});
    tags.WriteTag(sf::EndTag{});
    sf::SwfHeader header;
    header.version = 6;
    header.frameSize = {0, 540 * 20, 0, 540 * 20};
    header.frameRate = 25 << 8;
    header.frameCount = 5;
    sf::RecordWriter head;
    head.WriteSwfHeader(header);
    header.fileLength = uint32_t(head.Data().size() + tags.Data().size());
    sf::RecordWriter file;
    file.WriteSwfHeader(header);
    std::vector<uint8_t> out = file.Data();
    out.insert(out.end(), tags.Data().begin(), tags.Data().end());
    return out;
}

// gotoAndPlay(2, <65,535 more>) in frame 1, gotoAndPlay(1) in frame 2.
std::vector<uint8_t> PingPong()
{
    Script first;
    first.Count("/:n").Push(2.0).Push(65536.0).Push("this").Op(Code::GetVariable).Push("gotoAndPlay");
    first.Op(Code::CallMethod).Op(Code::Pop);
    Script second;
    second.Op(Code::GotoFrame, sf::GotoFrameAction{0}).Op(Code::Play);
    return MovieOf({first, second});
}

// for (;;) this.stop(<65,536 arguments>);
std::vector<uint8_t> HugeCalls()
{
    Script s;
    s.Count("/:n").Push(65536.0).Push("this").Op(Code::GetVariable).Push("stop").Op(Code::CallMethod);
    s.Op(Code::Pop).JumpBackTo(0);
    return MovieOf({s});
}

// s = "x"; for (;;) s = s + s;
std::vector<uint8_t> DoublingString()
{
    Script s;
    s.Push("s").Push("x").Op(Code::SetVariable);
    const std::size_t loop = s.bytes.size();
    s.Count("/:n").Push("s").Push("s").Op(Code::GetVariable).Push("s").Op(Code::GetVariable).Op(Code::Add2);
    s.Op(Code::SetVariable).JumpBackTo(loop);
    return MovieOf({s});
}

// 10,000 squares on the main timeline; for (;;) _root.nothing;
std::vector<uint8_t> ManyClips()
{
    std::vector<sf::TagRecord> root;
    sf::DefineShapeTag square;
    square.id = 2;
    square.bounds = {0, 200, 0, 200};
    sf::FillStyle fill;
    fill.color = {0, 0, 0, 255};
    square.shape.styles.fills.push_back(fill);
    sf::StyleChangeRecord start;
    start.moveTo = sf::Point{0, 0};
    start.fillStyle1 = 1;
    square.shape.records = {start, sf::StraightEdgeRecord{200, 0}, sf::StraightEdgeRecord{0, 200},
                            sf::StraightEdgeRecord{-200, 0}, sf::StraightEdgeRecord{0, -200}};
    root.push_back(square);
    for (int depth = 1; depth <= 10000; ++depth) {
        sf::PlaceObject2Tag place;
        place.depth = uint16_t(depth);
        place.characterId = 2;
        root.push_back(place);
    }
    Script s;
    s.Count("/:n").Push("_root").Op(Code::GetVariable).Push("nothing").Op(Code::GetMember).Op(Code::Pop);
    s.JumpBackTo(0);
    return MovieOf({s}, root);
}

// A clip of 10,000 frames: for (;;) { gotoAndStop(10000); gotoAndStop(1); }
std::vector<uint8_t> LongTimeline()
{
    Script s;
    s.Count("/:n").Op(Code::GotoFrame, sf::GotoFrameAction{9999}).Op(Code::GotoFrame, sf::GotoFrameAction{0});
    s.JumpBackTo(0);
    return MovieOf({s}, {}, 10000);
}

double Milliseconds(const std::function<void()> &work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

constexpr int kFrames = 4;

// The worst frame of playing the movie as the preview does, and of exporting it.
void Measure(const char *name, const std::vector<uint8_t> &swf)
{
    std::string error;
    auto movie = sp::ReadSwf(swf.data(), swf.size(), &error);
    if (!movie) {
        std::printf("script work: %s: %s\n", name, error.c_str());
        return;
    }
    sp::Player player(movie);
    double played = 0;
    for (int i = 0; i < kFrames; ++i)
        played = std::max(played, Milliseconds([&] { player.AdvanceFrame(); }));
    const double rounds = player.Avm().ToNumber(player.Avm().GetVariable("n", &player.Root()));

    const std::string path =
        (std::filesystem::temp_directory_path() / ("script-work-" + std::to_string(::getpid()) + ".swf")).string();
    if (FILE *f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(swf.data(), 1, swf.size(), f);
        std::fclose(f);
    }
    auto renderer = sp::CreateFrameRenderer();
    renderer->SetSwfFile(path.c_str());
    renderer->SetImageWidth(540);
    renderer->SetImageHeight(540);
    renderer->SetRenderOption(0);
    double exported = 0;
    if (renderer->BeginConversion())
        for (int i = 0; i < kFrames; ++i)
            exported = std::max(exported, Milliseconds([&] {
                                    renderer->SetFrameIndex(i);
                                    renderer->RenderFrame();
                                }));
    renderer->EndConversion();
    std::filesystem::remove(path);
    std::printf("script work: %-44s %6zu bytes  worst frame %8.1f ms played, %8.1f ms exported  (%.0f rounds in "
                "%d played frames)\n",
                name, swf.size(), played, exported, rounds, kFrames);
}

} // namespace

int main()
{
    Measure("clip frames ping-pong, 65,536 arguments", PingPong());
    Measure("a loop of calls with 65,536 arguments", HugeCalls());
    Measure("a string that doubles", DoublingString());
    Measure("lookups among 10,000 clips", ManyClips());
    Measure("gotos across 10,000 frames", LongTimeline());
    return 0;
}
