// The screen model: 80 x 25 cells of (code page 437 byte, attribute byte),
// the cursor, the current attribute and the text window, with the one writer
// every screen operation goes through. No terminal I/O lives here.
//
// Contents:
//   Cell, kRows, kCols           the cell and the screen size
//   Screen::setAttr/setColor     the current attribute
//   Screen::locate               move the cursor (1-based)
//   Screen::print                print with the wrap rule, optional line end
//   Screen::lineEnd              column 1 of the next row, scrolling the window
//   Screen::clearWindow          blank the window's rows in the current attribute
//   Screen::setWindow            the first and last rows printing may touch
//   Screen::writeDirect          cells at the cursor, no scroll, cursor kept
//   Screen::paintAttributes      attributes of a rectangle, characters kept
//   Screen::rowText/rowAttrHex   what a row holds, for tests
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace brelquin {

constexpr int kRows = 25;
constexpr int kCols = 80;

struct Cell {
    std::uint8_t ch = ' ';
    std::uint8_t attr = 0x07;
    bool operator==(const Cell&) const = default;
};
static_assert(sizeof(Cell) == 2, "a cell is a character byte and an attribute byte");

// The PC attribute of a colour pair: background 8 to 15 shows as 0 to 7,
// a foreground of 16 or more sets the blink bit.
constexpr int colorPairAttribute(int foreground, int background) {
    return ((background & 7) * 16) + (foreground & 15) + (foreground >= 16 ? 128 : 0);
}

class Screen {
public:
    using Cells = std::array<Cell, kRows * kCols>;

    Screen();

    // Current attribute: only the low byte counts.
    void setAttr(int attribute) { attr_ = static_cast<std::uint8_t>(attribute & 0xFF); }
    void setColor(int foreground, int background) { setAttr(colorPairAttribute(foreground, background)); }
    int attr() const { return attr_; }

    // Cursor. The column may stand at 81, just past the last column, after a
    // text that ended at column 80; the next printed character wraps first.
    void locate(int row, int col);
    int row() const { return row_; }
    int col() const { return col_; }

    // Print a text at the cursor in the current attribute. Before the text:
    // when the cursor is not in column 1 and the text is longer than the rest
    // of the row, or longer than 255 characters, the cursor moves to column 1
    // of the next row. Every byte is a glyph; nothing is interpreted.
    void print(std::string_view text, bool withLineEnd = true);
    // Column 1 of the next row; below the window's last row the window scrolls.
    void lineEnd();

    // Every cell of the window's rows becomes a blank in the current attribute;
    // the cursor goes to column 1 of the window's first row.
    void clearWindow();
    void setWindow(int top, int bottom);
    int windowTop() const { return top_; }
    int windowBottom() const { return bottom_; }

    // Direct writes: never scroll, never move the cursor. An attribute whose
    // low byte is 0xFF writes the characters only. Text past column 80 goes on
    // at column 1 of the next row; anything past row 25 is dropped.
    void writeDirect(std::string_view text, int attribute);
    // Rows top..bottom, columns left..right (1-based, inclusive) get the
    // attribute's low byte. Parts of the rectangle outside the screen are skipped.
    void paintAttributes(int top, int left, int bottom, int right, int attribute);

    const Cell& cell(int row, int col) const { return cells_[index(row, col)]; }
    const Cells& cells() const { return cells_; }
    // 80 bytes of code page 437.
    std::string rowText(int row) const;
    // 160 hexadecimal digits, two per cell, upper case.
    std::string rowAttrHex(int row) const;
    // Whether the terminal shows its cursor at the model's cursor (while a
    // line is being typed).
    void setCursorVisible(bool visible) { cursorVisible_ = visible; }
    bool cursorVisible() const { return cursorVisible_; }
    // Counts every change to the cells, so a presenter can skip idle frames.
    std::uint64_t generation() const { return generation_; }

private:
    static int index(int row, int col) { return (row - 1) * kCols + (col - 1); }
    void scrollWindow();

    Cells cells_;
    std::uint8_t attr_ = 0x07;
    int row_ = 1;
    int col_ = 1;
    int top_ = 1;
    int bottom_ = kRows;
    bool cursorVisible_ = false;
    std::uint64_t generation_ = 0;
};

}  // namespace brelquin
