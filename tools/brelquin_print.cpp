// brelquin-print: printer 1 for a machine whose printer is a CUPS queue.
//
//   brelquin-print [-d QUEUE] [--raw] [--timeout SECONDS] [--log FILE]
//
// Run in the board's directory, beside a running or later started brelquin.
// It makes LPT1 there a FIFO and reads it. The program opens its printer
// channel at the first record a search prints and closes it when the search
// ends, so each stream a writer sends through the FIFO is one search's
// output: it goes to `lp` as one job (to the queue QUEUE with -d, else to
// lp's default). The printer test's blank-and-backspace pairs are taken out,
// and the text goes from code page 437 to UTF-8; with --raw it is passed to
// the queue unchanged (lp -o raw), for a printer that speaks code page 437.
// An lp that takes none of the job and does not end for SECONDS (60; a CUPS
// that does not answer) is ended: SIGTERM, SIGKILL after a short grace.
// A job that lp refused, or that may not have reached the queue, is reported
// on standard error with the name of the file it is kept in, LPT1-unprinted-
// and six characters, in the board's directory (`lp < FILE` prints it).
// SIGTERM, SIGINT and SIGHUP end it: the search being read is printed, lp
// having a short grace to take its job and end (else it is ended and the job
// kept), and the FIFO is removed, as it is on every other end.
// Its messages, and lp's, go to standard error, or with --log to the end of
// FILE, each of its own with the time; lp's job numbers are not shown (on a
// terminal they would land on the program's screen).
// Exit status: 0 after a clean end with every job printed, 1 when LPT1 or
// the log cannot be made or read or a job was not printed, 2 on a usage
// error.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "console/cp437.h"
#include "console/file_guard.h"
#include "console/file_io.h"

namespace {

using brelquin::failureText;
using brelquin::UniqueFd;

constexpr const char* kFifo = "LPT1";
constexpr std::string_view kProbe = " \b";

// A stop signal sets the flag and writes a byte to the wake pipe, which is
// never drained: every wait from then on sees it at once.
int gWakeWrite = -1;
volatile sig_atomic_t gStopSignal = 0;

extern "C" void onStopSignal(int signal) {
    if (gStopSignal == 0) gStopSignal = signal;
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(gWakeWrite, &byte, 1);
}

using Clock = std::chrono::steady_clock;

// How long lp may go without taking any of a job or ending.
constexpr std::chrono::seconds kLpTimeout{60};
constexpr std::chrono::seconds kLpTimeoutMax{24 * 60 * 60};
// How long lp has to take its job and end once a stop signal came, and to
// end after SIGTERM before it is killed.
constexpr std::chrono::seconds kLpGrace{2};
constexpr int kNoLimitMs = 60 * 60 * 1000;

// Milliseconds from now to the deadline, 0 when it has passed, at most an
// hour (a wait that goes round again).
int msUntil(Clock::time_point deadline) {
    const auto now = Clock::now();
    if (deadline <= now) return 0;
    if (deadline - now >= std::chrono::milliseconds(kNoLimitMs)) return kNoLimitMs;
    return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count());
}

struct Options {
    std::string queue;
    bool raw = false;
    std::chrono::seconds timeout = kLpTimeout;
    std::string log;
};

const char* const kUsage =
    "usage: brelquin-print [-d QUEUE] [--raw] [--timeout SECONDS] [--log FILE]\n"
    "Run in the board's directory: makes LPT1 a FIFO and prints each search's\n"
    "output through lp as one job (to QUEUE with -d), in UTF-8, or with --raw\n"
    "as the program wrote it. An lp that takes nothing and does not end for\n"
    "SECONDS (60) is stopped; a job that is not printed is kept in a file\n"
    "LPT1-unprinted-*. Messages go to standard error, or to the end of FILE.\n"
    "Ends on SIGTERM, SIGINT or SIGHUP, removing LPT1.\n";

// Whole seconds from 1 to a day.
bool parseSeconds(std::string_view text, std::chrono::seconds& seconds) {
    long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size() || value < 1 || value > kLpTimeoutMax.count()) {
        return false;
    }
    seconds = std::chrono::seconds(value);
    return true;
}

bool parseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--raw") {
            options.raw = true;
        } else if (arg == "-d" && i + 1 < argc) {
            options.queue = argv[++i];
        } else if (arg.starts_with("-d") && arg.size() > 2) {
            options.queue = std::string(arg.substr(2));
        } else if (arg == "--timeout" && i + 1 < argc) {
            if (!parseSeconds(argv[++i], options.timeout)) return false;
        } else if (arg.starts_with("--timeout=")) {
            if (!parseSeconds(arg.substr(10), options.timeout)) return false;
        } else if (arg == "--log" && i + 1 < argc && argv[i + 1][0] != '\0') {
            options.log = argv[++i];
        } else if (arg.starts_with("--log=") && arg.size() > 6) {
            options.log = std::string(arg.substr(6));
        } else {
            return false;
        }
    }
    return true;
}

// True once the messages go to a log file: each then starts with the time.
bool gLogging = false;

void say(const std::string& line) {
    std::string text = "brelquin-print: " + brelquin::maskControls(line) + "\n";
    if (gLogging) {
        char when[32];
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        if (::localtime_r(&now, &local) != nullptr &&
            std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S ", &local) > 0) {
            text.insert(0, when);
        }
    }
    [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, text.data(), text.size());
}

// Standard error (its own messages and lp's) to the end of the log file,
// which must be a regular file and never the user file.
bool openLog(const std::string& name) {
    brelquin::rememberUserFile();
    std::string refusal = brelquin::refusalBeforeOpening(name, true);
    if (refusal.empty()) {
        const UniqueFd log = brelquin::openFile(name, O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0644);
        if (!log) {
            refusal = failureText(name, errno);
        } else if (refusal = brelquin::refusalOfOpenedFile(log.get(), name, true); refusal.empty()) {
            ::fcntl(log.get(), F_SETFL, O_WRONLY | O_APPEND);
            if (::dup2(log.get(), STDERR_FILENO) < 0) refusal = failureText(name, errno);
        }
    }
    if (!refusal.empty()) {
        say(refusal);
        return false;
    }
    gLogging = true;
    return true;
}

void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// One search's output as the queue gets it: the probes taken out, then (not
// raw) every byte as its code page 437 character in UTF-8; line ends, tabs
// and form feeds stay what they are.
std::string jobText(std::string_view stream, bool raw) {
    std::string kept;
    kept.reserve(stream.size());
    for (std::size_t i = 0; i < stream.size(); ++i) {
        if (stream.substr(i, kProbe.size()) == kProbe) {
            ++i;
            continue;
        }
        kept += stream[i];
    }
    if (raw) return kept;
    std::string text;
    text.reserve(kept.size() + kept.size() / 4);
    for (const char c : kept) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == '\r' || byte == '\n' || byte == '\t' || byte == '\f') {
            text += c;
        } else {
            appendUtf8(text, brelquin::cp437ToUnicode(byte));
        }
    }
    return text;
}

// The lp a job went to, as it ended.
struct LpEnd {
    bool exited = false;  // it ended by itself (else a signal killed it)
    int status = 0;       // its exit status, or the signal that killed it
};

// How long a poll() may wait before lp is looked at again: without a pidfd
// (an old kernel) its end wakes nothing, so now and then.
int lpSlice(int pidFd) { return pidFd >= 0 ? kNoLimitMs : 20; }

// Waits until the child ends or the deadline passes; the wait ends on the
// child alone (a stop signal does not cut it short: the caller has the
// child killed by then). True when the child ended (end is set).
bool waitForLp(pid_t child, int pidFd, Clock::time_point deadline, LpEnd& end) {
    for (;;) {
        siginfo_t info{};
        if (::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG) == 0 && info.si_pid == child) {
            end.exited = info.si_code == CLD_EXITED;
            end.status = info.si_status;
            return true;
        }
        const int left = msUntil(deadline);
        if (left == 0) return false;
        pollfd watch{pidFd, POLLIN, 0};
        ::poll(&watch, 1, std::min(left, lpSlice(pidFd)));
    }
}

// Ends the child: SIGTERM, and SIGKILL when it is still there after the
// grace. Returns how it ended.
LpEnd endLp(pid_t child, int pidFd) {
    LpEnd end;
    ::kill(child, SIGTERM);
    if (waitForLp(child, pidFd, Clock::now() + kLpGrace, end)) return end;
    ::kill(child, SIGKILL);
    waitForLp(child, pidFd, Clock::time_point::max(), end);
    return end;
}

// Starts lp with the job's options, its standard input the reading end of
// a pipe; the writing end (non-blocking) in toLp. -1 and a line on standard
// error when it cannot be started.
pid_t startLp(const Options& options, UniqueFd& toLp) {
    std::vector<std::string> args = {"lp"};
    if (!options.queue.empty()) {
        args.push_back("-d");
        args.push_back(options.queue);
    }
    if (options.raw) {
        args.push_back("-o");
        args.push_back("raw");
    }
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        say(failureText("pipe to lp", errno));
        return -1;
    }
    UniqueFd lpInput(ends[0]);
    toLp = UniqueFd(ends[1]);
    const pid_t child = ::fork();
    if (child < 0) {
        say(failureText("lp", errno));
        return -1;
    }
    if (child == 0) {
        ::dup2(lpInput.get(), STDIN_FILENO);
        // lp tells the job's number on standard output: not wanted here,
        // and on the terminal the program runs on it would land on its
        // screen. Its errors go where ours go.
        const int nowhere = ::open("/dev/null", O_WRONLY);
        if (nowhere >= 0 && nowhere != STDOUT_FILENO) {
            ::dup2(nowhere, STDOUT_FILENO);
            ::close(nowhere);
        }
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::signal(SIGPIPE, SIG_DFL);
        ::execvp("lp", argv.data());
        const std::string line = "brelquin-print: " + failureText("lp", errno) + "\n";
        [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, line.data(), line.size());
        ::_exit(127);
    }
    ::fcntl(toLp.get(), F_SETFL, O_NONBLOCK);
    return child;
}

// A job that did not reach the queue, kept in a new file of the board's
// directory so that it can be printed later ("; kept in NAME"), or why it
// could not be.
std::string keepJob(const std::string& job) {
    const std::string pattern = std::string(kFifo) + "-unprinted-XXXXXX";
    std::string name = pattern;
    UniqueFd file(::mkostemp(name.data(), O_CLOEXEC));
    if (!file) return ", and could not be kept: " + failureText(pattern, errno);
    int error = brelquin::writeAll(file.get(), job, ENOSPC);
    if (error == 0) error = file.close();
    if (error == 0) return "; kept in " + name;
    ::unlink(name.c_str());
    return ", and could not be kept: " + failureText(name, error);
}

// Hands the job to lp on its standard input; false (and a line on standard
// error, naming the file the job is kept in) when lp cannot be run, fails,
// or takes nothing and does not end for the timeout. Once a stop signal has
// come (before the job or meanwhile: stop is set then), lp has the grace
// from then on to take the job and end, else it is ended.
bool sendJob(const std::string& job, const Options& options, int wakeFd, bool& stop) {
    const std::string size = "a job of " + std::to_string(job.size()) + " bytes";
    UniqueFd toLp;
    const pid_t child = startLp(options, toLp);
    if (child < 0) {
        say(size + " was not printed" + keepJob(job));
        return false;
    }
    // Readable once lp has ended (through syscall(): older C libraries lack
    // the call, and some declare it for C alone).
    const UniqueFd pidFd(static_cast<int>(::syscall(SYS_pidfd_open, child, 0)));
    const auto noticeStop = [&] {
        pollfd watch{wakeFd, POLLIN, 0};
        if (::poll(&watch, 1, 0) > 0) stop = true;
        return stop;
    };
    noticeStop();
    const auto limit = [&] { return Clock::now() + (stop ? kLpGrace : options.timeout); };
    auto deadline = limit();
    std::size_t sent = 0;
    int writeError = 0;
    LpEnd end;
    bool ended = false;
    std::string cut;  // why lp was stopped, when it was
    while (cut.empty()) {
        if (toLp && sent < job.size() && writeError == 0) {
            const ssize_t n = ::write(toLp.get(), job.data() + sent, job.size() - sent);
            if (n > 0) {
                sent += static_cast<std::size_t>(n);
                if (!stop) deadline = limit();
                continue;
            }
            if (n < 0 && errno != EAGAIN && errno != EINTR) writeError = errno;
        }
        if (toLp && (sent == job.size() || writeError != 0)) toLp.reset();  // the end of the job for lp
        // The pipe's room, lp's end, a stop signal (once), the deadline.
        pollfd watch[3] = {
            {pidFd.get(), POLLIN, 0}, {wakeFd, static_cast<short>(stop ? 0 : POLLIN), 0}, {toLp.get(), POLLOUT, 0}};
        if (const int left = msUntil(deadline); left > 0)
            ::poll(watch, toLp ? 3 : 2, std::min(left, lpSlice(pidFd.get())));
        ended = waitForLp(child, pidFd.get(), Clock::now(), end);
        if (ended) break;
        if (!stop && noticeStop()) {
            deadline = limit();  // the grace, from now
        } else if (Clock::now() >= deadline) {
            cut = stop ? std::string("stopped by SIG") + sigabbrev_np(gStopSignal) +
                             "; lp did not take the job and end within " + std::to_string(kLpGrace.count()) + " s"
                       : "lp neither took the job nor ended in " + std::to_string(options.timeout.count()) +
                             " s, so it was stopped";
        }
    }
    if (!ended) end = endLp(child, pidFd.get());
    // An lp that ended before it had the whole job has not printed it.
    if (sent < job.size() && writeError == 0) writeError = EPIPE;
    const bool printed = cut.empty() && writeError == 0 && end.exited && end.status == 0;
    if (!printed) {
        const std::string line =
            !cut.empty()      ? cut + "; " + size + " may not have been queued"
            : !end.exited     ? "lp was killed; " + size + " was not printed"
            : writeError != 0 ? failureText("lp", writeError) + "; " + size + " was not printed"
                              : "lp ended with status " + std::to_string(end.status) + "; " + size + " was not printed";
        say(line + keepJob(job));
    }
    return printed;
}

// The reading end of the FIFO, without waiting for a writer.
UniqueFd openReader() { return brelquin::openFile(kFifo, O_RDONLY | O_NONBLOCK | O_CLOEXEC); }

// LPT1 as the FIFO we read: made when missing, taken as it is when a FIFO is
// there already (left by an earlier run). Sets why when it cannot be.
bool makeFifo(std::string& why) {
    struct stat info {};
    if (::lstat(kFifo, &info) == 0) {
        if (S_ISFIFO(info.st_mode)) return true;
        why = std::string(kFifo) + ": is there and is not a FIFO (move it away first)";
        return false;
    }
    if (::mkfifo(kFifo, 0660) != 0) {
        why = failureText(kFifo, errno);
        return false;
    }
    return true;
}

// Removes LPT1 when it is still the FIFO this run read.
void removeFifo(const struct stat& ours) {
    struct stat now {};
    if (::lstat(kFifo, &now) == 0 && now.st_dev == ours.st_dev && now.st_ino == ours.st_ino) ::unlink(kFifo);
}

int run(const Options& options) {
    if (!options.log.empty() && !openLog(options.log)) {
        return 1;
    }
    std::string why;
    if (!makeFifo(why)) {
        say(why);
        return 1;
    }
    // Held for the whole run: it keeps a reader on the FIFO (so the program
    // never finds it without one, not even while a job is handed on) and
    // its flock keeps a second brelquin-print away.
    const UniqueFd holder = openReader();
    struct stat ours {};
    if (!holder || ::fstat(holder.get(), &ours) != 0) {
        say(failureText(kFifo, errno));
        return 1;
    }
    if (::flock(holder.get(), LOCK_EX | LOCK_NB) != 0) {
        say(std::string(kFifo) + ": another brelquin-print reads it");
        return 1;
    }
    UniqueFd reader = openReader();
    int wake[2];
    if (!reader || ::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        say(failureText(kFifo, errno));
        removeFifo(ours);
        return 1;
    }
    gWakeWrite = wake[1];
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(signal, &action, nullptr);
    ::signal(SIGPIPE, SIG_IGN);

    std::string stream;
    bool stop = false;
    int status = 0;
    while (!stop) {
        pollfd watch[2] = {{reader.get(), POLLIN, 0}, {wake[0], POLLIN, 0}};
        if (::poll(watch, 2, -1) < 0) {
            if (errno == EINTR) continue;
            say(failureText("poll", errno));
            status = 1;
            break;
        }
        stop = (watch[1].revents & POLLIN) != 0;
        bool ended = false;
        if ((watch[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
            char buffer[65536];
            for (;;) {
                const ssize_t n = ::read(reader.get(), buffer, sizeof buffer);
                if (n > 0) {
                    stream.append(buffer, static_cast<std::size_t>(n));
                    continue;
                }
                if (n < 0 && errno == EINTR) continue;
                // 0: the writer closed its channel, the search has ended.
                ended = n == 0;
                if (n < 0 && errno != EAGAIN) {
                    say(failureText(kFifo, errno));
                    status = 1;
                    stop = true;
                }
                break;
            }
        }
        if (ended || stop) {
            const std::string job = jobText(stream, options.raw);
            stream.clear();
            if (!job.empty() && !sendJob(job, options, wake[0], stop)) status = 1;
        }
        if (ended && !stop) {
            // A reader that has seen its writer go keeps reporting the end;
            // a fresh one waits for the next search.
            reader = openReader();
            if (!reader) {
                say(failureText(kFifo, errno));
                status = 1;
                break;
            }
        }
    }
    removeFifo(ours);
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (argc == 2 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h")) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (!parseOptions(argc, argv, options)) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    return run(options);
}
