// brelquin export [OPTIONS] [USERFILE]: the users that the searches find,
// as CSV, JSON Lines or a JSON array, to standard output or a file. The
// searches are the full-screen program's own: the same folding of the values
// and the same match code, so the rows exported are the matches that search
// shows. The user file is opened read-only and never written.
//
// Contents:
//   runExport   the whole command; returns the exit status
#pragma once

#include <span>
#include <string_view>

namespace brelquin {

// The arguments after "export". Exit status 0 when the export is written, 1
// when the user file cannot be read or the output written (a closed pipe
// included, SIGPIPE being ignored), 2 for a wrong command line; every failure
// is one line on standard error. A short piece at the end of the user file
// is not a record: it is warned about on standard error and not exported.
// With standard error a terminal, the output elsewhere and a large file, a
// progress line is kept on standard error and wiped at the end.
int runExport(std::span<const std::string_view> args);

}  // namespace brelquin
