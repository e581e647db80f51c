#include "platform/decodelimits/JpegLimits.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>

namespace quillo::decodelimits {

namespace {

// Message codes of these limits, after libjpeg's own. libjpeg formats a message into
// JMSG_LENGTH_MAX (200) characters: these stay below that with any numbers.
enum : int {
    kTooManyScans = 1000,
    kBeyondBudget,
    kTooLittleData,
};

const char *const kMessages[] = {
    "the JPEG picture has more than %d scans",
    "the JPEG picture needs %d MB to decode, more than picture decodes may hold",
    "the JPEG file holds %d bytes of image data, under an eighth of the %d that %d x %d pixels take at the "
    "least (a bit per 8 x 8 block): it is cut short or damaged",
    nullptr,
};
static_assert(kLeastDataShare == 8, "the message names the share");

// Working memory of a decompression beside the coefficients: row buffers of each component
// (libjpeg-turbo 2.1 takes 20 to 60 bytes a column over all components at full scale; the
// allowance is twice the worst of that per component) and tables.
constexpr std::uint64_t kWorkingBytes = std::uint64_t{1} << 20;
constexpr std::uint64_t kWorkingBytesPerColumn = 128;

[[noreturn]] void Refuse(j_common_ptr cinfo, int code, std::initializer_list<int> parameters)
{
    cinfo->err->msg_code = code;
    std::copy(parameters.begin(), parameters.end(), cinfo->err->msg_parm.i);
    (*cinfo->err->error_exit)(cinfo);
    std::abort(); // error_exit never returns
}

void OnProgress(j_common_ptr cinfo)
{
    if (cinfo->is_decompressor && reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > kMaxJpegScans)
        Refuse(cinfo, kTooManyScans, {kMaxJpegScans});
}

int Megabytes(std::uint64_t bytes)
{
    constexpr std::uint64_t kMegabyte = 1'000'000;
    return static_cast<int>(std::min<std::uint64_t>((bytes + kMegabyte - 1) / kMegabyte, INT32_MAX));
}

int Clamped(std::uint64_t value)
{
    return static_cast<int>(std::min<std::uint64_t>(value, INT32_MAX));
}

// Refuses a picture whose data, `dataBytes`, is too short for it (kLeastDataShare).
void RefuseTooLittleData(jpeg_decompress_struct &cinfo, std::uint64_t dataBytes)
{
    const std::uint64_t least = JpegLeastDataBytes(&cinfo);
    if (dataBytes * kLeastDataShare < least)
        Refuse(reinterpret_cast<j_common_ptr>(&cinfo), kTooLittleData,
               {Clamped(dataBytes), Clamped(least), Clamped(cinfo.image_width), Clamped(cinfo.image_height)});
}

std::uint64_t RoundUp(std::uint64_t value, std::uint64_t step)
{
    return (value + step - 1) / step * step;
}

} // namespace

std::uint64_t JpegDecompressBytes(j_decompress_ptr cinfo)
{
    jpeg_calc_output_dimensions(cinfo);
    const std::uint64_t columns = std::max(cinfo->image_width, cinfo->output_width);
    std::uint64_t bytes = kWorkingBytes + kWorkingBytesPerColumn * columns * std::uint64_t(cinfo->num_components);
    if (jpeg_has_multiple_scans(cinfo) || cinfo->buffered_image) {
        // The coefficient store: a block of 64 coefficients for each 8 x 8 block of each component,
        // in whole units of its sampling factors.
        for (int i = 0; i < cinfo->num_components; ++i) {
            const jpeg_component_info &component = cinfo->comp_info[i];
            bytes += RoundUp(component.width_in_blocks, std::uint64_t(component.h_samp_factor)) *
                     RoundUp(component.height_in_blocks, std::uint64_t(component.v_samp_factor)) * sizeof(JBLOCK);
        }
    }
    return bytes;
}

std::uint64_t JpegLeastDataBytes(j_decompress_ptr cinfo)
{
    if (cinfo->arith_code)
        return 0;
    std::uint64_t blocks = 0;
    for (int i = 0; i < cinfo->num_components; ++i)
        blocks += std::uint64_t{cinfo->comp_info[i].width_in_blocks} * cinfo->comp_info[i].height_in_blocks;
    return (blocks + 7) / 8;
}

bool IsLimitRefusal(const jpeg_error_mgr &error)
{
    return error.addon_message_table == kMessages && error.msg_code >= kTooManyScans &&
           error.msg_code <= kTooLittleData;
}

void JpegDecodeLimits::Apply(jpeg_decompress_struct &cinfo, std::uint64_t heldBytes, std::uint64_t unreadBytes)
{
    cinfo.err->addon_message_table = kMessages;
    cinfo.err->first_addon_message = kTooManyScans;
    cinfo.err->last_addon_message = kTooLittleData;
    RefuseTooLittleData(cinfo, cinfo.src->bytes_in_buffer + unreadBytes);
    m_progress.progress_monitor = OnProgress;
    cinfo.progress = &m_progress;
    const std::uint64_t decompress = JpegDecompressBytes(&cinfo);
    m_reservation.reset();
    const std::uint64_t total = DecodeMemoryTotal();
    if (decompress > total || !m_reservation.emplace(std::min(decompress + heldBytes, total)).Granted()) {
        m_reservation.reset();
        Refuse(reinterpret_cast<j_common_ptr>(&cinfo), kBeyondBudget, {Megabytes(decompress)});
    }
    // libjpeg weighs this against all it has allocated when it sets up the coefficient store, and
    // has no other place to put what does not fit there: it stops with an error instead.
    cinfo.mem->max_memory_to_use = static_cast<long>(decompress);
}

} // namespace quillo::decodelimits
