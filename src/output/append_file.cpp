#include "output/append_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include "console/devices.h"
#include "console/file_io.h"
#include "state/program_state.h"
#include "userfile/scan.h"

namespace brelquin {

namespace {

constexpr char kCtrlZ = 26;
constexpr off_t kTailSize = 128;

// The user file is only ever read: a report or log that names it, by its own
// name, another path or a link, is refused before anything is written. (Text
// appended to it during a scan would be read back as records: the scan would
// never end and the user file would grow without limit.)
std::string refuseUserFile(const std::string& name) {
    struct stat target {};
    if (::stat(name.c_str(), &target) != 0 || !S_ISREG(target.st_mode)) return {};
    const std::optional<std::string> userFile = resolveWorkingName(kUserFileName);
    struct stat users {};
    if (!userFile || ::stat(userFile->c_str(), &users) != 0) return {};
    if (users.st_dev == target.st_dev && users.st_ino == target.st_ino) {
        return name + ": is the user file " + kUserFileName + ", which is never written";
    }
    return {};
}

// Reads the file's last bytes (up to 128) and sets `at` to the offset of the
// first Ctrl-Z among them, or to the file's size when there is none. 0 or
// the error number.
int appendOffset(int fd, off_t& at) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) return errno;
    const off_t size = info.st_size;
    if (size <= 0 || !S_ISREG(info.st_mode)) {
        at = size < 0 ? 0 : size;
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
    regular_ = false;
    if (name.empty()) return failureText(name, ENOENT);
    if (std::string fault = refuseUserFile(name); !fault.empty()) return fault;
    UniqueFd fd = openFile(name, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (!fd && errno == EACCES) {
        // A file we may write but not read: its tail cannot be looked at,
        // so new text goes at its end.
        fd = openFile(name, O_WRONLY | O_APPEND | O_CLOEXEC);
        if (fd) {
            fd_ = std::move(fd);
            return {};
        }
        errno = EACCES;
    }
    if (!fd) return failureText(name, errno);
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) return failureText(name, errno);
    if (S_ISDIR(info.st_mode)) return failureText(name, EISDIR);
    off_t at = 0;
    if (const int e = appendOffset(fd.get(), at); e != 0) return failureText(name, e);
    if (S_ISREG(info.st_mode)) {
        if (::lseek(fd.get(), at, SEEK_SET) < 0) return failureText(name, errno);
        regular_ = true;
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
    const off_t start = regular_ ? ::lseek(fd_.get(), 0, SEEK_CUR) : -1;
    if (cutAt_ >= 0 && !bytes.empty()) {
        if (::ftruncate(fd_.get(), cutAt_) != 0) return failureText(name_, errno);
        cutAt_ = -1;
    }
    if (const int error = writeAll(fd_.get(), bytes, ENOSPC); error != 0) {
        // Part of the text may have gone in (a disk that filled up): it is
        // taken out again, so the file never holds a piece of a text.
        if (start >= 0 && ::ftruncate(fd_.get(), start) == 0) ::lseek(fd_.get(), start, SEEK_SET);
        return failureText(name_, error);
    }
    return {};
}

std::string AppendFile::tryClose() {
    if (const int error = fd_.close(); error != 0) return failureText(name_, error);
    return {};
}

}  // namespace brelquin
