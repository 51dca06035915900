/*
 * Draws the 31-entry menu, moves its highlight bar by key, and runs the program's endless round of
 * main screen, menu and search. Entry numbers tie the code together: the same number, counted from
 * 1, picks a label, a place on the screen, an option letter or a search type. runMenu keeps the
 * bar's position in state.menuCursor, hands entries above 26 to applyOption and returns the others
 * to runMainCycle. That loop stores the choice before it asks for the criteria and scans, and it
 * is left only by an exception.
 */
#include "shell/menu.h"

#include <array>

#include "console/numbers.h"
#include "output/dispatch.h"
#include "shell/main_screen.h"
#include "state/colors.h"
#include "userfile/scan.h"
#include "userfile/search_criteria.h"
#include "userfile/search_types.h"
#include "verify/verify_bar.h"

namespace brelquin {

namespace {

// The searches come first on the menu and quit right after them, so every
// row of the search table must have a place in the two columns.
static_assert(kSearchTypeCount + 1 == kQuitEntry,
              "the menu's two columns hold the searches and quit, 13 each: "
              "a search more or less needs a new layout of the main screen");

// The labels of entries 26 to 31; those of the searches are in their rows.
constexpr std::array<std::string_view, 1 + kOptionEntries> kOtherLabels = {
    "Quit Brelquin", "Change Levels", "Verify Toggle", "Pause Toggle", "Display Toggle", "Report Toggle",
};

// The option letters of entries 27 to 31.
constexpr std::array<std::string_view, kOptionEntries> kOptionLetters = {"C", "V", "P", "D", "R"};

// The row of entries 1 and 14; the option column starts lower, with entry 27.
constexpr int kFirstEntryRow = 4;
constexpr int kFirstOptionRow = 8;

// Only a key of one character is a tab, a blank or ENTER; an extended key
// (NUL and a scan code) never is, whatever its scan code.
bool isKey(const Key& key, char c) { return key.size() == 1 && key[0] == c; }

int entryBefore(int entry) { return entry == 1 ? kMenuEntries : entry - 1; }
int entryAfter(int entry) { return entry == kMenuEntries ? 1 : entry + 1; }

// Three entries are enough: a key moves the cursor one step at most, so the entry highlighted
// before is a neighbour of the new one and is drawn plain again. The neighbours wrap, so a move up
// from 1 to 31 still clears entry 1.
void drawBar(const ProgramState& state, Console& console, int entry) {
    drawMenuEntry(state, console, entry, true);
    drawMenuEntry(state, console, entryBefore(entry), false);
    drawMenuEntry(state, console, entryAfter(entry), false);
}

// Anything but "Y" turns into "Y".
std::string switched(const std::string& option) { return option == "Y" ? "N" : "Y"; }

}  // namespace

std::string_view menuEntryLabel(int entry) {
    // Out of range gives an empty label, which keeps both table reads below within bounds.
    if (entry < 1 || entry > kMenuEntries) {
        return {};
    }
    if (entry <= kSearchTypeCount) {
        return searchTypes()[static_cast<std::size_t>(entry - 1)].menuLabel;
    }
    // Entry 26 takes index 26 - 25 - 1 = 0, the quit label; entry 31 takes index 5, the last.
    return kOtherLabels[static_cast<std::size_t>(entry - kSearchTypeCount - 1)];
}

// Expects an entry from 1 to 31. Entry 14 gives row 4 + 14 - 13 - 1 = 4, the top of the second
// column; entry 27 gives row 8 + 27 - 26 - 1 = 8.
MenuEntryPlace menuEntryPlace(int entry) {
    if (entry <= kEntriesPerColumn) {
        return {kFirstEntryRow + entry - 1, 4, 25};
    }
    if (entry <= kQuitEntry) {
        return {kFirstEntryRow + entry - kEntriesPerColumn - 1, 33, 26};
    }
    return {kFirstOptionRow + entry - kQuitEntry - 1, 63, 15};
}

std::string paddedEntryText(int entry, std::size_t width) {
    std::string text = " " + std::string(menuEntryLabel(entry));
    // A longer text is kept whole, not cut. " Display Toggle" has 15 characters and just fills the
    // option width; " Pause Toggle" has 13 and gets two blanks.
    if (text.size() < width) {
        text.append(width - text.size(), ' ');
    }
    return text;
}

void drawMenuEntry(const ProgramState& state, Console& console, int entry, bool highlighted) {
    const ColorRole role = highlighted ? colors::highlight : entry <= kQuitEntry ? colors::windowText : colors::options;
    const int attribute = attributeOf(state, role);
    const MenuEntryPlace place = menuEntryPlace(entry);
    console.setAttr(attribute);
    console.locate(place.row, place.col);
    console.print(paddedEntryText(entry, static_cast<std::size_t>(place.width)));
}

void askLevel(ProgramState& state, Console& console) {
    const int promptAttribute = attributeOf(state, colors::prompt);
    std::string line;
    for (;;) {
        console.setAttr(promptAttribute);
        console.locate(22, 2);
        line = upperCase(console.readLine(kLevelPrompt, kLastAnswerCol));
        // "0" needs a test of its own because its value is below 1; a refused answer brings the
        // prompt again at the same spot.
        if (readNumber(line) >= 1 || line == "0") {
            break;
        }
    }
    state.levelText = line;
    // A level above 32767 has no 16-bit value; it is held at 32767.
    state.selectedLevel = roundToInt16(readNumber(state.levelText));
    // Blanks columns 2 to 79 and leaves the two edge columns as they are.
    console.locate(22, 2);
    console.print(std::string(kCols - 2, ' '));
    console.setAttr(attributeOf(state, colors::value));
}

void applyOption(ProgramState& state, Console& console, std::string_view letter) {
    if (letter == "C") {
        askLevel(state, console);
        showLevelValue(state, console);
    } else if (letter == "V") {
        state.verifyOption = switched(state.verifyOption);
        showSwitchValue(state, console, state.verifyOption, kVerifyPlace);
    } else if (letter == "P") {
        state.pauseOption = switched(state.pauseOption);
        showSwitchValue(state, console, state.pauseOption, kPausePlace);
    } else if (letter == "D") {
        state.displayOption = switched(state.displayOption);
        showSwitchValue(state, console, state.displayOption, kDisplayPlace);
    } else if (letter == "R") {
        const std::string& now = state.reportDestination;
        // "S" gives "P", "P" gives "D", and anything else, "D" included, gives "S". The choice is
        // made before the assignment changes the string that now refers to.
        state.reportDestination = now == "S" ? "P" : now == "P" ? "D" : "S";
        showDestinationValue(state, console);
    } else {
        // An unknown letter changes neither the state nor the attribute.
        return;
    }
    console.setAttr(attributeOf(state, colors::value));
}

std::int16_t runMenu(ProgramState& state, Console& console) {
    for (;;) {
        Key key;
        // A new key is empty, so the body runs at least once and the bar is drawn before a key is
        // read, also after an option.
        while (!isKey(key, kEnter)) {
            drawBar(state, console, state.menuCursor);
            key = console.readKey();
            if (isKey(key, kTab)) {
                --state.menuCursor;
            } else if (isKey(key, ' ')) {
                ++state.menuCursor;
            }
            // One step from 1 to 31 can reach 32 or 0; both are wrapped before the next drawBar
            // takes the cursor as an entry.
            if (state.menuCursor > kMenuEntries) {
                state.menuCursor = 1;
            } else if (state.menuCursor < 1) {
                state.menuCursor = kMenuEntries;
            }
        }
        console.setAttr(attributeOf(state, colors::value));

        // A search or quit is returned; an option is carried out here and
        // the bar runs on from it.
        const int entry = state.menuCursor;
        if (entry <= kQuitEntry) {
            return static_cast<std::int16_t>(entry);
        }
        // Entry 27 takes index 0, "C". The cursor is not touched, so the bar stays on the option
        // just carried out.
        applyOption(state, console, kOptionLetters[static_cast<std::size_t>(entry - kQuitEntry - 1)]);
    }
}

void runMainCycle(ProgramState& state, Console& console) {
    for (;;) {
        drawMainScreen(state, console);
        const std::int16_t choice = runMenu(state, console);
        // quitProgram throws, so past this test the choice is 1 to 25 and the cast gives a search.
        if (choice == kQuitEntry) {
            quitProgram(console);
        }
        state.searchType = static_cast<SearchType>(choice);
        askSearchCriteria(state, console);
        prepareScanScreen(state, console);
        // Built anew for each search and destroyed at the end of the round, before the main screen
        // is drawn again.
        ReportDispatcher dispatcher(state, console, runVerifyBar);
        scanUserFile(state, console, dispatcher);
    }
}

}  // namespace brelquin
