// The program state shared by every part of the system, and the ends of the
// program that any part may reach: the fatal end with one message line, the
// failure of a file or device, and the orderly quit. All of them unwind to
// the program's entry as ProgramExit, which gives the terminal back, prints
// the message and ends the process with the status.
//
// Contents:
//   ProgramState        the one record of program-wide values
//   setOptionDefaults   the option defaults, in their order
//   ProgramExit         thrown to end the program
//   blankScreen         the whole screen blank in the plain colour, the cursor at the top
//   fatalEnd            optional cue, screen cleared, message (and hint), exit status 1
//   failureEnd          a file or device failure: one line, exit status 1
//   quitProgram         the whole screen blank in the plain colour, exit status 0
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "console/console.h"

namespace brelquin {

// The 25 searches; the values and each search's facts are in
// userfile/search_types.h, above this layer.
enum class SearchType : std::int16_t;

struct ProgramState {
    bool colorMode = false;
    std::string levelText;
    std::int16_t selectedLevel = 0;
    std::string displayOption;      // "Y" or "N"
    std::string pauseOption;        // "Y" or "N"
    std::string verifyOption;       // "Y" or "N"
    std::string reportDestination;  // "S", "P" or "D"
    std::int16_t menuCursor = 0;    // 1 to 31
    SearchType searchType{};        // 1 to 25; 0 before the first search
    std::string searchValue;
    std::string searchValue2;
    std::string heading;
    // Counted in 32 bits, so files of more than 32767 records scan to the end.
    std::int32_t matchCount = 0;
    std::int32_t userNumber = 0;
    std::string lastKey;
    std::int16_t reportLineCount = 0;
    std::string modemDevice;
    std::string reportFileName;
    std::string verifyLogName;
    std::string questionableLogName;
};

// levelText "0", displayOption "Y", pauseOption "Y", reportDestination "S",
// selectedLevel 0, verifyOption "N", menuCursor 1.
void setOptionDefaults(ProgramState& state);

struct ProgramExit {
    int status = 0;
    // The line to leave in the terminal after it is given back (may be empty).
    std::string message;
    // A second line that tells how to mend the cause (may be empty).
    std::string hint;
};

// Sets the window to the whole screen and clears it in the plain colour (bars
// included), the cursor at its top left: how every end leaves the screen, so
// that a terminal without an alternate screen keeps no form under the shell.
void blankScreen(Console& console);

// Plays the cue (0: none), sets the window to the whole screen, clears it in
// the plain colour, prints the message with a line end (and the hint, when there is one,
// on the next row), and ends with status 1.
[[noreturn]] void fatalEnd(Console& console, std::string_view message, int cue = 0, std::string_view hint = {});

// A file or device that cannot be opened, read or written: ends with status 1
// and the one line (which names the file and the reason), shown after the
// terminal is given back.
[[noreturn]] void failureEnd(std::string message);
// The same with the line "NAME: reason" for the error number.
[[noreturn]] void failureEnd(std::string_view name, int errorNumber);

// Sets the window to the whole screen, clears it in the plain colour (bars included)
// and ends with status 0.
[[noreturn]] void quitProgram(Console& console);

}  // namespace brelquin
