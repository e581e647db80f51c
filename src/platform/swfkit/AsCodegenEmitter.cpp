/*
 * Builds a list of action records, tracking each record's encoded byte offset and length, so
 * branch offsets and with-block sizes can be worked out before any bytes are written. Consecutive
 * pushes share one Push record until a label is bound, a with block ends or any other record is
 * appended. Branch sites are queued as fixups, which Finish resolves after appending End, and only
 * then are all records encoded into the output buffer. Failures are thrown as CodegenFailure, and
 * Registers hands out the lowest free of four register numbers.
 */
#include "platform/swfkit/AsCodegenEmitter.h"

#include <cmath>
#include <limits>

namespace quillo::swfkit {

using swfformat::ActionCode;
using swfformat::PushType;
using swfformat::PushValue;

void FailCodegen(SourcePosition at, std::string message)
{
    throw CodegenFailure{{at, std::move(message)}};
}

void Emitter::Action(ActionCode code)
{
    Record(code, std::monostate{}, {});
}

void Emitter::Record(ActionCode code, swfformat::ActionOperands operands, SourcePosition at)
{
    swfformat::ActionRecord record;
    record.code = static_cast<std::uint8_t>(code);
    record.operands = std::move(operands);
    Append(std::move(record), at);
}

void Emitter::PushString(const std::string &text, SourcePosition at)
{
    PushTypedValue(PushValue::OfString(text), at);
}

void Emitter::PushNumber(double number, SourcePosition at)
{
    // Traced cases: 3.0 is pushed as integer 3; -0 stays a double because an integer 0 would lose
    // its sign; 2147483648 is above the int32 maximum and stays a double; NaN and infinity fail
    // isfinite and stay doubles.
    const bool integral = std::isfinite(number) && number == std::trunc(number) &&
                          number >= std::numeric_limits<std::int32_t>::min() &&
                          number <= std::numeric_limits<std::int32_t>::max() && !(number == 0 && std::signbit(number));
    if (integral)
        PushTypedValue(PushValue::OfInteger(static_cast<std::int32_t>(number)), at);
    else
        PushTypedValue(PushValue::OfNumber(PushType::Double, number), at);
}

void Emitter::PushBoolean(bool flag, SourcePosition at)
{
    PushTypedValue(PushValue::OfBoolean(flag), at);
}
void Emitter::PushNull(SourcePosition at)
{
    PushTypedValue(PushValue::Of(PushType::Null), at);
}
void Emitter::PushUndefined(SourcePosition at)
{
    PushTypedValue(PushValue::Of(PushType::Undefined), at);
}
void Emitter::PushRegister(int number, SourcePosition at)
{
    // The byte cast relies on the number coming from Registers, which only hands out 0 to 3.
    PushTypedValue(PushValue::Of(PushType::Register, static_cast<std::uint8_t>(number)), at);
}

int Emitter::NewLabel()
{
    // A label is its index in m_labels and stays unbound (nullopt) until Bind gives it an offset.
    m_labels.push_back(std::nullopt);
    return static_cast<int>(m_labels.size() - 1);
}

void Emitter::Bind(int label)
{
    // The current size is the offset of whatever record is appended next, so the label points at
    // that record.
    m_labels[static_cast<std::size_t>(label)] = m_size;
    m_pushOpen = false; // a branch may land here, so no later push may merge into an earlier one
}

void Emitter::Branch(ActionCode code, int label, SourcePosition at)
{
    Record(code, swfformat::BranchAction{}, at);
    // The offset stays empty for now, because the label may be bound only later, as in a forward
    // jump.
    m_fixups.push_back({m_records.size() - 1, label, at});
}

std::size_t Emitter::BeginWith(SourcePosition at)
{
    Record(ActionCode::With, swfformat::WithAction{}, at);
    // An index is returned rather than a reference because m_records can reallocate while the
    // block body is appended.
    return m_records.size() - 1;
}

void Emitter::EndBlock(std::size_t withRecord, SourcePosition at)
{
    // The block size counts the bytes appended since the With record itself ended, that is, the
    // body emitted between BeginWith and this call.
    const std::size_t size = m_size - m_records[withRecord].NextOffset();
    if (size > 0xFFFF)
        FailCodegen(at, "the with block is longer than 65535 bytes");
    std::get<swfformat::WithAction>(m_records[withRecord].operands).codeSize = static_cast<std::uint16_t>(size);
    // Without this, a push after the block could merge into a push that ends the block body and
    // run inside the with scope.
    m_pushOpen = false;
}

void Emitter::Finish()
{
    // End is appended first, so a label bound just before Finish targets the End record.
    Action(ActionCode::End);
    for (const auto &fixup : m_fixups) {
        auto &record = m_records[fixup.record];
        // Every label used by a branch must have been bound by now, or this dereferences an empty
        // optional.
        const auto target = static_cast<std::ptrdiff_t>(*m_labels[static_cast<std::size_t>(fixup.label)]);
        // The offset is relative to the record after the branch. For example, a branch at offset
        // 10 that encodes 5 bytes, with its target at 40, gets 40 - 15 = 25, and a target of 0
        // gets -15.
        const std::ptrdiff_t offset = target - static_cast<std::ptrdiff_t>(record.NextOffset());
        if (offset < std::numeric_limits<std::int16_t>::min() || offset > std::numeric_limits<std::int16_t>::max())
            FailCodegen(fixup.at, "the code is too long for a branch (more than 32767 bytes)");
        std::get<swfformat::BranchAction>(record.operands).offset = static_cast<std::int16_t>(offset);
    }
    // Any earlier output is discarded, so the buffer holds exactly one encoding of the records.
    m_out.clear();
    for (const auto &record : m_records)
        swfformat::WriteActionRecord(record, m_out);
}

// Appends a record, measuring its encoded size; longer than the format allows is a failure.
void Emitter::Append(swfformat::ActionRecord record, SourcePosition at)
{
    std::vector<std::uint8_t> bytes;
    // The record is encoded into a scratch buffer only to learn its size and catch one that is too
    // long.
    if (!swfformat::WriteActionRecord(record, bytes))
        FailCodegen(at, "an action record would exceed 65535 bytes");
    record.offset = m_size;
    // The length excludes the 3-byte header (code plus 16-bit length). A record with no operands
    // encodes to one byte and gets 0; for example, an 8-byte record gets 5.
    record.length = static_cast<std::uint16_t>(bytes.size() > 3 ? bytes.size() - 3 : 0);
    m_size += bytes.size();
    m_records.push_back(std::move(record));
    // Every record appended here closes merging; PushTypedValue reopens it after its own Record
    // call.
    m_pushOpen = false;
}

void Emitter::PushTypedValue(PushValue value, SourcePosition at)
{
    if (m_pushOpen) {
        std::vector<std::uint8_t> bytes;
        swfformat::EncodePushValue(value, bytes);
        auto &open = m_records.back();
        // When the value would push the record past 65535 bytes, a new Push record is started
        // instead. Only the value's bytes are added to the size, because the header is already
        // counted.
        if (open.length + bytes.size() <= 0xFFFF) {
            std::get<swfformat::PushAction>(open.operands).values.push_back(std::move(value));
            open.length = static_cast<std::uint16_t>(open.length + bytes.size());
            m_size += bytes.size();
            return;
        }
    }
    Record(ActionCode::Push, swfformat::PushAction{{std::move(value)}}, at);
    m_pushOpen = true;
}

int Registers::Take(SourcePosition at)
{
    // The lowest free register is taken first.
    for (std::size_t i = 0; i < m_used.size(); ++i) {
        if (!m_used[i]) {
            m_used[i] = true;
            return static_cast<int>(i);
        }
    }
    // Reached only when all four registers are in use.
    FailCodegen(at, "expression too complex: more than four registers needed (nested with blocks?)");
}

} // namespace quillo::swfkit
