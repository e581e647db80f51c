#include "platform/imaging/Decoder.h"

#include "platform/decodelimits/MemoryBudget.h"
#include "platform/imaging/Image.h"
#include "platform/imaging/PixelBudget.h"
#include "platform/imaging/ScaledJpeg.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <mutex>

namespace quillo::imaging::detail {

namespace {

// Bytes of the library's pixel cache per pixel: a pixel packet and a colour-map index.
constexpr std::uint64_t kCacheBytesPerPixel = sizeof(MagickCore::PixelPacket) + sizeof(MagickCore::IndexPacket);
// Room a decoder may take beside the pixel cache for its own rows (16-bit RGBA at most).
constexpr std::uint64_t kScratchBytesPerPixel = 8;
// Pictures a file may hold before the library stops reading it: only the first is ever kept.
constexpr std::uint64_t kMaxPicturesInAFile = 64;

DecoderCapacity g_capacity;

// Caps what the library may allocate at what a picture within the pixel budget needs, then
// reads back what it grants (a system policy can only lower the figures) and derives from them
// the largest picture that one decode can hold.
void SetDecoderLimits()
{
    constexpr std::uint64_t cacheBytes = kMaxImagePixels * kCacheBytesPerPixel;
    Magick::ResourceLimits::memory(cacheBytes);
    Magick::ResourceLimits::map(cacheBytes);
    Magick::ResourceLimits::disk(cacheBytes);
    Magick::ResourceLimits::area(kMaxImagePixels);
    Magick::ResourceLimits::width(kMaxImagePixels);
    Magick::ResourceLimits::height(kMaxImagePixels);
    Magick::ResourceLimits::listLength(kMaxPicturesInAFile);
    const std::uint64_t memory = Magick::ResourceLimits::memory();
    const std::uint64_t map = Magick::ResourceLimits::map();
    const std::uint64_t disk = Magick::ResourceLimits::disk();
    // The pixel cache lies in memory or in a disk file, whole; the decoder's rows take what is
    // left of memory, mappings and disk.
    const std::uint64_t cachePixels = std::max(memory, disk) / kCacheBytesPerPixel;
    const std::uint64_t allPixels =
        (std::min(memory, cacheBytes) + std::min(map, cacheBytes) + std::min(disk, cacheBytes)) /
        (kCacheBytesPerPixel + kScratchBytesPerPixel);
    g_capacity.pixels = std::min({kMaxImagePixels, cachePixels, allPixels});
    g_capacity.side = std::min({kMaxImagePixels, std::uint64_t{Magick::ResourceLimits::width()},
                                std::uint64_t{Magick::ResourceLimits::height()}});
    // Decodes running at once, the library's and libjpeg's alike, hold no more together than the
    // library may hold for one picture.
    decodelimits::SetDecodeMemoryTotal(
        std::min(decodelimits::DecodeMemoryTotal(), g_capacity.pixels * kCacheBytesPerPixel));
}

} // namespace

void EnsureMagickInitialised()
{
    static std::once_flag once;
    std::call_once(once, [] {
        Magick::InitializeMagick(nullptr);
        SetDecoderLimits();
    });
}

const DecoderCapacity &Capacity()
{
    EnsureMagickInitialised();
    return g_capacity;
}

const char *MagickName(int format)
{
    switch (format) {
    case FormatBmp: return "BMP";
    case FormatGif: return "GIF";
    case FormatJpeg: return "JPEG";
    case FormatPng: return "PNG";
    case FormatIco: return "ICO";
    case FormatTiff: return "TIFF";
    case FormatTga: return "TGA";
    case FormatPcx: return "PCX";
    case FormatWbmp: return "WBMP";
    case FormatWmf: return "WMF";
    case FormatJp2: return "JP2";
    case FormatJpc: return "J2K";
    case FormatPgx: return "PGX";
    case FormatPnm: return "PNM";
    case FormatRas: return "SUN";
    case FormatMng: return "MNG";
    default: return nullptr;
    }
}

namespace {

std::uint32_t Le16(const std::uint8_t *d)
{
    return static_cast<std::uint32_t>(d[0]) | static_cast<std::uint32_t>(d[1]) << 8;
}

std::uint32_t Be32(const std::uint8_t *d)
{
    return static_cast<std::uint32_t>(d[0]) << 24 | static_cast<std::uint32_t>(d[1]) << 16 |
           static_cast<std::uint32_t>(d[2]) << 8 | static_cast<std::uint32_t>(d[3]);
}

} // namespace

// Only listed formats are ever decoded: left to guess, the library would also read formats such
// as SVG or MSL, whose files can pull other local files into the picture.
const char *SniffDecoder(const std::uint8_t *d, std::size_t n)
{
    const auto starts = [&](std::initializer_list<std::uint8_t> sig) {
        return n >= sig.size() && std::equal(sig.begin(), sig.end(), d);
    };
    if (starts({'B', 'M'})) return "BMP";
    if (starts({'G', 'I', 'F', '8'})) return "GIF";
    if (starts({0xFF, 0xD8, 0xFF})) return "JPEG";
    if (starts({0x89, 'P', 'N', 'G'})) return "PNG";
    if (starts({0x8A, 'M', 'N', 'G'})) return "MNG";
    if (starts({0x8B, 'J', 'N', 'G'})) return "JNG";
    if (starts({'I', 'I', 42, 0}) || starts({'M', 'M', 0, 42}) || starts({'I', 'I', 43, 0}) ||
        starts({'M', 'M', 0, 43}))
        return "TIFF";
    if (starts({0, 0, 0, 0x0C, 'j', 'P', ' ', ' '})) return "JP2";
    if (starts({0xFF, 0x4F, 0xFF, 0x51})) return "J2K";
    if (starts({'P', 'G', ' '})) return "PGX";
    if (n >= 2 && d[0] == 'P' && d[1] >= '1' && d[1] <= '7') return "PNM";
    if (starts({0x59, 0xA6, 0x6A, 0x95})) return "SUN";
    if (starts({0xD7, 0xCD, 0xC6, 0x9A}) || starts({1, 0, 9, 0}) || starts({2, 0, 9, 0})) return "WMF";
    if (starts({0, 0, 1, 0})) return "ICO"; // a colour-mapped Targa can start alike: see Decode
    if (n >= 4 && d[0] == 0x0A && d[1] <= 5 && d[2] == 1) return "PCX";
    return nullptr;
}

namespace {

// An image object that reads only the first picture of a file with the named decoder.
Magick::Image Prepared(const char *magick)
{
    Magick::Image image;
    image.quiet(true); // warnings (such as a truncated JPEG) do not make the image unusable
    image.subImage(0);
    image.subRange(1);
    image.magick(magick); // named, so the decoder never guesses from the contents
    return image;
}

bool Plausible(const char *magick, const std::uint8_t *data, std::size_t size)
{
    if (std::strcmp(magick, "TGA") == 0)
        return PlausibleTgaHeader(data, size);
    if (std::strcmp(magick, "WBMP") == 0)
        return PlausibleWbmpHeader(data, size);
    if (std::strcmp(magick, "SUN") == 0)
        return PlausibleSunHeader(data, size);
    if (std::strcmp(magick, "PNG") == 0)
        return PlausiblePngChunks(data, size);
    return true;
}

// The declared size of the stored (not yet turned) picture and its orientation.
struct Stored {
    std::size_t width = 0;
    std::size_t height = 0;
    int orientation = OrientationUpright;
};

// The worse of two reports: the caller's exception record and the one the library keeps on the
// picture it returns, where its decoders record their own errors and warnings (a JPEG that stops
// half-way comes back as a picture, with the error on it).
const MagickCore::ExceptionInfo &WorseReport(const MagickCore::ExceptionInfo &caller, const MagickCore::Image *read)
{
    return read != nullptr && read->exception.severity > caller.severity ? read->exception : caller;
}

std::string ReportText(const MagickCore::ExceptionInfo &report)
{
    std::string message;
    if (report.reason != nullptr)
        message = report.reason;
    if (report.description != nullptr)
        message += std::string(" (") + report.description + ")";
    return message;
}

// Reads the first picture of the in-memory file into `image`, as its options say (decoder,
// first picture only), or with `ping` only its header. The decoder reads straight from `data`:
// a photo is never copied for it. With `warningsFail` a warning (such as data that ends early)
// is a failure; otherwise only errors are.
bool ReadInto(Magick::Image &image, const std::uint8_t *data, std::size_t size, bool ping, bool warningsFail,
              std::string &error)
{
    MagickCore::ExceptionInfo *exception = MagickCore::AcquireExceptionInfo();
    MagickCore::Image *read = ping ? MagickCore::PingBlob(image.constImageInfo(), data, size, exception)
                                   : MagickCore::BlobToImage(image.constImageInfo(), data, size, exception);
    const MagickCore::ExceptionInfo &report = WorseReport(*exception, read);
    const MagickCore::ExceptionType severity = report.severity;
    const std::string message = ReportText(report);
    MagickCore::DestroyExceptionInfo(exception);
    if (read != nullptr && read->next != nullptr) {
        MagickCore::Image *rest = read->next;
        read->next = nullptr;
        rest->previous = nullptr;
        MagickCore::DestroyImageList(rest);
    }
    const bool failed = read == nullptr || severity >= MagickCore::ErrorException ||
                        (warningsFail && severity != MagickCore::UndefinedException);
    if (failed) {
        if (read != nullptr)
            MagickCore::DestroyImageList(read);
        if (severity == MagickCore::ResourceLimitError || severity == MagickCore::ResourceLimitFatalError)
            error = "the picture is too large for the memory the image decoder may use: " + message;
        else
            error = message.empty() ? "no picture in the file" : message;
        return false;
    }
    image.replaceImage(read); // takes it over
    return true;
}

// With `warningsFail` a warning from the decoder (such as data that ends early) is a failure.
bool PingAs(const std::uint8_t *data, std::size_t size, const char *magick, Stored &out, std::string &error,
            bool warningsFail = false)
{
    if (!Plausible(magick, data, size)) {
        error = std::string("not a ") + magick + " file";
        return false;
    }
    try {
        Magick::Image image = Prepared(magick);
        if (!ReadInto(image, data, size, true, warningsFail, error))
            return false;
        out.width = image.columns();
        out.height = image.rows();
        // Only JPEG (EXIF) and TIFF carry a tag that says how to turn the picture; the decoders
        // of other formats report where their rows started, already taken into account.
        const int orientation = static_cast<int>(image.orientation());
        const bool tagged = std::strcmp(magick, "JPEG") == 0 || std::strcmp(magick, "TIFF") == 0;
        out.orientation = tagged && orientation >= OrientationUpright && orientation <= OrientationTurnedRight
                              ? orientation
                              : OrientationUpright;
    } catch (const std::exception &e) {
        error = e.what();
        return false;
    }
    if (out.width == 0 || out.height == 0) {
        error = "the image has no pixels";
        return false;
    }
    if (!WithinPixelBudget(out.width, out.height)) {
        error = "the image declares " + std::to_string(out.width) + " x " + std::to_string(out.height) +
                " pixels, more than the limit of " + std::to_string(kMaxImagePixels);
        return false;
    }
    return true;
}

ImageHeader Upright(const Stored &stored)
{
    ImageHeader header;
    const bool swap = OrientationSwapsSides(stored.orientation);
    header.width = static_cast<int>(swap ? stored.height : stored.width);
    header.height = static_cast<int>(swap ? stored.width : stored.height);
    header.orientation = stored.orientation;
    return header;
}

// The sides of a stored picture scaled so that its longer side is `longestSide` (at least one
// pixel each), rounded up.
Stored ReducedSides(const Stored &stored, int longestSide)
{
    const std::size_t longer = std::max(stored.width, stored.height);
    const double scale = static_cast<double>(longestSide) / static_cast<double>(longer);
    const auto side = [scale](std::size_t full) {
        return std::max<std::size_t>(1, static_cast<std::size_t>(std::ceil(static_cast<double>(full) * scale)));
    };
    Stored reduced = stored;
    reduced.width = side(stored.width);
    reduced.height = side(stored.height);
    return reduced;
}

// The smallest DCT scale (in eighths) at which a stored JPEG still holds its picture at
// `longestSide` on the longer side; 8 when it is no larger than that.
int ReducedJpegScale(const Stored &stored, int longestSide)
{
    if (longestSide <= 0 || std::max(stored.width, stored.height) <= static_cast<std::size_t>(longestSide))
        return 8;
    const Stored reduced = ReducedSides(stored, longestSide);
    return ScaleInEighths(static_cast<int>(stored.width), static_cast<int>(stored.height),
                          static_cast<int>(reduced.width), static_cast<int>(reduced.height));
}

// Asks the JPEG decoder for its DCT scaling: it picks the smallest of its scales (1/8 to 8/8)
// whose result is at least the given size on both sides. Returns the size it decodes to.
Stored HintReducedJpeg(Magick::Image &image, const Stored &stored, int longestSide)
{
    const int eighths = ReducedJpegScale(stored, longestSide);
    if (eighths == 8)
        return stored;
    const Stored reduced = ReducedSides(stored, longestSide);
    image.defineValue("jpeg", "size", std::to_string(reduced.width) + "x" + std::to_string(reduced.height));
    Stored decoded = stored;
    decoded.width = static_cast<std::size_t>(ScaledSide(static_cast<int>(stored.width), eighths));
    decoded.height = static_cast<std::size_t>(ScaledSide(static_cast<int>(stored.height), eighths));
    return decoded;
}

// The pixel cache of `pixels` and `decoderBytes` that the library's decoder holds besides, as a
// share of the decode budget, which every other decode draws on too. The library's limits hold
// for the whole process, so two large pictures decoded side by side (thumbnails are made on
// several threads) could together pass them although each is within them: a decode waits until
// its share fits beside those under way. The share is never more than the whole budget: the
// library's own limits say what is too large.
std::uint64_t LibraryShare(std::uint64_t pixels, std::uint64_t decoderBytes)
{
    const std::uint64_t cache = std::min(pixels, Capacity().pixels) * kCacheBytesPerPixel;
    return std::min(cache + decoderBytes, decodelimits::DecodeMemoryTotal());
}

// The library's JPEG decoder has no limit on scans of its own that is of use (it reads a thousand)
// and takes memory for a picture in several scans outside its limits: such a picture's scans are
// read first within the limits every other JPEG decode has. False, with the message, when those
// refuse it or libjpeg fails on its scans (ScaledJpegDecoder::ReadAllScans); `decoderBytes`
// receives what the library's decompression of it will hold.
bool JpegScansWithinLimits(const std::uint8_t *data, std::size_t size, std::uint64_t &decoderBytes, std::string &error)
{
    ScaledJpegDecoder scans(data, size);
    if (scans.ReadAllScans(decoderBytes))
        return true;
    error = scans.Error();
    return false;
}

// False, with the message, when a picture of the decoded size would not fit what the library
// may hold.
bool WithinCapacity(const Stored &decoded, std::string &error)
{
    const DecoderCapacity &capacity = Capacity();
    if (decoded.width <= capacity.side && decoded.height <= capacity.side &&
        std::uint64_t{decoded.width} * decoded.height <= capacity.pixels)
        return true;
    error = "the picture is too large: " + std::to_string(decoded.width) + " x " + std::to_string(decoded.height) +
            " pixels, more than the limit of " + std::to_string(capacity.pixels) + " pixels (at most " +
            std::to_string(capacity.side) + " a side) that the image decoder can hold";
    return false;
}

// An 8-bit sample as the library holds it.
MagickCore::Quantum FromByte(std::uint8_t value)
{
    return Magick::Color::scaleDoubleToQuantum(value / 255.0);
}

// Decodes every row of a started decoder straight into the pixels of `image` (made to its size),
// a band of rows at a time: the decoded picture is never held twice. False when the decoder fails.
bool DecodeInto(ScaledJpegDecoder &decoder, Magick::Image &image)
{
    const auto width = static_cast<std::size_t>(decoder.Width());
    const auto height = static_cast<std::size_t>(decoder.Height());
    image.size(Magick::Geometry(width, height));
    image.depth(8);
    constexpr std::size_t kBand = 16;
    std::vector<std::uint8_t> band(3 * width * kBand);
    std::uint8_t *rows[kBand];
    for (std::size_t i = 0; i < kBand; ++i)
        rows[i] = band.data() + 3 * width * i;
    Magick::Pixels view(image);
    for (std::size_t y = 0; y < height;) {
        const int got = decoder.ReadRows(rows, static_cast<int>(std::min(kBand, height - y)));
        if (got <= 0)
            return false;
        Magick::PixelPacket *pixel = view.set(0, static_cast<ssize_t>(y), width, static_cast<std::size_t>(got));
        for (const std::uint8_t *rgb = band.data(), *end = rgb + 3 * width * got; rgb != end; rgb += 3, ++pixel) {
            pixel->red = FromByte(rgb[0]);
            pixel->green = FromByte(rgb[1]);
            pixel->blue = FromByte(rgb[2]);
            pixel->opacity = 0; // opaque
        }
        view.sync();
        y += static_cast<std::size_t>(got);
    }
    return true;
}

// Decodes every row of a started decoder into `out`, turned upright as `decoded.orientation` says.
bool DecodeUpright(ScaledJpegDecoder &decoder, const Stored &decoded, Magick::Image &out)
{
    try {
        Magick::Image image;
        if (!DecodeInto(decoder, image))
            return false;
        if (decoded.orientation != OrientationUpright) {
            image.orientation(static_cast<Magick::OrientationType>(decoded.orientation));
            image.autoOrient();
        }
        out = image;
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

// Decodes the picture of a decoder whose header is read (stored as `stored` says) at the
// smallest DCT scale that holds it at `longestSide` (0: whole), upright, into `out`.
DecodeResult DecodeScaled(ScaledJpegDecoder &decoder, const Stored &stored, int longestSide, Magick::Image &out,
                          std::string &error)
{
    const int eighths = ReducedJpegScale(stored, longestSide);
    Stored decoded = stored;
    decoded.width = static_cast<std::size_t>(ScaledSide(static_cast<int>(stored.width), eighths));
    decoded.height = static_cast<std::size_t>(ScaledSide(static_cast<int>(stored.height), eighths));
    std::string ignored;
    if (!WithinCapacity(decoded, ignored))
        return DecodeResult::Declined; // the library's decoder gives the message
    // The picture decoded into and, to turn it upright, a second one.
    const std::uint64_t heldPerPixel = kCacheBytesPerPixel * (stored.orientation != OrientationUpright ? 2 : 1);
    if (decoder.Start(eighths, heldPerPixel)) {
        decoded.width = static_cast<std::size_t>(decoder.Width());
        decoded.height = static_cast<std::size_t>(decoder.Height());
        if (DecodeUpright(decoder, decoded, out))
            return DecodeResult::Decoded;
    }
    if (!decoder.Refused())
        return DecodeResult::Declined;
    error = decoder.Error();
    return DecodeResult::Refused;
}

// The two readers of the header (the library's and libjpeg's) give the same size: when they do
// not, the file is left to the library's decoder.
bool SameStoredSize(const ScaledJpegDecoder &decoder, const Stored &stored)
{
    return static_cast<std::size_t>(decoder.StoredWidth()) == stored.width &&
           static_cast<std::size_t>(decoder.StoredHeight()) == stored.height;
}

// An in-memory JPEG whose header the library read as `stored`, decoded as DecodeReducedJpegFile
// decodes a file (`longestSide` 0: at full size).
DecodeResult DecodeJpegInMemory(const std::uint8_t *data, std::size_t size, const Stored &stored, int longestSide,
                                Magick::Image &out, std::string &error)
{
    ScaledJpegDecoder decoder(data, size);
    if (!decoder.ReadHeader() || !SameStoredSize(decoder, stored))
        return DecodeResult::Declined;
    return DecodeScaled(decoder, stored, longestSide, out, error);
}

// The library's decoder, for every format but the JPEGs that the kit's own JPEG decoder takes,
// once its header is read (as `stored`).
bool DecodeWithLibrary(const std::uint8_t *data, std::size_t size, const char *magick, const Stored &stored,
                       int longestSide, Magick::Image &out, std::string &error)
{
    const bool jpeg = std::strcmp(magick, "JPEG") == 0;
    try {
        Magick::Image image = Prepared(magick);
        const Stored decoded = jpeg ? HintReducedJpeg(image, stored, longestSide) : stored;
        std::uint64_t decoderBytes = 0;
        if (!WithinCapacity(decoded, error) || (jpeg && !JpegScansWithinLimits(data, size, decoderBytes, error)))
            return false;
        // Turning a picture upright makes a second one of the same size.
        const std::uint64_t pixels = std::uint64_t{decoded.width} * decoded.height;
        const decodelimits::MemoryReservation reservation(
            LibraryShare(stored.orientation != OrientationUpright ? 2 * pixels : pixels, decoderBytes));
        if (!reservation.Granted()) {
            error = "the picture needs more memory than picture decodes may hold";
            return false;
        }
        if (!ReadInto(image, data, size, false, false, error))
            return false;
        if (image.columns() == 0 || image.rows() == 0) {
            error = "the image has no pixels";
            return false;
        }
        const auto space = image.colorSpace();
        if (space != Magick::sRGBColorspace && space != Magick::RGBColorspace &&
            space != Magick::GRAYColorspace)
            image.colorSpace(Magick::sRGBColorspace);
        if (stored.orientation != OrientationUpright)
            image.autoOrient();
        out = image;
        return true;
    } catch (const Magick::ErrorResourceLimit &e) {
        error = std::string("the picture is too large for the memory the image decoder may use: ") + e.what();
        return false;
    } catch (const std::exception &e) {
        error = e.what();
        return false;
    }
}

// A JPEG goes to the kit's own JPEG decoder, which gives the library's pixels within the decode
// limits; what that declines (CMYK, a header the two read differently) goes to the library's
// decoder. Declined when the decoder does not take the file's header; once it has, a failure is a
// refusal (DecodeResult).
DecodeResult DecodeAs(const std::uint8_t *data, std::size_t size, const char *magick, int longestSide,
                      Magick::Image &out, ImageHeader &header, std::string &error)
{
    Stored stored;
    if (!PingAs(data, size, magick, stored, error))
        return DecodeResult::Declined;
    DecodeResult result = DecodeResult::Declined;
    if (std::strcmp(magick, "JPEG") == 0)
        result = DecodeJpegInMemory(data, size, stored, longestSide, out, error);
    if (result == DecodeResult::Declined)
        result = DecodeWithLibrary(data, size, magick, stored, longestSide, out, error) ? DecodeResult::Decoded
                                                                                        : DecodeResult::Refused;
    if (result == DecodeResult::Decoded)
        header = Upright(stored);
    return result;
}

} // namespace

DecodeResult DecodeReducedJpegFile(int fd, std::uint64_t fileSize, int longestSide, Magick::Image &out,
                                   ImageHeader &header, std::string &error)
{
    EnsureMagickInitialised();
    std::vector<std::uint8_t> prefix;
    ImageHeader upright;
    if (longestSide <= 0 || !ReadJpegFileHeader(fd, fileSize, prefix, upright))
        return DecodeResult::Declined;
    ScaledJpegDecoder decoder(fd, fileSize, prefix.data(), prefix.size());
    if (!decoder.ReadHeader())
        return DecodeResult::Declined;
    Stored stored;
    stored.width = static_cast<std::size_t>(decoder.StoredWidth());
    stored.height = static_cast<std::size_t>(decoder.StoredHeight());
    stored.orientation = upright.orientation;
    const ImageHeader expected = Upright(stored);
    if (expected.width != upright.width || expected.height != upright.height)
        return DecodeResult::Declined; // the two readers disagree: left to the general decoder
    const DecodeResult result = DecodeScaled(decoder, stored, longestSide, out, error);
    if (result == DecodeResult::Decoded)
        header = expected;
    return result;
}

bool PlausibleTgaHeader(const std::uint8_t *d, std::size_t n)
{
    constexpr std::size_t kHeader = 18;
    if (n < kHeader)
        return false;
    const unsigned colourMapType = d[1];
    const unsigned imageType = d[2];
    const std::uint64_t mapLength = Le16(d + 5);
    const unsigned mapEntryBits = d[7];
    const std::uint64_t width = Le16(d + 12);
    const std::uint64_t height = Le16(d + 14);
    const unsigned depth = d[16];
    const bool mapped = imageType == 1 || imageType == 9;
    const bool runLength = imageType >= 9;
    if (colourMapType > 1 || (imageType != 1 && imageType != 2 && imageType != 3 && imageType != 9 &&
                              imageType != 10 && imageType != 11))
        return false;
    if (depth != 8 && depth != 15 && depth != 16 && depth != 24 && depth != 32)
        return false;
    if (width == 0 || height == 0 || (mapped && colourMapType != 1))
        return false;
    std::uint64_t mapBytes = 0;
    if (colourMapType == 1) {
        if (mapEntryBits != 15 && mapEntryBits != 16 && mapEntryBits != 24 && mapEntryBits != 32)
            return false;
        mapBytes = mapLength * ((mapEntryBits + 7) / 8);
    }
    const std::uint64_t pixelBytes = (depth + 7) / 8;
    const std::uint64_t pixels = width * height;
    // A run-length packet is one count byte and one pixel for up to 128 pixels.
    const std::uint64_t leastData = runLength ? (pixels + 127) / 128 * (1 + pixelBytes) : pixels * pixelBytes;
    return n >= kHeader + d[0] + mapBytes + leastData;
}

bool PlausibleSunHeader(const std::uint8_t *d, std::size_t n)
{
    constexpr std::size_t kHeader = 32;
    constexpr std::uint32_t kEncoded = 2; // run-length data
    if (n < kHeader || Be32(d) != 0x59A66A95)
        return false;
    const std::uint64_t width = Be32(d + 4);
    const std::uint64_t height = Be32(d + 8);
    const std::uint32_t depth = Be32(d + 12);
    const std::uint64_t length = Be32(d + 16);
    const std::uint32_t type = Be32(d + 20);
    const std::uint32_t mapType = Be32(d + 24);
    const std::uint64_t mapLength = Be32(d + 28);
    if (width == 0 || height == 0 || !WithinPixelBudget(width, height))
        return false;
    if ((depth != 1 && depth != 8 && depth != 24 && depth != 32) || type > 3 || mapType > 2)
        return false;
    if (mapLength > n - kHeader || length == 0 || length > n - kHeader - mapLength)
        return false;
    // Rows are padded to 16 bits.
    const std::uint64_t pixelBytes = (width * depth + 15) / 16 * 2 * height;
    if (type != kEncoded)
        return length <= pixelBytes && width * height * depth <= 8 * length;
    // A run of up to 256 equal bytes takes three bytes of run-length data.
    return (pixelBytes + 255) / 256 * 3 <= length;
}

bool PlausiblePngChunks(const std::uint8_t *d, std::size_t n)
{
    constexpr std::size_t kSignature = 8;
    constexpr std::size_t kFraming = 12; // length, type and check value around a chunk's data
    if (n < kSignature)
        return false;
    std::size_t at = kSignature;
    while (n - at >= kFraming) {
        const std::uint64_t length = Be32(d + at);
        const bool imageData = std::memcmp(d + at + 4, "IDAT", 4) == 0;
        if (length > n - at - kFraming)
            return imageData;
        at += kFraming + length;
    }
    return true;
}

bool PlausibleWbmpHeader(const std::uint8_t *d, std::size_t n)
{
    // Type 0 (the only one there is) and a fixed header byte without extension headers, then
    // width and height as multi-byte integers (7 bits a byte, high bit: more follows).
    if (n < 4 || d[0] != 0 || d[1] != 0)
        return false;
    std::size_t at = 2;
    const auto integer = [&](std::uint64_t &value) {
        value = 0;
        for (int i = 0; i < 4 && at < n; ++i) {
            const std::uint8_t byte = d[at++];
            value = value << 7 | (byte & 0x7F);
            if ((byte & 0x80) == 0)
                return value > 0;
        }
        return false;
    };
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    if (!integer(width) || !integer(height))
        return false;
    return n - at >= (width + 7) / 8 * height;
}

namespace {

// Tries `attempt` (decoder name, error; a DecodeResult) with the decoder that the file's
// signature names, then with those of the formats that carry no signature, until one decodes the
// file or refuses it.
template <class Attempt>
DecodeResult ByContents(const std::uint8_t *data, std::size_t size, std::string &error, Attempt attempt)
{
    const char *sniffed = SniffDecoder(data, size);
    if (sniffed != nullptr) {
        const DecodeResult result = attempt(sniffed, error);
        if (result != DecodeResult::Declined)
            return result;
    }
    for (const char *decoder : {"TGA", "WBMP"}) {
        std::string message;
        const DecodeResult result = attempt(decoder, message);
        if (result == DecodeResult::Refused)
            error = message;
        if (result != DecodeResult::Declined)
            return result;
    }
    if (sniffed == nullptr)
        error = "unrecognised image format";
    return DecodeResult::Declined;
}

} // namespace

bool ReadHeader(const std::uint8_t *data, std::size_t size, const char *magick, ImageHeader &out,
                std::string &error)
{
    EnsureMagickInitialised();
    const auto ping = [&](const char *decoder, std::string &message) {
        Stored stored;
        if (!PingAs(data, size, decoder, stored, message))
            return DecodeResult::Declined;
        out = Upright(stored);
        return DecodeResult::Decoded;
    };
    return (magick != nullptr ? ping(magick, error) : ByContents(data, size, error, ping)) == DecodeResult::Decoded;
}

bool ReadJpegHeaderFromPrefix(const std::uint8_t *data, std::size_t size, ImageHeader &out)
{
    EnsureMagickInitialised();
    Stored stored;
    std::string error;
    if (!PingAs(data, size, "JPEG", stored, error, true))
        return false;
    out = Upright(stored);
    return true;
}

DecodeResult Decode(const std::uint8_t *data, std::size_t size, const char *magick, int longestSide, Magick::Image &out,
                    ImageHeader &header, std::string &error)
{
    EnsureMagickInitialised();
    const auto decode = [&](const char *decoder, std::string &message) {
        return DecodeAs(data, size, decoder, longestSide, out, header, message);
    };
    return magick != nullptr ? decode(magick, error) : ByContents(data, size, error, decode);
}

} // namespace quillo::imaging::detail
