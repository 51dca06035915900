// fake_modem: a pseudo-terminal that stands in for a Hayes modem, so the
// dialling can be tried and tested without a serial port.
//
//   fake_modem [--link PATH] [--log FILE] [--echo] [--once] [--timeout SECONDS]
//
// It opens a pseudo-terminal and prints the path of its terminal side
// (/dev/pts/N) on one line of standard output. The program under test opens
// that path (or the --link symlink to it) as its modem port.
//   --link PATH        make PATH a symlink to the terminal side; removed again
//                      on exit (an existing symlink at PATH is replaced)
//   --log FILE         append every byte received, raw, to FILE
//   --echo             echo the bytes received, as a modem does with E1
//   --once             exit after the first hang-up command (ATH)
//   --timeout SECONDS  exit after that many seconds
// Every command line (text ending in CR) that begins with "AT" is answered
// with "OK" CR LF; anything else is ignored, as a Hayes modem ignores it.
// It runs until killed; SIGTERM, SIGINT and SIGHUP end it cleanly. It keeps
// the terminal side open itself, so the program may open and close the port
// as often as it likes without the pseudo-terminal hanging up.
// Exit status: 0 after a clean end, 2 on a usage or set-up error.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "console/file_io.h"

namespace {

volatile sig_atomic_t stopRequested = 0;

void onStopSignal(int) { stopRequested = 1; }

struct Options {
    std::string link;
    std::string log;
    bool echo = false;
    bool once = false;
    double timeoutSeconds = 0;  // 0: none
};

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "fake_modem: %s\n", what.c_str());
    std::exit(2);
}

[[noreturn]] void failErrno(const std::string& what) { fail(brelquin::failureText(what, errno)); }

Options parseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) fail(std::string(arg) + " needs a value");
            return argv[++i];
        };
        if (arg == "--link") {
            options.link = value();
        } else if (arg == "--log") {
            options.log = value();
        } else if (arg == "--echo") {
            options.echo = true;
        } else if (arg == "--once") {
            options.once = true;
        } else if (arg == "--timeout") {
            const std::string text = value();
            char* end = nullptr;
            options.timeoutSeconds = std::strtod(text.c_str(), &end);
            if (end == text.c_str() || *end != '\0' || options.timeoutSeconds <= 0) {
                fail("--timeout needs a number of seconds above 0");
            }
        } else if (arg == "--help" || arg == "-h") {
            std::printf("usage: fake_modem [--link PATH] [--log FILE] [--echo] [--once] [--timeout SECONDS]\n");
            std::exit(0);
        } else {
            fail("unknown option " + std::string(arg) + " (try --help)");
        }
    }
    return options;
}

// Writes what fits at once; a full buffer (nobody reads the answers) drops
// the rest rather than waiting.
void writeSome(int fd, std::string_view bytes) { brelquin::writeAll(fd, bytes, EIO, 0); }

bool startsWithAt(std::string_view line) {
    return line.size() >= 2 && (line[0] == 'A' || line[0] == 'a') && (line[1] == 'T' || line[1] == 't');
}

bool isHangUp(std::string_view line) {
    return line.size() >= 3 && startsWithAt(line) && (line[2] == 'H' || line[2] == 'h');
}

void makeLink(const std::string& link, const std::string& target) {
    struct stat info {};
    if (::lstat(link.c_str(), &info) == 0) {
        if (!S_ISLNK(info.st_mode)) fail(link + " exists and is not a symlink; not replacing it");
        if (::unlink(link.c_str()) != 0) failErrno("cannot remove the old link " + link);
    }
    if (::symlink(target.c_str(), link.c_str()) != 0) failErrno("cannot make the link " + link);
}

// Removes the link only while it still names our terminal side.
void removeLink(const std::string& link, const std::string& target) {
    char buffer[4096];
    const ssize_t n = ::readlink(link.c_str(), buffer, sizeof buffer - 1);
    if (n < 0) return;
    if (std::string_view(buffer, static_cast<std::size_t>(n)) == target) ::unlink(link.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    const Options options = parseOptions(argc, argv);

    struct sigaction stop {};
    stop.sa_handler = onStopSignal;
    sigemptyset(&stop.sa_mask);
    stop.sa_flags = 0;  // no SA_RESTART: poll returns at once with EINTR
    sigaction(SIGTERM, &stop, nullptr);
    sigaction(SIGINT, &stop, nullptr);
    sigaction(SIGHUP, &stop, nullptr);
    signal(SIGPIPE, SIG_IGN);

    const brelquin::UniqueFd masterFd(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    const int master = masterFd.get();
    if (!masterFd) failErrno("cannot open a pseudo-terminal");
    if (::grantpt(master) != 0 || ::unlockpt(master) != 0) failErrno("cannot unlock the pseudo-terminal");
    const char* name = ::ptsname(master);
    if (name == nullptr) failErrno("cannot name the pseudo-terminal");
    const std::string slavePath = name;

    // Held open for the whole run: the pseudo-terminal never sees its last
    // terminal-side close, so the program can open and close it repeatedly.
    const brelquin::UniqueFd slaveFd = brelquin::openFile(slavePath, O_RDWR | O_NOCTTY | O_CLOEXEC);
    const int slave = slaveFd.get();
    if (!slaveFd) failErrno("cannot open " + slavePath);
    termios raw{};
    if (::tcgetattr(slave, &raw) != 0) failErrno("cannot read the settings of " + slavePath);
    ::cfmakeraw(&raw);  // no echo of our answers back to us, CR stays CR
    raw.c_cflag |= CLOCAL;
    ::cfsetspeed(&raw, B2400);
    if (::tcsetattr(slave, TCSANOW, &raw) != 0) failErrno("cannot set " + slavePath);
    const int masterFlags = ::fcntl(master, F_GETFL);
    ::fcntl(master, F_SETFL, masterFlags | O_NONBLOCK);

    brelquin::UniqueFd logFd;
    if (!options.log.empty()) {
        logFd = brelquin::openFile(options.log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (!logFd) failErrno("cannot open the log " + options.log);
    }
    if (!options.link.empty()) makeLink(options.link, slavePath);

    std::printf("%s\n", slavePath.c_str());
    std::fflush(stdout);

    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                             std::chrono::duration<double>(options.timeoutSeconds));
    std::string line;
    bool done = false;
    while (!done && !stopRequested) {
        int wait = 250;
        if (options.timeoutSeconds > 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) break;
            if (left < wait) wait = static_cast<int>(left);
        }
        pollfd in{master, POLLIN, 0};
        const int ready = ::poll(&in, 1, wait);
        if (ready < 0) {
            if (errno == EINTR) continue;
            failErrno("poll");
        }
        if (ready == 0) continue;
        if ((in.revents & POLLIN) == 0) {
            // A hang-up report with nothing to read: rest instead of spinning.
            ::usleep(50000);
            continue;
        }
        char buffer[512];
        const ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            if (errno == EIO) {
                ::usleep(50000);
                continue;
            }
            failErrno("cannot read the pseudo-terminal");
        }
        const std::string_view got(buffer, static_cast<std::size_t>(n));
        if (logFd) {
            if (const int error = brelquin::writeAll(logFd.get(), got, EIO); error != 0) {
                fail(brelquin::failureText("cannot write " + options.log, error));
            }
        }
        if (options.echo) writeSome(master, got);
        for (char c : got) {
            if (c == '\r') {
                if (startsWithAt(line)) {
                    writeSome(master, "OK\r\n");
                    if (options.once && isHangUp(line)) done = true;
                }
                line.clear();
            } else if (c == '\n') {
                // Not part of a command; a line end of CR LF leaves none behind.
            } else if (line.size() < 1024) {
                line += c;
            }
        }
    }

    if (!options.link.empty()) removeLink(options.link, slavePath);
    return 0;
}
