/*
 * Wraps opening, writing and closing of descriptors, and cleans text of control bytes before it is
 * shown. writeRecord builds on writeAll: the inner loop deals with partial writes, signals and
 * full non-blocking descriptors, and the outer function restores a regular file when that loop
 * fails. Failure reaches the caller in two ways, as a returned error number, which failureText can
 * turn into a line, or as an exception from a termination check.
 */
#include "console/file_io.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "console/termination.h"

namespace brelquin {

std::string failureText(std::string_view name, int errorNumber) {
    std::string text(name.empty() ? std::string_view("(empty name)") : name);
    text += ": ";
    text += std::strerror(errorNumber);
    return text;
}

void UniqueFd::reset(int fd) {
    // The second test keeps a reset to the descriptor already held from closing it.
    if (fd_ >= 0 && fd_ != fd) {
        ::close(fd_);
    }
    fd_ = fd;
}

int UniqueFd::close() {
    if (fd_ < 0) {
        return 0;
    }
    // Giving up ownership first means the destructor cannot close the same number again, even when
    // close() reports an error.
    const int fd = release();
    return ::close(fd) != 0 && errno != EINTR ? errno : 0;
}

UniqueFd openFile(const std::string& path, int flags, mode_t mode) {
    int fd;
    do {
        fd = ::open(path.c_str(), flags, mode);
    } while (fd < 0 && errno == EINTR);
    return UniqueFd(fd);
}

int writeAll(int fd, std::string_view bytes, int zeroWriteError, int stallMs) {
    using Clock = std::chrono::steady_clock;
    Clock::time_point lastProgress = Clock::now();
    int waitsWithoutProgress = 0;
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
            // The stall limit runs from the last byte taken, not from the start, so a slow but
            // steady device may take longer than stallMs over a whole record.
            lastProgress = Clock::now();
            waitsWithoutProgress = 0;
            // A signal that comes while a write waits for room ends it with
            // what it wrote so far, not with EINTR: the next write would
            // wait again, for good where nobody reads.
            if (!bytes.empty()) throwIfTerminating();
            continue;
        }
        if (n == 0) {
            return zeroWriteError;
        }
        if (errno == EINTR) {
            throwIfTerminating();
            continue;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            return errno;
        }
        int wait = -1;
        if (stallMs >= 0) {
            const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - lastProgress);
            if (waited.count() >= stallMs) {
                return ETIMEDOUT;
            }
            // Waits only for what is left of the limit: with stallMs 5000 and 1200 ms since the
            // last progress, 3800.
            wait = stallMs - static_cast<int>(waited.count());
        }
        // A device without poll() support looks writable at once: from the
        // second wait without progress on, rest a little between tries.
        if (++waitsWithoutProgress > 1) {
            waitForDescriptor(-1, 0, wait < 0 ? 10 : std::min(wait, 10));
        }
        // An error or hang-up while waiting shows in the next write.
        waitForDescriptor(fd, POLLOUT, wait);
    }
    return 0;
}

int writeRecord(int fd, std::string_view bytes, int zeroWriteError, int stallMs) {
    struct stat info {};
    // Bytes sent to a pipe or device cannot be taken back, so there is nothing to restore.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        return writeAll(fd, bytes, zeroWriteError, stallMs);
    }
    const int flags = ::fcntl(fd, F_GETFL);
    const bool appending = flags >= 0 && (flags & O_APPEND) != 0;
    // With O_APPEND each write goes to the end of the file whatever the offset, so the size marks
    // where the record starts.
    const off_t before = appending ? info.st_size : ::lseek(fd, 0, SEEK_CUR);
    const auto cutBack = [&] {
        // A failed lseek leaves -1 here and nothing is cut. In append mode, a 300-byte file that
        // took 50 bytes of a failed record goes from 350 back to 300; otherwise the offset must be
        // moved back too, or the next write would leave a gap.
        if (before >= 0 && ::ftruncate(fd, before) == 0 && !appending) {
            ::lseek(fd, before, SEEK_SET);
        }
    };
    int error = 0;
    try {
        error = writeAll(fd, bytes, zeroWriteError, stallMs);
    } catch (...) {
        // A termination exception can leave half a record behind, so the cut comes before it
        // travels on.
        cutBack();
        throw;
    }
    if (error != 0) {
        cutBack();
    }
    return error;
}

bool isRegularFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

namespace {

// Takes an unsigned byte because 0xE9 in a signed char would be negative and count as below 32.
bool isC0Control(unsigned char byte) { return byte < 32 || byte == 127; }

}  // namespace

std::string maskControls(std::string_view text) {
    std::string masked(text);
    for (char& c : masked) {
        if (isC0Control(static_cast<unsigned char>(c))) {
            c = '?';
        }
    }
    return masked;
}

std::string maskTerminalControls(std::string_view text) {
    std::string line;
    line.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // The last byte has no successor; 0 stands in, which lies outside the C1 range.
        const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
        // 0xC2 0x9B becomes a single "?", while 0xC2 0xA9 is an ordinary character and both its
        // bytes are kept.
        if (byte == 0xC2 && next >= 0x80 && next <= 0x9F) {
            ++i;  // a C1 control written in UTF-8
            line.push_back('?');
        } else if (isC0Control(byte) || (byte >= 0x80 && byte <= 0x9F)) {
            line.push_back('?');
        } else {
            line.push_back(text[i]);
        }
    }
    return line;
}

}  // namespace brelquin
