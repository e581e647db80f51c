#include "platform/imaging/Image.h"

#include "platform/imaging/Decoder.h"
#include "platform/imaging/FileRead.h"

#include <Magick++.h>

#include <cstring>
#include <functional>
#include <fstream>

namespace quillo::imaging {

namespace {

std::uint32_t Le16At(const std::vector<std::uint8_t> &b, std::size_t at)
{
    return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8;
}

std::uint32_t Le32At(const std::vector<std::uint8_t> &b, std::size_t at)
{
    return Le16At(b, at) | Le16At(b, at + 2) << 16;
}

// The pixels of an uncompressed 24-bit bottom-up BMP with a 40-byte BITMAPINFOHEADER, as
// bottom-up B, G, R rows without padding, read straight from the file: the header, then the
// whole pixel block in one read into `pixels`, whose rows are closed up in place when they carry
// padding. The export reads one such file for every video frame, so it pays for no copy of the
// file. Any other file (another depth, compression, header version, top-down rows, a header that
// does not fit the file, a size field that is not the file's size, which the decoder refuses) or
// any read problem: false, with `pixels` unspecified; the caller then reads the file the general
// way, which also says what went wrong.
bool ReadPlainBmp24File(const std::string &path, std::vector<std::uint8_t> &pixels, int &width, int &height)
{
    constexpr std::size_t kFileHeader = 14;
    constexpr std::uint32_t kInfoHeader = 40;
    std::uint64_t fileSize = 0;
    std::string ignored;
    const FileDescriptor file = OpenRegularFile(path, fileSize, ignored);
    std::vector<std::uint8_t> header(kFileHeader + kInfoHeader);
    if (!file.IsOpen() || fileSize < header.size() || !ReadAt(file.Get(), header.data(), header.size(), 0))
        return false;
    if (header[0] != 'B' || header[1] != 'M' || Le32At(header, 2) != fileSize)
        return false;
    const std::uint64_t pixelOffset = Le32At(header, 10);
    const std::int32_t w = static_cast<std::int32_t>(Le32At(header, 18));
    const std::int32_t h = static_cast<std::int32_t>(Le32At(header, 22));
    if (Le32At(header, 14) != kInfoHeader || Le16At(header, 26) != 1 || Le16At(header, 28) != 24 ||
        Le32At(header, 30) != 0 /* BI_RGB */ || w <= 0 || h <= 0 ||
        pixelOffset < kFileHeader + kInfoHeader || pixelOffset > fileSize)
        return false;
    const std::uint64_t rowBytes = 3 * static_cast<std::uint64_t>(w);
    const std::uint64_t stride = (rowBytes + 3) & ~std::uint64_t{3};
    // Every row with its padding must be in the file; this also bounds the allocation below by
    // the file's own size.
    const std::uint64_t blockBytes = stride * static_cast<std::uint64_t>(h);
    if (blockBytes > fileSize - pixelOffset)
        return false;
    pixels.resize(static_cast<std::size_t>(blockBytes));
    if (!ReadAt(file.Get(), pixels.data(), pixels.size(), pixelOffset))
        return false;
    if (stride != rowBytes) {
        // Row y moves from y * stride down to y * rowBytes: never past a row not yet moved.
        for (std::int32_t y = 1; y < h; ++y)
            std::memmove(pixels.data() + rowBytes * static_cast<std::uint64_t>(y),
                         pixels.data() + stride * static_cast<std::uint64_t>(y), static_cast<std::size_t>(rowBytes));
        pixels.resize(static_cast<std::size_t>(rowBytes * static_cast<std::uint64_t>(h)));
    }
    width = w;
    height = h;
    return true;
}

} // namespace

struct Image::Impl {
    Magick::Image image; // the pixels, unless `direct`
    bool valid = false;
    std::string error;
    // Pixels read without the decoder (bottom-up B, G, R rows, no padding); turned into a
    // Magick image only when an operation needs one.
    bool direct = false;
    std::vector<std::uint8_t> bgr;
    std::vector<std::uint8_t> spare; // memory handed in for the next direct read
    int width = 0;
    int height = 0;
    ImageHeader source; // what the file declared: full upright size, orientation

    void SetDirect(std::vector<std::uint8_t> pixels, int w, int h)
    {
        bgr = std::move(pixels);
        width = w;
        height = h;
        source = ImageHeader{w, h, OrientationUpright};
        direct = true;
        valid = true;
        image = Magick::Image();
    }
    // The pixels as a Magick image (shares the stored one; made from the direct pixels otherwise).
    Magick::Image AsMagick() const
    {
        if (!direct)
            return image;
        const std::size_t stride = 3 * static_cast<std::size_t>(width);
        std::vector<std::uint8_t> topDown(bgr.size());
        for (int y = 0; y < height; ++y)
            std::memcpy(topDown.data() + stride * static_cast<std::size_t>(y),
                        bgr.data() + stride * static_cast<std::size_t>(height - 1 - y), stride);
        Magick::Image made;
        made.read(static_cast<std::size_t>(width), static_cast<std::size_t>(height), "BGR", Magick::CharPixel,
                  topDown.data());
        return made;
    }
    // Keeps the pixels as a Magick image from now on.
    void MakeMagick()
    {
        if (!direct)
            return;
        image = AsMagick();
        direct = false;
        bgr = {};
    }
};

Image::Image() : m_impl(std::make_unique<Impl>())
{
    detail::EnsureMagickInitialised();
}

Image::~Image() = default;

Image::Image(const Image &other)
    : m_impl(std::make_unique<Impl>(other.m_impl ? *other.m_impl : Impl{}))
{
}

Image &Image::operator=(const Image &other)
{
    if (this != &other)
        m_impl = std::make_unique<Impl>(other.m_impl ? *other.m_impl : Impl{});
    return *this;
}

Image::Image(Image &&other) noexcept = default;
Image &Image::operator=(Image &&other) noexcept = default;

void Image::ClearForLoad()
{
    if (!m_impl)
        m_impl = std::make_unique<Impl>();
    m_impl->valid = false;
    m_impl->direct = false;
    m_impl->bgr = {};
    m_impl->error.clear();
    m_impl->source = ImageHeader{};
}

bool Image::Load(const std::string &path, int format, int longestSide)
{
    ClearForLoad();
    if (format == FormatBmp) {
        // The export reads every video frame through a plain 24-bit BMP: read those directly.
        std::vector<std::uint8_t> pixels = std::move(m_impl->spare);
        m_impl->spare = {};
        int width = 0, height = 0;
        if (ReadPlainBmp24File(path, pixels, width, height)) {
            m_impl->SetDirect(std::move(pixels), width, height);
            return true;
        }
    }
    if (longestSide > 0 && format == FormatJpeg && LoadReducedJpeg(path, longestSide))
        return m_impl->valid;
    std::vector<std::uint8_t> bytes;
    if (!ReadPictureFile(path, bytes, m_impl->error))
        return false;
    if (bytes.empty()) {
        m_impl->error = path + " is empty";
        return false;
    }
    const auto decode = [&](const char *magick, std::string &error) {
        return detail::Decode(bytes.data(), bytes.size(), magick, longestSide, m_impl->image, m_impl->source, error);
    };
    m_impl->valid = detail::NamedThenByContents(format, m_impl->error, decode);
    return m_impl->valid;
}

bool Image::LoadReducedJpeg(const std::string &path, int longestSide)
{
    // A photo wanted small is decoded straight from its file at a reduced DCT scale; anything
    // that path does not take (or that fails) is read whole and decoded as usual below, unless
    // it was refused (the decode limits, a damaged file).
    std::uint64_t size = 0;
    std::string ignored;
    const FileDescriptor fd = OpenRegularFile(path, size, ignored);
    if (!fd.IsOpen())
        return false;
    const detail::DecodeResult result =
        detail::DecodeReducedJpegFile(fd.Get(), size, longestSide, m_impl->image, m_impl->source, m_impl->error);
    m_impl->valid = result == detail::DecodeResult::Decoded;
    return result != detail::DecodeResult::Declined;
}

void Image::ReuseBuffer(std::vector<std::uint8_t> buffer)
{
    if (!m_impl)
        m_impl = std::make_unique<Impl>();
    m_impl->spare = std::move(buffer);
}

bool Image::LoadFromMemory(const std::uint8_t *data, std::size_t size, int longestSide)
{
    ClearForLoad();
    if (data == nullptr || size == 0) {
        m_impl->error = "no data";
        return false;
    }
    m_impl->valid = detail::Decode(data, size, nullptr, longestSide, m_impl->image, m_impl->source, m_impl->error) ==
                    detail::DecodeResult::Decoded;
    return m_impl->valid;
}

bool Image::FromBgr24BottomUp(const std::uint8_t *pixels, int width, int height)
{
    ClearForLoad();
    if (pixels == nullptr || width <= 0 || height <= 0)
        return false;
    const std::size_t stride = 3 * static_cast<std::size_t>(width);
    std::vector<std::uint8_t> topDown(stride * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y)
        std::memcpy(topDown.data() + stride * static_cast<std::size_t>(y),
                    pixels + stride * static_cast<std::size_t>(height - 1 - y), stride);
    try {
        Magick::Image image;
        image.read(static_cast<std::size_t>(width), static_cast<std::size_t>(height), "BGR",
                   Magick::CharPixel, topDown.data());
        m_impl->image = image;
        m_impl->valid = true;
        m_impl->source = ImageHeader{width, height, OrientationUpright};
    } catch (const std::exception &e) {
        m_impl->error = e.what();
    }
    return m_impl->valid;
}

bool Image::IsValid() const
{
    return m_impl && m_impl->valid;
}

int Image::Width() const
{
    if (!IsValid())
        return 0;
    return m_impl->direct ? m_impl->width : static_cast<int>(m_impl->image.columns());
}

int Image::Height() const
{
    if (!IsValid())
        return 0;
    return m_impl->direct ? m_impl->height : static_cast<int>(m_impl->image.rows());
}

int Image::FullWidth() const
{
    return IsValid() ? m_impl->source.width : 0;
}

int Image::FullHeight() const
{
    return IsValid() ? m_impl->source.height : 0;
}

int Image::SourceOrientation() const
{
    return IsValid() ? m_impl->source.orientation : OrientationUpright;
}

bool Image::Resample(int width, int height)
{
    if (!IsValid() || width <= 0 || height <= 0)
        return false;
    if (width == Width() && height == Height())
        return true;
    try {
        m_impl->MakeMagick();
        Magick::Image image = m_impl->image;
        image.filterType(Magick::CatromFilter); // bicubic (Catmull-Rom); widened when shrinking
        image.virtualPixelMethod(Magick::EdgeVirtualPixelMethod);
        Magick::Geometry size(static_cast<std::size_t>(width), static_cast<std::size_t>(height));
        size.aspect(true);
        image.resize(size);
        m_impl->image = image;
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

std::vector<std::uint8_t> Image::Bgr24BottomUp() const
{
    if (!IsValid())
        return {};
    if (m_impl->direct)
        return m_impl->bgr;
    const std::size_t width = m_impl->image.columns();
    const std::size_t height = m_impl->image.rows();
    const std::size_t stride = 3 * width;
    std::vector<std::uint8_t> topDown(stride * height);
    try {
        m_impl->image
            .write(0, 0, width, height, "BGR", Magick::CharPixel, topDown.data());
    } catch (const std::exception &) {
        return {};
    }
    std::vector<std::uint8_t> bottomUp(topDown.size());
    for (std::size_t y = 0; y < height; ++y)
        std::memcpy(bottomUp.data() + stride * y, topDown.data() + stride * (height - 1 - y),
                    stride);
    return bottomUp;
}

std::vector<std::uint8_t> Image::TakeBgr24BottomUp()
{
    std::vector<std::uint8_t> pixels = IsValid() && m_impl->direct ? std::move(m_impl->bgr) : Bgr24BottomUp();
    ClearForLoad();
    m_impl->image = Magick::Image();
    return pixels;
}

std::vector<std::uint8_t> Image::Rgba32TopDown() const
{
    if (!IsValid())
        return {};
    if (m_impl->direct) {
        const std::size_t width = static_cast<std::size_t>(m_impl->width);
        const std::size_t height = static_cast<std::size_t>(m_impl->height);
        std::vector<std::uint8_t> pixels(4 * width * height);
        for (std::size_t y = 0; y < height; ++y) {
            const std::uint8_t *src = m_impl->bgr.data() + 3 * width * (height - 1 - y);
            std::uint8_t *dst = pixels.data() + 4 * width * y;
            for (std::size_t x = 0; x < width; ++x) {
                dst[4 * x] = src[3 * x + 2];
                dst[4 * x + 1] = src[3 * x + 1];
                dst[4 * x + 2] = src[3 * x];
                dst[4 * x + 3] = 255;
            }
        }
        return pixels;
    }
    const std::size_t width = m_impl->image.columns();
    const std::size_t height = m_impl->image.rows();
    const std::size_t count = width * height;
    std::vector<std::uint8_t> pixels(4 * count);
    // A picture without an alpha channel has no alpha values to export (the library would hand
    // out whatever its unused opacity field holds): its colours are exported and made opaque.
    const bool alpha = m_impl->image.matte();
    try {
        m_impl->image.write(0, 0, width, height, alpha ? "RGBA" : "RGB", Magick::CharPixel, pixels.data());
    } catch (const std::exception &) {
        return {};
    }
    if (!alpha) {
        // Spread the packed RGB triples out from the back, so that none is overwritten unread.
        for (std::size_t i = count; i-- > 0;) {
            std::uint8_t *dst = pixels.data() + 4 * i;
            const std::uint8_t *src = pixels.data() + 3 * i;
            const std::uint8_t r = src[0], g = src[1], b = src[2];
            dst[0] = r;
            dst[1] = g;
            dst[2] = b;
            dst[3] = 255;
        }
    }
    return pixels;
}

namespace {

void PutLe16(std::vector<std::uint8_t> &out, std::uint32_t v)
{
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void PutLe32(std::vector<std::uint8_t> &out, std::uint32_t v)
{
    PutLe16(out, v & 0xFFFF);
    PutLe16(out, v >> 16);
}

} // namespace

bool Image::SaveBmp(const std::string &path) const
{
    if (!IsValid())
        return false;
    const std::vector<std::uint8_t> rows = Bgr24BottomUp();
    if (rows.empty())
        return false;
    const std::uint32_t width = static_cast<std::uint32_t>(Width());
    const std::uint32_t height = static_cast<std::uint32_t>(Height());
    const std::uint32_t stride = 3 * width;
    const std::uint32_t padded = (stride + 3) & ~3u; // BMP rows are padded to 4 bytes
    const std::uint32_t imageSize = padded * height;

    std::vector<std::uint8_t> file;
    file.reserve(54 + imageSize);
    file.push_back('B');
    file.push_back('M');
    PutLe32(file, 54 + imageSize); // file size
    PutLe32(file, 0);              // reserved
    PutLe32(file, 54);             // offset of the pixels
    PutLe32(file, 40);             // BITMAPINFOHEADER
    PutLe32(file, width);
    PutLe32(file, height);         // positive: bottom-up rows
    PutLe16(file, 1);              // planes
    PutLe16(file, 24);             // bits per pixel
    PutLe32(file, 0);              // BI_RGB
    PutLe32(file, imageSize);
    PutLe32(file, 2835);           // 72 dpi
    PutLe32(file, 2835);
    PutLe32(file, 0);
    PutLe32(file, 0);
    for (std::uint32_t y = 0; y < height; ++y) {
        const auto *row = rows.data() + static_cast<std::size_t>(stride) * y;
        file.insert(file.end(), row, row + stride);
        file.insert(file.end(), padded - stride, 0);
    }

    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out)
        return false;
    out.write(reinterpret_cast<const char *>(file.data()), static_cast<std::streamsize>(file.size()));
    out.close();
    return static_cast<bool>(out);
}

namespace {

// Encodes a stripped copy of `source`, which `prepare` sets up and names the format for, into
// `out`; false, with `out` empty, when nothing came out or ImageMagick failed.
template <typename Prepare>
bool EncodeStrippedCopy(const std::function<Magick::Image()> &source, Prepare prepare, std::vector<std::uint8_t> &out)
{
    try {
        Magick::Image image = source();
        image.strip();
        const char *format = prepare(image);
        Magick::Blob blob;
        image.write(&blob, format);
        const auto *bytes = static_cast<const std::uint8_t *>(blob.data());
        out.assign(bytes, bytes + blob.length());
        return !out.empty();
    } catch (const std::exception &) {
        out.clear();
        return false;
    }
}

} // namespace

bool Image::EncodeBaselineJpeg(int quality, std::vector<std::uint8_t> &out) const
{
    out.clear();
    if (!IsValid())
        return false;
    return EncodeStrippedCopy(
        [this] { return m_impl->AsMagick(); },
        [quality](Magick::Image &image) {
            image.matte(false);
            image.type(Magick::TrueColorType); // three components, also for grey photos
            image.depth(8);
            image.quality(static_cast<std::size_t>(quality < 0 ? 0 : quality > 100 ? 100 : quality));
            image.interlaceType(Magick::NoInterlace);
            image.defineValue("jpeg", "sampling-factor", quality > 90 ? "1x1,1x1,1x1" : "2x2,1x1,1x1");
            return "JPEG";
        },
        out);
}

bool Image::EncodePng(std::vector<std::uint8_t> &out) const
{
    out.clear();
    if (!IsValid())
        return false;
    const char *format = HasAlpha() ? "PNG32" : "PNG24";
    return EncodeStrippedCopy([this] { return m_impl->AsMagick(); }, [format](Magick::Image &) { return format; }, out);
}

bool Image::HasAlpha() const
{
    if (!IsValid() || m_impl->direct || !m_impl->image.matte())
        return false;
    try {
        return !m_impl->image.isOpaque();
    } catch (const std::exception &) {
        return true;
    }
}

const std::string &Image::LastError() const
{
    static const std::string none;
    return m_impl ? m_impl->error : none;
}

} // namespace quillo::imaging
