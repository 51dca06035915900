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
#include "console/file_guard.h"
#include "console/termination.h"
#include "support/test_support.h"

namespace brelquin {
namespace {

using test::readFile;
using test::writeFile;

// Runs the step in a child process and returns its exit status, or -1 when
// it did not end within the deadline (the child is then killed), so a test
// of "never blocks" fails instead of hanging.
int runWithDeadline(const std::function<int()>& step, std::chrono::milliseconds deadline) {
    // Signal handlers, open files and blocked calls of the step stay in the child. A failed EXPECT
    // there would not reach the parent's results, so steps report through their exit status.
    const pid_t child = ::fork();
    if (child == 0) {
        int status = 99;
        // An exception must not leave the child's branch, or a second copy of the test program
        // would go on running the tests. 98 marks a step that threw.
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
        // With WNOHANG the call returns 0 while the child runs, so the loop polls. A child ended
        // by a signal gives -2, apart from the -1 of a missed deadline.
        if (::waitpid(child, &status, WNOHANG) == child) {
            return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
        }
        if (std::chrono::steady_clock::now() > end) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            // The child has been killed and waited for by now, so no zombie is left behind.
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Looks only at whether a device node exists. Tests that expect no printer at all depend on this,
// because the search may find a real one.
bool systemHasPrinter() { return ::access("/dev/usb/lp0", F_OK) == 0 || ::access("/dev/lp0", F_OK) == 0; }

// A new fixture is built for each test, so a LPT1 made under its relative name in one test isn't
// met by the next.
class Printer : public ::testing::Test {
protected:
    test::TempWorkDir dir;
};

using PrinterTest = PrinterChannel::Test;

// A readiness test and a record, as the dispatcher sends them.
std::string printRecord(PrinterChannel& printer, std::string_view record) {
    // An empty string means success and other text a failure, so "not ready" can't be mistaken for
    // a written record.
    return printer.test() == PrinterTest::ready ? printer.write(record) : "not ready";
}

TEST_F(Printer, RegularFileLpt1IsReadyAndAppendedToNeverTruncated) {
    writeFile("LPT1", "old lines\r\n");
    EXPECT_EQ(printerPath(), "LPT1");
    // Ready is -1 and not ready is 0, so a comparison with 1 or true would be wrong.
    EXPECT_EQ(printerReady(1), -1);
    PrinterChannel printer;
    EXPECT_EQ(printRecord(printer, "report\r\n"), "");
    EXPECT_EQ(printRecord(printer, "more\r\n"), "");
    printer.close();
    // Each readiness test leaves a space and a backspace. Two stand before "report", one from
    // printerReady() and one from the channel's own test, and one more before "more".
    EXPECT_EQ(readFile("LPT1"), "old lines\r\n \b \breport\r\n \bmore\r\n");
}

TEST_F(Printer, Lpt1IsFoundWhateverItsCase) {
    writeFile("lpt1", "");
    EXPECT_EQ(printerPath(), "lpt1");
    PrinterChannel printer;
    EXPECT_EQ(printRecord(printer, "x"), "");
    printer.close();
    EXPECT_EQ(readFile("lpt1"), " \bx");
}

TEST_F(Printer, DirectoryNamedLpt1IsNoPrinter) {
    std::filesystem::create_directory("LPT1");
    // Only rules out the directory; on a machine with a printer device the path may be that
    // device.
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
    PrinterChannel printer;
    EXPECT_EQ(printer.test(), PrinterTest::notReady);
    const std::string failure = printer.write("x");
    // rfind from position 0 is a test of the prefix. The rest of the message is left open.
    EXPECT_EQ(failure.rfind("LPT1: ", 0), 0u) << failure;
}

TEST_F(Printer, FifoWithoutReaderIsNotReadyAtOnce) {
    ASSERT_EQ(::mkfifo("LPT1", 0600), 0);
    // A plain open of a FIFO for writing waits until a reader comes, so a blocking probe would
    // hang here; the deadline turns that into a failure.
    EXPECT_EQ(runWithDeadline([] { return printerReady(1) == 0 ? 0 : 1; }, std::chrono::seconds(5)), 0);
}

// A FIFO reader sees one stream for the whole search: the probe and the
// record of every match, and the end of the stream only when the scan ends.
TEST_F(Printer, FifoReaderSeesOneStreamPerSearch) {
    ASSERT_EQ(::mkfifo("LPT1", 0600), 0);
    // Without O_NONBLOCK this open would wait for a writer that the same thread has yet to create.
    const int reader = ::open("LPT1", O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    const auto readAll = [reader] {
        std::string got;
        char buffer[256];
        ssize_t n;
        while ((n = ::read(reader, buffer, sizeof buffer)) > 0) got.append(buffer, static_cast<std::size_t>(n));
        // A read of 0 means that no writer has the FIFO open any more. A read of -1 here means
        // that a writer still holds it and has sent nothing new.
        return std::make_pair(got, n == 0 ? std::string("end") : std::string("open"));
    };
    PrinterChannel printer;
    EXPECT_EQ(printRecord(printer, "first\r\n"), "");
    // "open" shows that the channel keeps its descriptor after a record; were it closed, the
    // reader would see the end of the stream between two matches.
    EXPECT_EQ(readAll(), std::make_pair(std::string(" \bfirst\r\n"), std::string("open")));
    EXPECT_EQ(printRecord(printer, "second\r\n"), "");
    EXPECT_EQ(readAll(), std::make_pair(std::string(" \bsecond\r\n"), std::string("open")));
    printer.close();
    EXPECT_EQ(readAll(), std::make_pair(std::string(), std::string("end")));
    ::close(reader);
}

// Fills a FIFO until it takes nothing more.
void fill(int writer) {
    // The writer must be non-blocking, or the last write would wait for ever. Whole blocks go
    // first, then single bytes take up what room is left, so that not even one more byte fits.
    const std::string block(4096, 'x');
    while (::write(writer, block.data(), block.size()) > 0) {
    }
    while (::write(writer, block.data(), 1) > 0) {
    }
}

TEST_F(Printer, FifoThatTakesNothingMoreIsNotReadyAndTheTestDoesNotWait) {
    ASSERT_EQ(::mkfifo("LPT1", 0600), 0);
    const int reader = ::open("LPT1", O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    // A non-blocking open for writing fails while the FIFO has no reader, so the reader has to
    // come first.
    const int filler = ::open("LPT1", O_WRONLY | O_NONBLOCK);
    ASSERT_GE(filler, 0);
    fill(filler);
    // The parent keeps its reader open meanwhile, so the FIFO is refused for being full and not
    // for lacking a reader.
    EXPECT_EQ(runWithDeadline([] { return printerReady(1) == 0 ? 0 : 1; }, std::chrono::seconds(5)), 0);
    ::close(filler);
    ::close(reader);
}

TEST_F(Printer, AReaderThatGoesAwayMakesTheNextTestNotReady) {
    ASSERT_EQ(::mkfifo("LPT1", 0600), 0);
    EXPECT_EQ(runWithDeadline(
                  [] {
                      ::signal(SIGPIPE, SIG_IGN);
                      // SIGPIPE is ignored from here on, so writing to the FIFO after its reader
                      // has gone gives an error instead of ending the child.
                      const int reader = ::open("LPT1", O_RDONLY | O_NONBLOCK);
                      PrinterChannel printer;
                      if (printRecord(printer, "first\r\n") != "") return 1;
                      ::close(reader);
                      // The first record left the channel open, so this test has to notice the
                      // lost reader on a descriptor that was good before. Status 1 means that the
                      // first record failed, 2 that the loss went unnoticed.
                      return printer.test() == PrinterTest::notReady ? 0 : 2;
                  },
                  std::chrono::seconds(5)),
              0);
}

// A reader that stops reading while a record is printed: after the stall
// limit the record fails with a line naming the printer.
TEST_F(Printer, APrinterThatTakesNoByteForTheStallLimitHasFailed) {
    ASSERT_EQ(::mkfifo("LPT1", 0600), 0);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(runWithDeadline(
                  [] {
                      const int reader = ::open("LPT1", O_RDONLY | O_NONBLOCK);
                      // The second argument is the stall limit in milliseconds; 300 appears in the
                      // message as 0.3 seconds.
                      PrinterChannel printer(1, 300);
                      if (printer.test() != PrinterTest::ready) return 1;
                      // Far more than the 65536 bytes a Linux pipe holds by default. As nobody
                      // reads, the write gets part of the way and then stalls.
                      const std::string record(200000, 'r');
                      const std::string failure = printer.write(record);
                      ::close(reader);
                      return failure == "LPT1: the printer took nothing for 0.3 seconds" ? 0 : 2;
                  },
                  std::chrono::seconds(5)),
              0);
    // The lower bound shows that the limit was really waited out and that the write didn't give up
    // at the first full pipe.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
}

// While the printer is stalled, SIGTERM ends the wait at once.
TEST_F(Printer, AStalledPrinterGivesWayToATerminationSignal) {
    ASSERT_EQ(::mkfifo("LPT1", 0600), 0);
    EXPECT_EQ(runWithDeadline(
                  [] {
                      // Installed in the child, so the test program keeps its own handling of
                      // SIGTERM.
                      installTerminationHandlers();
                      const int reader = ::open("LPT1", O_RDONLY | O_NONBLOCK);
                      PrinterChannel printer;
                      if (printer.test() != PrinterTest::ready) return 1;
                      const int writer = ::open("LPT1", O_WRONLY | O_NONBLOCK);
                      // Filled only after the readiness test has passed, since a full FIFO would
                      // already fail that test and the write would never be reached.
                      fill(writer);
                      std::thread([] {
                          std::this_thread::sleep_for(std::chrono::milliseconds(50));
                          ::kill(::getpid(), SIGTERM);
                      }).detach();
                      // About the moment the signal is sent, as the thread sleeps for the same 50
                      // ms. The wait must end within 100 ms after it.
                      const auto sent = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
                      try {
                          (void)printer.write("record\r\n");
                      } catch (const TerminalClosed& closed) {
                          const bool prompt = std::chrono::steady_clock::now() - sent < std::chrono::milliseconds(100);
                          ::close(reader);
                          return closed.signalNumber == SIGTERM && prompt ? 0 : 3;
                      }
                      // Reached when write() returns normally, with or without a failure text,
                      // instead of throwing for the signal.
                      return 2;
                  },
                  std::chrono::seconds(5)),
              0);
}

// LPT1 that leads to the user file, whatever the link or the case: refused
// before it is opened, and the user file keeps every byte.
TEST_F(Printer, APrinterThatIsTheUserFileIsRefusedBeforeAByteIsWritten) {
    const struct {
        const char* userFile;
        const char* printer;
        bool hardLink;
    } cases[] = {
        {"VEDMORA.DAT", "LPT1", false},
        {"vedmora.dat", "lpt1", false},
        {"VEDMORA.DAT", "Lpt1", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.printer) + (c.hardLink ? " hard link to " : " link to ") + c.userFile);
        // Empties the directory, so that the printer or user file of the case before can't be
        // found in place of this one.
        for (const auto& entry : std::filesystem::directory_iterator(".")) std::filesystem::remove_all(entry);
        // A known content, so that even one probe byte written through the link would show in the
        // comparison below.
        writeFile(c.userFile, std::string(315, 'u'));
        if (c.hardLink) {
            std::filesystem::create_hard_link(c.userFile, c.printer);
        } else {
            std::filesystem::create_symlink(c.userFile, c.printer);
        }
        // Called again in each case, after the user file has been made anew, because the file of
        // the case before is gone.
        rememberUserFile();
        PrinterChannel printer;
        EXPECT_EQ(printer.test(), PrinterTest::refused);
        EXPECT_EQ(printer.failure(),
                  std::string(c.printer) + ": is the user file " + c.userFile + ", which is never written");
        // The refusal has to come before the open, so the channel holds no descriptor to the user
        // file.
        EXPECT_FALSE(printer.isOpen());
        EXPECT_EQ(printerReady(1), 0);
        EXPECT_EQ(readFile(c.userFile), std::string(315, 'u'));
    }
}

TEST(PrinterStatus, BiosStatusAndItsTest) {
    // Built from the port's raw lines as linux/lp.h names them. LP_PBUSY set means not busy, and
    // LP_PERRORP set means no error, so a ready printer has both.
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
    // The input is 0x80 | 0x10, with the acknowledge bit 0x40 and the error bit 0x08 clear. Both
    // come out set, 0x90 becoming 0xD8, because the BIOS byte has these two the other way round.
    EXPECT_EQ(biosPrinterStatus(LP_PBUSY | LP_PSELECD), 0xD8);  // error and no acknowledge
    // Selected alone is enough: the not-busy bit 0x80 is clear here and the printer still counts
    // as ready.
    EXPECT_TRUE(printerStatusReady(0x10));
    EXPECT_FALSE(printerStatusReady(0x11));  // time-out
}

TEST(BreakKeys, BreakAndStopSignalsAndBrokenPipesAreIgnored) {
    // Runs in the test program itself and not in a child, so these signals stay ignored for the
    // tests that follow in the same process.
    ignoreBreakKeys();
    for (const int signal : {SIGINT, SIGQUIT, SIGTSTP, SIGPIPE}) {
        struct sigaction current {};
        // A null new action only reads the current one and changes nothing.
        ASSERT_EQ(::sigaction(signal, nullptr, &current), 0);
        EXPECT_EQ(current.sa_handler, SIG_IGN) << signal;
    }
    // Ctrl-C sent to the process does nothing.
    ::raise(SIGINT);
    // Getting this far is the check, as the default action of SIGINT would have ended the process.
    SUCCEED();
}

}  // namespace
}  // namespace brelquin
