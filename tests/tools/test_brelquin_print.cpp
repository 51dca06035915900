// brelquin-print as a sysop runs it: in a board's directory, with a stand-in
// lp on the PATH that keeps each job's arguments and input (jobs/N.args,
// jobs/N.data), or hangs like an lp whose CUPS does not answer while the
// file "hang" exists.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <regex>
#include <sstream>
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
        // A hanging lp the tool failed to end must not outlive the test.
        for (const pid_t lp : hungLps()) ::kill(lp, SIGKILL);
    }

    // Starts the tool in the board's directory with the stand-in lp first
    // on the PATH; waits for its FIFO.
    void start(std::vector<std::string> args, const std::string& lpStatus = "0") {
        ::unlink("err.txt");
        ::unlink("out.txt");
        pid_ = ::fork();
        ASSERT_GE(pid_, 0);
        if (pid_ == 0) {
            const std::string path = (dir.path() / "bin").string() + ":" + std::getenv("PATH");
            ::setenv("PATH", path.c_str(), 1);
            ::setenv("JOBS", (dir.path() / "jobs").c_str(), 1);
            ::setenv("LP_STATUS", lpStatus.c_str(), 1);
            ::setenv("LP_HANG", (dir.path() / "hang").c_str(), 1);
            const int err = ::open("err.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(err, STDERR_FILENO);
            const int out = ::open("out.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(out, STDOUT_FILENO);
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
    // Writes the bytes into the open FIFO as the reader takes them.
    static bool writeWithin(int fd, const std::string& bytes) {
        std::size_t sent = 0;
        return waitUntil([&] {
            pollfd room{fd, POLLOUT, 0};
            if (::poll(&room, 1, 10) == 1) {
                const ssize_t n = ::write(fd, bytes.data() + sent, bytes.size() - sent);
                if (n > 0) sent += static_cast<std::size_t>(n);
            }
            return sent == bytes.size();
        });
    }
    // The pids of the stand-in lps that hung, once each has written its own.
    static std::vector<pid_t> hungLps() {
        std::istringstream lines(readFile("hang.pids"));
        std::vector<pid_t> pids;
        for (pid_t pid = 0; lines >> pid;) pids.push_back(pid);
        return pids;
    }
    static bool lpHangs(std::size_t count = 1) {
        return waitUntil([count] {
            const std::string text = readFile("hang.pids");
            return hungLps().size() == count && text.ends_with("\n");
        });
    }
    static bool gone(pid_t pid) {
        return waitUntil([pid] { return ::kill(pid, 0) != 0 && errno == ESRCH; });
    }
    // The file the last line of standard error names as keeping the job
    // (empty when it names none).
    static std::string keptJob(const std::string& err) {
        std::smatch match;
        if (!std::regex_search(err, match, std::regex("; kept in (LPT1-unprinted-[A-Za-z0-9]{6})\n$"))) return "";
        return match[1];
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
    // lp's job numbers ("request id is ...") never reach the terminal the
    // tool shares with the program, where they would land on its screen.
    EXPECT_EQ(readFile("out.txt"), "");
    EXPECT_EQ(readFile("err.txt"), "");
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
    const std::string err = readFile("err.txt");
    EXPECT_EQ(err.rfind("brelquin-print: lp ended with status 1; a job of 23 bytes was not printed; kept in ", 0), 0u)
        << err;
    const std::string kept = keptJob(err);
    ASSERT_NE(kept, "") << err;
    EXPECT_EQ(readFile(kept), "  [ NAME: Ann Brown ]\r\n") << "the job as lp would have had it";
    EXPECT_EQ(fs::status(kept).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write)
        << "the users' records are the sysop's alone";
    EXPECT_FALSE(fs::exists("LPT1"));
}

// More than a pipe to lp holds, so the tool waits for lp to read it.
const std::string kLongSearch = [] {
    std::string text;
    while (text.size() < 200000) text += "  [ NAME: Ann Brown ]\r\n";
    return text;
}();

// An lp that ends with status 0 before it has read the whole job has not
// printed it.
TEST_F(BrelquinPrint, anLpThatEndsBeforeTakingTheWholeJobHasNotPrintedIt) {
    writeFile("bin/lp", "#!/bin/sh\nexit 0\n");
    start({});
    ASSERT_TRUE(fifoReady());
    const int fd = ::open("LPT1", O_WRONLY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(writeWithin(fd, kLongSearch));
    ::close(fd);
    ASSERT_TRUE(waitUntil([] { return readFile("err.txt").ends_with("\n"); }));
    const std::string err = readFile("err.txt");
    EXPECT_EQ(err.rfind("brelquin-print: lp: Broken pipe; a job of 200008 bytes was not printed; kept in ", 0), 0u)
        << err;
    EXPECT_EQ(readFile(keptJob(err)), kLongSearch);
    EXPECT_EQ(stop(), 1);
}

// A stop signal while a slow but working lp has the job: lp has its grace to
// take the job and end, and the job is printed.
TEST_F(BrelquinPrint, aStopSignalLetsAWorkingLpFinishItsJob) {
    writeFile("bin/lp", "#!/bin/sh\n: > \"$JOBS/started\"\nsleep 1\ncat > \"$JOBS/slow.data\"\n");
    start({});
    ASSERT_TRUE(fifoReady());
    printSearch({kSecondRecord});
    ASSERT_TRUE(waitUntil([] { return fs::exists("jobs/started"); }));
    EXPECT_EQ(stop(), 0);
    EXPECT_EQ(readFile("jobs/slow.data"), "  [ NAME: Ann Brown ]\r\n");
    EXPECT_EQ(readFile("err.txt"), "");
    EXPECT_FALSE(fs::exists("LPT1"));
}

struct HangingLpCase {
    const char* name;
    int signal;
    const std::string* search;
    bool stillBeingRead;  // the signal comes while the search is read, before its job goes to lp
    const char* line;     // standard error, up to the name of the file the job is kept in
};

void PrintTo(const HangingLpCase& c, std::ostream* out) { *out << c.name; }

class HangingLp : public BrelquinPrint, public ::testing::WithParamInterface<HangingLpCase> {};

// lp neither reads nor ends (and ignores SIGTERM): a stop signal still ends
// the tool within its two graces (for lp to end, then after SIGTERM), lp
// killed, the FIFO gone, the job kept.
TEST_P(HangingLp, aStopSignalEndsTheToolAndLpAndKeepsTheJob) {
    const HangingLpCase& c = GetParam();
    writeFile("hang", "");
    start({});
    ASSERT_TRUE(fifoReady());
    const int fd = ::open("LPT1", O_WRONLY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(writeWithin(fd, *c.search));
    if (!c.stillBeingRead) {
        ::close(fd);
        ASSERT_TRUE(lpHangs());
        std::this_thread::sleep_for(100ms);
    } else {
        std::this_thread::sleep_for(200ms);  // read by the tool
    }
    const auto sent = std::chrono::steady_clock::now();
    EXPECT_EQ(stop(c.signal), 1) << "a job not printed";
    EXPECT_LT(std::chrono::steady_clock::now() - sent, 8s);
    if (c.stillBeingRead) ::close(fd);
    EXPECT_FALSE(fs::exists("LPT1"));
    ASSERT_EQ(hungLps().size(), 1u);
    EXPECT_TRUE(gone(hungLps()[0])) << "lp still runs";
    const std::string err = readFile("err.txt");
    EXPECT_EQ(err.rfind(std::string("brelquin-print: ") + c.line + "; kept in ", 0), 0u) << err;
    const std::string kept = keptJob(err);
    ASSERT_NE(kept, "") << err;
    EXPECT_EQ(readFile(kept), *c.search);
    EXPECT_FALSE(fs::exists("jobs/1.args"));
}

const std::string kShortSearch = "  [ NAME: Ann Brown ]\r\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, HangingLp,
    ::testing::Values(
        HangingLpCase{"whileLpShouldEnd", SIGTERM, &kShortSearch, false,
                      "stopped by SIGTERM; lp did not take the job and end within 2 s; a job of 23 bytes may not "
                      "have been queued"},
        HangingLpCase{"whileThePipeToLpIsFull", SIGHUP, &kLongSearch, false,
                      "stopped by SIGHUP; lp did not take the job and end within 2 s; a job of 200008 bytes may "
                      "not have been queued"},
        HangingLpCase{"whenTheLastSearchGoesToLp", SIGINT, &kShortSearch, true,
                      "stopped by SIGINT; lp did not take the job and end within 2 s; a job of 23 bytes may not "
                      "have been queued"}),
    [](const auto& info) { return std::string(info.param.name); });

struct StalledLpCase {
    const char* name;
    const std::string* search;
};

void PrintTo(const StalledLpCase& c, std::ostream* out) { *out << c.name; }

class StalledLp : public BrelquinPrint, public ::testing::WithParamInterface<StalledLpCase> {};

// An lp that takes nothing and does not end for the timeout is ended and
// reported, its job kept; the tool goes on and prints the next search.
TEST_P(StalledLp, isEndedAtTheTimeoutAndTheNextSearchIsPrinted) {
    const StalledLpCase& c = GetParam();
    writeFile("hang", "");
    start({"--timeout", "1"});
    ASSERT_TRUE(fifoReady());
    const int fd = ::open("LPT1", O_WRONLY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(writeWithin(fd, *c.search));
    ::close(fd);
    ASSERT_TRUE(lpHangs());
    EXPECT_TRUE(gone(hungLps()[0])) << "lp still runs";
    ASSERT_TRUE(waitUntil([] { return readFile("err.txt").ends_with("\n"); }));
    const std::string err = readFile("err.txt");
    EXPECT_EQ(err.rfind("brelquin-print: lp neither took the job nor ended in 1 s, so it was stopped; a job of " +
                            std::to_string(c.search->size()) + " bytes may not have been queued; kept in ",
                        0),
              0u)
        << err;
    const std::string kept = keptJob(err);
    ASSERT_NE(kept, "") << err;
    EXPECT_EQ(readFile(kept), *c.search);

    fs::remove("hang");
    printSearch({kSecondRecord});
    ASSERT_TRUE(jobDone(1));
    EXPECT_EQ(jobData(1), "  [ NAME: Ann Brown ]\r\n");
    EXPECT_EQ(stop(), 1) << "a job was not printed";
    EXPECT_FALSE(fs::exists("LPT1"));
}

INSTANTIATE_TEST_SUITE_P(Cases, StalledLp,
                         ::testing::Values(StalledLpCase{"toEnd", &kShortSearch},
                                           StalledLpCase{"toReadItsInput", &kLongSearch}),
                         [](const auto& info) { return std::string(info.param.name); });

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

// With --log the tool's messages and lp's own errors go to the end of the
// file, each of the tool's with the time, and nothing to the terminal.
TEST_F(BrelquinPrint, messagesGoToTheLogWithTheTime) {
    writeFile("print.log", "earlier line\n");
    writeFile("bin/lp", "#!/bin/sh\ncat > /dev/null\necho 'lp: the queue is disabled' >&2\nexit 1\n");
    start({"--log", "print.log"});
    ASSERT_TRUE(fifoReady());
    printSearch({kSecondRecord});
    EXPECT_TRUE(waitUntil([] { return readFile("print.log").find("kept in ") != std::string::npos; }));
    EXPECT_EQ(stop(), 1);
    EXPECT_EQ(readFile("err.txt"), "");
    EXPECT_EQ(readFile("out.txt"), "");
    const std::string log = readFile("print.log");
    EXPECT_TRUE(
        std::regex_match(log, std::regex("earlier line\n"
                                         "lp: the queue is disabled\n"
                                         "[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} brelquin-print: "
                                         "lp ended with status 1; a job of 23 bytes was not printed; "
                                         "kept in LPT1-unprinted-[A-Za-z0-9]{6}\n")))
        << log;
}

// A log that is the user file (by any case of its name, or a link to it),
// or is not a regular file, is refused before anything is written or made.
TEST_F(BrelquinPrint, aLogThatIsTheUserFileOrNoRegularFileIsRefused) {
    const std::string users(315, 'U');
    writeFile("VEDMORA.DAT", users);
    fs::create_symlink("VEDMORA.DAT", "users-link");
    ASSERT_EQ(::mkfifo("log-fifo", 0600), 0);
    for (const char* log : {"VEDMORA.DAT", "vedmora.dat", "users-link", "log-fifo", "."}) {
        SCOPED_TRACE(log);
        start({"--log", log});
        EXPECT_EQ(exitStatus(), 1);
        EXPECT_EQ(readFile("err.txt").rfind(std::string("brelquin-print: ") + log + ": ", 0), 0u)
            << readFile("err.txt");
        EXPECT_FALSE(fs::exists("LPT1"));
        EXPECT_EQ(readFile("VEDMORA.DAT"), users);
    }
}

TEST(BrelquinPrintUsage, aWrongArgumentGetsTheUsage) {
    TempWorkDir dir;
    const std::vector<std::vector<std::string>> wrong = {
        {"--colour"},        {"--timeout"}, {"--timeout", "0"}, {"--timeout", "5s"}, {"--timeout=-1"},
        {"--timeout=86401"}, {"--log"},     {"--log", ""},      {"--log="},
    };
    for (const std::vector<std::string>& args : wrong) {
        std::vector<std::string> argv = {BRELQUIN_PRINT};
        argv.insert(argv.end(), args.begin(), args.end());
        const ProgramRun run = runProgram(argv);
        EXPECT_EQ(run.status, 2) << args.back();
        EXPECT_EQ(run.err.rfind("usage: brelquin-print [-d QUEUE] [--raw] [--timeout SECONDS] [--log FILE]\n", 0), 0u)
            << run.err;
    }
    EXPECT_FALSE(fs::exists("LPT1"));
    const ProgramRun help = runProgram({BRELQUIN_PRINT, "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("usage: brelquin-print", 0), 0u);
}

}  // namespace
}  // namespace brelquin::test
