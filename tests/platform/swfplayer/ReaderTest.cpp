// The reader on the older tag forms: PlaceObject/RemoveObject, DefineBits with separate
// JPEGTables, DefineButton with DefineButtonCxform, DefineFont with DefineText, and a CWS file.

#include "JpegTestData.h"
#include "PlayerTestSupport.h"

#include "platform/swfplayer/Avm1.h"

#include <jpeglib.h>
#include <zlib.h>

namespace quillo::swfplayer {
namespace {

using testing::Bytes;

// Splits a JPEG into a tables stream (quantisation and Huffman tables) and the image stream.
void SplitJpeg(const Bytes &jpeg, Bytes &tables, Bytes &image)
{
    // Both outputs start with the start-of-image marker, and tables also gets the end-of-image
    // marker at the end, so each stands as a stream of its own.
    tables = {0xFF, 0xD8};
    image = {0xFF, 0xD8};
    size_t pos = 2;
    // Each segment is FF, the marker, then a big-endian length that counts its own two bytes, so a
    // segment spans 2 + len bytes from pos; the walk expects every segment before the scan to
    // carry a length.
    while (pos + 4 <= jpeg.size()) {
        uint8_t marker = jpeg[pos + 1];
        size_t len = size_t(jpeg[pos + 2]) << 8 | jpeg[pos + 3];
        // At the start of scan (0xDA), the rest of the file, entropy data and end marker included,
        // goes to the image.
        if (marker == 0xDA) {
            image.insert(image.end(), jpeg.begin() + long(pos), jpeg.end());
            break;
        }
        // Quantisation (0xDB) and Huffman (0xC4) tables go to the tables stream; every other
        // header segment stays with the image.
        Bytes &to = marker == 0xDB || marker == 0xC4 ? tables : image;
        to.insert(to.end(), jpeg.begin() + long(pos), jpeg.begin() + long(pos + 2 + len));
        pos += 2 + len;
    }
    tables.push_back(0xFF);
    tables.push_back(0xD9);
}

testing::Movie OldTagsMovie()
{
    testing::Movie m;
    m.Background({255, 255, 255, 255});
    Bytes tables, image;
    // A 16 x 16 JPEG in solid green 200. The tables go into JPEGTables (tag 8), and the image
    // without them goes into DefineBits (tag 6) below.
    SplitJpeg(testing::SolidJpeg(16, 16, 0, 200, 0), tables, image);
    m.Add(8, tables);
    Bytes bits{3, 0, 0xFF, 0xD9, 0xFF, 0xD8}; // id 3, then the old erroneous header
    bits.insert(bits.end(), image.begin(), image.end());
    // Written with the long tag header whatever the size of the body.
    m.tags.push_back(testing::Tag(6, bits, true));
    { // shape 1: the bitmap, 16 x 16 px, in a DefineShape (RGB colours)
        testing::BitWriter w;
        w.U16(1);
        // Bounds of 0..320 twips, which is 16 px, the size of the bitmap.
        testing::WriteRect(w, 0, 320, 0, 320);
        w.U8(1);
        // One fill style of type 0x41 pointing at bitmap 3. Its matrix scales by 20, so each
        // bitmap pixel covers 20 twips, one screen pixel.
        w.U8(0x41);
        w.U16(3);
        testing::WriteMatrix(w, Matrix::Scale(20, 20));
        w.U8(0);
        testing::ShapeRecords s(1, 0);
        s.Style(0, 1, 0);
        s.Rectangle(0, 0, 320, 320);
        w.Append(s.Finish());
        m.Add(2, w.out);
    }
    { // DefineButton: shape 1 in every state, an action on release; then a red tint
        testing::BitWriter w;
        w.U16(4);
        w.U8(0x0F);
        w.U16(1);
        w.U16(1);
        testing::WriteMatrix(w, {});
        w.U8(0);
        // The action bytes follow the record list's 0 terminator directly and keep their own end
        // byte.
        Bytes action = testing::Actions().SetVar("clicked", 1.0).End();
        w.Append(action);
        m.Add(7, w.out);
        testing::BitWriter cx;
        cx.U16(4);
        // A colour transform with add terms and no multiply terms. Signed 255 needs 9 bits (range
        // -256..255), which gives the width 9 for the red addition of 255.
        cx.Ub(1, 1);
        cx.Ub(0, 1);
        cx.Ub(9, 4); // add terms only, 9 bits
        cx.Sb(255, 9);
        cx.Sb(0, 9);
        cx.Sb(0, 9);
        cx.Flush();
        m.Add(23, cx.out);
    }
    { // DefineFont with one square glyph, DefineText with two of them
        testing::ShapeRecords g(1, 0);
        g.Style(0, 1, 0);
        // A glyph square 1024 units wide, running from -1024 up to the baseline at 0.
        g.Rectangle(0, -1024, 1024, 0);
        Bytes glyph = g.Finish();
        testing::BitWriter f;
        f.U16(5);
        // Offset table with one entry: the glyph starts 2 bytes in, right after the table itself.
        f.U16(2);
        f.Append(glyph);
        m.Add(10, f.out);
        testing::BitWriter t;
        t.U16(6);
        testing::WriteRect(t, 0, 2000, -400, 0);
        testing::WriteMatrix(t, {});
        // 1 bit per glyph index and 12 bits per advance, used by the two glyph entries below.
        t.U8(1);
        t.U8(12);
        t.U8(0x8F);
        // Font 5, colour (0, 0, 255), x offset 0, y offset 400 twips and height 200 twips; the
        // 1024-unit glyph scales down to 10 px.
        t.U16(5);
        t.U8(0);
        t.U8(0);
        t.U8(255);
        t.U16(0);
        t.U16(400);
        t.U16(200); // blue, 10 px high
        t.U8(2);
        t.Ub(0, 1);
        // Each glyph is index 0 with an advance of 300 twips (15 px); 300 fits in the 12 signed
        // bits.
        t.Sb(300, 12);
        t.Ub(0, 1);
        t.Sb(300, 12);
        t.Flush();
        t.U8(0);
        m.Add(11, t.out);
    }
    // PlaceObject (tag 4) carries only the character id, the depth and the matrix, with no flag
    // byte.
    auto placeObject1 = [&](uint16_t id, uint16_t depth, const Matrix &mx) {
        testing::BitWriter w;
        w.U16(id);
        w.U16(depth);
        testing::WriteMatrix(w, mx);
        m.Add(4, w.out);
    };
    placeObject1(1, 1, Matrix::Translate(0, 0));
    placeObject1(4, 2, Matrix::Translate(800, 0));
    // The text sits 1600 twips (80 px) down. With the 400-twip y offset its baseline is at 100 px,
    // so the glyphs fill rows 90..100 and columns 0..10 and 15..25.
    placeObject1(6, 3, Matrix::Translate(0, 1600));
    m.ShowFrame();
    m.Add(5, {1, 0, 1, 0}); // RemoveObject: character 1 at depth 1
    m.ShowFrame();
    return m;
}

TEST(Reader, OlderTagFormsPlayAndRender)
{
    Player p(testing::Load(OldTagsMovie()));
    p.AdvanceFrame();
    CairoRenderer r(100, 100);
    p.Render(r);
    // Solid green 200 comes back through JPEG decoding, hence the tolerance of 12.
    EXPECT_TRUE(testing::Near(testing::Rgb(r, 8, 8), 0x00C800, 12)) << std::hex << testing::Rgb(r, 8, 8);
    // The button sits at 800 twips, so it covers x 40..56 px.
    EXPECT_TRUE(testing::Near(testing::Rgb(r, 48, 8), 0xFFC800, 12)) << "the button's colour transform adds red";
    EXPECT_EQ(testing::Rgb(r, 5, 95), 0x0000FFu) << "first glyph";
    EXPECT_EQ(testing::Rgb(r, 20, 95), 0x0000FFu) << "second glyph, 15 px further";
    EXPECT_EQ(testing::Rgb(r, 12, 95), 0xFFFFFFu) << "the gap between the glyphs";

    // (45, 5) lies on the button's bitmap, so the press and release run its release action.
    p.MouseMove(45, 5);
    p.MouseDown();
    p.MouseUp();
    EXPECT_EQ(p.Avm().ToNumber(p.Avm().GetVariable("clicked", &p.Root())), 1);
    p.AdvanceFrame();
    EXPECT_EQ(p.Root().children.count(1), 0u) << "RemoveObject";
}

TEST(Reader, CompressedFilesReadLikePlainOnes)
{
    // The compressed file keeps the 8-byte header, with a C as its first byte and its length field
    // still giving the uncompressed size, and zlib-compresses everything after it.
    Bytes plain = OldTagsMovie().ToBytes();
    uLongf len = compressBound(uLong(plain.size()));
    Bytes cws(8 + len);
    std::copy(plain.begin(), plain.begin() + 8, cws.begin());
    cws[0] = 'C';
    compress(cws.data() + 8, &len, plain.data() + 8, uLong(plain.size() - 8));
    cws.resize(8 + len);
    auto a = ReadSwf(plain.data(), plain.size());
    auto b = ReadSwf(cws.data(), cws.size());
    ASSERT_TRUE(a && b);
    EXPECT_FALSE(b->truncated);
    EXPECT_EQ(b->dictionary.size(), a->dictionary.size());
    EXPECT_EQ(b->timeline.frames.size(), 2u);
    // fileLength follows the header's uncompressed length, not the size of the compressed file.
    EXPECT_EQ(b->fileLength, plain.size());

    std::string error;
    Bytes zws = plain;
    // With Z as the first byte and a body left uncompressed, ReadSwf must fail and fill in the
    // error text.
    zws[0] = 'Z';
    EXPECT_FALSE(ReadSwf(zws.data(), zws.size(), &error));
    EXPECT_FALSE(error.empty());
}

} // namespace
} // namespace quillo::swfplayer
