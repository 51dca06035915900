#include "userfile/user_file.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include <utility>

#include "state/program_state.h"

namespace brelquin {

UserFileReader::UserFileReader(std::string name) : name_(std::move(name)) {
    fd_ = openFile(name_, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (!fd_) {
        failureEnd(name_, errno);
    }
    if (::fstat(fd_.get(), &info_) != 0) {
        fail(errno);
    }
    if (S_ISDIR(info_.st_mode)) {
        fail(EISDIR);
    }
    if (!S_ISREG(info_.st_mode)) {
        fd_.reset();
        failureEnd(name_ + ": not a regular file");
    }
}

bool UserFileReader::readRecord(UserRecord& record) {
    std::size_t got = 0;
    while (got < kRecordSize) {
        const ssize_t n = ::read(fd_.get(), record.bytes.data() + got, kRecordSize - got);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            fail(errno);
        }
        if (n == 0) {
            trailing_ = got;
            return false;
        }
        got += static_cast<std::size_t>(n);
    }
    return true;
}

void UserFileReader::fail(int errorNumber) {
    fd_.reset();
    failureEnd(name_, errorNumber);
}

}  // namespace brelquin
