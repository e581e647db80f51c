#include "platform/swfplayer/MoviePlayback.h"

#include "platform/swfplayer/SwfReader.h"

#include <cstring>
#include <exception>

namespace quillo::swfplayer {

MoviePlayback::MoviePlayback(PlayerHost host) : host_(std::move(host)) {}
MoviePlayback::~MoviePlayback() = default;

bool MoviePlayback::Load(const std::string &path, std::string *error) {
    Unload();
    try {
        auto movie = ReadSwfFile(path, error);
        if (!movie) return false;
        player_ = std::make_unique<Player>(movie, host_);
        return true;
    } catch (const std::exception &e) {  // out of memory on a huge file
        if (error) *error = e.what();
        return false;
    }
}

bool MoviePlayback::LoadData(const uint8_t *data, size_t size, std::string *error) {
    Unload();
    try {
        auto movie = ReadSwf(data, size, error);
        if (!movie) return false;
        player_ = std::make_unique<Player>(movie, host_);
        return true;
    } catch (const std::exception &e) {
        if (error) *error = e.what();
        return false;
    }
}

void MoviePlayback::Unload() {
    player_.reset();
    if (host_.stopAllSounds) host_.stopAllSounds();
}

double MoviePlayback::FrameRate() const {
    double rate = player_ ? player_->movie().frameRate : 0;
    return rate > 0 ? rate : 12;
}

int MoviePlayback::StageWidth() const
{
    return player_ ? int(Twips::ToPixels(player_->movie().width)) : 0;
}
int MoviePlayback::StageHeight() const
{
    return player_ ? int(Twips::ToPixels(player_->movie().height)) : 0;
}
int MoviePlayback::FrameCount() const { return player_ ? int(player_->movie().timeline.totalFrames()) : 0; }
int MoviePlayback::CurrentFrame() const { return player_ ? player_->root().currentFrame : 0; }

void MoviePlayback::AdvanceFrame() {
    if (player_) player_->AdvanceFrame();
}

bool MoviePlayback::Render(uint8_t *pixels, int width, int height, int stride) {
    if (!player_ || !pixels || width <= 0 || height <= 0 || stride < width * 4) return false;
    if (!renderer_ || renderer_->width() != width || renderer_->height() != height) {
        renderer_ = std::make_unique<CairoRenderer>(width, height);
        if (!renderer_->ok()) {
            renderer_.reset();
            return false;
        }
    }
    player_->Render(*renderer_);
    cairo_surface_t *s = renderer_->surface();
    cairo_surface_flush(s);
    const uint8_t *src = cairo_image_surface_get_data(s);
    int srcStride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < height; ++y)
        std::memcpy(pixels + size_t(y) * stride, src + size_t(y) * srcStride, size_t(width) * 4);
    return true;
}

void MoviePlayback::MouseMove(double x, double y) {
    if (!player_) return;
    int w = renderer_ ? renderer_->width() : StageWidth(), h = renderer_ ? renderer_->height() : StageHeight();
    Point stage = player_->StageToDevice(w, h).inverted().apply({x, y});
    player_->MouseMove(Twips::ToPixels(stage.x), Twips::ToPixels(stage.y));
}

void MoviePlayback::PrefetchBitmaps(int width, int height) {
    if (player_ && width > 0 && height > 0) player_->PrefetchBitmaps(width, height);
}

void MoviePlayback::MouseDown() {
    if (player_) player_->MouseDown();
}

void MoviePlayback::MouseUp() {
    if (player_) player_->MouseUp();
}

bool IsPlayerUsable() {
    CairoRenderer probe(2, 2);
    return probe.ok();
}

} // namespace quillo::swfplayer
