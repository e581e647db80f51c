#include "platform/swfformat/ActionRecords.h"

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

// Reads little-endian fields from one record's payload; every read is checked against the end.
class PayloadReader {
public:
    explicit PayloadReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    bool atEnd() const { return pos_ >= bytes_.size(); }
    std::size_t remaining() const { return bytes_.size() - pos_; }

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
        out = static_cast<std::uint16_t>(bytes_[pos_] | bytes_[pos_ + 1] << 8);
        pos_ += 2;
        return true;
    }
    bool u32(std::uint32_t &out)
    {
        if (remaining() < 4)
            return false;
        out = static_cast<std::uint32_t>(bytes_[pos_]) | static_cast<std::uint32_t>(bytes_[pos_ + 1]) << 8 |
              static_cast<std::uint32_t>(bytes_[pos_ + 2]) << 16 | static_cast<std::uint32_t>(bytes_[pos_ + 3]) << 24;
        pos_ += 4;
        return true;
    }
    // A NUL-terminated string that must end inside the payload.
    bool string(std::string &out)
    {
        const auto *begin = bytes_.data() + pos_;
        const auto *nul = static_cast<const std::uint8_t *>(std::memchr(begin, 0, remaining()));
        if (nul == nullptr)
            return false;
        out.assign(reinterpret_cast<const char *>(begin), static_cast<std::size_t>(nul - begin));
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
        // Stored as two little-endian 32-bit words, the high word first.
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
        value.integer = static_cast<std::int32_t>(bits);
        return true;
    }
    case PushType::Constant16:
        return reader.u16(value.index);
    }
    return false;
}

// The operand decoders of the records that have more than one or two fields; each returns false
// when the operands run past the payload.
bool DecodeGetURL2(ActionRecord &record, PayloadReader &reader)
{
    std::uint8_t flags = 0;
    if (!reader.u8(flags))
        return false;
    record.sendVarsMethod = static_cast<std::uint8_t>(flags >> 6);
    record.loadTarget = (flags & 0x02) != 0;
    record.loadVariables = (flags & 0x01) != 0;
    return true;
}

bool DecodeGotoFrame2(ActionRecord &record, PayloadReader &reader)
{
    std::uint8_t flags = 0;
    if (!reader.u8(flags))
        return false;
    record.play = (flags & 0x01) != 0;
    if (flags & 0x02) {
        std::uint16_t bias = 0;
        if (!reader.u16(bias))
            return false;
        record.sceneBias = bias;
    }
    return true;
}

bool DecodeBranch(ActionRecord &record, PayloadReader &reader)
{
    std::uint16_t offset = 0;
    if (!reader.u16(offset))
        return false;
    record.branchOffset = static_cast<std::int16_t>(offset);
    return true;
}

bool DecodeConstantPool(ActionRecord &record, PayloadReader &reader)
{
    std::uint16_t count = 0;
    if (!reader.u16(count))
        return false;
    for (std::uint16_t i = 0; i < count; ++i) {
        std::string constant;
        if (!reader.string(constant))
            return false;
        record.constants.push_back(std::move(constant));
    }
    return true;
}

bool DecodeDefineFunction(ActionRecord &record, PayloadReader &reader)
{
    std::uint16_t count = 0;
    if (!reader.string(record.name) || !reader.u16(count))
        return false;
    for (std::uint16_t i = 0; i < count; ++i) {
        FunctionParameter parameter;
        if (!reader.string(parameter.name))
            return false;
        record.parameters.push_back(std::move(parameter));
    }
    return reader.u16(record.codeSize);
}

bool DecodeDefineFunction2(ActionRecord &record, PayloadReader &reader)
{
    std::uint16_t count = 0;
    if (!reader.string(record.name) || !reader.u16(count) || !reader.u8(record.registerNumber) ||
        !reader.u16(record.functionFlags))
        return false;
    for (std::uint16_t i = 0; i < count; ++i) {
        FunctionParameter parameter;
        if (!reader.u8(parameter.registerNumber) || !reader.string(parameter.name))
            return false;
        record.parameters.push_back(std::move(parameter));
    }
    return reader.u16(record.codeSize);
}

bool DecodeTry(ActionRecord &record, PayloadReader &reader)
{
    std::uint8_t flags = 0;
    if (!reader.u8(flags) || !reader.u16(record.codeSize) || !reader.u16(record.catchSize) ||
        !reader.u16(record.finallySize))
        return false;
    record.catchInRegister = (flags & 0x04) != 0;
    record.hasFinally = (flags & 0x02) != 0;
    record.hasCatch = (flags & 0x01) != 0;
    if (record.catchInRegister)
        return reader.u8(record.registerNumber);
    return reader.string(record.name);
}

std::string Truncated(const ActionRecord &record)
{
    return std::string(ActionName(record.code)) + " operands run past the record";
}

// Push: values to the end of the payload; an error text or an empty string.
std::string DecodePush(ActionRecord &record, PayloadReader &reader)
{
    while (!reader.atEnd()) {
        PushValue value;
        if (!ReadPushValue(reader, value)) {
            if (static_cast<std::uint8_t>(value.type) > static_cast<std::uint8_t>(PushType::Constant16))
                return "Push value of unknown type " + std::to_string(static_cast<int>(value.type));
            return Truncated(record);
        }
        record.values.push_back(std::move(value));
    }
    return "";
}

// Decodes the operands of a record with a payload; false when they run past it. Codes without
// operands (Call, and codes that no SWF version defines) have nothing to decode: true.
bool DecodeOperands(ActionRecord &record, PayloadReader &reader)
{
    switch (record.action()) {
    case ActionCode::GotoFrame: return reader.u16(record.frame);
    case ActionCode::GetURL: return reader.string(record.url) && reader.string(record.target);
    case ActionCode::WaitForFrame: return reader.u16(record.frame) && reader.u8(record.skipCount);
    case ActionCode::SetTarget: return reader.string(record.target);
    case ActionCode::GoToLabel: return reader.string(record.label);
    case ActionCode::WaitForFrame2: return reader.u8(record.skipCount);
    case ActionCode::Jump:
    case ActionCode::If: return DecodeBranch(record, reader);
    case ActionCode::GetURL2: return DecodeGetURL2(record, reader);
    case ActionCode::GotoFrame2: return DecodeGotoFrame2(record, reader);
    case ActionCode::StoreRegister: return reader.u8(record.registerNumber);
    case ActionCode::ConstantPool: return DecodeConstantPool(record, reader);
    case ActionCode::With: return reader.u16(record.codeSize);
    case ActionCode::DefineFunction: return DecodeDefineFunction(record, reader);
    case ActionCode::DefineFunction2: return DecodeDefineFunction2(record, reader);
    case ActionCode::Try: return DecodeTry(record, reader);
    default: return true;
    }
}

// Decodes the payload of `record`; returns an error text or an empty string.
std::string DecodePayload(ActionRecord &record, std::span<const std::uint8_t> payload)
{
    PayloadReader reader(payload);
    if (record.action() == ActionCode::Push)
        return DecodePush(record, reader);
    if (!DecodeOperands(record, reader))
        return Truncated(record);
    if (ActionName(record.code).empty())
        record.rawPayload.assign(payload.begin(), payload.end());
    // Known codes without operands (Call, and single-byte codes) ignore any payload, as players do.
    return "";
}

// Size of the block that follows a record inline, for the bounds check.
std::size_t InlineBlockSize(const ActionRecord &record)
{
    switch (record.action()) {
    case ActionCode::With:
    case ActionCode::DefineFunction:
    case ActionCode::DefineFunction2:
        return record.codeSize;
    case ActionCode::Try:
        return std::size_t{record.codeSize} + record.catchSize + record.finallySize;
    default:
        return 0;
    }
}

std::string Hex(std::size_t value, int width)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string text(static_cast<std::size_t>(width), '0');
    for (int i = width - 1; i >= 0 && value != 0; --i, value >>= 4)
        text[static_cast<std::size_t>(i)] = digits[value & 0xF];
    return text;
}

std::string Quote(const std::string &text)
{
    std::string quoted = "'";
    for (unsigned char c : text) {
        switch (c) {
        case '\'': quoted += "\\'"; break;
        case '\\': quoted += "\\\\"; break;
        case '\n': quoted += "\\n"; break;
        case '\r': quoted += "\\r"; break;
        case '\t': quoted += "\\t"; break;
        default:
            if (c < 0x20 || c == 0x7F)
                quoted += "\\x" + Hex(c, 2);
            else
                quoted += static_cast<char>(c);
        }
    }
    return quoted + "'";
}

std::string FormatNumber(double value)
{
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value < 0 ? "-Infinity" : "Infinity";
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, result.ptr);
    if (text.find_first_of(".e") == std::string::npos)
        text += ".0";
    return text;
}

} // namespace

std::optional<std::vector<ActionRecord>> DecodeActionRecords(std::span<const std::uint8_t> bytes, std::string &error)
{
    std::vector<ActionRecord> records;
    std::size_t pos = 0;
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
            if (bytes.size() - pos < 3)
                return fail("record header runs past the end of the actions");
            record.length = static_cast<std::uint16_t>(bytes[pos + 1] | bytes[pos + 2] << 8);
            if (bytes.size() - pos - 3 < record.length)
                return fail("payload of " + std::to_string(record.length) + " bytes runs past the end of the actions");
            const std::string problem = DecodePayload(record, bytes.subspan(pos + 3, record.length));
            if (!problem.empty())
                return fail(problem);
            pos += 3u + record.length;
            if (InlineBlockSize(record) > bytes.size() - pos)
                return fail(std::string(ActionName(record.code)) + " block of " +
                            std::to_string(InlineBlockSize(record)) + " bytes runs past the end of the actions");
            openBlocksEnd = std::max(openBlocksEnd, pos + InlineBlockSize(record));
        }
        const bool end = record.code == 0 && record.offset >= openBlocksEnd;
        records.push_back(std::move(record));
        if (end)
            break;
    }
    return records;
}

std::optional<std::size_t> RecordIndexAt(const std::vector<ActionRecord> &records, std::ptrdiff_t offset)
{
    if (offset < 0)
        return std::nullopt;
    const auto at = std::lower_bound(records.begin(), records.end(), static_cast<std::size_t>(offset),
                                     [](const ActionRecord &record, std::size_t value) { return record.offset < value; });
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
    case PushType::Register: return "r:" + std::to_string(value.index);
    case PushType::Boolean: return value.boolean ? "true" : "false";
    case PushType::Double: return FormatNumber(value.number);
    case PushType::Integer: return std::to_string(value.integer);
    case PushType::Constant8:
    case PushType::Constant16: return "c:" + std::to_string(value.index);
    }
    return "?";
}

namespace {

// Without offsets, every branch target and block end becomes a numbered label.
std::map<std::ptrdiff_t, int> BranchLabels(const std::vector<ActionRecord> &records)
{
    std::set<std::ptrdiff_t> targets;
    for (const auto &record : records) {
        if (record.action() == ActionCode::Jump || record.action() == ActionCode::If)
            targets.insert(record.branchTarget());
        else if (record.action() == ActionCode::With || record.action() == ActionCode::DefineFunction ||
                 record.action() == ActionCode::DefineFunction2)
            targets.insert(static_cast<std::ptrdiff_t>(record.nextOffset() + InlineBlockSize(record)));
    }
    std::map<std::ptrdiff_t, int> labels;
    int next = 1;
    for (auto target : targets)
        labels[target] = next++;
    return labels;
}

std::string GetURL2Operands(const ActionRecord &record)
{
    static const char *const methods[] = {"", " GET", " POST", " method3"};
    std::string line = methods[record.sendVarsMethod & 3];
    if (record.loadTarget)
        line += " loadTarget";
    if (record.loadVariables)
        line += " loadVariables";
    return line;
}

std::string TryOperands(const ActionRecord &record)
{
    std::string line = " try " + std::to_string(record.codeSize) + " catch " + std::to_string(record.catchSize) +
                       " finally " + std::to_string(record.finallySize);
    if (record.hasCatch)
        line += record.catchInRegister ? " into r:" + std::to_string(record.registerNumber) : " into " + record.name;
    return line;
}

// Writes the text of a record list: one line per record, labels between them.
class Disassembler {
public:
    Disassembler(const std::vector<ActionRecord> &records, DisassemblyOptions options)
        : records_(records), options_(options)
    {
        if (!options_.offsets)
            labels_ = BranchLabels(records);
        nextLabel_ = labels_.begin();
    }

    std::string Run()
    {
        for (const auto &record : records_) {
            if (!options_.offsets)
                EmitLabelsUpTo(static_cast<std::ptrdiff_t>(record.offset));
            std::string line = options_.offsets ? Hex(record.offset, 4) + ": " : "";
            const auto name = ActionName(record.code);
            line += name.empty() ? "Unknown 0x" + Hex(record.code, 2) : std::string(name);
            line += Operands(record);
            text_ += line + "\n";
        }
        if (!options_.offsets)
            EmitLabelsUpTo(std::numeric_limits<std::ptrdiff_t>::max());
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
        return " end " + Place(static_cast<std::ptrdiff_t>(record.nextOffset() + record.codeSize));
    }

    void EmitLabelsUpTo(std::ptrdiff_t offset)
    {
        for (; nextLabel_ != labels_.end() && nextLabel_->first <= offset; ++nextLabel_)
            text_.append("L").append(std::to_string(nextLabel_->second)).append(":\n");
    }

    // One line per action code: a table in the form of a switch.
    std::string Operands(const ActionRecord &record)
    {
        switch (record.action()) {
        case ActionCode::Push: return PushOperands(record);
        case ActionCode::GotoFrame: return " " + std::to_string(record.frame);
        case ActionCode::GetURL: return " " + Quote(record.url) + " " + Quote(record.target);
        case ActionCode::WaitForFrame:
            return " " + std::to_string(record.frame) + " skip " + std::to_string(record.skipCount);
        case ActionCode::WaitForFrame2: return " skip " + std::to_string(record.skipCount);
        case ActionCode::SetTarget: return " " + Quote(record.target);
        case ActionCode::GoToLabel: return " " + Quote(record.label);
        case ActionCode::Jump:
        case ActionCode::If: return " " + Place(record.branchTarget());
        case ActionCode::GetURL2: return GetURL2Operands(record);
        case ActionCode::GotoFrame2:
            return (record.play ? " play" : " stop") +
                   (record.sceneBias ? " scene+" + std::to_string(*record.sceneBias) : std::string());
        case ActionCode::StoreRegister: return " " + std::to_string(record.registerNumber);
        case ActionCode::ConstantPool: return ConstantPoolOperands(record);
        case ActionCode::With: return BlockEnd(record);
        case ActionCode::DefineFunction:
        case ActionCode::DefineFunction2: return FunctionOperands(record);
        case ActionCode::Try: return TryOperands(record);
        default:
            return record.rawPayload.empty() ? "" : " [" + std::to_string(record.rawPayload.size()) + " bytes]";
        }
    }

    // Values, with the pooled text of constant pushes where the pool in force has it.
    std::string PushOperands(const ActionRecord &record) const
    {
        std::string line;
        for (std::size_t i = 0; i < record.values.size(); ++i) {
            const auto &value = record.values[i];
            line += i == 0 ? " " : ", ";
            line += FormatPushValue(value);
            if ((value.type == PushType::Constant8 || value.type == PushType::Constant16) && value.index < pool_.size())
                line += "(" + Quote(*pool_[value.index]) + ")";
        }
        return line;
    }

    std::string ConstantPoolOperands(const ActionRecord &record)
    {
        std::string line;
        pool_.clear();
        for (std::size_t i = 0; i < record.constants.size(); ++i) {
            line += (i == 0 ? " " : ", ") + Quote(record.constants[i]);
            pool_.push_back(&record.constants[i]);
        }
        return line;
    }

    std::string FunctionOperands(const ActionRecord &record) const
    {
        std::string line = " " + Quote(record.name) + " (";
        for (std::size_t i = 0; i < record.parameters.size(); ++i) {
            if (i != 0)
                line += ", ";
            if (record.parameters[i].registerNumber != 0)
                line += "r:" + std::to_string(record.parameters[i].registerNumber) + "=";
            line += record.parameters[i].name;
        }
        line += ")";
        if (record.action() == ActionCode::DefineFunction2)
            line += " registers " + std::to_string(record.registerNumber) + " flags 0x" + Hex(record.functionFlags, 4);
        return line + BlockEnd(record);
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
    return Disassembler(records, options).Run();
}

} // namespace quillo::swfformat
