/*
 * Copies a signal's machine context into the fixed CrashRegisters list, in the order and line
 * layout the crash report prints; the x86-64 or the arm64 reader is chosen at compile time.
 */
#include "app/CrashRegisters.h"

#include <cstddef>
#include <iterator>
#include <type_traits>

namespace {

using ULong = unsigned long;

#if defined(__x86_64__)
void AddX86Registers(const mcontext_t &machine, CrashRegisters &out)
{
    const greg_t *r = machine.gregs;
    const struct {
        const char *label;
        int index;
    } general[] = {{"RAX:", REG_RAX}, {"RBX:", REG_RBX}, {"RCX:", REG_RCX}, {"RDX:", REG_RDX}, {"RSI:", REG_RSI},
                   {"RDI:", REG_RDI}, {"R8:", REG_R8},   {"R9:", REG_R9},   {"R10:", REG_R10}, {"R11:", REG_R11},
                   {"R12:", REG_R12}, {"R13:", REG_R13}, {"R14:", REG_R14}, {"R15:", REG_R15}};
    for (const auto &reg : general)
        out.Add(reg.label, ULong(r[reg.index]), 16);
    // CS, GS, FS and SS share one 64-bit slot, 16 bits each.
    const auto segments = ULong(r[REG_CSGSFS]);
    // Entries with endsLine false share a line with the next one: CS and RIP form one line, SS,
    // RSP and RBP the next, FS and GS a third.
    out.Add("CS:RIP:", segments & 0xFFFF, 4, false);
    out.Add(":", ULong(r[REG_RIP]), 16);
    out.Add("SS:RSP:", segments >> 48 & 0xFFFF, 4, false);
    out.Add(":", ULong(r[REG_RSP]), 16, false);
    out.Add("  RBP:", ULong(r[REG_RBP]), 16);
    out.Add("FS:", segments >> 32 & 0xFFFF, 4, false);
    out.Add("  GS:", segments >> 16 & 0xFFFF, 4);
    // Only the low 32 bits of the flags are kept, printed as 8 digits.
    out.Add("Flags:", ULong(r[REG_EFL]) & 0xFFFFFFFF, 8);
}
#elif defined(__aarch64__)
void AddArm64Registers(const mcontext_t &machine, CrashRegisters &out)
{
    static constexpr const char *kGeneral[] = {
        "X0:",  "X1:",  "X2:",  "X3:",  "X4:",  "X5:",  "X6:",  "X7:",  "X8:",  "X9:",  "X10:",
        "X11:", "X12:", "X13:", "X14:", "X15:", "X16:", "X17:", "X18:", "X19:", "X20:", "X21:",
        "X22:", "X23:", "X24:", "X25:", "X26:", "X27:", "X28:", "FP:",  "LR:"};
    // Fails the build if the context's register array differs in length from these 31 labels.
    static_assert(std::size(kGeneral) == std::extent_v<decltype(mcontext_t::regs)>);
    for (std::size_t i = 0; i < std::size(kGeneral); ++i)
        out.Add(kGeneral[i], ULong(machine.regs[i]), 16);
    out.Add("SP:", ULong(machine.sp), 16);
    out.Add("PC:", ULong(machine.pc), 16);
    out.Add("PSTATE:", ULong(machine.pstate) & 0xFFFFFFFF, 8);
}
#endif

} // namespace

void CrashRegisters::Add(const char *label, unsigned long value, int digits, bool endsLine)
{
    // Entries past the 40 slots are dropped silently; x86-64 adds 22 and arm64 adds 34, so both
    // fit.
    if (count < int(entries.size()))
        entries[std::size_t(count++)] = {label, value, digits, endsLine};
}

CrashRegisters GetCrashRegisters(const ucontext_t &context)
{
    // On any other processor neither branch runs, so count stays 0 and the report prints only the
    // registers heading.
    CrashRegisters registers;
#if defined(__x86_64__)
    AddX86Registers(context.uc_mcontext, registers);
#elif defined(__aarch64__)
    AddArm64Registers(context.uc_mcontext, registers);
#endif
    return registers;
}
