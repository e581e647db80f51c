#include "platform/swfplayer/FrameRenderer.h"

#include "platform/swfplayer/BmpWriter.h"
#include "platform/swfplayer/CairoRenderer.h"
#include "platform/swfplayer/Player.h"
#include "platform/swfplayer/SwfReader.h"

#include <cerrno>
#include <string>

namespace quillo::swfplayer {
namespace {

constexpr long kMaxImageSide = 8192;

class FrameRenderer final : public IFrameRenderer {
public:
    void SetSwfFile(const char *path) override { path_ = path ? path : ""; }
    void SetImageWidth(long width) override { width_ = width; }
    void SetImageHeight(long height) override { height_ = height; }
    void SetRenderOption(long option) override { option_ = option; }

    bool BeginConversion() override {
        EndConversion();
        problem_ = FrameRendererProblem::Other;
        if (width_ <= 0 || height_ <= 0 || width_ > kMaxImageSide || height_ > kMaxImageSide) return false;
        try {
            auto movie = ReadSwfFile(path_);
            if (!movie) {
                problem_ = FrameRendererProblem::MovieUnreadable;
                return false;
            }
            if (movie->truncated) {
                problem_ = FrameRendererProblem::MovieIncomplete;
                return false;
            }
            player_ = std::make_unique<Player>(movie);
            renderer_ = std::make_unique<CairoRenderer>(int(width_), int(height_));
            if (!renderer_->ok()) { EndConversion(); return false; }
            player_->PrefetchBitmaps(int(width_), int(height_));
            frameCount_ = long(movie->timeline.frames.size());
            if (movie->timeline.frameCount > 0 && movie->timeline.frameCount < frameCount_)
                frameCount_ = movie->timeline.frameCount;
            index_ = 0;
            rendered_ = false;
            problem_ = FrameRendererProblem::None;
            return true;
        } catch (...) {
            EndConversion();
            return false;
        }
    }

    long GetFrameCount() override { return player_ ? frameCount_ : 0; }
    void SetFrameIndex(long index) override { index_ = index; }

    bool RenderFrame() override {
        rendered_ = false;
        problem_ = FrameRendererProblem::Other;
        if (!player_ || index_ < 0 || index_ >= frameCount_) return false;
        try {
            player_->SeekExportFrame(int(index_));
            player_->Render(*renderer_);
            rendered_ = true;
            problem_ = FrameRendererProblem::None;
            return true;
        } catch (...) {
            return false;
        }
    }

    // Frame bitmaps are temporary files: each one is a new file, never one found at the path.
    bool SaveImageToFile(const char *path) override {
        problem_ = FrameRendererProblem::Other;
        errno_ = 0;
        if (!rendered_ || !renderer_ || !path) return false;
        if (!WriteBmp24(renderer_->surface(), path, &bmpBuffer_, FileCreation::NewOnly)) {
            errno_ = errno;
            problem_ = FrameRendererProblem::FileNotWritten;
            return false;
        }
        problem_ = FrameRendererProblem::None;
        return true;
    }

    FrameRendererProblem LastProblem() const override { return problem_; }
    int LastErrno() const override { return errno_; }

    bool EndConversion() override {
        bool was = player_ != nullptr;
        player_.reset();
        renderer_.reset();
        frameCount_ = 0;
        rendered_ = false;
        return was;
    }

private:
    std::string path_;
    long width_ = 0, height_ = 0, option_ = 0;
    std::unique_ptr<Player> player_;
    std::unique_ptr<CairoRenderer> renderer_;
    long frameCount_ = 0, index_ = 0;
    bool rendered_ = false;
    FrameRendererProblem problem_ = FrameRendererProblem::None;
    int errno_ = 0;
    std::vector<uint8_t> bmpBuffer_; // one BMP file, reused frame after frame
};

} // namespace

std::unique_ptr<IFrameRenderer> CreateFrameRenderer() { return std::make_unique<FrameRenderer>(); }

} // namespace quillo::swfplayer
