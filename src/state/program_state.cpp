/*
 * Sets the option defaults and holds the ways to end the program, each of which throws
 * ProgramExit. Those that take a Console blank the screen before the throw; the failure ends leave
 * it as it is.
 */
#include "state/program_state.h"

#include "console/devices.h"
#include "console/file_io.h"
#include "state/colors.h"

namespace brelquin {

// Leaves colorMode alone, so an answer given before this call is kept.
void setOptionDefaults(ProgramState& state) {
    state.levelText = "0";
    state.displayOption = "Y";
    state.pauseOption = "Y";
    state.reportDestination = "S";
    state.selectedLevel = 0;
    state.verifyOption = "N";
    state.menuCursor = 1;
}

void blankScreen(Console& console) {
    console.setWindow(1, kRows);
    console.setAttr(colors::plain.color);
    console.clearWindow();
}

void fatalEnd(Console& console, std::string_view message, int cue, std::string_view hint) {
    if (cue != 0) {
        playSoundCue(console.speaker(), cue);
    }
    blankScreen(console);
    console.print(message);
    if (!hint.empty()) {
        console.print(hint);
    }
    // The texts are copied, because the views may refer to strings that are destroyed while the
    // exception unwinds.
    throw ProgramExit{1, std::string(message), std::string(hint)};
}

void failureEnd(std::string message) { throw ProgramExit{1, std::move(message), {}}; }

void failureEnd(std::string_view name, int errorNumber) { failureEnd(failureText(name, errorNumber)); }

void quitProgram(Console& console) {
    blankScreen(console);
    throw ProgramExit{0, {}, {}};
}

}  // namespace brelquin
