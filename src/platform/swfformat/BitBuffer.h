#pragma once
// The project's one bit writer: a growable byte buffer that appends bit fields most significant
// bit first (SWF shape records, bounds, matrices) as well as little-endian words. The font writer
// composes its glyph shapes and whole font files in it; the SWF record writer builds on it.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace quillo::swfformat {

class CBitBuffer {
public:
    CBitBuffer();
    CBitBuffer(const CBitBuffer &) = delete;
    CBitBuffer &operator=(const CBitBuffer &) = delete;

    // Appends the low `count` bits (0 to 32) of `value`, most significant first.
    void WriteBits(std::uint32_t value, int count);
    // Completes a partly written byte with zero bits; nothing when the buffer is aligned.
    void AlignByte();
    void WriteU8(std::uint8_t value);
    // Little-endian, at the current bit position (no alignment first).
    void WriteU16(std::uint16_t value);
    // Completed bytes only; a partly written byte is not counted.
    std::uint32_t GetTotalSize() const;
    // Writes the completed bytes in one write; the buffer is left unchanged.
    void WriteToFile(std::FILE *file) const;
    // Appends the completed bytes of `other` at this buffer's current bit position.
    void Append(const CBitBuffer &other);

    // Additions beyond the font writer's needs.
    // Appends whole bytes at the current bit position (in one piece when aligned).
    void WriteBytes(const std::uint8_t *data, std::size_t count);
    const std::vector<std::uint8_t> &Bytes() const { return m_bytes; }
    bool IsAligned() const { return m_nFreeBits == 8; }
    // Forgets the completed bytes (once they have been handed on); a partly written byte stays
    // and becomes the first. The memory stays for what is written next.
    void Clear();

private:
    void CompleteByte();

    std::vector<std::uint8_t> m_bytes;
    std::int32_t m_nWriteIndex = 0;
    std::int32_t m_nFreeBits = 8;
    std::uint8_t m_byCurrent = 0;
};

// e when m is 0, else e plus the number of significant bits of m.
unsigned CountBits(std::uint32_t magnitude, std::uint16_t extra);
// The largest of the four absolute values.
std::int32_t MaxAbs4(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d);

} // namespace quillo::swfformat
