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

void Emitter::action(ActionCode code)
{
    record(code, std::monostate{}, {});
}

void Emitter::record(ActionCode code, swfformat::ActionOperands operands, SourcePosition at)
{
    swfformat::ActionRecord record;
    record.code = static_cast<std::uint8_t>(code);
    record.operands = std::move(operands);
    append(std::move(record), at);
}

void Emitter::pushString(const std::string &text, SourcePosition at)
{
    pushValue(PushValue::OfString(text), at);
}

void Emitter::pushNumber(double number, SourcePosition at)
{
    const bool integral = std::isfinite(number) && number == std::trunc(number) &&
                          number >= std::numeric_limits<std::int32_t>::min() &&
                          number <= std::numeric_limits<std::int32_t>::max() && !(number == 0 && std::signbit(number));
    if (integral)
        pushValue(PushValue::OfInteger(static_cast<std::int32_t>(number)), at);
    else
        pushValue(PushValue::OfNumber(PushType::Double, number), at);
}

void Emitter::pushBoolean(bool flag, SourcePosition at)
{
    pushValue(PushValue::OfBoolean(flag), at);
}
void Emitter::pushNull(SourcePosition at)
{
    pushValue(PushValue::Of(PushType::Null), at);
}
void Emitter::pushUndefined(SourcePosition at)
{
    pushValue(PushValue::Of(PushType::Undefined), at);
}
void Emitter::pushRegister(int number, SourcePosition at)
{
    pushValue(PushValue::Of(PushType::Register, static_cast<std::uint8_t>(number)), at);
}

int Emitter::newLabel()
{
    labels_.push_back(std::nullopt);
    return static_cast<int>(labels_.size() - 1);
}

void Emitter::bind(int label)
{
    labels_[static_cast<std::size_t>(label)] = size_;
    pushOpen_ = false; // a branch may land here, so no later push may merge into an earlier one
}

void Emitter::branch(ActionCode code, int label, SourcePosition at)
{
    record(code, swfformat::BranchAction{}, at);
    fixups_.push_back({records_.size() - 1, label, at});
}

std::size_t Emitter::beginWith(SourcePosition at)
{
    record(ActionCode::With, swfformat::WithAction{}, at);
    return records_.size() - 1;
}

void Emitter::endBlock(std::size_t withRecord, SourcePosition at)
{
    const std::size_t size = size_ - records_[withRecord].nextOffset();
    if (size > 0xFFFF)
        FailCodegen(at, "the with block is longer than 65535 bytes");
    std::get<swfformat::WithAction>(records_[withRecord].operands).codeSize = static_cast<std::uint16_t>(size);
    pushOpen_ = false;
}

void Emitter::finish()
{
    action(ActionCode::End);
    for (const auto &fixup : fixups_) {
        auto &record = records_[fixup.record];
        const auto target = static_cast<std::ptrdiff_t>(*labels_[static_cast<std::size_t>(fixup.label)]);
        const std::ptrdiff_t offset = target - static_cast<std::ptrdiff_t>(record.nextOffset());
        if (offset < std::numeric_limits<std::int16_t>::min() || offset > std::numeric_limits<std::int16_t>::max())
            FailCodegen(fixup.at, "the code is too long for a branch (more than 32767 bytes)");
        std::get<swfformat::BranchAction>(record.operands).offset = static_cast<std::int16_t>(offset);
    }
    out_.clear();
    for (const auto &record : records_)
        swfformat::WriteActionRecord(record, out_);
}

// Appends a record, measuring its encoded size; longer than the format allows is a failure.
void Emitter::append(swfformat::ActionRecord record, SourcePosition at)
{
    std::vector<std::uint8_t> bytes;
    if (!swfformat::WriteActionRecord(record, bytes))
        FailCodegen(at, "an action record would exceed 65535 bytes");
    record.offset = size_;
    record.length = static_cast<std::uint16_t>(bytes.size() > 3 ? bytes.size() - 3 : 0);
    size_ += bytes.size();
    records_.push_back(std::move(record));
    pushOpen_ = false;
}

void Emitter::pushValue(PushValue value, SourcePosition at)
{
    if (pushOpen_) {
        std::vector<std::uint8_t> bytes;
        swfformat::EncodePushValue(value, bytes);
        auto &open = records_.back();
        if (open.length + bytes.size() <= 0xFFFF) {
            std::get<swfformat::PushAction>(open.operands).values.push_back(std::move(value));
            open.length = static_cast<std::uint16_t>(open.length + bytes.size());
            size_ += bytes.size();
            return;
        }
    }
    record(ActionCode::Push, swfformat::PushAction{{std::move(value)}}, at);
    pushOpen_ = true;
}

int Registers::take(SourcePosition at)
{
    for (std::size_t i = 0; i < used_.size(); ++i) {
        if (!used_[i]) {
            used_[i] = true;
            return static_cast<int>(i);
        }
    }
    FailCodegen(at, "expression too complex: more than four registers needed (nested with blocks?)");
}

} // namespace quillo::swfkit
