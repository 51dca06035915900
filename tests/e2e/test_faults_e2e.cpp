// The real program in tmux against misconfigured names, stalled devices,
// resource limits and signals: the user file keeps every byte, every wait
// ends promptly on SIGTERM, and the terminal is given back on every end.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "e2e/tmux_session.h"
#include "support/test_support.h"
#include "tools/userfile_gen.h"

namespace brelquin::test {
namespace {

using Clock = std::chrono::steady_clock;

class FaultsE2E : public ::testing::Test {
protected:
    TempWorkDir dir;
    std::unique_ptr<TmuxSession> s;
    std::string userFileName = "VEDMORA.DAT";
    std::string users;

    std::filesystem::path at(const std::string& name) const { return dir.path() / name; }

    // A program that did not end as it should is not left running.
    void TearDown() override {
        if (s) runCommand("pkill -KILL -P " + s->panePid() + " brelquin");
    }

    void writeUsers(int count) {
        std::vector<UserRecord> records;
        for (int i = 0; i < count; ++i) {
            UserFields fields;
            fields.logonName = "User " + std::to_string(i + 1);
            records.push_back(buildRecord(fields));
        }
        writeUserFile(at(userFileName).string(), records);
        users = readFile(at(userFileName));
    }

    void start(const std::string& configuration = demoConfiguration(), const std::string& program = BRELQUIN_BINARY) {
        writeFile(at("BRELQUIN.CFG"), configuration);
        s = std::make_unique<TmuxSession>(dir.path(), program);
        ASSERT_TRUE(s->started());
        ASSERT_TRUE(s->reachMainScreen()) << s->screenText();
    }
    bool see(const std::string& text) { return s->waitForText(text); }

    // From the menu: the report to the screen ("S"), the printer ("P") or
    // the disk ("D"), display and pause off, then Browse Records.
    void browseQuietlyTo(const std::string& destination) {
        s->key("Tab");  // entry 31, Report Toggle
        if (destination != "S") {
            s->key("Enter");
            ASSERT_TRUE(see("PRINTER")) << s->screenText();
        }
        if (destination == "D") {
            s->key("Enter");
            ASSERT_TRUE(see("DISK")) << s->screenText();
        }
        s->key("Tab");  // entry 30, Display Toggle
        s->key("Enter");
        ASSERT_TRUE(see("[ Display:OFF ]")) << s->screenText();
        s->key("Tab");  // entry 29, Pause Toggle
        s->key("Enter");
        ASSERT_TRUE(see("[ Pause:OFF ]")) << s->screenText();
        s->keys("Space", 3);  // entry 1, Browse Records
        s->key("Enter");
    }

    // The program ended with the status and the one line, the terminal as
    // it was, and the user file as it was.
    void expectEnd(int status, const std::string& line) {
        EXPECT_EQ(s->exitStatus(), status) << s->screenText();
        if (!line.empty()) {
            EXPECT_TRUE(see(line)) << s->screenText();
        }
        EXPECT_TRUE(s->terminalRestored());
        EXPECT_EQ(readFile(at(userFileName)), users) << "the user file changed";
    }

    // The program's process: the child of the pane's shell.
    pid_t programPid() {
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        for (;;) {
            const std::string pid = runCommand("pgrep -P " + s->panePid() + " brelquin");
            if (!pid.empty()) return std::stoi(pid);
            if (Clock::now() > deadline) return 0;
            ::usleep(30 * 1000);
        }
    }

    // Sends the signal to the program and returns how long the program took
    // to end. The end is seen on the process itself (a pidfd turns readable
    // when it exits), so the time is the program's, not that of the pane's
    // shell recording the status after it.
    std::chrono::milliseconds signalAndTimeTheEnd(int signal) {
        const pid_t pid = programPid();
        EXPECT_GT(pid, 0) << "the program is not running";
        const int watch = pid > 0 ? static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)) : -1;
        EXPECT_GE(watch, 0) << std::strerror(errno);
        if (watch < 0) return std::chrono::milliseconds::max();
        const auto sent = Clock::now();
        ::kill(pid, signal);
        pollfd ended{watch, POLLIN, 0};
        EXPECT_EQ(::poll(&ended, 1, 10'000), 1) << "still running 10 s after the signal";
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - sent);
        ::close(watch);
        EXPECT_EQ(s->exitStatus(), 128 + signal);
        return took;
    }
};

// A printer that is a link to the user file, whatever the case of either
// name: the program ends with its line before a byte reaches the user file.
TEST_F(FaultsE2E, APrinterThatIsTheUserFileIsRefused) {
    const struct {
        const char* userFile;
        const char* printer;
    } cases[] = {{"VEDMORA.DAT", "LPT1"}, {"vedmora.dat", "lpt1"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.printer);
        for (const auto& entry : std::filesystem::directory_iterator(dir.path())) std::filesystem::remove_all(entry);
        userFileName = c.userFile;
        writeUsers(3);
        std::filesystem::create_symlink(c.userFile, at(c.printer));
        start();
        browseQuietlyTo("P");
        expectEnd(1, std::string(c.printer) + ": is the user file " + c.userFile + ", which is never written");
    }
}

// The user file on disk as vedmora.dat and the report named VEDMORA.DAT:
// refused with its line, nothing created that a later scan would read.
TEST_F(FaultsE2E, AReportNamedAfterTheUserFileInAnotherCaseIsRefused) {
    userFileName = "vedmora.dat";
    writeUsers(3);
    std::string configuration = demoConfiguration();
    configuration.replace(configuration.find("REPORT.TXT"), 10, "VEDMORA.DAT");
    start(configuration);
    browseQuietlyTo("D");
    expectEnd(1, "VEDMORA.DAT: is the user file vedmora.dat, which is never written");
    EXPECT_FALSE(std::filesystem::exists(at("VEDMORA.DAT"))) << "the report was created";
}

// A report that is a FIFO is refused where it is opened, at once.
TEST_F(FaultsE2E, AReportThatIsAFifoIsRefused) {
    writeUsers(3);
    ASSERT_EQ(::mkfifo(at("REPORT.TXT").c_str(), 0600), 0);
    start();
    browseQuietlyTo("D");
    expectEnd(1, "REPORT.TXT: not a regular file");
}

// A printer FIFO whose reader stops reading: a few seconds without a byte
// taken is a printer that failed; SIGTERM meanwhile ends the program at once.
TEST_F(FaultsE2E, AStalledPrinterFailsAndGivesWayToSignals) {
    writeUsers(400);  // far more than a pipe holds
    ASSERT_EQ(::mkfifo(at("LPT1").c_str(), 0600), 0);
    for (const bool signal : {false, true}) {
        SCOPED_TRACE(signal ? "SIGTERM while stalled" : "stall limit");
        std::filesystem::remove(at(".exit-status"));
        // The reader: the test holds the FIFO open and never reads. Closed
        // at the end of the round, the pipe and what it holds are gone, so
        // each round starts on an empty pipe.
        const int reader = ::open(at("LPT1").c_str(), O_RDWR | O_NONBLOCK);
        ASSERT_GE(reader, 0);
        start();
        browseQuietlyTo("P");
        // The stall: the program has filled the pipe (the reader's end,
        // being a write end too, no longer polls writable).
        const auto deadline = Clock::now() + std::chrono::seconds(20);
        pollfd room{reader, POLLOUT, 0};
        while (::poll(&room, 1, 0) == 1 && Clock::now() < deadline) ::usleep(10 * 1000);
        const auto stalled = Clock::now();
        ASSERT_LT(stalled, deadline) << "the pipe never filled\n" << s->screenText();
        if (signal) {
            ASSERT_FALSE(s->exitStatus(std::chrono::milliseconds(0)).has_value()) << s->screenText();
            EXPECT_LT(signalAndTimeTheEnd(SIGTERM), std::chrono::milliseconds(500));
            EXPECT_TRUE(s->terminalRestored());
        } else {
            ASSERT_TRUE(s->exitStatus(std::chrono::seconds(30)).has_value()) << "the stall did not end";
            EXPECT_GE(Clock::now() - stalled, std::chrono::seconds(4));
            expectEnd(1, "LPT1: the printer took nothing for 5 seconds");
        }
        ::close(reader);
    }
}

// A scan that shows nothing (display and pause off) over a long user file
// still ends soon after SIGTERM or SIGHUP. The file is sparse: records of
// zeros, many gigabytes long, costing no disk.
TEST_F(FaultsE2E, ASilentScanEndsPromptlyOnATerminationSignal) {
    for (const int signal : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        std::filesystem::remove(at(".exit-status"));
        {
            const int fd = ::open(at(userFileName).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(::ftruncate(fd, 315LL * 200'000'000), 0);
            ::close(fd);
        }
        start();
        browseQuietlyTo("S");
        ::usleep(300 * 1000);
        ASSERT_FALSE(s->exitStatus(std::chrono::milliseconds(0)).has_value()) << "the scan ended too soon";
        EXPECT_LT(signalAndTimeTheEnd(signal), std::chrono::milliseconds(500));
        EXPECT_TRUE(s->terminalRestored());
    }
}

// Past the file-size limit the report write fails with its line (SIGXFSZ
// does not kill the program), and the report holds only whole records.
TEST_F(FaultsE2E, AReportPastTheFileSizeLimitEndsWithItsLine) {
    writeUsers(40);
    start(demoConfiguration(), "(ulimit -f 8; exec " + std::string(BRELQUIN_BINARY) + ")");
    browseQuietlyTo("D");
    expectEnd(1, "REPORT.TXT: File too large");
    const std::string report = readFile(at("REPORT.TXT"));
    const std::string rule = "  " + std::string(76, '=') + "\r\n";
    ASSERT_GT(report.size(), rule.size());
    EXPECT_LE(report.size(), 8u * 1024);
    EXPECT_EQ(report.substr(report.size() - rule.size()), rule) << "a record cut in half";
}

// Signals whose default action ends the process still end it, by the same
// signal, and the terminal is given back first.
TEST_F(FaultsE2E, FatalSignalsGiveTheTerminalBack) {
    writeUsers(1);
    for (const int signal : {SIGUSR1, SIGALRM, SIGSEGV, SIGABRT}) {
        SCOPED_TRACE(signal);
        std::filesystem::remove(at(".exit-status"));
        start();
        EXPECT_LT(signalAndTimeTheEnd(signal), std::chrono::seconds(2));
        EXPECT_TRUE(s->terminalRestored());
    }
}

// The program on a terminal of the test's own (a pseudo-terminal), whose
// reader the test can stop, as a frozen window or a stalled link stops.
class StalledTerminal {
public:
    explicit StalledTerminal(const std::filesystem::path& dir) {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
        const int terminal = ::open(::ptsname(master_), O_RDWR | O_NOCTTY);
        if (terminal < 0) return;
        struct winsize size {};
        size.ws_row = 25;
        size.ws_col = 80;
        ::ioctl(terminal, TIOCSWINSZ, &size);
        ::tcgetattr(terminal, &before_);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::setsid();
            ::ioctl(terminal, TIOCSCTTY, 0);
            for (int fd = 0; fd <= 2; ++fd) ::dup2(terminal, fd);
            if (::chdir(dir.c_str()) != 0) ::_exit(126);
            ::setenv("TERM", "xterm-256color", 1);
            ::execl(BRELQUIN_BINARY, BRELQUIN_BINARY, static_cast<char*>(nullptr));
            ::_exit(127);
        }
        terminal_ = terminal;
        ::fcntl(master_, F_SETFL, O_NONBLOCK);
    }
    ~StalledTerminal() {
        if (pid_ > 0 && !ended_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (terminal_ >= 0) ::close(terminal_);
        if (master_ >= 0) ::close(master_);
    }
    bool started() const { return pid_ > 0 && terminal_ >= 0; }

    // Reads what the program sends until the text has come, within 10 s.
    bool readUntil(const std::string& text) {
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        while (shown_.find(text) == std::string::npos) {
            if (Clock::now() > deadline) return false;
            struct pollfd watch {
                master_, POLLIN, 0
            };
            ::poll(&watch, 1, 50);
            char buffer[4096];
            const ssize_t n = ::read(master_, buffer, sizeof buffer);
            if (n > 0) shown_.append(buffer, static_cast<std::size_t>(n));
        }
        return true;
    }
    void type(const std::string& keys) {
        ASSERT_EQ(::write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    }

    // Keys that each bring a new form, with nobody reading, until the
    // program waits to write (within 10 s).
    bool stallTheProgram() {
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        while (Clock::now() < deadline) {
            if (::write(master_, " ", 1) != 1) ::usleep(1000);
            ::usleep(2000);
            // Blocked in a write to the terminal (a key wait polls instead).
            std::ifstream channel("/proc/" + std::to_string(pid_) + "/wchan");
            std::string waitingIn;
            channel >> waitingIn;
            timesWaiting_ = waitingIn == "wait_woken" ? timesWaiting_ + 1 : 0;
            if (timesWaiting_ >= 20) return true;
        }
        return false;
    }

    // The exit status once the program has ended, within the time given.
    std::optional<int> endedWithin(std::chrono::milliseconds limit) {
        const auto deadline = Clock::now() + limit;
        for (;;) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                ended_ = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            if (Clock::now() > deadline) return std::nullopt;
            ::usleep(5000);
        }
    }
    pid_t pid() const { return pid_; }
    bool modeGivenBack() const {
        struct termios now {};
        ::tcgetattr(terminal_, &now);
        return now.c_iflag == before_.c_iflag && now.c_oflag == before_.c_oflag && now.c_lflag == before_.c_lflag &&
               std::memcmp(now.c_cc, before_.c_cc, sizeof now.c_cc) == 0;
    }

private:
    int master_ = -1;
    int terminal_ = -1;
    pid_t pid_ = -1;
    bool ended_ = false;
    int timesWaiting_ = 0;
    struct termios before_ {};
    std::string shown_;
};

// A terminal that takes nothing more (its window frozen, its link stalled)
// while the program writes a frame: SIGTERM and SIGHUP still end it at once,
// with the terminal's mode given back, instead of waiting for good to write
// or to give the screen back.
TEST_F(FaultsE2E, ATerminalThatTakesNothingDoesNotHoldUpTheEnd) {
    writeUsers(3000);
    writeFile(at("BRELQUIN.CFG"), demoConfiguration());
    for (const int signal : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        StalledTerminal terminal(dir.path());
        ASSERT_TRUE(terminal.started());
        ASSERT_TRUE(terminal.readUntil("Would you prefer color <Y/N>:"));
        terminal.type("y\r");
        ASSERT_TRUE(terminal.readUntil("Quit Brelquin"));
        terminal.type("\r");  // Browse Records, with the pause
        ASSERT_TRUE(terminal.readUntil("Log-On Name:"));
        ASSERT_TRUE(terminal.stallTheProgram()) << "the program never waited to write";
        ASSERT_EQ(::kill(terminal.pid(), signal), 0);
        const std::optional<int> status = terminal.endedWithin(std::chrono::seconds(3));
        ASSERT_TRUE(status.has_value()) << "still running 3 s after the signal";
        EXPECT_EQ(*status, 128 + signal);
        EXPECT_TRUE(terminal.modeGivenBack());
        EXPECT_EQ(readFile(at(userFileName)), users);
    }
}

// The end line names a file from the configuration; its C1 control bytes
// (8-bit and UTF-8) reach the terminal as "?".
TEST_F(FaultsE2E, TheEndLineShowsControlBytesOfNamesAsQuestionMarks) {
    writeUsers(1);
    std::string configuration = demoConfiguration();
    configuration.replace(configuration.find("REPORT.TXT"), 10,
                          "NO\x9b"
                          "1mDIR\xc2\x9b"
                          "7m/R.TXT");
    start(configuration);
    browseQuietlyTo("D");
    expectEnd(1, "NO?1mDIR?7m/R.TXT: No such file or directory");
}

}  // namespace
}  // namespace brelquin::test
