// JPEG files as an attacker or a broken writer makes them, through every layer that reads a photo:
// the slide's thumbnail, the movie build and the player's drawing. Files far too short for the
// picture they declare are refused by each before it takes the picture's memory (none of them may
// take 150 MB more here); a damaged file is refused with the decoder's reason. Photos as encoders
// write them, whole or cut short, still come in and are drawn.

#include "PipelineSupport.h"

#include "platform/swfplayer/BitmapDecoder.h"
#include "support/AddressSpaceCap.h"
#include "support/ManyScanJpeg.h"
#include "support/ScratchFolder.h"
#include "support/TestPictures.h"

#include <Magick++.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using namespace quillo::testing;

namespace {

fs::path WorkDir()
{
    return ScratchFolder("hostile-jpeg");
}

fs::path Written(const std::string &name, const Bytes &bytes)
{
    const fs::path path = WorkDir() / name;
    WriteBytes(path, bytes.data(), bytes.size());
    return path;
}

// A description of one slide showing `photo` at a tenth of its size, as a large photo is fitted.
std::string OneSlideDescription(const fs::path &photo)
{
    const fs::path path = WorkDir() / "movie.xml";
    std::ofstream out(path);
    out << "<Movie FrameRate=\"25\" BGColor=\"#FFFFFF\" Loop=\"True\" >\n<Slides Width=\"540\" Height=\"540\" >\n"
        << "<Slide><Image FileName=\"" << photo.string() << "\" />\n<PanZooms>"
        << "<PanZoom Time=\"0\" XScale=\"10\" YScale=\"10\" XPos=\"0\" YPos=\"0\" Alpha=\"100\" />"
        << "<PanZoom Time=\"8\" XScale=\"12\" YScale=\"12\" XPos=\"-20\" YPos=\"-10\" Alpha=\"100\" />"
        << "</PanZooms></Slide>\n</Slides>\n</Movie>\n";
    return path.string();
}

struct Layers {
    bool thumbnail = false;
    std::string build; // what the build reports: "" or what failed
    bool drawn = false;
};

// The photo file `path` through the thumbnail, the build of a movie showing it and the drawing.
Layers ThroughEveryLayer(const fs::path &path, const Bytes &bytes)
{
    Layers layers;
    CSlideItem item;
    layers.thumbnail = item.LoadThumbnail(path.string().c_str()) != nullptr;
    UseTempFolder(WorkDir() / "tmp");
    layers.build = BuildMovieSwf(OneSlideDescription(path), (WorkDir() / "movie.swf").string());
    layers.drawn = quillo::swfplayer::DecodeJpeg(bytes, 8) != nullptr;
    return layers;
}

} // namespace

// A kilobyte of grey with 98 scans and 213 bytes of CMYK, each declaring 10000 x 10000 pixels.
TEST(HostileJpeg, FilesFarTooShortForTheirPictureAreRefusedByEveryLayer)
{
    const struct {
        const char *what;
        Bytes bytes;
    } cases[] = {
        {"grey, 98 scans", ManyScanJpeg(10000, 10000, 1, 97, 1, FirstScan::Empty)},
        {"CMYK, 6 scans", ManyScanJpeg(10000, 10000, 4, 5, 1, FirstScan::Empty)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path path = Written("too-short.jpg", c.bytes);
        const AddressSpaceCap cap(std::uint64_t{150} << 20);
        const Layers layers = ThroughEveryLayer(path, c.bytes);
        EXPECT_FALSE(layers.thumbnail);
        EXPECT_NE(layers.build.find("it is cut short or damaged"), std::string::npos) << layers.build;
        EXPECT_FALSE(layers.drawn);
    }
}

// The 60-KB progressive file of 10000 x 10000 pixels whose second scan names an AC table it never
// defines: no thumbnail, the build tells why, nothing is drawn.
TEST(HostileJpeg, TheDamagedProgressiveFileIsRefusedByEveryLayer)
{
    const Bytes bytes = UndefinedAcTableJpeg(10000, 10000, 1, 60000);
    const Layers layers = ThroughEveryLayer(Written("damaged.jpg", bytes), bytes);
    EXPECT_FALSE(layers.thumbnail);
    EXPECT_NE(layers.build.find("the JPEG file is damaged: Huffman table 0x00 was not defined"), std::string::npos)
        << layers.build;
    EXPECT_FALSE(layers.drawn);
}

// A camera's photo (baseline) and a progressive one, whole and cut at 65%: each gets its thumbnail,
// builds without a message and is drawn.
TEST(HostileJpeg, PhotosWholeOrCutShortComeInEverywhere)
{
    const fs::path camera = WritePhotoJpeg(WorkDir() / "camera.jpg", 2000, 1500);
    Magick::Image photo(camera.string());
    photo.interlaceType(Magick::PlaneInterlace);
    Magick::Blob blob;
    photo.write(&blob, "JPEG");
    const auto *data = static_cast<const std::uint8_t *>(blob.data());
    const Bytes progressive(data, data + blob.length());
    std::ifstream in(camera, std::ios::binary);
    const Bytes baseline{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    for (const auto &[name, whole] : {std::pair{"baseline", baseline}, std::pair{"progressive", progressive}})
        for (const int percent : {100, 65}) {
            SCOPED_TRACE(std::string(name) + " " + std::to_string(percent) + "%");
            const Bytes bytes(whole.begin(), whole.begin() + std::ptrdiff_t(whole.size() * percent / 100));
            const Layers layers = ThroughEveryLayer(Written("photo.jpg", bytes), bytes);
            EXPECT_TRUE(layers.thumbnail);
            EXPECT_EQ(layers.build, "");
            EXPECT_TRUE(layers.drawn);
        }
}
