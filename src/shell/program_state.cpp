/*
 * Sets the option defaults and ends the program by throwing ProgramExit, with status 1 for a
 * failure and 0 for quitting.
 */
#include "shell/program_state.h"

#include <cstring>

#include "console/devices.h"

namespace brelquin {

void setOptionDefaults(ProgramState& state) {
    state.levelText = "0";
    state.displayOption = "Y";
    state.pauseOption = "Y";
    state.reportDestination = "S";
    state.selectedLevel = 0;
    state.verifyOption = "N";
    state.menuCursor = 1;
}

void fatalEnd(Console& console, std::string_view message, int cue) {
    if (cue != 0) {
        playSoundCue(console.speaker(), cue);
    }
    // The window must cover all rows before the clear; a smaller one would leave the rows outside
    // it as they were.
    console.setWindow(1, kRows);
    console.setAttr(0x07);
    console.clearWindow();
    console.print(message);
    throw ProgramExit{1, std::string(message)};
}

void failureEnd(std::string message) { throw ProgramExit{1, std::move(message)}; }

void quitProgram(Console& console) {
    console.setWindow(1, kRows);
    console.setAttr(0x07);
    console.clearWindow();
    throw ProgramExit{0, {}};
}

std::string failureText(std::string_view name, int errorNumber) {
    // An empty name is replaced, so the line never starts with a bare colon.
    std::string text(name.empty() ? std::string_view("(empty name)") : name);
    text += ": ";
    text += std::strerror(errorNumber);
    return text;
}

}  // namespace brelquin
