#include "verify/serial_port.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <utility>
#include <vector>

#include "console/file_guard.h"
#include "console/file_io.h"
#include "console/numbers.h"
#include "console/termination.h"
#include "verify/port_lock.h"

namespace brelquin {

namespace {

struct SpeedEntry {
    int speed;
    speed_t code;
};

constexpr SpeedEntry kSpeeds[] = {
    {300, B300},   {600, B600},     {1200, B1200},   {2400, B2400},   {4800, B4800},
    {9600, B9600}, {19200, B19200}, {38400, B38400}, {57600, B57600}, {115200, B115200},
};

speed_t speedCode(int speed) {
    for (const SpeedEntry& e : kSpeeds) {
        if (e.speed == speed) return e.code;
    }
    return B0;
}

std::vector<std::string_view> splitAtCommas(std::string_view text) {
    std::vector<std::string_view> fields;
    for (;;) {
        const std::size_t comma = text.find(',');
        fields.push_back(text.substr(0, comma));
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    return fields;
}

// A field of decimal digits only; -1 otherwise (or when it is too long to be
// any value we accept).
int digitsValue(std::string_view field) {
    if (field.empty() || field.size() > 6) return -1;
    int value = 0;
    for (char c : field) {
        if (c < '0' || c > '9') return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

std::string quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// "DEVICE: reason" for a port that cannot be used, in the words a sysop
// needs to mend it.
std::string portNotice(const std::string& device, int errorNumber) {
    switch (errorNumber) {
        case EACCES:
        case EPERM: return failureText(device, errorNumber) + " - is your user in the dialout group?";
        case EBUSY: return device + ": in use by another program";
        case ENOTTY: return device + ": not a serial port";
        default: return failureText(device, errorNumber);
    }
}

// The process holding a flock on the file open at fd, from /proc/locks
// ("1: FLOCK  ADVISORY  WRITE 1234 00:05:7 0 EOF"); 0 when not known. The
// PID there is the one that took the lock: when it has died while a child
// still holds the port (`flock PORT cmd` after the wrapper was killed), it
// names nobody, so it is not given.
pid_t flockHolder(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) return 0;
    char file[64];
    std::snprintf(file, sizeof file, "%02x:%02x:%llu", ::major(info.st_dev), ::minor(info.st_dev),
                  static_cast<unsigned long long>(info.st_ino));
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line)) {
        std::istringstream fields(line);
        std::string number, kind, mode, access, pid, where;
        fields >> number >> kind;
        if (kind == "->") continue;  // a process waiting for the lock
        fields >> mode >> access >> pid >> where;
        if (kind == "FLOCK" && where == file && pid != std::to_string(::getpid())) {
            const pid_t holder = std::atoi(pid.c_str());
            return holder > 0 && processLives(holder) ? holder : 0;
        }
    }
    return 0;
}

// Sets the line on an open port; on failure returns the reason.
std::string setLine(int fd, const SerialSettings& settings) {
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0) {
        if (errno == ENOTTY || errno == EINVAL) return "not a serial port";
        return std::strerror(errno);
    }
    applyLineSettings(settings, tio);
    if (::tcsetattr(fd, TCSANOW, &tio) != 0) return std::strerror(errno);
    return {};
}

}  // namespace

void applyLineSettings(const SerialSettings& settings, termios& tio) {
    // Raw both ways: no output processing (a CR stays a CR), no flow control,
    // no wait for a carrier; the line dropped when the port is closed.
    tio.c_iflag = IGNBRK;
    tio.c_oflag = 0;
    tio.c_lflag = 0;
    tio.c_cflag = CREAD | CLOCAL | HUPCL;
    switch (settings.dataBits) {
        case 5: tio.c_cflag |= CS5; break;
        case 6: tio.c_cflag |= CS6; break;
        case 7: tio.c_cflag |= CS7; break;
        default: tio.c_cflag |= CS8; break;
    }
    if (settings.stopBits == 2) tio.c_cflag |= CSTOPB;
    switch (settings.parity) {
        case 'E': tio.c_cflag |= PARENB; break;
        case 'O': tio.c_cflag |= PARENB | PARODD; break;
        case 'M': tio.c_cflag |= PARENB | PARODD | CMSPAR; break;
        case 'S': tio.c_cflag |= PARENB | CMSPAR; break;
        default: break;
    }
    std::fill(std::begin(tio.c_cc), std::end(tio.c_cc), 0);
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    const speed_t code = speedCode(settings.speed);
    ::cfsetospeed(&tio, code);
    ::cfsetispeed(&tio, code);
}

bool parseSerialSettings(std::string_view text, SerialSettings& result, std::string& why) {
    const std::size_t colon = text.rfind(':');
    if (colon == std::string_view::npos) {
        why = "no \":\" and speed after the device (e.g. COM1:2400)";
        return false;
    }
    const std::string_view device = text.substr(0, colon);
    const std::vector<std::string_view> fields = splitAtCommas(text.substr(colon + 1));
    if (device.empty()) {
        why = "no device given (COM1, COM2 or a device path)";
        return false;
    }
    if (fields.size() != 4) {
        why = "the settings after \":\" must be SPEED,PARITY,DATA,STOP";
        return false;
    }
    SerialSettings parsed;
    const std::string upper = upperCase(device);
    if (upper == "COM1") {
        parsed.device = "/dev/ttyS0";
    } else if (upper == "COM2") {
        parsed.device = "/dev/ttyS1";
    } else if (device.find('/') != std::string_view::npos) {
        parsed.device = std::string(device);
    } else {
        why = "device " + quoted(device) + " is not COM1, COM2 or a path holding \"/\"";
        return false;
    }
    if (fields[0].empty()) {
        why = "no speed given";
        return false;
    }
    parsed.speed = digitsValue(fields[0]);
    if (parsed.speed < 0 || speedCode(parsed.speed) == B0) {
        why = "speed " + quoted(fields[0]) +
              " is not one of 300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200";
        return false;
    }
    const std::string parity = upperCase(fields[1]);
    if (parity.size() != 1 || std::string_view("NEOMS").find(parity[0]) == std::string_view::npos) {
        why = "parity " + quoted(fields[1]) + " is not N, E, O, M or S";
        return false;
    }
    parsed.parity = parity[0];
    parsed.dataBits = digitsValue(fields[2]);
    if (parsed.dataBits < 5 || parsed.dataBits > 8) {
        why = "data bits " + quoted(fields[2]) + " are not 5, 6, 7 or 8";
        return false;
    }
    parsed.stopBits = digitsValue(fields[3]);
    if (parsed.stopBits != 1 && parsed.stopBits != 2) {
        why = "stop bits " + quoted(fields[3]) + " are not 1 or 2";
        return false;
    }
    result = parsed;
    return true;
}

namespace {

std::int64_t monotonicMs() noexcept {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// The hang-up command at an end of the program: written within limitMs, or
// not at all. Unlike writeAll it never throws (a termination signal has
// already arrived when it runs) and it is async-signal-safe.
void writeAtEnd(int fd, std::string_view bytes, int limitMs) noexcept {
    const std::int64_t deadline = monotonicMs() + limitMs;
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno != EINTR && errno != EAGAIN) return;
        const std::int64_t left = deadline - monotonicMs();
        if (left <= 0) return;
        pollfd out{fd, POLLOUT, 0};
        if (::poll(&out, 1, static_cast<int>(left)) < 0 && errno != EINTR) return;
    }
}

// Waits at most limitMs for the bytes written to leave the port.
void drainWithin(int fd, int limitMs) noexcept {
    const std::int64_t deadline = monotonicMs() + limitMs;
    int queued = 0;
    while (::ioctl(fd, TIOCOUTQ, &queued) == 0 && queued > 0 && monotonicMs() < deadline) {
        ::poll(nullptr, 0, 5);
    }
}

constexpr std::string_view kHangUpCommand = "ATH\r";

// Whether the descriptor is the terminal the program runs on: its
// controlling terminal (also through /dev/tty), or the terminal of its
// standard input or output.
bool isOwnTerminal(int fd) noexcept {
    if (::isatty(fd) != 1) return false;
    if (::tcgetpgrp(fd) >= 0) return true;
    struct stat port {};
    if (::fstat(fd, &port) != 0) return false;
    for (const int standard : {STDIN_FILENO, STDOUT_FILENO}) {
        struct stat own {};
        if (::isatty(standard) == 1 && ::fstat(standard, &own) == 0 && own.st_rdev == port.st_rdev) return true;
    }
    return false;
}

void hangUpHook(void* port) { static_cast<SerialPort*>(port)->hangUpAtEnd(); }

}  // namespace

SerialPort::~SerialPort() { hangUpAtEnd(); }

std::string SerialPort::open(std::string_view deviceText) {
    if (isOpen()) giveBack();
    SerialSettings settings;
    std::string why;
    if (!parseSerialSettings(deviceText, settings, why)) return "modem device " + quoted(deviceText) + ": " + why;
    device_ = settings.device;
    // The device comes from the configuration: it is opened for writing, so
    // it may not be the user file under any name.
    if (std::string refusal = refusalBeforeOpening(device_, false); !refusal.empty()) return refusal;

    std::string lockPath;
    const std::string lockFault = takeUucpLock(device_, lockPath);
    if (!lockFault.empty()) return lockFault.starts_with(device_) ? lockFault : device_ + ": " + lockFault;
    if (lockPath.size() >= sizeof lockPath_) {
        releaseUucpLock(lockPath.c_str());
        return failureText(lockPath, ENAMETOOLONG);
    }
    std::memcpy(lockPath_, lockPath.c_str(), lockPath.size() + 1);
    exitHook_ = registerExitHook(&hangUpHook, this);

    // Non-blocking, so that neither the open (no carrier) nor a write (a
    // modem that takes no data) can wait for ever. The descriptor stays
    // non-blocking: write waits for room with poll, so no byte is lost.
    fd_ = openFile(settings.device, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (!fd_) {
        const int error = errno;
        giveBack();
        return portNotice(device_, error);
    }
    if (std::string refusal = refusalOfOpenedFile(fd_.get(), device_, false); !refusal.empty()) {
        giveBack();
        return refusal;
    }
    if (isOwnTerminal(fd_.get())) {
        // Dialled, the screen would get the modem's commands and lose its
        // mode to the port's settings.
        giveBack();
        return device_ + ": is the terminal Brelquin runs on, not a modem";
    }
    if (::flock(fd_.get(), LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        const pid_t holder = error == EWOULDBLOCK ? flockHolder(fd_.get()) : 0;
        giveBack();
        if (error != EWOULDBLOCK) return portNotice(device_, error);
        return device_ + ": in use by " + (holder > 0 ? "process " + std::to_string(holder) : "another program");
    }
    const std::string lineFault = setLine(fd_.get(), settings);
    if (!lineFault.empty()) {
        giveBack();
        return device_ + ": " + lineFault;
    }
    // Other programs' opens now fail with EBUSY (root's excepted).
    ::ioctl(fd_.get(), TIOCEXCL);
    return {};
}

std::string SerialPort::write(std::string_view bytes) {
    if (!isOpen()) return portNotice(device_, EBADF);
    const int error = writeAll(fd_.get(), bytes, EIO, writeTimeoutMs);
    if (error == ETIMEDOUT) return device_ + ": the modem takes no data (timed out)";
    if (error != 0) return portNotice(device_, error);
    return {};
}

std::string SerialPort::hangUp() {
    if (!isOpen()) return {};
    std::string fault = write(kHangUpCommand);
    if (fault.empty()) drainWithin(fd_.get(), kEndHangUpLimitMs);
    giveBack();
    return fault;
}

void SerialPort::giveBack() noexcept {
    unregisterExitHook(std::exchange(exitHook_, -1));
    if (fd_) {
        const int fd = fd_.get();
        int dtr = TIOCM_DTR;
        ::ioctl(fd, TIOCMBIC, &dtr);
        ::ioctl(fd, TIOCNXCL);
        // Whatever has still not left is dropped, so the close does not wait
        // for it.
        int queued = 0;
        if (::ioctl(fd, TIOCOUTQ, &queued) == 0 && queued > 0) ::tcflush(fd, TCOFLUSH);
        ::flock(fd, LOCK_UN);
        fd_.reset();
    }
    releaseUucpLock(lockPath_);
    lockPath_[0] = '\0';
}

void SerialPort::hangUpAtEnd() noexcept {
    if (fd_) {
        writeAtEnd(fd_.get(), kHangUpCommand, kEndHangUpLimitMs);
        drainWithin(fd_.get(), kEndHangUpLimitMs);
    }
    giveBack();
}

}  // namespace brelquin
