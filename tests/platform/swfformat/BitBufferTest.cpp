/*
 * Checks CBitBuffer, which packs fields most significant bit first and writes 16-bit words
 * little-endian from whatever bit it stands at, and BitReader, which reads such fields back. Size,
 * file output and Append see only completed bytes, and pending bits wait until AlignByte pads them
 * with zeros. CountBits and MaxAbs4 are checked at their edges, and reads past the data or of an
 * unterminated string must end in FormatError.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "platform/swfformat/BitBuffer.h"
#include "platform/swfformat/BitReader.h"

using namespace quillo::swfformat;

namespace {
std::vector<std::uint8_t> Bytes(const CBitBuffer &b) { return b.Bytes(); }
} // namespace

TEST(CBitBuffer, BitFieldsPackMostSignificantFirst)
{
    {
        CBitBuffer b;
        // A zero-bit field writes nothing whatever the value, so the buffer stays empty and
        // aligned.
        b.WriteBits(0xFFFFFFFF, 0); // nothing
        EXPECT_EQ(b.GetTotalSize(), 0u);
        EXPECT_TRUE(b.IsAligned());
        b.WriteBits(1, 4);
        b.WriteBits(0, 4);
        EXPECT_EQ(Bytes(b), (std::vector<std::uint8_t>{0x10}));
    }
    {
        // -3 in 4 bits is 1101; 0x1FF in 4 bits is 1111.
        CBitBuffer b;
        b.WriteBits(static_cast<std::uint32_t>(-3), 4);
        b.WriteBits(0x1FF, 4);
        EXPECT_EQ(Bytes(b), (std::vector<std::uint8_t>{0xDF}));
    }
    {
        // 5 bits 10101, then 12 bits 1100 1100 1101: bits 2..0 of byte 0, all of byte 1, bit 7 of byte 2.
        CBitBuffer b;
        b.WriteBits(0x15, 5);
        b.WriteBits(0xCCD, 12);
        // AlignByte pads the single seventeenth bit with zeros, which gives 0x80 as the third
        // byte.
        b.AlignByte();
        EXPECT_EQ(Bytes(b), (std::vector<std::uint8_t>{0xAE, 0x66, 0x80}));
    }
    {
        // A full 32-bit field after 3 bits.
        CBitBuffer b;
        b.WriteBits(0, 3);
        b.WriteBits(0xF0000001u, 32);
        b.AlignByte();
        // After the three zeros, the first five bits of 0xF0000001 (11110) fill byte 0. Its last
        // bit lands at bit 5 of byte 4, which gives 0x20.
        EXPECT_EQ(Bytes(b), (std::vector<std::uint8_t>{0x1E, 0x00, 0x00, 0x00, 0x20}));
    }
}

TEST(CBitBuffer, WordsAreLittleEndianAtTheCurrentBitPosition)
{
    CBitBuffer aligned;
    aligned.WriteU16(0x1234);
    EXPECT_EQ(Bytes(aligned), (std::vector<std::uint8_t>{0x34, 0x12}));

    // After 3 one-bits the word straddles three bytes.
    CBitBuffer b;
    b.WriteBits(7, 3);
    b.WriteU16(0x1234);
    b.AlignByte();
    // The bytes 0x34 and then 0x12 follow 111: this gives 11100110, then 100 and 00010, then 010
    // padded with zeros.
    EXPECT_EQ(Bytes(b), (std::vector<std::uint8_t>{0xE6, 0x82, 0x40}));
}

TEST(CBitBuffer, AlignSizeFileAndAppendSeeCompletedBytesOnly)
{
    CBitBuffer b;
    b.AlignByte();
    EXPECT_EQ(b.GetTotalSize(), 0u);
    b.WriteBits(1, 1);
    b.AlignByte();
    EXPECT_EQ(Bytes(b), (std::vector<std::uint8_t>{0x80}));

    CBitBuffer twenty;
    twenty.WriteBits(0xABCDE, 20);
    // Twenty bits make two completed bytes. The last four bits stay pending and are neither
    // counted nor written, and writing to the file does not use them up.
    EXPECT_EQ(twenty.GetTotalSize(), 2u);
    std::FILE *f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    twenty.WriteToFile(f);
    EXPECT_EQ(std::ftell(f), 2);
    std::fclose(f);
    EXPECT_EQ(twenty.GetTotalSize(), 2u);

    CBitBuffer other;
    other.WriteU8(0x11);
    other.WriteU8(0x22);
    other.WriteBits(5, 3); // pending, not copied
    CBitBuffer target;
    target.Append(other);
    EXPECT_EQ(Bytes(target), (std::vector<std::uint8_t>{0x11, 0x22}));
    // Appended at a bit position, the bytes shift with it.
    CBitBuffer shifted;
    shifted.WriteBits(1, 4);
    shifted.Append(other);
    shifted.AlignByte();
    // 0001 followed by 0x11 and 0x22 reads 00010001 00010010 0010, and the last byte is padded to
    // 0x20.
    EXPECT_EQ(Bytes(shifted), (std::vector<std::uint8_t>{0x11, 0x12, 0x20}));
    // Appending a buffer to itself doubles its completed bytes.
    target.Append(target);
    EXPECT_EQ(Bytes(target), (std::vector<std::uint8_t>{0x11, 0x22, 0x11, 0x22}));
}

TEST(CBitBuffer, CountBitsAndMaxAbs4)
{
    const struct {
        std::uint32_t m;
        std::uint16_t e;
        unsigned expected;
    } cases[] = {{0, 1, 1}, {1, 1, 2}, {2, 0, 2}, {3, 0, 2}, {4, 0, 3}, {7, 0, 3},
                 {1024, 0, 11}, {2047, 1, 12}, {2048, 1, 13}, {0, 0, 0}, {0xFFFFFFFFu, 0, 32}};
    // Each expected count is the bit length of m plus e: 2047 takes 11 bits, so e of 1 gives 12,
    // while 0 with e of 0 gives 0.
    for (const auto &c : cases)
        EXPECT_EQ(CountBits(c.m, c.e), c.expected) << c.m << " " << c.e;
    EXPECT_EQ(MaxAbs4(-5, 3, 0, 4), 5);
    EXPECT_EQ(MaxAbs4(0, 0, 0, 0), 0);
    // The magnitude of INT32_MIN does not fit an int32, so it comes out as INT32_MAX.
    EXPECT_EQ(MaxAbs4(INT32_MIN, 0, 0, 0), INT32_MAX);
}

TEST(BitReader, ReadsSignedFieldsAndStopsAtTheEnd)
{
    const std::vector<std::uint8_t> bytes = {0xDF, 0x41, 0x00};
    BitReader r(bytes);
    // 0xDF splits into 1101, read as -3 by sign extension, and 1111; then 0x41 0x00 is the string
    // "A" with its terminator.
    EXPECT_EQ(r.ReadSB(4), -3);
    EXPECT_EQ(r.ReadUB(4), 0xFu);
    EXPECT_EQ(r.ReadString(), "A");
    EXPECT_TRUE(r.AtEnd());
    EXPECT_THROW(r.ReadU8(), FormatError);
    EXPECT_THROW(r.ReadUB(1), FormatError);

    const std::vector<std::uint8_t> unterminated = {'a', 'b'};
    BitReader s(unterminated);
    EXPECT_THROW(s.ReadString(), FormatError);
    BitReader t(unterminated);
    EXPECT_THROW(t.ReadBytes(3), FormatError);
    EXPECT_THROW(t.ReadUB(33), FormatError);
}
