// Helpers shared by the test programs: a temporary working directory, file
// contents, and golden files that GENERATE=1 rewrites.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/screen.h"

namespace brelquin::test {

// A fresh directory under the system's temporary directory; the process
// works in it while the object lives and the directory is removed after.
class TempWorkDir {
public:
    TempWorkDir();
    ~TempWorkDir();
    TempWorkDir(const TempWorkDir&) = delete;
    TempWorkDir& operator=(const TempWorkDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
    std::filesystem::path previous_;
};

std::string readFile(const std::filesystem::path& path);
// A screen row: the text followed by blanks up to 80 characters.
std::string padded(std::string_view text);
// Attributes as Screen::rowAttrHex shows them: the two hex digits of one
// attribute for each of `cells` cells (a whole row by default).
std::string attrHex(std::string_view twoDigits, std::size_t cells = 80);
// Runs of attributes, left to right: (cells, two hex digits).
std::string attrRuns(std::initializer_list<std::pair<int, const char*>> runs);
// The text of `length` cells of a screen row from column `col` on, and their
// attributes as rowAttrHex shows them.
std::string textAt(const Screen& screen, int row, int col, int length);
std::string attrsAt(const Screen& screen, int row, int col, int length);
void writeFile(const std::filesystem::path& path, std::string_view bytes);

// Runs fn in a child process and returns the text it returned (or
// "exception: ..." when it threw). With unprivileged, a child of root first
// becomes the user nobody, so that file and device permissions hold as they
// do for a sysop's own user; a test run as another user keeps its ids.
std::string inChildProcess(const std::function<std::string()>& fn, bool unprivileged = false);
// Whether inChildProcess can run a child unprivileged: false only for root on
// a system without the user nobody.
bool canRunUnprivileged();

// The screen as a golden file holds it, one line a row: the row number, the
// 80 characters between bars with code page 437 shown as UTF-8, then the
// attributes as runs ("17*26 4F*54"), so that a difference reads in a diff.
std::string screenDump(const Screen& screen);

// Writes an executable `lp` into binDir that stands in for the CUPS one:
// job N leaves N.args (its arguments, one a line) and N.data (its input) in
// the directory $JOBS, tells the job's number on standard output as lp does,
// and it ends with the status $LP_STATUS (default 0).
// While the file $LP_HANG exists it stands for a CUPS that does not answer:
// it adds its pid to $LP_HANG.pids, ignores SIGTERM and sleeps, never
// reading its input (a SIGKILL ends it).
void writeStandInLp(const std::filesystem::path& binDir);

// Compares the text with tests/data/NAME; with GENERATE=1 in the environment
// the golden file is written instead. Returns an empty string when they
// match, else a description of the first difference.
std::string compareGolden(const std::string& name, std::string_view actual);

// What a program run by runProgram left behind.
struct ProgramRun {
    std::string out;            // its standard output
    std::string err;            // its standard error
    std::optional<int> status;  // its exit status; none when it was killed by a signal or ran out of time
    bool timedOut = false;
};

// Runs the program (argv[0] is its path) in the current directory with
// standard input from /dev/null and no controlling terminal, and collects its
// two output streams. A run past the deadline is killed and counts as timed out.
ProgramRun runProgram(const std::vector<std::string>& argv,
                      std::chrono::milliseconds deadline = std::chrono::seconds(60));

}  // namespace brelquin::test
