#include "output/append_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "console/file_guard.h"
#include "console/file_io.h"
#include "state/program_state.h"

namespace brelquin {

namespace {

constexpr char kCtrlZ = 26;
constexpr off_t kTailSize = 128;

// Reads the file's last bytes (up to 128) and sets `at` to the offset of the
// first Ctrl-Z among them, or to the file's size when there is none. 0 or
// the error number.
int appendOffset(int fd, off_t& at) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) return errno;
    const off_t size = info.st_size;
    if (size <= 0) {
        at = 0;
        return 0;
    }
    const off_t start = size > kTailSize ? size - kTailSize : 0;
    std::vector<char> tail(static_cast<std::size_t>(size - start));
    std::size_t got = 0;
    while (got < tail.size()) {
        const ssize_t n = ::pread(fd, tail.data() + got, tail.size() - got, start + static_cast<off_t>(got));
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) break;  // the file shrank meanwhile: look at what was read
        got += static_cast<std::size_t>(n);
    }
    at = start + static_cast<off_t>(got);
    for (std::size_t i = 0; i < got; ++i) {
        if (tail[i] == kCtrlZ) {
            at = start + static_cast<off_t>(i);
            break;
        }
    }
    return 0;
}

}  // namespace

void AppendFile::open(const std::string& name) {
    if (std::string fault = tryOpen(name); !fault.empty()) failureEnd(std::move(fault));
}

void AppendFile::write(std::string_view bytes) {
    if (std::string fault = tryWrite(bytes); !fault.empty()) failureEnd(std::move(fault));
}

void AppendFile::close() {
    if (std::string fault = tryClose(); !fault.empty()) failureEnd(std::move(fault));
}

std::string AppendFile::tryOpen(const std::string& name) {
    if (fd_) {
        if (std::string fault = tryClose(); !fault.empty()) return fault;
    }
    name_ = name;
    cutAt_ = -1;
    if (name.empty()) return failureText(name, ENOENT);
    // The user file is only ever read: a report or log that is it (by any
    // name, link or case) or would be taken for it by a later scan is
    // refused before it is opened. (Text appended to it during a scan would
    // be read back as records: the scan would never end and the user file
    // would grow without limit.) Anything but a regular file is refused too:
    // a FIFO would hold the program once its pipe is full.
    if (std::string fault = refusalBeforeOpening(name, true); !fault.empty()) return fault;
    // Opened without waiting, so that a FIFO put there meanwhile cannot hold
    // the open; what was opened is looked at before a byte is written.
    constexpr int kFlags = O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    UniqueFd fd = openFile(name, O_RDWR | O_CREAT | kFlags, 0666);
    bool writeOnly = false;
    if (!fd && errno == EACCES) {
        // A file we may write but not read: its tail cannot be looked at,
        // so new text goes at its end.
        fd = openFile(name, O_WRONLY | O_APPEND | kFlags);
        if (!fd) errno = EACCES;
        writeOnly = true;
    }
    if (!fd) return failureText(name, errno);
    if (std::string fault = refusalOfOpenedFile(fd.get(), name, true); !fault.empty()) return fault;
    if (!writeOnly) {
        struct stat info {};
        if (::fstat(fd.get(), &info) != 0) return failureText(name, errno);
        off_t at = 0;
        if (const int e = appendOffset(fd.get(), at); e != 0) return failureText(name, e);
        if (::lseek(fd.get(), at, SEEK_SET) < 0) return failureText(name, errno);
        // Text after the Ctrl-Z is the old end-of-file padding: it is cut when
        // the first new text comes, so the new text is not followed by stale
        // bytes, and a file that gets no text is left as it was.
        if (at < info.st_size) cutAt_ = at;
    }
    fd_ = std::move(fd);
    return {};
}

std::string AppendFile::tryWrite(std::string_view bytes) {
    if (!fd_) return failureText(name_, EBADF);
    if (cutAt_ >= 0 && !bytes.empty()) {
        if (::ftruncate(fd_.get(), cutAt_) != 0) return failureText(name_, errno);
        cutAt_ = -1;
    }
    // Part of the text may go in before a write fails (a disk that filled
    // up): it is taken out again, so the file never holds a piece of a text.
    if (const int error = writeRecord(fd_.get(), bytes, ENOSPC); error != 0) return failureText(name_, error);
    return {};
}

std::string AppendFile::tryClose() {
    if (const int error = fd_.close(); error != 0) return failureText(name_, error);
    return {};
}

}  // namespace brelquin
