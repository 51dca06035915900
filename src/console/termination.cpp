#include "console/termination.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <system_error>

namespace brelquin {

namespace {

// Everything a handler touches: plain flags, lock-free atomics and the pipe.
volatile std::sig_atomic_t gTerminationSignal = 0;
int gWakePipe[2] = {-1, -1};
bool gInstalled = false;

struct HookSlot {
    std::atomic<ExitHook> hook{nullptr};
    std::atomic<void*> context{nullptr};
    std::atomic<std::uint32_t> order{0};
};
constexpr int kHookSlots = 8;
HookSlot gHooks[kHookSlots];
std::atomic<std::uint32_t> gNextOrder{1};
std::atomic<void (*)()> gTerminalReset{nullptr};

static_assert(std::atomic<ExitHook>::is_always_lock_free);
static_assert(std::atomic<std::uint32_t>::is_always_lock_free);

extern "C" void onTerminationSignal(int signal) {
    const int savedErrno = errno;
    if (gTerminationSignal == 0) {
        gTerminationSignal = signal;
    }
    if (gWakePipe[1] >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t n = ::write(gWakePipe[1], &byte, 1);
    }
    errno = savedErrno;
}

// The hooks, newest first; each is taken out of its slot before it runs, so
// it runs once even when a fatal signal comes while the hooks are running.
void runHooks() {
    for (;;) {
        int newest = -1;
        std::uint32_t newestOrder = 0;
        for (int i = 0; i < kHookSlots; ++i) {
            if (gHooks[i].hook.load() != nullptr && gHooks[i].order.load() >= newestOrder) {
                newest = i;
                newestOrder = gHooks[i].order.load();
            }
        }
        if (newest < 0) {
            return;
        }
        void* const context = gHooks[newest].context.load();
        const ExitHook hook = gHooks[newest].hook.exchange(nullptr);
        if (hook != nullptr) {
            hook(context);
        }
    }
}

extern "C" void onFatalSignal(int signal) {
    // The handler was reset on entry (SA_RESETHAND): clean up, then let the
    // signal do what it would have done.
    runHooks();
    if (void (*const reset)() = gTerminalReset.load(); reset != nullptr) {
        reset();
    }
    ::raise(signal);
}

void install(int signal, void (*handler)(int), int flags) {
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_flags = flags;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
}

bool isIgnored(int signal) {
    struct sigaction current {};
    return ::sigaction(signal, nullptr, &current) == 0 && (current.sa_flags & SA_SIGINFO) == 0 &&
           current.sa_handler == SIG_IGN;
}

// Every catchable signal whose default action ends the process, but the two
// that ask it to end.
constexpr int kFatalSignals[] = {SIGINT,    SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,    SIGFPE,
                                 SIGUSR1,   SIGSEGV, SIGUSR2, SIGPIPE, SIGALRM, SIGSTKFLT, SIGXCPU,
                                 SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSYS};

}  // namespace

void installTerminationHandlers() {
    if (gInstalled) {
        return;
    }
    gInstalled = true;
    if (::pipe2(gWakePipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        gWakePipe[0] = gWakePipe[1] = -1;
    }
    for (const int signal : {SIGTERM, SIGHUP}) {
        // No SA_RESTART: a blocking call ends with EINTR and its caller looks
        // at the flag.
        install(signal, onTerminationSignal, 0);
    }
    install(SIGXFSZ, SIG_IGN, 0);
    auto fatal = [](int signal) {
        if (!isIgnored(signal)) {
            install(signal, onFatalSignal, SA_RESETHAND | SA_NODEFER);
        }
    };
    for (const int signal : kFatalSignals) {
        fatal(signal);
    }
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) {
        fatal(signal);
    }
}

int terminationSignal() { return static_cast<int>(gTerminationSignal); }

int terminationWakeFd() { return gWakePipe[0]; }

void throwIfTerminating() {
    if (gTerminationSignal != 0) {
        throw TerminalClosed{static_cast<int>(gTerminationSignal)};
    }
}

WaitResult waitForDescriptor(int fd, short events, int timeoutMs) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    for (;;) {
        throwIfTerminating();
        int wait = -1;
        if (timeoutMs >= 0) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
            wait = left < 0 ? 0 : static_cast<int>(left);
        }
        struct pollfd watch[2]{};
        watch[0].fd = fd;
        watch[0].events = events;
        watch[1].fd = gWakePipe[0];
        watch[1].events = POLLIN;
        const int ready = ::poll(watch, 2, wait);
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw std::system_error(errno, std::generic_category(), "poll");
        }
        throwIfTerminating();
        if (ready > 0 && watch[0].revents != 0) {
            return WaitResult::ready;
        }
        if (ready == 0 && wait >= 0) {
            return WaitResult::timedOut;
        }
    }
}

int registerExitHook(ExitHook hook, void* context) {
    if (hook == nullptr) {
        return -1;
    }
    for (int i = 0; i < kHookSlots; ++i) {
        ExitHook expected = nullptr;
        // The context and the order go in before the hook makes the slot live.
        if (gHooks[i].hook.load() == nullptr) {
            gHooks[i].context.store(context);
            gHooks[i].order.store(gNextOrder.fetch_add(1));
            if (gHooks[i].hook.compare_exchange_strong(expected, hook)) {
                return static_cast<int>(gHooks[i].order.load());
            }
        }
    }
    return -1;
}

// The id is the registration's order, never given twice: once a hook has
// run, its slot may be taken by another, which an id kept by the first
// owner must not take back.
void unregisterExitHook(int id) {
    if (id <= 0) {
        return;
    }
    for (HookSlot& slot : gHooks) {
        if (slot.order.load() == static_cast<std::uint32_t>(id)) {
            slot.hook.store(nullptr);
        }
    }
}

void runExitHooks() { runHooks(); }

void setTerminalReset(void (*reset)()) { gTerminalReset.store(reset); }

}  // namespace brelquin
