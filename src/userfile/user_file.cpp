/*
 * Opens a user file, admits only a regular one, and sends failures to open, check or read it to
 * failureEnd.
 */
#include "userfile/user_file.h"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>

#include <utility>

#include "state/program_state.h"

namespace brelquin {

// The lambda fetches the descriptor at each call, so it uses the one opened in the body.
UserFileReader::UserFileReader(std::string name)
    : name_(std::move(name)),
      records_([this](std::uint8_t* into, std::size_t n) { return ::read(fd_.get(), into, n); }) {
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

// errorNumber is a copy, so closing first cannot change the reason.
void UserFileReader::fail(int errorNumber) {
    fd_.reset();
    failureEnd(name_, errorNumber);
}

}  // namespace brelquin
