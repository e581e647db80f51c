/*
 * Appends each value most significant byte first and writes placeholder sizes that are patched
 * once a box's or descriptor's contents are in place. Each End call takes the position its Begin
 * returned and counts up to the current end of the buffer, so it must come after everything that
 * belongs inside.
 */
#pragma once
// A growing big-endian byte buffer for building ISO base media boxes and MPEG-4 descriptors.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace quillo::mp4 {

class BoxBuffer {
public:
    void U8(uint8_t v) { m_bytes.push_back(v); }
    void U16(uint16_t v) { U8(uint8_t(v >> 8)); U8(uint8_t(v)); }
    void U24(uint32_t v) { U8(uint8_t(v >> 16)); U16(uint16_t(v)); }
    void U32(uint32_t v) { U16(uint16_t(v >> 16)); U16(uint16_t(v)); }
    void U64(uint64_t v) { U32(uint32_t(v >> 32)); U32(uint32_t(v)); }
    void Zeros(std::size_t n) { m_bytes.insert(m_bytes.end(), n, 0); }
    void Bytes(const uint8_t *p, std::size_t n) { m_bytes.insert(m_bytes.end(), p, p + n); }
    void Append(const BoxBuffer &other) { Bytes(other.Data(), other.Size()); }
    // Copies exactly four bytes, so `code` must hold at least four characters.
    void FourCC(std::string_view code) { Bytes(reinterpret_cast<const uint8_t *>(code.data()), 4); }

    // Opens a box: size placeholder and type; returns its start for EndBox.
    std::size_t BeginBox(std::string_view type)
    {
        std::size_t start = m_bytes.size();
        U32(0);
        FourCC(type);
        return start;
    }
    std::size_t BeginFullBox(std::string_view type, uint8_t version, uint32_t flags)
    {
        std::size_t start = BeginBox(type);
        U8(version);
        U24(flags);
        return start;
    }
    // The size includes the 8-byte header, so an empty box gives 8.
    void EndBox(std::size_t start) { Patch32(start, uint32_t(m_bytes.size() - start)); }

    // Opens a descriptor (tag and a 4-byte expandable length); returns the length's position.
    std::size_t BeginDescriptor(uint8_t tag)
    {
        U8(tag);
        std::size_t at = m_bytes.size();
        U32(0);
        return at;
    }
    // Always uses the four-byte form, with the continuation bit set on the first three bytes. A
    // length of 200 gives 80 80 81 48, and lengths must fit in 28 bits.
    void EndDescriptor(std::size_t at)
    {
        uint32_t len = uint32_t(m_bytes.size() - at - 4);
        m_bytes[at] = uint8_t(0x80 | ((len >> 21) & 0x7F));
        m_bytes[at + 1] = uint8_t(0x80 | ((len >> 14) & 0x7F));
        m_bytes[at + 2] = uint8_t(0x80 | ((len >> 7) & 0x7F));
        m_bytes[at + 3] = uint8_t(len & 0x7F);
    }

    // Overwrites four bytes that must already exist.
    void Patch32(std::size_t at, uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            m_bytes[at + i] = uint8_t(v >> (24 - 8 * i));
    }

    const uint8_t *Data() const { return m_bytes.data(); }
    std::size_t Size() const { return m_bytes.size(); }

private:
    std::vector<uint8_t> m_bytes;
};

} // namespace quillo::mp4
