// The printer channel with its readiness test, and the break keys.
#include <fcntl.h>
#include <linux/lp.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "console/devices.h"
#include "console/file_guard.h"
#include "console/file_io.h"

namespace brelquin {

namespace {

bool pathExists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

bool isDirectory(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Opens the printer for writing without ever waiting: a FIFO with no reader
// fails with ENXIO instead of blocking. Regular files are appended to.
UniqueFd openPrinter(const std::string& path) {
    int flags = O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    if (isRegularFile(path)) {
        flags |= O_APPEND;
    }
    return openFile(path, flags);
}

// One byte, accepted at once or not at all.
bool writeOneByte(int fd, char byte) {
    ssize_t n;
    do {
        n = ::write(fd, &byte, 1);
    } while (n < 0 && errno == EINTR);
    return n == 1;
}

// After a byte: for a parallel port the status must pass the BIOS test;
// other printers (FIFOs, files, USB printers without the status call) pass
// when they took the byte.
bool statusPasses(int fd) {
    int portStatus = 0;
    if (::ioctl(fd, LPGETSTATUS, &portStatus) != 0) {
        return true;
    }
    return printerStatusReady(biosPrinterStatus(portStatus));
}

}  // namespace

std::string printerPath(int printer) {
    if (printer < 1 || printer > 3) {
        return {};
    }
    const std::string name = "LPT" + std::to_string(printer);
    if (const auto found = resolveWorkingName(name); found && !isDirectory(*found)) {
        return *found;
    }
    const std::string number = std::to_string(printer - 1);
    for (const std::string& device : {"/dev/usb/lp" + number, "/dev/lp" + number}) {
        if (pathExists(device)) {
            return device;
        }
    }
    return {};
}

std::uint8_t biosPrinterStatus(int portStatus) {
    // Bits 3 to 7 come from the port; the BIOS shows error and acknowledge
    // the other way round. Bits 1 and 2 are unused, and a byte the port
    // took did not time out (bit 0).
    return static_cast<std::uint8_t>(((portStatus & 0xF8) ^ 0x48) & 0xF8);
}

bool printerStatusReady(std::uint8_t biosStatus) { return ((biosStatus | 0x80) & ~0x40 & 0xFF) == 0x90; }

PrinterChannel::Test PrinterChannel::test() {
    if (!fd_) {
        failure_.clear();
        path_ = printerPath(printer_);
        if (path_.empty()) {
            return Test::notReady;
        }
        failure_ = refusalBeforeOpening(path_, false);
        if (!failure_.empty()) {
            return Test::refused;
        }
        UniqueFd device = openPrinter(path_);
        if (!device) {
            return Test::notReady;
        }
        failure_ = refusalOfOpenedFile(device.get(), path_, false);
        if (!failure_.empty()) {
            return Test::refused;
        }
        fd_ = std::move(device);
    }
    const int fd = fd_.get();
    const bool ready = writeOneByte(fd, ' ') && statusPasses(fd) && writeOneByte(fd, '\b') && statusPasses(fd);
    return ready ? Test::ready : Test::notReady;
}

std::string PrinterChannel::write(std::string_view bytes) {
    if (!fd_) {
        // Records go only to a channel that a readiness test opened.
        return failureText(path_.empty() ? "LPT" + std::to_string(printer_) : path_, EBADF);
    }
    const int error = writeRecord(fd_.get(), bytes, EIO, stallMs_);
    if (error == ETIMEDOUT) {
        std::string seconds = std::to_string(stallMs_ / 1000);
        if (stallMs_ % 1000 != 0) seconds += "." + std::to_string(stallMs_ % 1000 / 100);
        return path_ + ": the printer took nothing for " + seconds + " seconds";
    }
    return error == 0 ? std::string() : failureText(path_, error);
}

void PrinterChannel::close() { fd_.reset(); }

std::int16_t printerReady(int printer) {
    PrinterChannel channel(printer);
    return channel.test() == PrinterChannel::Test::ready ? -1 : 0;
}

void ignoreBreakKeys() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    for (const int signal : {SIGINT, SIGQUIT, SIGTSTP, SIGPIPE}) {
        ::sigaction(signal, &ignore, nullptr);
    }
}

}  // namespace brelquin
