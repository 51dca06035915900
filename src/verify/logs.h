// The verification logs: six-line entries appended to the verify log or the
// questionable log, the log opened and closed for each entry.
#pragma once

#include "console/console.h"
#include "shell/program_state.h"
#include "userfile/user_record.h"

namespace brelquin {

enum class LogKind { verified, questionable };

void appendLogEntry(LogKind kind, const UserRecord& record, const ProgramState& state, Console& console);

}  // namespace brelquin
