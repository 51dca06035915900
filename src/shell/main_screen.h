// The main screen between searches: the status row, the menu box with its
// two columns of search entries and the options box, the key hints with the
// clock and the date, the match count, the verify switch, the last search and
// the empty prompt box. Rows 1 and 25 (the bars) are never written here.
//
// Contents:
//   clockText, shortDateText        " 1:05:09 PM" and "03-02-91" from the system texts
//   kPausePlace, kDisplayPlace, kVerifyPlace   where each switch value stands
//   showLevelValue                  " ALL" or the level text, in its box on row 2
//   showSwitchValue                 " ON" or "OFF" at a switch's place
//   showDestinationValue            " SCREEN", " PRINTER" or " DISK" on row 2
//   drawMainScreen                  the whole screen, in its fixed order
#pragma once

#include <string>
#include <string_view>

#include "console/console.h"
#include "state/program_state.h"

namespace brelquin {

// From "HH:MM:SS" on a 24-hour clock: a blank, the hour 1 to 12 without a
// leading zero, ":MM:SS" and " AM" or " PM".
std::string clockText(std::string_view time);
// From "MM-DD-YYYY": "MM-DD-YY".
std::string shortDateText(std::string_view date);

struct ScreenPlace {
    int row;
    int col;
};
inline constexpr ScreenPlace kPausePlace{2, 31};
inline constexpr ScreenPlace kDisplayPlace{2, 47};
inline constexpr ScreenPlace kVerifyPlace{5, 75};

// The level box holds five characters; a longer level text is cut to them.
inline constexpr std::size_t kLevelBoxWidth = 5;
// Room for a heading on row 20 so that " ]" still ends by column 80.
inline constexpr std::size_t kHeadingRoom = 58;

// Each value operation first blanks its field in the current attribute.
// Ends in the text attribute.
void showLevelValue(const ProgramState& state, Console& console);
// value is "Y" or "N". Ends in the label attribute.
void showSwitchValue(const ProgramState& state, Console& console, std::string_view value, ScreenPlace place);
// Ends in the text attribute.
void showDestinationValue(const ProgramState& state, Console& console);

// The whole main screen, read from the state and the clock. Leaves the
// current attribute at the text attribute.
void drawMainScreen(const ProgramState& state, Console& console);

}  // namespace brelquin
