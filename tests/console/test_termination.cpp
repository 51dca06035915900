// The termination handlers: the flag and the wake descriptor, waits that end
// on a signal, the exit hooks on every kind of end, SIGXFSZ ignored. The
// handlers are process-wide, so every case runs in a child process.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "console/file_io.h"
#include "console/termination.h"

namespace brelquin {
namespace {

struct ChildEnd {
    bool exited = false;
    int status = -1;     // exit status, or the signal that ended the child
    std::string output;  // what the child wrote to its pipe
};

// Runs the step in a child that has the handlers installed; the step writes
// what it wants checked to `out` and returns the exit status. A child still
// running after the deadline is killed and fails the test.
ChildEnd runChild(const std::function<int(int out)>& step, bool install = true) {
    int pipeFds[2];
    EXPECT_EQ(::pipe(pipeFds), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeFds[0]);
        if (install) {
            installTerminationHandlers();
        }
        int status = 99;
        try {
            status = step(pipeFds[1]);
        } catch (const TerminalClosed& closed) {
            status = 128 + closed.signalNumber;
        } catch (...) {
            status = 98;
        }
        ::_exit(status);
    }
    ::close(pipeFds[1]);
    ChildEnd end;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int status = 0;
    while (::waitpid(child, &status, WNOHANG) != child) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            ADD_FAILURE() << "the child did not end";
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    char buffer[256];
    ssize_t n;
    while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0) {
        end.output.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(pipeFds[0]);
    end.exited = WIFEXITED(status);
    end.status = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? WTERMSIG(status) : -1;
    return end;
}

void put(int fd, const char* text) { [[maybe_unused]] const ssize_t n = ::write(fd, text, std::strlen(text)); }

bool readable(int fd) {
    struct pollfd watch {
        fd, POLLIN, 0
    };
    return ::poll(&watch, 1, 0) == 1;
}

TEST(Termination, TheFirstTerminationSignalIsKeptAndWakesEveryWaitFromThenOn) {
    for (const int signal : {SIGTERM, SIGHUP}) {
        const ChildEnd end = runChild([signal](int out) {
            if (terminationSignal() != 0 || readable(terminationWakeFd())) {
                put(out, "early ");
            }
            throwIfTerminating();  // nothing pending: no throw
            ::raise(signal);
            ::raise(signal == SIGTERM ? SIGHUP : SIGTERM);
            if (terminationSignal() == signal) put(out, "kept ");
            if (readable(terminationWakeFd())) put(out, "awake ");
            if (readable(terminationWakeFd())) put(out, "still ");
            throwIfTerminating();
            return 0;
        });
        SCOPED_TRACE(signal);
        EXPECT_TRUE(end.exited);
        EXPECT_EQ(end.status, 128 + signal);
        EXPECT_EQ(end.output, "kept awake still ");
    }
}

// A wait with no limit on a descriptor that never becomes ready ends soon
// after the signal: from another thread while it waits, or before it began.
TEST(Termination, AWaitEndsPromptlyOnATerminationSignal) {
    for (const bool before : {false, true}) {
        const ChildEnd end = runChild([before](int out) {
            int idle[2];
            if (::pipe(idle) != 0) return 97;
            if (before) {
                ::raise(SIGTERM);
            }
            const auto sent = std::chrono::steady_clock::now() + std::chrono::milliseconds(before ? 0 : 50);
            std::thread sender;
            if (!before) {
                // Blocked in the main thread, so the signal goes to the waiter.
                sigset_t term;
                sigemptyset(&term);
                sigaddset(&term, SIGTERM);
                pthread_sigmask(SIG_BLOCK, &term, nullptr);
                sender = std::thread([] {
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                    ::kill(::getpid(), SIGTERM);
                });
                pthread_sigmask(SIG_UNBLOCK, &term, nullptr);
            }
            try {
                waitForDescriptor(idle[0], POLLIN, -1);
            } catch (const TerminalClosed& closed) {
                const auto late = std::chrono::steady_clock::now() - sent;
                if (late < std::chrono::milliseconds(100)) put(out, "prompt");
                if (sender.joinable()) sender.join();
                return 128 + closed.signalNumber;
            }
            if (sender.joinable()) sender.join();
            return 0;
        });
        SCOPED_TRACE(before ? "signal before the wait" : "signal during the wait");
        EXPECT_EQ(end.status, 128 + SIGTERM);
        EXPECT_EQ(end.output, "prompt");
    }
}

// A write of more than a descriptor nobody reads can hold (a stopped
// terminal, a pipe) waits for room; a termination signal ends it, also when
// the signal comes after part of it went in (the write then returns what it
// wrote, not EINTR, and the next write would wait again).
TEST(Termination, AWriteThatWaitsForRoomEndsOnATerminationSignal) {
    const ChildEnd end = runChild([](int out) {
        int unread[2];
        if (::pipe(unread) != 0) return 97;
        sigset_t term;
        sigemptyset(&term);
        sigaddset(&term, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &term, nullptr);
        std::thread sender([] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            ::kill(::getpid(), SIGTERM);
        });
        pthread_sigmask(SIG_UNBLOCK, &term, nullptr);
        const std::string bytes(1 << 20, 'x');
        try {
            writeAll(unread[1], bytes, EIO);
        } catch (const TerminalClosed& closed) {
            put(out, "ended");
            sender.join();
            return 128 + closed.signalNumber;
        }
        sender.join();
        return 0;
    });
    EXPECT_EQ(end.status, 128 + SIGTERM);
    EXPECT_EQ(end.output, "ended");
}

TEST(Termination, AWaitTellsReadyFromTimedOut) {
    const ChildEnd end = runChild([](int out) {
        int fds[2];
        if (::pipe(fds) != 0) return 97;
        const auto start = std::chrono::steady_clock::now();
        if (waitForDescriptor(fds[0], POLLIN, 60) == WaitResult::timedOut) put(out, "timed-out ");
        if (std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(60)) put(out, "full-time ");
        put(fds[1], "x");
        if (waitForDescriptor(fds[0], POLLIN, 60) == WaitResult::ready) put(out, "ready ");
        // A reader gone is an error the caller's write will report: ready.
        ::close(fds[0]);
        if (waitForDescriptor(fds[1], POLLOUT, 60) == WaitResult::ready) put(out, "hung-up");
        return 0;
    });
    EXPECT_EQ(end.status, 0);
    EXPECT_EQ(end.output, "timed-out full-time ready hung-up");
}

// Each hook writes its letter to the child's pipe.
struct Letter {
    int fd;
    char letter;
};
void writeLetter(void* context) {
    const auto* l = static_cast<const Letter*>(context);
    [[maybe_unused]] const ssize_t n = ::write(l->fd, &l->letter, 1);
}

TEST(Termination, ExitHooksRunNewestFirstOnFatalSignalsAndTheProcessStillDiesOfTheSignal) {
    for (const int signal : {SIGSEGV, SIGABRT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGRTMIN}) {
        const ChildEnd end = runChild([signal](int out) {
            static Letter a{out, 'a'}, b{out, 'b'}, c{out, 'c'};
            registerExitHook(writeLetter, &a);
            const int taken = registerExitHook(writeLetter, &b);
            registerExitHook(writeLetter, &c);
            unregisterExitHook(taken);
            rlimit noCore{0, 0};
            ::setrlimit(RLIMIT_CORE, &noCore);
            ::raise(signal);
            return 0;
        });
        SCOPED_TRACE(signal);
        EXPECT_FALSE(end.exited);
        EXPECT_EQ(end.status, signal);
        EXPECT_EQ(end.output, "ca");
    }
}

TEST(Termination, ExitHooksRunOnceOnTheNormalEndAndAScopedHookOnlyWhileItLives) {
    const ChildEnd end = runChild([](int out) {
        static Letter a{out, 'a'}, b{out, 'b'}, c{out, 'c'};
        registerExitHook(writeLetter, &a);
        { ScopedExitHook gone(writeLetter, &b); }
        ScopedExitHook live(writeLetter, &c);
        runExitHooks();
        runExitHooks();
        return 0;
    });
    EXPECT_EQ(end.status, 0);
    EXPECT_EQ(end.output, "ca");
}

// A hook that has run gives up its slot; the next registration may take it,
// and the first owner taking its hook back later leaves the new one alone.
TEST(Termination, TakingBackAHookThatHasRunLeavesTheHookNowInItsSlot) {
    const ChildEnd end = runChild([](int out) {
        static Letter a{out, 'a'}, b{out, 'b'};
        {
            ScopedExitHook first(writeLetter, &a);
            runExitHooks();
            registerExitHook(writeLetter, &b);
        }
        runExitHooks();
        return 0;
    });
    EXPECT_EQ(end.status, 0);
    EXPECT_EQ(end.output, "ab");
}

TEST(Termination, SignalsIgnoredBeforeTheHandlersStayIgnored) {
    const ChildEnd end = runChild(
        [](int) {
            ::signal(SIGPIPE, SIG_IGN);
            installTerminationHandlers();
            ::raise(SIGPIPE);
            return 0;
        },
        false);
    EXPECT_TRUE(end.exited);
    EXPECT_EQ(end.status, 0);
}

// Past the file-size limit the write fails with EFBIG instead of the signal
// ending the process.
TEST(Termination, AWritePastTheFileSizeLimitFailsWithEfbig) {
    const std::string path = ::testing::TempDir() + "/brelquin-fsize-" + std::to_string(::getpid());
    const ChildEnd end = runChild([&path](int out) {
        rlimit limit{100, 100};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 97;
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0) return 96;
        const std::string bytes(200, 'x');
        const ssize_t first = ::write(fd, bytes.data(), bytes.size());
        const ssize_t second = ::write(fd, bytes.data(), bytes.size());
        if (first == 100 && second < 0 && errno == EFBIG) put(out, "efbig");
        return 0;
    });
    ::unlink(path.c_str());
    EXPECT_TRUE(end.exited);
    EXPECT_EQ(end.output, "efbig");
}

}  // namespace
}  // namespace brelquin
