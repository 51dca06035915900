// Drives the real program in a real terminal: a tmux server of its own
// (private socket), one 80 x 25 window running the program in a working
// directory, keys sent with send-keys, the screen read with capture-pane.
// Every wait has a deadline, so a test that does not see what it expects
// fails instead of hanging; the server is killed when the session ends.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace brelquin::test {

inline std::string shellQuote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

// Runs a command and returns what it printed.
inline std::string runCommand(const std::string& command) {
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return output;
    }
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        output.append(buffer, n);
    }
    ::pclose(pipe);
    return output;
}

// A BRELQUIN.CFG whose files all live in the working directory.
inline std::string demoConfiguration(const std::string& modemDevice = "/dev/null:2400") {
    return "BRELQUIN\r\nV3.0\r\nx\r\nx\r\n" + modemDevice + "\r\nREPORT.TXT\r\nVERIFY.LOG\r\nQUESTION.LOG\r\n";
}

class TmuxSession {
public:
    // Starts `program` in `workDir` inside an 80 x 25 (or given size) window.
    // When the program ends, the wrapper records its exit status and the
    // terminal settings (stty -g) before and after, and keeps the pane open.
    TmuxSession(const std::filesystem::path& workDir, const std::string& program, int width = 80, int height = 25)
        : workDir_(workDir) {
        static int counter = 0;
        socket_ = "brelquin-e2e-" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
        const std::string wrapper = "stty -g > .tty-before; " + program +
                                    "; s=$?; stty -g > .tty-after; echo \"[exit $s]\"; echo $s > .exit-status; "
                                    "exec sleep 600";
        const std::string command = "tmux -L " + socket_ + " -f /dev/null new-session -d -s e2e -x " +
                                    std::to_string(width) + " -y " + std::to_string(height) + " -c " +
                                    shellQuote(workDir.string()) + " " + shellQuote("TERM=xterm-256color; " + wrapper);
        const int rc = std::system(("env -u TMUX TERM=xterm-256color " + command).c_str());
        started_ = rc == 0;
        if (started_) {
            tmux("set-option -g status off");
            tmux("resize-window -t e2e -x " + std::to_string(width) + " -y " + std::to_string(height));
        }
    }

    // Whatever still runs in the pane is killed outright before the server
    // goes. Closing the terminal would send it SIGHUP, and a program built
    // with LeakSanitizer then checks for leaks while its shell dies: the
    // kernel's SIGCONT to the orphaned process group cancels the stop that
    // the leak checker waits for, and the program spins for good, long after
    // the test, loading the machine for every test that follows.
    ~TmuxSession() {
        if (started_) {
            const std::string leader = pane("#{pane_pid}");
            if (!leader.empty() && leader.find_first_not_of("0123456789") == std::string::npos) {
                runCommand("pkill -KILL -s " + leader + " >/dev/null 2>&1");
            }
        }
        std::system(("tmux -L " + socket_ + " kill-server >/dev/null 2>&1").c_str());
    }

    TmuxSession(const TmuxSession&) = delete;
    TmuxSession& operator=(const TmuxSession&) = delete;

    bool started() const { return started_; }

    std::string tmux(const std::string& arguments) {
        return runCommand("tmux -L " + socket_ + " " + arguments + " 2>&1");
    }

    // Literal text, each character a key.
    void type(const std::string& text) { tmux("send-keys -t e2e -l " + shellQuote(text)); }
    // Named keys: Enter, Escape, Tab, Space, BSpace, F1, Up, ...
    void key(const std::string& name) { tmux("send-keys -t e2e " + name); }
    void keys(const std::string& name, int times) {
        for (int i = 0; i < times; ++i) key(name);
    }

    // The screen as text, one string per row.
    std::vector<std::string> screen() {
        std::vector<std::string> rows;
        std::istringstream lines(tmux("capture-pane -p -t e2e"));
        std::string line;
        while (std::getline(lines, line)) {
            rows.push_back(line);
        }
        return rows;
    }
    std::string screenText() {
        std::string all;
        for (const auto& r : screen()) {
            all += r + "\n";
        }
        return all;
    }
    // Row 1 to 25 as text (may be shorter than 80: capture-pane drops trailing blanks).
    std::string row(int n) {
        const auto rows = screen();
        return n >= 1 && n <= static_cast<int>(rows.size()) ? rows[n - 1] : std::string();
    }
    // The row with its colours as escape sequences (capture-pane -e).
    std::string rowWithColours(int n) {
        std::istringstream lines(tmux("capture-pane -p -e -t e2e"));
        std::string line;
        for (int i = 1; std::getline(lines, line); ++i) {
            if (i == n) return line;
        }
        return {};
    }

    // Waits until the predicate holds on the screen text, at most `timeout`.
    bool waitFor(const std::function<bool(const std::string&)>& holds,
                 std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            if (holds(screenText())) return true;
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
    }
    bool waitForText(const std::string& text, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        return waitFor([&](const std::string& s) { return s.find(text) != std::string::npos; }, timeout);
    }

    // The program's exit status once it has ended, waiting at most `timeout`.
    std::optional<int> exitStatus(std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        const auto file = workDir_ / ".exit-status";
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!std::filesystem::exists(file) || std::filesystem::file_size(file) == 0) {
            if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
        std::ifstream in(file);
        int status = -1;
        in >> status;
        return status;
    }

    // After the program ended: were the terminal settings given back as they were?
    bool terminalRestored() {
        std::ifstream before(workDir_ / ".tty-before"), after(workDir_ / ".tty-after");
        std::string b, a;
        std::getline(before, b);
        std::getline(after, a);
        return !b.empty() && a == b && pane("#{alternate_on}") == "0" && pane("#{cursor_flag}") == "1";
    }

    // A pane format value, such as #{alternate_on}.
    std::string pane(const std::string& format) {
        std::string value = tmux("display-message -p -t e2e " + shellQuote(format));
        while (!value.empty() && (value.back() == '\n' || value.back() == '\r')) value.pop_back();
        return value;
    }

    // The pid of the shell that runs the program inside the pane.
    std::string panePid() { return pane("#{pane_pid}"); }

    // Answers the colour question and waits for the main screen.
    bool reachMainScreen(const std::string& answer = "y") {
        if (!waitForText("Would you prefer color <Y/N>:")) return false;
        type(answer);
        key("Enter");
        return waitForText("Quit Brelquin");
    }

private:
    std::filesystem::path workDir_;
    std::string socket_;
    bool started_ = false;
};

}  // namespace brelquin::test
