#include "platform/imaging/Image.h"

#include <Magick++.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>

namespace quillo::imaging {

namespace {

void EnsureMagickInitialised()
{
    static std::once_flag once;
    std::call_once(once, [] { Magick::InitializeMagick(nullptr); });
}

// The decoder that reads each format id; EMF shares the WMF id but has no decoder here.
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

// Decodes the first frame of an in-memory file with the named decoder.
bool DecodeAs(const void *data, std::size_t size, const char *magick, Magick::Image &out,
            std::string &error)
{
    try {
        Magick::Image image;
        image.quiet(true); // warnings (such as a truncated JPEG) do not make the image unusable
        image.subImage(0);
        image.subRange(1);
        image.magick(magick); // named, so the decoder never guesses from the contents
        image.read(Magick::Blob(data, size));
        if (image.columns() == 0 || image.rows() == 0) {
            error = "the image has no pixels";
            return false;
        }
        const auto space = image.colorSpace();
        if (space != Magick::sRGBColorspace && space != Magick::RGBColorspace &&
            space != Magick::GRAYColorspace)
            image.colorSpace(Magick::sRGBColorspace);
        out = image;
        return true;
    } catch (const std::exception &e) {
        error = e.what();
        return false;
    }
}

// The decoder of the listed format whose signature starts the file, or nullptr. Only listed
// formats are ever decoded: left to guess, the library would also read formats such as SVG or
// MSL, whose files can pull other local files into the picture.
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

// Decodes as `magick` when given, else by the contents: the decoder the signature names, then
// the decoders of the formats that carry no signature (Targa, WBMP).
bool Decode(const std::uint8_t *data, std::size_t size, const char *magick, Magick::Image &out,
            std::string &error)
{
    if (magick != nullptr)
        return DecodeAs(data, size, magick, out, error);
    const char *sniffed = SniffDecoder(data, size);
    if (sniffed != nullptr && DecodeAs(data, size, sniffed, out, error))
        return true;
    for (const char *decoder : {"TGA", "WBMP"}) {
        std::string ignored;
        if (DecodeAs(data, size, decoder, out, ignored))
            return true;
    }
    if (sniffed == nullptr)
        error = "unrecognised image format";
    return false;
}

bool ReadFile(const std::string &path, std::vector<std::uint8_t> &bytes, std::string &error)
{
    // The path is only ever a file name: it is never handed to the decoder, whose file name
    // syntax ("format:name", "name[frame]", "@list") would change what a path means.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    // One read of the whole file when its size is known (frame bitmaps are read 25 times a
    // second of video); streams without a size are read to their end.
    bytes.clear();
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    in.seekg(0, std::ios::beg);
    if (size > 0 && in) {
        bytes.resize(static_cast<std::size_t>(size));
        in.read(reinterpret_cast<char *>(bytes.data()), static_cast<std::streamsize>(size));
        bytes.resize(static_cast<std::size_t>(in.gcount()));
        if (in.bad()) {
            error = "cannot read " + path;
            return false;
        }
        in.clear();
    } else {
        in.clear();
        in.seekg(0, std::ios::beg);
    }
    std::vector<std::uint8_t> rest{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) {
        error = "cannot read " + path;
        return false;
    }
    bytes.insert(bytes.end(), rest.begin(), rest.end());
    return true;
}

std::uint32_t Le16At(const std::vector<std::uint8_t> &b, std::size_t at)
{
    return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8;
}

std::uint32_t Le32At(const std::vector<std::uint8_t> &b, std::size_t at)
{
    return Le16At(b, at) | Le16At(b, at + 2) << 16;
}

// Reads exactly `size` bytes at `offset`; false on an error or an early end of the file.
bool ReadAt(int fd, std::uint8_t *out, std::size_t size, off_t offset)
{
    while (size > 0) {
        const ssize_t got = ::pread(fd, out, size, offset);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        out += got;
        size -= static_cast<std::size_t>(got);
        offset += got;
    }
    return true;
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
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat info {};
    std::vector<std::uint8_t> header(kFileHeader + kInfoHeader);
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < off_t(header.size()) ||
        !ReadAt(fd, header.data(), header.size(), 0))
        return false;
    const std::uint64_t fileSize = static_cast<std::uint64_t>(info.st_size);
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
    if (!ReadAt(fd, pixels.data(), pixels.size(), static_cast<off_t>(pixelOffset)))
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

    void SetDirect(std::vector<std::uint8_t> pixels, int w, int h)
    {
        bgr = std::move(pixels);
        width = w;
        height = h;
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
    EnsureMagickInitialised();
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
}

bool Image::Load(const std::string &path, int format)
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
    std::vector<std::uint8_t> bytes;
    if (!ReadFile(path, bytes, m_impl->error))
        return false;
    if (bytes.empty()) {
        m_impl->error = path + " is empty";
        return false;
    }
    std::string error;
    if (const char *magick = MagickName(format);
        magick != nullptr && Decode(bytes.data(), bytes.size(), magick, m_impl->image, error)) {
        m_impl->valid = true;
        return true;
    }
    std::string contentError;
    if (Decode(bytes.data(), bytes.size(), nullptr, m_impl->image, contentError)) {
        m_impl->valid = true;
        return true;
    }
    m_impl->error = error.empty() ? contentError : error + "; by content: " + contentError;
    return false;
}

void Image::ReuseBuffer(std::vector<std::uint8_t> buffer)
{
    if (!m_impl)
        m_impl = std::make_unique<Impl>();
    m_impl->spare = std::move(buffer);
}

bool Image::LoadFromMemory(const std::uint8_t *data, std::size_t size)
{
    ClearForLoad();
    if (data == nullptr || size == 0) {
        m_impl->error = "no data";
        return false;
    }
    m_impl->valid = Decode(data, size, nullptr, m_impl->image, m_impl->error);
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
    std::vector<std::uint8_t> pixels(4 * width * height);
    try {
        m_impl->image
            .write(0, 0, width, height, "RGBA", Magick::CharPixel, pixels.data());
    } catch (const std::exception &) {
        return {};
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

// Encodes the image in `format` into `out`; false when nothing came out.
bool WriteEncoded(Magick::Image &image, const char *format, std::vector<std::uint8_t> &out)
{
    Magick::Blob blob;
    image.write(&blob, format);
    const auto *bytes = static_cast<const std::uint8_t *>(blob.data());
    out.assign(bytes, bytes + blob.length());
    return !out.empty();
}

} // namespace

bool Image::EncodeBaselineJpeg(int quality, std::vector<std::uint8_t> &out) const
{
    out.clear();
    if (!IsValid())
        return false;
    try {
        Magick::Image image = m_impl->AsMagick();
        image.strip();
        image.matte(false);
        image.type(Magick::TrueColorType); // three components, also for grey photos
        image.depth(8);
        image.quality(static_cast<std::size_t>(quality < 0 ? 0 : quality > 100 ? 100 : quality));
        image.interlaceType(Magick::NoInterlace);
        image.defineValue("jpeg", "sampling-factor", quality > 90 ? "1x1,1x1,1x1" : "2x2,1x1,1x1");
        return WriteEncoded(image, "JPEG", out);
    } catch (const std::exception &) {
        out.clear();
        return false;
    }
}

bool Image::EncodePng(std::vector<std::uint8_t> &out) const
{
    out.clear();
    if (!IsValid())
        return false;
    try {
        Magick::Image image = m_impl->AsMagick();
        image.strip();
        return WriteEncoded(image, HasAlpha() ? "PNG32" : "PNG24", out);
    } catch (const std::exception &) {
        out.clear();
        return false;
    }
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
