#include "platform/imaging/ScaledJpeg.h"

#include "platform/decodelimits/JpegDecompressor.h"
#include "platform/imaging/PixelBudget.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include <jpeglib.h>

#include <jerror.h>

namespace quillo::imaging {

namespace {

// What a file is read in once its first bytes (the header, read before) are used up.
constexpr std::size_t kFileBlockBytes = std::size_t{64} << 10;

// A source that hands libjpeg the bytes read before, then the rest of the file block by block.
struct FileSource {
    jpeg_source_mgr pub;
    int fd = -1;
    std::uint64_t fileSize = 0;
    std::uint64_t offset = 0;
    std::vector<std::uint8_t> prefix;
    std::vector<std::uint8_t> block;
    bool prefixGiven = false;
};

constexpr JOCTET kEndOfImage[] = {0xFF, JPEG_EOI};

void InitSource(j_decompress_ptr)
{}
void TermSource(j_decompress_ptr)
{}

ssize_t ReadSome(int fd, std::uint8_t *out, std::size_t size, std::uint64_t offset)
{
    for (;;) {
        const ssize_t got = ::pread(fd, out, size, static_cast<off_t>(offset));
        if (got >= 0 || errno != EINTR)
            return got;
    }
}

boolean FillInputBuffer(j_decompress_ptr cinfo)
{
    auto *source = reinterpret_cast<FileSource *>(cinfo->src);
    if (!source->prefixGiven) {
        source->prefixGiven = true;
        if (!source->prefix.empty()) {
            source->pub.next_input_byte = source->prefix.data();
            source->pub.bytes_in_buffer = source->prefix.size();
            return TRUE;
        }
    }
    source->block.resize(kFileBlockBytes);
    const ssize_t got = ReadSome(source->fd, source->block.data(), source->block.size(), source->offset);
    if (got <= 0) {
        // The file ends (or cannot be read) before the picture does: as libjpeg's own file
        // source, warn and end the picture there; the rows not decoded come out grey.
        WARNMS(cinfo, JWRN_JPEG_EOF);
        source->pub.next_input_byte = kEndOfImage;
        source->pub.bytes_in_buffer = sizeof kEndOfImage;
        return TRUE;
    }
    source->offset += static_cast<std::uint64_t>(got);
    source->pub.next_input_byte = source->block.data();
    source->pub.bytes_in_buffer = static_cast<std::size_t>(got);
    return TRUE;
}

void SkipInputData(j_decompress_ptr cinfo, long count)
{
    jpeg_source_mgr *source = cinfo->src;
    if (count <= 0)
        return;
    auto remaining = static_cast<std::size_t>(count);
    while (remaining > source->bytes_in_buffer) {
        remaining -= source->bytes_in_buffer;
        (void)FillInputBuffer(cinfo); // never suspends
    }
    source->next_input_byte += remaining;
    source->bytes_in_buffer -= remaining;
}

} // namespace

int ScaledSide(int side, int eighths)
{
    return static_cast<int>((static_cast<long long>(side) * eighths + 7) / 8);
}

int ScaleInEighths(int width, int height, int minWidth, int minHeight)
{
    for (int eighths = 1; eighths < 8; ++eighths)
        if (ScaledSide(width, eighths) >= minWidth && ScaledSide(height, eighths) >= minHeight)
            return eighths;
    return 8;
}

struct ScaledJpegDecoder::Impl {
    FileSource file{};
    decodelimits::JpegDecompressor jpeg; // after the source it reads, which it may use until it goes
    jpeg_decompress_struct &cinfo = jpeg.Info();
    bool headerRead = false;
    bool started = false;
    bool failed = false;
    bool refused = false;
    std::string message;

    bool Fail(std::string why)
    {
        failed = true;
        message = std::move(why);
        return false;
    }
    // After libjpeg stopped with an error (the limits' refusals included). Past the header the
    // file is damaged, and so refused too.
    bool FailInLibrary()
    {
        refused = jpeg.Refused() || headerRead;
        if (refused && !jpeg.Refused())
            return Fail(std::string("the JPEG file is damaged: ") + jpeg.Message());
        return Fail(jpeg.Message());
    }
    // The bytes of the stream that the source has not handed to libjpeg yet.
    std::uint64_t UnreadBytes() const
    {
        if (file.fd < 0)
            return 0; // in memory: the source holds all of it
        return (file.fileSize > file.offset ? file.fileSize - file.offset : 0) +
               (file.prefixGiven ? 0 : file.prefix.size());
    }
    bool ReadStoredHeader();
};

// Reads the header once, whatever its colours.
bool ScaledJpegDecoder::Impl::ReadStoredHeader()
{
    if (failed || headerRead)
        return !failed;
    const auto header = jpeg.Run([this] { return jpeg_read_header(&cinfo, TRUE); });
    if (!header)
        return FailInLibrary();
    if (*header != JPEG_HEADER_OK)
        return Fail("no picture in the JPEG data");
    if (!WithinPixelBudget(cinfo.image_width, cinfo.image_height))
        return Fail("the JPEG picture is beyond the pixel budget");
    headerRead = true;
    return true;
}

ScaledJpegDecoder::ScaledJpegDecoder(const std::uint8_t *data, std::size_t size) : m_impl(std::make_unique<Impl>())
{
    // libjpeg would refuse no data too, in words of its own.
    if (data == nullptr || size == 0)
        m_impl->Fail("no JPEG data");
    else if (!m_impl->jpeg.Run([&] {
                 jpeg_mem_src(&m_impl->cinfo, data, static_cast<unsigned long>(size));
                 return true;
             }))
        m_impl->FailInLibrary();
}

ScaledJpegDecoder::ScaledJpegDecoder(int fd, std::uint64_t fileSize, const std::uint8_t *prefix, std::size_t prefixSize)
    : m_impl(std::make_unique<Impl>())
{
    FileSource &file = m_impl->file;
    file.fd = fd;
    file.fileSize = fileSize;
    file.prefix.assign(prefix, prefix + prefixSize);
    file.offset = prefixSize;
    file.pub.init_source = InitSource;
    file.pub.fill_input_buffer = FillInputBuffer;
    file.pub.skip_input_data = SkipInputData;
    file.pub.resync_to_restart = jpeg_resync_to_restart;
    file.pub.term_source = TermSource;
    m_impl->cinfo.src = &file.pub;
}

ScaledJpegDecoder::~ScaledJpegDecoder() = default;

bool ScaledJpegDecoder::ReadHeader()
{
    Impl &d = *m_impl;
    if (!d.ReadStoredHeader())
        return false;
    const J_COLOR_SPACE space = d.cinfo.jpeg_color_space;
    if (space != JCS_YCbCr && space != JCS_RGB && space != JCS_GRAYSCALE)
        return d.Fail("the JPEG picture's colours are not RGB, YCbCr or grey");
    d.cinfo.out_color_space = JCS_RGB;
    return true;
}

bool ScaledJpegDecoder::ReadAllScans(std::uint64_t &decompressBytes)
{
    Impl &d = *m_impl;
    decompressBytes = 0;
    if (d.started || !d.ReadStoredHeader())
        return !d.refused;
    const auto scansRead = d.jpeg.Run([&] {
        decompressBytes = decodelimits::JpegDecompressBytes(&d.cinfo);
        // At the smallest scale: the scans cost the same at any, the rows least at this one.
        d.cinfo.scale_num = 1;
        d.cinfo.scale_denom = 8;
        d.jpeg.ApplyLimits(0, d.UnreadBytes()); // also for one scan: the file may be too short for it
        if (!jpeg_has_multiple_scans(&d.cinfo))
            return false;
        (void)jpeg_start_decompress(&d.cinfo);
        jpeg_abort_decompress(&d.cinfo);
        return true;
    });
    if (!scansRead) {
        d.FailInLibrary();
        return !d.refused;
    }
    if (*scansRead)
        d.Fail("the decoder has read the scans only");
    return true;
}

int ScaledJpegDecoder::StoredWidth() const
{
    return m_impl->headerRead ? static_cast<int>(m_impl->cinfo.image_width) : 0;
}

int ScaledJpegDecoder::StoredHeight() const
{
    return m_impl->headerRead ? static_cast<int>(m_impl->cinfo.image_height) : 0;
}

bool ScaledJpegDecoder::Start(int eighths, std::uint64_t heldBytesPerPixel)
{
    Impl &d = *m_impl;
    if (!ReadHeader() || d.started)
        return !d.failed && d.started;
    if (eighths < 1 || eighths > 8)
        return d.Fail("no such DCT scale");
    const auto started = d.jpeg.Run([&] {
        d.cinfo.scale_num = static_cast<unsigned>(eighths);
        d.cinfo.scale_denom = 8;
        jpeg_calc_output_dimensions(&d.cinfo);
        d.jpeg.ApplyLimits(heldBytesPerPixel * d.cinfo.output_width * d.cinfo.output_height, d.UnreadBytes());
        return jpeg_start_decompress(&d.cinfo);
    });
    if (!started)
        return d.FailInLibrary();
    if (!*started)
        return d.Fail("the JPEG data ended before its first rows");
    d.started = true;
    return true;
}

int ScaledJpegDecoder::Width() const
{
    return m_impl->started ? static_cast<int>(m_impl->cinfo.output_width) : 0;
}

int ScaledJpegDecoder::Height() const
{
    return m_impl->started ? static_cast<int>(m_impl->cinfo.output_height) : 0;
}

int ScaledJpegDecoder::ReadRows(std::uint8_t *const *rows, int count)
{
    Impl &d = *m_impl;
    if (d.failed || !d.started)
        return -1;
    const auto written = d.jpeg.Run([&] {
        int rowsWritten = 0;
        while (rowsWritten < count && d.cinfo.output_scanline < d.cinfo.output_height) {
            const JDIMENSION got = jpeg_read_scanlines(&d.cinfo, const_cast<JSAMPARRAY>(rows + rowsWritten),
                                                       static_cast<JDIMENSION>(count - rowsWritten));
            if (got == 0)
                break; // only a suspending source stops without rows; ours never does
            rowsWritten += static_cast<int>(got);
        }
        return rowsWritten;
    });
    if (!written) {
        d.FailInLibrary();
        return -1;
    }
    return *written;
}

const std::string &ScaledJpegDecoder::Error() const
{
    return m_impl->message;
}

bool ScaledJpegDecoder::Refused() const
{
    return m_impl->refused;
}

} // namespace quillo::imaging
