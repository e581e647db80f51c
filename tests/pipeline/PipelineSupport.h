#pragma once
// The whole export pipeline as the program runs it, for the end-to-end test and the export
// benchmark: a slide list -> the movie description -> the SWF -> the export worker with the
// player's frame renderer -> MP4.

#include "export/ExportJob.h"
#include "model/MovieXmlWriter.h"
#include "model/SlideList.h"
#include "platform/swfplayer/FrameRenderer.h"
#include "swf/BuildSwf.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace quillo::testing {

struct PipelineSlide {
    std::string photo;
    bool (CSlideItem::*preset)();
    int transitionId; // ID_TRANSITION_NONE: straight on to the next slide
    int displaySeconds;
    int transitionSeconds;
};

class NoProgressWindow : public CMovieXmlProgress {
public:
    bool Exists() const override { return true; }
    void Step() override {}
    void PumpMessages() override {}
    bool Cancelled() const override { return false; }
    void PhotosLeftOut(const std::vector<std::string> &problems) override { leftOut = problems; }
    std::vector<std::string> leftOut;
};

// Fills the program's slide list as the user would: each photo's thumbnail, its pan/zoom preset,
// times and transition. Returns "" or what failed.
inline std::string FillSlideList(const std::vector<PipelineSlide> &slides)
{
    g_slideList.clear();
    for (const PipelineSlide &s : slides) {
        auto item = std::make_unique<CSlideItem>();
        if (!item->SetImagePath(s.photo) || !item->LoadThumbnail(item->m_szImagePath.c_str()) ||
            !(item.get()->*s.preset)()) {
            g_slideCount = int(g_slideList.size());
            return "slide photo unusable: " + s.photo;
        }
        item->m_nTransitionId = s.transitionId;
        item->m_nDisplayTime = s.displaySeconds;
        item->m_nTransitionTime = s.transitionSeconds;
        g_slideList.push_back(std::move(item));
    }
    g_slideCount = int(g_slideList.size());
    return "";
}

// Fills the slide list, writes its description and empties the list again. Returns "" or what
// failed.
inline std::string WriteSlideshowXml(const std::vector<PipelineSlide> &slides, const std::string &xmlPath)
{
    std::string failure = FillSlideList(slides);
    NoProgressWindow progress;
    CMovieXmlWriter writer;
    if (failure.empty() && !writer.WriteMovieXml(xmlPath, &progress))
        failure = "the description was not written: " + xmlPath;
    g_slideList.clear();
    g_slideCount = 0;
    return failure;
}

inline int GoOn(void *)
{
    return 1;
}

// Builds the SWF of a description; "" or what failed.
inline std::string BuildMovieSwf(const std::string &xmlPath, const std::string &swfPath)
{
    std::vector<std::string> messages;
    SetBuilderMessageBox([&messages](const std::string &m) { messages.push_back(m); });
    int result = BuildSwf(xmlPath, swfPath, &GoOn, nullptr);
    SetBuilderMessageBox(nullptr);
    if (result != 1)
        return "BuildSwf returned " + std::to_string(result);
    if (!messages.empty())
        return "builder message: " + messages.front();
    return "";
}

struct ExportRun {
    RecordingTarget target;
    exporter::ExportTimings timings;
    exporter::ExportOutcome outcome;
};

// One export job through the player's frame renderer in `codec`, posted as the main frame posts
// it.
inline void ExportWithPlayer(const std::string &swfPath, const std::string &mp4Path, const std::string &mp3Path,
                             ExportRun &run, exporter::VideoCodec codec = exporter::VideoCodec::Mpeg4Part2)
{
    exporter::CGifThread worker([] { return swfplayer::CreateFrameRenderer(); });
    worker.m_hNotifyWnd = &run.target;
    worker.Start();
    worker.SetVideoCodec(codec);
    worker.SetMp4Path(mp4Path.c_str());
    worker.m_szSwfPath = swfPath;
    if (!mp3Path.empty()) {
        worker.SetMp3Path(mp3Path.c_str());
        worker.m_bHasAudio = 1;
    }
    worker.PostThreadMessage(exporter::WM_EXPORT_START);
    run.target.WaitForDone(1);
    worker.Stop();
    run.timings = worker.LastTimings();
    run.outcome = run.target.LastOutcome();
}

// Top-down R, G, B rows of a 24-bit bottom-up BMP file; empty when it is not one.
inline std::vector<uint8_t> ReadBmp24AsRgb(const std::string &path, int &width, int &height)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> b{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    auto le32 = [&b](std::size_t at) {
        return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
    };
    if (b.size() < 54 || b[0] != 'B' || b[1] != 'M' || b[28] != 24)
        return {};
    width = int(le32(18));
    height = int(le32(22));
    const std::size_t offset = le32(10);
    const std::size_t stride = (std::size_t(width) * 3 + 3) & ~std::size_t(3);
    if (width <= 0 || height <= 0 || offset + stride * std::size_t(height) > b.size())
        return {};
    std::vector<uint8_t> rgb(std::size_t(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        const uint8_t *src = &b[offset + stride * std::size_t(height - 1 - y)];
        uint8_t *dst = &rgb[std::size_t(y) * width * 3];
        for (int x = 0; x < width; ++x) {
            dst[3 * x] = src[3 * x + 2];
            dst[3 * x + 1] = src[3 * x + 1];
            dst[3 * x + 2] = src[3 * x];
        }
    }
    return rgb;
}

} // namespace quillo::testing
