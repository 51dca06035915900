// The program on terminals other than a plain UTF-8 xterm, on the real binary
// in tmux: locales of other character sets (the bytes the terminal gets are
// read through tmux pipe-pane), a terminal that cannot move the cursor, a
// terminal that is too small, a suspension from outside and by Ctrl-Z, an
// Escape that comes together with the next key, and a terminal whose reset
// strings are long.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "e2e/tmux_session.h"
#include "support/test_support.h"
#include "userfile/user_record.h"

namespace brelquin::test {
namespace {

namespace fs = std::filesystem;

// A user whose texts hold what a caller could have typed into them: an
// escape sequence, a bell, shift-out, the 8-bit CSI and NEL, a letter with
// an accent and one outside Latin-1.
UserRecord hostileUser() {
    UserRecord r;
    setPString(r, field::logonName, "Jos\x82 \x1b]0;owned\x07\x0e\x9b\x85 \xe3 end");
    setPString(r, field::location, "QUILLBURY");
    setPString(r, field::phone, "555-123-4567");
    setPString(r, field::lastLogon, "03-02-91");
    setInt16(r, field::securityLevel, 10);
    return r;
}

void writeUserFile(const fs::path& path, const std::vector<UserRecord>& users) {
    std::string bytes;
    for (const auto& u : users) bytes.append(reinterpret_cast<const char*>(u.bytes.data()), kRecordSize);
    writeFile(path, bytes);
}

// A locale of the given character set, made with localedef under the build
// tree (never system-wide) and found through LOCPATH. Test processes may run
// at once: a lock keeps one making it while the others wait. Empty when it
// cannot be made, with the reason in `why`.
std::string makeLocale(const std::string& name, const std::string& charmap, std::string& why) {
    const fs::path dir = fs::path(BRELQUIN_LOCALE_DIR);
    std::error_code error;
    fs::create_directories(dir, error);
    const int lock = ::open((dir / ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (lock < 0 || ::flock(lock, LOCK_EX) != 0) {
        why = "cannot lock " + (dir / ".lock").string();
        if (lock >= 0) ::close(lock);
        return {};
    }
    if (!fs::exists(dir / name / "LC_CTYPE")) {
        const fs::path partial = dir / (name + ".part");
        fs::remove_all(partial, error);
        const std::string made = runCommand("localedef -c -i en_US -f " + charmap + " " + shellQuote(partial.string()) +
                                            " 2>&1; echo \"[$?]\"");
        if (fs::exists(partial / "LC_CTYPE")) {
            fs::rename(partial, dir / name, error);
        } else {
            why = "localedef cannot make " + name + " (is the locales package installed?): " + made;
        }
    }
    ::flock(lock, LOCK_UN);
    ::close(lock);
    const std::string codeset =
        runCommand("LOCPATH=" + shellQuote(dir.string()) + " LC_ALL=" + name + " locale charmap 2>/dev/null");
    if (codeset != charmap + "\n") {
        if (why.empty()) why = name + " does not load (its codeset reads " + codeset + ")";
        return {};
    }
    return "LOCPATH=" + shellQuote(dir.string()) + " LC_ALL=" + name + " LANG=" + name + " ";
}

// The bytes the terminal got with the escape sequences taken out (CSI
// sequences, character set choices, two-byte escapes), so that what is left
// is what was shown, and line ends and backspaces that moved the cursor.
std::string shownBytes(const std::string& sent) {
    std::string shown;
    for (std::size_t i = 0; i < sent.size(); ++i) {
        if (sent[i] != '\x1b' || i + 1 >= sent.size()) {
            shown.push_back(sent[i]);
            continue;
        }
        const char next = sent[i + 1];
        if (next == '[') {
            std::size_t end = i + 2;
            while (end < sent.size() && !(sent[end] >= 0x40 && sent[end] <= 0x7e)) ++end;
            i = end;
        } else if (next == '(' || next == ')') {
            i += 2;
        } else {
            i += 1;
        }
    }
    return shown;
}

class TerminalE2E : public ::testing::Test {
protected:
    TempWorkDir dir;
    std::unique_ptr<TmuxSession> s;

    void SetUp() override {
        writeFile(dir.path() / "BRELQUIN.CFG", demoConfiguration());
        writeUserFile(dir.path() / "VEDMORA.DAT", {hostileUser(), hostileUser()});
    }
    void start(const std::string& before = "", int width = 80, int height = 25) {
        s = std::make_unique<TmuxSession>(dir.path(), before + BRELQUIN_BINARY, width, height);
        ASSERT_TRUE(s->started());
    }
    // Everything the program sends from now on goes to a file too.
    fs::path recordOutput() {
        const fs::path file = dir.path() / ".sent";
        s->tmux("pipe-pane -t e2e -o " + shellQuote("cat >> " + shellQuote(file.string())));
        return file;
    }
    // Browse Records from the menu: the first record shows, then the pause.
    void browse() {
        s->key("Enter");
        ASSERT_TRUE(s->waitForText("Log-On Name:")) << s->screenText();
    }
    bool running() { return !s->exitStatus(std::chrono::milliseconds(300)).has_value(); }
    void browseInLocale(const std::string& name, const std::string& charmap, std::string& bytes);
    std::string mainScreenRow3;
    // Sends a signal to the program (the wrapper shell's child).
    void signalProgram(const std::string& signal) {
        runCommand("pkill -" + signal + " -P " + s->panePid() + " brelquin");
    }
};

// Nothing but text, line ends and backspaces is left once the sequences are
// out: no bell, no shift-out, no stray escape. For ISO-8859-1 the C1 range
// 128 to 159 counts as controls too.
void expectNoControlBytes(const std::string& sent, bool c1IsControl) {
    for (const char* string : {"\x1b]", "\x1bP", "\x1b^", "\x1b_"}) {
        EXPECT_EQ(sent.find(string), std::string::npos) << "a string control was sent";
    }
    const std::string shown = shownBytes(sent);
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const auto b = static_cast<unsigned char>(shown[i]);
        const bool control =
            (b < 32 && b != '\r' && b != '\n' && b != '\b') || b == 127 || (c1IsControl && b >= 128 && b < 160);
        EXPECT_FALSE(control) << "byte " << int(b) << " at " << i;
    }
}

// In a locale made for the test: the main screen, then the first record of
// a browse. `bytes` gets every byte the terminal got; the test is skipped
// when the locale cannot be made.
void TerminalE2E::browseInLocale(const std::string& name, const std::string& charmap, std::string& bytes) {
    std::string why;
    const std::string locale = makeLocale(name, charmap, why);
    if (locale.empty()) {
        GTEST_SKIP() << why;
    }
    start(locale);
    const fs::path sent = recordOutput();
    if (!s->reachMainScreen()) {
        ADD_FAILURE() << "no main screen: " << s->screenText();
        return;
    }
    mainScreenRow3 = s->row(3);
    browse();
    bytes = readFile(sent);
}

TEST_F(TerminalE2E, Latin1LocaleDrawsTheFrameWithLineDrawingAndSendsNoControls) {
    std::string bytes;
    browseInLocale("en_US.ISO-8859-1", "ISO-8859-1", bytes);
    if (IsSkipped() || HasFailure()) return;
    // tmux keeps a line-drawing cell as its letter: l corner, q line, k corner.
    EXPECT_EQ(mainScreenRow3, "l" + std::string(78, 'q') + "k");
    EXPECT_NE(bytes.find("\x1b(0"), std::string::npos) << "the line-drawing set was never chosen";
    EXPECT_EQ(bytes.find("\xe2\x95"), std::string::npos) << "UTF-8 box characters were sent";
    expectNoControlBytes(bytes, true);
    // The user's name: e acute as the Latin-1 byte, pi and the glyphs of the
    // controls (arrow, bullet, notes) as "?".
    // The cent sign and a grave (bytes 155 and 133) are Latin-1 letters too.
    EXPECT_NE(shownBytes(bytes).find("Jos\xe9 ?]0;owned??\xa2\xe0 ? end"), std::string::npos);
}

TEST_F(TerminalE2E, Cp437LocaleSendsTheCodePageBytesAndNoControls) {
    std::string bytes;
    browseInLocale("en_US.IBM437", "IBM437", bytes);
    if (IsSkipped() || HasFailure()) return;
    const std::string shown = shownBytes(bytes);
    // The frame's corners and lines are the code page's own line bytes (a run
    // of lines may come as one and a repeat count).
    EXPECT_TRUE(std::regex_search(shown, std::regex("\xc9\xcd+\xbb"))) << "no top of the frame";
    EXPECT_NE(shown.find("\xba"), std::string::npos);
    EXPECT_EQ(bytes.find("\xe2\x95"), std::string::npos) << "UTF-8 box characters were sent";
    expectNoControlBytes(bytes, false);
    // ESC shows as its arrow's stand-in "<", the bell as the bullet byte,
    // shift-out as "*"; the code page's own letters (e acute, cent, a grave,
    // pi) as their bytes.
    EXPECT_NE(shown.find("Jos\x82 <]0;owned\xf9*\x9b\x85 \xe3 end"), std::string::npos);
}

// A terminal the program cannot drive is refused with one line that says why,
// before anything is drawn.
TEST_F(TerminalE2E, TerminalsItCannotUseAreRefusedWithTheReason) {
    struct Case {
        const char* environment;  // as given to env(1)
        const char* line;
    };
    const Case cases[] = {
        {"TERM=dumb", "brelquin: cannot use TERM=dumb: it cannot move the cursor\n"},
        {"TERM=no-such-terminal",
         "brelquin: cannot use TERM=no-such-terminal: the terminfo database does not know it\n"},
        {"-u TERM", "brelquin: cannot use the terminal: TERM is not set\n"},
        {"TERM=", "brelquin: cannot use the terminal: TERM is not set\n"},
        // The name is outside input: its escape is never sent to the terminal.
        {"TERM=\"$(printf 'x\\033]0;t\\007')\"",
         "brelquin: cannot use TERM=x?]0;t?: the terminfo database does not know it\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.environment);
        // The status and line of the case before must not be taken for this one's.
        s.reset();
        fs::remove(dir.path() / ".exit-status");
        fs::remove(dir.path() / ".stderr");
        s = std::make_unique<TmuxSession>(dir.path(),
                                          std::string("env ") + c.environment + " " + BRELQUIN_BINARY + " 2>.stderr");
        ASSERT_TRUE(s->started());
        EXPECT_EQ(s->exitStatus(), 2);
        EXPECT_EQ(readFile(dir.path() / ".stderr"), c.line);
        EXPECT_EQ(s->screenText().find("Would you prefer color"), std::string::npos);
        EXPECT_TRUE(s->terminalRestored());
    }
}

TEST_F(TerminalE2E, KeysWhileTooSmallAreThrownAwayAndAResizeBackRedraws) {
    start();
    ASSERT_TRUE(s->reachMainScreen()) << s->screenText();
    s->tmux("resize-window -t e2e -x 70 -y 20");
    ASSERT_TRUE(s->waitForText("this one is 70 x 20")) << s->screenText();
    // Tab six times and ENTER would quit from the menu.
    s->keys("Tab", 6);
    s->key("Enter");
    EXPECT_TRUE(running());
    s->tmux("resize-window -t e2e -x 80 -y 25");
    ASSERT_TRUE(s->waitForText("Quit Brelquin")) << s->screenText();
    EXPECT_TRUE(running());
    EXPECT_EQ(s->screenText().find("needs a terminal"), std::string::npos);
    // Keys act again: the same keys quit now.
    s->keys("Tab", 6);
    s->key("Enter");
    EXPECT_EQ(s->exitStatus(), 0);
}

// A SIGSTOP from outside; meanwhile the terminal is put back into cooked
// mode and its screen cleared, as a shell would leave it.
TEST_F(TerminalE2E, ContinuedAfterAStopTheProgramTakesItsModeBackAndRedraws) {
    start();
    ASSERT_TRUE(s->reachMainScreen()) << s->screenText();
    const std::string tty = s->pane("#{pane_tty}");
    signalProgram("STOP");
    runCommand("stty -F " + tty + " sane; printf '\\033[H\\033[2Jstopped' > " + tty);
    ASSERT_TRUE(s->waitForText("stopped")) << s->screenText();
    EXPECT_NE(runCommand("stty -F " + tty + " -a").find(" icanon"), std::string::npos);

    signalProgram("CONT");
    ASSERT_TRUE(s->waitForText("Quit Brelquin")) << s->screenText();
    EXPECT_EQ(s->screenText().find("stopped"), std::string::npos) << s->screenText();
    EXPECT_NE(s->row(3).find("\xe2\x95\x94"), std::string::npos) << s->screenText();
    const std::string mode = runCommand("stty -F " + tty + " -a");
    EXPECT_NE(mode.find("-icanon"), std::string::npos) << mode;
    EXPECT_NE(mode.find("-echo "), std::string::npos) << mode;
    // Keys work as before: Tab six times and ENTER quit.
    s->keys("Tab", 6);
    s->key("Enter");
    EXPECT_EQ(s->exitStatus(), 0);
    EXPECT_TRUE(s->terminalRestored());
}

// Under a shell with job control, Ctrl-Z, or a SIGTSTP from outside, stops
// the program with the terminal given back first; the shell then goes on
// (status 128 + SIGTSTP).
TEST_F(TerminalE2E, CtrlZOrAStopSignalGivesTheTerminalBackAndStops) {
    const bool byKey[] = {true, false};
    for (const bool key : byKey) {
        SCOPED_TRACE(key ? "Ctrl-Z" : "SIGTSTP");
        start("set -m; ");
        ASSERT_TRUE(s->reachMainScreen()) << s->screenText();
        if (key) {
            s->key("C-z");
        } else {
            signalProgram("TSTP");
        }
        EXPECT_EQ(s->exitStatus(), 148);
        EXPECT_TRUE(s->terminalRestored());
        signalProgram("KILL");
        s.reset();
        fs::remove(dir.path() / ".exit-status");
        fs::remove(dir.path() / ".tty-after");
    }
}

// Over a slow link an Escape at the pause can come in the same read as the
// key after it; the Escape still ends the search.
TEST_F(TerminalE2E, EscapeThenAFastKeyAtThePauseEndsTheSearch) {
    start();
    ASSERT_TRUE(s->reachMainScreen()) << s->screenText();
    browse();
    s->tmux("send-keys -t e2e Escape Space");
    ASSERT_TRUE(s->waitForText("[ Last Search for: Browse Records (All Records) ]")) << s->screenText();
    EXPECT_TRUE(s->waitForText("Matches: 1 ")) << s->screenText();
}

// Users whose forms differ from one to the next in texts of every length and
// in numbers, so that each step at the pause rewrites runs of cells here and
// there on the form.
std::vector<UserRecord> variedUsers() {
    const char* const names[] = {"ANN LEE", "WILLIAM VANDERBILT-MONTGOM", "BO", "MARIA DE LOS ANGELES RUIZ",
                                 "TED",     "CHRISTOPHER O'DONNELL"};
    const char* const places[] = {"ELKSTONE", "12 MILL ROAD, DUNMORE", "X", "GRAYPORT", "ASHFORD FALLS", "Y"};
    std::vector<UserRecord> users;
    for (int k = 0; k < 6; ++k) {
        UserRecord r;
        setPString(r, field::logonName, names[k]);
        setPString(r, field::location, places[k]);
        setPString(r, field::phone, k % 2 ? "212-829-3112" : "800-705-2711");
        setPString(r, field::lastLogon, k % 2 ? "03-21-10" : "11-02-94");
        setPString(r, field::birthdate, k % 3 ? "01-07-89" : "12-30-41");
        setInt16(r, field::securityLevel, static_cast<std::int16_t>(k % 2 ? 100 : 5));
        setInt16(r, field::timesOn, static_cast<std::int16_t>(k * 1234 % 9999));
        setInt32(r, field::uploads, k * 37);
        setInt32(r, field::downloads, k % 2 ? 191 : 4);
        setInt32(r, field::downloadKTotal, k * 16617);
        users.push_back(r);
    }
    return users;
}

// The screens read the same on every kind of terminal the program may meet:
// the frames are made of each terminal's own cursor moves, colours and modes
// (column addresses or none, 256, 16, 8 colours or none, a corner that wraps
// at once), and tmux, a real terminal, shows what they draw. The main screen
// and each record stepped through at the pause are compared, as text, with
// what the program shows on xterm.
TEST_F(TerminalE2E, EveryKindOfTerminalShowsTheSameScreens) {
    writeUserFile(dir.path() / "VEDMORA.DAT", variedUsers());
    const auto withoutClock = [](const std::string& text) {
        return std::regex_replace(text, std::regex("[ 0-9]{2}:[0-9]{2}:[0-9]{2} [AP]M"), "hh:mm:ss XM");
    };
    const auto screens = [&](const std::string& terminal) {
        std::vector<std::string> seen;
        start("TERM=" + terminal + " ");
        if (!s->reachMainScreen()) return seen;
        seen.push_back(withoutClock(s->screenText()));
        s->key("Enter");  // Browse Records, with the pause
        for (int user = 1; user <= 6; ++user) {
            if (!s->waitForText("User Number: " + std::to_string(user) + " ")) break;
            // The step is one frame: once the number shows, the rest is there.
            seen.push_back(s->screenText());
            s->key("Space");
        }
        s.reset();
        return seen;
    };
    const std::vector<std::string> expected = screens("xterm-256color");
    ASSERT_EQ(expected.size(), 7u) << (expected.empty() ? "" : expected.back());
    for (const char* terminal : {"xterm", "xterm-mono", "linux", "screen", "tmux-256color", "vt100", "vt220", "ansi"}) {
        SCOPED_TRACE(terminal);
        const std::vector<std::string> seen = screens(terminal);
        ASSERT_EQ(seen.size(), expected.size()) << (seen.empty() ? "" : seen.back());
        for (std::size_t i = 0; i < seen.size(); ++i) {
            EXPECT_EQ(seen[i], expected[i]) << "screen " << i;
        }
    }
}

// A terminal without an alternate screen (the Linux console, vt100, ansi)
// keeps what was last drawn once the program has ended: the quit and an end
// by SIGTERM or SIGHUP leave it blank, and a fatal end or the failure of a
// file leaves only its message, never the main screen, a user's form or the
// bottom bar under the shell's next lines.
TEST_F(TerminalE2E, WithoutAnAlternateScreenTheEndLeavesTheLastScreenDrawn) {
    enum class End { quit, userFileMissing, reportIsDirectory, terminated, hungUp };
    struct Case {
        const char* terminal;
        End end;
        int status;
        const char* shown;  // the one line left besides the wrapper's "[exit N]"
    };
    const Case cases[] = {
        {"linux", End::quit, 0, ""},
        {"vt100", End::quit, 0, ""},
        {"ansi", End::quit, 0, ""},
        {"linux", End::userFileMissing, 1, "Can not find VEDMORA.DAT file, ending program..."},
        {"vt100", End::userFileMissing, 1, "Can not find VEDMORA.DAT file, ending program..."},
        {"linux", End::reportIsDirectory, 1, "REPORT.TXT: Is a directory"},
        {"vt100", End::reportIsDirectory, 1, "REPORT.TXT: Is a directory"},
        {"linux", End::terminated, 128 + SIGTERM, ""},
        {"vt100", End::terminated, 128 + SIGTERM, ""},
        {"vt100", End::hungUp, 128 + SIGHUP, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.terminal) + ", end " + std::to_string(static_cast<int>(c.end)));
        fs::remove(dir.path() / ".exit-status");
        fs::remove_all(dir.path() / "REPORT.TXT");
        writeUserFile(dir.path() / "VEDMORA.DAT", {hostileUser()});
        start("TERM=" + std::string(c.terminal) + " ");
        ASSERT_TRUE(s->reachMainScreen()) << s->screenText();
        switch (c.end) {
            case End::quit:
                s->keys("Tab", 6);
                s->key("Enter");
                break;
            case End::userFileMissing:
                fs::remove(dir.path() / "VEDMORA.DAT");
                s->key("Enter");
                break;
            case End::reportIsDirectory:
                // the report to disk (the toggle twice), then Browse Records
                fs::create_directory(dir.path() / "REPORT.TXT");
                s->key("Tab");
                s->keys("Enter", 2);
                ASSERT_TRUE(s->waitForText("DISK")) << s->screenText();
                s->key("Space");
                s->key("Enter");
                break;
            case End::terminated:
            case End::hungUp:
                browse();
                signalProgram(c.end == End::terminated ? "TERM" : "HUP");
                break;
        }
        ASSERT_EQ(s->exitStatus(), c.status) << s->screenText();
        std::vector<std::string> left;
        for (const std::string& row : s->screen()) {
            if (row.find_first_not_of(' ') != std::string::npos) left.push_back(row);
        }
        std::vector<std::string> expected;
        if (*c.shown != '\0') expected.push_back(c.shown);
        expected.push_back("[exit " + std::to_string(c.status) + "]");
        EXPECT_EQ(left, expected) << s->screenText();
        s.reset();
    }
}

// A terminal of the test's own: xterm's entry with the given capabilities in
// its place, compiled by tic into `dir`. Returns what runs the program on it,
// or empty with the reason in `why`.
std::string makeTerminal(const fs::path& dir, const std::string& name, const std::string& capabilities,
                         std::string& why) {
    fs::create_directories(dir);
    const fs::path source = dir / (name + ".src");
    writeFile(source, name + ",\n\t" + capabilities + ",\n\tuse=xterm-256color,\n");
    const std::string made = runCommand("tic -x -o " + shellQuote(dir.string()) + " " + shellQuote(source.string()) +
                                        " 2>&1; echo \"[$?]\"");
    if (made.find("[0]\n") == std::string::npos) {
        why = "tic cannot make " + name + ": " + made;
        return {};
    }
    return "TERMINFO=" + shellQuote(dir.string()) + " TERM=" + name + " ";
}

// Ended by a fatal signal, the program gives the terminal back with the whole
// of the terminal's own reset strings however long they are, and with the
// common ones when they are past all reason: never with a sequence cut short,
// which would leave the terminal on the alternate screen or half-way into an
// escape sequence.
TEST_F(TerminalE2E, AFatalSignalResetsATerminalWithLongStringsWhole) {
    // A harmless sequence the program never sends by itself (attributes off).
    const auto padding = [](int times) {
        std::string sent;
        for (int i = 0; i < times; ++i) sent += "\x1b[0;0;0m";
        return sent;
    };
    // In terminfo's own notation, the same.
    const auto paddingEntry = [](int times) {
        std::string entry;
        for (int i = 0; i < times; ++i) entry += "\\E[0;0;0m";
        return entry;
    };
    struct Case {
        const char* name;
        int paddings;      // in front of rmcup's own sequence
        std::string sent;  // the reset the terminal must get
    };
    const Case cases[] = {
        // 139 bytes in all: cut at 128, the cursor would stay hidden, with
        // half of cnorm's sequence sent.
        {"brelquin-longreset", 14, padding(14) + "\x1b[?1049l" + "\x1b(B\x1b[m" + "\x1b[?12l\x1b[?25h"},
        // Over a kilobyte of rmcup.
        {"brelquin-hugereset", 130, "\x1b[?1049l\x1b[0m\x1b[?25h"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s.reset();
        fs::remove(dir.path() / ".exit-status");
        fs::remove(dir.path() / ".sent");
        std::string why;
        const std::string terminal = makeTerminal(
            dir.path() / "terminfo", c.name,
            "rmcup=" + paddingEntry(c.paddings) + "\\E[?1049l, sgr0=\\E(B\\E[m, cnorm=\\E[?12l\\E[?25h", why);
        ASSERT_FALSE(terminal.empty()) << why;
        start(terminal);
        const fs::path sent = recordOutput();
        ASSERT_TRUE(s->reachMainScreen()) << s->screenText();
        ASSERT_EQ(s->pane("#{alternate_on}"), "1");
        signalProgram("SEGV");
        EXPECT_EQ(s->exitStatus(), 128 + SIGSEGV);
        EXPECT_TRUE(s->terminalRestored());
        ASSERT_TRUE(s->waitForText("[exit ")) << s->screenText();
        const std::string bytes = readFile(sent);
        EXPECT_NE(bytes.find(c.sent), std::string::npos) << "the reset was not sent whole";
        if (c.sent.find(padding(1)) == std::string::npos) {
            EXPECT_EQ(bytes.find(padding(1)), std::string::npos) << "a part of the terminal's own reset was sent";
        }
    }
}

}  // namespace
}  // namespace brelquin::test
