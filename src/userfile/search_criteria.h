// The search criteria: the prompts of each search type on rows 22 and 23,
// the answers kept for the scan, and the heading that names the search.
//
// Contents:
//   keptSearchAnswer    an answer as the scan compares it: folded, or as typed
//   searchAnswerCount   how many answers a search type asks for: 0, 1 or 2
//   headingNumberText   a number in a heading: " 3", "-2.5", " .05"
//   searchHeading       the heading of a search type from its answers
//   askSearchCriteria   asks the prompts of state.searchType, sets the answers and the heading
//   prepareScanScreen   blanks the prompt rows and clears the window in the record view's colour
#pragma once

#include <string>
#include <string_view>

#include "console/console.h"
#include "state/program_state.h"

namespace brelquin {

// The typed answer folded to upper case (a to z only); a search whose row
// says so (the area code) keeps it as typed.
std::string keptSearchAnswer(SearchType type, std::string_view typed);

// How many answers the search asks for: 0, 1 or 2 (0 for a type outside
// 1 to 25).
int searchAnswerCount(SearchType type);

// The prompt rows stand inside the main screen's frame, whose right side is
// column 80: a typed answer stops at column 79.
constexpr int kLastAnswerCol = 79;

// A blank before a number that is not negative, "-" before a negative one,
// nothing after it. 15 significant digits, trailing zeros of a fraction
// dropped, no 0 before the point of a number below 1. A number whose integer
// part needs more than 15 digits, or whose last significant digit lies more
// than 15 places after the point, is written with an exponent: " 1.5E+20".
std::string headingNumberText(double value);

// The heading of state.searchType built from state.searchValue,
// state.searchValue2 and state.selectedLevel; dateText ("MM-DD-YYYY") gives
// the month of the birthday search.
std::string searchHeading(const ProgramState& state, std::string_view dateText);

// Asks the prompts of state.searchType on rows 22 and 23 (bright white on red
// in colour, white on black in monochrome), keeps the answers folded to upper
// case (the area code search keeps its answer as typed) and sets the heading.
// A search that asks nothing leaves both answers empty.
void askSearchCriteria(ProgramState& state, Console& console);

// Rows 22 and 23 blanked from column 2 in the prompt colour, then the text
// window cleared in the window text colour.
void prepareScanScreen(ProgramState& state, Console& console);

}  // namespace brelquin
