/*
 * Keeps the character grid in one row-major array and changes it through a cursor and a window of
 * rows. Printing wraps through lineEnd, which scrolls the window once the cursor is on or below
 * its last row. Direct writes and attribute painting ignore the window and leave the cursor alone.
 * Operations on cells raise generation_, which tells a presenter to redraw; moving the cursor
 * alone does not.
 */
#include "console/screen.h"

#include <algorithm>

namespace brelquin {

Screen::Screen() = default;

void Screen::locate(int row, int col) {
    row_ = std::clamp(row, 1, kRows);
    col_ = std::clamp(col, 1, kCols);
}

void Screen::print(std::string_view text, bool withLineEnd) {
    const auto length = static_cast<int>(text.size());
    // A text of 10 fits at column 71 but moves down from column 72. At column 81 the rest of the
    // row is 0, so an empty text stays there and takes only its own line end.
    if (col_ != 1 && (length > kCols - col_ + 1 || length > 255)) {
        lineEnd();
    }
    // Row by row: the part of the text that fits the rest of the row is
    // written in one run; the next character past column 80 wraps first.
    std::size_t at = 0;
    while (at < text.size()) {
        // The wrap waits for a further character: a full 80-character text leaves column 81, and
        // its line end then goes down one row, not two.
        if (col_ > kCols) {
            lineEnd();
        }
        const std::size_t n = std::min(text.size() - at, static_cast<std::size_t>(kCols - col_ + 1));
        Cell* target = &cells_[index(row_, col_)];
        for (std::size_t i = 0; i < n; ++i) {
            target[i] = Cell{static_cast<std::uint8_t>(text[at + i]), attr_};
        }
        col_ += static_cast<int>(n);
        at += n;
    }
    if (!text.empty()) {
        ++generation_;
    }
    if (withLineEnd) {
        lineEnd();
    }
}

void Screen::lineEnd() {
    col_ = 1;
    if (row_ >= bottom_) {
        // A cursor below the window (placed there by locate) also scrolls the
        // window and comes back onto its last row.
        row_ = bottom_;
        scrollWindow();
    } else {
        ++row_;
    }
}

void Screen::scrollWindow() {
    // Going from the top down, each row is read before it is overwritten. In a one-row window
    // nothing is copied and the row is just blanked.
    for (int r = top_; r < bottom_; ++r) {
        std::copy_n(cells_.begin() + index(r + 1, 1), kCols, cells_.begin() + index(r, 1));
    }
    std::fill_n(cells_.begin() + index(bottom_, 1), kCols, Cell{' ', attr_});
    ++generation_;
}

void Screen::clearWindow() {
    std::fill(cells_.begin() + index(top_, 1), cells_.begin() + index(bottom_, kCols) + 1, Cell{' ', attr_});
    ++generation_;
    row_ = top_;
    col_ = 1;
}

void Screen::setWindow(int top, int bottom) {
    top = std::clamp(top, 1, kRows);
    // Clamped against the adjusted top, so the window has at least one row: 10 and 5 give rows 10
    // to 10.
    bottom = std::clamp(bottom, top, kRows);
    top_ = top;
    bottom_ = bottom;
    row_ = top_;
    col_ = 1;
}

void Screen::writeDirect(std::string_view text, int attribute) {
    const auto a = static_cast<std::uint8_t>(attribute & 0xFF);
    // Column 81 has no cell, so writing starts at column 80 there. Running on through the flat
    // array is what carries text into the next row.
    int at = index(row_, std::min(col_, kCols));
    for (char c : text) {
        if (at >= kRows * kCols) {
            break;
        }
        cells_[at].ch = static_cast<std::uint8_t>(c);
        if (a != 0xFF) {
            cells_[at].attr = a;
        }
        ++at;
    }
    ++generation_;
}

void Screen::paintAttributes(int top, int left, int bottom, int right, int attribute) {
    const auto a = static_cast<std::uint8_t>(attribute & 0xFF);
    top = std::max(top, 1);
    left = std::max(left, 1);
    bottom = std::min(bottom, kRows);
    right = std::min(right, kCols);
    for (int r = top; r <= bottom; ++r) {
        for (int c = left; c <= right; ++c) {
            cells_[index(r, c)].attr = a;
        }
    }
    ++generation_;
}

std::string Screen::rowText(int row) const {
    std::string text(kCols, ' ');
    for (int c = 1; c <= kCols; ++c) {
        text[c - 1] = static_cast<char>(cell(row, c).ch);
    }
    return text;
}

std::string Screen::rowAttrHex(int row) const {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string hex;
    hex.reserve(kCols * 2);
    for (int c = 1; c <= kCols; ++c) {
        const auto a = cell(row, c).attr;
        hex += digits[a >> 4];
        hex += digits[a & 15];
    }
    return hex;
}

}  // namespace brelquin
