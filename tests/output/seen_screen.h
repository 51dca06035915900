// What a user can tell apart on a record view, for the tests and the fuzz
// target that hold a browse without the pause against drawing every form.
#pragma once

#include <string>

#include "console/console.h"
#include "output/record_view.h"

namespace brelquin::test {

// The cells, the cursor and the current colour.
struct Seen {
    Screen::Cells cells;
    int row;
    int col;
    int attr;
    bool operator==(const Seen&) const = default;
};

inline Seen seen(Console& console) {
    Screen& screen = console.screen();
    return {screen.cells(), screen.row(), screen.col(), screen.attr()};
}

// The first cell that differs, for a failure message.
inline std::string firstDifference(const Seen& actual, const Seen& expected) {
    for (int row = 1; row <= kRows; ++row) {
        for (int col = 1; col <= kCols; ++col) {
            const std::size_t i = static_cast<std::size_t>((row - 1) * kCols + col - 1);
            if (!(actual.cells[i] == expected.cells[i])) {
                return "row " + std::to_string(row) + " column " + std::to_string(col);
            }
        }
    }
    return "cursor or colour";
}

// The screen of a search's record view before its first match.
inline void prepareRecordScreen(Console& console, const ProgramState& state) {
    console.setWindow(2, 24);
    console.setAttr(0x17);
    console.clearWindow();
    drawRecordViewFrame(state, console);
}

}  // namespace brelquin::test
