// The printer channel: where printer 1 is, the readiness test, report output,
// and the break keys.
#include <fcntl.h>
#include <linux/lp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "console/devices.h"
#include "support/test_support.h"

namespace brelquin {
namespace {

using test::readFile;
using test::writeFile;

// Runs the step in a child process and returns its exit status, or -1 when
// it did not end within the deadline (the child is then killed), so a test
// of "never blocks" fails instead of hanging.
int runWithDeadline(const std::function<int()>& step, std::chrono::milliseconds deadline) {
    const pid_t child = ::fork();
    if (child == 0) {
        int status = 99;
        try {
            status = step();
        } catch (...) {
            status = 98;
        }
        ::_exit(status);
    }
    const auto end = std::chrono::steady_clock::now() + deadline;
    for (;;) {
        int status = 0;
        if (::waitpid(child, &status, WNOHANG) == child) {
            return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
        }
        if (std::chrono::steady_clock::now() > end) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

bool systemHasPrinter() { return ::access("/dev/usb/lp0", F_OK) == 0 || ::access("/dev/lp0", F_OK) == 0; }

class Printer : public ::testing::Test {
protected:
    test::TempWorkDir dir;
};

TEST_F(Printer, RegularFileLpt1IsReadyAndAppendedToNeverTruncated) {
    writeFile("LPT1", "old lines\r\n");
    EXPECT_EQ(printerPath(), "LPT1");
    EXPECT_EQ(printerReady(1), -1);
    EXPECT_EQ(printerWrite("report\r\n"), "");
    EXPECT_EQ(printerWrite("more\r\n"), "");
    EXPECT_EQ(readFile("LPT1"), "old lines\r\n \breport\r\nmore\r\n");
}

TEST_F(Printer, Lpt1IsFoundWhateverItsCase) {
    writeFile("lpt1", "");
    EXPECT_EQ(printerPath(), "lpt1");
    EXPECT_EQ(printerWrite("x"), "");
    EXPECT_EQ(readFile("lpt1"), "x");
}

TEST_F(Printer, DirectoryNamedLpt1IsNoPrinter) {
    std::filesystem::create_directory("LPT1");
    EXPECT_NE(printerPath(), "LPT1");
    if (!systemHasPrinter()) {
        EXPECT_EQ(printerReady(1), 0);
    }
}

TEST_F(Printer, MissingPrinterIsNotReadyAndWritingToItFails) {
    if (systemHasPrinter()) {
        GTEST_SKIP() << "this machine has a printer device";
    }
    EXPECT_EQ(printerPath(), "");
    EXPECT_EQ(printerReady(1), 0);
    const std::string failure = printerWrite("x");
    EXPECT_EQ(failure.rfind("LPT1: ", 0), 0u) << failure;
}

TEST_F(Printer, FifoWithoutReaderIsNotReadyAtOnceAndWritingFailsAtOnce) {
    ASSERT_EQ(::mkfifo("LPT1", 0600), 0);
    EXPECT_EQ(runWithDeadline([] { return printerReady(1) == 0 ? 0 : 1; }, std::chrono::seconds(5)), 0);
    EXPECT_EQ(runWithDeadline(
                  [] {
                      return printerWrite("report") == "LPT1: No such device or address" ? 0 : 1;
                  },
                  std::chrono::seconds(5)),
              0);
}

TEST_F(Printer, FifoWithReaderIsReadyAndReceivesBlankAndBackspace) {
    ASSERT_EQ(::mkfifo("LPT1", 0600), 0);
    const int reader = ::open("LPT1", O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    EXPECT_EQ(printerReady(1), -1);
    EXPECT_EQ(printerWrite("line\r\n"), "");
    char buffer[64];
    const ssize_t n = ::read(reader, buffer, sizeof buffer);
    ASSERT_GT(n, 0);
    EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(n)), " \bline\r\n");
    ::close(reader);
}

TEST_F(Printer, FifoThatTakesNothingMoreIsNotReadyAndTheTestDoesNotWait) {
    ASSERT_EQ(::mkfifo("LPT1", 0600), 0);
    const int reader = ::open("LPT1", O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    const int filler = ::open("LPT1", O_WRONLY | O_NONBLOCK);
    ASSERT_GE(filler, 0);
    const std::string block(4096, 'x');
    while (::write(filler, block.data(), block.size()) > 0) {
    }
    while (::write(filler, block.data(), 1) > 0) {
    }
    EXPECT_EQ(runWithDeadline([] { return printerReady(1) == 0 ? 0 : 1; }, std::chrono::seconds(5)), 0);
    ::close(filler);
    ::close(reader);
}

TEST(PrinterStatus, BiosStatusAndItsTest) {
    const struct {
        const char* name;
        int portStatus;
        bool ready;
    } cases[] = {
        {"ready", LP_PBUSY | LP_PSELECD | LP_PERRORP, true},
        {"ready_with_acknowledge", LP_PBUSY | LP_PACK | LP_PSELECD | LP_PERRORP, true},
        {"busy_is_ignored", LP_PSELECD | LP_PERRORP, true},
        {"off_line", LP_PBUSY | LP_PERRORP, false},
        {"out_of_paper", LP_PBUSY | LP_PSELECD | LP_PERRORP | LP_POUTPA, false},
        {"error_line_low", LP_PBUSY | LP_PSELECD, false},
        {"nothing_connected", 0x7F, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(printerStatusReady(biosPrinterStatus(c.portStatus)), c.ready) << c.name;
    }
    // A ready port gives the BIOS byte of a ready printer: not busy,
    // selected, no error.
    EXPECT_EQ(biosPrinterStatus(LP_PBUSY | LP_PSELECD | LP_PERRORP | LP_PACK), 0x90);
    EXPECT_EQ(biosPrinterStatus(LP_PBUSY | LP_PSELECD), 0xD8);  // error and no acknowledge
    EXPECT_TRUE(printerStatusReady(0x10));
    EXPECT_FALSE(printerStatusReady(0x11));  // time-out
}

TEST(BreakKeys, BreakAndStopSignalsAndBrokenPipesAreIgnored) {
    ignoreBreakKeys();
    for (const int signal : {SIGINT, SIGQUIT, SIGTSTP, SIGPIPE}) {
        struct sigaction current{};
        ASSERT_EQ(::sigaction(signal, nullptr, &current), 0);
        EXPECT_EQ(current.sa_handler, SIG_IGN) << signal;
    }
    // Ctrl-C sent to the process does nothing.
    ::raise(SIGINT);
    SUCCEED();
}

}  // namespace
}  // namespace brelquin
