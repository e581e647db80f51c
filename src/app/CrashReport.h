#pragma once
// The crash report: when the process meets a fatal signal (SIGSEGV, SIGBUS, SIGFPE, SIGILL,
// SIGABRT) on any thread, one plain-text report is appended to "<executable path>.RPT" (or, when
// that file cannot be written, to $XDG_STATE_HOME/quillo/<executable name>.RPT): the date and
// time, the program and system, the signal, the faulting address with its module, the registers
// and the call stack. Then the handler that was in place before takes the signal, so the process
// still ends with it. The writer runs inside the signal handler: it neither allocates nor takes
// locks of its own.

// Installs the handlers (on an alternate stack, so that a stack overflow is reported as well)
// and registers RestoreExceptionFilter to run at exit. Runs once; later calls do nothing.
void InstallCrashReportHandler();
// Puts the handlers back that were in place before.
void RestoreExceptionFilter();
// The report file and the one used when that cannot be written.
const char *CrashReportPath();
const char *CrashReportFallbackPath();
