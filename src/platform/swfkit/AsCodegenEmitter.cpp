#include "platform/swfkit/AsCodegenEmitter.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace quillo::swfkit {

using swfformat::ActionCode;

void FailCodegen(SourcePosition at, std::string message)
{
    throw CodegenFailure{{at, std::move(message)}};
}

void Emitter::action(ActionCode code)
{
    out_.push_back(static_cast<std::uint8_t>(code));
    openPush_.reset();
}

void Emitter::record(ActionCode code, const std::vector<std::uint8_t> &payload, SourcePosition at)
{
    if (payload.size() > 0xFFFF)
        FailCodegen(at, "an action record would exceed 65535 bytes");
    out_.push_back(static_cast<std::uint8_t>(code));
    appendU16(payload.size());
    out_.insert(out_.end(), payload.begin(), payload.end());
    openPush_.reset();
}

void Emitter::pushString(const std::string &text, SourcePosition at)
{
    // Type 0, the bytes, the terminating NUL.
    std::vector<std::uint8_t> value(text.size() + 2, 0);
    std::copy(text.begin(), text.end(), value.begin() + 1);
    pushValue(value, at);
}

void Emitter::pushNumber(double number, SourcePosition at)
{
    const bool integral = std::isfinite(number) && number == std::trunc(number) &&
                          number >= std::numeric_limits<std::int32_t>::min() &&
                          number <= std::numeric_limits<std::int32_t>::max() && !(number == 0 && std::signbit(number));
    if (integral) {
        const auto bits = static_cast<std::uint32_t>(static_cast<std::int32_t>(number));
        pushValue({7, static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8),
                   static_cast<std::uint8_t>(bits >> 16), static_cast<std::uint8_t>(bits >> 24)},
                  at);
        return;
    }
    // Doubles are stored as two little-endian 32-bit words, the high word first.
    const auto bits = std::bit_cast<std::uint64_t>(number);
    std::vector<std::uint8_t> value{6};
    for (int shift : {32, 40, 48, 56, 0, 8, 16, 24})
        value.push_back(static_cast<std::uint8_t>(bits >> shift));
    pushValue(value, at);
}

void Emitter::pushBoolean(bool flag, SourcePosition at) { pushValue({5, static_cast<std::uint8_t>(flag ? 1 : 0)}, at); }
void Emitter::pushNull(SourcePosition at) { pushValue({2}, at); }
void Emitter::pushUndefined(SourcePosition at) { pushValue({3}, at); }
void Emitter::pushRegister(int number, SourcePosition at) { pushValue({4, static_cast<std::uint8_t>(number)}, at); }

int Emitter::newLabel()
{
    labels_.push_back(std::nullopt);
    return static_cast<int>(labels_.size() - 1);
}

void Emitter::bind(int label)
{
    labels_[static_cast<std::size_t>(label)] = out_.size();
    openPush_.reset(); // a branch may land here, so no later push may merge into an earlier one
}

void Emitter::branch(ActionCode code, int label, SourcePosition at)
{
    record(code, {0, 0}, at);
    fixups_.push_back({out_.size() - 2, label, at});
}

std::size_t Emitter::beginWith(SourcePosition at)
{
    record(ActionCode::With, {0, 0}, at);
    return out_.size();
}

void Emitter::endBlock(std::size_t blockStart, SourcePosition at)
{
    const std::size_t size = out_.size() - blockStart;
    if (size > 0xFFFF)
        FailCodegen(at, "the with block is longer than 65535 bytes");
    out_[blockStart - 2] = static_cast<std::uint8_t>(size);
    out_[blockStart - 1] = static_cast<std::uint8_t>(size >> 8);
    openPush_.reset();
}

void Emitter::finish()
{
    action(ActionCode::End);
    for (const auto &fixup : fixups_) {
        const auto target = static_cast<std::ptrdiff_t>(*labels_[static_cast<std::size_t>(fixup.label)]);
        const std::ptrdiff_t offset = target - static_cast<std::ptrdiff_t>(fixup.field + 2);
        if (offset < std::numeric_limits<std::int16_t>::min() || offset > std::numeric_limits<std::int16_t>::max())
            FailCodegen(fixup.at, "the code is too long for a branch (more than 32767 bytes)");
        const auto bits = static_cast<std::uint16_t>(static_cast<std::int16_t>(offset));
        out_[fixup.field] = static_cast<std::uint8_t>(bits);
        out_[fixup.field + 1] = static_cast<std::uint8_t>(bits >> 8);
    }
}

void Emitter::appendU16(std::size_t value)
{
    out_.push_back(static_cast<std::uint8_t>(value));
    out_.push_back(static_cast<std::uint8_t>(value >> 8));
}

void Emitter::pushValue(const std::vector<std::uint8_t> &value, SourcePosition at)
{
    if (openPush_) {
        const std::size_t length = out_.size() - *openPush_ - 3 + value.size();
        if (length <= 0xFFFF) {
            out_.insert(out_.end(), value.begin(), value.end());
            out_[*openPush_ + 1] = static_cast<std::uint8_t>(length);
            out_[*openPush_ + 2] = static_cast<std::uint8_t>(length >> 8);
            return;
        }
    }
    const std::size_t start = out_.size();
    record(ActionCode::Push, value, at);
    openPush_ = start;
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
