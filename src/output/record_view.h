// The record view: the labelled form of a matching record on rows 2 to 20,
// the notice shown instead when the display is off and the pause on, the
// pause key, and the renderings of flags, subscription and password.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "console/console.h"
#include "state/program_state.h"
#include "userfile/user_record.h"

namespace brelquin {

std::string yesNoText(bool flag);
std::string onOffText(bool flag);
std::string subscriptionText(std::int32_t subscription);
// One "*" for each character: the password is never shown or written in the clear.
std::string maskedPasswordText(std::string_view password);

// The status line on row 2 and the six separator lines, once per scan.
void drawRecordViewFrame(const ProgramState& state, Console& console);
// The form for one match: per row the blanking runs, then the items in their
// order, each in the text colour. Record bytes are shown as code page 437
// glyphs; an item is never written past column 80 (it is cut there rather
// than wrapped onto the row below).
void showRecordView(const UserRecord& record, const ProgramState& state, Console& console);
// Row 12, column 3, in the current attribute.
void showDisplayOffNotice(Console& console);
// One key into lastKey (one character). An extended key is stored as its
// NUL, never as its scan code, so no extended key can count as Escape.
void waitForPauseKey(ProgramState& state, Console& console);

}  // namespace brelquin
