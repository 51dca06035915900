// The verify bar on row 21 and the dialling dialogue: D dials the user
// through the modem, A and P log the user, Q leaves the bar.
//
// Contents:
//   dialableText      the phone text with only dialling characters left
//   buildDialNumber   the number dialled for the two answers
//   isEmergencyNumber the numbers that are never dialled
//   noticeLine        a notice on row 22: a port or log that cannot be used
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

// The number dialled for the answers, made from the phone text as stored
// (the characters are counted on it): "N" the last 8 characters; "Y" and
// "Y" "1-" and the whole text; "Y" and "N" "1-" and the last 8 characters.
// The result is then passed through dialableText.
std::string buildDialNumber(std::string_view phoneText, bool longDistance, bool includeAreaCode);

// Whether the digits of the number, with or without a leading long-distance
// 1, are one of 911, 112, 999, 000, 110, 119, 100, 101, 102 and 108. Such a
// number is never dialled.
bool isEmergencyNumber(std::string_view dialNumber);

// A notice as row 22 shows it from column 2: the text and a hint to press a
// key when both fit in 79 columns; a longer text keeps its end (the reason).
std::string noticeLine(std::string_view notice);

// A port or log that cannot be used, and an emergency number, are shown as
// one notice line on row 22 until a key is pressed; then the bar waits for
// its keys again.
void runVerifyBar(const UserRecord& record, ProgramState& state, Console& console);
void dialUser(const UserRecord& record, ProgramState& state, Console& console);

}  // namespace brelquin
