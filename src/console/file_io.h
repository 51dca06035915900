// Small helpers for files and devices, shared by every subsystem.
//
// Contents:
//   failureText     "NAME: reason", the form of every file and device failure
//   UniqueFd        an open descriptor, closed when it goes; move-only
//   openFile        open(), again after a signal
//   writeAll        every byte to a descriptor, or the error number
//   writeRecord     writeAll of one whole record, cut back when it fails
//   isRegularFile   a path that leads (through links) to a regular file
//   maskControls    control bytes of an outside text shown as "?"
//   maskTerminalControls  the same, and C1 controls too, for a line to the terminal
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <utility>

namespace brelquin {

// "NAME: reason" for an error number of a system call on NAME; an empty
// name shows as "(empty name)".
std::string failureText(std::string_view name, int errorNumber);

// One open descriptor, closed by the destructor (a failure there is not
// reported: an orderly end calls close() and looks at its answer).
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) {
            reset(other.release());
        }
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }

    // Gives the descriptor up without closing it.
    int release() { return std::exchange(fd_, -1); }
    // Closes the descriptor held (if any) and holds fd instead.
    void reset(int fd = -1);
    // Closes the descriptor now: 0, or the error number of close(). EINTR
    // counts as closed (on Linux the descriptor is gone then, and closing it
    // again could close another one).
    int close();

private:
    int fd_ = -1;
};

// open() of the path, again when a signal interrupts it (EINTR). An empty
// UniqueFd when it fails, with errno telling why.
UniqueFd openFile(const std::string& path, int flags, mode_t mode = 0);

// Writes all the bytes to the descriptor, again after a signal (EINTR) or a
// part written, unless a signal asks the program to end (TerminalClosed is
// thrown).
// When a non-blocking descriptor has no room, waits for room with poll();
// the wait ends at once on a termination signal (TerminalClosed). Returns 0,
// or the error number of the write that failed: ETIMEDOUT when the
// descriptor took no byte for stallMs milliseconds (-1: without limit), and
// zeroWriteError for a write that takes nothing.
int writeAll(int fd, std::string_view bytes, int zeroWriteError, int stallMs = -1);

// writeAll for one whole record or entry: on a regular file a write that
// fails part way (a full disk, the file-size limit, a signal) is cut back, so
// the file keeps its length from before the record and no reader ever sees
// half of it.
int writeRecord(int fd, std::string_view bytes, int zeroWriteError, int stallMs = -1);

// True when stat() of the path (links followed) finds a regular file.
bool isRegularFile(const std::string& path);

// The text with every control byte (below 32, and 127) as "?": for texts
// that came from outside (typed by callers, names from files) on their way to
// a terminal, a printer or a report, where a control byte would act.
std::string maskControls(std::string_view text);

// maskControls for a line that goes to the terminal, which may also act on
// C1 controls: bytes 0x80 to 0x9F (an 8-bit terminal) and their UTF-8 forms
// 0xC2 0x80 to 0xC2 0x9F (one "?" each) are shown as "?" too.
std::string maskTerminalControls(std::string_view text);

}  // namespace brelquin
