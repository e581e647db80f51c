#pragma once
// What the benchmarks share: phone-like photos made once with ImageMagick, and medians.

#include "platform/mp4/ToolRun.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace quillo::bench {

inline double Median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// `count` 4000 x 3000 baseline JPEGs (12 megapixels), quality 90, 4:2:0: a soft backdrop, a
// sharp-edged object and sensor-like noise, photoN.jpg in `dir`. Made once; later runs reuse
// them. Empty when ImageMagick cannot make them.
inline std::vector<std::string> PhonePhotos(const std::filesystem::path &dir, int count)
{
    const char *backdrops[] = {"plasma:tomato-navy",   "plasma:gold-teal",      "plasma:white-green",
                               "plasma:orchid-khaki",  "plasma:skyblue-sienna", "plasma:salmon-olive",
                               "plasma:plum-seagreen", "plasma:wheat-indigo",   "plasma:coral-slategray"};
    std::filesystem::create_directories(dir);
    std::vector<std::string> photos;
    for (int i = 0; i < count; ++i) {
        const std::string path = (dir / ("photo" + std::to_string(i + 1) + ".jpg")).string();
        if (!std::filesystem::exists(path)) {
            auto made = testing::RunTool(
                {"convert", "-seed", std::to_string(i + 1), "-size", "1000x750", backdrops[i % 9], "-resize",
                 "4000x3000!", "-fill", "white", "-stroke", "black", "-strokewidth", "20", "-draw",
                 "roundrectangle 1000,900 2800,2400 120,120", "-fill", "firebrick", "-draw",
                 "circle 1900,1650 2300,1900", "-attenuate", "0.4", "+noise", "Gaussian", "-interlace", "none",
                 "-sampling-factor", "2x2", "-quality", "90", path + ".part.jpg"});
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

} // namespace quillo::bench
