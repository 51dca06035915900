// The verify bar on row 21 and the dialling dialogue: D dials the user
// through the modem, A and P log the user, Q leaves the bar.
//
// Contents:
//   dialableText      the phone text with only dialling characters left
//   buildDialNumber   the number dialled for the two answers
//   runVerifyBar      the bar and its key loop, until Q
//   dialUser          the two questions, "ATDT" + number, a key, "ATH"
#pragma once

#include <string>
#include <string_view>

#include "console/console.h"
#include "state/program_state.h"
#include "userfile/user_record.h"

namespace brelquin {

// The phone text as it may be sent after "ATDT": every character that is not
// a digit, "*", "#", ",", "-", "(", ")", ".", "+" or a blank is dropped, so a
// caller's phone text can never end the dial command or start another one.
std::string dialableText(std::string_view phoneText);

// The number dialled for the answers: "N" the last 8 characters; "Y" and "Y"
// "1-" and the whole text; "Y" and "N" "1-" and the last 8 characters.
std::string buildDialNumber(std::string_view phoneText, bool longDistance, bool includeAreaCode);

void runVerifyBar(const UserRecord& record, ProgramState& state, Console& console);
void dialUser(const UserRecord& record, ProgramState& state, Console& console);

}  // namespace brelquin
