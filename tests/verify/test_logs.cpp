/*
 * Appends entries to log files in a temporary directory and compares the whole files byte for
 * byte. The expected text is put together from constants shared by both kinds of entry, which
 * differ in one line. Most tests call appendLogEntry directly; one sends keys through runVerifyBar
 * to reach it. The file names come from the program state and the date from the console's clock,
 * so tests change those between calls. Failures are judged by the returned text and, for an entry
 * that breaks off, by what is left in the file.
 */
#include <sys/resource.h>

#include <gtest/gtest.h>

#include <csignal>

#include <filesystem>
#include <string>

#include "console/scripted_console.h"
#include "output/sample_record.h"
#include "state/program_state.h"
#include "support/test_support.h"
#include "userfile/user_record.h"
#include "verify/logs.h"
#include "verify/verify_bar.h"

namespace brelquin {
namespace {

// The password's place stays empty, so the log must not give a password away.
const std::string kLines1To4 =
    "  [ USER ID#: 12 ] [ FIRST ON: 01-15-91 ] [ LAST ON: 03-02-91 ]\r\n"
    "  [ NAME: JOHN DOE ] [ LEVEL: 10 ] [ PASSWORD:  ]\r\n"
    "  [ PHONE #: 000-000-0000 ] [ BIRTH: 07-04-60 ] [ FAILED PASSWORD: 0 ]\r\n"
    "  [ FROM: ANYTOWN, USA ]\r\n";
const std::string kRule = "  ============================================================================\r\n";

std::string verifiedEntry(const std::string& date) {
    return kLines1To4 + "  [ VERIFIED by PHONE on :" + date + " <<<\r\n" + kRule;
}
std::string questionableEntry(const std::string& date) {
    return kLines1To4 + "  [ ADDED to QUESTIONABLE FILE on :" + date + " <<<\r\n" + kRule;
}

// GoogleTest builds a new fixture for each test, so no log exists at the start unless the test
// writes one.
class Logs : public ::testing::Test {
protected:
    // The sample record: user 12, JOHN DOE of ANYTOWN, with every field set
    // (fields the log does not show must not reach it).
    Logs() : record(test::sampleRecord()) {
        state.userNumber = 12;
        // Arbitrary non-zero counts; the first test checks that writing an entry leaves them
        // alone.
        state.matchCount = 3;
        state.reportLineCount = 26;
        state.verifyLogName = "VERIFY.LOG";
        state.questionableLogName = "QUEST.LOG";
    }

    test::TempWorkDir dir;
    ScriptedConsole console;
    ProgramState state;
    UserRecord record;
};

TEST_F(Logs, firstEntryCreatesTheLogWithSixLines) {
    appendLogEntry(LogKind::verified, record, state, console);
    EXPECT_EQ(test::readFile("VERIFY.LOG"), verifiedEntry("03-02-1991"));
    EXPECT_FALSE(std::filesystem::exists("QUEST.LOG"));
    EXPECT_EQ(state.matchCount, 3);
    EXPECT_EQ(state.reportLineCount, 26);
}

TEST_F(Logs, entriesFollowEachOtherWithTheDateOfEachKeyPress) {
    appendLogEntry(LogKind::verified, record, state, console);
    // The clock is moved between the two calls, so a date remembered from the first entry would
    // show up in the second.
    console.fixedClock.date = "03-03-1991";
    appendLogEntry(LogKind::verified, record, state, console);
    EXPECT_EQ(test::readFile("VERIFY.LOG"), verifiedEntry("03-02-1991") + verifiedEntry("03-03-1991"));
}

TEST_F(Logs, bothKindsNamingOneFileShareIt) {
    state.questionableLogName = state.verifyLogName;
    appendLogEntry(LogKind::verified, record, state, console);
    appendLogEntry(LogKind::questionable, record, state, console);
    EXPECT_EQ(test::readFile("VERIFY.LOG"), verifiedEntry("03-02-1991") + questionableEntry("03-02-1991"));
}

TEST_F(Logs, anEntryReplacesTheCtrlZAtTheEnd) {
    test::writeFile("VERIFY.LOG", "OLD ENTRY\r\n\x1a");
    appendLogEntry(LogKind::verified, record, state, console);
    EXPECT_EQ(test::readFile("VERIFY.LOG"), "OLD ENTRY\r\n" + verifiedEntry("03-02-1991"));
}

TEST_F(Logs, theVerifyBarKeysAppendToTheirLogs) {
    // Small and capital a both add a verified entry, p adds a questionable one and q ends the bar.
    console.type("aApq");
    runVerifyBar(record, state, console);
    EXPECT_EQ(test::readFile("VERIFY.LOG"), verifiedEntry("03-02-1991") + verifiedEntry("03-02-1991"));
    EXPECT_EQ(test::readFile("QUEST.LOG"), questionableEntry("03-02-1991"));
}

TEST_F(Logs, aLogThatCannotBeWrittenSaysWhyNamingIt) {
    const struct {
        const char* name;
        const char* fault;
    } cases[] = {
        {"missing/VERIFY.LOG", "missing/VERIFY.LOG: No such file or directory"},
        {"", "(empty name): No such file or directory"},
        {".", ".: Is a directory"},
        {"/dev/full", "/dev/full: not a regular file"},
    };
    for (const auto& c : cases) {
        state.verifyLogName = c.name;
        // The fault comes back as text, not as an exception, with "(empty name)" standing where
        // there is no name to show.
        EXPECT_EQ(appendLogEntry(LogKind::verified, record, state, console), c.fault);
    }
}

TEST_F(Logs, anEntryThatDoesNotFitIsTakenOutAgain) {
    // A file size limit stands in for a disk that fills up during the write:
    // the first part of the entry goes in, the rest fails.
    const std::string earlier = "EARLIER ENTRY\r\n\x1a";
    test::writeFile("VERIFY.LOG", earlier);
    // The size limit applies to a whole process, so it is set in a child and cannot disturb later
    // tests. SIGXFSZ is ignored there because it would otherwise end the child before the write
    // could report its error.
    const std::string fault = test::inChildProcess([&] {
        ::signal(SIGXFSZ, SIG_IGN);
        // The earlier text has 16 bytes, so the file may grow to 56. The entry starts at byte 15,
        // over the Ctrl-Z, and only 41 of its bytes fit.
        const rlimit limit{earlier.size() + 40, RLIM_INFINITY};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        return appendLogEntry(LogKind::verified, record, state, console);
    });
    EXPECT_EQ(fault, "VERIFY.LOG: File too large");
    // The partial entry is gone, and the Ctrl-Z it replaced is not put back.
    EXPECT_EQ(test::readFile("VERIFY.LOG"), "EARLIER ENTRY\r\n");
}

}  // namespace
}  // namespace brelquin
