// Start-up and the ends of the program, on the real binary in tmux.
#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "e2e/tmux_session.h"
#include "support/test_support.h"

namespace brelquin::test {
namespace {

// Checks what the program does with its configuration, the colour question, and the ways it can
// end. Tests write the configuration, or leave it out, before they start a session, because the
// program reads it at once and a bad one ends it before the question appears. With a good one, the
// question must be answered before the menu shows. The exit status is kept in a file in the
// working directory, so the tests that start several sessions in a loop delete it before each
// start.
const std::string kGoodConfig = demoConfiguration();

class StartupE2E : public ::testing::Test {
protected:
    TempWorkDir dir;

    std::unique_ptr<TmuxSession> start() {
        auto session = std::make_unique<TmuxSession>(dir.path(), BRELQUIN_BINARY);
        // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function that
        // returns void. The caller gets the session even when this check fails.
        EXPECT_TRUE(session->started());
        return session;
    }
    // Answers the colour question and waits for the main screen.
    void reachMenu(TmuxSession& s, const std::string& answer = "y") {
        // A fatal failure here returns from this helper only; the calling test carries on with its
        // next line.
        ASSERT_TRUE(s.reachMainScreen(answer)) << s.screenText();
    }
};

TEST_F(StartupE2E, MissingConfigurationEndsWithItsMessageAndStatus1) {
    auto s = start();
    EXPECT_EQ(s->exitStatus(), 1);
    EXPECT_TRUE(s->waitForText("Can't find your BRELQUIN.CFG file.  Ending program...")) << s->screenText();
    EXPECT_TRUE(s->terminalRestored());
}

TEST_F(StartupE2E, WrongVersionNameAndBoth) {
    struct Case {
        std::string config;
        std::string message;
    };
    // The third case has both name and version wrong and expects the version message, so the
    // version takes precedence. The last has the right name and version, and fails only because
    // its lines end in LF without CR.
    const Case cases[] = {
        {"BRELQUIN\r\nV3.1\r\nx\r\nx\r\nx\r\nx\r\nx\r\nx\r\n",
         "The Version # in your BRELQUIN.CFG file is not correct.  Ending Program..."},
        {"OTHERNAME\r\nV3.0\r\nx\r\nx\r\nx\r\nx\r\nx\r\nx\r\n",
         "The Program Name in your BRELQUIN.CFG file is not correct.  Ending Program..."},
        {"OTHERNAME\r\nV9\r\nx\r\nx\r\nx\r\nx\r\nx\r\nx\r\n",
         "The Version # in your BRELQUIN.CFG file is not correct.  Ending Program..."},
        {"BRELQUIN\nV3.0\nx\nx\nx\nx\nx\nx\n",
         "Input past end of file\nBRELQUIN.CFG has Unix line ends (LF); save it with CR LF: unix2dos BRELQUIN.CFG"},
    };
    for (const Case& c : cases) {
        // Without this, the status left by the case before could be read as this one's. On the
        // first pass there is nothing to remove, which is not an error.
        std::filesystem::remove(dir.path() / ".exit-status");
        writeFile(dir.path() / "BRELQUIN.CFG", c.config);
        auto s = start();
        EXPECT_EQ(s->exitStatus(), 1) << c.message;
        EXPECT_TRUE(s->waitForText(c.message)) << s->screenText();
        // The program must stop before it asks about colour.
        EXPECT_EQ(s->screenText().find("Would you prefer color"), std::string::npos);
        EXPECT_TRUE(s->terminalRestored());
    }
}

// The end line goes to standard error once the terminal is given back: none
// of the screen's output is in it, and standard output holds nothing.
TEST_F(StartupE2E, FailureLinesGoToStandardErrorAfterTheTerminalIsGivenBack) {
    struct Case {
        std::string config;  // empty: no configuration file
        std::string lines;
    };
    const Case cases[] = {
        {"", "Can't find your BRELQUIN.CFG file.  Ending program...\n"},
        {"BRELQUIN\nV3.0\nx\nx\n",
         "Input past end of file\n"
         "BRELQUIN.CFG has Unix line ends (LF); save it with CR LF: unix2dos BRELQUIN.CFG\n"},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(dir.path() / ".exit-status");
        // The first case needs the file to be absent; the second writes its own just below.
        std::filesystem::remove(dir.path() / "BRELQUIN.CFG");
        if (!c.config.empty()) writeFile(dir.path() / "BRELQUIN.CFG", c.config);
        // The redirections are part of the command, so the two streams land in files that can be
        // compared byte for byte.
        TmuxSession s(dir.path(), std::string(BRELQUIN_BINARY) + " >.stdout 2>.stderr");
        ASSERT_TRUE(s.started());
        EXPECT_EQ(s.exitStatus(), 1);
        EXPECT_TRUE(s.terminalRestored());
        // Equality, not a search: one stray escape sequence in the stream would fail the test.
        EXPECT_EQ(readFile(dir.path() / ".stderr"), c.lines);
        EXPECT_EQ(readFile(dir.path() / ".stdout"), "");
    }
}

TEST_F(StartupE2E, LowerCaseConfigurationNameOnDiskIsFound) {
    writeFile(dir.path() / "brelquin.cfg", kGoodConfig);
    auto s = start();
    // A rejected or missing configuration ends the program before this question, so seeing it
    // shows that the file was found and accepted.
    EXPECT_TRUE(s->waitForText("Would you prefer color <Y/N>:")) << s->screenText();
}

TEST_F(StartupE2E, ColourQuestionAsksAgainUntilYOrN) {
    writeFile(dir.path() / "BRELQUIN.CFG", kGoodConfig);
    auto s = start();
    ASSERT_TRUE(s->waitForText("Would you prefer color <Y/N>:")) << s->screenText();
    EXPECT_NE(s->row(1).find(" Brelquin V3.0"), std::string::npos);
    EXPECT_EQ(s->row(13).find("Would you prefer color <Y/N>:"), 22u);
    // Starting with y is not enough: both "yes" and "y,n" are refused, and the menu must not
    // appear until the plain "n" below.
    s->type("yes");
    s->key("Enter");
    s->type("y,n");
    s->key("Enter");
    ASSERT_TRUE(s->waitForText("Redo from start")) << s->screenText();
    EXPECT_EQ(s->screenText().find("Quit Brelquin"), std::string::npos);
    s->type("n");
    s->key("Enter");
    ASSERT_TRUE(s->waitForText("Quit Brelquin")) << s->screenText();
}

TEST_F(StartupE2E, BarsOnRows1And25AndQuitGivesStatus0) {
    writeFile(dir.path() / "BRELQUIN.CFG", kGoodConfig);
    auto s = start();
    reachMenu(*s);
    EXPECT_EQ(s->row(1), "               Brelquin V3.0");
    EXPECT_EQ(s->row(25), " [ ANY KEY - NEXT RECORD ] [ Escape Quits during search ]");
    // Both bars are black on light grey.
    EXPECT_NE(s->rowWithColours(1).find("47m"), std::string::npos) << s->rowWithColours(1);
    // Tab from entry 1 goes to 31 and back to 26, "Quit Brelquin".
    for (int i = 0; i < 6; ++i) s->key("Tab");
    s->key("Enter");
    EXPECT_EQ(s->exitStatus(), 0);
    EXPECT_TRUE(s->terminalRestored());
}

TEST_F(StartupE2E, MonochromeAnswerReachesTheMenuToo) {
    writeFile(dir.path() / "BRELQUIN.CFG", kGoodConfig);
    auto s = start();
    // A capital N is accepted as well as the small letters used in the other tests.
    reachMenu(*s, "N");
    EXPECT_NE(s->row(4).find("Browse Records"), std::string::npos) << s->screenText();
}

TEST_F(StartupE2E, BreakKeysDoNothing) {
    writeFile(dir.path() / "BRELQUIN.CFG", kGoodConfig);
    auto s = start();
    ASSERT_TRUE(s->waitForText("Would you prefer color <Y/N>:"));
    // In a terminal's usual mode these three keys would interrupt, quit and suspend the program.
    // Here they must neither end it nor spoil the answer typed after them.
    s->key("C-c");
    s->key("C-\\\\");
    s->key("C-z");
    s->type("y");
    s->key("Enter");
    ASSERT_TRUE(s->waitForText("Quit Brelquin")) << s->screenText();
    s->key("C-c");
    // An empty result after 300 ms means that no exit status appeared, so the program is still
    // running at the menu.
    EXPECT_FALSE(s->exitStatus(std::chrono::milliseconds(300)).has_value());
}

TEST_F(StartupE2E, TerminationSignalsGiveTheTerminalBack) {
    for (int sig : {SIGTERM, SIGHUP}) {
        std::filesystem::remove(dir.path() / ".exit-status");
        writeFile(dir.path() / "BRELQUIN.CFG", kGoodConfig);
        auto s = start();
        reachMenu(*s);
        const std::string shellPid = s->panePid();
        // The -P option limits pkill to children of this pane's shell, so a brelquin running in
        // another session is not hit.
        runCommand("pkill -" + std::to_string(sig) + " -P " + shellPid + " brelquin");
        // The shell reports death by a signal as 128 plus its number: 143 for SIGTERM (15), 129
        // for SIGHUP (1).
        EXPECT_EQ(s->exitStatus(), 128 + sig);
        EXPECT_TRUE(s->terminalRestored()) << "signal " << sig;
    }
}

}  // namespace
}  // namespace brelquin::test
