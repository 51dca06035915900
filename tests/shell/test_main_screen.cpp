// The main screen, cell by cell on the model: the first drawing in colour and
// in monochrome, the value operations, the clock and date, and the limits of
// the last-search row and the level box.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "console/scripted_console.h"
#include "shell/main_screen.h"
#include "shell/startup.h"
#include "state/program_state.h"

#include "support/test_support.h"

namespace brelquin {
namespace {

using test::padded;

using test::attrRuns;

// The two bars stand in rows 1 and 25, outside the window of rows 2 to 24, so the tests compare
// them again after drawing: a write that strays or scrolls past the window would show up here.
const std::string kTopBar = padded("               Brelquin V3.0");
const std::string kBottomBar = padded(" [ ANY KEY - NEXT RECORD ] [ Escape Quits during search ]");

// The screen as start-up leaves it.
class MainScreen : public ::testing::Test {
protected:
    ScriptedConsole console;
    ProgramState state;

    // The bars are written before the window is narrowed to rows 2 to 24; the clear that follows
    // then blanks just those rows in attribute 07 and leaves both bars standing.
    void SetUp() override {
        setOptionDefaults(state);
        writeBars(console);
        console.setAttr(0x07);
        console.setWindow(2, 24);
        console.clearWindow();
    }
    const Screen& screen() const { return console.screen(); }
    // Rows and columns count from 1 throughout, as on the screen itself, so column 80 is the last
    // cell of a row.
    std::string text(int row, int col, int length) const { return test::textAt(screen(), row, col, length); }
    std::string attrsAt(int row, int col, int length) const { return test::attrsAt(screen(), row, col, length); }
};

// Attributes are PC text bytes, background in the high digit and foreground in the low one: 17 is
// light grey on blue, 0C light red on black, 4F white on red. The runs given for a whole row add
// up to 80 cells, so a field that shifts by one column fails even if its text looks right.
TEST_F(MainScreen, FirstDrawingInColour) {
    state.colorMode = true;
    drawMainScreen(state, console);

    EXPECT_EQ(screen().rowText(2),
              padded(" [ Using Level: ALL ] [ Pause: ON ] [ Display: ON ] [ Send Report To: SCREEN  ]"));
    // The runs follow the fields: column 1 is the gap, 2-15 hold "[ Using Level:", 16-19 the value
    // " ALL" in 0F, and 20-21 the closing blank and bracket. The values of Pause and Display start
    // at columns 31 and 47, the destination at 70; the value operations rewrite these same places.
    EXPECT_EQ(screen().rowAttrHex(2), attrRuns({{1, "1F"},
                                                {14, "0C"},
                                                {4, "0F"},
                                                {2, "0C"},
                                                {1, "1F"},
                                                {8, "0C"},
                                                {3, "0F"},
                                                {2, "0C"},
                                                {1, "1F"},
                                                {10, "0C"},
                                                {3, "0F"},
                                                {2, "0C"},
                                                {1, "1F"},
                                                {17, "0C"},
                                                {7, "0B"},
                                                {3, "0C"},
                                                {1, "1F"}}));

    // The frame bytes are code page 437 double lines: C9 and BB are the upper corners, C8 and BC
    // the lower ones, CD the horizontal and BA the vertical stroke.
    EXPECT_EQ(screen().rowText(3), "\xC9" + std::string(78, '\xCD') + "\xBB");
    EXPECT_EQ(screen().rowText(4),
              "\xBA [ Browse Records          ]  [ by Marked Deleted        ]" + std::string(20, ' ') + "\xBA");
    // The brackets at columns 3, 29, 32 and 59 are light red, while the entries between them keep
    // the frame's attribute 17: 25 cells from column 4 and 26 from column 33. These are the widths
    // the menu bar later covers.
    EXPECT_EQ(
        screen().rowAttrHex(4),
        attrRuns(
            {{2, "17"}, {1, "0C"}, {25, "17"}, {1, "0C"}, {2, "17"}, {1, "0C"}, {26, "17"}, {1, "0C"}, {21, "17"}}));
    // Row 16 holds the last entries of the two search columns, one row above the lower frame line.
    EXPECT_EQ(text(16, 4, 24), " by Locked Out          ");
    EXPECT_EQ(text(16, 33, 26), " Quit Brelquin            ");

    // The verify box, "[ OPTIONS ]" and the options box with its shadow.
    EXPECT_EQ(text(5, 62, 18), "[ VERIFY BAR:OFF ]");
    EXPECT_EQ(attrsAt(5, 60, 21), attrRuns({{2, "17"}, {18, "0C"}, {1, "17"}}));
    EXPECT_EQ(text(7, 65, 11), "[ OPTIONS ]");
    EXPECT_EQ(attrsAt(7, 65, 11), attrRuns({{11, "0F"}}));
    EXPECT_EQ(text(8, 62, 17), "[ Change Levels ]");
    // The options box spans columns 62 to 78, brackets included, with 15 cells of white on red
    // between them. Its top row has no shadow yet, so columns 79 and 80 are both 17.
    EXPECT_EQ(attrsAt(8, 61, 20), attrRuns({{1, "17"}, {1, "0C"}, {15, "4F"}, {1, "0C"}, {2, "17"}}));
    EXPECT_EQ(text(10, 63, 15), " Pause Toggle  ");
    // The shadow lies one column right of and one row below the box: column 79 beside the lower
    // rows, and in row 13 columns 65 to 79. Column 80 stays 17 because the frame stands there.
    EXPECT_EQ(attrsAt(10, 78, 3), attrRuns({{1, "0C"}, {1, "07"}, {1, "17"}}));
    EXPECT_EQ(attrsAt(13, 64, 17), attrRuns({{1, "17"}, {15, "07"}, {1, "17"}}));

    // The match count, a blank, 0 and a blank from column 72, in the text attribute.
    EXPECT_EQ(text(15, 62, 18), "[ Matches: 0     ]");
    EXPECT_EQ(attrsAt(15, 62, 18), attrRuns({{10, "0C"}, {3, "0B"}, {5, "0C"}}));

    EXPECT_EQ(screen().rowText(17), "\xC8" + std::string(78, '\xCD') + "\xBC");
    // The time and date come from the console's fixed clock, 13:05:09 on 03-02-1991, so the row is
    // the same on each run. They appear here as a 12-hour time and a two-digit year.
    EXPECT_EQ(screen().rowText(18), padded(" [ SPACEBAR DOWN ] [ TAB KEY UP ] [ ENTER ACCEPT ] [ 1:05:09 PM  ] "
                                           "[ 03-02-91 ]"));
    EXPECT_EQ(screen().rowAttrHex(18), attrRuns({{1, "17"},
                                                 {17, "0C"},
                                                 {1, "17"},
                                                 {14, "0C"},
                                                 {1, "17"},
                                                 {16, "0C"},
                                                 {1, "17"},
                                                 {15, "0C"},
                                                 {1, "17"},
                                                 {12, "0C"},
                                                 {1, "17"}}));
    EXPECT_EQ(screen().rowText(19), std::string(80, '\xCD'));
    EXPECT_EQ(screen().rowAttrHex(19), attrRuns({{80, "17"}}));

    // Written in light cyan, then painted light red.
    EXPECT_EQ(screen().rowText(20), padded(" [ Last Search for:  ]"));
    EXPECT_EQ(screen().rowAttrHex(20), attrRuns({{80, "0C"}}));
    EXPECT_EQ(screen().rowAttrHex(21), attrRuns({{80, "17"}}));
    EXPECT_EQ(screen().rowText(22), "\xBA" + std::string(78, ' ') + "\xBA");
    EXPECT_EQ(screen().rowAttrHex(22), attrRuns({{1, "17"}, {78, "47"}, {1, "17"}}));
    EXPECT_EQ(screen().rowAttrHex(23), attrRuns({{1, "17"}, {78, "47"}, {1, "17"}}));
    EXPECT_EQ(screen().rowText(24), "\xC8" + std::string(78, '\xCD') + "\xBC");
    EXPECT_EQ(screen().rowAttrHex(24), attrRuns({{80, "17"}}));

    EXPECT_EQ(screen().rowText(1), kTopBar);
    EXPECT_EQ(screen().rowText(25), kBottomBar);
    EXPECT_EQ(screen().rowAttrHex(1), attrRuns({{80, "70"}}));
    EXPECT_EQ(screen().rowAttrHex(25), attrRuns({{80, "70"}}));
    // The drawing leaves the console in the text attribute 0B. This matters to what is written
    // next, as some value operations put down their trailing blanks in whatever attribute is
    // current.
    EXPECT_EQ(console.attr(), 0x0B);
}

TEST_F(MainScreen, FirstDrawingInMonochrome) {
    state.colorMode = false;
    drawMainScreen(state, console);

    EXPECT_EQ(screen().rowText(2),
              padded(" [ Using Level: ALL ] [ Pause: ON ] [ Display: ON ] [ Send Report To: SCREEN  ]"));
    // The highlighted cells are the same as in colour, columns 16-19, 31-33 and 47-49, but the
    // destination is not among them: from column 50 to the end the row is plain 07.
    EXPECT_EQ(screen().rowAttrHex(2),
              attrRuns({{15, "07"}, {4, "0F"}, {11, "07"}, {3, "0F"}, {13, "07"}, {3, "0F"}, {31, "07"}}));
    EXPECT_EQ(
        screen().rowAttrHex(4),
        attrRuns(
            {{2, "07"}, {1, "0F"}, {25, "07"}, {1, "0F"}, {2, "07"}, {1, "0F"}, {26, "07"}, {1, "0F"}, {21, "07"}}));
    EXPECT_EQ(screen().rowAttrHex(7), attrRuns({{2, "07"},
                                                {1, "0F"},
                                                {25, "07"},
                                                {1, "0F"},
                                                {2, "07"},
                                                {1, "0F"},
                                                {26, "07"},
                                                {1, "0F"},
                                                {5, "07"},
                                                {11, "0F"},
                                                {5, "07"}}));
    // In monochrome just the brackets around an entry are bright. The options box loses its red
    // ground and its shadow, so its entries look like those of the search columns until the bar is
    // on them.
    EXPECT_EQ(screen().rowAttrHex(8), attrRuns({{2, "07"},
                                                {1, "0F"},
                                                {25, "07"},
                                                {1, "0F"},
                                                {2, "07"},
                                                {1, "0F"},
                                                {26, "07"},
                                                {1, "0F"},
                                                {2, "07"},
                                                {1, "0F"},
                                                {15, "07"},
                                                {1, "0F"},
                                                {2, "07"}}));
    EXPECT_EQ(text(5, 62, 18), "[ VERIFY BAR:OFF ]");
    EXPECT_EQ(text(15, 62, 18), "[ Matches: 0     ]");
    for (int row : {18, 19, 20, 21, 22, 23, 24}) {
        EXPECT_EQ(screen().rowAttrHex(row), attrRuns({{80, "07"}})) << row;
    }
    EXPECT_EQ(screen().rowText(1), kTopBar);
    EXPECT_EQ(screen().rowText(25), kBottomBar);
    EXPECT_EQ(console.attr(), 0x07);
}

// The two modes get rid of old contents differently. Monochrome clears the window and then writes,
// while colour repaints the attributes of all cells but writes characters only where it has text,
// so a stray character in an empty spot survives.
TEST_F(MainScreen, MonochromeClearsTheWindowFirstColourPaintsEveryCell) {
    for (bool colour : {false, true}) {
        state.colorMode = colour;
        // 5A is an attribute the main screen does not use, so finding it in rows 2 to 24
        // afterwards proves that a cell was missed. It is set again on each pass because the
        // drawing leaves its own attribute behind.
        console.setAttr(0x5A);
        console.clearWindow();
        // Row 14, columns 70 to 77, lies inside the frame below the options box, where the drawing
        // writes no characters.
        console.locate(14, 70);
        console.print("LEFTOVER", false);
        drawMainScreen(state, console);
        for (int row = 2; row <= 24; ++row) {
            EXPECT_EQ(screen().rowAttrHex(row).find("5A"), std::string::npos) << colour << " row " << row;
        }
        // The comparison with the loop variable covers both modes: the text must still be there in
        // colour and must be gone in monochrome.
        EXPECT_EQ(text(14, 70, 8) == "LEFTOVER", colour) << colour;
        EXPECT_EQ(screen().rowText(1), kTopBar);
        EXPECT_EQ(screen().rowText(25), kBottomBar);
    }
}

TEST_F(MainScreen, ClockAndDateTexts) {
    // The cases cover the turns of the 12-hour clock: hour 00 becomes 12 AM, 12 stays 12 but is
    // PM, 13 becomes 1 PM, and 09 loses its zero. Each text begins with one blank.
    const std::pair<const char*, const char*> times[] = {
        {"13:05:09", " 1:05:09 PM"}, {"00:30:00", " 12:30:00 AM"}, {"12:00:00", " 12:00:00 PM"},
        {"13:07:00", " 1:07:00 PM"}, {"09:15:00", " 9:15:00 AM"},  {"23:59:59", " 11:59:59 PM"},
    };
    state.colorMode = true;
    for (const auto& [time, expected] : times) {
        EXPECT_EQ(clockText(time), expected);
        console.fixedClock.time = time;
        drawMainScreen(state, console);
        // The field is 15 cells wide whatever the hour. "[ 1:05:09 PM" is 12 characters and gets
        // two blanks before the bracket, "[ 12:30:00 AM" is 13 and gets one, so the bracket stays
        // at column 66 and the date beside it does not move.
        EXPECT_EQ(text(18, 52, 15), padded(std::string("[") + expected).substr(0, 14) + "]") << time;
    }
    EXPECT_EQ(shortDateText("12-31-1999"), "12-31-99");
}

// The screen is drawn once and each value is then rewritten in place. The closing bracket is not
// part of the value's field, so finding it unchanged shows that the new value neither ran over nor
// fell short.
TEST_F(MainScreen, ValueOperations) {
    state.colorMode = true;
    drawMainScreen(state, console);

    struct Level {
        const char* levelText;
        const char* shown;  // columns 16-20
        const char* attrs;
    };
    // Level text 0 is shown as ALL in bright white with one trailing blank in the text attribute.
    // Other texts start directly at column 16 and are filled with blanks or cut to five cells:
    // "123456789" leaves "12345", and the bracket at column 21 stands.
    const Level levels[] = {
        {"0", " ALL ", "0F0F0F0F0B"},
        {"12", "12   ", "0B0B0B0B0B"},
        {"7ABC", "7ABC ", "0B0B0B0B0B"},
        {"123456789", "12345", "0B0B0B0B0B"},
    };
    for (const Level& l : levels) {
        state.levelText = l.levelText;
        console.setAttr(0x0B);
        showLevelValue(state, console);
        EXPECT_EQ(text(2, 16, 5), l.shown) << l.levelText;
        EXPECT_EQ(attrsAt(2, 16, 5), l.attrs) << l.levelText;
        EXPECT_EQ(text(2, 21, 1), "]") << l.levelText;
        EXPECT_EQ(console.attr(), 0x0B);
    }

    // The attribute set here shows in the result: OFF is written in 0C, and the blank after it in
    // the 0B that was current on entry. The call does not put 0B back but leaves 0C.
    console.setAttr(0x0B);
    showSwitchValue(state, console, "N", kPausePlace);
    EXPECT_EQ(text(2, 23, 13), "[ Pause:OFF ]");
    EXPECT_EQ(attrsAt(2, 31, 4), "0C0C0C0B");
    EXPECT_EQ(console.attr(), 0x0C);
    // The attribute is deliberately not set again: the console still holds 0C from the call
    // before, so the blank after ON is expected in 0C, not in 0B as above.
    showSwitchValue(state, console, "Y", kVerifyPlace);
    EXPECT_EQ(text(5, 62, 18), "[ VERIFY BAR: ON ]");
    EXPECT_EQ(attrsAt(5, 75, 4), "0F0F0F0C");

    struct Destination {
        const char* letter;
        const char* shown;  // columns 70-78
        const char* attrs;
    };
    // The order matters: DISK is written over PRINTER, so its padding must wipe the last three
    // letters. Only the word and its leading blank take the destination's own attribute, and the
    // rest of the nine cells is 0B.
    const Destination destinations[] = {
        {"S", " SCREEN  ", "0B0B0B0B0B0B0B0B0B"},
        {"P", " PRINTER ", "07070707070707070B"},
        {"D", " DISK    ", "0F0F0F0F0F0B0B0B0B"},
    };
    for (const Destination& d : destinations) {
        state.reportDestination = d.letter;
        console.setAttr(0x0B);
        showDestinationValue(state, console);
        EXPECT_EQ(text(2, 70, 9), d.shown) << d.letter;
        EXPECT_EQ(attrsAt(2, 70, 9), d.attrs) << d.letter;
        EXPECT_EQ(text(2, 79, 1), "]") << d.letter;
        // Unlike the switch value above, the destination leaves the text attribute as it found it.
        EXPECT_EQ(console.attr(), 0x0B);
    }
    EXPECT_EQ(screen().rowText(1), kTopBar);
}

TEST_F(MainScreen, LastSearchRowHoldsTheHeadingUpToItsRoom) {
    state.colorMode = true;
    // The room is 58 characters: the lead-in " [ Last Search for: " takes 20 columns and the
    // closing " ]" two, which together make exactly 80.
    const std::string fits(58, 'h');
    const std::pair<std::string, std::string> headings[] = {
        {"Printer Not Responding - Check on it!", " [ Last Search for: Printer Not Responding - Check on it! ]"},
        {fits, " [ Last Search for: " + fits + " ]"},
        {fits + "cut off here", " [ Last Search for: " + fits + " ]"},
        {std::string(300, 'x'), " [ Last Search for: " + std::string(58, 'x') + " ]"},
    };
    for (const auto& [heading, row] : headings) {
        state.heading = heading;
        drawMainScreen(state, console);
        EXPECT_EQ(screen().rowText(20), padded(row)) << heading.size();
        // Row 21, the upper line of the prompt's frame, is where a heading that was not cut would
        // run on, so it must be whole even after 300 characters.
        EXPECT_EQ(screen().rowText(21), "\xC9" + std::string(78, '\xCD') + "\xBB") << heading.size();
        EXPECT_EQ(screen().rowText(19), std::string(80, '\xCD'));
        EXPECT_EQ(screen().rowText(1), kTopBar);
        EXPECT_EQ(screen().rowText(25), kBottomBar);
    }
}

TEST_F(MainScreen, ALevelTextOf12IsShownInTheTextAttributeWithoutAll) {
    state.colorMode = true;
    state.levelText = "12";
    drawMainScreen(state, console);
    // The label ends at column 15 and the level starts at 16, with no blank between them as there
    // is before ALL.
    EXPECT_EQ(text(2, 2, 20), "[ Using Level:12   ]");
    EXPECT_EQ(attrsAt(2, 16, 2), "0B0B");
}

}  // namespace
}  // namespace brelquin

namespace brelquin {
namespace {

// Counts of a file of more than 99999 matches still leave the box and the
// frame whole, and the digits are all there up to ten million.
TEST_F(MainScreen, LargeMatchCountsStayInsideTheirBox) {
    // The number has seven cells, columns 72 to 78. Up to six digits a blank stands in front, as
    // in " 100000"; with seven digits, as in 9999999, that blank is given up so that the bracket
    // stays at column 79.
    const std::pair<std::int32_t, const char*> cases[] = {
        {0, "[ Matches: 0     ]\xBA"},      {32767, "[ Matches: 32767 ]\xBA"},   {99999, "[ Matches: 99999 ]\xBA"},
        {100000, "[ Matches: 100000]\xBA"}, {9999999, "[ Matches:9999999]\xBA"},
    };
    for (const auto& [count, row] : cases) {
        state.matchCount = count;
        drawMainScreen(state, console);
        // Nineteen cells are read, one more than the box is wide, to take in the frame at column
        // 80.
        EXPECT_EQ(text(15, 62, 19), row) << count;
        // A row written too long would wrap to the start of the next one, so the first two cells
        // of row 16 are checked as well.
        EXPECT_EQ(text(16, 1, 2), "\xBA ") << count;
    }
}

}  // namespace
}  // namespace brelquin
