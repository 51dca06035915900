// The modem's serial port, opened for output from a device text
// DEVICE:SPEED,PARITY,DATA,STOP ("COM1:2400,n,8,1"). COM1 and COM2 are
// /dev/ttyS0 and /dev/ttyS1; a DEVICE holding "/" is a device path as it
// stands. No flow control, no wait for a carrier, never the controlling
// terminal. An unusable device text or port is a notice for the verify bar;
// the program goes on.
//
// Contents:
//   SerialSettings       the parts of a device text
//   parseSerialSettings  text to SerialSettings, or false and the reason
//   applyLineSettings    the terminal settings for a device text
//   SerialPort           taken with its locks, write all bytes, hang up
#pragma once

#include <termios.h>

#include <string>
#include <string_view>

#include "console/file_io.h"

namespace brelquin {

struct SerialSettings {
    std::string device;  // the path opened
    int speed = 0;
    char parity = 'N';  // N, E, O, M or S
    int dataBits = 8;
    int stopBits = 1;
};

// The settings SPEED,PARITY,DATA,STOP never hold a ":", so the text is split
// at its LAST ":": everything before it is DEVICE (a device path may itself
// hold ":" or ","), everything after it must be exactly four fields parted
// by ",". SPEED is one of 300, 600, 1200, 2400, 4800, 9600, 19200, 38400,
// 57600, 115200; PARITY one of N, E, O, M, S; DATA 5 to 8; STOP 1 or 2 (any
// case). DEVICE is COM1 or COM2 (any case), or a path holding "/" ("./MODEM"
// for one in the working directory).
// Returns false and sets why (a short reason) when the text is unusable.
bool parseSerialSettings(std::string_view text, SerialSettings& result, std::string& why);

// Raw input and output, no flow control, CLOCAL (no carrier wait), HUPCL,
// and the speed, parity, data and stop bits of the device text.
void applyLineSettings(const SerialSettings& settings, termios& tio);

// How long the hang-up command may take when the program ends.
constexpr int kEndHangUpLimitMs = 500;

// The modem's port, held from the dial to the hang-up. While it is held the
// port carries the UUCP lock file, an exclusive flock and TIOCEXCL, so no
// other program that plays by the rules opens it, and this program opens no
// port that another program holds. While it is held, every end of the
// program hangs it up before the terminal is given back: an end that unwinds
// through the destructor, a fatal signal through an exit hook. The hang-up
// then sends "ATH" CR if the port takes it within kEndHangUpLimitMs, waits
// as long for it to leave, drops DTR, releases the locks and closes.
class SerialPort {
public:
    SerialPort() = default;
    // Hangs up when the port is still held (an end that unwinds).
    ~SerialPort();
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    // Takes the port and sets its line: the lock file first, then the port
    // opened for output, flock and TIOCEXCL. Returns "" or the notice that
    // names the device and the reason (in use, and by which process;
    // missing; permission denied, with the dialout hint; not a serial port;
    // an unusable device text). On a notice nothing is held.
    std::string open(std::string_view deviceText);
    // Writes every byte. Returns "" or the notice: a port that takes no byte
    // for writeTimeoutMs (a stuck modem) counts as failed, so a write never
    // hangs, and a signal that ends the program ends the wait at once.
    std::string write(std::string_view bytes);
    // Sends "ATH" CR, then gives the port back as at an end. Returns
    // "" or the notice of a hang-up command that could not be sent; the port
    // is given back all the same.
    std::string hangUp();
    bool isOpen() const { return static_cast<bool>(fd_); }

    // The hang-up of an end: "ATH" CR and its wait within kEndHangUpLimitMs,
    // then the port given back. Async-signal-safe: the exit hook runs it.
    void hangUpAtEnd() noexcept;

    int writeTimeoutMs = 10000;

private:
    // Drops DTR, lets go of TIOCEXCL and flock, closes (HUPCL drops the line
    // too) and removes the lock file. Async-signal-safe.
    void giveBack() noexcept;

    UniqueFd fd_;
    std::string device_;
    char lockPath_[4096] = {};
    int exitHook_ = -1;
};

}  // namespace brelquin
