// The modem's serial port, opened for output from a device specification
// DEVICE:SPEED,PARITY,DATA,STOP ("COM1:2400,n,8,1"). COM1 and COM2 are
// /dev/ttyS0 and /dev/ttyS1; a DEVICE holding "/" is a device path as it
// stands. No flow control, no wait for a carrier, never the controlling
// terminal. An unusable specification or port ends the program (failureEnd).
//
// Contents:
//   SerialSettings       the parts of a device specification
//   parseSerialSettings  text to SerialSettings, or false and the reason
//   applyLineSettings    the terminal settings for a specification
//   SerialPort           open, write all bytes, close
#pragma once

#include <termios.h>

#include <string>
#include <string_view>

#include "console/file_io.h"

namespace brelquin {

struct SerialSettings {
    std::string device;  // the path opened
    int speed = 0;
    char parity = 'N';   // N, E, O, M or S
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
bool parseSerialSettings(std::string_view text, SerialSettings& spec, std::string& why);

// Raw input and output, no flow control, CLOCAL (no carrier wait), HUPCL,
// and the speed, parity, data and stop bits of the device text.
void applyLineSettings(const SerialSettings& spec, termios& tio);

class SerialPort {
public:
    SerialPort() = default;
    // A port still open when the object goes is closed without a report.
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    // Opens the port for output and sets its line. A bad specification or a
    // port that cannot be opened or set ends the program with one line that
    // names the device and the reason.
    void open(std::string_view specification);
    // Writes every byte, or ends the program naming the device: a port that
    // takes no byte for writeTimeoutMs (a stuck modem) counts as failed, so
    // a write never hangs.
    void write(std::string_view bytes);
    void close();
    bool isOpen() const { return static_cast<bool>(fd_); }

    int writeTimeoutMs = 10000;

private:
    UniqueFd fd_;
    std::string device_;
};

}  // namespace brelquin
