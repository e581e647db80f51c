#pragma once
// A bounds-checked reader over SWF bytes: bit fields most significant bit first, little-endian
// integers, fixed-point values and strings. Reading past the end, or any malformed field, throws
// FormatError; it never reads outside the given bytes.

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>

namespace quillo::swfformat {

class FormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class BitReader {
public:
    explicit BitReader(std::span<const std::uint8_t> bytes) : m_bytes(bytes) {}

    std::uint32_t ReadUB(int count);
    std::int32_t ReadSB(int count);
    // A signed 16.16 fixed-point field: the raw value.
    std::int32_t ReadFB(int count) { return ReadSB(count); }
    bool ReadFlag() { return ReadUB(1) != 0; }
    void AlignByte();

    // Byte reads align first.
    std::uint8_t ReadU8();
    std::uint16_t ReadU16();
    std::int16_t ReadS16() { return static_cast<std::int16_t>(ReadU16()); }
    std::uint32_t ReadU32();
    // A NUL-terminated string (bytes as stored; SWF 5 strings are in the author's code page).
    std::string ReadString();
    std::span<const std::uint8_t> ReadBytes(std::size_t count);
    std::span<const std::uint8_t> ReadRest();

    std::size_t BytePosition() const { return m_pos; }
    std::size_t Remaining() const { return m_bytes.size() - m_pos; }
    bool AtEnd() const { return m_pos >= m_bytes.size(); }
    std::span<const std::uint8_t> Bytes() const { return m_bytes; }

private:
    [[noreturn]] void Overrun() const;

    std::span<const std::uint8_t> m_bytes;
    std::size_t m_pos = 0; // next byte to start reading
    int m_bitPos = 0;      // bits of m_bytes[m_pos] already consumed (0..7)
};

} // namespace quillo::swfformat
