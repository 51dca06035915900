#include "verify/port_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "console/file_io.h"
#include "console/termination.h"

namespace brelquin {

namespace {

constexpr std::string_view kDevPrefix = "/dev/";
constexpr int kTakeAttempts = 3;
// How long a stale lock's flock is waited for while another program takes
// the lock over (which takes it a few system calls), and how often it is
// tried meanwhile.
constexpr int kTakeoverWaitMs = 500;
constexpr int kTakeoverRetryMs = 2;

// The PID a lock file's text holds (blanks, digits, blanks), or 0 when it
// holds none. No allocation: also used from a signal handler.
pid_t pidOfLockText(const char* text, std::size_t size) noexcept {
    std::size_t i = 0;
    while (i < size && (text[i] == ' ' || text[i] == '\t')) ++i;
    long long pid = 0;
    std::size_t digits = 0;
    for (; i < size && text[i] >= '0' && text[i] <= '9'; ++i, ++digits) {
        pid = pid * 10 + (text[i] - '0');
        if (pid > INT_MAX) return 0;
    }
    for (; i < size; ++i) {
        if (text[i] != ' ' && text[i] != '\t' && text[i] != '\n' && text[i] != '\r') return 0;
    }
    return digits == 0 ? 0 : static_cast<pid_t>(pid);
}

// The PID held by the open lock file, as pidOfLockText reads it. Plain
// system calls and no allocation: it also runs when a fatal signal ends the
// program (releaseUucpLock).
pid_t pidInLockFile(int fd) noexcept {
    char text[32];
    ssize_t n;
    do {
        n = ::pread(fd, text, sizeof text, 0);
    } while (n < 0 && errno == EINTR);
    return n <= 0 ? 0 : pidOfLockText(text, static_cast<std::size_t>(n));
}

// The lock file opened to be read: never through a link, and never waiting
// (a FIFO in its place holds no PID). -1 with errno when it cannot be.
int openLockFile(const char* path) noexcept {
    int fd;
    do {
        fd = ::open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// The PID held by the lock file: > 0 a PID, 0 a file that holds none,
// -1 no such file (errno set). Safe in a signal handler, as pidInLockFile.
pid_t readLockPid(const char* path) noexcept {
    const int fd = openLockFile(path);
    if (fd < 0) return -1;
    const pid_t pid = pidInLockFile(fd);
    ::close(fd);
    return pid;
}

bool isDirectory(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Writes our lock text to a file of its own and links it to the lock's name,
// so no other program ever sees a lock file without its PID. 0 or errno.
int linkNewLock(const std::string& directory, const std::string& lockPath) {
    const std::string temporary = directory + "/LTMP." + std::to_string(::getpid());
    ::unlink(temporary.c_str());
    UniqueFd fd = openFile(temporary, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (!fd) return errno;
    const std::string text = uucpLockText(::getpid());
    int error = 0;
    if (::write(fd.get(), text.data(), text.size()) != static_cast<ssize_t>(text.size())) error = errno ? errno : EIO;
    // Readable by every program that checks the lock, whatever our umask.
    if (error == 0 && ::fchmod(fd.get(), 0644) != 0) error = errno;
    if (const int closeError = fd.close(); error == 0) error = closeError;
    if (error == 0 && ::link(temporary.c_str(), lockPath.c_str()) != 0) error = errno;
    ::unlink(temporary.c_str());
    return error;
}

// Removes the stale lock file open at fd (its PID `dead` no longer lives),
// unless it has changed since it was read. Plain unlinking is not enough:
// two takers that read the same stale lock could both remove "it", the
// second one removing the fresh lock the first made meanwhile, and both
// would hold the port. So takers take turns through an flock on the stale
// file itself, and each removes the path only while it holds that flock,
// only when the path still names the very file it holds open (not a fresh
// lock of whoever was first) and only when the PID there is still the dead
// one. Every program that follows that rule leaves every live lock alone.
// Returns 0 when the file is gone or has changed (look at the lock again),
// EWOULDBLOCK when another program keeps the flock, or the errno.
int removeStaleLock(const std::string& path, int fd, pid_t dead) {
    for (int waitedMs = 0; ::flock(fd, LOCK_EX | LOCK_NB) != 0; waitedMs += kTakeoverRetryMs) {
        if (errno != EWOULDBLOCK) return errno;
        if (waitedMs >= kTakeoverWaitMs) return EWOULDBLOCK;
        waitForDescriptor(-1, 0, kTakeoverRetryMs);
    }
    struct stat held {}, named {};
    if (::fstat(fd, &held) != 0) return errno;
    if (::lstat(path.c_str(), &named) != 0) return errno == ENOENT ? 0 : errno;
    if (held.st_dev != named.st_dev || held.st_ino != named.st_ino) return 0;
    if (pidInLockFile(fd) != dead || processLives(dead)) return 0;
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return errno;
    return 0;
}

}  // namespace

std::string uucpLockName(std::string_view device) {
    char resolved[PATH_MAX];
    if (::realpath(std::string(device).c_str(), resolved) == nullptr) return {};
    std::string_view path = resolved;
    if (path.starts_with(kDevPrefix)) {
        path.remove_prefix(kDevPrefix.size());
    } else {
        while (path.starts_with('/')) path.remove_prefix(1);
    }
    std::string name = "LCK..";
    for (const char c : path) name += c == '/' ? '_' : c;
    return name;
}

std::string uucpLockText(pid_t pid) {
    char text[24];
    std::snprintf(text, sizeof text, "%10d\n", static_cast<int>(pid));
    return text;
}

std::string takeUucpLock(std::string_view device, std::string& lockPath, const std::vector<std::string>& directories) {
    lockPath.clear();
    const std::string name = uucpLockName(device);
    if (name.empty()) return failureText(device, errno);
    std::string directory;
    for (const std::string& candidate : directories) {
        if (isDirectory(candidate)) {
            directory = candidate;
            break;
        }
    }
    if (directory.empty()) return {};
    const std::string path = directory + "/" + name;
    for (int attempt = 0; attempt < kTakeAttempts; ++attempt) {
        const int error = linkNewLock(directory, path);
        if (error == 0) {
            lockPath = path;
            return {};
        }
        if (error != EEXIST) return failureText(path, error);
        const UniqueFd lock(openLockFile(path.c_str()));
        if (!lock) {
            if (errno == ENOENT) continue;    // removed meanwhile: try again
            return failureText(path, errno);  // a link, or a lock we may not read
        }
        const pid_t holder = pidInLockFile(lock.get());
        if (holder == ::getpid()) {
            lockPath = path;
            return {};
        }
        if (holder == 0) return "in use (the lock file " + path + " holds no process number)";
        if (processLives(holder)) return "in use by process " + std::to_string(holder);
        // Stale: its process has died without removing it.
        const int staleError = removeStaleLock(path, lock.get(), holder);
        if (staleError == EWOULDBLOCK) return "in use (another program is taking over the lock file " + path + ")";
        if (staleError != 0) return failureText(path, staleError);
    }
    return "in use (the lock file " + path + " keeps coming back)";
}

void releaseUucpLock(const char* lockPath) noexcept {
    if (lockPath == nullptr || lockPath[0] == '\0') return;
    // Between the reading and the unlinking the lock cannot change: no other
    // lock can be linked in its place, and while this process lives no taker
    // removes it (removeStaleLock removes only a dead process's lock). Only a
    // program that removes live locks could take it from us meanwhile.
    if (readLockPid(lockPath) == ::getpid()) ::unlink(lockPath);
}

bool processLives(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

}  // namespace brelquin
