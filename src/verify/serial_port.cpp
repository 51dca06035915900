#include "verify/serial_port.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "console/numbers.h"
#include "state/program_state.h"

namespace brelquin {

namespace {

struct SpeedEntry {
    int speed;
    speed_t code;
};

constexpr SpeedEntry kSpeeds[] = {
    {300, B300},     {600, B600},     {1200, B1200},   {2400, B2400},   {4800, B4800},
    {9600, B9600},   {19200, B19200}, {38400, B38400}, {57600, B57600}, {115200, B115200},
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

[[noreturn]] void portFailure(const std::string& device, int errorNumber) {
    failureEnd("modem port " + device, errorNumber);
}

// Sets the line on an open port; on failure returns the reason.
std::string setLine(int fd, const SerialSettings& spec) {
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0) {
        if (errno == ENOTTY || errno == EINVAL) return "not a serial port";
        return std::strerror(errno);
    }
    applyLineSettings(spec, tio);
    if (::tcsetattr(fd, TCSANOW, &tio) != 0) return std::strerror(errno);
    return {};
}

}  // namespace

void applyLineSettings(const SerialSettings& spec, termios& tio) {
    // Raw both ways: no output processing (a CR stays a CR), no flow control,
    // no wait for a carrier; the line dropped when the port is closed.
    tio.c_iflag = IGNBRK;
    tio.c_oflag = 0;
    tio.c_lflag = 0;
    tio.c_cflag = CREAD | CLOCAL | HUPCL;
    switch (spec.dataBits) {
    case 5: tio.c_cflag |= CS5; break;
    case 6: tio.c_cflag |= CS6; break;
    case 7: tio.c_cflag |= CS7; break;
    default: tio.c_cflag |= CS8; break;
    }
    if (spec.stopBits == 2) tio.c_cflag |= CSTOPB;
    switch (spec.parity) {
    case 'E': tio.c_cflag |= PARENB; break;
    case 'O': tio.c_cflag |= PARENB | PARODD; break;
    case 'M': tio.c_cflag |= PARENB | PARODD | CMSPAR; break;
    case 'S': tio.c_cflag |= PARENB | CMSPAR; break;
    default: break;
    }
    std::fill(std::begin(tio.c_cc), std::end(tio.c_cc), 0);
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    const speed_t code = speedCode(spec.speed);
    ::cfsetospeed(&tio, code);
    ::cfsetispeed(&tio, code);
}

bool parseSerialSettings(std::string_view text, SerialSettings& spec, std::string& why) {
    const std::size_t colon = text.rfind(':');
    if (colon == std::string_view::npos) {
        why = "no \":\" and speed after the device (e.g. COM1:2400)";
        return false;
    }
    const std::string_view device = text.substr(0, colon);
    const std::vector<std::string_view> settings = splitAtCommas(text.substr(colon + 1));
    if (device.empty()) {
        why = "no device given (COM1, COM2 or a device path)";
        return false;
    }
    if (settings.size() != 4) {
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
    if (settings[0].empty()) {
        why = "no speed given";
        return false;
    }
    parsed.speed = digitsValue(settings[0]);
    if (parsed.speed < 0 || speedCode(parsed.speed) == B0) {
        why = "speed " + quoted(settings[0]) + " is not one of 300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200";
        return false;
    }
    const std::string parity = upperCase(settings[1]);
    if (parity.size() != 1 || std::string_view("NEOMS").find(parity[0]) == std::string_view::npos) {
        why = "parity " + quoted(settings[1]) + " is not N, E, O, M or S";
        return false;
    }
    parsed.parity = parity[0];
    parsed.dataBits = digitsValue(settings[2]);
    if (parsed.dataBits < 5 || parsed.dataBits > 8) {
        why = "data bits " + quoted(settings[2]) + " are not 5, 6, 7 or 8";
        return false;
    }
    parsed.stopBits = digitsValue(settings[3]);
    if (parsed.stopBits != 1 && parsed.stopBits != 2) {
        why = "stop bits " + quoted(settings[3]) + " are not 1 or 2";
        return false;
    }
    spec = parsed;
    return true;
}

void SerialPort::open(std::string_view specification) {
    close();
    SerialSettings spec;
    std::string why;
    if (!parseSerialSettings(specification, spec, why)) {
        failureEnd("modem device " + quoted(specification) + ": " + why);
    }
    device_ = spec.device;
    // Non-blocking, so that neither the open (no carrier) nor a write (a
    // modem that takes no data) can wait for ever. The descriptor stays
    // non-blocking: write waits for room with poll, so no byte is lost.
    UniqueFd fd = openFile(spec.device, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (!fd) portFailure(device_, errno);
    const std::string lineFault = setLine(fd.get(), spec);
    if (!lineFault.empty()) failureEnd("modem port " + device_ + ": " + lineFault);
    fd_ = std::move(fd);
}

void SerialPort::write(std::string_view bytes) {
    if (!fd_) portFailure(device_, EBADF);
    // Every byte is written; the port may take them a few at a time. When it
    // has had no room for writeTimeoutMs it is given up.
    const int error = writeAll(fd_.get(), bytes, EIO, writeTimeoutMs);
    if (error == ETIMEDOUT) failureEnd("modem port " + device_ + ": the modem takes no data (timed out)");
    if (error != 0) portFailure(device_, error);
}

void SerialPort::close() {
    if (const int error = fd_.close(); error != 0) portFailure(device_, error);
}

}  // namespace brelquin
