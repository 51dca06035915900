// The search criteria: the prompts of each search type on rows 22 and 23,
// the answers kept for the scan, and the heading that names the search.
//
// Contents:
//   headingNumberText   a number in a heading: " 3", "-2.5", " .05"
//   searchHeading       the heading of a search type from its answers
//   askSearchCriteria   asks the prompts of state.searchType, sets the answers and the heading
//   prepareScanScreen   blanks the prompt rows and clears the window in the record view's colour
#pragma once

#include <string>
#include <string_view>

#include "console/console.h"
#include "shell/program_state.h"

namespace brelquin {

std::string headingNumberText(double value);
void askSearchCriteria(ProgramState& state, Console& console);
void prepareScanScreen(ProgramState& state, Console& console);

}  // namespace brelquin
