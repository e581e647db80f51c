#pragma once
// The benchmarks' photos and slide lists: 12-megapixel JPEG photos made once with ImageMagick
// into a work folder, and the reference movie (five photos, 1 s each with a pan/zoom, four
// transitions of 1 s: 9 seconds).

#include "model/Transitions.h"
#include "pipeline/PipelineSupport.h"
#include "support/ToolRun.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace quillo::bench {

// `count` (at most 9) 4000 x 3000 baseline JPEGs, quality 90, 4:2:0: a soft backdrop, a
// sharp-edged object and some sensor-like noise. Made once; later runs reuse them. Empty when
// ImageMagick fails.
inline std::vector<std::string> ReferencePhotos(const std::filesystem::path &dir, int count = 5)
{
    const char *backdrops[] = {"plasma:tomato-navy",   "plasma:gold-teal",      "plasma:white-green",
                               "plasma:orchid-khaki",  "plasma:skyblue-sienna", "plasma:salmon-olive",
                               "plasma:plum-seagreen", "plasma:wheat-maroon",   "plasma:coral-slateblue"};
    std::filesystem::create_directories(dir);
    std::vector<std::string> photos;
    for (int i = 0; i < count && i < 9; ++i) {
        const std::string path = (dir / ("photo" + std::to_string(i + 1) + ".jpg")).string();
        if (!std::filesystem::exists(path)) {
            auto made = quillo::testing::RunTool(
                {"convert", "-size", "1000x750", backdrops[i], "-resize", "4000x3000!", "-fill", "white", "-stroke",
                 "black", "-strokewidth", "20", "-draw", "roundrectangle 1000,900 2800,2400 120,120", "-fill",
                 "firebrick", "-draw", "circle 1900,1650 2300,1900", "-attenuate", "0.4", "+noise", "Gaussian",
                 "-interlace", "none", "-sampling-factor", "2x2", "-quality", "90", path + ".part.jpg"});
            if (made.exitCode != 0) {
                std::printf("cannot make the photos (ImageMagick's convert): %s\n", made.err.c_str());
                return {};
            }
            std::filesystem::rename(path + ".part.jpg", path);
        }
        photos.push_back(path);
    }
    return photos;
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
