// brelquin-print: printer 1 for a machine whose printer is a CUPS queue.
//
//   brelquin-print [-d QUEUE] [--raw]
//
// Run in the board's directory, beside a running or later started brelquin.
// It makes LPT1 there a FIFO and reads it. The program opens its printer
// channel at the first record a search prints and closes it when the search
// ends, so each stream a writer sends through the FIFO is one search's
// output: it goes to `lp` as one job (to the queue QUEUE with -d, else to
// lp's default). The printer test's blank-and-backspace pairs are taken out,
// and the text goes from code page 437 to UTF-8; with --raw it is passed to
// the queue unchanged (lp -o raw), for a printer that speaks code page 437.
// SIGTERM, SIGINT and SIGHUP end it: the search being read is printed, and
// the FIFO is removed, as it is on every other end.
// Exit status: 0 after a clean end, 1 when LPT1 cannot be made or read,
// 2 on a usage error.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "console/cp437.h"
#include "console/file_io.h"

namespace {

using brelquin::failureText;
using brelquin::UniqueFd;

constexpr const char* kFifo = "LPT1";
constexpr std::string_view kProbe = " \b";

int gWakeWrite = -1;

extern "C" void onStopSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(gWakeWrite, &byte, 1);
}

struct Options {
    std::string queue;
    bool raw = false;
};

const char* const kUsage =
    "usage: brelquin-print [-d QUEUE] [--raw]\n"
    "Run in the board's directory: makes LPT1 a FIFO and prints each search's\n"
    "output through lp as one job (to QUEUE with -d), in UTF-8, or with --raw\n"
    "as the program wrote it. Ends on SIGTERM, SIGINT or SIGHUP, removing LPT1.\n";

bool parseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--raw") {
            options.raw = true;
        } else if (arg == "-d" && i + 1 < argc) {
            options.queue = argv[++i];
        } else if (arg.starts_with("-d") && arg.size() > 2) {
            options.queue = std::string(arg.substr(2));
        } else {
            return false;
        }
    }
    return true;
}

void say(const std::string& line) {
    const std::string text = "brelquin-print: " + brelquin::maskControls(line) + "\n";
    [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, text.data(), text.size());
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

// Hands the job to lp on its standard input; false (and a line on standard
// error) when lp cannot be run or fails.
bool sendJob(const std::string& job, const Options& options) {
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
        return false;
    }
    brelquin::UniqueFd lpInput(ends[0]);
    brelquin::UniqueFd toLp(ends[1]);
    const pid_t child = ::fork();
    if (child < 0) {
        say(failureText("lp", errno));
        return false;
    }
    if (child == 0) {
        ::dup2(lpInput.get(), STDIN_FILENO);
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::signal(SIGPIPE, SIG_DFL);
        ::execvp("lp", argv.data());
        const std::string line = "brelquin-print: " + failureText("lp", errno) + "\n";
        [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, line.data(), line.size());
        ::_exit(127);
    }
    lpInput.reset();
    const int writeError = brelquin::writeAll(toLp.get(), job, EPIPE);
    toLp.reset();  // the end of the job for lp
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    const bool printed = writeError == 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!printed) {
        const std::string why = !WIFEXITED(status) ? "lp was killed"
                                : writeError != 0  ? failureText("lp", writeError)
                                                   : "lp ended with status " + std::to_string(WEXITSTATUS(status));
        say(why + "; a job of " + std::to_string(job.size()) + " bytes was not printed");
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
            if (!job.empty() && !sendJob(job, options)) status = 1;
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
