// The modem's serial port, opened for output from a device specification
// DEVICE:SPEED,PARITY,DATA,STOP ("COM1:2400,n,8,1"). COM1 and COM2 are
// /dev/ttyS0 and /dev/ttyS1; a DEVICE holding "/" is a device path as it
// stands. No flow control, no wait for a carrier, never the controlling
// terminal. An unusable specification or port ends the program (failureEnd).
#pragma once

#include <string>
#include <string_view>

namespace brelquin {

struct SerialSpec {
    std::string device;  // the path opened
    int speed = 0;
    char parity = 'N';   // N, E, O, M or S
    int dataBits = 8;
    int stopBits = 1;
};

// nullopt-like failure: returns false and sets why when the text is unusable.
bool parseSerialSpec(std::string_view text, SerialSpec& spec, std::string& why);

class SerialPort {
public:
    SerialPort() = default;
    ~SerialPort();
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    void open(std::string_view specification);
    void write(std::string_view bytes);
    void close();
    bool isOpen() const { return fd_ >= 0; }

private:
    int fd_ = -1;
    std::string device_;
};

}  // namespace brelquin
