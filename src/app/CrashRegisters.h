#pragma once
// The processor's registers at a fault, as the crash report lists them. Each processor keeps
// them in a machine context of its own shape, so this is the one place that knows those shapes;
// the report itself is the same on every processor. Safe inside a signal handler: no allocation,
// no locks.

#include <array>

#include <ucontext.h>

// One register (or one part of a shared register) as the report prints it: `label`, then `value`
// in at least `digits` hexadecimal digits; `endsLine` closes the report's line after it.
struct CrashRegister {
    const char *label = "";
    unsigned long value = 0;
    int digits = 0;
    bool endsLine = true;
};

struct CrashRegisters {
    std::array<CrashRegister, 40> entries{};
    int count = 0;

    void Add(const char *label, unsigned long value, int digits, bool endsLine = true);
};

// The registers of a signal's machine context, for the processors the report knows (x86-64,
// arm64); none on others.
CrashRegisters GetCrashRegisters(const ucontext_t &context);
