// The command line. Without arguments the program runs on the terminal; with
// arguments it does the one thing they ask and ends, leaving the terminal
// alone:
//   brelquin --help      the usage on standard output, status 0
//   brelquin --version   "brelquin VERSION" on standard output, status 0
//   brelquin export ...  the users the searches find, as CSV or JSON (export/export.h)
//   anything else        the usage on standard error, status 2
// A further command is one more entry in the table in command_line.cpp.
#pragma once

namespace brelquin {

inline constexpr int kUsageStatus = 2;

// argv[1] names the command; argc is at least 2.
int runCommandLine(int argc, char** argv);

}  // namespace brelquin
