// The menu and the main cycle: the highlight bar over the 31 entries (the
// space bar moves it down, the tab key up, ENTER accepts), the five option
// entries carried out in place, the level prompt, and the cycle of main
// screen, menu and search.
//
// Contents:
//   kMenuEntries, kQuitEntry        31 entries; entry 26 ends the program
//   kEntriesPerColumn, kOptionEntries  13 entries a column, 5 options
//   menuEntryLabel                  an entry's label
//   MenuEntryPlace, menuEntryPlace  an entry's row, column and width
//   paddedEntryText                 one blank, the label, blanks to a width
//   drawMenuEntry                   an entry at its place, highlighted or not
//   askLevel                        the level prompt on row 22
//   applyOption                     "C", "V", "P", "D" or "R"
//   runMenu                         the bar until a search entry or quit is accepted
//   runMainCycle                    main screen, menu, search, again
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "console/console.h"
#include "state/program_state.h"

namespace brelquin {

// The main screen shows the searches and quit in two columns of 13 entries
// (rows 4 to 16) and the five options in their box below the top right
// corner (rows 8 to 12).
inline constexpr int kEntriesPerColumn = 13;
inline constexpr int kOptionEntries = 5;
inline constexpr int kQuitEntry = 2 * kEntriesPerColumn;
inline constexpr int kMenuEntries = kQuitEntry + kOptionEntries;
inline constexpr const char* kLevelPrompt = "Enter User Level (0=ALL) :";

// Entry 1 to 31.
std::string_view menuEntryLabel(int entry);

struct MenuEntryPlace {
    int row;
    int col;
    int width;  // 25 for entries 1-13, 26 for 14-26, 15 for 27-31
};
MenuEntryPlace menuEntryPlace(int entry);

// One blank, the label, then blanks up to the width.
std::string paddedEntryText(int entry, std::size_t width);

// Sets the entry's colour (highlight; else the window text for entries 1-26
// and the options colour for 27-31), prints the entry at its place with a
// line end. The attribute stays set.
void drawMenuEntry(const ProgramState& state, Console& console, int entry, bool highlighted);

// Asks on row 22 until the answer is "0" or reads as a number of at least 1;
// sets levelText (upper-cased) and selectedLevel (to the nearest integer, a
// half to the even one; above 32767 it is held at 32767), then blanks the row.
void askLevel(ProgramState& state, Console& console);

// "C" asks for a level; "V", "P" and "D" switch their option; "R" goes from
// screen to printer to disk to screen. Only the changed value is rewritten.
void applyOption(ProgramState& state, Console& console, std::string_view letter);

// Runs the bar from state.menuCursor; option entries are carried out inside.
// Returns the accepted entry, 1 to 26.
std::int16_t runMenu(ProgramState& state, Console& console);

// Never returns: the program ends through quitProgram (entry 26) or a fatal
// end inside a search.
[[noreturn]] void runMainCycle(ProgramState& state, Console& console);

}  // namespace brelquin
