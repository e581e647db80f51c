/*
 * Bit fields collect in m_byCurrent, which is pushed onto m_bytes once all eight of its bits are
 * filled. Byte writes take the same path unless the buffer is aligned, in which case they are
 * copied in one piece. m_nWriteIndex counts completed bytes and so tracks m_bytes.size().
 * CountBits and MaxAbs4 size signed SWF fields from their largest magnitude.
 */
#include "platform/swfformat/BitBuffer.h"

#include <algorithm>
#include <cstdlib>

namespace quillo::swfformat {

CBitBuffer::CBitBuffer() { m_bytes.reserve(1024); }

void CBitBuffer::CompleteByte()
{
    m_bytes.push_back(m_byCurrent);
    ++m_nWriteIndex;
    m_byCurrent = 0;
    m_nFreeBits = 8;
}

void CBitBuffer::WriteBits(std::uint32_t value, int count)
{
    while (count > 0) {
        // Left-align the remaining field so that its next bit is bit 31.
        const std::uint32_t aligned = count >= 32 ? value : value << (32 - count);
        // Puts as many leading bits of the field as fit into the free low bits of m_byCurrent;
        // e.g. 3 free bits with value 0b101101 and count 6 gives aligned >> 29 = 0b101, and the
        // next pass writes the remaining 101 at the top of a fresh byte.
        m_byCurrent |= static_cast<std::uint8_t>((aligned >> (32 - m_nFreeBits)) & 0xFF);
        // Fewer bits than the byte has room for leave it partial; filling it exactly falls
        // through, so the byte is completed and nothing is left pending.
        if (count < m_nFreeBits) {
            m_nFreeBits -= count;
            return;
        }
        count -= m_nFreeBits;
        CompleteByte();
    }
}

void CBitBuffer::AlignByte()
{
    if (m_nFreeBits != 8)
        CompleteByte();
}

void CBitBuffer::WriteU8(std::uint8_t value) { WriteBits(value, 8); }

void CBitBuffer::WriteU16(std::uint16_t value)
{
    WriteBits(value & 0xFF, 8);
    WriteBits(value >> 8, 8);
}

std::uint32_t CBitBuffer::GetTotalSize() const { return static_cast<std::uint32_t>(m_nWriteIndex); }

void CBitBuffer::WriteToFile(std::FILE *file) const
{
    if (file && !m_bytes.empty())
        std::fwrite(m_bytes.data(), 1, m_bytes.size(), file);
}

void CBitBuffer::Clear()
{
    m_bytes.clear();
    m_nWriteIndex = 0;
}

void CBitBuffer::Append(const CBitBuffer &other)
{
    // Copy first: appending a buffer to itself must see only its bytes as they were.
    const std::vector<std::uint8_t> bytes = other.m_bytes;
    // WriteBytes keeps this buffer's bit position, so when unaligned the other buffer's bytes are
    // shifted to follow it; its own partial byte is not carried over.
    WriteBytes(bytes.data(), bytes.size());
}

void CBitBuffer::WriteBytes(const std::uint8_t *data, std::size_t count)
{
    // Unaligned, each byte goes through WriteBits and ends up split across two stored bytes.
    if (!IsAligned()) {
        for (std::size_t i = 0; i < count; ++i)
            WriteBits(data[i], 8);
        return;
    }
    m_bytes.insert(m_bytes.end(), data, data + count);
    m_nWriteIndex += static_cast<std::int32_t>(count);
}

unsigned CountBits(std::uint32_t magnitude, std::uint16_t extra)
{
    if (magnitude == 0)
        return extra;
    unsigned k = 1;
    std::uint64_t p = 2;
    // Finds the smallest k with 2^k greater than magnitude; e.g. magnitude 5 takes p through 2, 4,
    // 8 and ends with k 3, so CountBits(5, 1) is 4, a sign bit plus three.
    while (p <= magnitude && k < 33) {
        p *= 2;
        ++k;
    }
    return extra + k;
}

std::int32_t MaxAbs4(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d)
{
    // Widening to 64 bits gives INT32_MIN a representable magnitude; the result is then capped at
    // INT32_MAX so it fits the return type.
    auto mag = [](std::int32_t v) { return v < 0 ? -static_cast<std::int64_t>(v) : static_cast<std::int64_t>(v); };
    const std::int64_t m = std::max({mag(a), mag(b), mag(c), mag(d)});
    return static_cast<std::int32_t>(std::min<std::int64_t>(m, INT32_MAX));
}

} // namespace quillo::swfformat
