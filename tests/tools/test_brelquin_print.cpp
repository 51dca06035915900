// brelquin-print as a sysop runs it: in a board's directory, with a stand-in
// lp on the PATH that keeps each job's arguments and input (jobs/N.args,
// jobs/N.data).
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/test_support.h"

namespace brelquin::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

bool waitUntil(const std::function<bool()>& holds, std::chrono::milliseconds limit = 10s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!holds()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

bool isFifo(const char* path) {
    struct stat info {};
    return ::lstat(path, &info) == 0 && S_ISFIFO(info.st_mode);
}

class BrelquinPrint : public ::testing::Test {
protected:
    BrelquinPrint() {
        writeStandInLp("bin");
        fs::create_directories("jobs");
    }
    ~BrelquinPrint() override {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }

    // Starts the tool in the board's directory with the stand-in lp first
    // on the PATH; waits for its FIFO.
    void start(std::vector<std::string> args, const std::string& lpStatus = "0") {
        ::unlink("err.txt");
        pid_ = ::fork();
        ASSERT_GE(pid_, 0);
        if (pid_ == 0) {
            const std::string path = (dir.path() / "bin").string() + ":" + std::getenv("PATH");
            ::setenv("PATH", path.c_str(), 1);
            ::setenv("JOBS", (dir.path() / "jobs").c_str(), 1);
            ::setenv("LP_STATUS", lpStatus.c_str(), 1);
            const int err = ::open("err.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(err, STDERR_FILENO);
            args.insert(args.begin(), BRELQUIN_PRINT);
            std::vector<char*> argv;
            for (std::string& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(BRELQUIN_PRINT, argv.data());
            ::_exit(126);
        }
    }
    // Until LPT1 is a FIFO with a reader (a writer's open finds one).
    bool fifoReady() {
        return waitUntil([] {
            const int fd = isFifo("LPT1") ? ::open("LPT1", O_WRONLY | O_NONBLOCK) : -1;
            if (fd >= 0) ::close(fd);
            return fd >= 0;
        });
    }

    // One search as the program prints it: the channel opened, the
    // records written, the channel closed.
    static void printSearch(const std::vector<std::string>& writes) {
        const int fd = ::open("LPT1", O_WRONLY | O_NONBLOCK);
        ASSERT_GE(fd, 0) << "no reader on LPT1";
        for (const std::string& bytes : writes) {
            ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
            std::this_thread::sleep_for(5ms);
        }
        ::close(fd);
    }
    static bool jobDone(int n) {
        return waitUntil([n] { return fs::exists("jobs/" + std::to_string(n) + ".args"); });
    }
    static std::string jobArgs(int n) { return readFile("jobs/" + std::to_string(n) + ".args"); }
    static std::string jobData(int n) { return readFile("jobs/" + std::to_string(n) + ".data"); }

    // Sends the signal and waits for the end; the exit status, or none.
    std::optional<int> stop(int signal = SIGTERM) {
        ::kill(pid_, signal);
        int status = 0;
        const bool ended = waitUntil([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; });
        pid_ = -1;
        if (!ended || !WIFEXITED(status)) return std::nullopt;
        return WEXITSTATUS(status);
    }
    std::optional<int> exitStatus() {
        int status = 0;
        const bool ended = waitUntil([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; });
        pid_ = -1;
        if (!ended || !WIFEXITED(status)) return std::nullopt;
        return WEXITSTATUS(status);
    }

    TempWorkDir dir;
    pid_t pid_ = -1;
};

// Code page 437: 0xC4 a horizontal line, 0x82 e acute, 0xB3 a vertical line.
const std::string kFirstRecord = " \b  [ NAME: Ren\x82 ] \xB3\r\n  \xC4\xC4\xC4\r\n";
const std::string kSecondRecord = " \b  [ NAME: Ann Brown ]\r\n";
const std::string kHeading = " \b*** Searched by: Browse Records (All Records)\r\n";

TEST_F(BrelquinPrint, eachSearchIsOneJobInUtf8WithoutTheProbes) {
    start({"-d", "OFFICE"});
    ASSERT_TRUE(fifoReady());
    printSearch({kHeading, kFirstRecord, kSecondRecord});
    ASSERT_TRUE(jobDone(1));
    printSearch({kSecondRecord});
    ASSERT_TRUE(jobDone(2));
    EXPECT_EQ(stop(), 0);

    EXPECT_EQ(jobArgs(1), "-d\nOFFICE\n");
    EXPECT_EQ(jobData(1),
              "*** Searched by: Browse Records (All Records)\r\n"
              "  [ NAME: Ren\u00e9 ] \u2502\r\n  \u2500\u2500\u2500\r\n"
              "  [ NAME: Ann Brown ]\r\n");
    EXPECT_EQ(jobArgs(2), "-d\nOFFICE\n");
    EXPECT_EQ(jobData(2), "  [ NAME: Ann Brown ]\r\n");
    EXPECT_FALSE(fs::exists("jobs/3.args"));
    EXPECT_FALSE(fs::exists("LPT1")) << "the FIFO is removed at the end";
}

TEST_F(BrelquinPrint, rawSendsTheBytesAsWrittenToTheDefaultQueue) {
    start({"--raw"});
    ASSERT_TRUE(fifoReady());
    printSearch({kFirstRecord});
    ASSERT_TRUE(jobDone(1));
    EXPECT_EQ(stop(SIGINT), 0);
    EXPECT_EQ(jobArgs(1), "-o\nraw\n");
    EXPECT_EQ(jobData(1), "  [ NAME: Ren\x82 ] \xB3\r\n  \xC4\xC4\xC4\r\n");
    EXPECT_FALSE(fs::exists("LPT1"));
}

TEST_F(BrelquinPrint, aSearchStillBeingPrintedAtTheEndIsPrintedAndAFailedJobIsReported) {
    start({}, "1");
    ASSERT_TRUE(fifoReady());
    const int fd = ::open("LPT1", O_WRONLY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, kSecondRecord.data(), kSecondRecord.size()), static_cast<ssize_t>(kSecondRecord.size()));
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(stop(SIGHUP), 1) << "the job lp refused";
    ::close(fd);
    ASSERT_TRUE(fs::exists("jobs/1.args"));
    EXPECT_EQ(jobArgs(1), "\n") << "no queue named: lp's default";
    EXPECT_EQ(jobData(1), "  [ NAME: Ann Brown ]\r\n");
    EXPECT_EQ(readFile("err.txt"), "brelquin-print: lp ended with status 1; a job of 23 bytes was not printed\n");
    EXPECT_FALSE(fs::exists("LPT1"));
}

TEST_F(BrelquinPrint, aSearchOfProbesAloneMakesNoJob) {
    start({});
    ASSERT_TRUE(fifoReady());
    printSearch({" \b", " \b"});
    std::this_thread::sleep_for(200ms);
    printSearch({kSecondRecord});
    ASSERT_TRUE(jobDone(1));
    EXPECT_EQ(stop(), 0);
    EXPECT_EQ(jobData(1), "  [ NAME: Ann Brown ]\r\n");
    EXPECT_FALSE(fs::exists("jobs/2.args"));
}

TEST_F(BrelquinPrint, anLpt1ThatIsNotAFifoIsLeftAlone) {
    writeFile("LPT1", "earlier output\r\n");
    start({});
    EXPECT_EQ(exitStatus(), 1);
    EXPECT_EQ(readFile("err.txt"), "brelquin-print: LPT1: is there and is not a FIFO (move it away first)\n");
    EXPECT_EQ(readFile("LPT1"), "earlier output\r\n");
}

TEST_F(BrelquinPrint, aSecondCopyOnTheSameFifoIsRefused) {
    start({});
    ASSERT_TRUE(fifoReady());
    const ProgramRun second = runProgram({BRELQUIN_PRINT});
    EXPECT_EQ(second.status, 1);
    EXPECT_EQ(second.err, "brelquin-print: LPT1: another brelquin-print reads it\n");
    EXPECT_TRUE(isFifo("LPT1")) << "the first one's FIFO stays";
    EXPECT_EQ(stop(), 0);
}

TEST(BrelquinPrintUsage, aWrongArgumentGetsTheUsage) {
    TempWorkDir dir;
    const ProgramRun run = runProgram({BRELQUIN_PRINT, "--colour"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err.rfind("usage: brelquin-print [-d QUEUE] [--raw]\n", 0), 0u) << run.err;
    EXPECT_FALSE(fs::exists("LPT1"));
    const ProgramRun help = runProgram({BRELQUIN_PRINT, "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("usage: brelquin-print", 0), 0u);
}

}  // namespace
}  // namespace brelquin::test
