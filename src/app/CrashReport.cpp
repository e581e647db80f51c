/*
 * Writes a crash report from inside a signal handler. InstallCrashReportHandler prepares
 * everything the handler cannot do itself: the report paths, the local time offset, an alternate
 * stack and a first call into the unwinder and the loader. It then installs CrashReportFilter for
 * five fatal signals and saves each previous action at the same index as in kSignals. On a signal,
 * the filter opens the report file into g_hCrashReportFile, and WriteCrashReport emits the header,
 * signal, fault address, registers and call stack through CReportLine, which writes straight to
 * that descriptor. The filter then restores the previous action and lets the signal take effect
 * again.
 */
#include "app/CrashReport.h"

#include "app/CrashRegisters.h"
#include "app/Resource.h"

#define UNW_LOCAL_ONLY
#include <libunwind.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <ucontext.h>
#include <unistd.h>

namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int kSignalCount = int(sizeof kSignals / sizeof kSignals[0]);
constexpr int kMostFrames = 64;
using ULong = unsigned long;

char g_crashReportPath[PATH_MAX];
char g_fallbackPath[PATH_MAX];
// Open only while the filter writes a report and -1 otherwise; CReportLine then writes nothing.
int g_hCrashReportFile = -1;
// Indexed like kSignals: slot i holds the action that signal kSignals[i] had before installation.
struct sigaction g_previousActions[kSignalCount];
bool g_installed = false;
long g_utcOffsetSeconds = 0; // of the local time, taken at installation
// Set by the first signal that reaches the filter and never cleared, so a signal raised inside the
// writer, or a second thread's crash, goes straight on to the previous handler without a second
// report.
volatile sig_atomic_t g_reporting = 0;
// The handlers run here, so that a fault from a stack overflow can still be reported.
alignas(16) char g_alternateStack[256 * 1024];

// One line of the report, formatted into a fixed buffer and written with write(2): safe inside
// a signal handler.
class CReportLine {
public:
    // Each line is written when its object is destroyed, so a temporary writes at the end of its
    // statement and the report keeps the order of the statements.
    ~CReportLine() { Flush(); }
    CReportLine &Text(const char *text)
    {
        for (; text && *text; ++text)
            Put(*text);
        return *this;
    }
    // At least `digits` hexadecimal digits, more when the value needs them.
    CReportLine &Hex(unsigned long value, int digits)
    {
        char buffer[16];
        // Widens by one digit for each nonzero nibble above the requested width, up to 16, and
        // fills from the right: Hex(0x12345, 4) finds 0x1 left over and prints "12345"; Hex(0xAB,
        // 4) prints "00AB".
        for (unsigned long rest = value >> (4 * digits); digits < 16 && rest != 0; rest >>= 4)
            ++digits;
        for (int i = digits - 1; i >= 0; --i, value >>= 4)
            buffer[i] = "0123456789ABCDEF"[value & 0xF];
        for (int i = 0; i < digits; ++i)
            Put(buffer[i]);
        return *this;
    }
    // Digits come out lowest first, zero-padded to `digits`, and are emitted in reverse: Dec(7, 2)
    // gives "07" and Dec(123, 2) gives "123". Twenty-four places hold the 20 digits of a 64-bit
    // value.
    CReportLine &Dec(unsigned long value, int digits)
    {
        char buffer[24];
        int n = 0;
        do {
            buffer[n++] = char('0' + value % 10);
            value /= 10;
        } while (value != 0 || n < digits);
        while (n > 0)
            Put(buffer[--n]);
        return *this;
    }

private:
    void Put(char c)
    {
        // A full buffer is written out first, so text longer than 1024 bytes goes out in several
        // writes instead of being cut.
        if (m_length == sizeof m_buffer)
            Flush();
        m_buffer[m_length++] = c;
    }
    void Flush()
    {
        size_t done = 0;
        // Loops until everything is written and retries a write that a signal interrupted; an
        // error or a zero-byte write drops the rest.
        while (done < m_length && g_hCrashReportFile >= 0) {
            ssize_t n = write(g_hCrashReportFile, m_buffer + done, m_length - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            done += size_t(n);
        }
        m_length = 0;
    }
    char m_buffer[1024];
    size_t m_length = 0;
};

// Returns the name of each of the five handled signals and an empty string for any other.
const char *GetExceptionName(int signal)
{
    switch (signal) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
    }
    return "";
}

// What the signal's code says about its cause, where the system gives one.
const char *GetSignalCodeText(int signal, int code)
{
    // A code of zero or less means a process sent the signal, not the kernel; only SI_USER and
    // SI_TKILL get a text, and other such codes get none.
    if (code <= 0)
        return code == SI_TKILL || code == SI_USER ? "sent by a process" : "";
    switch (signal) {
    case SIGSEGV:
        return code == SEGV_MAPERR ? "address not mapped" : code == SEGV_ACCERR ? "access not permitted" : "";
    case SIGBUS:
        return code == BUS_ADRALN ? "misaligned address"
             : code == BUS_ADRERR ? "address beyond the object"
             : code == BUS_OBJERR ? "hardware error" : "";
    case SIGFPE:
        switch (code) {
        case FPE_INTDIV: return "integer divide by zero";
        case FPE_INTOVF: return "integer overflow";
        case FPE_FLTDIV: return "floating-point divide by zero";
        case FPE_FLTOVF: return "floating-point overflow";
        case FPE_FLTUND: return "floating-point underflow";
        case FPE_FLTRES: return "floating-point inexact result";
        case FPE_FLTINV: return "floating-point invalid operation";
        }
        return "";
    case SIGILL:
        switch (code) {
        case ILL_ILLOPC: return "illegal opcode";
        case ILL_ILLOPN: return "illegal operand";
        case ILL_PRVOPC: return "privileged opcode";
        }
        return "";
    }
    return "";
}

// The module that holds `address` and the offset into it; an empty name and offset 0 when the
// address belongs to no module.
const char *GetLogicalAddress(unsigned long address, unsigned long &offset)
{
    // Uses the loader's dladdr; the offset is counted from the module's load base. Address 0 is
    // never looked up.
    Dl_info info;
    if (address != 0 && dladdr(reinterpret_cast<void *>(address), &info) != 0 && info.dli_fname) {
        offset = address - reinterpret_cast<unsigned long>(info.dli_fbase);
        return info.dli_fname;
    }
    offset = 0;
    return "";
}

void WriteDateAndTime()
{
    // The clock is read raw and the offset saved at installation is added, because the time-zone
    // code must not run inside the handler; a zone change after installation is not seen.
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const long long local = now.tv_sec + g_utcOffsetSeconds;
    long long days = local / 86400;
    long long seconds = local % 86400;
    // Division truncates toward zero, so a time before the epoch leaves a negative remainder,
    // which is moved into the previous day: local = -1 gives day -1 at 86399 seconds, printed
    // 23:59:59.
    if (seconds < 0) {
        seconds += 86400;
        --days;
    }
    // Civil date from days since 1970-01-01.
    days += 719468;
    // The shifted day count makes each year start on the first of March, so a leap day falls at a
    // year's end, and splits the count into 400-year eras of 146097 days. Month index 0 is March,
    // so indices 10 and 11 are January and February of the following year, which the year line
    // adds.
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const long long dayOfEra = days - era * 146097;
    const long long yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const long long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const long long monthIndex = (5 * dayOfYear + 2) / 153;
    const long long day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
    const long long month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
    const long long year = yearOfEra + era * 400 + (month <= 2);
    // Printed as month/day/two-digit year and a 24-hour time, each field two digits; 3725 seconds
    // into the day prints 01:02:05.
    CReportLine()
        .Dec(unsigned(month), 2).Text("/").Dec(unsigned(day), 2).Text("/").Dec(unsigned(year % 100), 2)
        .Text(" ")
        .Dec(unsigned(seconds / 3600), 2).Text(":").Dec(unsigned(seconds / 60 % 60), 2).Text(":")
        .Dec(unsigned(seconds % 60), 2).Text("\n");
}

void WriteRegisters(const ucontext_t *context)
{
    const CrashRegisters registers = GetCrashRegisters(*context);
    CReportLine line;
    line.Text("\nRegisters:\n");
    for (int i = 0; i < registers.count; ++i) {
        const CrashRegister &r = registers.entries[std::size_t(i)];
        // An entry with endsLine false leaves the next entry on the same line.
        line.Text(r.label).Hex(r.value, r.digits).Text(r.endsLine ? "\n" : "");
    }
}

// The address of the instruction that faulted, as the unwinder reads it from the signal's
// context on every processor it knows; 0 when it cannot.
unsigned long GetFaultAddress(ucontext_t *context)
{
    unw_cursor_t cursor;
    unw_word_t pc = 0;
    // UNW_INIT_SIGNAL_FRAME marks the context as a signal's, so the first frame is the interrupted
    // instruction itself.
    if (unw_init_local2(&cursor, reinterpret_cast<unw_context_t *>(context), UNW_INIT_SIGNAL_FRAME) == 0)
        unw_get_reg(&cursor, UNW_REG_IP, &pc);
    return pc;
}

void WriteCallStack(ucontext_t *context)
{
    // The column headings match the 16-digit pc and sp, each followed by two spaces.
    CReportLine().Text("\nCall stack:\n").Text("Address           Frame             Function\n");
    unw_cursor_t cursor;
    if (unw_init_local2(&cursor, reinterpret_cast<unw_context_t *>(context), UNW_INIT_SIGNAL_FRAME) != 0)
        return;
    // At most 64 frames are listed; the walk also ends at an instruction pointer of 0, or when
    // unw_step reports the end or an error.
    for (int n = 0; n < kMostFrames; ++n) {
        unw_word_t pc = 0, sp = 0;
        unw_get_reg(&cursor, UNW_REG_IP, &pc);
        unw_get_reg(&cursor, UNW_REG_SP, &sp);
        if (pc == 0)
            break;
        CReportLine line;
        line.Hex(pc, 16).Text("  ").Hex(sp, 16).Text("  ");
        char name[512];
        unw_word_t displacement = 0;
        const int found = unw_get_proc_name(&cursor, name, sizeof name, &displacement);
        // -UNW_ENOMEM means the name did not fit and was cut; it is still printed, with its
        // terminator set here. For any other failure the module and the offset into it are printed
        // instead.
        if (found == 0 || found == -UNW_ENOMEM) {
            name[sizeof name - 1] = '\0';
            line.Text(name).Text("+").Hex(displacement, 1);
        } else {
            unsigned long offset = 0;
            const char *module = GetLogicalAddress(pc, offset);
            line.Text(module).Text("+").Hex(offset, 1);
        }
        line.Text("\n");
        if (unw_step(&cursor) <= 0)
            break;
    }
}

void WriteCrashReport(int signal, const siginfo_t *info, ucontext_t *context)
{
    CReportLine().Text("\n//=====================================================\n");
    WriteDateAndTime();
    CReportLine().Text(AFX_IDS_APP_TITLE).Text("\n");
    struct utsname system;
    // The system line has no newline of its own: the next statement ends it and adds the blank
    // line, or writes only blank lines when uname fails.
    if (uname(&system) == 0)
        CReportLine().Text(system.sysname).Text(" ").Text(system.release).Text(" ").Text(system.version)
            .Text(" ").Text(system.machine);
    CReportLine().Text("\n\n");

    {
        CReportLine code;
        code.Text("Exception code: ").Hex(unsigned(signal), 8).Text(" ").Text(GetExceptionName(signal));
        // A missing siginfo counts as code 0.
        const char *cause = GetSignalCodeText(signal, info ? info->si_code : 0);
        if (*cause)
            code.Text(" (").Text(cause).Text(")");
        code.Text("\n");
    } // written here, before the next line

    const unsigned long pc = GetFaultAddress(context);
    unsigned long offset = 0;
    const char *module = GetLogicalAddress(pc, offset);
    // Shows the pc, its offset into its module and the module's name; for pc 0 the offset is 0 and
    // the name is empty.
    CReportLine().Text("Fault address:  ").Hex(pc, 16).Text(" ").Hex(offset, 16).Text(" ").Text(module).Text("\n");
    // Only a signal the kernel raised (code above 0) carries the accessed address in si_addr.
    if ((signal == SIGSEGV || signal == SIGBUS) && info && info->si_code > 0)
        CReportLine().Text("Access address: ").Hex(reinterpret_cast<unsigned long>(info->si_addr), 16).Text("\n");

    WriteRegisters(context);
    WriteCallStack(context);
    CReportLine().Text("\n");
}

// Makes the folders on the way to `path` (mode 0700), as far as they are missing.
void MakeFoldersFor(const char *path)
{
    char folder[PATH_MAX];
    // Starts at 1 so that a leading slash makes no empty prefix; each later slash makes the prefix
    // before it, and the file name itself is never made: "/a/b/c.RPT" makes "/a" and "/a/b".
    // Failures, such as a folder that already exists, are ignored.
    for (size_t i = 1; path[i] != '\0' && i < sizeof folder; ++i) {
        if (path[i] != '/')
            continue;
        std::memcpy(folder, path, i);
        folder[i] = '\0';
        mkdir(folder, 0700);
    }
}

int OpenReportFile()
{
    // O_APPEND keeps earlier reports, and O_NOFOLLOW refuses a symbolic link as the file itself.
    const int flags = O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW;
    // The file beside the executable comes first, with mode 0644, and an empty path skips it. The
    // fallback is tried only when that fails, with its folders made and mode 0600; the result is
    // -1 when both fail.
    int fd = g_crashReportPath[0] ? open(g_crashReportPath, flags, 0644) : -1;
    if (fd < 0 && g_fallbackPath[0]) {
        MakeFoldersFor(g_fallbackPath);
        fd = open(g_fallbackPath, flags, 0600);
    }
    return fd;
}

void CrashReportFilter(int signal, siginfo_t *info, void *context)
{
    // The report's system calls can change errno, and the interrupted code must find it unchanged.
    const int savedErrno = errno;
    if (!g_reporting) {
        g_reporting = 1;
        // When no report file opens, nothing is written, but the signal is still passed on below.
        g_hCrashReportFile = OpenReportFile();
        if (g_hCrashReportFile >= 0) {
            WriteCrashReport(signal, info, static_cast<ucontext_t *>(context));
            fsync(g_hCrashReportFile);
            close(g_hCrashReportFile);
            g_hCrashReportFile = -1;
        }
    }
    // The handler that was there before takes the signal: a fault happens again when the
    // instruction runs again, a signal that was sent is sent again and arrives once this
    // handler has returned.
    for (int i = 0; i < kSignalCount; ++i) {
        if (kSignals[i] != signal)
            continue;
        struct sigaction previous = g_previousActions[i];
        if (!(previous.sa_flags & SA_SIGINFO) && previous.sa_handler == SIG_IGN)
            previous.sa_handler = SIG_DFL; // an ignored fault would repeat for ever
        // Only this signal's action is restored; the other four keep this filter.
        sigaction(signal, &previous, nullptr);
    }
    // A signal with no siginfo is treated like one a process sent.
    if (!info || info->si_code <= 0)
        raise(signal);
    errno = savedErrno;
}

void SetReportPaths()
{
    char executable[PATH_MAX];
    // readlink does not terminate the string, so one byte is kept for the terminator set next.
    const ssize_t n = readlink("/proc/self/exe", executable, sizeof executable - 1);
    if (n <= 0)
        return;
    executable[n] = '\0';
    const char suffix[] = ".RPT";
    // sizeof suffix counts its terminator, so the copy happens only when the whole path fits;
    // otherwise the main path stays empty and only the fallback is used.
    if (size_t(n) + sizeof suffix <= sizeof g_crashReportPath) {
        std::memcpy(g_crashReportPath, executable, size_t(n));
        std::memcpy(g_crashReportPath + n, suffix, sizeof suffix);
    }
    const char *name = std::strrchr(executable, '/');
    name = name ? name + 1 : executable;
    const char *state = std::getenv("XDG_STATE_HOME");
    const char *home = std::getenv("HOME");
    int written = -1;
    // Only absolute values are used; a relative or missing XDG_STATE_HOME falls back to HOME's
    // .local/state.
    if (state && state[0] == '/')
        written = snprintf(g_fallbackPath, sizeof g_fallbackPath, "%s/quillo/%s%s", state, name, suffix);
    else if (home && home[0] == '/')
        written = snprintf(g_fallbackPath, sizeof g_fallbackPath, "%s/.local/state/quillo/%s%s", home,
                           name, suffix);
    // A path that snprintf cut short, or the lack of any usable variable, leaves no fallback.
    if (written < 0 || size_t(written) >= sizeof g_fallbackPath)
        g_fallbackPath[0] = '\0';
}

} // namespace

void InstallCrashReportHandler()
{
    // Repeat calls return here until RestoreExceptionFilter clears the flag.
    if (g_installed)
        return;
    g_installed = true;
    // Paths and the time-zone offset are worked out here because getenv and localtime_r must not
    // run inside the handler.
    SetReportPaths();
    const time_t now = time(nullptr);
    struct tm local {};
    if (localtime_r(&now, &local))
        g_utcOffsetSeconds = local.tm_gmtoff;

    stack_t current{};
    // An alternate stack that is already set up is kept; sigaltstack applies only to the calling
    // thread.
    if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE)) {
        stack_t alternate{};
        alternate.ss_sp = g_alternateStack;
        alternate.ss_size = sizeof g_alternateStack;
        sigaltstack(&alternate, nullptr);
    }
    // Resolve the unwinder's and the loader's lazily bound functions now, not inside the handler.
    unw_context_t context;
    unw_cursor_t cursor;
    if (unw_getcontext(&context) == 0 && unw_init_local(&cursor, &context) == 0) {
        char name[64];
        unw_word_t displacement;
        unw_get_proc_name(&cursor, name, sizeof name, &displacement);
        unw_step(&cursor);
    }
    unsigned long offset;
    GetLogicalAddress(reinterpret_cast<unsigned long>(&InstallCrashReportHandler), offset);

    struct sigaction action {};
    action.sa_sigaction = &CrashReportFilter;
    // SA_ONSTACK runs the filter on the alternate stack where one is set; the mask blocks all five
    // signals while it runs, so they wait until it returns.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int signal : kSignals)
        sigaddset(&action.sa_mask, signal);
    for (int i = 0; i < kSignalCount; ++i)
        sigaction(kSignals[i], &action, &g_previousActions[i]);
    // At a normal exit the previous handlers are put back.
    std::atexit(&RestoreExceptionFilter);
}

void RestoreExceptionFilter()
{
    if (!g_installed)
        return;
    // Each signal gets back the action saved at its index.
    for (int i = 0; i < kSignalCount; ++i)
        sigaction(kSignals[i], &g_previousActions[i], nullptr);
    g_installed = false;
}

const char *CrashReportPath()
{
    // Stays empty until installation, and also when the executable's path could not be read or was
    // too long.
    return g_crashReportPath;
}

const char *CrashReportFallbackPath()
{
    return g_fallbackPath;
}
