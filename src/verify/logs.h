// The verification logs: six-line entries appended to the verify log or the
// questionable log, the log opened and closed for each entry.
//
// Contents:
//   LogKind          which log an entry goes to
//   logEntryText     the six lines of an entry, CR LF after each
//   appendLogEntry   opens the log, appends one entry, closes it, or says why not
#pragma once

#include <string>
#include <string_view>

#include "console/console.h"
#include "state/program_state.h"
#include "userfile/user_record.h"

namespace brelquin {

enum class LogKind { verified, questionable };

// Lines 1 to 4 of a report record, the outcome line with the date
// ("MM-DD-YYYY") and the rule line.
std::string logEntryText(LogKind kind, const UserRecord& record, const ProgramState& state, std::string_view date);

// Appends to verifyLogName or questionableLogName (created when missing, the
// Ctrl-Z rule of AppendFile), with the system date read now. Returns "", or
// "NAME: reason" for a log that cannot be opened or written; then the log
// holds no part of the entry.
std::string appendLogEntry(LogKind kind, const UserRecord& record, const ProgramState& state, Console& console);

}  // namespace brelquin
