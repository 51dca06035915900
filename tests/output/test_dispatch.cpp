// The report dispatcher: the fixed order of a match's steps under the
// options, the heading line every 66 counted lines, the heading suffix, and
// the printer check with its prompt.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "console/devices.h"
#include "console/scripted_console.h"
#include "output/dispatch.h"
#include "output/report_records.h"
#include "output/sample_record.h"
#include "support/test_support.h"
#include "userfile/search_types.h"

namespace brelquin {
namespace {

using test::readFile;
using test::sampleRecord;
using test::sampleState;
using test::writeFile;

// The search resumes one character after the start of a hit, not after its end, so overlapping
// hits are counted too: "aa" is found twice in "aaa".
int count(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Splits at CR LF and drops the separators. Text after the last CR LF becomes a further entry if
// there is any, so "A\r\nB\r\n" and "A\r\nB" both give two entries. Stray bytes at the end of a
// report would therefore raise the line counts the tests check.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", start)) {
        out.push_back(text.substr(start, at - start));
        start = at + 2;
    }
    if (start < text.size()) out.push_back(text.substr(start));
    return out;
}

struct VerifyCall {
    std::string row5;      // the form as the bar found it
    std::size_t keysLeft;  // the pause key still unread
};

// A scan's screen before the dispatcher starts, a verify bar that records
// what it saw, and the scan's calls of the dispatcher.
struct ScanRun {
    // Rows are 1-based, so this clears rows 2 to 24. The attribute is set before the clear so that
    // the blanks take it.
    ScanRun() {
        console.setWindow(2, 24);
        console.setAttr(0x17);
        console.clearWindow();
    }

    // The returned bar holds a pointer to this ScanRun and appends to its calls, so it must not be
    // run after the object is gone. Row 5 is read from the console handed to the bar, the key
    // count from the run's own console.
    VerifyBar recordingBar() {
        return [this](const UserRecord&, ProgramState&, Console& c) {
            calls.push_back({c.screen().rowText(5), console.keysLeft()});
        };
    }

    // One scan of the given number of matches, counted as the scan counts them.
    void scan(int matches) {
        // A new dispatcher is made for each scan while state and console live on. The two counters
        // are therefore put back to 0 by hand, and a zero line count is what makes a second scan
        // print its own heading.
        ReportDispatcher dispatcher(state, console, recordingBar());
        state.matchCount = 0;
        state.reportLineCount = 0;
        dispatcher.scanStarted();
        // A match's record stays where it is while the dispatcher may keep it.
        const UserRecord record = sampleRecord();
        // The counters are set before the dispatcher is called, because it works from the state:
        // the user number set here is the one the tests look for as "[ USER ID#: 1 ]".
        for (int n = 1; n <= matches; ++n) {
            state.matchCount = n;
            state.userNumber = n;
            dispatcher.recordMatched(record);
        }
        dispatcher.scanEnded();
    }

    std::string row(int n) { return console.screen().rowText(n); }

    ScriptedConsole console;
    ProgramState state = sampleState();
    std::vector<VerifyCall> calls;
};

// The tests name their files without a path, as in REPORT.TXT, so the temporary directory is held
// as a member and lasts for the whole test.
class DispatchTest : public ::testing::Test, public ScanRun {
protected:
    test::TempWorkDir dir;
};

TEST(Dispatch, StepsRunInOrderUnderTheirOptions) {
    // The last four fields are the expected results. The view needs display Y. The notice needs
    // display N with pause Y. The verify bar needs destination S with display, pause and verify
    // all Y. The report file needs destination D, whatever the other options say.
    struct Case {
        const char* destination;
        const char* display;
        const char* pause;
        const char* verify;
        bool view;
        bool notice;
        bool verifyBar;
        bool report;
    };
    const Case cases[] = {
        {"S", "Y", "Y", "Y", true, false, true, false},   {"S", "Y", "Y", "N", true, false, false, false},
        {"S", "Y", "N", "Y", true, false, false, false},  {"S", "N", "Y", "Y", false, true, false, false},
        {"S", "N", "N", "Y", false, false, false, false}, {"D", "Y", "Y", "Y", true, false, false, true},
        {"D", "N", "Y", "Y", false, true, false, true},   {"D", "N", "N", "N", false, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.destination) + " display " + c.display + " pause " + c.pause + " verify " +
                     c.verify);
        // A fresh directory for each case. Disk reports are appended to, so in a shared directory
        // the second D case would find the user line twice instead of once.
        test::TempWorkDir caseDir;
        ScanRun run;
        auto& state = run.state;
        auto& console = run.console;
        auto& calls = run.calls;
        auto row = [&run](int n) { return run.row(n); };
        state.reportDestination = c.destination;
        state.displayOption = c.display;
        state.pauseOption = c.pause;
        state.verifyOption = c.verify;
        const bool pause = std::string(c.pause) == "Y";
        // A key is queued just for the cases that pause. A read with nothing queued throws
        // ScriptExhausted, so an unwanted pause fails the case, and a missed one leaves the key
        // behind for the keysLeft check below.
        if (pause) console.type("k");

        run.scan(1);

        // rfind with position 0 can match only at the start of the row, so this is a prefix test.
        EXPECT_EQ(row(5).rfind("Log-On Name: JOHN DOE", 0) == 0, c.view);
        EXPECT_EQ(row(12).find("The DISPLAY is Turned OFF") != std::string::npos, c.notice);
        // With display and pause both off, neither the frame nor a record may touch the screen, so
        // the whole window must still be blank.
        if (!c.view && !c.notice) {
            for (int n = 2; n <= 24; ++n) EXPECT_EQ(row(n), std::string(kCols, ' ')) << "row " << n;
        }
        // This has to be an ASSERT: calls[0] is read below and must not be reached with an empty
        // vector.
        ASSERT_EQ(calls.size(), c.verifyBar ? 1u : 0u);
        if (c.verifyBar) {
            EXPECT_EQ(calls[0].row5.rfind("Log-On Name: JOHN DOE", 0), 0u) << "the bar came before the form";
            EXPECT_EQ(calls[0].keysLeft, 1u) << "the pause came before the bar";
        }
        EXPECT_EQ(console.keysLeft(), 0u);
        EXPECT_EQ(state.lastKey, pause ? "k" : "");
        struct stat info {};
        EXPECT_EQ(::stat("REPORT.TXT", &info) == 0, c.report);
        if (c.report) {
            EXPECT_EQ(count(readFile("REPORT.TXT"), "[ USER ID#: 1 ]"), 1);
        }
    }
}

// No key is queued, so the pause read throws and stops the dispatcher at that step. Whatever is in
// the file by then was written earlier. The file is read while the dispatcher still exists, so the
// text must have reached it without waiting for scanEnded. The 14 lines are one heading and 13
// record lines.
TEST_F(DispatchTest, DiskRecordIsWrittenBeforeThePauseKeyIsRead) {
    state.reportDestination = "D";
    ReportDispatcher dispatcher(state, console, recordingBar());
    dispatcher.scanStarted();
    state.matchCount = 1;
    EXPECT_THROW(dispatcher.recordMatched(sampleRecord()), ScriptExhausted);
    EXPECT_EQ(lines(readFile("REPORT.TXT")).size(), 14u);
}

TEST_F(DispatchTest, HeadingLineStandsBeforeTheFirstAndTheSixthRecord) {
    state.reportDestination = "D";
    state.pauseOption = "N";
    state.selectedLevel = 10;
    ReportDispatcher dispatcher(state, console, recordingBar());
    dispatcher.scanStarted();
    std::vector<int> counts;
    const UserRecord record = sampleRecord();
    for (int n = 1; n <= 6; ++n) {
        state.matchCount = n;
        dispatcher.recordMatched(record);
        counts.push_back(state.reportLineCount);
    }
    dispatcher.scanEnded();
    // The first record adds a heading and 13 lines, giving 14, and the next four add 13 each: 27,
    // 40, 53, 66. At 66 the sixth record gets a new heading and the count starts again, 1 + 13 =
    // 14. The file then holds 66 + 14 = 80 lines, with the second heading at index 66.
    EXPECT_EQ(counts, (std::vector<int>{14, 27, 40, 53, 66, 14}));
    const std::vector<std::string> written = lines(readFile("REPORT.TXT"));
    ASSERT_EQ(written.size(), 80u);
    const std::string heading = "*** Searched by: Log-on Name = JOHN DOE (Level 10 Users)";
    EXPECT_EQ(written[0], heading);
    EXPECT_EQ(written[66], heading);
    EXPECT_EQ(count(readFile("REPORT.TXT"), "*** Searched by: "), 2);
}

TEST_F(DispatchTest, TwoScansAppendToOneDiskReport) {
    // The old report ends in a Ctrl-Z. The new text must replace that byte; if it were kept, it
    // would stand in front of the first heading and the comparison of written[1] would fail.
    writeFile("REPORT.TXT", "EARLIER\r\n\x1a");
    state.reportDestination = "D";
    state.pauseOption = "N";
    state.heading = "First Search";
    scan(1);
    state.heading = "Second Search";
    scan(2);
    const std::vector<std::string> written = lines(readFile("REPORT.TXT"));
    // One old line, then 1 + 13 for the first scan and 1 + 2 * 13 for the second. The second
    // heading is thus at index 1 + 14 = 15, with the first line of its first record right after
    // it.
    ASSERT_EQ(written.size(), 1u + 14u + 27u);
    EXPECT_EQ(written[0], "EARLIER");
    EXPECT_EQ(written[1], "*** Searched by: First Search (All Records)");
    EXPECT_EQ(written[15], "*** Searched by: Second Search (All Records)");
    EXPECT_EQ(written[16], "  [ USER ID#: 1 ] [ FIRST ON: 01-15-91 ] [ LAST ON: 03-02-91 ]");
}

TEST_F(DispatchTest, ScanWithNoMatchLeavesAnEmptyReportCreated) {
    state.reportDestination = "D";
    // The file is created although no record is dispatched. No key needs to be queued, since the
    // pause belongs to a matched record.
    scan(0);
    struct stat info {};
    ASSERT_EQ(::stat("REPORT.TXT", &info), 0);
    EXPECT_EQ(info.st_size, 0);
}

TEST_F(DispatchTest, ScanWithNoMatchLeavesAnExistingReportAsItWas) {
    // The Ctrl-Z and the bytes after it are cut only when text comes.
    const std::string before = std::string("EARLIER\r\n\x1a") + "old padding";
    writeFile("REPORT.TXT", before);
    state.reportDestination = "D";
    scan(0);
    EXPECT_EQ(readFile("REPORT.TXT"), before);
}

TEST_F(DispatchTest, FrameOnlyWithTheDisplayOn) {
    state.pauseOption = "N";
    // A scan without matches is enough here, because the frame is drawn when the scan starts and
    // not with the first record.
    scan(0);
    EXPECT_EQ(row(4), std::string(kCols, static_cast<char>(205)));
    EXPECT_EQ(row(2).rfind("Searching VEDMORA.DAT by: Log-on Name = JOHN DOE", 0), 0u);

    // A console and state of their own, so that the frame drawn above cannot be mistaken for one
    // drawn with the display off.
    ScriptedConsole other;
    ProgramState off = sampleState();
    off.displayOption = "N";
    ReportDispatcher dispatcher(off, other, recordingBar());
    dispatcher.scanStarted();
    EXPECT_EQ(other.screen().rowText(4), std::string(kCols, ' '));
    EXPECT_EQ(other.screen().rowText(2), std::string(kCols, ' '));
}

TEST_F(DispatchTest, ReportFileThatCannotBeOpenedEndsTheProgram) {
    state.reportDestination = "D";
    // The directory NODIR is not created, so the open fails. This happens in scanStarted, before
    // any record is matched, and the exception carries exit status 1 and a message with the file
    // name.
    state.reportFileName = "NODIR/REPORT.TXT";
    ReportDispatcher dispatcher(state, console, recordingBar());
    try {
        dispatcher.scanStarted();
        ADD_FAILURE() << "the report opened";
    } catch (const ProgramExit& e) {
        EXPECT_EQ(e.status, 1);
        EXPECT_NE(e.message.find("NODIR/REPORT.TXT"), std::string::npos) << e.message;
    }
}

TEST(HeadingSuffix, LevelAndBrowse) {
    struct Case {
        std::int16_t level;
        std::int16_t searchType;
        const char* suffix;
    };
    // Search type 1 gets no suffix at any level. For the other types here a level above 0 is
    // named, while 0 and negative levels mean all records.
    const Case cases[] = {
        {0, 2, " (All Records)"},
        {-4, 2, " (All Records)"},
        {25, 2, " (Level 25 Users)"},
        {10, 7, " (Level 10 Users)"},
        {10, 1, ""},
        {0, 1, ""},
    };
    for (const Case& c : cases) {
        ProgramState state;
        state.selectedLevel = c.level;
        state.searchType = static_cast<SearchType>(c.searchType);
        EXPECT_EQ(reportHeadingSuffix(state), c.suffix) << c.level << " type " << c.searchType;
    }
}

// The printer is ./LPT1 in the working directory: a FIFO nobody reads is a
// printer that is not ready; a regular file is one that takes everything.
class PrinterTest : public DispatchTest {
protected:
    // Pause is on here, so a test that dispatches to a ready printer must either queue a key or
    // set the option to N.
    PrinterTest() {
        state.reportDestination = "P";
        state.pauseOption = "Y";
    }
    // Plays the cue into a separate recorder to get the expected events, so the tests follow the
    // cue's own definition instead of a copied list.
    static std::vector<std::string> cueFive() {
        RecordingSpeaker once;
        playSoundCue(once, 5);
        return once.events;
    }
};

TEST_F(PrinterTest, NotReadyPromptsUntilCThenEndsTheScan) {
    ASSERT_EQ(::mkfifo("LPT1", 0644), 0);
    ASSERT_EQ(printerReady(1), 0) << "a FIFO with no reader must not be ready";
    // Three answers are refused: another letter, an empty line, and a c with a blank before it.
    // The fourth, a lower-case c, is accepted. That makes four prompts, and the loop below expects
    // one cue for each.
    console.type("X\r");
    console.type("\r");
    console.type(" c\r");
    console.type("c\r");
    state.matchCount = 1;
    AppendFile noDiskReport;
    PrinterChannel printer;
    // Calls the step function directly, without a ReportDispatcher, so the match count is set by
    // hand and the disk file is an AppendFile that was never opened.
    dispatchMatch(sampleRecord(), state, console, recordingBar(), noDiskReport, printer);

    std::vector<std::string> expected;
    for (int i = 0; i < 4; ++i) {
        const std::vector<std::string> cue = cueFive();
        expected.insert(expected.end(), cue.begin(), cue.end());
    }
    EXPECT_EQ(console.recorder.events, expected);
    const std::string prompt = " Printer Not Responding!  Enter <C> please: ";
    // The blank after the c matters: the answer before it was " c", so an input field that was not
    // cleared would show "cc".
    EXPECT_EQ(row(23).substr(0, prompt.size() + 2), prompt + "c ");
    EXPECT_EQ(row(5).rfind("Log-On Name: JOHN DOE", 0), 0u) << "the record is shown first";
    EXPECT_EQ(state.heading, "Printer Not Responding - Check on it!");
    EXPECT_EQ(state.lastKey, "\x1b");
    EXPECT_EQ(state.reportLineCount, 0) << "no heading line";
    EXPECT_EQ(console.keysLeft(), 0u) << "no pause key read";
}

TEST_F(PrinterTest, ReadyPrinterGetsTheHeadingAndTheRecords) {
    writeFile("LPT1", "");
    state.pauseOption = "N";
    scan(2);
    const std::string printed = readFile("LPT1");
    const std::string heading = "*** Searched by: Log-on Name = JOHN DOE (All Records)\r\n";
    // The readiness test sends a blank and a backspace ahead of the text. These contain no CR LF,
    // so they sit at the front of a line and do not change the line counts below.
    ASSERT_EQ(printed.substr(0, 2 + heading.size()), " \b" + heading);
    EXPECT_EQ(count(printed, " \b"), 2) << "one readiness test per record";
    EXPECT_EQ(count(printed, "*** Searched by: "), 1);
    EXPECT_EQ(lines(printed).size(), 1u + 26u);
    EXPECT_EQ(row(23), std::string(kCols, ' ')) << "no prompt";
    EXPECT_TRUE(console.recorder.events.empty()) << "no cue";
    EXPECT_EQ(state.reportLineCount, 27);
}

TEST_F(PrinterTest, NoVerifyBarWhileTheReportGoesToThePrinter) {
    writeFile("LPT1", "");
    // Display and pause are on as well, the combination that brings up the bar with destination S.
    // The printer destination alone keeps it away.
    state.verifyOption = "Y";
    console.type("k");
    scan(1);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(state.lastKey, "k") << "the pause key is read after the record";
    EXPECT_EQ(lines(readFile("LPT1")).size(), 14u);
}

}  // namespace
}  // namespace brelquin
