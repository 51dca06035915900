/*
 * Drives the verify bar from scripted keys and checks what reaches the modem, the screen and the
 * log files. The first tests take the pure functions alone: building the number, recognising
 * emergency numbers, filtering characters and fitting a notice on a row. The fixtures then run
 * runVerifyBar against a pseudo-terminal and look at the screen and the line at each wait for a
 * key, because the dialling row and the open port exist only while the bar waits. Later fixtures
 * build on the same run to collect the notices shown when a port or a log cannot be used.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "console/scripted_console.h"
#include "state/program_state.h"
#include "support/test_support.h"
#include "test_pty.h"
#include "userfile/user_record.h"
#include "verify/port_lock.h"
#include "verify/verify_bar.h"

namespace brelquin {
namespace {

// Exactly 80 characters with its trailing blanks, since it is compared with a whole screen row.
const std::string kBar = "  <D>ial User  <A>dd User to Verify File  <P>ut User in Question File  <Q>uit   ";
const std::string kBlank(80, ' ');

using test::attrHex;

UserRecord recordWithPhone(std::string_view phoneText) {
    UserRecord record;
    setPString(record, field::phone, phoneText);
    return record;
}

using test::padded;

TEST(DialNumber, followsTheAnswersAndTheLastEightRuleOnTheStoredTextThenKeepsDiallingCharacters) {
    struct Case {
        const char* phone;
        bool longDistance;
        bool areaCode;
        const char* number;
    };
    // "555-123-4567" has twelve characters. Without the area code its last eight, "123-4567",
    // remain, and a long distance call puts "1-" in front; with the area code the whole text is
    // used. Eight characters stay whole, while "123456789" loses its first. The order matters in
    // "404-555-12x4": the last eight are "555-12x4", and only then does the x go, leaving
    // "555-124".
    const Case cases[] = {
        {"555-123-4567", false, false, "123-4567"},
        {"555-123-4567", true, true, "1-555-123-4567"},
        {"555-123-4567", true, false, "1-123-4567"},
        {"12345", false, false, "12345"},
        {"12345", true, false, "1-12345"},
        {"12345", true, true, "1-12345"},
        {"", false, false, ""},
        {"", true, true, "1-"},
        {"12345678", false, false, "12345678"},
        {"123456789", false, false, "23456789"},
        // The eight characters are counted on the stored text, letters and all.
        {"404-555-12x4", false, false, "555-124"},
        {"404-555-12x4", true, false, "1-555-124"},
        {"404-555-12x4", true, true, "1-404-555-124"},
        {"5;ATH\r2-3456", false, false, "2-3456"},
        {"555;1234\r", true, true, "1-5551234"},
        {"(404) 555.1234", true, true, "1-(404) 555.1234"},
        {"+44 20,*70#", false, false, " 20,*70#"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(buildDialNumber(c.phone, c.longDistance, c.areaCode), c.number)
            << c.phone << " " << c.longDistance << c.areaCode;
    }
}

// The digits must match as a whole, so "911-1234" and "0911" are ordinary numbers. One leading 1
// may be dropped: "1-911" gives 1911 and then 911. The number has to be tried with its 1 as well,
// because 112 would otherwise shrink to 12. "1-1-1" matches neither as 111 nor as 11.
TEST(EmergencyNumber, isRecognisedByItsDigitsWithOrWithoutALeadingOne) {
    const struct {
        const char* number;
        bool emergency;
    } cases[] = {
        {"911", true},       {"1-911", true},     {"9-1-1", true},      {"(9)1.1", true}, {"112", true},
        {"1-112", true},     {"999", true},       {"000", true},        {"110", true},    {"119", true},
        {"100", true},       {"101", true},       {"102", true},        {"108", true},    {"1911", true},
        {"911-1234", false}, {"555-0911", false}, {"1-555-911", false}, {"", false},      {"1-", false},
        {"11", false},       {"103", false},      {"0911", false},      {"*911", true},   {"1-1-1", false},
    };
    for (const auto& c : cases) EXPECT_EQ(isEmergencyNumber(c.number), c.emergency) << c.number;
}

TEST(DialableText, keepsOnlyDiallingCharacters) {
    EXPECT_EQ(dialableText("555-123-4567"), "555-123-4567");
    EXPECT_EQ(dialableText("+1 (555) 1.2,*#"), "+1 (555) 1.2,*#");
    // The semicolon, the letters and the carriage return go, so the text can neither end the
    // command nor add another; the digits on both sides close up to "52-3456".
    EXPECT_EQ(dialableText("5;ATH\r2-3456"), "52-3456");
    // The length 9 is given because the text holds a NUL byte, which would end a plain C string
    // after "1". The literal is cut into pieces so that the digits that follow are not read as
    // part of the escapes: "\x1b4" would be one escape.
    EXPECT_EQ(dialableText(std::string("1\0"
                                       "2\n3\x1b"
                                       "4\x82"
                                       "5",
                                       9)),
              "12345");
    EXPECT_EQ(dialableText("ATZ;ATDT911"), "911");
}

// The modem is a pseudo-terminal; the test reads what the program sent.
class Dialling : public ::testing::Test {
protected:
    void SetUp() override {
        state.colorMode = true;
        // The line settings are left out on purpose. The bar adds ",n,8,1" itself, as the notice
        // for an empty device shows further down.
        state.modemDevice = modem.path() + ":2400";
    }

    // Runs the bar with the keys given, watching each wait for a key (after
    // any watcher the test set).
    void runBar(const std::string& keys) {
        console.type(keys);
        // A watcher that the test has set is kept and called first, so fixtures can stack their
        // own on top of this one.
        console.onWait = [this, earlier = console.onWait] {
            if (earlier) earlier();
            // Only the first wait with the port open is recorded. received() takes the bytes off
            // the line, so what a test reads after the run is only what was sent after that
            // moment.
            if (modem.openByProgram() > 0 && sentWhileOpen.empty()) {
                sentWhileOpen = modem.received();
                row22WhileOpen = console.screen().rowText(22);
                attr22WhileOpen = console.screen().rowAttrHex(22);
                row21WhileOpen = console.screen().rowText(21);
                attr21WhileOpen = console.screen().rowAttrHex(21);
            }
        };
        runVerifyBar(record, state, console);
        // Together with ScriptExhausted, which is thrown when the keys run out, this pins the
        // number of keys: a question too few leaves keys over, and one too many runs the script
        // dry.
        EXPECT_EQ(console.keysLeft(), 0u);
    }

    test::PtyModem modem;
    test::WatchedConsole console;
    ProgramState state;
    UserRecord record = recordWithPhone("555-123-4567");
    std::string sentWhileOpen;
    std::string row22WhileOpen;
    std::string attr22WhileOpen;
    std::string row21WhileOpen;
    std::string attr21WhileOpen;
};

struct DialCase {
    const char* phone;
    const char* answers;  // the lines typed for the questions
    const char* number;   // dialled and shown
};

class DialAnswers : public Dialling, public ::testing::WithParamInterface<DialCase> {};

TEST_P(DialAnswers, sendExactlyTheDialAndHangUpCommands) {
    const DialCase& c = GetParam();
    record = recordWithPhone(c.phone);
    // The blank ends the wait on the dialling row, and q then leaves the bar.
    runBar(std::string("d") + c.answers + " q");

    EXPECT_EQ(sentWhileOpen, std::string("ATDT") + c.number + "\r") << "before the key, only the dial command";
    // The dial command was read during the wait, so only the hang-up is left on the line.
    EXPECT_EQ(modem.received(), "ATH\r");
    EXPECT_EQ(modem.openByProgram(), 0) << "the port is closed after the hang-up";
    EXPECT_EQ(row22WhileOpen,
              padded(std::string(" [ Dialing #: ") + c.number + " >>Pick up your phone and press the space bar ]"));
    EXPECT_EQ(attr22WhileOpen, attrHex("17"));
    // The dialling line is wiped after the hang-up, with the row left in the text colour.
    EXPECT_EQ(console.screen().rowText(22), kBlank);
    EXPECT_EQ(console.screen().rowAttrHex(22), attrHex("17"));
}

// The area code is asked for only after a yes to long distance, so "n" needs one answer and "y"
// two. In the last case "yes" and an empty line are refused before "y" counts, then an empty line
// and "no" before "n", which gives "1-123-4567".
INSTANTIATE_TEST_SUITE_P(
    Phones, DialAnswers,
    ::testing::Values(DialCase{"555-123-4567", "n\r", "123-4567"}, DialCase{"555-123-4567", "Y\rY\r", "1-555-123-4567"},
                      DialCase{"555-123-4567", "y\rn\r", "1-123-4567"}, DialCase{"12345", "N\r", "12345"},
                      DialCase{"12345", "y\rN\r", "1-12345"}, DialCase{"", "n\r", ""}, DialCase{"", "y\ry\r", "1-"},
                      // A caller's phone text cannot end the dial command or start another.
                      DialCase{"5;ATH\r2-3456", "n\r", "2-3456"}, DialCase{"555-1\r\nATZ;", "y\ry\r", "1-555-1"},
                      // Questions asked again until Y or N.
                      DialCase{"555-123-4567", "yes\r\ry\r\rno\rn\r", "1-123-4567"}));

TEST_F(Dialling, asksAgainOnTheSameRowWithoutClearingIt) {
    console.type(
        "d"
        "yes\r");
    // Stop at the second asking of the first question: the script runs dry.
    EXPECT_THROW(runVerifyBar(record, state, console), ScriptExhausted);
    // "yes" was echoed after the prompt; the prompt stands again over it
    // and the "s" of the longer answer is still visible behind it.
    EXPECT_EQ(console.screen().rowText(22), padded(" Is this a long distance number <Y/n>: yes"));
    // The hex text has two digits a cell, so the substring skips the first cell and covers the
    // next 41, up to the end of "yes" in column 41 counted from 0.
    EXPECT_EQ(console.screen().rowAttrHex(22).substr(2, 82), attrHex("17", 41));
    // Both questions come before the port is opened, so a session that ends at one of them has
    // sent nothing and holds no port.
    EXPECT_EQ(modem.openByProgram(), 0);
    EXPECT_EQ(modem.received(), "");
}

TEST_F(Dialling, theAreaCodeQuestionIsAskedAgainOnACleanedRow) {
    console.type(
        "d"
        "y\r"
        "yes\r");
    // Stop at the second asking of the second question: the script runs dry.
    EXPECT_THROW(runVerifyBar(record, state, console), ScriptExhausted);
    // Unlike the first question, row 22 is blanked before each asking, so
    // nothing of the earlier answer stays behind the prompt.
    EXPECT_EQ(console.screen().rowText(22), padded(" Include AREA CODE in the number <Y/n>: "));
    // The blanking also resets the colour, so the whole row can be compared here, not just the
    // cells under the prompt as for the first question.
    EXPECT_EQ(console.screen().rowAttrHex(22), attrHex("17"));
    EXPECT_EQ(modem.openByProgram(), 0);
    EXPECT_EQ(modem.received(), "");
}

TEST_F(Dialling, anyKeyEndsTheWaitAndASecondDialStartsAgain) {
    // Enter ends the first wait and x the second. Neither is taken as a command afterwards: the
    // keys that follow, d and q, are the next ones the bar acts on.
    runBar("dn\r\rdy\ry\rxq");
    EXPECT_EQ(sentWhileOpen, "ATDT123-4567\r");
    // The first dial command was read during its wait and is missing here. The ATH that follows it
    // comes before the second dial, so the two calls do not overlap.
    EXPECT_EQ(modem.received(), "ATH\rATDT1-555-123-4567\rATH\r");
    EXPECT_EQ(modem.openByProgram(), 0);
}

TEST_F(Dialling, keysOtherThanDAPQAreIgnored) {
    test::TempWorkDir dir;
    // Both logs get names, so an ignored key that was wrongly taken for A or P would leave a file
    // for the checks below to find.
    state.verifyLogName = "VERIFY.LOG";
    state.questionableLogName = "QUEST.LOG";
    console.pressExtended(scan::F1);
    console.pressExtended(scan::Up);
    console.press(Key{'\0', 'D'});  // an extended key whose code is a letter
    console.press(Key{'\0', 'a'});
    console.type(
        "\x1b"
        "x\r ");
    console.pressExtended(0x10);  // the scan code of the Q key
    // The capital letter works like the small one. That the run ends here, with no key left over,
    // shows that all the keys before it were swallowed.
    runBar("Q");
    EXPECT_EQ(modem.received(), "");
    EXPECT_FALSE(std::filesystem::exists("VERIFY.LOG"));
    EXPECT_FALSE(std::filesystem::exists("QUEST.LOG"));
}

struct BarColours {
    bool colorMode;
    const char* bar;
    const char* text;
};

class VerifyBarScreen : public Dialling, public ::testing::WithParamInterface<BarColours> {};

TEST_P(VerifyBarScreen, showsTheBarOnRow21AndBlanksItAtQ) {
    state.colorMode = GetParam().colorMode;
    std::string row21;
    std::string attr21;
    int attrWhileWaiting = -1;
    console.type("q");
    // Set directly and without runBar, whose watcher records rows only while a port is open; here
    // no port is opened at all.
    console.onWait = [&] {
        row21 = console.screen().rowText(21);
        attr21 = console.screen().rowAttrHex(21);
        attrWhileWaiting = console.attr();
    };
    runVerifyBar(record, state, console);

    EXPECT_EQ(row21, kBar);
    EXPECT_EQ(attr21, attrHex(GetParam().bar));
    // The table holds the colour as hex digits for the row checks, while attr() gives a number:
    // "17" read in base 16 is 23.
    EXPECT_EQ(attrWhileWaiting, std::stoi(GetParam().text, nullptr, 16));
    EXPECT_EQ(console.screen().rowText(21), kBlank);
    EXPECT_EQ(console.screen().rowAttrHex(21), attrHex(GetParam().text));
    // The colour current after Q is the text colour again, so later output does not come out in
    // the colour of the bar.
    EXPECT_EQ(console.attr(), std::stoi(GetParam().text, nullptr, 16));
}

TEST_P(VerifyBarScreen, promptsAndDiallingLineUseTheTextColour) {
    state.colorMode = GetParam().colorMode;
    runBar("dy\rn\r q");
    EXPECT_EQ(attr22WhileOpen, attrHex(GetParam().text));
    EXPECT_EQ(console.screen().rowAttrHex(22), attrHex(GetParam().text));
    // The bar stays on row 21 during the dialling.
    EXPECT_EQ(row21WhileOpen, kBar);
    EXPECT_EQ(attr21WhileOpen, attrHex(GetParam().bar));
}

// The bar's colour is the text colour with its two hex digits swapped, 17 to 71 and 07 to 70,
// which exchanges foreground and background.
INSTANTIATE_TEST_SUITE_P(Modes, VerifyBarScreen,
                         ::testing::Values(BarColours{true, "71", "17"}, BarColours{false, "70", "07"}));

// The bar keeps the session: a notice on row 22 until a key, then the bar
// takes its keys again.
class BarNotices : public Dialling {
protected:
    // Runs the bar with the keys; noticeRows gets row 22 at each key wait
    // that shows something other than a question or the dialling line (the
    // bar's own waits leave the row blank).
    void runWithNotices(const std::string& keys) {
        // Must be set before runBar is called, since runBar wraps the watcher it finds. Questions
        // and the dialling line also fill row 22 during a wait, so they are told apart by their
        // fixed text.
        console.onWait = [this] {
            const std::string row = console.screen().rowText(22);
            if (row != kBlank && row.find("<Y/n>") == std::string::npos &&
                row.find("[ Dialing #:") == std::string::npos) {
                noticeRows.push_back(row);
            }
        };
        runBar(keys);
    }
    std::vector<std::string> noticeRows;
    test::TempWorkDir dir;
};

struct PortNoticeCase {
    const char* modemDevice;  // "PTY" stands for the pseudo-terminal's path
    const char* notice;
};

class PortNotices : public BarNotices, public ::testing::WithParamInterface<PortNoticeCase> {};

TEST_P(PortNotices, namingTheDeviceAndTheReasonAndTheBarGoesOn) {
    test::writeFile("plain.txt", "");
    state.modemDevice = GetParam().modemDevice;
    // The x only dismisses the notice and does nothing else; the q after it still reaches the bar.
    runWithNotices(
        "dn\r"
        "x"
        "q");
    ASSERT_EQ(noticeRows.size(), 1u);
    // The expected row is built with noticeLine, so this test covers where the notice stands and
    // what it says; the cutting of long ones has its own test below.
    EXPECT_EQ(noticeRows[0], padded(std::string(" ") + noticeLine(GetParam().notice)));
    EXPECT_EQ(console.screen().rowText(22), kBlank);
    EXPECT_EQ(console.screen().rowText(21), kBlank) << "Q still leaves the bar";
    EXPECT_EQ(modem.received(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Ports, PortNotices,
    ::testing::Values(PortNoticeCase{"/nonexistent/modem:2400", "/nonexistent/modem: No such file or directory"},
                      PortNoticeCase{"./plain.txt:2400", "./plain.txt: not a serial port"},
                      PortNoticeCase{"",
                                     "modem device \",n,8,1\": no \":\" and speed after the device (e.g. COM1:2400)"}));

TEST_F(BarNotices, aPortLockedByAnotherProgramIsNotDialledAndTheBarIsOfferedAgain) {
    const std::string lock = "/run/lock/" + uucpLockName(modem.path());
    test::writeFile(lock, uucpLockText(1));  // init: a process that lives
    state.verifyLogName = "VERIFY.LOG";
    // The blank dismisses the notice, and the a that follows is a real command: the log entry
    // checked below proves that the bar works on after a refused port.
    runWithNotices(
        "dn\r"
        " "
        "a"
        "q");
    // Removed before the first assertion, because a failing one would leave the lock in the
    // system's directory.
    std::filesystem::remove(lock);
    ASSERT_EQ(noticeRows.size(), 1u);
    EXPECT_EQ(noticeRows[0], padded(" " + modem.path() + ": in use by process 1  (press a key)"));
    EXPECT_EQ(modem.received(), "");
    EXPECT_EQ(modem.openByProgram(), 0);
    EXPECT_NE(test::readFile("VERIFY.LOG").find("VERIFIED by PHONE"), std::string::npos) << "the bar goes on";
}

TEST_F(BarNotices, anEmergencyNumberIsNotDialled) {
    // The letters are dropped before the check, so the number is judged as it would be dialled.
    // The second round answers yes to long distance, which makes it 1-911.
    record = recordWithPhone("9x1x1");  // dialled as 911
    runWithNotices(
        "dn\r"
        " "
        "dy\rn\r"
        " "
        "q");
    ASSERT_EQ(noticeRows.size(), 2u);
    EXPECT_EQ(noticeRows[0], padded(" Not dialled: emergency number  (press a key)"));
    EXPECT_EQ(noticeRows[1], noticeRows[0]) << "1-911 as well";
    EXPECT_EQ(console.screen().rowText(22), kBlank);
    // Not even an ATH was sent, so the call was refused without the port being opened and hung up.
    // The missing lock file below agrees with that.
    EXPECT_EQ(modem.received(), "");
    EXPECT_FALSE(std::filesystem::exists("/run/lock/" + uucpLockName(modem.path())));
}

TEST_F(BarNotices, aLogThatCannotBeWrittenIsShownAndLeftAsItWas) {
    // /dev/full accepts an open and fails each write. The notice speaks of the kind of file and
    // not of a full device, so the log is refused before anything is written to it.
    std::filesystem::create_symlink("/dev/full", "FULL.LOG");
    std::filesystem::create_directory("LOGDIR");
    state.verifyLogName = "FULL.LOG";
    state.questionableLogName = "LOGDIR";
    runWithNotices(
        "a"
        " "
        "p"
        " "
        "q");
    ASSERT_EQ(noticeRows.size(), 2u);
    EXPECT_EQ(noticeRows[0], padded(" FULL.LOG: not a regular file  (press a key)"));
    EXPECT_EQ(noticeRows[1], padded(" LOGDIR: Is a directory  (press a key)"));
    // The link must still be a link: a log that cannot be used is not replaced by a new file.
    EXPECT_TRUE(std::filesystem::is_symlink("FULL.LOG"));
    EXPECT_TRUE(std::filesystem::is_empty("LOGDIR"));
}

TEST_F(BarNotices, aLogInAReadOnlyDirectoryIsShownAndNothingIsWritten) {
    if (!test::canRunUnprivileged()) GTEST_SKIP() << "no other user to run as";
    // The other user needs execute on the working directory to get to "ro". That directory can
    // then be read and entered but not written.
    std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_all | std::filesystem::perms::others_exec);
    std::filesystem::create_directory("ro");
    test::writeFile("ro/VERIFY.LOG", "EARLIER\r\n");
    std::filesystem::permissions("ro", std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec |
                                           std::filesystem::perms::others_read | std::filesystem::perms::others_exec);
    state.verifyLogName = "ro/VERIFY.LOG";
    state.questionableLogName = "ro/QUEST.LOG";
    // The whole session runs in the child, so the rows it collects exist only there. They come
    // back joined into one text, with "|" closing each row, and the parent then looks at the
    // files.
    const std::string rows = test::inChildProcess(
        [&] {
            runWithNotices(
                "a"
                " "
                "p"
                " "
                "q");
            std::string seen;
            for (const std::string& row : noticeRows) seen += row + "|";
            return seen;
        },
        true);
    EXPECT_EQ(rows, padded(" ro/VERIFY.LOG: Permission denied  (press a key)") + "|" +
                        padded(" ro/QUEST.LOG: Permission denied  (press a key)") + "|");
    EXPECT_EQ(test::readFile("ro/VERIFY.LOG"), "EARLIER\r\n");
    EXPECT_FALSE(std::filesystem::exists("ro/QUEST.LOG"));
}

TEST(NoticeLine, keepsTheReasonOfALongNotice) {
    // A short notice gets the hint about the key added to its end.
    EXPECT_EQ(noticeLine("X.LOG: Is a directory"), "X.LOG: Is a directory  (press a key)");
    const std::string longName = "/dev/serial/by-id/usb-Some_Maker_Some_Modem_0123456789-if00-port0";
    const std::string notice = longName + ": Permission denied - is your user in the dialout group?";
    const std::string line = noticeLine(notice);
    // With the blank that the bar puts in front, 79 characters fill the 80 columns of the row.
    EXPECT_EQ(line.size(), 79u);
    // The cut is made at the front, since the reason stands at the end and matters more than the
    // start of a long device name. The hint about the key is left off here, so the line ends with
    // the notice itself.
    EXPECT_TRUE(line.starts_with("..."));
    EXPECT_TRUE(line.ends_with("port0: Permission denied - is your user in the dialout group?"));
}

}  // namespace
}  // namespace brelquin
