// One table of SWF records with the exact bytes the file format gives for them, worked out by
// hand field by field (the comments list the fields). The writer must produce these bytes and
// the reader must read them back into the same value.

#include <gtest/gtest.h>

#include <functional>
#include <variant>

#include "platform/swfformat/ActionRecords.h"
#include "platform/swfformat/RecordReader.h"
#include "platform/swfformat/RecordWriter.h"
#include "platform/swfformat/TagCodes.h"

using namespace quillo::swfformat;

namespace {

// Colours are written as RGB at version 1 and 2, as RGBA at version 3.
struct Color {
    Rgba value;
    bool operator==(const Color &) const = default;
};
// A colour transform written without alpha (version 1) or with alpha (version 2).
struct Cxform {
    ColorTransform value;
    bool operator==(const Cxform &) const = default;
};

// A whole tag (header and body): written by WriteTag, read by ReadTag. An action record: written by
// WriteActionRecord, read by DecodeActionRecords (its stored length is checked by the bytes).
using AnyRecord = std::variant<Rect, Color, Matrix, Cxform, FillStyle, LineStyle, Shape, ShapeWithStyle, SoundInfo,
                               TagHeader, SwfHeader, TagRecord, ActionRecord>;

struct Vector {
    const char *name;
    int swfVersion;
    int recordVersion; // shape or colour version where the record has one
    AnyRecord value;
    std::vector<std::uint8_t> bytes;
};

// A tag's header worked out by hand: code << 6 | length, or code << 6 | 0x3F and a 32-bit
// length for the long form (lengths of 63 and more, and the bitmap tags).
enum class Header { Short, Long };
std::vector<std::uint8_t> Tagged(TagCode code, std::vector<std::uint8_t> body, Header form = Header::Short)
{
    const auto length = static_cast<std::uint32_t>(body.size());
    const bool longForm = form == Header::Long || length >= 63;
    const auto word = static_cast<std::uint16_t>(ToU16(code) << 6 | (longForm ? 0x3F : length));
    std::vector<std::uint8_t> bytes = {static_cast<std::uint8_t>(word & 0xFF), static_cast<std::uint8_t>(word >> 8)};
    if (longForm)
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(static_cast<std::uint8_t>(length >> shift));
    bytes.insert(bytes.end(), body.begin(), body.end());
    return bytes;
}

struct WriteRecord {
    RecordWriter &w;
    int v;
    void operator()(const Rect &r) const { w.WriteRect(r); }
    void operator()(const Color &r) const { v >= 3 ? w.WriteRgba(r.value) : w.WriteRgb(r.value); }
    void operator()(const Matrix &r) const { w.WriteMatrix(r); }
    void operator()(const Cxform &r) const { w.WriteColorTransform(r.value, v >= 2); }
    void operator()(const FillStyle &r) const { w.WriteFillStyle(r, v); }
    void operator()(const LineStyle &r) const { w.WriteLineStyle(r, v); }
    void operator()(const Shape &r) const { w.WriteShape(r); }
    void operator()(const ShapeWithStyle &r) const { w.WriteShapeWithStyle(r, v); }
    void operator()(const SoundInfo &r) const { w.WriteSoundInfo(r); }
    void operator()(const TagHeader &r) const { w.WriteTagHeader(r); }
    void operator()(const SwfHeader &r) const { w.WriteSwfHeader(r); }
    void operator()(const TagRecord &r) const { w.WriteTag(r); }
    void operator()(const ActionRecord &r) const
    {
        std::vector<std::uint8_t> bytes;
        if (!WriteActionRecord(r, bytes))
            throw FormatError("action record too long");
        w.Bytes(bytes);
    }
};

// Reads a record of the kind the expected value is.
struct ReadRecord {
    RecordReader &r;
    int v;
    AnyRecord operator()(const Rect &) const { return r.ReadRect(); }
    AnyRecord operator()(const Color &) const { return Color{v >= 3 ? r.ReadRgba() : r.ReadRgb()}; }
    AnyRecord operator()(const Matrix &) const { return r.ReadMatrix(); }
    AnyRecord operator()(const Cxform &) const { return Cxform{r.ReadColorTransform(v >= 2)}; }
    AnyRecord operator()(const FillStyle &) const { return r.ReadFillStyle(v); }
    AnyRecord operator()(const LineStyle &) const { return r.ReadLineStyle(v); }
    AnyRecord operator()(const Shape &) const { return r.ReadShape(); }
    AnyRecord operator()(const ShapeWithStyle &) const { return r.ReadShapeWithStyle(v); }
    AnyRecord operator()(const SoundInfo &) const { return r.ReadSoundInfo(); }
    AnyRecord operator()(const TagHeader &) const { return r.ReadTagHeader(); }
    AnyRecord operator()(const SwfHeader &) const { return r.ReadSwfHeader(); }
    AnyRecord operator()(const TagRecord &) const { return r.ReadTag(); }
    AnyRecord operator()(const ActionRecord &) const
    {
        std::string error;
        auto records = DecodeActionRecords(r.ReadRest(), error);
        if (!records || records->size() != 1)
            throw FormatError("not one action record: " + error);
        ActionRecord record = records->front();
        record.length = 0;
        return record;
    }
};

void Write(RecordWriter &w, const AnyRecord &any, int v)
{
    std::visit(WriteRecord{w, v}, any);
    w.Align();
}

AnyRecord Read(RecordReader &r, const AnyRecord &like, int v) { return std::visit(ReadRecord{r, v}, like); }

Matrix Translate(std::int32_t x, std::int32_t y)
{
    Matrix m;
    m.translateX = x;
    m.translateY = y;
    return m;
}

Matrix Scale(double sx, double sy)
{
    Matrix m;
    m.scaleX = ToFixed16(sx);
    m.scaleY = ToFixed16(sy);
    return m;
}

// A move at depth 1 with one clip action handler: Load runs Play.
PlaceObject2Tag PlayOnLoad()
{
    PlaceObject2Tag p;
    p.move = true;
    p.depth = 1;
    p.clipActions = ClipActions{ClipEventLoad, {{ClipEventLoad, std::nullopt, {0x06, 0x00}}}};
    return p;
}

// Its body: flags HasClipActions, Move (0x81); depth 1; clip actions: reserved 0, all events Load,
// one handler (Load, 2 bytes: Play, End), then events 0. The event words are 16 bits in SWF 5
// and 32 from SWF 6.
std::vector<std::uint8_t> PlayOnLoadBody(int swfVersion)
{
    if (swfVersion >= 6)
        return {0x81, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00,
                0x00, 0x02, 0x00, 0x00, 0x00, 0x06, 0x00, 0x00, 0x00, 0x00, 0x00};
    return {0x81, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x02, 0x00, 0x00, 0x00, 0x06, 0x00, 0x00, 0x00};
}

ColorTransform AlphaHalf()
{
    ColorTransform c;
    c.multA = 128;
    return c;
}

StyleChangeRecord Move(std::int32_t x, std::int32_t y)
{
    StyleChangeRecord s;
    s.moveTo = Point{x, y};
    return s;
}

ShapeWithStyle RedSquare()
{
    // 50 x 50 px square, red fill on the right, 1 px black line; drawn clockwise.
    ShapeWithStyle s;
    FillStyle red;
    red.color = {255, 0, 0, 255};
    s.styles.fills = {red};
    s.styles.lines = {LineStyle{20, {0, 0, 0, 255}}};
    StyleChangeRecord start = Move(0, 0);
    start.fillStyle1 = 1;
    start.lineStyle = 1;
    s.records = {start, StraightEdgeRecord{1000, 0}, StraightEdgeRecord{0, 1000}, StraightEdgeRecord{-1000, 0},
                 StraightEdgeRecord{0, -1000}};
    return s;
}

ActionRecord Action(ActionCode code, ActionOperands operands = {})
{
    ActionRecord record;
    record.code = static_cast<std::uint8_t>(code);
    record.operands = std::move(operands);
    return record;
}

// Action records: the code, for codes from 0x80 the payload length (16 bits), then the operands.
void AddActionVectors(std::vector<Vector> &v)
{
    // Push: 'ab', 1.5f, null, undefined, r:3, true, 1.0 (high word first), -2, c:7, c:0x0102.
    PushAction push{{PushValue::OfString("ab"), PushValue::OfNumber(PushType::Float, 1.5),
                     PushValue::Of(PushType::Null), PushValue::Of(PushType::Undefined),
                     PushValue::Of(PushType::Register, 3), PushValue::OfBoolean(true),
                     PushValue::OfNumber(PushType::Double, 1.0), PushValue::OfInteger(-2),
                     PushValue::Of(PushType::Constant8, 7), PushValue::Of(PushType::Constant16, 0x0102)}};
    v.push_back(
        {"Push of every type", 5, 0, Action(ActionCode::Push, push), {0x96, 0x22, 0x00, 0x00, 'a',  'b',  0x00, 0x01,
                                                                      0x00, 0x00, 0xC0, 0x3F, 0x02, 0x03, 0x04, 0x03,
                                                                      0x05, 0x01, 0x06, 0x00, 0x00, 0xF0, 0x3F, 0x00,
                                                                      0x00, 0x00, 0x00, 0x07, 0xFE, 0xFF, 0xFF, 0xFF,
                                                                      0x08, 0x07, 0x09, 0x02, 0x01}});
    v.push_back({"Play", 5, 0, Action(ActionCode::Play), {0x06}});
    v.push_back({"Call (no operands)", 5, 0, Action(ActionCode::Call), {0x9E, 0x00, 0x00}});
    v.push_back(
        {"GotoFrame 5", 5, 0, Action(ActionCode::GotoFrame, GotoFrameAction{5}), {0x81, 0x02, 0x00, 0x05, 0x00}});
    v.push_back(
        {"GetURL", 5, 0, Action(ActionCode::GetURL, GetURLAction{"u", "t"}), {0x83, 0x04, 0x00, 'u', 0x00, 't', 0x00}});
    v.push_back({"WaitForFrame 1 skip 2",
                 5,
                 0,
                 Action(ActionCode::WaitForFrame, WaitForFrameAction{1, 2}),
                 {0x8A, 0x03, 0x00, 0x01, 0x00, 0x02}});
    v.push_back(
        {"SetTarget", 5, 0, Action(ActionCode::SetTarget, SetTargetAction{"m"}), {0x8B, 0x02, 0x00, 'm', 0x00}});
    v.push_back(
        {"GoToLabel", 5, 0, Action(ActionCode::GoToLabel, GoToLabelAction{"L"}), {0x8C, 0x02, 0x00, 'L', 0x00}});
    v.push_back({"WaitForFrame2 skip 3",
                 5,
                 0,
                 Action(ActionCode::WaitForFrame2, WaitForFrame2Action{3}),
                 {0x8D, 0x01, 0x00, 0x03}});
    v.push_back({"Jump -5", 5, 0, Action(ActionCode::Jump, BranchAction{-5}), {0x99, 0x02, 0x00, 0xFB, 0xFF}});
    // GetURL2 flags: method << 6 | loadTarget 0x02 | loadVariables 0x01.
    v.push_back(
        {"GetURL2 POST", 5, 0, Action(ActionCode::GetURL2, GetURL2Action{2, true, true}), {0x9A, 0x01, 0x00, 0x83}});
    // GotoFrame2 flags: scene bias 0x02 | play 0x01, then the bias.
    v.push_back({"GotoFrame2 play scene+16",
                 5,
                 0,
                 Action(ActionCode::GotoFrame2, GotoFrame2Action{true, 16}),
                 {0x9F, 0x03, 0x00, 0x03, 0x10, 0x00}});
    v.push_back(
        {"StoreRegister 2", 5, 0, Action(ActionCode::StoreRegister, StoreRegisterAction{2}), {0x87, 0x01, 0x00, 0x02}});
    v.push_back({"ConstantPool",
                 5,
                 0,
                 Action(ActionCode::ConstantPool, ConstantPoolAction{{"a", "bc"}}),
                 {0x88, 0x07, 0x00, 0x02, 0x00, 'a', 0x00, 'b', 'c', 0x00}});
    v.push_back({"With (empty block)", 5, 0, Action(ActionCode::With, WithAction{0}), {0x94, 0x02, 0x00, 0x00, 0x00}});
    // DefineFunction: name, parameter count, parameters, body size.
    v.push_back({"DefineFunction",
                 5,
                 0,
                 Action(ActionCode::DefineFunction, DefineFunctionAction{"f", {"x"}, 0}),
                 {0x9B, 0x08, 0x00, 'f', 0x00, 0x01, 0x00, 'x', 0x00, 0x00, 0x00}});
    // DefineFunction2: name, parameter count, register count, flags, (register, name) pairs, body size.
    v.push_back({"DefineFunction2",
                 5,
                 0,
                 Action(ActionCode::DefineFunction2, DefineFunction2Action{"g", 3, 0x0102, {{"a", 1}}, 0}),
                 {0x8E, 0x0C, 0x00, 'g', 0x00, 0x01, 0x00, 0x03, 0x02, 0x01, 0x01, 'a', 0x00, 0x00, 0x00}});
    // Try flags: catch in register 0x04 | finally 0x02 | catch 0x01; three block sizes; the catch target.
    v.push_back({"Try catch into r:1 finally",
                 5,
                 0,
                 Action(ActionCode::Try, TryAction{0, 0, 0, true, true, std::uint8_t{1}}),
                 {0x8F, 0x08, 0x00, 0x07, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01}});
    v.push_back({"Try catch into e",
                 5,
                 0,
                 Action(ActionCode::Try, TryAction{0, 0, 0, true, false, std::string("e")}),
                 {0x8F, 0x09, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 'e', 0x00}});
    v.push_back({"unknown code keeps its payload",
                 5,
                 0,
                 Action(ActionCode{0xC0}, UnknownAction{{1, 2}}),
                 {0xC0, 0x02, 0x00, 0x01, 0x02}});
}

Shape SpaceGlyph()
{
    StyleChangeRecord s = Move(0, 0);
    s.fillStyle1 = 1;
    return Shape{1, 0, {s}};
}

std::vector<Vector> Vectors()
{
    std::vector<Vector> v;
    // RECT: Nbits 15; 0, 11000, 0, 8000 twips (550 x 400 px) in 15 bits each, padded.
    v.push_back({"rect 550x400", 5, 0, Rect{0, 11000, 0, 8000},
                 {0x78, 0x00, 0x05, 0x5F, 0x00, 0x00, 0x0F, 0xA0, 0x00}});
    // RECT: Nbits 0 and nothing else: 5 zero bits.
    v.push_back({"rect empty", 5, 0, Rect{}, {0x00}});
    // RECT: -40 and 40 need 7 signed bits: 00111 then -20, 20, -40, 40 in 7 bits.
    v.push_back({"rect negative", 5, 0, Rect{-20, 20, -40, 40}, {0x3E, 0xC2, 0x96, 0x14, 0x00}});
    v.push_back({"rgb", 5, 1, Color{{0x11, 0x22, 0x33, 255}}, {0x11, 0x22, 0x33}});
    v.push_back({"rgba", 5, 3, Color{{0x11, 0x22, 0x33, 0x44}}, {0x11, 0x22, 0x33, 0x44}});
    // MATRIX: HasScale 0, HasRotate 0, NTranslateBits 0.
    v.push_back({"matrix identity", 5, 0, Matrix{}, {0x00}});
    // MATRIX: 0, 0, NTranslateBits 12, 2000, 1000.
    v.push_back({"matrix translate", 5, 0, Translate(2000, 1000), {0x18, 0xFA, 0x07, 0xD0}});
    // MATRIX: -1 needs 1 bit, 1 needs 2: NTranslateBits 2, 11, 01.
    v.push_back({"matrix negative translate", 5, 0, Translate(-1, 1), {0x05, 0xA0}});
    // MATRIX: HasScale 1, NScaleBits 17, 0x8000 twice (0.5 in 16.16), HasRotate 0, NTranslateBits 0.
    v.push_back({"matrix scale 0.5", 5, 0, Scale(0.5, 0.5), {0xC5, 0x00, 0x00, 0x80, 0x00, 0x00}});
    // MATRIX: a 90 degree turn: scale fields 0.0 (HasScale 1, NScaleBits 0), HasRotate 1,
    // NRotateBits 18, RotateSkew0 -1.0, RotateSkew1 1.0, NTranslateBits 0.
    {
        Matrix m;
        m.scaleX = m.scaleY = 0;
        m.rotateSkew0 = -kFixedOne;
        m.rotateSkew1 = kFixedOne;
        v.push_back({"matrix rotate 90", 5, 0, m, {0x83, 0x2C, 0x00, 0x01, 0x00, 0x00, 0x00}});
    }
    // MATRIX: scale 20.0 (a bitmap pixel to 20 twips): NScaleBits 22, 0x140000 twice.
    v.push_back({"matrix scale 20", 5, 0, Scale(20, 20), {0xD9, 0x40, 0x00, 0x05, 0x00, 0x00, 0x00}});
    // CXFORMWITHALPHA: HasAdd 0, HasMult 1, Nbits 10, 256, 256, 256, 128.
    v.push_back({"cxform alpha half", 5, 2, Cxform{AlphaHalf()}, {0x69, 0x00, 0x40, 0x10, 0x02, 0x00}});
    v.push_back({"cxform identity", 5, 2, Cxform{}, {0x00}});
    // CXFORM (no alpha): HasAdd 1, HasMult 0, Nbits 5, 10, -10, 0.
    {
        ColorTransform c;
        c.addR = 10;
        c.addG = -10;
        v.push_back({"cxform add", 5, 1, Cxform{c}, {0x95, 0x56, 0x00}});
    }
    // CXFORMWITHALPHA: both, Nbits 10; mult 256, 128, 0, 256; add -255, 0, 0, 255.
    {
        ColorTransform c;
        c.multG = 128;
        c.multB = 0;
        c.addR = -255;
        c.addA = 255;
        v.push_back({"cxform mult and add", 5, 2, Cxform{c},
                     {0xE9, 0x00, 0x20, 0x00, 0x04, 0x03, 0x01, 0x00, 0x00, 0x03, 0xFC}});
    }
    {
        FillStyle f;
        f.color = {0x11, 0x22, 0x33, 0x44};
        v.push_back({"fill solid rgb", 5, 1, FillStyle{FillSolid, {0x11, 0x22, 0x33, 255}, {}, {}, 0},
                     {0x00, 0x11, 0x22, 0x33}});
        v.push_back({"fill solid rgba", 5, 3, f, {0x00, 0x11, 0x22, 0x33, 0x44}});
    }
    {
        // Type 0x41, bitmap id 1, then the scale-20 matrix.
        FillStyle f;
        f.type = FillClippedBitmap;
        f.bitmapId = 1;
        f.matrix = Scale(20, 20);
        v.push_back({"fill clipped bitmap", 5, 1, f, {0x41, 0x01, 0x00, 0xD9, 0x40, 0x00, 0x05, 0x00, 0x00, 0x00}});
    }
    {
        // Type 0x10, identity matrix, spread 0, interpolation 0, 2 records: (0, red), (255, blue).
        FillStyle f;
        f.type = FillLinearGradient;
        f.gradient.records = {{0, {255, 0, 0, 255}}, {255, {0, 0, 255, 255}}};
        v.push_back({"fill linear gradient", 5, 1, f, {0x10, 0x00, 0x02, 0x00, 0xFF, 0x00, 0x00, 0xFF, 0x00, 0x00, 0xFF}});
    }
    {
        // Type 0x12, the scale-0.5 matrix, spread 0, interpolation 0, 2 RGBA records:
        // (0, opaque red), (255, transparent blue).
        FillStyle f;
        f.type = FillRadialGradient;
        f.matrix = Scale(0.5, 0.5);
        f.gradient.records = {{0, {255, 0, 0, 255}}, {255, {0, 0, 255, 0}}};
        v.push_back({"fill radial gradient rgba", 5, 3, f,
                     {0x12, 0xC5, 0x00, 0x00, 0x80, 0x00, 0x00, 0x02, 0x00, 0xFF, 0x00, 0x00, 0xFF, 0xFF, 0x00,
                      0x00, 0xFF, 0x00}});
    }
    {
        // v2: 1 fill (10, 20, 30), no lines; NumFillBits 1, NumLineBits 0. Style change with new
        // styles and FillStyle1 = 1 (7 bits, padded), then the new arrays: 1 fill (0x40, 0x50,
        // 0x60), no lines, NumFillBits 1, NumLineBits 0; a horizontal edge of 100 in 8 bits; end.
        ShapeWithStyle s;
        FillStyle first;
        first.color = {10, 20, 30, 255};
        FillStyle second;
        second.color = {0x40, 0x50, 0x60, 255};
        s.styles.fills = {first};
        StyleChangeRecord restyle;
        restyle.newStyles = ShapeStyles{{second}, {}};
        restyle.fillStyle1 = 1;
        s.records = {restyle, StraightEdgeRecord{100, 0}};
        v.push_back({"shape with style new styles", 5, 2, s,
                     {0x01, 0x00, 0x0A, 0x14, 0x1E, 0x00, 0x10, 0x52, 0x01, 0x00, 0x40, 0x50, 0x60, 0x00, 0x10, 0xD8,
                      0x64, 0x00}});
    }
    v.push_back({"line style rgba", 5, 3, LineStyle{40, {1, 2, 3, 4}}, {0x28, 0x00, 0x01, 0x02, 0x03, 0x04}});
    // SHAPE of a glyph: NumFillBits 1, NumLineBits 0; style change (FillStyle1, MoveTo) with
    // MoveBits 1 (the writer's least), 0, 0, FillStyle1 = 1; end record: 28 bits.
    v.push_back({"glyph shape", 5, 1, SpaceGlyph(), {0x10, 0x14, 0x24, 0x00}});
    // SHAPEWITHSTYLE v1: 1 fill (0x00 red), 1 line (20 twips, black); NumFillBits 1, NumLineBits 1;
    // style change (line, fill1, move to 0,0 in 1 bit); four 11-bit horizontal and vertical edges; end.
    v.push_back({"shape with style square", 5, 1, RedSquare(),
                 {0x01, 0x00, 0xFF, 0x00, 0x00, 0x01, 0x14, 0x00, 0x00, 0x00, 0x00, 0x11, 0x34,
                  0x27, 0xC8, 0xFA, 0x39, 0x5F, 0x47, 0x24, 0x18, 0xE5, 0x83, 0x00, 0x00}});
    {
        // v3: 1 RGBA fill, no lines; NumFillBits 1, NumLineBits 0. Style change (fill0, move -20, 40 in
        // 7 bits); general edge 1, -1 in 2 bits; curve 10, 0, -10, 15 in 5 bits; a zero-length
        // edge written as vertical in 2 bits; end.
        ShapeWithStyle s;
        FillStyle f;
        f.color = {1, 2, 3, 128};
        s.styles.fills = {f};
        StyleChangeRecord start = Move(-20, 40);
        start.fillStyle0 = 1;
        s.records = {start, StraightEdgeRecord{1, -1}, CurvedEdgeRecord{10, 0, -10, 15}, StraightEdgeRecord{0, 0}};
        v.push_back({"shape with style mixed edges", 5, 3, s,
                     {0x01, 0x00, 0x01, 0x02, 0x03, 0x80, 0x00, 0x10, 0x0C, 0xFB, 0x14, 0x70, 0xBC, 0x6A, 0x05,
                      0x9F, 0x82, 0x00}});
    }
    {
        SoundInfo loop;
        loop.syncNoMultiple = true;
        loop.loopCount = 9999;
        // Flags: SyncNoMultiple, HasLoops (0x14); LoopCount 9999.
        v.push_back({"sound info loop", 5, 0, loop, {0x14, 0x0F, 0x27}});
        SoundInfo stop;
        stop.syncStop = true;
        v.push_back({"sound info stop", 5, 0, stop, {0x20}});
        SoundInfo full;
        full.inPoint = 10;
        full.outPoint = 1000;
        full.loopCount = 2;
        full.envelope = std::vector<SoundEnvelopePoint>{{44100, 32768, 0}};
        v.push_back({"sound info full", 5, 0, full,
                     {0x0F, 0x0A, 0x00, 0x00, 0x00, 0xE8, 0x03, 0x00, 0x00, 0x02, 0x00, 0x01, 0x44, 0xAC, 0x00, 0x00,
                      0x00, 0x80, 0x00, 0x00}});
        StartSoundTag start{7, loop};
        v.push_back({"StartSound", 5, 0, TagRecord{start}, Tagged(TagCode::StartSound, {0x07, 0x00, 0x14, 0x0F, 0x27})});
    }
    // Tag headers: code << 6 | length; length 63 and more in the long form.
    v.push_back({"tag header ShowFrame", 5, 0, TagHeader{1, 0, false}, {0x40, 0x00}});
    v.push_back({"tag header length 62", 5, 0, TagHeader{2, 62, false}, {0xBE, 0x00}});
    v.push_back({"tag header length 63", 5, 0, TagHeader{2, 63, true}, {0xBF, 0x00, 0x3F, 0x00, 0x00, 0x00}});
    v.push_back({"tag header long 70000", 5, 0, TagHeader{39, 70000, true}, {0xFF, 0x09, 0x70, 0x11, 0x01, 0x00}});
    // A bitmap tag takes the long form even when short.
    v.push_back({"tag header bitmap", 5, 0, TagHeader{20, 10, true}, {0x3F, 0x05, 0x0A, 0x00, 0x00, 0x00}});
    // FWS, version 5, length 1234, the 550 x 400 rect, rate 12.0 (8.8: 00 0C), 1 frame.
    v.push_back({"swf header", 5, 0, SwfHeader{false, 5, 1234, Rect{0, 11000, 0, 8000}, 0x0C00, 1},
                 {0x46, 0x57, 0x53, 0x05, 0xD2, 0x04, 0x00, 0x00, 0x78, 0x00, 0x05, 0x5F, 0x00, 0x00, 0x0F, 0xA0,
                  0x00, 0x00, 0x0C, 0x01, 0x00}});
    v.push_back({"RemoveObject2", 5, 0, TagRecord{RemoveObject2Tag{1006}}, Tagged(TagCode::RemoveObject2, {0xEE, 0x03})});
    {
        // Flags HasClipDepth, HasName, HasMatrix, HasCharacter (0x66); depth 1006; id 3; matrix;
        // "pic"; clip depth 7000.
        PlaceObject2Tag p;
        p.depth = 1006;
        p.characterId = 3;
        p.matrix = Translate(2000, 1000);
        p.name = "pic";
        p.clipDepth = 7000;
        v.push_back({"PlaceObject2 new", 5, 0, TagRecord{p},
                     Tagged(TagCode::PlaceObject2, {0x66, 0xEE, 0x03, 0x03, 0x00, 0x18, 0xFA, 0x07, 0xD0, 0x70, 0x69,
                                                    0x63, 0x00, 0x58, 0x1B})});
        // Flags HasColorTransform, Move (0x09); depth 5006; alpha-half transform.
        PlaceObject2Tag m;
        m.move = true;
        m.depth = 5006;
        m.colorTransform = AlphaHalf();
        v.push_back({"PlaceObject2 move", 5, 0, TagRecord{m},
                     Tagged(TagCode::PlaceObject2, {0x09, 0x8E, 0x13, 0x69, 0x00, 0x40, 0x10, 0x02, 0x00})});
        v.push_back({"PlaceObject2 clip actions SWF 5", 5, 0, TagRecord{PlayOnLoad()},
                     Tagged(TagCode::PlaceObject2, PlayOnLoadBody(5))});
        v.push_back({"PlaceObject2 clip actions SWF 6", 6, 0, TagRecord{PlayOnLoad()},
                     Tagged(TagCode::PlaceObject2, PlayOnLoadBody(6))});
    }
    // Id 7, format 0x2F (MP3, 44 kHz, 16 bit, stereo), 1152 samples, then seek samples 0 and data.
    v.push_back({"DefineSound", 5, 0, TagRecord{DefineSoundTag{7, 0x2F, 1152, {0x00, 0x00, 0xFF, 0xFB}}},
                 Tagged(TagCode::DefineSound, {0x07, 0x00, 0x2F, 0x80, 0x04, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFB})});
    // Bitmap tags take the long header whatever their length.
    v.push_back({"DefineBitsJPEG2", 5, 0, TagRecord{DefineBitsJpeg2Tag{4, {0xFF, 0xD8, 0xFF, 0xD9}}},
                 Tagged(TagCode::DefineBitsJpeg2, {0x04, 0x00, 0xFF, 0xD8, 0xFF, 0xD9}, Header::Long)});
    // Id 5, format 5, 2 x 1, then the zlib bytes.
    v.push_back({"DefineBitsLossless2", 5, 0, TagRecord{DefineBitsLosslessTag{5, 5, 2, 1, 0, {0x78, 0x9C, 0x03, 0x00}, 2}},
                 Tagged(TagCode::DefineBitsLossless2, {0x05, 0x00, 0x05, 0x02, 0x00, 0x01, 0x00, 0x78, 0x9C, 0x03, 0x00},
                        Header::Long)});
    // Id 5, format 3 (colour-mapped) with 2 colours (size field 1), 2 x 1, then the zlib bytes.
    v.push_back({"DefineBitsLossless", 5, 0, TagRecord{DefineBitsLosslessTag{5, 3, 2, 1, 1, {0x78, 0x9C, 0x03, 0x00}, 1}},
                 Tagged(TagCode::DefineBitsLossless, {0x05, 0x00, 0x03, 0x02, 0x00, 0x01, 0x00, 0x01, 0x78, 0x9C, 0x03, 0x00},
                        Header::Long)});
    // Id 4, then the JPEG bytes (which need the movie's tables).
    v.push_back({"DefineBits", 5, 0, TagRecord{DefineBitsTag{4, {0xFF, 0xD8, 0xFF, 0xD9}}},
                 Tagged(TagCode::DefineBits, {0x04, 0x00, 0xFF, 0xD8, 0xFF, 0xD9}, Header::Long)});
    v.push_back({"JPEGTables", 5, 0, TagRecord{JpegTablesTag{{0xFF, 0xD8, 0xFF, 0xD9}}},
                 Tagged(TagCode::JpegTables, {0xFF, 0xD8, 0xFF, 0xD9})});
    // Id 4, alpha offset 4, the JPEG bytes, the zlib alpha plane.
    v.push_back({"DefineBitsJPEG3", 5, 0, TagRecord{DefineBitsJpeg3Tag{4, {0xFF, 0xD8, 0xFF, 0xD9}, {0x78, 0x9C, 0x03, 0x00}}},
                 Tagged(TagCode::DefineBitsJpeg3, {0x04, 0x00, 0x04, 0x00, 0x00, 0x00, 0xFF, 0xD8, 0xFF, 0xD9, 0x78, 0x9C,
                                                   0x03, 0x00},
                        Header::Long)});
    // Id 1; bounds -20..2020 (Nbits 12) from the 20-twip line; then the square.
    const std::vector<std::uint8_t> squareShape = {0x01, 0x00, 0x67, 0xF6, 0x3F, 0x27, 0xF6, 0x3F, 0x20, 0x01, 0x00,
                                                   0xFF, 0x00, 0x00, 0x01, 0x14, 0x00, 0x00, 0x00, 0x00, 0x11, 0x34,
                                                   0x27, 0xC8, 0xFA, 0x39, 0x5F, 0x47, 0x24, 0x18, 0xE5, 0x83, 0x00,
                                                   0x00};
    v.push_back({"DefineShape", 5, 0, TagRecord{DefineShapeTag{1, Rect{-20, 2020, -20, 2020}, RedSquare(), 1}},
                 Tagged(TagCode::DefineShape, squareShape)});
    // Id 1, empty bounds (Nbits 0), then the shapes of the "shape with style" vectors above.
    for (const Vector &shape : std::vector<Vector>(v)) {
        const auto *styled = std::get_if<ShapeWithStyle>(&shape.value);
        if (!styled || shape.recordVersion < 2)
            continue;
        std::vector<std::uint8_t> body = {0x01, 0x00, 0x00};
        body.insert(body.end(), shape.bytes.begin(), shape.bytes.end());
        const auto version = static_cast<std::uint8_t>(shape.recordVersion);
        v.push_back({shape.name, 5, 0, TagRecord{DefineShapeTag{1, Rect{}, *styled, version}},
                     Tagged(version == 3 ? TagCode::DefineShape3 : TagCode::DefineShape2, body)});
    }
    {
        // Id 2; bounds 0, 200, -240, 40 (Nbits 9); identity matrix; GlyphBits 2, AdvanceBits 9.
        // Record 1: flags 0x8C (font, colour), font 1, RGBA red, height 240, 2 glyphs (2, 200), (0, 150).
        // Record 2: flags 0x81 (x offset) -10, 1 glyph (1, -3). End byte.
        DefineTextTag t;
        t.id = 2;
        t.bounds = Rect{0, 200, -240, 40};
        TextRecord first;
        first.fontId = 1;
        first.color = Rgba{255, 0, 0, 255};
        first.height = 240;
        first.glyphs = {{2, 200}, {0, 150}};
        TextRecord second;
        second.xOffset = -10;
        second.glyphs = {{1, -3}};
        t.records = {first, second};
        t.version = 2;
        v.push_back({"DefineText2", 5, 0, TagRecord{t},
                     Tagged(TagCode::DefineText2, {0x02, 0x00, 0x48, 0x01, 0x91, 0x10, 0x14, 0x00, 0x00, 0x02, 0x09,
                                                   0x8C, 0x01, 0x00, 0xFF, 0x00, 0x00, 0xFF, 0xF0, 0x00, 0x02, 0x99,
                                                   0x02, 0x58, 0x81, 0xF6, 0xFF, 0x01, 0x7F, 0xA0, 0x00})});
    }
    {
        // Id 2; empty bounds; identity matrix; GlyphBits 1, AdvanceBits 1. One record: flags 0x8C
        // (font, colour), font 1, RGB red, height 240, 1 glyph (1, -1) in two bits. End byte.
        DefineTextTag t;
        t.id = 2;
        TextRecord record;
        record.fontId = 1;
        record.color = Rgba{255, 0, 0, 255};
        record.height = 240;
        record.glyphs = {{1, -1}};
        t.records = {record};
        v.push_back({"DefineText", 5, 0, TagRecord{t},
                     Tagged(TagCode::DefineText, {0x02, 0x00, 0x00, 0x00, 0x01, 0x01, 0x8C, 0x01, 0x00, 0xFF, 0x00,
                                                  0x00, 0xF0, 0x00, 0x01, 0xC0, 0x00})});
    }
    {
        // Id 3, flags 0, ActionOffset 10 (2 + one 7-byte record + the end byte); record: states
        // 0x0F, char 1, depth 1, identity matrix, identity cxform; actions: size 6, press (4),
        // Stop End; size 0 (last), release (8), Play End.
        DefineButton2Tag b;
        b.id = 3;
        b.characters = {ButtonRecord{0x0F, 1, 1, {}, {}}};
        b.actions = {{CondOverUpToOverDown, {0x07, 0x00}}, {CondOverDownToOverUp, {0x06, 0x00}}};
        v.push_back({"DefineButton2", 5, 0, TagRecord{b},
                     Tagged(TagCode::DefineButton2, {0x03, 0x00, 0x00, 0x0A, 0x00, 0x0F, 0x01, 0x00, 0x01, 0x00, 0x00,
                                                     0x00, 0x00, 0x06, 0x00, 0x04, 0x00, 0x07, 0x00, 0x00, 0x00, 0x08,
                                                     0x00, 0x06, 0x00})});
        // Id 3; the record without a colour transform; the end byte; Play End.
        DefineButtonTag b1;
        b1.id = 3;
        b1.characters = {ButtonRecord{0x0F, 1, 1, {}, {}}};
        b1.actions = {0x06, 0x00};
        v.push_back({"DefineButton", 5, 0, TagRecord{b1},
                     Tagged(TagCode::DefineButton,
                            {0x03, 0x00, 0x0F, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x06, 0x00})});
        // Button 3, then a colour transform without alpha (the "cxform add" bytes).
        ColorTransform add;
        add.addR = 10;
        add.addG = -10;
        v.push_back({"DefineButtonCxform", 5, 0, TagRecord{DefineButtonCxformTag{3, add}},
                     Tagged(TagCode::DefineButtonCxform, {0x03, 0x00, 0x95, 0x56, 0x00})});
    }
    {
        // Id 1, flags 0x84 (layout, wide codes), language 0, name "Ab", 1 glyph; offsets from the
        // table start: glyph at 4, code table at 8; the glyph; code 0x20; ascent 900, descent 200,
        // leading 10; advance 256; bounds -10, 10, -10, 10 (Nbits 5); 1 kerning pair (0x20, 0x41, -30).
        DefineFont2Tag f;
        f.id = 1;
        f.name = "Ab";
        f.glyphs = {SpaceGlyph()};
        f.codes = {0x20};
        f.layout = FontLayout{900, 200, 10, {256}, {Rect{-10, 10, -10, 10}}, {{0x20, 0x41, -30}}};
        v.push_back({"DefineFont2", 5, 0, TagRecord{f},
                     Tagged(TagCode::DefineFont2, {0x01, 0x00, 0x84, 0x00, 0x02, 0x41, 0x62, 0x01, 0x00, 0x04, 0x00,
                                                   0x08, 0x00, 0x10, 0x14, 0x24, 0x00, 0x20, 0x00, 0x84, 0x03, 0xC8,
                                                   0x00, 0x0A, 0x00, 0x00, 0x01, 0x2D, 0x95, 0x65, 0x00, 0x01, 0x00,
                                                   0x20, 0x00, 0x41, 0x00, 0xE2, 0xFF})});
        // Id 1; two glyphs at offsets 4 and 8 from the table start, both the space glyph.
        v.push_back({"DefineFont", 5, 0, TagRecord{DefineFontTag{1, {SpaceGlyph(), SpaceGlyph()}}},
                     Tagged(TagCode::DefineFont,
                            {0x01, 0x00, 0x04, 0x00, 0x08, 0x00, 0x10, 0x14, 0x24, 0x00, 0x10, 0x14, 0x24, 0x00})});
    }
    // Control tags.
    v.push_back({"End", 5, 0, TagRecord{EndTag{}}, {0x00, 0x00}});
    v.push_back({"ShowFrame", 5, 0, TagRecord{ShowFrameTag{}}, {0x40, 0x00}});
    v.push_back({"SetBackgroundColor", 5, 0, TagRecord{SetBackgroundColorTag{{0x11, 0x22, 0x33, 255}}},
                 Tagged(TagCode::SetBackgroundColor, {0x11, 0x22, 0x33})});
    v.push_back({"FrameLabel", 5, 0, TagRecord{FrameLabelTag{"intro"}},
                 Tagged(TagCode::FrameLabel, {'i', 'n', 't', 'r', 'o', 0x00})});
    // Stop, End.
    v.push_back({"DoAction", 5, 0, TagRecord{DoActionTag{{0x07, 0x00}}}, Tagged(TagCode::DoAction, {0x07, 0x00})});
    v.push_back({"RemoveObject", 5, 0, TagRecord{RemoveObjectTag{3, 1}},
                 Tagged(TagCode::RemoveObject, {0x03, 0x00, 0x01, 0x00})});
    {
        // Id 3, depth 1, the translation matrix; then with the "cxform add" transform.
        PlaceObjectTag p{3, 1, Translate(2000, 1000), std::nullopt};
        v.push_back({"PlaceObject", 5, 0, TagRecord{p},
                     Tagged(TagCode::PlaceObject, {0x03, 0x00, 0x01, 0x00, 0x18, 0xFA, 0x07, 0xD0})});
        ColorTransform add;
        add.addR = 10;
        add.addG = -10;
        p.colorTransform = add;
        v.push_back({"PlaceObject with colour", 5, 0, TagRecord{p},
                     Tagged(TagCode::PlaceObject,
                            {0x03, 0x00, 0x01, 0x00, 0x18, 0xFA, 0x07, 0xD0, 0x95, 0x56, 0x00})});
    }
    {
        // Id 9, 1 frame: PlaceObject2 (flags 0x06: matrix, character; depth 1; id 3; identity
        // matrix), ShowFrame, End.
        PlaceObject2Tag place;
        place.depth = 1;
        place.characterId = 3;
        place.matrix = Matrix{};
        std::vector<std::uint8_t> body = {0x09, 0x00, 0x01, 0x00};
        for (const auto &tag : {Tagged(TagCode::PlaceObject2, {0x06, 0x01, 0x00, 0x03, 0x00, 0x00}),
                                std::vector<std::uint8_t>{0x40, 0x00, 0x00, 0x00}})
            body.insert(body.end(), tag.begin(), tag.end());
        v.push_back({"DefineSprite", 5, 0, TagRecord{SpriteTag{9, 1, {TagRecord{place}, TagRecord{ShowFrameTag{}}}}},
                     Tagged(TagCode::DefineSprite, body)});
        // Id 9, 1 frame in an SWF 6 movie: the placement's clip actions have the movie's wide event
        // words.
        std::vector<std::uint8_t> handlers = {0x09, 0x00, 0x01, 0x00};
        for (const auto &tag :
             {Tagged(TagCode::PlaceObject2, PlayOnLoadBody(6)), std::vector<std::uint8_t>{0x40, 0x00, 0x00, 0x00}})
            handlers.insert(handlers.end(), tag.begin(), tag.end());
        v.push_back({"DefineSprite with clip actions SWF 6", 6, 0,
                     TagRecord{SpriteTag{9, 1, {TagRecord{PlayOnLoad()}, TagRecord{ShowFrameTag{}}}}},
                     Tagged(TagCode::DefineSprite, handlers)});
        // A definition inside a sprite, which the format does not allow, stays as it is.
        v.push_back({"DefineSprite with a definition", 5, 0,
                     TagRecord{SpriteTag{9, 0, {TagRecord{OpaqueTag{ToU16(TagCode::DefineShape), {0x01, 0x00}}}}}},
                     Tagged(TagCode::DefineSprite, {0x09, 0x00, 0x00, 0x00, 0x82, 0x00, 0x01, 0x00, 0x00, 0x00})});
    }
    // Tags without a record of their own keep their code and body.
    v.push_back({"Protect", 5, 0, TagRecord{OpaqueTag{ToU16(TagCode::Protect), {}}}, {0x00, 0x06}});
    v.push_back({"DefineShape4 (opaque)", 5, 0, TagRecord{OpaqueTag{ToU16(TagCode::DefineShape4), {1, 2, 3}}},
                 Tagged(TagCode::DefineShape4, {1, 2, 3})});
    AddActionVectors(v);
    return v;
}

} // namespace

TEST(SwfRecordVectors, WriterProducesTheBytesAndReaderReadsThemBack)
{
    for (const Vector &vec : Vectors()) {
        SCOPED_TRACE(vec.name);
        RecordWriter writer(vec.swfVersion);
        ASSERT_NO_THROW(Write(writer, vec.value, vec.recordVersion));
        EXPECT_EQ(writer.Data(), vec.bytes);

        RecordReader reader(vec.bytes, vec.swfVersion);
        AnyRecord back;
        ASSERT_NO_THROW(back = Read(reader, vec.value, vec.recordVersion));
        EXPECT_TRUE(back == vec.value);
        EXPECT_TRUE(reader.AtEnd()) << "read " << reader.BytePosition() << " of " << vec.bytes.size();
    }
}

// The reader meets untrusted files: cut or damaged records must end in FormatError, never in a
// read outside the bytes (the sanitizer build checks the latter).
TEST(SwfRecordVectors, TruncatedOrDamagedBytesGiveFormatErrorsOnly)
{
    for (const Vector &vec : Vectors()) {
        SCOPED_TRACE(vec.name);
        for (std::size_t cut = 0; cut < vec.bytes.size(); ++cut) {
            std::vector<std::uint8_t> part(vec.bytes.begin(), vec.bytes.begin() + cut);
            RecordReader reader(part, vec.swfVersion);
            try {
                const AnyRecord back = Read(reader, vec.value, vec.recordVersion);
                EXPECT_FALSE(back == vec.value) << "cut at " << cut;
            } catch (const FormatError &) {
            }
        }
        for (std::size_t i = 0; i < vec.bytes.size(); ++i)
            for (std::uint8_t value : {std::uint8_t{0x00}, std::uint8_t{0xFF}, std::uint8_t{0x80}}) {
                std::vector<std::uint8_t> damaged = vec.bytes;
                damaged[i] = value;
                RecordReader reader(damaged, vec.swfVersion);
                try {
                    (void)Read(reader, vec.value, vec.recordVersion);
                } catch (const FormatError &) {
                }
            }
    }
}

// Clip actions: reserved 0, all events, then (events, size, actions) up to events 0; the event
// words are 16 bits up to SWF 5 and 32 from SWF 6. Like players, the reader takes a list whose
// closing events word is missing.
TEST(SwfClipActions, WriterProducesTheBytesAndReaderReadsThemBack)
{
    const struct {
        const char *name;
        int swfVersion;
        ClipActions value;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        // Load with Play, EnterFrame with Stop.
        {"SWF 5",
         5,
         {ClipEventLoad | ClipEventEnterFrame,
          {{ClipEventLoad, std::nullopt, {0x06, 0x00}}, {ClipEventEnterFrame, std::nullopt, {0x07, 0x00}}}},
         {0x00, 0x00, 0x03, 0x00, 0x01, 0x00, 0x02, 0x00, 0x00, 0x00, 0x06,
          0x00, 0x02, 0x00, 0x02, 0x00, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00}},
        // A key press holds its key code (13) before the actions, counted in the size.
        {"SWF 6 key press",
         6,
         {ClipEventKeyPress, {{ClipEventKeyPress, std::uint8_t{13}, {0x06, 0x00}}}},
         {0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x02, 0x00, 0x03,
          0x00, 0x00, 0x00, 0x0D, 0x06, 0x00, 0x00, 0x00, 0x00, 0x00}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        RecordWriter writer(c.swfVersion);
        writer.WriteClipActions(c.value);
        EXPECT_EQ(writer.Data(), c.bytes);
        RecordReader reader(c.bytes, c.swfVersion);
        EXPECT_EQ(reader.ReadClipActions(), c.value);
        EXPECT_TRUE(reader.AtEnd());
        const std::size_t endWord = c.swfVersion >= 6 ? 4 : 2;
        std::vector<std::uint8_t> unterminated(c.bytes.begin(), c.bytes.end() - static_cast<std::ptrdiff_t>(endWord));
        RecordReader lenient(unterminated, c.swfVersion);
        EXPECT_EQ(lenient.ReadClipActions(), c.value);
        for (std::size_t cut = 1; cut < unterminated.size(); ++cut) {
            std::vector<std::uint8_t> part(c.bytes.begin(), c.bytes.begin() + static_cast<std::ptrdiff_t>(cut));
            RecordReader cutReader(part, c.swfVersion);
            try {
                EXPECT_NE(cutReader.ReadClipActions(), c.value) << "cut at " << cut;
            } catch (const FormatError &) {
            }
        }
    }
}

// The tag reader reads a placement's clip actions in the version of the movie it is given: the
// same bytes in a movie of the other width are other handlers or no clip actions at all.
TEST(SwfClipActions, PlaceObject2ReadsThemInTheMoviesVersion)
{
    for (const int written : {5, 6}) {
        SCOPED_TRACE(written);
        const std::vector<std::uint8_t> body = PlayOnLoadBody(written);
        EXPECT_EQ(ReadTagBody(ToU16(TagCode::PlaceObject2), body, written), TagRecord{PlayOnLoad()});
        for (const int read : {5, 6, 8}) {
            if ((read >= 6) == (written >= 6))
                continue;
            try {
                EXPECT_NE(ReadTagBody(ToU16(TagCode::PlaceObject2), body, read), TagRecord{PlayOnLoad()}) << read;
            } catch (const FormatError &) {
            }
        }
    }
}

// Clip actions that cannot be read fail their placement, unless the reader is asked to leave such
// parts out (as a player does): then the placement stays, without them, and the problem is noted.
TEST(SwfClipActions, DamagedOnesAreLeftOutOnlyWhenAsked)
{
    const std::uint16_t code = ToU16(TagCode::PlaceObject2);
    std::vector<std::uint8_t> damaged = PlayOnLoadBody(5);
    damaged[9] = 0xFF; // the handler's size: 255 bytes, past the tag
    EXPECT_THROW(ReadTagBody(code, damaged, 5), FormatError);
    std::vector<std::string> leftOut;
    PlaceObject2Tag placement = PlayOnLoad();
    placement.clipActions.reset();
    EXPECT_EQ(ReadTagBody(code, damaged, 5, false, &leftOut), TagRecord{placement});
    ASSERT_EQ(leftOut.size(), 1u);
    EXPECT_EQ(leftOut[0].rfind("clip actions: ", 0), 0u) << leftOut[0];

    leftOut.clear();
    EXPECT_EQ(ReadTagBody(code, PlayOnLoadBody(5), 5, false, &leftOut), TagRecord{PlayOnLoad()});
    EXPECT_TRUE(leftOut.empty());
}

TEST(SwfRecordWriter, RefusesValuesTheFormatCannotHold)
{
    const std::vector<std::pair<const char *, std::function<void(RecordWriter &)>>> cases = {
        {"edge longer than 17 bits", [](RecordWriter &w) {
             ShapeWithStyle s;
             s.records = {StyleChangeRecord{Point{0, 0}, {}, {}, {}, {}}, StraightEdgeRecord{70000, 0}};
             w.WriteShapeWithStyle(s, 1);
         }},
        {"empty style change", [](RecordWriter &w) {
             ShapeWithStyle s;
             s.records = {StyleChangeRecord{}};
             w.WriteShapeWithStyle(s, 1);
         }},
        {"new styles in DefineShape", [](RecordWriter &w) {
             ShapeWithStyle s;
             StyleChangeRecord sc;
             sc.newStyles = ShapeStyles{};
             s.records = {sc};
             w.WriteShapeWithStyle(s, 1);
         }},
        {"256 glyphs in one record", [](RecordWriter &w) {
             DefineTextTag t;
             t.records = {TextRecord{}};
             t.records[0].glyphs.resize(256);
             w.WriteDefineText(t, 2);
         }},
        {"button actions without End", [](RecordWriter &w) {
             DefineButton2Tag b;
             b.actions = {{CondOverUpToOverDown, {0x07}}};
             w.WriteDefineButton2(b);
         }},
        {"255 fills in DefineShape", [](RecordWriter &w) {
             ShapeStyles s;
             s.fills.resize(255);
             w.WriteShapeStyles(s, 1);
         }},
        {"fill index beyond its bits", [](RecordWriter &w) {
             ShapeWithStyle s;
             s.styles.fills.resize(1);
             StyleChangeRecord sc;
             sc.fillStyle1 = 2;
             s.records = {sc};
             w.WriteShapeWithStyle(s, 1);
         }},
    };
    for (const auto &[name, write] : cases) {
        SCOPED_TRACE(name);
        RecordWriter w;
        EXPECT_THROW(write(w), FormatError);
    }
}

TEST(SwfRecordWriter, ManyStylesUseTheExtendedCountInDefineShape2)
{
    ShapeStyles s;
    s.fills.resize(300);
    RecordWriter w;
    w.WriteShapeStyles(s, 2);
    ASSERT_GE(w.Data().size(), 3u);
    EXPECT_EQ(w.Data()[0], 0xFF);
    EXPECT_EQ(w.Data()[1], 300 & 0xFF);
    EXPECT_EQ(w.Data()[2], 300 >> 8);
    RecordReader r(w.Data());
    EXPECT_EQ(r.ReadShapeStyles(2), s);
}

TEST(SwfFixedPoint, ConversionsRoundAndClamp)
{
    EXPECT_EQ(ToFixed16(1.0), 0x10000);
    EXPECT_EQ(ToFixed16(-0.5), -0x8000);
    EXPECT_EQ(ToFixed16(1.0 / 65536.0 * 0.6), 1);
    EXPECT_EQ(ToFixed8(0.5), 128);
    EXPECT_EQ(ToFixed8(0.0016), 0); // 0.41 of a unit rounds down
    EXPECT_EQ(ToFixed8(1e9), 16383);
    EXPECT_EQ(ToFixed8(-1e9), -16384);
    EXPECT_DOUBLE_EQ(FromFixed16(0x18000), 1.5);
    EXPECT_DOUBLE_EQ(FromFixed8(-384), -1.5);
}
