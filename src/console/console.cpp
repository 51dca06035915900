#include "console/console.h"

#include <ctime>
#include <vector>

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

Key Console::readKey() { return waitForKey(); }

Key Console::pollKey() { return takeKeyIfAny(); }

std::string Console::readLine(std::string_view prompt) {
    print(prompt, false);
    std::string typed;
    // Where each typed character was echoed, so that Backspace and Escape
    // can blank it again even after the echo wrapped to the next row.
    std::vector<std::pair<int, int>> places;

    auto eraseLast = [&] {
        const auto [row, col] = places.back();
        places.pop_back();
        typed.pop_back();
        locate(row, col);
        screen_.writeDirect(" ", attr());
        outputWritten();
    };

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
        if (c == kBackspace) {
            if (!typed.empty()) {
                eraseLast();
            }
            continue;
        }
        if (c == kEscape) {
            while (!typed.empty()) {
                eraseLast();
            }
            continue;
        }
        if (c < 32 || typed.size() >= kLongestLine) {
            continue;
        }
        // The echo follows the print rule, so a character typed past
        // column 80 goes on at column 1 of the next row.
        if (screen_.col() > kCols) {
            screen_.lineEnd();
        }
        places.emplace_back(screen_.row(), screen_.col());
        typed.push_back(static_cast<char>(c));
        print(std::string_view(&typed.back(), 1), false);
    }
    screen_.setCursorVisible(false);
    lineEnd();
    return typed;
}

}  // namespace brelquin
