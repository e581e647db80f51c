/*
 * Turns the raw bytes of an AVM1 action list into ActionRecord values, writes records back to
 * bytes, and renders them as a text listing. DecodeActionRecords walks the bytes record by record.
 * A code below 0x80 advances one byte; a higher code reads a 16-bit length, and DecodePayload
 * parses that payload through PayloadReader into the record's operands variant, using one Decode
 * overload per layout. WriteActionRecord goes the other way through PayloadWriter and the Encode
 * overloads, each the mirror of a Decode, and rebuilds the length header. DisassembleActions
 * prints one line per record, showing either hex offsets or numbered labels for branch targets and
 * block ends, and follows the latest ConstantPool so that constant pushes show their text.
 */
#include "platform/swfformat/ActionRecords.h"

#include "platform/swfformat/ActionScriptText.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <set>

namespace quillo::swfformat {

namespace {

// Flag bits of the operand bytes.
constexpr std::uint8_t kGetURL2LoadTarget = 0x02;
constexpr std::uint8_t kGetURL2LoadVariables = 0x01;
constexpr std::uint8_t kGotoFrame2Play = 0x01;
constexpr std::uint8_t kGotoFrame2SceneBias = 0x02;
// The three Try bits are the low bits of Try's first operand byte. The register bit decides
// whether the catch target is stored as a register byte or as a string.
constexpr std::uint8_t kTryCatchInRegister = 0x04;
constexpr std::uint8_t kTryHasFinally = 0x02;
constexpr std::uint8_t kTryHasCatch = 0x01;

// Reads little-endian fields from one record's payload; every read is checked against the end.
class PayloadReader {
public:
    // The reader holds only a view of the bytes, so they must outlive it.
    explicit PayloadReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    // pos_ never passes the end, because every read checks remaining() first; remaining()
    // therefore cannot wrap.
    bool atEnd() const { return pos_ >= bytes_.size(); }
    std::size_t remaining() const { return bytes_.size() - pos_; }

    // A read that fails leaves both out and the position unchanged.
    bool u8(std::uint8_t &out)
    {
        if (remaining() < 1)
            return false;
        out = bytes_[pos_++];
        return true;
    }
    bool u16(std::uint16_t &out)
    {
        if (remaining() < 2)
            return false;
        // Little-endian: the bytes 0x34 0x12 give 0x1234.
        out = static_cast<std::uint16_t>(bytes_[pos_] | bytes_[pos_ + 1] << 8);
        pos_ += 2;
        return true;
    }
    bool u32(std::uint32_t &out)
    {
        if (remaining() < 4)
            return false;
        // Each byte is widened before it is shifted, so a byte of 0x80 or more shifted by 24 never
        // goes through signed int.
        out = static_cast<std::uint32_t>(bytes_[pos_]) | static_cast<std::uint32_t>(bytes_[pos_ + 1]) << 8 |
              static_cast<std::uint32_t>(bytes_[pos_ + 2]) << 16 | static_cast<std::uint32_t>(bytes_[pos_ + 3]) << 24;
        pos_ += 4;
        return true;
    }
    // A NUL-terminated string that must end inside the payload.
    bool string(std::string &out)
    {
        const auto *begin = bytes_.data() + pos_;
        // The search covers only the bytes that remain, so a string with no NUL before the end
        // fails instead of reading on.
        const auto *nul = static_cast<const std::uint8_t *>(std::memchr(begin, 0, remaining()));
        if (nul == nullptr)
            return false;
        out.assign(reinterpret_cast<const char *>(begin), static_cast<std::size_t>(nul - begin));
        // Also steps over the terminating NUL.
        pos_ += out.size() + 1;
        return true;
    }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t pos_ = 0;
};

// A switch with one case per value type.
bool ReadPushValue(PayloadReader &reader, PushValue &value)
{
    std::uint8_t type = 0;
    if (!reader.u8(type))
        return false;
    // The raw type byte is stored before it is checked. An unknown type then falls out of the
    // switch with value.type still holding that byte, which DecodePush uses to tell an unknown
    // type from a cut-off value.
    value.type = static_cast<PushType>(type);
    switch (value.type) {
    case PushType::String:
        return reader.string(value.string);
    case PushType::Float: {
        std::uint32_t bits = 0;
        if (!reader.u32(bits))
            return false;
        value.number = std::bit_cast<float>(bits);
        return true;
    }
    case PushType::Null:
    case PushType::Undefined:
        return true;
    case PushType::Register:
    case PushType::Constant8: {
        std::uint8_t index = 0;
        if (!reader.u8(index))
            return false;
        value.index = index;
        return true;
    }
    case PushType::Boolean: {
        std::uint8_t flag = 0;
        if (!reader.u8(flag))
            return false;
        value.boolean = flag != 0;
        return true;
    }
    case PushType::Double: {
        // The high 32-bit word comes first and each word is little-endian. For example, 1.0 (bits
        // 0x3FF0000000000000) is stored as 00 00 F0 3F 00 00 00 00.
        std::uint32_t high = 0, low = 0;
        if (!reader.u32(high) || !reader.u32(low))
            return false;
        value.number = std::bit_cast<double>(static_cast<std::uint64_t>(high) << 32 | low);
        return true;
    }
    case PushType::Integer: {
        std::uint32_t bits = 0;
        if (!reader.u32(bits))
            return false;
        // The unsigned bits are reinterpreted as two's complement, so FF FF FF FF gives -1.
        value.integer = static_cast<std::int32_t>(bits);
        return true;
    }
    case PushType::Constant16:
        // Constant16 reads a 16-bit index, while Register and Constant8 read a single byte.
        return reader.u16(value.index);
    }
    return false;
}

// The operand decoders, one per layout; each returns false when the operands run past the payload.
bool Decode(PayloadReader &reader, GotoFrameAction &op)
{
    return reader.u16(op.frame);
}
bool Decode(PayloadReader &reader, GetURLAction &op)
{
    return reader.string(op.url) && reader.string(op.target);
}
bool Decode(PayloadReader &reader, WaitForFrameAction &op)
{
    return reader.u16(op.frame) && reader.u8(op.skipCount);
}
bool Decode(PayloadReader &reader, WaitForFrame2Action &op)
{
    return reader.u8(op.skipCount);
}
bool Decode(PayloadReader &reader, SetTargetAction &op)
{
    return reader.string(op.target);
}
bool Decode(PayloadReader &reader, GoToLabelAction &op)
{
    return reader.string(op.label);
}
bool Decode(PayloadReader &reader, StoreRegisterAction &op)
{
    return reader.u8(op.registerNumber);
}
bool Decode(PayloadReader &reader, WithAction &op)
{
    return reader.u16(op.codeSize);
}

bool Decode(PayloadReader &reader, BranchAction &op)
{
    std::uint16_t offset = 0;
    if (!reader.u16(offset))
        return false;
    // The offset is signed. For example, 0xFFFB gives -5, a branch backwards.
    op.offset = static_cast<std::int16_t>(offset);
    return true;
}

bool Decode(PayloadReader &reader, GetURL2Action &op)
{
    std::uint8_t flags = 0;
    if (!reader.u8(flags))
        return false;
    // The top two bits are the send-vars method (0 to 3) and bits 1 and 0 are the load flags. Bits
    // 2 to 5 are not kept.
    op.sendVarsMethod = static_cast<std::uint8_t>(flags >> 6);
    op.loadTarget = (flags & kGetURL2LoadTarget) != 0;
    op.loadVariables = (flags & kGetURL2LoadVariables) != 0;
    return true;
}

bool Decode(PayloadReader &reader, GotoFrame2Action &op)
{
    std::uint8_t flags = 0;
    if (!reader.u8(flags))
        return false;
    op.play = (flags & kGotoFrame2Play) != 0;
    // The bias is present only when its flag bit is set. Encode sets that bit from whether
    // sceneBias holds a value, so the round trip is exact.
    if (flags & kGotoFrame2SceneBias) {
        std::uint16_t bias = 0;
        if (!reader.u16(bias))
            return false;
        op.sceneBias = bias;
    }
    return true;
}

bool Decode(PayloadReader &reader, ConstantPoolAction &op)
{
    std::uint16_t count = 0;
    if (!reader.u16(count))
        return false;
    // The declared count must be met. A count larger than the number of strings in the payload
    // fails the record.
    for (std::uint16_t i = 0; i < count; ++i) {
        std::string constant;
        if (!reader.string(constant))
            return false;
        op.constants.push_back(std::move(constant));
    }
    return true;
}

bool Decode(PayloadReader &reader, DefineFunctionAction &op)
{
    std::uint16_t count = 0;
    if (!reader.string(op.name) || !reader.u16(count))
        return false;
    for (std::uint16_t i = 0; i < count; ++i) {
        std::string parameter;
        if (!reader.string(parameter))
            return false;
        op.parameters.push_back(std::move(parameter));
    }
    return reader.u16(op.codeSize);
}

bool Decode(PayloadReader &reader, DefineFunction2Action &op)
{
    std::uint16_t count = 0;
    // Field order: name, parameter count, register count, flags. The parameters follow as register
    // byte then name each, and codeSize comes last.
    if (!reader.string(op.name) || !reader.u16(count) || !reader.u8(op.registerCount) || !reader.u16(op.flags))
        return false;
    for (std::uint16_t i = 0; i < count; ++i) {
        FunctionParameter parameter;
        if (!reader.u8(parameter.registerNumber) || !reader.string(parameter.name))
            return false;
        op.parameters.push_back(std::move(parameter));
    }
    return reader.u16(op.codeSize);
}

bool Decode(PayloadReader &reader, TryAction &op)
{
    std::uint8_t flags = 0;
    if (!reader.u8(flags) || !reader.u16(op.trySize) || !reader.u16(op.catchSize) || !reader.u16(op.finallySize))
        return false;
    op.hasFinally = (flags & kTryHasFinally) != 0;
    op.hasCatch = (flags & kTryHasCatch) != 0;
    // The catch target is read whatever hasCatch says, because the layout always includes it;
    // Encode always writes it as well.
    if (flags & kTryCatchInRegister) {
        std::uint8_t number = 0;
        if (!reader.u8(number))
            return false;
        op.catchTarget = number;
        return true;
    }
    // emplace switches the variant to a string and returns it, and the name is read straight into
    // it.
    return reader.string(op.catchTarget.emplace<std::string>());
}

std::string Truncated(const ActionRecord &record)
{
    return std::string(ActionName(record.code)) + " operands run past the record";
}

// Push: values to the end of the payload; an error text or an empty string.
std::string DecodePush(ActionRecord &record, PayloadReader &reader)
{
    // Push has no value count, so the payload length alone says where the list of values ends.
    auto &push = record.operands.emplace<PushAction>();
    while (!reader.atEnd()) {
        PushValue value;
        if (!ReadPushValue(reader, value)) {
            // A type byte above the last known type is reported as an unknown type. Any other
            // failure means the value was cut off.
            if (static_cast<std::uint8_t>(value.type) > static_cast<std::uint8_t>(PushType::Constant16))
                return "Push value of unknown type " + std::to_string(static_cast<int>(value.type));
            return Truncated(record);
        }
        push.values.push_back(std::move(value));
    }
    return "";
}

template <class T>
bool DecodeAs(ActionRecord &record, PayloadReader &reader)
{
    // emplace replaces whatever operands the record held with a default-built T, and the decoder
    // fills it in place.
    return Decode(reader, record.operands.emplace<T>());
}

// Decodes the operands of a record with a payload; false when they run past it. Known codes
// without operands (Call) have nothing to decode: true.
bool DecodeOperands(ActionRecord &record, PayloadReader &reader)
{
    // The default case covers codes with no operand layout, both known and unknown, and leaves
    // their operands empty.
    switch (record.Action()) {
    case ActionCode::GotoFrame: return DecodeAs<GotoFrameAction>(record, reader);
    case ActionCode::GetURL: return DecodeAs<GetURLAction>(record, reader);
    case ActionCode::WaitForFrame: return DecodeAs<WaitForFrameAction>(record, reader);
    case ActionCode::SetTarget: return DecodeAs<SetTargetAction>(record, reader);
    case ActionCode::GoToLabel: return DecodeAs<GoToLabelAction>(record, reader);
    case ActionCode::WaitForFrame2: return DecodeAs<WaitForFrame2Action>(record, reader);
    case ActionCode::Jump:
    case ActionCode::If: return DecodeAs<BranchAction>(record, reader);
    case ActionCode::GetURL2: return DecodeAs<GetURL2Action>(record, reader);
    case ActionCode::GotoFrame2: return DecodeAs<GotoFrame2Action>(record, reader);
    case ActionCode::StoreRegister: return DecodeAs<StoreRegisterAction>(record, reader);
    case ActionCode::ConstantPool: return DecodeAs<ConstantPoolAction>(record, reader);
    case ActionCode::With: return DecodeAs<WithAction>(record, reader);
    case ActionCode::DefineFunction: return DecodeAs<DefineFunctionAction>(record, reader);
    case ActionCode::DefineFunction2: return DecodeAs<DefineFunction2Action>(record, reader);
    case ActionCode::Try: return DecodeAs<TryAction>(record, reader);
    default: return true;
    }
}

// Decodes the payload of `record`; returns an error text or an empty string.
std::string DecodePayload(ActionRecord &record, std::span<const std::uint8_t> payload)
{
    PayloadReader reader(payload);
    if (record.Action() == ActionCode::Push)
        return DecodePush(record, reader);
    // A Decode that returns false means its reads ran past the payload.
    if (!DecodeOperands(record, reader))
        return Truncated(record);
    // Unknown codes keep their raw payload, so WriteActionRecord writes it back unchanged.
    if (ActionName(record.code).empty())
        record.operands = UnknownAction{{payload.begin(), payload.end()}};
    // Known codes without operands (Call, and single-byte codes) ignore any payload, as players do.
    return "";
}

// Appends little-endian fields to one record's payload.
class PayloadWriter {
public:
    // The writer appends to the caller's vector by reference; the vector must outlive it.
    explicit PayloadWriter(std::vector<std::uint8_t> &out) : out_(out) {}

    void u8(std::uint8_t value) { out_.push_back(value); }
    void u16(std::uint16_t value)
    {
        out_.push_back(static_cast<std::uint8_t>(value));
        out_.push_back(static_cast<std::uint8_t>(value >> 8));
    }
    void u32(std::uint32_t value)
    {
        for (int shift = 0; shift < 32; shift += 8)
            out_.push_back(static_cast<std::uint8_t>(value >> shift));
    }
    // The bytes of `text` and a terminating NUL.
    void string(const std::string &text)
    {
        out_.insert(out_.end(), text.begin(), text.end());
        out_.push_back(0);
    }

private:
    std::vector<std::uint8_t> &out_;
};

// The mirror of ReadPushValue.
void WritePushValue(PayloadWriter &w, const PushValue &value)
{
    w.u8(static_cast<std::uint8_t>(value.type));
    switch (value.type) {
    case PushType::String: w.string(value.string); break;
    // The number is narrowed to float before its bits are taken, matching the 4-byte Float layout.
    case PushType::Float: w.u32(std::bit_cast<std::uint32_t>(static_cast<float>(value.number))); break;
    case PushType::Null:
    case PushType::Undefined: break;
    case PushType::Register:
    // Only one byte is written, so for these types index must be below 256 to read back the same.
    case PushType::Constant8: w.u8(static_cast<std::uint8_t>(value.index)); break;
    case PushType::Boolean: w.u8(value.boolean ? 1 : 0); break;
    case PushType::Double: {
        // High word first, mirroring ReadPushValue.
        const auto bits = std::bit_cast<std::uint64_t>(value.number);
        w.u32(static_cast<std::uint32_t>(bits >> 32));
        w.u32(static_cast<std::uint32_t>(bits));
        break;
    }
    case PushType::Integer: w.u32(static_cast<std::uint32_t>(value.integer)); break;
    case PushType::Constant16: w.u16(value.index); break;
    }
}

// The operand encoders, one per layout: each the mirror of its Decode.
void Encode(PayloadWriter &, std::monostate)
{}
void Encode(PayloadWriter &w, const PushAction &op)
{
    for (const auto &value : op.values)
        WritePushValue(w, value);
}
void Encode(PayloadWriter &w, const GotoFrameAction &op)
{
    w.u16(op.frame);
}
void Encode(PayloadWriter &w, const GetURLAction &op)
{
    w.string(op.url);
    w.string(op.target);
}
void Encode(PayloadWriter &w, const WaitForFrameAction &op)
{
    w.u16(op.frame);
    w.u8(op.skipCount);
}
void Encode(PayloadWriter &w, const WaitForFrame2Action &op)
{
    w.u8(op.skipCount);
}
void Encode(PayloadWriter &w, const SetTargetAction &op)
{
    w.string(op.target);
}
void Encode(PayloadWriter &w, const GoToLabelAction &op)
{
    w.string(op.label);
}
void Encode(PayloadWriter &w, const BranchAction &op)
{
    w.u16(static_cast<std::uint16_t>(op.offset));
}
void Encode(PayloadWriter &w, const GetURL2Action &op)
{
    // sendVarsMethod goes into the top two bits and is expected to be in the range 0 to 3.
    w.u8(static_cast<std::uint8_t>(op.sendVarsMethod << 6 | (op.loadTarget ? kGetURL2LoadTarget : 0) |
                                   (op.loadVariables ? kGetURL2LoadVariables : 0)));
}
void Encode(PayloadWriter &w, const GotoFrame2Action &op)
{
    w.u8(static_cast<std::uint8_t>((op.play ? kGotoFrame2Play : 0) | (op.sceneBias ? kGotoFrame2SceneBias : 0)));
    if (op.sceneBias)
        w.u16(*op.sceneBias);
}
void Encode(PayloadWriter &w, const StoreRegisterAction &op)
{
    w.u8(op.registerNumber);
}
void Encode(PayloadWriter &w, const ConstantPoolAction &op)
{
    // The count is written in 16 bits. A list of 65536 or more constants cannot get through
    // anyway: its payload would exceed 0xFFFF bytes, which WriteActionRecord refuses.
    w.u16(static_cast<std::uint16_t>(op.constants.size()));
    for (const auto &constant : op.constants)
        w.string(constant);
}
void Encode(PayloadWriter &w, const WithAction &op)
{
    w.u16(op.codeSize);
}
void Encode(PayloadWriter &w, const DefineFunctionAction &op)
{
    w.string(op.name);
    w.u16(static_cast<std::uint16_t>(op.parameters.size()));
    for (const auto &parameter : op.parameters)
        w.string(parameter);
    w.u16(op.codeSize);
}
void Encode(PayloadWriter &w, const DefineFunction2Action &op)
{
    w.string(op.name);
    w.u16(static_cast<std::uint16_t>(op.parameters.size()));
    w.u8(op.registerCount);
    w.u16(op.flags);
    for (const auto &parameter : op.parameters) {
        w.u8(parameter.registerNumber);
        w.string(parameter.name);
    }
    w.u16(op.codeSize);
}
void Encode(PayloadWriter &w, const TryAction &op)
{
    const auto *number = std::get_if<std::uint8_t>(&op.catchTarget);
    // The register flag follows from which alternative catchTarget holds, not from a stored flag.
    w.u8(static_cast<std::uint8_t>((number ? kTryCatchInRegister : 0) | (op.hasFinally ? kTryHasFinally : 0) |
                                   (op.hasCatch ? kTryHasCatch : 0)));
    w.u16(op.trySize);
    w.u16(op.catchSize);
    w.u16(op.finallySize);
    // Written whether or not hasCatch is set, mirroring Decode.
    if (number)
        w.u8(*number);
    else
        w.string(std::get<std::string>(op.catchTarget));
}
void Encode(PayloadWriter &w, const UnknownAction &op)
{
    for (auto byte : op.payload)
        w.u8(byte);
}

// Zero-padded to width, and digits beyond width are dropped. Hex(0x1a, 4) gives "001a" and
// Hex(0x12345, 4) gives "2345".
std::string Hex(std::size_t value, int width)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string text(static_cast<std::size_t>(width), '0');
    for (int i = width - 1; i >= 0 && value != 0; --i, value >>= 4)
        text[static_cast<std::size_t>(i)] = digits[value & 0xF];
    return text;
}

// As an ActionScript literal, so that a listing shows strings as a script would write them.
std::string Quote(const std::string &text)
{
    return "'" + EscapeActionScriptString(text) + "'";
}

std::string FormatNumber(double value)
{
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value < 0 ? "-Infinity" : "Infinity";
    char buffer[64];
    // to_chars without a format gives the shortest text that reads back to the same double.
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, result.ptr);
    // A ".0" is added to whole numbers so they read as numbers with a fraction: 3 becomes "3.0",
    // while "1e+20" stays as it is.
    if (text.find_first_of(".e") == std::string::npos)
        text += ".0";
    return text;
}

} // namespace

// The number of bytes after the record that belong to its block. For Try this is the sum of its
// three parts, for example 10 + 4 + 0 = 14. The sum is taken in size_t.
std::size_t ActionRecord::InlineBlockSize() const
{
    if (const auto *with = std::get_if<WithAction>(&operands))
        return with->codeSize;
    if (const auto *function = std::get_if<DefineFunctionAction>(&operands))
        return function->codeSize;
    if (const auto *function2 = std::get_if<DefineFunction2Action>(&operands))
        return function2->codeSize;
    if (const auto *tryAction = std::get_if<TryAction>(&operands))
        return std::size_t{tryAction->trySize} + tryAction->catchSize + tryAction->finallySize;
    return 0;
}

std::optional<std::vector<ActionRecord>> DecodeActionRecords(std::span<const std::uint8_t> bytes, std::string &error)
{
    std::vector<ActionRecord> records;
    std::size_t pos = 0;
    // The furthest offset reached by any block opened so far.
    std::size_t openBlocksEnd = 0; // an End inside a function or with block does not end the code
    while (pos < bytes.size()) {
        ActionRecord record;
        record.offset = pos;
        record.code = bytes[pos];
        const auto fail = [&](const std::string &what) {
            error = "action at offset " + std::to_string(record.offset) + ": " + what;
            return std::nullopt;
        };
        if (record.code < 0x80) {
            pos += 1;
        } else {
            // A record header takes three bytes: the code and a 16-bit length.
            if (bytes.size() - pos < 3)
                return fail("record header runs past the end of the actions");
            record.length = static_cast<std::uint16_t>(bytes[pos + 1] | bytes[pos + 2] << 8);
            // No underflow is possible here, because the check above guarantees at least three
            // bytes from pos.
            if (bytes.size() - pos - 3 < record.length)
                return fail("payload of " + std::to_string(record.length) + " bytes runs past the end of the actions");
            const std::string problem = DecodePayload(record, bytes.subspan(pos + 3, record.length));
            if (!problem.empty())
                return fail(problem);
            pos += 3u + record.length;
            // The block that follows the record must fit in the bytes left after it.
            if (record.InlineBlockSize() > bytes.size() - pos)
                return fail(std::string(ActionName(record.code)) + " block of " +
                            std::to_string(record.InlineBlockSize()) + " bytes runs past the end of the actions");
            // max keeps the furthest end, so a nested block that ends earlier never shrinks the
            // open range.
            openBlocksEnd = std::max(openBlocksEnd, pos + record.InlineBlockSize());
        }
        // For example, a DefineFunction at 0 with a 10-byte payload ends at 13. With codeSize 5,
        // openBlocksEnd becomes 18: an End at 17 is kept and decoding goes on, while an End at 18
        // stops it.
        const bool end = record.code == 0 && record.offset >= openBlocksEnd;
        records.push_back(std::move(record));
        if (end)
            break;
    }
    // Bytes after the closing End are not read. Input without one yields every record up to the
    // end, and empty input yields an empty list.
    return records;
}

void EncodePushValue(const PushValue &value, std::vector<std::uint8_t> &out)
{
    PayloadWriter writer(out);
    WritePushValue(writer, value);
}

bool WriteActionRecord(const ActionRecord &record, std::vector<std::uint8_t> &out)
{
    // A single-byte code is written alone, and any operands the record holds are ignored.
    if (record.code < 0x80) {
        out.push_back(record.code);
        return true;
    }
    std::vector<std::uint8_t> payload;
    PayloadWriter writer(payload);
    std::visit([&](const auto &operands) { Encode(writer, operands); }, record.operands);
    // A payload longer than a 16-bit length can express is refused before anything is appended, so
    // out is left unchanged.
    if (payload.size() > 0xFFFF)
        return false;
    out.push_back(record.code);
    out.push_back(static_cast<std::uint8_t>(payload.size()));
    out.push_back(static_cast<std::uint8_t>(payload.size() >> 8));
    out.insert(out.end(), payload.begin(), payload.end());
    return true;
}

std::optional<std::size_t> RecordIndexAt(const std::vector<ActionRecord> &records, std::ptrdiff_t offset)
{
    if (offset < 0)
        return std::nullopt;
    // The binary search requires records sorted by offset, which is the order DecodeActionRecords
    // produces.
    const auto at = std::lower_bound(records.begin(), records.end(), static_cast<std::size_t>(offset),
                                     [](const ActionRecord &record, std::size_t value) { return record.offset < value; });
    // An offset that falls inside a record, or matches no record at all, gives nullopt.
    if (at == records.end() || at->offset != static_cast<std::size_t>(offset))
        return std::nullopt;
    return static_cast<std::size_t>(at - records.begin());
}

std::string FormatPushValue(const PushValue &value)
{
    switch (value.type) {
    case PushType::String: return Quote(value.string);
    case PushType::Float: return FormatNumber(value.number) + "f";
    case PushType::Null: return "null";
    case PushType::Undefined: return "undefined";
    // A register push prints as "r:3" and a constant push as "c:5".
    case PushType::Register: return "r:" + std::to_string(value.index);
    case PushType::Boolean: return value.boolean ? "true" : "false";
    case PushType::Double: return FormatNumber(value.number);
    case PushType::Integer: return std::to_string(value.integer);
    case PushType::Constant8:
    case PushType::Constant16: return "c:" + std::to_string(value.index);
    }
    // Reached only by a type byte outside the known types.
    return "?";
}

namespace {

// Without offsets, every branch target and block end becomes a numbered label.
std::map<std::ptrdiff_t, int> BranchLabels(const std::vector<ActionRecord> &records)
{
    // The set sorts and removes duplicates, so labels are numbered from 1 in offset order. For
    // example, targets {40, 12, 40} give L1 at 12 and L2 at 40.
    std::set<std::ptrdiff_t> targets;
    for (const auto &record : records) {
        if (std::holds_alternative<BranchAction>(record.operands))
            targets.insert(record.BranchTarget());
        else if (std::holds_alternative<WithAction>(record.operands) ||
                 std::holds_alternative<DefineFunctionAction>(record.operands) ||
                 std::holds_alternative<DefineFunction2Action>(record.operands))
            targets.insert(static_cast<std::ptrdiff_t>(record.NextOffset() + record.InlineBlockSize()));
    }
    std::map<std::ptrdiff_t, int> labels;
    int next = 1;
    for (auto target : targets)
        labels[target] = next++;
    return labels;
}

std::string GetURL2Operands(const GetURL2Action &op)
{
    static const char *const methods[] = {"", " GET", " POST", " method3"};
    // The method is masked to its two bits before it indexes the four names.
    std::string line = methods[op.sendVarsMethod & 3];
    if (op.loadTarget)
        line += " loadTarget";
    if (op.loadVariables)
        line += " loadVariables";
    return line;
}

std::string TryOperands(const TryAction &op)
{
    std::string line = " try " + std::to_string(op.trySize) + " catch " + std::to_string(op.catchSize) + " finally " +
                       std::to_string(op.finallySize);
    if (op.hasCatch) {
        // The catch target is printed only when hasCatch is set, even though it is always decoded.
        if (const auto *number = std::get_if<std::uint8_t>(&op.catchTarget))
            line += " into r:" + std::to_string(*number);
        else
            line += " into " + std::get<std::string>(op.catchTarget);
    }
    return line;
}

// Writes the text of a record list: one line per record, labels between them.
class Disassembler {
public:
    Disassembler(const std::vector<ActionRecord> &records, DisassemblyOptions options)
        : records_(records), options_(options)
    {
        // Labels are built only for the offset-free listing; with offsets shown, Place prints hex
        // instead.
        if (!options_.offsets)
            labels_ = BranchLabels(records);
        // This iterator walks the sorted labels in step with the records, so each label is printed
        // exactly once.
        nextLabel_ = labels_.begin();
    }

    std::string Run()
    {
        for (const auto &record : records_) {
            // Every label at or before this record's offset is printed first. A target that falls
            // inside a record, or before the first one, therefore appears just ahead of the next
            // record.
            if (!options_.offsets)
                EmitLabelsUpTo(static_cast<std::ptrdiff_t>(record.offset));
            std::string line = options_.offsets ? Hex(record.offset, 4) + ": " : "";
            const auto name = ActionName(record.code);
            // An unknown code is shown with its byte, for example "Unknown 0x1f".
            line += name.empty() ? "Unknown 0x" + Hex(record.code, 2) : std::string(name);
            line += Operands(record);
            text_ += line + "\n";
        }
        if (!options_.offsets)
            EmitLabelsUpTo(std::numeric_limits<std::ptrdiff_t>::max());
        // text_ is moved out, so Run gives its full text only once for each Disassembler.
        return std::move(text_);
    }

private:
    // A branch target or block end: its label, or its offset.
    // Strings are built by appending: GCC 12 warns falsely (-Wrestrict) on literal + temporary.
    std::string Place(std::ptrdiff_t target) const
    {
        std::string out;
        if (!options_.offsets)
            out.append("L").append(std::to_string(labels_.at(target)));
        else if (target < 0)
            out.append("-").append(Hex(static_cast<std::size_t>(-target), 4));
        else
            out = Hex(static_cast<std::size_t>(target), 4);
        return out;
    }

    std::string BlockEnd(const ActionRecord &record) const
    {
        return " end " + Place(static_cast<std::ptrdiff_t>(record.NextOffset() + record.InlineBlockSize()));
    }

    void EmitLabelsUpTo(std::ptrdiff_t offset)
    {
        for (; nextLabel_ != labels_.end() && nextLabel_->first <= offset; ++nextLabel_)
            text_.append("L").append(std::to_string(nextLabel_->second)).append(":\n");
    }

    // One line per operand layout: a table in the form of an overload set.
    std::string Operands(const ActionRecord &record)
    {
        // std::visit picks the Operands overload that matches the alternative the record holds.
        return std::visit([&](const auto &op) { return Operands(record, op); }, record.operands);
    }

    std::string Operands(const ActionRecord &, std::monostate) { return ""; }
    std::string Operands(const ActionRecord &, const GotoFrameAction &op) { return " " + std::to_string(op.frame); }
    std::string Operands(const ActionRecord &, const GetURLAction &op)
    {
        return " " + Quote(op.url) + " " + Quote(op.target);
    }
    std::string Operands(const ActionRecord &, const WaitForFrameAction &op)
    {
        return " " + std::to_string(op.frame) + " skip " + std::to_string(op.skipCount);
    }
    std::string Operands(const ActionRecord &, const WaitForFrame2Action &op)
    {
        return " skip " + std::to_string(op.skipCount);
    }
    std::string Operands(const ActionRecord &, const SetTargetAction &op) { return " " + Quote(op.target); }
    std::string Operands(const ActionRecord &, const GoToLabelAction &op) { return " " + Quote(op.label); }
    std::string Operands(const ActionRecord &record, const BranchAction &)
    {
        return " " + Place(record.BranchTarget());
    }
    std::string Operands(const ActionRecord &, const GetURL2Action &op) { return GetURL2Operands(op); }
    std::string Operands(const ActionRecord &, const GotoFrame2Action &op)
    {
        return (op.play ? " play" : " stop") +
               (op.sceneBias ? " scene+" + std::to_string(*op.sceneBias) : std::string());
    }
    std::string Operands(const ActionRecord &, const StoreRegisterAction &op)
    {
        return " " + std::to_string(op.registerNumber);
    }
    std::string Operands(const ActionRecord &record, const WithAction &) { return BlockEnd(record); }
    std::string Operands(const ActionRecord &, const TryAction &op) { return TryOperands(op); }
    std::string Operands(const ActionRecord &, const UnknownAction &op)
    {
        return op.payload.empty() ? "" : " [" + std::to_string(op.payload.size()) + " bytes]";
    }

    // Values, with the pooled text of constant pushes where the pool in force has it.
    std::string Operands(const ActionRecord &, const PushAction &op) const
    {
        std::string line;
        for (std::size_t i = 0; i < op.values.size(); ++i) {
            const auto &value = op.values[i];
            line += i == 0 ? " " : ", ";
            line += FormatPushValue(value);
            // pool_ is the most recent ConstantPool in listing order. An index beyond that pool
            // prints without text.
            if ((value.type == PushType::Constant8 || value.type == PushType::Constant16) && value.index < pool_.size())
                line += "(" + Quote(*pool_[value.index]) + ")";
        }
        return line;
    }

    std::string Operands(const ActionRecord &, const ConstantPoolAction &op)
    {
        std::string line;
        // A new ConstantPool replaces the previous one. The pointers refer to records_, which the
        // Disassembler holds by reference, so they stay valid while it runs.
        pool_.clear();
        for (std::size_t i = 0; i < op.constants.size(); ++i) {
            line += (i == 0 ? " " : ", ") + Quote(op.constants[i]);
            pool_.push_back(&op.constants[i]);
        }
        return line;
    }

    // " 'name' (a, r:1=b)".
    static std::string FunctionHead(const std::string &name, const std::vector<std::string> &parameters)
    {
        std::string line = " ";
        line += Quote(name);
        line += " (";
        for (std::size_t i = 0; i < parameters.size(); ++i) {
            if (i != 0)
                line += ", ";
            line += parameters[i];
        }
        return line + ")";
    }

    std::string Operands(const ActionRecord &record, const DefineFunctionAction &op) const
    {
        return FunctionHead(op.name, op.parameters) + BlockEnd(record);
    }

    std::string Operands(const ActionRecord &record, const DefineFunction2Action &op) const
    {
        std::vector<std::string> parameters;
        for (const auto &parameter : op.parameters) {
            std::string text;
            // Register 0 prints the name alone; any other register prints as "r:2=x".
            if (parameter.registerNumber != 0)
                text.append("r:").append(std::to_string(parameter.registerNumber)).append("=");
            parameters.push_back(text + parameter.name);
        }
        // For example: " 'f' (r:1=a) registers 3 flags 0x0000 end L2".
        return FunctionHead(op.name, parameters) + " registers " + std::to_string(op.registerCount) + " flags 0x" +
               Hex(op.flags, 4) + BlockEnd(record);
    }

    const std::vector<ActionRecord> &records_;
    DisassemblyOptions options_;
    std::map<std::ptrdiff_t, int> labels_;
    std::map<std::ptrdiff_t, int>::const_iterator nextLabel_;
    std::vector<const std::string *> pool_; // the constant pool in force, for readable constant pushes
    std::string text_;
};

} // namespace

std::string DisassembleActions(const std::vector<ActionRecord> &records, DisassemblyOptions options)
{
    // A fresh Disassembler is built for each call, since Run moves its text out.
    return Disassembler(records, options).Run();
}

} // namespace quillo::swfformat
