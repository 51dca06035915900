// How the program ends when it is asked to, or killed: one place for the
// signal handlers, the flag every loop and wait looks at, and the clean-ups
// that must run on every end before the terminal is given back.
//
// Contents:
//   TerminalClosed              thrown when SIGTERM or SIGHUP asks the program to end
//   installTerminationHandlers  the handlers for the whole run (once, at the entry)
//   terminationSignal           the signal that asked the program to end, or 0
//   terminationWakeFd           a descriptor that turns readable when that happens
//   throwIfTerminating          throws TerminalClosed once a signal asked to end
//   waitForDescriptor           poll() one descriptor with a deadline, ending on a signal
//   ExitHook, registerExitHook  clean-ups run on every end (also from a fatal signal)
//   ScopedExitHook              a hook registered for the lifetime of an object
//   runExitHooks                runs the hooks still registered (the normal end does)
//   setTerminalReset            the terminal's own last clean-up, for fatal signals
//
// The termination signals (SIGTERM, SIGHUP) only set a flag and write one byte
// to a pipe; nothing else happens in the handler. The program notices the
// flag where it checks it:
//   - a loop that does not wait (the scan) calls throwIfTerminating() now and
//     then, cheaply (it reads one volatile flag);
//   - a wait adds terminationWakeFd() to its poll() set, or simply calls
//     waitForDescriptor(), which does; the wake descriptor stays readable from
//     the first signal on, so no wait can miss it or sleep through it.
// TerminalClosed unwinds to the program entry, which gives the terminal back
// and exits with status 128 + signalNumber.
//
// Every other signal whose default action ends the process (SIGSEGV, SIGABRT,
// SIGUSR1, SIGALRM, SIGXCPU, the real-time signals, ...) runs the exit hooks,
// puts the terminal back, and then ends the process as the signal would have
// (same signal, same status, core dump where the signal makes one). Signals
// that are ignored when the handlers are installed (SIGPIPE, SIGINT, SIGQUIT
// ignored by the break-key set-up) stay ignored. SIGXFSZ is ignored: a write
// past the file-size limit fails with EFBIG and ends with its one line.
//
// Use:
//   installTerminationHandlers();               // at the entry, before the terminal
//   ...
//   for (record...) { if (++n % 256 == 0) throwIfTerminating(); ... }
//   ...
//   if (waitForDescriptor(fd, POLLOUT, 3000) == WaitResult::timedOut) { stalled }
//   ...
//   ScopedExitHook hangUp(&hangUpPort, &port);  // while the port is open
#pragma once

#include <poll.h>

namespace brelquin {

// The terminal asked the program to end (SIGTERM, or SIGHUP when it went
// away). The program entry restores the terminal and ends with status
// 128 + signalNumber.
struct TerminalClosed {
    int signalNumber = 0;
};

// Installs, for the whole run, the handlers described above and makes the
// wake pipe. Safe to call more than once (later calls do nothing). Call it
// after the break keys are set up, so that signals ignored there stay so.
void installTerminationHandlers();

// SIGTERM or SIGHUP once one of them arrived (the first one), else 0.
int terminationSignal();

// A descriptor that is readable from the moment a termination signal arrived
// on (it is never drained); -1 before installTerminationHandlers. Put it in a
// poll() set with POLLIN beside the descriptors a wait is about.
int terminationWakeFd();

// Throws TerminalClosed{terminationSignal()} when a termination signal
// arrived; else does nothing. Costs one read of a flag.
void throwIfTerminating();

enum class WaitResult { ready, timedOut };

// Waits until the descriptor has one of `events` (or an error or hang-up,
// which the caller's next read or write reports), for at most timeoutMs
// milliseconds (-1: no limit), waking at once on a termination signal.
// Interrupted waits go on with the time left. Throws TerminalClosed when a
// termination signal arrived (also one that came before the call), and
// std::system_error when poll() itself fails. A negative fd makes it a
// sleep of timeoutMs that a termination signal cuts short.
WaitResult waitForDescriptor(int fd, short events, int timeoutMs);

// A clean-up that must run on every end of the program: the normal end, a
// failure, SIGTERM and SIGHUP, and fatal signals. It may run inside a signal
// handler, so it may only use async-signal-safe calls (write, poll, ioctl,
// tcsetattr, close, unlink, ...): no allocation, no locks, no stdio, no
// exceptions. It runs at most once per registration.
using ExitHook = void (*)(void* context);

// Registers a hook; returns its id (> 0) for unregisterExitHook, or -1 when all the
// slots are taken (a few are kept; the program needs one or two at a time).
// Hooks run in the reverse order of registration.
int registerExitHook(ExitHook hook, void* context);
// Takes the hook back without running it (its clean-up was done the normal
// way). Unknown ids and -1 are ignored.
void unregisterExitHook(int id);

// Registers a hook on construction and takes it back on destruction: for a
// clean-up whose normal path runs in the owner's destructor or close, so that
// the hook covers only the ends that never reach it.
class ScopedExitHook {
public:
    ScopedExitHook(ExitHook hook, void* context) : id_(registerExitHook(hook, context)) {}
    ~ScopedExitHook() { unregisterExitHook(id_); }
    ScopedExitHook(const ScopedExitHook&) = delete;
    ScopedExitHook& operator=(const ScopedExitHook&) = delete;
    bool registered() const { return id_ >= 0; }

private:
    int id_;
};

// Runs every hook still registered, newest first, each once, and takes them
// back. The terminal console calls it when it gives the terminal back, so
// the hooks run before the terminal is restored on every normal end.
void runExitHooks();

// The terminal's own clean-up for fatal signals (async-signal-safe: settings
// back, alternate screen left, cursor shown), run after the exit hooks; null
// when there is no terminal to give back.
void setTerminalReset(void (*reset)());

}  // namespace brelquin
