#pragma once
// The benchmarks' photos and slide lists: 12-megapixel JPEG photos made once with ImageMagick
// into a work folder, and the reference movie (five photos, 1 s each with a pan/zoom, four
// transitions of 1 s: 9 seconds).

#include "model/Transitions.h"
#include "pipeline/PipelineSupport.h"
#include "platform/mp4/ToolRun.h"
#include "support/BenchPhotos.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace quillo::bench {

// `count` 12-megapixel phone-like JPEGs (see PhonePhotos), made once and reused.
inline std::vector<std::string> ReferencePhotos(const std::filesystem::path &dir, int count = 5)
{
    return PhonePhotos(dir, count);
}

// The reference movie's slides: photo k with its own pan/zoom and transition (none after the last).
inline std::vector<quillo::testing::PipelineSlide> ReferenceSlides(const std::vector<std::string> &photos)
{
    const int transitions[] = {ID_TRANSITION_FADE_IN, ID_TRANSITION_PUSH_LEFT, ID_TRANSITION_CHECKERBOARD_HORIZONTAL,
                               ID_TRANSITION_WIPE_DOWN, ID_TRANSITION_NONE};
    bool (CSlideItem::*presets[])() = {&CSlideItem::SetZoomInPreset, &CSlideItem::SetLeftToRightPreset,
                                       &CSlideItem::SetZoomOutPreset, &CSlideItem::SetTopToBottomPreset,
                                       &CSlideItem::SetRightToLeftPreset};
    std::vector<quillo::testing::PipelineSlide> slides;
    for (std::size_t i = 0; i < photos.size() && i < 5; ++i)
        slides.push_back({photos[i], presets[i], transitions[i], 1, 1});
    return slides;
}

} // namespace quillo::bench
