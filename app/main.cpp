// The program entry: a command line is handled without the terminal;
// otherwise the break keys first, then the terminal, start-up and the main
// cycle. Every end comes back here as an exception; the terminal is given
// back before the one message line is printed on standard error, so that the
// line stays readable in the terminal's normal screen after the program has
// ended.
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>

#include "command_line.h"
#include "console/console.h"
#include "console/devices.h"
#include "console/file_io.h"
#include "console/terminal.h"
#include "console/termination.h"
#include "shell/menu.h"
#include "shell/startup.h"
#include "state/program_state.h"

namespace {

// The line goes to a terminal that interprets control bytes; none of them
// may pass (a name from a file could carry an escape sequence).
void printEndLine(std::string_view message) {
    if (message.empty()) {
        return;
    }
    std::string line = brelquin::maskTerminalControls(message);
    line.push_back('\n');
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

}  // namespace

int main(int argc, char** argv) {
    using namespace brelquin;

    if (argc > 1) {
        return runCommandLine(argc, argv);
    }

    ignoreBreakKeys();
    installTerminationHandlers();
    SystemClock clock;
    TerminalSpeaker speaker;
    TerminalConsole console(clock, speaker);
    // Every end leaves the screen blank before the terminal is given back,
    // the message lines then printed from its top: a terminal without an
    // alternate screen keeps the last screen, and the shell's next lines must
    // not land on a user's form or the bottom bar (a file's failure and an
    // end by a signal come from wherever the program was).
    auto giveBack = [&console] {
        try {
            blankScreen(console);
        } catch (const TerminalClosed&) {
            // a signal while blanking: the screen is blank all the same
        }
        console.restore();
    };
    try {
        console.start();
        ProgramState state;
        startUp(state, console);
        runMainCycle(state, console);
    } catch (const ProgramExit& end) {
        giveBack();
        printEndLine(end.message);
        printEndLine(end.hint);
        return end.status;
    } catch (const TerminalClosed& closed) {
        giveBack();
        return 128 + closed.signalNumber;
    } catch (const std::exception& error) {
        giveBack();
        printEndLine(std::string("brelquin: ") + error.what());
        return 2;
    } catch (...) {
        giveBack();
        printEndLine("brelquin: unexpected failure");
        return 2;
    }
}
