// Start-up: the item rule of sequential files, the configuration file with
// its three messages, the colour question, and the screen after start-up.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "console/scripted_console.h"
#include "shell/startup.h"
#include "state/program_state.h"
#include "support/test_support.h"

namespace brelquin {
namespace {

using test::TempWorkDir;
using test::writeFile;
using namespace std::string_literals;

using test::attrHex;
using test::padded;

// Reads until takeItem hands back nothing, so the list shows how many items there are as well as
// their text. An empty item still counts as one and is kept.
std::vector<std::string> allItems(std::string_view bytes) {
    ItemStream stream(bytes);
    std::vector<std::string> items;
    while (std::optional<std::string> item = takeItem(stream)) {
        items.push_back(*item);
    }
    return items;
}

// The bytes are a std::string, not a char pointer, so that a row can hold NULs; such a row needs
// the s suffix, or the text would stop at the first NUL.
struct ItemCase {
    const char* name;
    std::string bytes;
    std::vector<std::string> items;
};

// A line end closes an item and does not open another: "BRELQUIN\r\nV3.0\r\n" gives two items, not
// three. An LF without a CR before it closes nothing, so three LF-only lines become the single
// item "BRELQUINV3.0x".
TEST(ReadItem, SplitsFilesByTheItemRule) {
    // Where a hex digit would follow \x1A the literal is split in two, because a hex escape takes
    // in as many hex digits as it finds: the c of the next line would become part of it.
    const ItemCase cases[] = {
        {"lines with CR LF", "BRELQUIN\r\nV3.0\r\n", {"BRELQUIN", "V3.0"}},
        {"blanks around an unquoted item go", "   v3.0  \r\nx", {"v3.0", "x"}},
        {"leading tabs go, trailing tabs stay", "\t x\t \r\n", {"x\t"}},
        {"a comma splits a line", "BRELQUIN,V3.0\r\nnext\r\n", {"BRELQUIN", "V3.0", "next"}},
        {"a comma at the line end makes an empty item", "a,\r\nb", {"a", "", "b"}},
        {"a blank line is an empty item", "a\r\n\r\nb\r\n", {"a", "", "b"}},
        {"LF-only lines run together", "BRELQUIN\nV3.0\nx\n", {"BRELQUINV3.0x"}},
        {"a CR right after an LF is dropped", "a\n\rb\r\nc", {"ab", "c"}},
        {"a CR alone ends the item", "a\rb", {"a", "b"}},
        {"quoted: commas and blanks kept", "\" R E,P.TXT \"  ,next\r\n", {" R E,P.TXT ", "next"}},
        {"quoted: line ends inside belong to it", "\"a\r\nb\"\r\nc", {"a\r\nb", "c"}},
        {"quoted: another byte after the quote begins the next item", "\"abc\"x\r\n", {"abc", "x"}},
        {"quoted: no closing quote runs to the end", "\"open, end", {"open, end"}},
        {"Ctrl-Z ends the stream",
         "a\r\nb\x1A"
         "c\r\nd\r\n",
         {"a", "b"}},
        {"NULs are dropped", "BREL\0QUIN\r\n\"V3\0.0\"\r\n"s, {"BRELQUIN", "V3.0"}},
        {"only blanks: no item", "   ", {}},
        {"empty file: no item", "", {}},
        {"Ctrl-Z first: no item",
         "\x1A"
         "BRELQUIN\r\n",
         {}},
    };
    // The checks are EXPECTs that print the case name, so one failing row does not hide the rows
    // after it.
    for (const ItemCase& c : cases) {
        EXPECT_EQ(allItems(c.bytes), c.items) << c.name;
    }
}

// takeItem reports the end by an empty optional; readItem turns the same end into a ProgramExit
// and also shows the message on the screen.
TEST(ReadItem, NoItemLeftEndsTheProgramWithInputPastEndOfFile) {
    ScriptedConsole console;
    // Something must stand on row 1 beforehand, so that the row check below also proves that the
    // screen was cleared before the message was written.
    console.print("title");
    ItemStream stream("only\r\n");
    EXPECT_EQ(readItem(console, stream), "only");
    try {
        readItem(console, stream);
        FAIL() << "no end";
    } catch (const ProgramExit& end) {
        EXPECT_EQ(end.status, 1);
        EXPECT_EQ(end.message, kPastEndMessage);
    }
    EXPECT_EQ(console.screen().rowText(1), padded(kPastEndMessage));
    // Running out of items gives no cue, unlike a wrong version or a wrong name.
    EXPECT_TRUE(console.recorder.events.empty());
}

// Eight items: the first two are checked as name and version, the next two are not stored, and the
// last four go into the program state.
const std::string kGoodConfig =
    "BRELQUIN\r\nV3.0\r\nthree\r\nfour\r\n/dev/ttyS0:2400\r\nREPORT.TXT\r\nVERIFY.LOG\r\nQUESTION.LOG\r\n";
// The recorder's events, in order, after a wrong version or a wrong name. The other refusals
// expect an empty list.
const std::vector<std::string> kCue1 = {"wait 1", "on 11900", "wait 5", "off"};

// One file and its expected outcome. The table of refusals uses all the fields; the table of
// accepted files needs only the name, the file name and the bytes.
struct ConfigCase {
    const char* name;
    std::string fileName;  // empty: no configuration file
    std::string bytes;
    std::string message;  // empty: accepted
    std::vector<std::string> cue;
    // The default lets rows without a hint leave this field out; it must stay last for that to
    // work.
    std::string hint = {};  // the second line, if any
};

// Members are destroyed in reverse order, so the directory, declared first, outlives the console
// and the state and is left and removed last.
class LoadConfiguration : public ::testing::Test {
protected:
    TempWorkDir dir;
    ScriptedConsole console;
    ProgramState state;
};

// All the cases share the fixture's state, so anything stored by a refused file would still be
// there for the later rows to trip over.
TEST_F(LoadConfiguration, RefusesWithItsMessagesAndCues) {
    // Rows that expect the version or name message hold eight items, so a short file cannot be
    // what stops them. The hint needs both too few items and an LF without CR before any Ctrl-Z.
    // In the mixed row the last four lines run together as "xxxx", which leaves five items: past
    // the end, with the hint. The hint names the file as it is spelled on disk.
    const ConfigCase cases[] = {
        {"missing file", "", "", kMissingConfigMessage, {}},
        {"version with a further digit", "BRELQUIN.CFG", "BRELQUIN\r\nV3.01\r\nx\r\nx\r\nx\r\nx\r\nx\r\nx\r\n",
         kWrongVersionMessage, kCue1},
        {"blank after the V", "BRELQUIN.CFG", "BRELQUIN\r\nV 3.0\r\nx\r\nx\r\nx\r\nx\r\nx\r\nx\r\n",
         kWrongVersionMessage, kCue1},
        {"wrong name", "BRELQUIN.CFG", "BRELQUINX\r\nV3.0\r\nx\r\nx\r\nx\r\nx\r\nx\r\nx\r\n", kWrongNameMessage, kCue1},
        {"both wrong: the version is tested first", "BRELQUIN.CFG", "OTHER\r\nV9\r\nx\r\nx\r\nx\r\nx\r\nx\r\nx\r\n",
         kWrongVersionMessage, kCue1},
        {"blank line before the version", "BRELQUIN.CFG", "BRELQUIN\r\n\r\nV3.0\r\nx\r\nx\r\nx\r\nx\r\nx\r\n",
         kWrongVersionMessage, kCue1},
        {"LF-only lines",
         "BRELQUIN.CFG",
         "BRELQUIN\nV3.0\nx\nx\nx\nx\nx\nx\n",
         kPastEndMessage,
         {},
         "BRELQUIN.CFG has Unix line ends (LF); save it with CR LF: unix2dos BRELQUIN.CFG"},
        {"LF-only lines, lower-case name on disk",
         "brelquin.cfg",
         "BRELQUIN\nV3.0\nx\nx\nx\n",
         kPastEndMessage,
         {},
         "brelquin.cfg has Unix line ends (LF); save it with CR LF: unix2dos brelquin.cfg"},
        {"CR LF lines, then the last ones in LF alone",
         "BRELQUIN.CFG",
         "BRELQUIN\r\nV3.0\r\nx\r\nx\r\nx\nx\nx\nx\n",
         kPastEndMessage,
         {},
         "BRELQUIN.CFG has Unix line ends (LF); save it with CR LF: unix2dos BRELQUIN.CFG"},
        {"CR LF lines, too few of them", "BRELQUIN.CFG", "BRELQUIN\r\nV3.0\r\nx\r\n", kPastEndMessage, {}},
        {"CR alone ends the lines", "BRELQUIN.CFG", "BRELQUIN\rV3.0\rx\r", kPastEndMessage, {}},
        {"LF alone only after the Ctrl-Z",
         "BRELQUIN.CFG",
         "BRELQUIN\r\nV3.0\r\n\x1A"
         "x\nx\n",
         kPastEndMessage,
         {}},
        {"Ctrl-Z before the eighth item",
         "BRELQUIN.CFG",
         "BRELQUIN\r\nV3.0\r\nx\r\nx\r\nx\r\nx\r\nx\r\n\x1A"
         "x\r\n",
         kPastEndMessage,
         {}},
        {"empty file", "BRELQUIN.CFG", "", kPastEndMessage, {}},
    };
    for (const ConfigCase& c : cases) {
        // A new directory for each case keeps the file of one row away from the next; otherwise
        // the lower-case row could find an upper-case file left behind.
        TempWorkDir fresh;
        ScriptedConsole caseConsole;
        // Writing nothing is the missing-file case. The "empty file" row differs: it has a name,
        // so a file of zero bytes is made and the reading runs past its end.
        if (!c.fileName.empty()) writeFile(c.fileName, c.bytes);
        try {
            loadConfiguration(state, caseConsole);
            // ADD_FAILURE does not leave the function; the continue skips the checks that hold
            // only after a refusal and goes on with the next row.
            ADD_FAILURE() << c.name << ": accepted";
            continue;
        } catch (const ProgramExit& end) {
            EXPECT_EQ(end.status, 1) << c.name;
            EXPECT_EQ(end.message, c.message) << c.name;
            EXPECT_EQ(end.hint, c.hint) << c.name;
        }
        EXPECT_EQ(caseConsole.recorder.events, c.cue) << c.name;
        // The whole screen is cleared in 0x07 and holds the line (and the
        // hint below it).
        EXPECT_EQ(caseConsole.screen().rowText(1), padded(c.message)) << c.name;
        // Without a hint this compares with eighty blanks, so it also proves that no second line
        // was written.
        EXPECT_EQ(caseConsole.screen().rowText(2), padded(c.hint)) << c.name;
        for (int row = 1; row <= kRows; ++row) {
            EXPECT_EQ(caseConsole.screen().rowAttrHex(row), attrHex("07")) << c.name << " row " << row;
        }
        EXPECT_EQ(caseConsole.screen().rowText(3), padded("")) << c.name;
        // The modem device is item five. Some of the short files do have a fifth item, such as the
        // one cut off by Ctrl-Z after seven, and still nothing of it may reach the state.
        EXPECT_TRUE(state.modemDevice.empty()) << c.name;
    }
}

// Something of the name that is no file ends the program as a missing one
// does, with a second line that says what stands there.
TEST_F(LoadConfiguration, ADirectoryOfTheNameIsSaidToBeOne) {
    // The directory has the lower-case name and the hint repeats it, so the search that ignores
    // case must find directories as well as files.
    std::filesystem::create_directory("brelquin.cfg");
    try {
        loadConfiguration(state, console);
        ADD_FAILURE() << "accepted";
    } catch (const ProgramExit& end) {
        EXPECT_EQ(end.status, 1);
        EXPECT_EQ(end.message, kMissingConfigMessage);
        EXPECT_EQ(end.hint, "brelquin.cfg: Is a directory");
    }
    EXPECT_EQ(console.screen().rowText(2), padded("brelquin.cfg: Is a directory"));
}

// A file is accepted when its first two items match the name and the version, whatever their case.
// An empty item is a valid value, and the eighth item needs no line end after it.
TEST_F(LoadConfiguration, AcceptsAndStoresItemsFiveToEight) {
    struct Accepted {
        ConfigCase config;
        std::vector<std::string> stored;  // modem, report, verify log, questionable log
    };
    // In the comma row the items are BRELQUIN, V3.0, l2, l3, l4 and so on, so the fifth is l4 and
    // the modem device gets it; l8 is a ninth item and is not stored.
    const Accepted cases[] = {
        {{"usual eight lines", "BRELQUIN.CFG", kGoodConfig, "", {}},
         {"/dev/ttyS0:2400", "REPORT.TXT", "VERIFY.LOG", "QUESTION.LOG"}},
        {{"lower and mixed case, blanks around the version, lower-case name on disk",
          "brelquin.cfg",
          "brelQuin\r\n  v3.0 \r\nx\r\nx\r\n com2:9600 \r\nr\r\nv\r\nq\r\n",
          "",
          {}},
         {"com2:9600", "r", "v", "q"}},
        {{"a comma on line 1 shifts every later item",
          "BRELQUIN.CFG",
          "BRELQUIN,V3.0\r\nl2\r\nl3\r\nl4\r\nl5\r\nl6\r\nl7\r\nl8\r\n",
          "",
          {}},
         {"l4", "l5", "l6", "l7"}},
        {{"a quoted name keeps its commas and blanks",
          "BRELQUIN.CFG",
          "BRELQUIN\r\nV3.0\r\nx\r\nx\r\nm\r\n\" MY REPORT, 1.TXT \"\r\n\"\"\r\nq",
          "",
          {}},
         {"m", " MY REPORT, 1.TXT ", "", "q"}},
        {{"NULs dropped, Ctrl-Z after the eighth item",
          "BRELQUIN.CFG",
          "BREL\0QUIN\r\nV3.0\r\nx\r\nx\r\nm\0\r\nr\r\nv\r\nq\x1A garbage"s,
          "",
          {}},
         {"m", "r", "v", "q"}},
    };
    for (const Accepted& c : cases) {
        TempWorkDir fresh;
        // A state of its own for each case: values stored by the previous row could otherwise pass
        // for values of this one.
        ProgramState loaded;
        ScriptedConsole caseConsole;
        writeFile(c.config.fileName, c.config.bytes);
        try {
            loadConfiguration(loaded, caseConsole);
        } catch (const ProgramExit& end) {
            ADD_FAILURE() << c.config.name << ": " << end.message;
            continue;
        }
        const std::vector<std::string> stored = {loaded.modemDevice, loaded.reportFileName, loaded.verifyLogName,
                                                 loaded.questionableLogName};
        EXPECT_EQ(stored, c.stored) << c.config.name;
        EXPECT_TRUE(caseConsole.recorder.events.empty()) << c.config.name;
    }
}

// Called directly with a path, the reader puts name and reason into the message itself. Through
// loadConfiguration the same text is the hint below the missing-file message.
TEST_F(LoadConfiguration, AFileThatCannotBeReadEndsWithItsNameAndReason) {
    std::filesystem::create_directory("SOMEDIR");
    try {
        readConfigurationFile(console, "SOMEDIR");
        FAIL() << "read a directory";
    } catch (const ProgramExit& end) {
        EXPECT_EQ(end.status, 1);
        EXPECT_EQ(end.message, "SOMEDIR: Is a directory");
    }
}

// The title screen and the colour question.
struct ColourCase {
    // The keys for the whole dialogue, with \r as the Enter key; one string may hold several
    // answers.
    const char* typed;
    bool colour;
    int redoCount;
};

TEST(ColourQuestion, AsksUntilYOrN) {
    // Only an answer with a comma brings the redo message. In "yes\r\rn\r" the word and the empty
    // line just make the question come again, so the count is 0; in "y,\r,\rN\r" two answers have
    // a comma, so it is 2.
    const ColourCase cases[] = {
        {"y\r", true, 0},         {"n\r", false, 0},     {"Y\r", true, 0},         {"  \"y\"  \r", true, 0},
        {"yes\r\rn\r", false, 0}, {"y,n\rY\r", true, 1}, {"y,\r,\rN\r", false, 2},
    };
    for (const ColourCase& c : cases) {
        ScriptedConsole console;
        ProgramState state;
        // Starts as the opposite of the expected answer, so a question that never sets the mode
        // fails.
        state.colorMode = !c.colour;
        console.type(c.typed);
        askColorMode(state, console);
        EXPECT_EQ(state.colorMode, c.colour) << c.typed;
        // No key may be left: the question has to go on reading until the last answer, the first
        // one that is valid.
        EXPECT_EQ(console.keysLeft(), 0u) << c.typed;
        int redo = 0;
        for (int row = 1; row <= kRows; ++row) {
            if (console.screen().rowText(row) == padded(kRedoMessage)) ++redo;
        }
        EXPECT_EQ(redo, c.redoCount) << c.typed;
        // The title begins at column 34 here, after 33 blanks; on the bar after start-up it begins
        // at column 16.
        EXPECT_EQ(console.screen().rowText(1), padded(std::string(32, ' ') + " Brelquin V3.0")) << c.typed;
        EXPECT_EQ(console.screen().rowAttrHex(1), attrHex("70")) << c.typed;
        EXPECT_EQ(console.screen().rowText(13).substr(22, 30), kColorPrompt) << c.typed;
    }
}

// The message moves the cursor on, so the repeated prompt starts at column 1 of row 15 and not at
// column 23, where the first one stands.
TEST(ColourQuestion, RedoFromStartStandsOnItsOwnRowAndThePromptFollows) {
    ScriptedConsole console;
    ProgramState state;
    console.type("y,n\rn\r");
    askColorMode(state, console);
    EXPECT_EQ(console.screen().rowText(13), padded(std::string(22, ' ') + kColorPrompt + "y,n"));
    EXPECT_EQ(console.screen().rowText(14), padded(kRedoMessage));
    EXPECT_EQ(console.screen().rowText(15), padded(std::string(kColorPrompt) + "n"));
    EXPECT_FALSE(state.colorMode);
}

// After a wrong answer without a comma the prompt is printed again in the same place and the old
// letters stay: the y replaces only the n of "nope", which leaves "yope".
TEST(ColourQuestion, AWrongAnswerIsOverwrittenNotErased) {
    ScriptedConsole console;
    ProgramState state;
    console.type("nope\ry\r");
    askColorMode(state, console);
    EXPECT_EQ(console.screen().rowText(13), padded(std::string(22, ' ') + kColorPrompt + "yope"));
    EXPECT_TRUE(state.colorMode);
}

// Runs the whole sequence: the configuration file is loaded, the question is answered, and then
// the bars, the window and the start values are checked.
TEST(StartUp, LeavesTheBarsAndAClearedWindowOfRows2To24) {
    TempWorkDir dir;
    writeFile("BRELQUIN.CFG", kGoodConfig);
    ScriptedConsole console;
    ProgramState state;
    console.type("y\r");
    startUp(state, console);

    const Screen& screen = console.screen();
    EXPECT_EQ(screen.rowText(1), padded("               Brelquin V3.0"));
    EXPECT_EQ(screen.rowText(25), padded(" [ ANY KEY - NEXT RECORD ] [ Escape Quits during search ]"));
    EXPECT_EQ(screen.rowAttrHex(1), attrHex("70"));
    EXPECT_EQ(screen.rowAttrHex(25), attrHex("70"));
    // Rows 2 to 24 must be blank in 0x07, so nothing of the title screen or of the prompt on row
    // 13 may remain.
    for (int row = 2; row <= 24; ++row) {
        EXPECT_EQ(screen.rowText(row), padded("")) << row;
        EXPECT_EQ(screen.rowAttrHex(row), attrHex("07")) << row;
    }
    EXPECT_EQ(screen.windowTop(), 2);
    EXPECT_EQ(screen.windowBottom(), 24);
    EXPECT_EQ(screen.attr(), 0x07);

    EXPECT_TRUE(state.colorMode);
    // Level and options are kept as text, so they are compared with strings; only the menu cursor
    // is a number.
    EXPECT_EQ(state.levelText, "0");
    EXPECT_EQ(state.displayOption, "Y");
    EXPECT_EQ(state.pauseOption, "Y");
    EXPECT_EQ(state.verifyOption, "N");
    EXPECT_EQ(state.reportDestination, "S");
    EXPECT_EQ(state.menuCursor, 1);
    EXPECT_EQ(state.reportFileName, "REPORT.TXT");

    // Printing can no longer reach the bars: a full window scrolls inside 2-24.
    console.locate(24, 1);
    // Row 24 is the last of the window, so the line end after the text scrolls it up to row 23
    // while rows 1 and 25 stay as they are.
    console.print("scrolled");
    EXPECT_EQ(screen.rowText(23), padded("scrolled"));
    EXPECT_EQ(screen.rowText(25), padded(" [ ANY KEY - NEXT RECORD ] [ Escape Quits during search ]"));
    EXPECT_EQ(screen.rowText(1), padded("               Brelquin V3.0"));
}

// The file is judged before any question is asked: both typed keys are still waiting afterwards,
// and row 1 holds the message instead of the title.
TEST(StartUp, AWrongConfigurationShowsNothingOfTheTitleScreen) {
    TempWorkDir dir;
    writeFile("BRELQUIN.CFG", "BRELQUIN\nV3.0\n");
    ScriptedConsole console;
    ProgramState state;
    console.type("y\r");
    EXPECT_THROW(startUp(state, console), ProgramExit);
    EXPECT_EQ(console.keysLeft(), 2u);
    EXPECT_EQ(console.screen().rowText(1), padded(kPastEndMessage));
}

}  // namespace
}  // namespace brelquin
