/*
 * Checks how a device text such as "COM1:2400,n,8,1" becomes an open serial line. The first tests
 * feed parseSerialSettings accepted and refused texts, and a later table hands its result to
 * applyLineSettings and reads the termios flags. The others drive SerialPort itself: refused
 * devices must give one notice and leave the port closed, while a pseudo-terminal shows the line
 * settings and the bytes sent. A port that was opened is given back by hangUp, which sends ATH
 * before it closes.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/test_support.h"
#include "test_pty.h"
#include "verify/port_lock.h"
#include "verify/serial_port.h"

namespace brelquin {
namespace {

struct GoodSpec {
    const char* text;
    const char* device;
    int speed;
    char parity;
    int dataBits;
    int stopBits;
};

class SerialSettingsAccepted : public ::testing::TestWithParam<GoodSpec> {};

TEST_P(SerialSettingsAccepted, givesDeviceAndLine) {
    const GoodSpec& c = GetParam();
    SerialSettings settings;
    std::string why;
    // Stops the case here on a refusal and prints the reason, since the fields compared below
    // would mean nothing.
    ASSERT_TRUE(parseSerialSettings(c.text, settings, why)) << why;
    EXPECT_EQ(settings.device, c.device);
    EXPECT_EQ(settings.speed, c.speed);
    EXPECT_EQ(settings.parity, c.parity);
    EXPECT_EQ(settings.dataBits, c.dataBits);
    EXPECT_EQ(settings.stopBits, c.stopBits);
}

// COM1 and COM2 are taken in either case and stand for ttyS0 and ttyS1; a text with a slash is
// used as the device path unchanged. The parity letter comes out in upper case, so "e" gives 'E'.
INSTANTIATE_TEST_SUITE_P(Specs, SerialSettingsAccepted,
                         ::testing::Values(GoodSpec{"COM1:2400,n,8,1", "/dev/ttyS0", 2400, 'N', 8, 1},
                                           GoodSpec{"com2:9600,n,8,1", "/dev/ttyS1", 9600, 'N', 8, 1},
                                           GoodSpec{"/dev/ttyUSB0:19200,n,8,1", "/dev/ttyUSB0", 19200, 'N', 8, 1},
                                           GoodSpec{"./MODEM:2400,n,8,1", "./MODEM", 2400, 'N', 8, 1},
                                           GoodSpec{"demo/run/MODEM:2400,n,8,1", "demo/run/MODEM", 2400, 'N', 8, 1},
                                           // A device path holding ":" itself: the settings follow the last one.
                                           GoodSpec{"/dev/serial/by-path/pci-0000:00:14.0-usb-0:1:1.0:115200,N,8,1",
                                                    "/dev/serial/by-path/pci-0000:00:14.0-usb-0:1:1.0", 115200, 'N', 8,
                                                    1},
                                           GoodSpec{"COM1:300,e,7,2", "/dev/ttyS0", 300, 'E', 7, 2},
                                           GoodSpec{"Com1:1200,O,8,1", "/dev/ttyS0", 1200, 'O', 8, 1}));

// reasonHolds is only a piece of the reason, so the rest of the wording can change without
// breaking the table.
struct BadSpec {
    const char* text;
    const char* reasonHolds;
};

class SerialSettingsRefused : public ::testing::TestWithParam<BadSpec> {};

TEST_P(SerialSettingsRefused, saysWhy) {
    const BadSpec& c = GetParam();
    SerialSettings settings;
    // A marker for the failure path: a refused text must leave the caller's settings alone.
    settings.device = "untouched";
    std::string why;
    EXPECT_FALSE(parseSerialSettings(c.text, settings, why));
    EXPECT_NE(why.find(c.reasonHolds), std::string::npos) << why;
    EXPECT_EQ(settings.device, "untouched");
}

// A bare name such as MODEM is refused, although "./MODEM" is accepted above: without a slash only
// the COM names count. "24OO" is written with the letter O, and 99999999999 does not fit in 32
// bits, so it must be refused and not wrapped to some other speed. Too many fields are refused
// like too few.
INSTANTIATE_TEST_SUITE_P(
    Specs, SerialSettingsRefused,
    ::testing::Values(
        BadSpec{",n,8,1", "no \":\""},  // an empty modemDevice
        BadSpec{":2400,n,8,1", "no device"}, BadSpec{"COM1,n,8,1", "no \":\""}, BadSpec{"COM1:,n,8,1", "no speed"},
        BadSpec{"COM1:2401,n,8,1", "speed \"2401\""}, BadSpec{"COM1:24OO,n,8,1", "speed \"24OO\""},
        BadSpec{"COM1:-2400,n,8,1", "speed"}, BadSpec{"COM1:99999999999,n,8,1", "speed"},
        BadSpec{"COM3:2400,n,8,1", "\"COM3\" is not COM1, COM2"},
        BadSpec{"MODEM:2400,n,8,1", "\"MODEM\" is not COM1, COM2"}, BadSpec{"COM1:2400,x,8,1", "parity \"x\""},
        BadSpec{"COM1:2400,n,9,1", "data bits \"9\""}, BadSpec{"COM1:2400,n,8,3", "stop bits \"3\""},
        BadSpec{"COM1:2400,n,8,1,n,8,1", "SPEED,PARITY,DATA,STOP"}, BadSpec{"COM1:2400", "SPEED,PARITY,DATA,STOP"}));

// Unlike the parser's table, this one compares the whole notice, since it is what the user gets to
// read.
struct OpenFault {
    const char* deviceText;
    const char* notice;
};

class SerialPortRefused : public ::testing::TestWithParam<OpenFault> {};

TEST_P(SerialPortRefused, givesOneNoticeNamingTheDeviceAndHoldsNothing) {
    test::TempWorkDir dir;
    test::writeFile("plain.txt", "not a port");
    std::filesystem::create_directory("folder");
    test::writeFile("VEDMORA.DAT", std::string(315, 'U'));
    // A link to the user file must be refused like the file itself, so comparing the name given is
    // not enough. The notice names the link as typed and then the file it leads to.
    std::filesystem::create_symlink("VEDMORA.DAT", "modem-link");
    SerialPort port;
    const std::string notice = port.open(GetParam().deviceText);
    EXPECT_EQ(notice, GetParam().notice);
    EXPECT_FALSE(port.isOpen());
    // The notice has to fit on one screen row, so it may hold no line break.
    EXPECT_EQ(notice.find('\n'), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Ports, SerialPortRefused,
    ::testing::Values(
        OpenFault{"/nonexistent/ttyX:2400,n,8,1", "/nonexistent/ttyX: No such file or directory"},
        OpenFault{",n,8,1", "modem device \",n,8,1\": no \":\" and speed after the device (e.g. COM1:2400)"},
        OpenFault{"./plain.txt:2400,n,8,1", "./plain.txt: not a serial port"},
        OpenFault{"./folder:2400,n,8,1", "./folder: Is a directory"},
        OpenFault{"./VEDMORA.DAT:2400,n,8,1", "./VEDMORA.DAT: is the user file VEDMORA.DAT, which is never written"},
        OpenFault{"./modem-link:2400,n,8,1", "./modem-link: is the user file VEDMORA.DAT, which is never written"}));

TEST(SerialPortRefused, aPortWithoutPermissionAsksAboutTheDialoutGroup) {
    // Root passes over permission bits, so the refusal can be seen only as another user.
    if (!test::canRunUnprivileged()) GTEST_SKIP() << "no other user to run as";
    test::PtyModem modem;
    // With no permission bits left, the open in the child fails with EACCES. The modem's own
    // descriptors were opened earlier and keep working.
    ASSERT_EQ(::chmod(modem.path().c_str(), 0), 0);
    const std::string notice = test::inChildProcess(
        [&] {
            SerialPort port;
            return port.open(modem.path() + ":2400,n,8,1");
        },
        true);
    EXPECT_EQ(notice, modem.path() + ": Permission denied - is your user in the dialout group?");
    // A failed open must not leave a lock on a port that nobody holds.
    EXPECT_FALSE(std::filesystem::exists("/run/lock/" + uucpLockName(modem.path())));
}

struct LineCase {
    const char* text;
    speed_t speed;
    tcflag_t size;
    tcflag_t parityBits;  // PARENB, PARODD, CMSPAR
    bool twoStops;
};

class SerialLineSettings : public ::testing::TestWithParam<LineCase> {};

TEST_P(SerialLineSettings, followTheDeviceTextAndAreRaw) {
    const LineCase& c = GetParam();
    SerialSettings settings;
    std::string why;
    ASSERT_TRUE(parseSerialSettings(c.text, settings, why)) << why;
    // Starts from the opposite of what is wanted: flow control, translation, echo, line mode,
    // parity and five data bits. The function has to clear old flags as well as set new ones; from
    // an empty termios a forgotten clear would not show.
    termios tio{};
    tio.c_iflag = IXON | IXOFF | ICRNL;
    tio.c_oflag = OPOST | ONLCR;
    tio.c_lflag = ECHO | ICANON | ISIG;
    tio.c_cflag = CRTSCTS | PARENB | CS5;
    applyLineSettings(settings, tio);
    EXPECT_EQ(::cfgetospeed(&tio), c.speed);
    EXPECT_EQ(::cfgetispeed(&tio), c.speed);
    // The size is a field under the CSIZE mask and not a set of single flags: on Linux the bits of
    // CS8 include those of CS6 and CS7. Only the masked value tells them apart.
    EXPECT_EQ(tio.c_cflag & CSIZE, c.size);
    // CMSPAR turns odd and even into mark and space: with PARODD the parity bit is fixed at 1
    // ("m"), without it at 0 ("s").
    EXPECT_EQ(tio.c_cflag & (PARENB | PARODD | CMSPAR), c.parityBits);
    EXPECT_EQ((tio.c_cflag & CSTOPB) != 0, c.twoStops);
    // CLOCAL makes the line ignore the carrier signal, so the port can be used before the modem
    // has a connection.
    EXPECT_NE(tio.c_cflag & CLOCAL, 0u);
    EXPECT_EQ(tio.c_cflag & CRTSCTS, 0u);
    EXPECT_EQ(tio.c_iflag & (IXON | IXOFF | ICRNL), 0u);
    EXPECT_EQ(tio.c_oflag, 0u);
    EXPECT_EQ(tio.c_lflag, 0u);
}

INSTANTIATE_TEST_SUITE_P(Lines, SerialLineSettings,
                         ::testing::Values(LineCase{"COM1:2400,n,8,1", B2400, CS8, 0, false},
                                           LineCase{"COM1:9600,e,7,2", B9600, CS7, PARENB, true},
                                           LineCase{"COM1:115200,o,8,1", B115200, CS8, PARENB | PARODD, false},
                                           LineCase{"COM1:300,s,7,1", B300, CS7, PARENB | CMSPAR, false},
                                           LineCase{"COM1:1200,m,6,1", B1200, CS6, PARENB | PARODD | CMSPAR, false}));

TEST(SerialPortOpen, setsTheLineOfTheDeviceAndSendsCrAlone) {
    test::PtyModem modem;
    SerialPort port;
    port.open(modem.path() + ":19200,n,8,1");
    ASSERT_TRUE(port.isOpen());

    // A pseudo-terminal keeps speed and flags (it forces 8 bits, no parity).
    termios tio{};
    // Read through the test's own descriptor. The settings belong to the terminal, so they show
    // there although the port set them through another one.
    ASSERT_EQ(::tcgetattr(modem.holder(), &tio), 0);
    EXPECT_EQ(::cfgetospeed(&tio), static_cast<speed_t>(B19200));
    EXPECT_NE(tio.c_cflag & CLOCAL, 0u);
    EXPECT_NE(tio.c_cflag & HUPCL, 0u) << "the line drops when the port is closed";
    EXPECT_EQ(tio.c_cflag & CRTSCTS, 0u);
    EXPECT_EQ(tio.c_iflag & (IXON | IXOFF), 0u);
    // With output processing off, the carriage return that ends a modem command arrives unchanged
    // and without a line feed.
    EXPECT_EQ(tio.c_oflag & OPOST, 0u);

    EXPECT_EQ(port.write("AT\r"), "");
    EXPECT_EQ(port.hangUp(), "");
    EXPECT_FALSE(port.isOpen());
    EXPECT_EQ(modem.openByProgram(), 0);
    // hangUp added its ATH behind the AT written by the test, and each command ends in a single
    // CR.
    EXPECT_EQ(modem.received(), "AT\rATH\r");
}

TEST(SerialPortOpen, neverBecomesTheControllingTerminal) {
    test::PtyModem modem;
    // Needs a child of its own: setsid fails in a process group leader, and it would cut the test
    // program off from its terminal.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // A new session has no controlling terminal: a tty opened without
        // O_NOCTTY would become it.
        if (::setsid() < 0) ::_exit(3);
        // An exception must not leave this block, or the child would go on running the test
        // framework as a second copy. It becomes exit code 2.
        try {
            SerialPort port;
            if (!port.open(modem.path() + ":2400,n,8,1").empty()) ::_exit(4);
            // /dev/tty opens only for a process that has a controlling terminal. The failed open
            // is thus the good result and gives 0; success means that the port became the terminal
            // and gives 1.
            const int tty = ::open("/dev/tty", O_RDWR | O_NOCTTY);
            port.hangUp();  // _exit runs no destructor
            ::_exit(tty < 0 ? 0 : 1);
        } catch (...) {
            ::_exit(2);
        }
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(SerialPortWrite, aModemThatTakesNoDataGivesANoticeInsteadOfHanging) {
    test::PtyModem modem;  // its other side is never read
    SerialPort port;
    // Shortened so that the test waits a tenth of a second for the timeout.
    port.writeTimeoutMs = 100;
    ASSERT_EQ(port.open(modem.path() + ":2400,n,8,1"), "");
    // 4 << 20 is 4194304 bytes, far more than a pseudo-terminal buffers, so the write gets stuck
    // partway with the reader idle.
    EXPECT_EQ(port.write(std::string(4 << 20, 'A')), modem.path() + ": the modem takes no data (timed out)");
    // The line is still full, so the hang-up command may not get through either and its result is
    // not checked. The port must be closed all the same.
    port.hangUp();
    EXPECT_FALSE(port.isOpen());
    EXPECT_EQ(modem.openByProgram(), 0);
}

}  // namespace
}  // namespace brelquin
