// The record view: the labelled form of a matching record on rows 2 to 20,
// the notice shown instead when the display is off and the pause on, the
// pause key, and the renderings of flags, subscription and password.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "console/console.h"
#include "shell/program_state.h"
#include "userfile/user_record.h"

namespace brelquin {

std::string yesNoText(bool flag);
std::string onOffText(bool flag);
std::string subscriptionText(std::int32_t subscription);
// One "*" for each character: the password is never shown or written in the clear.
std::string maskedPasswordText(std::string_view password);

void drawRecordViewFrame(const ProgramState& state, Console& console);
void showRecordView(const UserRecord& record, const ProgramState& state, Console& console);
void showDisplayOffNotice(Console& console);
void waitForPauseKey(ProgramState& state, Console& console);

}  // namespace brelquin
