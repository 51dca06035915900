// The modem port is taken as serial programs take it: the UUCP lock file,
// flock and TIOCEXCL while held, all given back at the hang-up; a port that
// another program holds is not opened.
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "console/termination.h"
#include "support/test_support.h"
#include "test_pty.h"
#include "verify/port_lock.h"
#include "verify/serial_port.h"

namespace brelquin {
namespace {

namespace fs = std::filesystem;

// Another program: a child process that lives until the object goes.
class OtherProgram {
public:
    // With a path, the child holds an exclusive flock on it first.
    explicit OtherProgram(const std::string& flockPath = {}) {
        // The pipe is a handshake. The child writes its byte only after it has the flock, and the
        // parent's read waits for that byte, so when the constructor returns the file is already
        // locked. Without it a test could try the port before the other program holds it.
        int ready[2];
        if (::pipe(ready) != 0) throw std::runtime_error("no pipe");
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            if (!flockPath.empty()) {
                const int fd = ::open(flockPath.c_str(), O_RDONLY | O_NOCTTY);
                // The call blocks until the flock is granted. The descriptor is never closed
                // afterwards, so the lock stays with this child until it is killed.
                if (fd < 0 || ::flock(fd, LOCK_EX) != 0) ::_exit(1);
            }
            [[maybe_unused]] const ssize_t n = ::write(ready[1], "x", 1);
            // pause() returns after a handled signal, hence the loop. The child never gets back
            // into the test's code, so it runs none of the destructors of the objects it
            // inherited.
            for (;;) ::pause();
        }
        ::close(ready[1]);
        char byte;
        // The parent has closed its own write end, so a child that exits early ends this read with
        // 0 instead of leaving it blocked.
        [[maybe_unused]] const ssize_t n = ::read(ready[0], &byte, 1);
        ::close(ready[0]);
    }
    // The wait matters as much as the kill: it reaps the child, and its descriptors, with the
    // flock on them, are closed by then. An unreaped child would keep its PID as a zombie.
    ~OtherProgram() {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    // A copy would kill and wait for the same PID a second time, when the number may already
    // belong to someone else.
    OtherProgram(const OtherProgram&) = delete;
    OtherProgram& operator=(const OtherProgram&) = delete;
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
};

// The PID of a process that has ended.
pid_t deadPid() {
    // Waiting for the child frees its PID, so nothing answers to the number until the kernel hands
    // it out again. Without the wait a zombie would still stand behind it and the lock would not
    // look stale.
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(0);
    ::waitpid(pid, nullptr, 0);
    return pid;
}

// Gives 1 with TIOCEXCL set and 0 without. If the ioctl fails the -1 stays, which matches neither
// value the tests expect. The flag belongs to the terminal and not to a descriptor, so the test's
// own descriptor shows what the port has set.
int exclusiveMode(int fd) {
    int exclusive = -1;
    ::ioctl(fd, TIOCGEXCL, &exclusive);
    return exclusive;
}

TEST(UucpLockName, isTheDevicePathAfterDevWithSlashesAsUnderscores) {
    test::TempWorkDir dir;
    test::PtyModem modem;
    // Cuts the nine characters of "/dev/pts/", so "/dev/pts/7" leaves "7" and the lock name
    // expected below is "LCK..pts_7".
    const std::string pts = modem.path().substr(std::string("/dev/pts/").size());
    fs::create_symlink(modem.path(), "MODEM");
    fs::create_directory("sub");
    test::writeFile("sub/port", "");
    // Only the leading slash goes here. For a port outside /dev the whole absolute path makes the
    // name: a file /tmp/w/sub/port would give "LCK..tmp_w_sub_port".
    const std::string here = fs::current_path().string().substr(1);

    EXPECT_EQ(uucpLockName(modem.path()), "LCK..pts_" + pts);
    EXPECT_EQ(uucpLockName("./MODEM"), "LCK..pts_" + pts) << "a link locks the port it leads to";
    EXPECT_EQ(uucpLockName("/dev/null"), "LCK..null");
    std::string outside = "LCK..";
    for (const char c : here + "/sub/port") outside += c == '/' ? '_' : c;
    EXPECT_EQ(uucpLockName("sub/port"), outside);
    // A path that does not exist has no lock name; the empty string says so.
    EXPECT_EQ(uucpLockName("/nonexistent/ttyX"), "");
}

TEST(UucpLockText, isThePidInTenCharactersAndANewline) {
    // The number is set to the right and filled with blanks: 1234 has four digits and gets six
    // blanks, 4194304 has seven and gets three. With the newline the text is 11 bytes long.
    EXPECT_EQ(uucpLockText(1234), "      1234\n");
    EXPECT_EQ(uucpLockText(4194304), "   4194304\n");
    EXPECT_EQ(uucpLockText(1), "         1\n");
}

// These tests go through SerialPort::open, which is given no lock directory, so the lock files
// stand in the system's /run/lock. The modem is declared before the port and therefore outlives
// it.
class PortLocking : public ::testing::Test {
protected:
    std::string lockPath() const { return "/run/lock/" + uucpLockName(modem.path()); }
    std::string deviceText() const { return modem.path() + ":2400,n,8,1"; }

    // Runs after a failed test too, so no lock is left in the shared directory for a later
    // pseudo-terminal that gets the same number. Removing a file that is already gone is no error.
    void TearDown() override { fs::remove(lockPath()); }

    test::PtyModem modem;
    SerialPort port;
};

TEST_F(PortLocking, heldPortHasItsLockFileFlockAndExclusiveModeUntilTheHangUp) {
    ASSERT_EQ(port.open(deviceText()), "");
    EXPECT_EQ(test::readFile(lockPath()), uucpLockText(::getpid()));
    // Programs of other users must be able to read the PID, or they could not tell whether the
    // holder still lives.
    EXPECT_EQ(fs::status(lockPath()).permissions() & fs::perms::others_read, fs::perms::others_read);
    EXPECT_EQ(exclusiveMode(modem.holder()), 1);
    const int other = ::open(modem.path().c_str(), O_RDONLY | O_NOCTTY);  // root passes TIOCEXCL
    ASSERT_GE(other, 0);
    // The second open made an open file description of its own, so its flock conflicts with the
    // port's even inside one process. LOCK_NB turns the conflict into an error; without it the
    // test would block here.
    EXPECT_NE(::flock(other, LOCK_EX | LOCK_NB), 0);

    EXPECT_EQ(port.hangUp(), "");
    EXPECT_FALSE(fs::exists(lockPath()));
    EXPECT_EQ(exclusiveMode(modem.holder()), 0);
    // The same descriptor that was refused above now gets the lock, which shows that the hang-up
    // gave the flock back.
    EXPECT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
    ::close(other);
    // The hang-up command is all that arrived, so opening the port sends nothing to the modem.
    EXPECT_EQ(modem.received(), "ATH\r");
}

TEST_F(PortLocking, aLiveLockOfAnotherProgramRefusesThePortAndStays) {
    OtherProgram minicom;
    const std::string theirs = uucpLockText(minicom.pid());
    test::writeFile(lockPath(), theirs);
    EXPECT_EQ(port.open(deviceText()), modem.path() + ": in use by process " + std::to_string(minicom.pid()));
    EXPECT_FALSE(port.isOpen());
    // A refused open must leave no descriptor behind, and the other program's lock file has to
    // stand byte for byte as it was.
    EXPECT_EQ(modem.openByProgram(), 0);
    EXPECT_EQ(test::readFile(lockPath()), theirs);
    EXPECT_EQ(modem.received(), "");
}

TEST_F(PortLocking, aLockWithoutAProcessNumberRefusesThePort) {
    // Without a number nobody can check whether the owner lives, so such a lock counts as held and
    // not as stale.
    test::writeFile(lockPath(), "garbage\n");
    EXPECT_EQ(port.open(deviceText()),
              modem.path() + ": in use (the lock file " + lockPath() + " holds no process number)");
    EXPECT_EQ(test::readFile(lockPath()), "garbage\n");
}

TEST_F(PortLocking, aStaleLockOfADeadProcessIsTakenOver) {
    test::writeFile(lockPath(), uucpLockText(deadPid()));
    ASSERT_EQ(port.open(deviceText()), "");
    // The dead process's number has been replaced by ours, and the hang-up then removes the file
    // as it does with a lock that was free from the start.
    EXPECT_EQ(test::readFile(lockPath()), uucpLockText(::getpid()));
    port.hangUp();
    EXPECT_FALSE(fs::exists(lockPath()));
}

TEST_F(PortLocking, aPortFlockedByAnotherProgramIsRefusedNamingIt) {
    // No lock file exists in this case; the flock on the device alone has to refuse the port.
    OtherProgram getty(modem.path());
    EXPECT_EQ(port.open(deviceText()), modem.path() + ": in use by process " + std::to_string(getty.pid()));
    EXPECT_FALSE(port.isOpen());
    EXPECT_EQ(modem.openByProgram(), 0);
    EXPECT_FALSE(fs::exists(lockPath())) << "our lock file is removed again";
}

// `flock PORT cmd` whose wrapper was killed: the lock stands in the dead
// wrapper's name while its child holds the port. The port is refused, and
// the notice names no dead process.
TEST_F(PortLocking, aPortFlockedByADeadProcessWhoseChildHoldsItNamesNoProcess) {
    // Only the wrapper learns the PID of its child, so it sends the number through this pipe. The
    // test needs it to end that child.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t wrapper = ::fork();
    ASSERT_GE(wrapper, 0);
    if (wrapper == 0) {
        const int fd = ::open(modem.path().c_str(), O_RDONLY | O_NOCTTY);
        if (fd < 0 || ::flock(fd, LOCK_EX) != 0) ::_exit(1);
        // The fork shares the open file description that carries the flock. The lock therefore
        // outlives the wrapper for as long as this child keeps the inherited descriptor.
        const pid_t child = ::fork();
        if (child == 0) {
            for (;;) ::pause();
        }
        [[maybe_unused]] const ssize_t n = ::write(ready[1], &child, sizeof child);
        ::_exit(0);
    }
    ::close(ready[1]);
    pid_t child = 0;
    const ssize_t got = ::read(ready[0], &child, sizeof child);
    ::close(ready[0]);
    ::waitpid(wrapper, nullptr, 0);
    // Must stop the test before the kill at its end: with nothing read, child is still 0, and
    // kill(0, SIGKILL) would hit the test's own process group.
    ASSERT_EQ(got, static_cast<ssize_t>(sizeof child));
    EXPECT_EQ(port.open(deviceText()), modem.path() + ": in use by another program");
    EXPECT_FALSE(port.isOpen());
    EXPECT_EQ(modem.openByProgram(), 0);
    ::kill(child, SIGKILL);
}

TEST_F(PortLocking, aLockTakenMeanwhileByAnotherIsNotRemovedAtTheHangUp) {
    ASSERT_EQ(port.open(deviceText()), "");
    OtherProgram other;
    // Overwrites our lock with another live PID. The hang-up must go by the number now in the file
    // and not by the fact that it once made a lock there.
    test::writeFile(lockPath(), uucpLockText(other.pid()));
    port.hangUp();
    EXPECT_EQ(test::readFile(lockPath()), uucpLockText(other.pid()));
}

TEST_F(PortLocking, aFatalSignalWhileThePortIsHeldStillHangsUpAndReleasesTheLock) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child dies of SIGSEGV on purpose; the zero limit keeps it from leaving a core file.
        const rlimit noCore{0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        installTerminationHandlers();
        SerialPort held;
        // Exit code 3 means the port could not be opened or written, and 4 that the signal did not
        // end the process. The assertion in the parent prints the code.
        if (!held.open(deviceText()).empty() || held.write("ATDT123-4567\r") != "") ::_exit(3);
        ::raise(SIGSEGV);
        ::_exit(4);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The child has to die of the signal itself, not exit normally after the clean-up, so that
    // whoever waits for it sees the true cause.
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    // A fatal signal runs no destructor, so the ATH after the dial command, the removed lock file
    // and the cleared exclusive mode all come from the termination handlers.
    EXPECT_EQ(modem.received(), "ATDT123-4567\rATH\r");
    EXPECT_FALSE(fs::exists(lockPath()));
    EXPECT_EQ(exclusiveMode(modem.holder()), 0);
}

TEST(UucpLockDirectories, theFirstThatExistsIsUsedAndNoneMeansNoLock) {
    test::TempWorkDir dir;
    test::PtyModem modem;
    fs::create_directory("var");
    const std::string name = uucpLockName(modem.path());
    std::string path;

    // "missing" does not exist and is passed over, so the lock goes to "var". The empty result
    // means success, and path receives the name of the file made.
    EXPECT_EQ(takeUucpLock(modem.path(), path, {"missing", "var"}), "");
    EXPECT_EQ(path, "var/" + name);
    EXPECT_EQ(test::readFile(path), uucpLockText(::getpid()));
    EXPECT_EQ(std::distance(fs::directory_iterator("var"), fs::directory_iterator{}), 1) << "no temporary left";
    releaseUucpLock(path.c_str());
    EXPECT_FALSE(fs::exists("var/" + name));

    // No directory at all still counts as success, so a caller can tell a held lock from none only
    // by path. It held the earlier lock's name before this call, so the check below also shows
    // that it is cleared.
    EXPECT_EQ(takeUucpLock(modem.path(), path, {"missing", "also-missing"}), "");
    EXPECT_EQ(path, "");
}

// A lock that cannot be read is neither taken over nor taken for one that
// keeps coming back: the port is refused with the lock's name and why.
TEST(UucpLockDirectories, aLockFileThatIsALinkRefusesThePortNamingTheLockAndStays) {
    test::TempWorkDir dir;
    test::PtyModem modem;
    fs::create_directory("var");
    const std::string lock = "var/" + uucpLockName(modem.path());
    // The link leads nowhere. The expected text is the system's message for ELOOP, which an open
    // with O_NOFOLLOW gives on a link, so the lock is judged as a link and its target is not
    // looked at.
    fs::create_symlink("elsewhere", lock);
    std::string path;
    EXPECT_EQ(takeUucpLock(modem.path(), path, {"var"}), lock + ": Too many levels of symbolic links");
    EXPECT_EQ(path, "");
    EXPECT_TRUE(fs::is_symlink(lock));
}

TEST(UucpLockDirectories, aLockDirectoryWeMayNotWriteRefusesThePortNamingTheLock) {
    test::TempWorkDir dir;
    test::PtyModem modem;
    // Execute without write lets another user reach names in the directory but not create any, so
    // making the lock there fails with "Permission denied".
    fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    fs::create_directory("locks");
    fs::permissions("locks", fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    const std::string lock = dir.path().string() + "/locks";
    const std::string result = test::inChildProcess(
        [&] {
            std::string path;
            return takeUucpLock(modem.path(), path, {lock});
        },
        true);
    EXPECT_EQ(result, lock + "/" + uucpLockName(modem.path()) + ": Permission denied");
}

// Another taker is in the middle of taking the same stale lock over: it
// holds the stale file's flock while it acts, and ours comes to the lock at
// that moment. Ours waits for it, then looks at the lock again.
TEST(UucpLockTakeover, aTakerMeetingAnotherTakeoverWaitsForItAndLooksAgain) {
    // In the first three cases the other taker changes the lock file and then lets go of the
    // flock; in the last it keeps the flock until ours has given up.
    enum class Meanwhile { makesItsOwnLock, removesTheStaleLock, leavesAnotherStaleLock, neverLetsGo };
    const struct {
        Meanwhile meanwhile;
        const char* what;
    } cases[] = {
        {Meanwhile::makesItsOwnLock, "makes its own lock"},
        {Meanwhile::removesTheStaleLock, "removes the stale lock and goes"},
        {Meanwhile::leavesAnotherStaleLock, "leaves another stale lock"},
        {Meanwhile::neverLetsGo, "never lets go"},
    };
    test::TempWorkDir dir;
    test::PtyModem modem;
    fs::create_directory("var");
    const std::string lock = "var/" + uucpLockName(modem.path());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        OtherProgram other;
        const std::string stale = uucpLockText(deadPid());
        test::writeFile(lock, stale);
        // This descriptor stays on the stale file even after the name is removed or made anew, as
        // the cases below do. Ours therefore cannot rely on the file it waited for and has to look
        // up the name again.
        const int theirs = ::open(lock.c_str(), O_RDONLY);
        ASSERT_GE(theirs, 0);
        ASSERT_EQ(::flock(theirs, LOCK_EX), 0);

        std::string path, result;
        // The call blocks while the flock is held, so it needs its own thread. It writes result
        // and path, which the test reads only after the join.
        std::thread ours([&] { result = takeUucpLock(modem.path(), path, {"var"}); });
        std::this_thread::sleep_for(std::chrono::milliseconds(50));  // ours reads the stale lock
        // The defaults are those of a successful takeover: an empty notice and our PID in the
        // lock. Threads share the PID, so getpid() gives the same number here and there.
        std::string expected, lockText = uucpLockText(::getpid());
        switch (c.meanwhile) {
            case Meanwhile::makesItsOwnLock:
                fs::remove(lock);
                test::writeFile(lock, uucpLockText(other.pid()));
                expected = "in use by process " + std::to_string(other.pid());
                lockText = uucpLockText(other.pid());
                break;
            case Meanwhile::removesTheStaleLock: fs::remove(lock); break;
            case Meanwhile::leavesAnotherStaleLock:
                fs::remove(lock);
                test::writeFile(lock, uucpLockText(deadPid()));
                break;
            case Meanwhile::neverLetsGo:
                // Joining while the flock is still held proves that ours gives up by itself. If it
                // waited without end, the test would hang here.
                ours.join();
                expected = "in use (another program is taking over the lock file " + lock + ")";
                lockText = stale;
                break;
        }
        ::close(theirs);
        // In the last case the thread is joined already, and joining it twice would throw.
        if (ours.joinable()) ours.join();
        EXPECT_EQ(result, expected);
        EXPECT_EQ(path, expected.empty() ? lock : "");
        EXPECT_EQ(test::readFile(lock), lockText);
        fs::remove(lock);
    }
}

// Takers started at the same moment on one stale lock: each child takes the
// lock, says what it got, and stays alive (holding what it took) until every
// one has answered. Exactly one may hold the port; the others name it.
TEST(UucpLockTakeover, aStaleLockFoundByManyTakersAtOnceGoesToExactlyOne) {
    test::TempWorkDir dir;
    test::PtyModem modem;
    fs::create_directory("var");
    const std::string lock = "var/" + uucpLockName(modem.path());
    constexpr int kTakers = 8;
    constexpr int kRounds = 40;
    // A plain struct of fixed size can go through a pipe as it is. It is far smaller than
    // PIPE_BUF, so the answers of several takers do not mix.
    struct Answer {
        pid_t pid;
        char text[200];
    };
    for (int round = 0; round < kRounds; ++round) {
        test::writeFile(lock, uucpLockText(deadPid()));
        // The start pipe releases the takers together, the answers pipe brings back their results,
        // and the hold pipe keeps them alive. Start and hold carry no data: closing the last write
        // end is the signal, so each child first closes the copies it inherited.
        int start[2], answers[2], hold[2];
        ASSERT_EQ(::pipe(start), 0);
        ASSERT_EQ(::pipe(answers), 0);
        ASSERT_EQ(::pipe(hold), 0);
        std::vector<pid_t> takers;
        for (int i = 0; i < kTakers; ++i) {
            const pid_t pid = ::fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                ::close(start[1]);
                ::close(hold[1]);
                char byte;
                [[maybe_unused]] ssize_t n = ::read(start[0], &byte, 1);  // 0 at the start
                std::string path;
                Answer answer{::getpid(), {}};
                const std::string text = takeUucpLock(modem.path(), path, {"var"});
                std::snprintf(answer.text, sizeof answer.text, "%s", text.c_str());
                n = ::write(answers[1], &answer, sizeof answer);
                // A winner that exited now would leave a dead PID in the lock, and a slower taker
                // could rightly take it over. That would make two holders without any fault.
                n = ::read(hold[0], &byte, 1);  // 0 once every taker has answered
                ::_exit(0);
            }
            takers.push_back(pid);
        }
        ::close(start[0]);
        ::close(answers[1]);
        ::close(hold[0]);
        ::close(start[1]);  // all start together
        std::vector<Answer> got;
        while (got.size() < takers.size()) {
            pollfd ready{answers[0], POLLIN, 0};
            // Waits at most ten seconds for each answer. A taker that hangs leaves got short,
            // which is reported only after the clean-up.
            if (::poll(&ready, 1, 10000) != 1) break;
            Answer answer{};
            if (::read(answers[0], &answer, sizeof answer) != static_cast<ssize_t>(sizeof answer)) break;
            got.push_back(answer);
        }
        std::vector<pid_t> holders;
        for (const Answer& answer : got) {
            if (answer.text[0] == '\0') holders.push_back(answer.pid);
        }
        // Read while the takers still live, before the hold pipe is closed.
        const std::string lockText = fs::exists(lock) ? test::readFile(lock) : "";
        ::close(hold[1]);
        ::close(answers[0]);
        for (const pid_t pid : takers) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        fs::remove(lock);
        // The assertions come after the children are reaped and the pipes closed, because a failed
        // ASSERT leaves the test at once.
        ASSERT_EQ(got.size(), takers.size()) << "round " << round << ": a taker did not answer";
        ASSERT_EQ(holders.size(), 1u) << "round " << round;
        EXPECT_EQ(lockText, uucpLockText(holders[0])) << "round " << round;
        for (const Answer& answer : got) {
            if (answer.pid != holders[0]) {
                EXPECT_EQ(std::string(answer.text), "in use by process " + std::to_string(holders[0]))
                    << "round " << round;
            }
        }
    }
    // Every round removed the lock itself, so anything still in the directory is a temporary file
    // that some taker left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator("var"), fs::directory_iterator{}), 0) << "no temporary left";
}

}  // namespace
}  // namespace brelquin
