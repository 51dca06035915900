// The menu: the bar over the 31 entries, the option entries carried out in
// place, the level prompt, and the main cycle around a search and the quit.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "console/scripted_console.h"
#include "shell/main_screen.h"
#include "shell/menu.h"
#include "shell/startup.h"
#include "state/program_state.h"
#include "support/test_support.h"
#include "tools/userfile_gen.h"
#include "userfile/search_types.h"
#include "userfile/user_record.h"

namespace brelquin {
namespace {

using test::attrHex;
using test::padded;

// Where the entries stand: three columns, each entry one row below the last.
struct EntryColumn {
    // Both entry numbers are inclusive, and the columns must cover 1 to 31 without a gap, since
    // the bar steps from the end of one column to the top of the next.
    int firstEntry, lastEntry, firstRow, col, width;
    const char* colourAttr;  // the entry when the bar is not on it
};
constexpr EntryColumn kEntryColumns[] = {
    {1, 13, 4, 4, 25, "17"},    // the first searches
    {14, 26, 4, 33, 26, "17"},  // the other searches and quit
    {27, 31, 8, 63, 15, "4F"},  // the options box
};

struct EntryPlace {
    int row, col, width;
    const char* colourAttr;
};
// Works out the place from the table above, apart from the menu's own code. Entry 20, for example,
// is in the column that starts at 14, so it stands in row 4 + 20 - 14 = 10 at column 33.
EntryPlace expectedPlace(int entry) {
    for (const EntryColumn& c : kEntryColumns) {
        if (entry >= c.firstEntry && entry <= c.lastEntry) {
            return {c.firstRow + entry - c.firstEntry, c.col, c.width, c.colourAttr};
        }
    }
    // An entry outside the table fails the test, and the zero width lets the caller go on without
    // reading any cells.
    ADD_FAILURE() << "no entry " << entry;
    return {1, 1, 0, "00"};
}

// The main screen as the main cycle first shows it.
class Menu : public ::testing::TestWithParam<bool> {
protected:
    ScriptedConsole console;
    ProgramState state;

    void SetUp() override {
        setOptionDefaults(state);
        state.colorMode = GetParam();
        writeBars(console);
        console.setAttr(0x07);
        console.setWindow(2, 24);
        console.clearWindow();
        // The screen must be drawn before the menu runs: the menu tests compare entries the bar is
        // not on, and their text and attributes come from this drawing.
        drawMainScreen(state, console);
    }
    const Screen& screen() const { return console.screen(); }
    std::string text(int row, int col, int length) const { return test::textAt(screen(), row, col, length); }
    std::string attrsAt(int row, int col, int length) const { return test::attrsAt(screen(), row, col, length); }
    // Runs the bar until it returns an entry, or until the keys run out.
    std::optional<int> runUntilKeysRunOut() {
        try {
            // When the script runs dry, the exception leaves the menu at the point where it waits
            // for a key. The cursor lives in the state, so a later call takes up at the same
            // entry, but a prompt that was open is abandoned.
            return runMenu(state, console);
        } catch (const ScriptExhausted&) {
            return std::nullopt;
        }
    }
    std::string entryAttrs(int entry) const {
        const EntryPlace place = expectedPlace(entry);
        return attrsAt(place.row, place.col, place.width);
    }
    std::string normalAttrs(int entry) const {
        const EntryPlace place = expectedPlace(entry);
        // In colour the options box has its own ground, 4F, where the search columns have 17; in
        // monochrome all entries are 07.
        return attrHex(state.colorMode ? place.colourAttr : "07", place.width);
    }
    // The bar is 0F over the full width of the entry in both modes, and the brackets on either
    // side are not part of it.
    void expectBarOn(int entry) const {
        EXPECT_EQ(state.menuCursor, entry);
        EXPECT_EQ(entryAttrs(entry), attrHex("0F", expectedPlace(entry).width)) << "entry " << entry;
    }
};

struct BarMove {
    int from;
    std::string keys;
    int to;
};

TEST_P(Menu, BarMovesAndWrapsAndGivesThePreviousEntryItsAttributeBack) {
    // Space moves down and Tab up. The cases cover both wraps between 1 and 31 and the steps from
    // one column to the next, such as 13 to 14; the last goes from 2 over 1 to 31.
    const BarMove moves[] = {
        {1, "\t", 31}, {31, " ", 1},   {13, " ", 14}, {14, "\t", 13},
        {26, " ", 27}, {27, "\t", 26}, {1, "   ", 4}, {2, "\t\t", 31},
    };
    for (const BarMove& m : moves) {
        state.menuCursor = static_cast<std::int16_t>(m.from);
        // Drawing again wipes the bar the previous case left behind, which would otherwise count
        // as a wrongly lit entry below.
        drawMainScreen(state, console);
        console.type(m.keys);
        EXPECT_FALSE(runUntilKeysRunOut().has_value());
        expectBarOn(m.to);
        for (int entry = 1; entry <= kMenuEntries; ++entry) {
            if (entry != m.to) {
                // All other entries are checked, not just the one left, because an entry of the
                // options box must get 4F back and one of the search columns 17.
                EXPECT_EQ(entryAttrs(entry), normalAttrs(entry)) << m.from << " -> " << m.to << ", entry " << entry;
            }
        }
    }
}

TEST_P(Menu, TheBarReachesEachColumnsWidth) {
    struct Place {
        int entry;
        std::string text;
    };
    const Place places[] = {
        {7, " by x or more Failed PWs  "},   // column 4, to column 28, one blank more than the first drawing
        {19, " by x U/Ls x or more D/Ls "},  // column 33, 26 wide
        {30, " Display Toggle"},             // column 63, 15 wide
    };
    for (const Place& p : places) {
        state.menuCursor = static_cast<std::int16_t>(p.entry);
        // No keys are typed: the menu shows the bar on the current entry before it first waits.
        EXPECT_FALSE(runUntilKeysRunOut().has_value());
        const EntryPlace place = expectedPlace(p.entry);
        EXPECT_EQ(text(place.row, place.col, place.width), p.text.substr(0, place.width));
        expectBarOn(p.entry);
    }
    // One cell further, at column 29, the closing bracket must still stand: the widened text fills
    // columns 4 to 28 and no more.
    EXPECT_EQ(text(10, 4, 26), " by x or more Failed PWs ]");
}

TEST_P(Menu, KeysWithoutAMeaningChangeNothing) {
    state.menuCursor = 5;
    // This run puts the bar on entry 5 before the snapshot is taken, so that the later comparison
    // sees only what the keys did.
    runUntilKeysRunOut();
    const Screen::Cells before = screen().cells();
    // The string is split because a hexadecimal escape takes in all hex digits that follow: in one
    // piece, the "a" would become part of the escape.
    console.type(
        "\x1b"
        "aZ\x08\x7f");
    // Extended keys whose scan codes 9, 13 and 32 equal the characters Tab, Enter and Space must
    // not be taken for them. The arrow keys do not move the bar either.
    for (std::uint8_t scanCode :
         {std::uint8_t{9}, std::uint8_t{13}, std::uint8_t{32}, scan::F1, scan::Down, scan::Up}) {
        console.pressExtended(scanCode);
    }
    // A key carrying two characters matches none of the single-character keys, even if it starts
    // with one that has a meaning.
    console.press(Key("\t\t"));
    console.press(Key(" \r"));
    EXPECT_FALSE(runUntilKeysRunOut().has_value());
    // An empty script shows that the keys were really read and passed over, not left waiting.
    EXPECT_EQ(console.keysLeft(), 0u);
    expectBarOn(5);
    EXPECT_TRUE(screen().cells() == before);
}

TEST_P(Menu, AcceptingASearchEntryOrQuitReturnsItsNumber) {
    // Entries 1 to 25 are searches and 26 is the quit; these are handed back to the caller, while
    // 27 to 31 are carried out inside the menu.
    for (int entry : {1, 13, 25, 26}) {
        state.menuCursor = static_cast<std::int16_t>(entry);
        console.type("\r");
        EXPECT_EQ(runUntilKeysRunOut(), entry);
        EXPECT_EQ(console.attr(), state.colorMode ? 0x0B : 0x07);
    }
}

TEST_P(Menu, OptionTogglesRewriteOnlyTheirValues) {
    struct Toggle {
        int entry;
        // A pointer to a member lets one loop check four different options of the state.
        std::string ProgramState::*option;
        std::vector<std::string> values;  // after each ENTER
        int row, col, width;              // the value's field
        std::vector<std::string> shown;
    };
    // Each list of values ends at the default, so the screen can be compared with the snapshot
    // afterwards. The switches need two ENTERs, the destination three: from S over P and D back to
    // S.
    const Toggle toggles[] = {
        {29, &ProgramState::pauseOption, {"N", "Y"}, 2, 31, 4, {"OFF ", " ON "}},
        {30, &ProgramState::displayOption, {"N", "Y"}, 2, 47, 4, {"OFF ", " ON "}},
        {28, &ProgramState::verifyOption, {"Y", "N"}, 5, 75, 4, {" ON ", "OFF "}},
        {31, &ProgramState::reportDestination, {"P", "D", "S"}, 2, 70, 9, {" PRINTER ", " DISK    ", " SCREEN  "}},
    };
    for (const Toggle& t : toggles) {
        state.menuCursor = static_cast<std::int16_t>(t.entry);
        runUntilKeysRunOut();
        const Screen::Cells before = screen().cells();
        for (std::size_t i = 0; i < t.values.size(); ++i) {
            console.type("\r");
            EXPECT_FALSE(runUntilKeysRunOut().has_value());
            EXPECT_EQ(state.*t.option, t.values[i]) << t.entry;
            EXPECT_EQ(text(t.row, t.col, t.width), t.shown[i]) << t.entry;
            expectBarOn(t.entry);
        }
        // Back where it started: every character as before, and outside the
        // value's field every attribute too.
        for (int row = 1; row <= kRows; ++row) {
            // The snapshot is a flat array, row after row and counted from 0, so row 2, column 31
            // is at 80 + 30 = 110.
            EXPECT_EQ(screen().rowText(row),
                      [&] {
                          std::string s;
                          for (int c = 1; c <= kCols; ++c) s += static_cast<char>(before[(row - 1) * kCols + c - 1].ch);
                          return s;
                      }())
                << t.entry << " row " << row;
            for (int col = 1; col <= kCols; ++col) {
                // Inside the field the attributes may differ from the first drawing although the
                // text is the same, because a value operation can write the blank after a value in
                // another attribute than the drawing does.
                if (row == t.row && col >= t.col && col < t.col + t.width) continue;
                EXPECT_EQ(screen().cell(row, col).attr, before[(row - 1) * kCols + col - 1].attr)
                    << t.entry << " at " << row << "," << col;
            }
        }
    }
}

struct LevelAnswer {
    std::string typed;  // every line ends with ENTER
    int prompts;        // how many times the prompt was shown
    std::string levelText;
    int selectedLevel;
    std::string shown;  // columns 16-20 of row 2
};

TEST_P(Menu, LevelPromptTakesZeroOrANumberOfAtLeastOne) {
    // Zero counts only as exactly "0": "00" is refused, like an empty line, -1, 0.5 and text
    // without a number. The level is the leading number, rounded with halves going to the even
    // side (2.5 gives 2, 3.5 gives 4) and held at 32767. The text is kept as typed, blank
    // included, but in capitals.
    const LevelAnswer answers[] = {
        {"0\r", 1, "0", 0, " ALL "},
        {"5\r", 1, "5", 5, "5    "},
        {"00\r\r-1\r0.5\rabc\r 12\r", 6, " 12", 12, " 12  "},
        {"7abc\r", 1, "7ABC", 7, "7ABC "},
        {"2.5\r", 1, "2.5", 2, "2.5  "},
        {"3.5\r", 1, "3.5", 4, "3.5  "},
        {"40000\r", 1, "40000", 32767, "40000"},
    };
    for (const LevelAnswer& a : answers) {
        // The 9 matches none of the expected answers, so a value left over from the case before
        // cannot pass for a new one.
        state.levelText = "9";
        state.selectedLevel = 9;
        state.menuCursor = 27;
        // The first ENTER accepts entry 27 and opens the prompt; the lines after it are the
        // answers.
        console.type("\r" + a.typed);
        EXPECT_FALSE(runUntilKeysRunOut().has_value()) << a.typed;
        EXPECT_EQ(console.keysLeft(), 0u) << a.typed;
        EXPECT_EQ(state.levelText, a.levelText) << a.typed;
        EXPECT_EQ(state.selectedLevel, a.selectedLevel) << a.typed;
        EXPECT_EQ(text(2, 16, 5), a.shown) << a.typed;
        expectBarOn(27);
        // Row 22 is blank again, in the prompt's attribute, inside its frame.
        EXPECT_EQ(screen().rowText(22), "\xBA" + std::string(78, ' ') + "\xBA") << a.typed;
        EXPECT_EQ(attrsAt(22, 2, 78), attrHex(state.colorMode ? "4F" : "07", 78)) << a.typed;
    }
}

TEST_P(Menu, LevelPromptIsWrittenAgainOverTheEarlierAnswer) {
    state.menuCursor = 27;
    console.type("\rabcdef\r");
    EXPECT_FALSE(runUntilKeysRunOut().has_value());
    // The second prompt waits for its answer: the first answer is still there.
    EXPECT_EQ(text(22, 2, 32), std::string(kLevelPrompt) + "abcdef");
    // The earlier prompt ended with the script, so these keys reach the menu first: "a" and "b"
    // mean nothing there, and ENTER opens the prompt anew, which the 1 then answers.
    console.type("ab\r");
    console.type("1\r");
    EXPECT_FALSE(runUntilKeysRunOut().has_value());
}

TEST_P(Menu, LongLevelAnswerStopsBeforeTheFrame) {
    state.menuCursor = 27;
    console.type("\r" + std::string(90, 'x') + "\r");
    EXPECT_FALSE(runUntilKeysRunOut().has_value());
    // Asked again: the first answer is still there, up to column 79.
    const std::size_t start = 2 + std::string_view(kLevelPrompt).size();
    // The prompt begins at column 2 and the answer right after it. Whatever room is left up to
    // column 79 must be filled, and the rest of the 90 characters must not reach the frame at
    // column 80.
    EXPECT_EQ(text(22, static_cast<int>(start), static_cast<int>(80 - start)), std::string(80 - start, 'x'));
    EXPECT_EQ(text(22, 80, 1), "\xBA");
}

INSTANTIATE_TEST_SUITE_P(ColourAndMonochrome, Menu, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Colour" : "Monochrome"; });

const std::string kConfig =
    "BRELQUIN\r\nV3.0\r\nx\r\nx\r\n/dev/null:2400\r\nREPORT.TXT\r\nVERIFY.LOG\r\nQUESTION.LOG\r\n";

UserRecord userRecord(std::string_view name, bool locked) {
    UserFields u;
    u.logonName = name;
    u.lockedOut = locked ? 1 : 0;
    return buildRecord(u);
}

TEST(MainCycle, AfterASearchTheScreenIsDrawnAgainWithTheBarOnThatEntry) {
    test::TempWorkDir dir;
    test::writeFile("BRELQUIN.CFG", kConfig);
    // Just one of the three users is locked out, which gives the single match and the single pause
    // that the keys below allow for.
    test::writeFile("VEDMORA.DAT", userFileBytes({userRecord("FIRST USER", false), userRecord("LOCKED USER", true),
                                                  userRecord("THIRD USER", false)}));
    ScriptedConsole console;
    ProgramState state;
    console.type("y\r");
    startUp(state, console);

    // Down to "by Locked Out", accept it, one pause key for the one match.
    console.type(std::string(12, ' ') + "\r" + " ");
    // The cycle goes back to the menu after the search and finds no more keys. The exception thus
    // marks the moment when the screen has been drawn again, which is what is checked next.
    EXPECT_THROW(runMainCycle(state, console), ScriptExhausted);
    EXPECT_EQ(console.keysLeft(), 0u);
    EXPECT_EQ(state.searchType, SearchType::lockedOut);
    EXPECT_EQ(state.menuCursor, 13);
    const Screen& screen = console.screen();
    EXPECT_EQ(test::attrsAt(screen, 16, 4, 25), attrHex("0F", 25));
    // Positions in the row text count from 0, so 61 is screen column 62, where the box begins.
    EXPECT_EQ(screen.rowText(15).substr(61, 18), "[ Matches: 1     ]");
    EXPECT_EQ(screen.rowText(20), padded(" [ Last Search for: Users Locked Out ]"));
    EXPECT_EQ(screen.rowText(4).substr(3, 25), " Browse Records          ");
    EXPECT_EQ(screen.rowText(1), padded("               Brelquin V3.0"));
    EXPECT_EQ(screen.rowText(25), padded(" [ ANY KEY - NEXT RECORD ] [ Escape Quits during search ]"));
}

TEST(MainCycle, QuitLeavesTheWholeScreenBlank) {
    test::TempWorkDir dir;
    test::writeFile("BRELQUIN.CFG", kConfig);
    for (bool colour : {true, false}) {
        ScriptedConsole console;
        ProgramState state;
        console.type(colour ? "y\r" : "n\r");
        startUp(state, console);
        // Six Tabs lead from 1 over 31, 30, 29, 28 and 27 to the quit at 26.
        console.type("\t\t\t\t\t\t\r");  // 1 -> 31 -> ... -> 26
        try {
            runMainCycle(state, console);
        } catch (const ProgramExit& end) {
            EXPECT_EQ(end.status, 0);
            EXPECT_TRUE(end.message.empty());
        }
        // All 25 rows are checked: the bars in rows 1 and 25 must go too, so clearing only the
        // window of rows 2 to 24 would not be enough.
        for (int row = 1; row <= kRows; ++row) {
            EXPECT_EQ(console.screen().rowText(row), padded("")) << row;
            EXPECT_EQ(console.screen().rowAttrHex(row), attrHex("07", kCols)) << row;
        }
    }
}

}  // namespace
}  // namespace brelquin
