// Searches from the menu on the real binary in tmux: the record view, the
// pause, Escape, the main screen afterwards, a disk report, a browse with the
// display and the pause off, and quitting.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/tmux_session.h"
#include "support/test_support.h"
#include "tools/userfile_gen.h"
#include "userfile/user_record.h"

namespace brelquin::test {
namespace {

// Runs the program against a small user file with known matches, steering it by keys and judging
// it by the text on its screen, its report and its exit status. The fixture brings a new session
// to the main screen, where the bar stands on entry 1; Space moves the bar forward and Tab
// backward, wrapping between 31 and 1. Key counts therefore depend on where the previous step left
// the bar. Tests wait for expected text before sending keys that depend on it, so that input stays
// in step with the program.
UserRecord user(const std::string& name, int level, const std::string& phone) {
    UserFields u;
    u.logonName = name;
    u.securityLevel = static_cast<std::int16_t>(level);
    u.phone = phone;
    u.lastLogon = "03-02-91";
    return buildRecord(u);
}

void writeUsers(const std::filesystem::path& path) {
    // Order and levels both matter to the expected results. Ann Brown is fifth, hence USER ID 5 in
    // the report; level 10 picks John, Bob and Mary, hence 3 matches; "smith" is found in John,
    // then inside Goldsmith, then in Mary.
    const std::vector<UserRecord> users = {
        user("John Smith", 10, "555-123-4567"), user("Jane Goldsmith", 20, "555-222-3333"),
        user("Bob Jones", 10, "555-444-5555"),  user("Mary Smith", 10, "555-666-7777"),
        user("Ann Brown", 5, "555-888-9999"),
    };
    writeUserFile(path.string(), users);
}

class SearchE2E : public ::testing::Test {
protected:
    TempWorkDir dir;
    // Declared after dir, so it is destroyed first and the session goes before its working
    // directory.
    std::unique_ptr<TmuxSession> s;

    void SetUp() override {
        // The configuration must be there before the session starts, since the program reads it at
        // start-up. The user file is needed only once a search begins.
        writeFile(dir.path() / "BRELQUIN.CFG", demoConfiguration());
        writeUsers(dir.path() / "VEDMORA.DAT");
        s = std::make_unique<TmuxSession>(dir.path(), BRELQUIN_BINARY);
        // A fatal failure in SetUp keeps the test body from running, so the tests can use s and
        // the menu without checking again.
        ASSERT_TRUE(s->started());
        ASSERT_TRUE(s->reachMainScreen()) << s->screenText();
    }

    bool see(const std::string& text) { return s->waitForText(text); }
};

TEST_F(SearchE2E, LastNameSearchShowsRecordsAndEscapeEndsIt) {
    s->keys("Space", 3);  // entry 4, by Last Name
    s->key("Enter");
    ASSERT_TRUE(see("Enter Users Last Name :")) << s->screenText();
    // Typed in lower case, but the search line shows it as SMITH; the match ignores case, as the
    // names are stored in mixed case.
    s->type("smith");
    s->key("Enter");
    ASSERT_TRUE(see("Searching VEDMORA.DAT by: Users Last Name SMITH")) << s->screenText();
    EXPECT_TRUE(see("Log-On Name: John Smith"));
    EXPECT_NE(s->screenText().find("Password   : ******"), std::string::npos) << s->screenText();
    EXPECT_EQ(s->screenText().find("SECRET"), std::string::npos);
    s->key("Space");
    ASSERT_TRUE(see("Log-On Name: Jane Goldsmith")) << s->screenText();
    s->key("Escape");
    ASSERT_TRUE(see("[ Last Search for: Users Last Name SMITH ]")) << s->screenText();
    // Mary Smith would match too, but Escape comes at the second record, so the count stops at 2.
    // The blank after the number keeps a count such as 20 from passing.
    EXPECT_TRUE(see("Matches: 2 ")) << s->screenText();
    EXPECT_TRUE(see("Quit Brelquin"));
}

TEST_F(SearchE2E, BrowseToDiskWithPauseOffWritesTheReport) {
    s->keys("Tab", 1);  // entry 31, Report Toggle
    s->key("Enter");
    ASSERT_TRUE(see("PRINTER")) << s->screenText();
    // The bar stays on the toggle after Enter, so a second Enter steps from PRINTER to DISK.
    s->key("Enter");
    ASSERT_TRUE(see("DISK")) << s->screenText();
    s->keys("Tab", 2);  // entry 29, Pause Toggle
    s->key("Enter");
    ASSERT_TRUE(see("[ Pause:OFF ]")) << s->screenText();
    s->keys("Space", 3);  // entry 1, Browse Records
    s->key("Enter");
    // With the pause off the browse needs no keys. This line marks its end, so the report is read
    // only after the wait for it.
    ASSERT_TRUE(see("[ Last Search for: Browse Records (All Records) ]")) << s->screenText();
    EXPECT_TRUE(see("Matches: 5 ")) << s->screenText();
    const std::string report = readFile(dir.path() / "REPORT.TXT");
    // rfind with position 0 can match only at the very start, so this checks that the report
    // begins with the search line.
    EXPECT_EQ(report.rfind("*** Searched by: Browse Records (All Records)\r\n", 0), 0u) << report;
    EXPECT_NE(report.find("  [ USER ID#: 5 ] [ FIRST ON: 01-15-91 ] [ LAST ON: 03-02-91 ]\r\n"), std::string::npos);
    EXPECT_NE(report.find("  [ NAME: Ann Brown ] [ LEVEL: 5 ] [ PASSWORD: ****** ]\r\n"), std::string::npos);
    EXPECT_EQ(report.find("SECRET"), std::string::npos);
}

TEST_F(SearchE2E, BrowseWithDisplayAndPauseOffThenQuit) {
    s->keys("Tab", 2);  // entry 30, Display Toggle
    s->key("Enter");
    ASSERT_TRUE(see("[ Display:OFF ]")) << s->screenText();
    s->key("Tab");  // entry 29, Pause Toggle
    s->key("Enter");
    ASSERT_TRUE(see("[ Pause:OFF ]")) << s->screenText();
    // From entry 29 the bar passes 30 and 31 and wraps to 1, Browse Records.
    s->keys("Space", 3);
    s->key("Enter");
    ASSERT_TRUE(see("Matches: 5 ")) << s->screenText();
    // The bar is back on entry 1; six tabs reach entry 26, Quit Brelquin.
    s->keys("Tab", 6);
    s->key("Enter");
    EXPECT_EQ(s->exitStatus(), 0);
    EXPECT_TRUE(s->terminalRestored());
    EXPECT_EQ(s->screenText().find("Quit Brelquin"), std::string::npos);
}

TEST_F(SearchE2E, LevelChangeLimitsTheBrowse) {
    s->keys("Tab", 5);  // entry 27, Change Levels
    s->key("Enter");
    ASSERT_TRUE(see("Enter User Level (0=ALL) :")) << s->screenText();
    s->type("10");
    s->key("Enter");
    ASSERT_TRUE(see("[ Using Level:10   ]")) << s->screenText();
    // Changing the level leaves the bar on 27: five steps go through 28, 29, 30 and 31 to 1.
    s->keys("Space", 5);  // back to entry 1
    s->key("Enter");
    ASSERT_TRUE(see("Searching VEDMORA.DAT by: Browse Records (Level 10 Users)")) << s->screenText();
    ASSERT_TRUE(see("Log-On Name: John Smith"));
    s->key("Space");
    ASSERT_TRUE(see("Log-On Name: Bob Jones")) << s->screenText();
    s->key("Space");
    ASSERT_TRUE(see("Log-On Name: Mary Smith")) << s->screenText();
    // No level 10 user follows Mary Smith, so this key ends the search without Escape.
    s->key("Space");
    ASSERT_TRUE(see("Matches: 3 ")) << s->screenText();
}

TEST_F(SearchE2E, MissingUserFileEndsTheProgramWithItsMessage) {
    // Removed while the program waits at the main screen, so the failure comes from starting the
    // browse and not from start-up.
    std::filesystem::remove(dir.path() / "VEDMORA.DAT");
    s->key("Enter");  // Browse Records
    EXPECT_EQ(s->exitStatus(), 1);
    EXPECT_TRUE(see("Can not find VEDMORA.DAT file, ending program...")) << s->screenText();
    EXPECT_TRUE(s->terminalRestored());
}

}  // namespace
}  // namespace brelquin::test
