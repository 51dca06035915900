#include "console/file_io.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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
    if (fd_ >= 0 && fd_ != fd) {
        ::close(fd_);
    }
    fd_ = fd;
}

int UniqueFd::close() {
    if (fd_ < 0) {
        return 0;
    }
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
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        if (n == 0) {
            return zeroWriteError;
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            return errno;
        }
        // An error or hang-up while waiting shows in the next write.
        if (waitForDescriptor(fd, POLLOUT, stallMs) == WaitResult::timedOut) {
            return ETIMEDOUT;
        }
    }
    return 0;
}

bool isRegularFile(const std::string& path) {
    struct stat info{};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string maskControls(std::string_view text) {
    std::string masked(text);
    for (char& c : masked) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 32 || byte == 127) {
            c = '?';
        }
    }
    return masked;
}

}  // namespace brelquin
