/*
 * Gives the clock its texts and carries key input from the virtual key sources to the program.
 * Each of the three key calls counts as a wait and has deferred drawing done before it asks for a
 * key, so the operator never answers a stale screen; the line editor gets this through printing
 * its prompt.
 */
#include "console/console.h"

#include <algorithm>
#include <ctime>

namespace brelquin {

namespace {

std::string formatNow(const char* format) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    const std::size_t n = std::strftime(text, sizeof text, format, &local);
    return std::string(text, n);
}

}  // namespace

std::string SystemClock::dateText() { return formatNow("%m-%d-%Y"); }
std::string SystemClock::timeText() { return formatNow("%H:%M:%S"); }

Key Console::readKey() {
    settle();
    ++keyWaits_;
    return waitForKey();
}

Key Console::pollKey() {
    settle();
    ++keyWaits_;
    return takeKeyIfAny();
}

std::string Console::readLine(std::string_view prompt, int lastCol) {
    ++keyWaits_;
    print(prompt, false);
    if (screen_.col() > kCols) {
        screen_.lineEnd();  // the prompt ended at column 80
    }
    // The line stays on the prompt's row: an answer that wrapped could write
    // over the next prompt, and on the window's last row it would scroll it.
    const int startCol = screen_.col();
    const int lastTyped = std::min(lastCol, kCols);
    // What fits from the cursor to the last column: starting at column 7 with lastCol 80 leaves 74
    // characters. A prompt past lastCol leaves 0.
    const std::size_t room =
        std::min<std::size_t>(kLongestLine, static_cast<std::size_t>(std::max(lastTyped - startCol + 1, 0)));
    std::string typed;

    screen_.setCursorVisible(true);
    for (;;) {
        const Key key = waitForKey();
        if (key.size() != 1) {
            continue;  // extended keys do nothing here
        }
        const auto c = static_cast<unsigned char>(key[0]);
        if (c == kEnter) {
            break;
        }
        if (c == kBackspace || c == kEscape) {
            // Backspace keeps all but the last character, Escape keeps none. On an empty line both
            // give 0 and nothing is redrawn.
            const std::size_t keep = c == kBackspace && !typed.empty() ? typed.size() - 1 : 0;
            if (keep < typed.size()) {
                screen_.locate(screen_.row(), startCol + static_cast<int>(keep));
                screen_.writeDirect(std::string(typed.size() - keep, ' '), attr());
                typed.resize(keep);
                // The blanks went straight to the screen model, so the write must be reported
                // here.
                wrote();
            }
            continue;
        }
        if (c < 32 || typed.size() >= room) {
            continue;
        }
        typed.push_back(static_cast<char>(c));
        print(std::string_view(&typed.back(), 1), false);
    }
    screen_.setCursorVisible(false);
    lineEnd();
    return typed;
}

}  // namespace brelquin
