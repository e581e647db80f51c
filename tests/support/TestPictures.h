#pragma once
// Pictures the tests make for themselves with Magick++: small fixtures with marked corners in any
// listed format (optionally carrying an orientation tag), photo-like JPEGs, and a PSNR measure.

#include "platform/imaging/Image.h"

#include <Magick++.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace quillo::testing {

inline void WriteBytes(const std::filesystem::path &path, const void *data, std::size_t size)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char *>(data), static_cast<std::streamsize>(size));
}

// An EXIF block holding only an orientation tag, as a camera writes it into a JPEG (APP1).
inline Magick::Blob ExifWithOrientation(int orientation)
{
    const unsigned char exif[] = {'E', 'x', 'i', 'f', 0, 0,                        // APP1 name
                                  'I', 'I', 42, 0, 8, 0, 0, 0,                     // TIFF header
                                  1, 0,                                            // one entry
                                  0x12, 0x01, 3, 0, 1, 0, 0, 0,                    // Orientation, SHORT, 1
                                  static_cast<unsigned char>(orientation), 0, 0, 0, // its value
                                  0, 0, 0, 0};                                     // no next IFD
    return Magick::Blob(exif, sizeof exif);
}

// A white w x h picture (as stored) whose top-left pixel is red and bottom-right pixel blue,
// written by Magick++ as `magick`. An orientation other than 1 is written as the file's tag.
inline std::filesystem::path WriteTestPicture(const std::filesystem::path &path, const std::string &magick, int w,
                                              int h, int orientation = 1)
{
    quillo::imaging::Image probe; // makes sure the library is initialised
    Magick::Image picture(Magick::Geometry(static_cast<std::size_t>(w), static_cast<std::size_t>(h)),
                          Magick::Color("white"));
    picture.pixelColor(0, 0, Magick::Color("red"));
    picture.pixelColor(static_cast<std::size_t>(w - 1), static_cast<std::size_t>(h - 1), Magick::Color("blue"));
    if (orientation != 1) {
        if (magick == "JPEG")
            picture.profile("EXIF", ExifWithOrientation(orientation));
        picture.orientation(static_cast<Magick::OrientationType>(orientation));
    }
    Magick::Blob blob;
    picture.write(&blob, magick);
    WriteBytes(path, blob.data(), blob.length());
    return path;
}

// A photo-like w x h JPEG (soft colour field, hard-edged shapes, fine noise), quality 90.
inline std::filesystem::path WritePhotoJpeg(const std::filesystem::path &path, int w, int h, int orientation = 1)
{
    quillo::imaging::Image probe;
    Magick::Image photo;
    photo.size(Magick::Geometry(static_cast<std::size_t>(w), static_cast<std::size_t>(h)));
    photo.read("gradient:skyblue-sienna");
    photo.fillColor("firebrick");
    photo.strokeColor("black");
    photo.strokeWidth(w / 200.0 + 1);
    photo.draw(Magick::DrawableCircle(w / 2.0, h / 2.0, w / 2.0 + h / 4.0, h / 2.0));
    photo.fillColor("white");
    photo.draw(Magick::DrawableRectangle(w / 10.0, h / 10.0, w / 3.0, h / 3.0));
    photo.addNoise(Magick::GaussianNoise);
    if (orientation != 1) {
        photo.profile("EXIF", ExifWithOrientation(orientation));
        photo.orientation(static_cast<Magick::OrientationType>(orientation));
    }
    photo.quality(90);
    Magick::Blob blob;
    photo.write(&blob, "JPEG");
    WriteBytes(path, blob.data(), blob.length());
    return path;
}

// Peak signal-to-noise ratio of two pictures of one size over their B, G, R bytes, in dB;
// -1 when the sizes differ, 99 when they are equal.
inline double Psnr(const quillo::imaging::Image &a, const quillo::imaging::Image &b)
{
    if (a.Width() != b.Width() || a.Height() != b.Height())
        return -1;
    const std::vector<std::uint8_t> pa = a.Bgr24BottomUp();
    const std::vector<std::uint8_t> pb = b.Bgr24BottomUp();
    double sum = 0;
    for (std::size_t i = 0; i < pa.size(); ++i) {
        const double d = static_cast<double>(pa[i]) - static_cast<double>(pb[i]);
        sum += d * d;
    }
    if (sum == 0)
        return 99;
    return 10 * std::log10(255.0 * 255.0 / (sum / static_cast<double>(pa.size())));
}

} // namespace quillo::testing
