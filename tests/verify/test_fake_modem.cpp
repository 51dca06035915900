// The demo's modem: fake_modem on a pseudo-terminal behind a link in the
// working directory, dialled through the verify bar as the program does.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "console/scripted_console.h"
#include "state/program_state.h"
#include "support/test_support.h"
#include "userfile/user_record.h"
#include "verify/verify_bar.h"

namespace brelquin {
namespace {

using namespace std::chrono_literals;

class FakeModem {
public:
    explicit FakeModem(const std::vector<std::string>& args) {
        int out[2];
        if (::pipe(out) != 0) throw std::runtime_error("pipe");
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(out[1], 1);
            ::close(out[0]);
            ::close(out[1]);
            std::vector<char*> argv{const_cast<char*>(BRELQUIN_FAKE_MODEM)};
            for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        // Its first line is the path of the terminal side, printed once it is ready.
        pollfd in{out[0], POLLIN, 0};
        char c;
        while (::poll(&in, 1, 5000) > 0 && ::read(out[0], &c, 1) == 1 && c != '\n') slavePath += c;
        ::close(out[0]);
    }
    ~FakeModem() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }

    // SIGTERM, then the exit status (-1 when it did not end within 5 s).
    int stop() {
        ::kill(pid_, SIGTERM);
        for (int i = 0; i < 500; ++i) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(10ms);
        }
        return -1;
    }

    std::string slavePath;

private:
    pid_t pid_ = -1;
};

// Waits (at most 5 s) until the file holds at least n bytes.
std::string waitForBytes(const std::string& name, std::size_t n) {
    std::string bytes;
    for (int i = 0; i < 500; ++i) {
        bytes = test::readFile(name);
        if (bytes.size() >= n) break;
        std::this_thread::sleep_for(10ms);
    }
    return bytes;
}

TEST(FakeModemTool, answersAtCommandsAndLogsTwoDialsThroughItsLink) {
    if (!std::filesystem::exists(BRELQUIN_FAKE_MODEM)) GTEST_SKIP() << "fake_modem is not built";
    test::TempWorkDir dir;
    FakeModem fake({"--link", "./MODEM", "--log", "modem.log", "--timeout", "60"});
    ASSERT_FALSE(fake.slavePath.empty());
    ASSERT_EQ(std::filesystem::read_symlink("MODEM"), fake.slavePath);

    // A Hayes modem answers a command line with OK.
    {
        const int port = ::open("MODEM", O_RDWR | O_NOCTTY | O_NONBLOCK);
        ASSERT_GE(port, 0);
        ASSERT_EQ(::write(port, "AT\r", 3), 3);
        std::string answer;
        pollfd in{port, POLLIN, 0};
        while (answer.size() < 4 && ::poll(&in, 1, 5000) > 0) {
            char buffer[64];
            const ssize_t n = ::read(port, buffer, sizeof buffer);
            if (n <= 0) break;
            answer.append(buffer, static_cast<std::size_t>(n));
        }
        EXPECT_EQ(answer, "OK\r\n");
        ::close(port);
    }

    ScriptedConsole console;
    ProgramState state;
    state.modemDevice = "./MODEM:2400";
    UserRecord record;
    setPString(record, field::phone, "555-123-4567");
    console.type("dn\r dy\ry\r q");
    runVerifyBar(record, state, console);

    const std::string expected = "AT\rATDT123-4567\rATH\rATDT1-555-123-4567\rATH\r";
    EXPECT_EQ(waitForBytes("modem.log", expected.size()), expected);
    EXPECT_EQ(fake.stop(), 0);
    EXPECT_FALSE(std::filesystem::is_symlink("MODEM")) << "the link is removed on SIGTERM";
}

}  // namespace
}  // namespace brelquin
