/*
 * Reading advances a byte index and a bit index within that byte. Bit reads walk one bit at a
 * time, and every byte-level read first drops any partly read byte. Each read checks the end
 * before touching a byte and throws through Overrun, which reports the position and size.
 */
#include "platform/swfformat/BitReader.h"

#include <algorithm>

namespace quillo::swfformat {

void BitReader::Overrun() const
{
    throw FormatError("SWF data ends early (at byte " + std::to_string(m_pos) + " of " +
                      std::to_string(m_bytes.size()) + ")");
}

std::uint32_t BitReader::ReadUB(int count)
{
    if (count < 0 || count > 32)
        throw FormatError("bit field wider than 32 bits");
    std::uint64_t value = 0;
    for (int i = 0; i < count; ++i) {
        if (m_pos >= m_bytes.size())
            Overrun();
        // Bits come from the most significant end: m_bitPos 0 is bit 7 of the byte.
        const int bit = (m_bytes[m_pos] >> (7 - m_bitPos)) & 1;
        value = (value << 1) | static_cast<std::uint64_t>(bit);
        if (++m_bitPos == 8) {
            m_bitPos = 0;
            ++m_pos;
        }
    }
    return static_cast<std::uint32_t>(value);
}

std::int32_t BitReader::ReadSB(int count)
{
    if (count == 0)
        return 0;
    const std::uint32_t raw = ReadUB(count);
    // A 32-bit field already fills the result, so its bits are taken as they are and no sign mask
    // of 1u << 32 is formed.
    if (count == 32)
        return static_cast<std::int32_t>(raw);
    const std::uint32_t sign = 1u << (count - 1);
    // Sign-extends by flipping the sign bit and subtracting it; e.g. 4-bit 0b1110 (14) gives (14 ^
    // 8) - 8 = -2, and 0b0110 (6) gives 14 - 8 = 6.
    return static_cast<std::int32_t>(static_cast<std::int64_t>(raw ^ sign) - static_cast<std::int64_t>(sign));
}

void BitReader::AlignByte()
{
    if (m_bitPos != 0) {
        m_bitPos = 0;
        ++m_pos;
    }
}

std::uint8_t BitReader::ReadU8()
{
    AlignByte();
    if (m_pos >= m_bytes.size())
        Overrun();
    return m_bytes[m_pos++];
}

std::uint16_t BitReader::ReadU16()
{
    const std::uint16_t lo = ReadU8();
    const std::uint16_t hi = ReadU8();
    return static_cast<std::uint16_t>(lo | (hi << 8));
}

std::uint32_t BitReader::ReadU32()
{
    const std::uint32_t lo = ReadU16();
    const std::uint32_t hi = ReadU16();
    // Little-endian: the first word read becomes the low half.
    return lo | (hi << 16);
}

std::string BitReader::ReadString()
{
    AlignByte();
    std::string text;
    for (;;) {
        if (m_pos >= m_bytes.size())
            Overrun();
        const char c = static_cast<char>(m_bytes[m_pos++]);
        if (c == '\0')
            return text;
        text.push_back(c);
    }
}

std::span<const std::uint8_t> BitReader::ReadBytes(std::size_t count)
{
    AlignByte();
    // Compares against what is left without subtracting past zero, so a very large count cannot
    // wrap the check.
    if (count > m_bytes.size() - std::min(m_pos, m_bytes.size()))
        Overrun();
    auto part = m_bytes.subspan(m_pos, count);
    m_pos += count;
    return part;
}

std::span<const std::uint8_t> BitReader::ReadRest()
{
    AlignByte();
    // At or past the end this returns an empty span instead of throwing.
    if (m_pos >= m_bytes.size())
        return {};
    auto part = m_bytes.subspan(m_pos);
    m_pos = m_bytes.size();
    return part;
}

} // namespace quillo::swfformat
