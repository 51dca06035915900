// A small terminal for tests: it takes the bytes a presenter sends (the
// sequences of xterm, the Linux console, screen and the VT100 family) and
// keeps the cells they leave, so a test can compare what a real terminal
// would show with the screen model. A sequence it does not know is kept in
// unknown(), so that a test sees it rather than guessing.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace brelquin::test {

// Turns a byte stream into a grid of cells. feed() passes bytes one at a time to take(), where
// state_ decides whether a byte is text, part of an escape sequence or part of a character set
// choice. Text ends in put(), which stamps the pen's attributes on the cell under the cursor,
// while finished sequences move the cursor, erase cells or change the pen. State lasts between
// calls, so a sequence or a UTF-8 character may be split across two feeds. Cells lie row by row in
// one vector, and rows and columns count from 0.
class TerminalEmulator {
public:
    struct Cell {
        char32_t ch = U' ';
        // Holds 0 to 7 for the basic colours, 8 to 15 for the bright ones, an index from 38;5;n,
        // or a packed RGB value from directColour().
        int foreground = -1;  // -1: the terminal's default
        int background = -1;
        bool bold = false;
        bool blink = false;
        bool reverse = false;
        // When set, ch is still the letter that was sent, such as 'q', and not the line it stands
        // for.
        bool lineDrawing = false;
    };

    // Both sizes must be at least 1, since put() writes to the cell at the cursor without a check.
    TerminalEmulator(int rows, int cols) : rows_(rows), cols_(cols), cells_(static_cast<std::size_t>(rows * cols)) {}

    void feed(std::string_view bytes) {
        // The cast keeps bytes from 0x80 up positive where char is signed; the range tests in
        // take() rely on that.
        for (const char c : bytes) take(static_cast<unsigned char>(c));
    }

    // Nothing is checked here: a column past the end reads from the next row, and a row past the
    // end reads outside the vector.
    const Cell& at(int row, int col) const { return cells_[static_cast<std::size_t>(row * cols_ + col)]; }
    int row() const { return row_; }
    int col() const { return col_; }
    bool cursorVisible() const { return cursorVisible_; }
    const std::string& unknown() const { return unknown_; }
    // Lines scrolled off the top (a write that should not have scrolled).
    int scrolled() const { return scrolled_; }

private:
    void take(unsigned char c) {
        if (state_ == State::Escape) {
            escape(c);
            return;
        }
        if (state_ == State::Csi) {
            csi(c);
            return;
        }
        if (state_ == State::Charset) {
            // Only the set chosen with "ESC (" affects the text. After "ESC )" the letter is
            // consumed so that it doesn't appear as a character.
            if (charsetSlot_ == '(') lineDrawing_ = c == '0';
            state_ = State::Text;
            return;
        }
        if (utf8Left_ > 0) {
            // A byte that doesn't continue the character ends it, then falls through to be handled
            // as a byte of its own, so an ESC after a cut-off character still starts a sequence.
            if ((c & 0xC0) != 0x80) {
                unknown_ += "[bad UTF-8]";
                utf8Left_ = 0;
            } else {
                // Each continuation byte adds six bits. For C3 A9 the lead byte leaves 3, and 3 <<
                // 6 | 0x29 gives 0xE9, e acute.
                utf8Code_ = (utf8Code_ << 6) | (c & 0x3F);
                if (--utf8Left_ == 0) put(utf8Code_);
                return;
            }
        }
        switch (c) {
            case 0x1B: state_ = State::Escape; return;
            case '\r':
                col_ = 0;
                pendingWrap_ = false;
                return;
            case '\n': lineFeed(); return;
            case '\b':
                if (col_ > 0) --col_;
                pendingWrap_ = false;
                return;
            case 0x0E: lineDrawing_ = true; return;   // SO
            case 0x0F: lineDrawing_ = false; return;  // SI
            case 0x07:
            case 0x00: return;  // the bell; padding
            default: break;
        }
        if (c < 0x20 || c == 0x7F) {
            unknown_ += "[control " + std::to_string(c) + "]";
            return;
        }
        if (c < 0x80) {
            put(c);
        } else if ((c & 0xE0) == 0xC0) {
            utf8Code_ = c & 0x1F;
            utf8Left_ = 1;
        } else if ((c & 0xF0) == 0xE0) {
            utf8Code_ = c & 0x0F;
            utf8Left_ = 2;
        } else if ((c & 0xF8) == 0xF0) {
            utf8Code_ = c & 0x07;
            utf8Left_ = 3;
        } else {
            // A continuation byte with no lead byte before it, or a byte from 0xF8 up, which
            // starts no character.
            unknown_ += "[bad UTF-8]";
        }
    }

    void put(char32_t ch) {
        // The wrap is held back until another character comes. Filling the last cell of the bottom
        // row therefore doesn't scroll the screen; only the next character does.
        if (pendingWrap_) {
            col_ = 0;
            lineFeed();
        }
        if (insert_) {
            auto line = cells_.begin() + row_ * cols_;
            // Moves backward because the ranges overlap. With 80 columns and the cursor at 10,
            // cells 10 to 78 go to 11 to 79 and the old last cell is lost.
            std::move_backward(line + col_, line + cols_ - 1, line + cols_);
        }
        Cell& cell = cells_[static_cast<std::size_t>(row_ * cols_ + col_)];
        // Copies the whole pen first, as this also overwrites ch and lineDrawing, which are then
        // set for this character.
        cell = pen_;
        cell.ch = ch;
        cell.lineDrawing = lineDrawing_;
        if (col_ == cols_ - 1) {
            // The cursor stays on the last column. With wrapping off, each further character
            // replaces the one there.
            pendingWrap_ = autoWrap_;
        } else {
            ++col_;
        }
    }

    // Leaves the column alone, so a bare '\n' goes straight down; put() sets column 0 itself
    // before it wraps.
    void lineFeed() {
        pendingWrap_ = false;
        if (row_ < rows_ - 1) {
            ++row_;
            return;
        }
        ++scrolled_;
        // Dropping the first row from the front moves the others up by one, and the resize adds
        // the new bottom row in the current background.
        cells_.erase(cells_.begin(), cells_.begin() + cols_);
        cells_.resize(static_cast<std::size_t>(rows_ * cols_), blank());
    }

    Cell blank() const {
        Cell cell;
        cell.background = pen_.background;  // erased with the background colour
        return cell;
    }

    void escape(unsigned char c) {
        // Text is the default outcome, so an unknown sequence ends here and the next byte is read
        // as text again.
        state_ = State::Text;
        if (c == '[') {
            state_ = State::Csi;
            params_.clear();
            private_ = false;
            return;
        }
        if (c == '(' || c == ')') {
            charsetSlot_ = static_cast<char>(c);
            state_ = State::Charset;
            return;
        }
        if (c == '7' || c == '8' || c == '=' || c == '>') return;
        unknown_ += std::string("[ESC ") + static_cast<char>(c) + "]";
    }

    // A missing and an empty parameter both give the fallback, but an explicit 0 is returned as 0.
    // "CSI ;5H" is stored as "" and "5", which gives row 1 and column 5, so cell (0, 4).
    int param(std::size_t i, int fallback) const {
        return i < params_.size() && !params_[i].empty() ? std::stoi(params_[i]) : fallback;
    }

    void csi(unsigned char c) {
        if (c == '?' && params_.empty()) {
            private_ = true;
            return;
        }
        // The colon stays inside the parameter, which is how sgr() later tells a direct colour
        // from a plain number.
        if ((c >= '0' && c <= '9') || c == ':') {
            if (params_.empty()) params_.emplace_back();
            params_.back().push_back(static_cast<char>(c));
            return;
        }
        if (c == ';') {
            // A leading ';' means that the first parameter is empty, so it needs an entry of its
            // own before the second is opened.
            if (params_.empty()) params_.emplace_back();
            params_.emplace_back();
            return;
        }
        // Any other byte is the final one and ends the sequence, whether or not it is known below.
        state_ = State::Text;
        const auto clampRow = [&](int r) { return std::max(0, std::min(rows_ - 1, r)); };
        const auto clampCol = [&](int k) { return std::max(0, std::min(cols_ - 1, k)); };
        if (private_) {
            const int mode = param(0, 0);
            if (c == 'c') return;  // the Linux console's cursor shape
            if (mode == 25)
                cursorVisible_ = c == 'h';
            else if (mode == 7)
                autoWrap_ = c == 'h';
            else if (mode != 1049 && mode != 1 && mode != 12 && mode != 1048 && mode != 47)
                unknown_ += "[CSI ?" + std::to_string(mode) + static_cast<char>(c) + "]";
            return;
        }
        // A colour change must not cancel a held-back wrap: text that fills a line, then a new
        // colour, then more text has to go on in the next row.
        if (c != 'm') pendingWrap_ = false;
        switch (c) {
            case 'H':
            case 'f':
                // The sequence counts from 1 and the cells from 0. The clamp also takes an
                // explicit 0, which becomes -1, to the first row.
                row_ = clampRow(param(0, 1) - 1);
                col_ = clampCol(param(1, 1) - 1);
                return;
            case 'G': col_ = clampCol(param(0, 1) - 1); return;
            case 'd': row_ = clampRow(param(0, 1) - 1); return;
            case 'C': col_ = clampCol(col_ + param(0, 1)); return;
            case 'D': col_ = clampCol(col_ - param(0, 1)); return;
            case 'A': row_ = clampRow(row_ - param(0, 1)); return;
            case 'B': row_ = clampRow(row_ + param(0, 1)); return;
            case 'J':
                // Clears every cell but leaves the cursor where it is.
                if (param(0, 0) == 2) {
                    for (Cell& cell : cells_) cell = blank();
                } else {
                    for (int i = row_ * cols_ + col_; i < rows_ * cols_; ++i)
                        cells_[static_cast<std::size_t>(i)] = blank();
                }
                return;
            case 'K':
                for (int k = col_; k < cols_; ++k) cells_[static_cast<std::size_t>(row_ * cols_ + k)] = blank();
                return;
            case 'X':
                for (int k = col_; k < std::min(cols_, col_ + param(0, 1)); ++k)
                    cells_[static_cast<std::size_t>(row_ * cols_ + k)] = blank();
                return;
            case '@': {  // insert blanks at the cursor, the rest of the line moving right
                // Limited to the room left in the row, so the move below stays within it. With 80
                // columns, the cursor at 70 and a count of 3, cells 70 to 76 go to 73 to 79 and 70
                // to 72 become blank.
                const int count = std::min(param(0, 1), cols_ - col_);
                auto line = cells_.begin() + row_ * cols_;
                std::move_backward(line + col_, line + cols_ - count, line + cols_);
                std::fill(line + col_, line + col_ + count, blank());
                return;
            }
            case 'm': sgr(); return;
            case 'r': row_ = col_ = 0; return;  // scrolling region: the whole screen here
            case 'l':
            case 'h':
                if (param(0, 0) == 4) insert_ = c == 'h';
                return;
            case 't': return;  // window title stack
            default: unknown_ += std::string("[CSI ") + static_cast<char>(c) + "]"; return;
        }
    }

    void sgr() {
        // "CSI m" without parameters means 0, a reset.
        if (params_.empty()) params_.emplace_back();
        for (std::size_t i = 0; i < params_.size(); ++i) {
            // Must come before param(), because std::stoi stops at the colon and would see only
            // the 38.
            if (params_[i].find(':') != std::string::npos) {
                directColour(params_[i]);
                continue;
            }
            const int p = param(i, 0);
            if (p == 0) {
                // Line drawing is kept outside the pen, so a reset of the attributes doesn't
                // switch it off.
                pen_ = Cell{};
            } else if (p == 1) {
                pen_.bold = true;
            } else if (p == 10 || p == 11 || p == 12) {
                lineDrawing_ = p != 10;  // fonts, as the ANSI entry switches its line-drawing set
            } else if (p == 5) {
                pen_.blink = true;
            } else if (p == 7) {
                pen_.reverse = true;
            } else if (p >= 30 && p <= 37) {
                pen_.foreground = p - 30;
            } else if (p == 39) {
                pen_.foreground = -1;
            } else if (p >= 40 && p <= 47) {
                pen_.background = p - 40;
            } else if (p == 49) {
                pen_.background = -1;
            } else if (p >= 90 && p <= 97) {
                pen_.foreground = p - 90 + 8;
            } else if (p >= 100 && p <= 107) {
                pen_.background = p - 100 + 8;
            } else if ((p == 38 || p == 48) && param(i + 1, 0) == 5) {
                (p == 38 ? pen_.foreground : pen_.background) = param(i + 2, 0);
                // Skips the 5 and the index. Otherwise the 5 in 38;5;196 would be taken for blink
                // and 196 reported as unknown.
                i += 2;
            } else {
                unknown_ += "[SGR " + std::to_string(p) + "]";
            }
        }
    }

    // 38:2::R:G:B or 48:2::R:G:B, a colour as its RGB value.
    void directColour(const std::string& text) {
        std::vector<int> parts;
        std::string part;
        // The added colon closes the last part, which would otherwise be left in the buffer.
        for (const char c : text + ":") {
            if (c == ':') {
                parts.push_back(part.empty() ? 0 : std::stoi(part));
                part.clear();
            } else {
                part.push_back(c);
            }
        }
        // "38:2::255:128:0" gives six parts, 38, 2, 0, 255, 128 and 0. The third is the empty
        // field between the two colons and is not used; the colour becomes 0xFF8000.
        if (parts.size() != 6 || (parts[0] != 38 && parts[0] != 48) || parts[1] != 2) {
            unknown_ += "[SGR " + text + "]";
            return;
        }
        (parts[0] == 38 ? pen_.foreground : pen_.background) = (parts[3] << 16) | (parts[4] << 8) | parts[5];
    }

    enum class State { Text, Escape, Csi, Charset };
    int rows_;
    int cols_;
    std::vector<Cell> cells_;
    Cell pen_{};
    State state_ = State::Text;
    // The parameters as text, since an empty one differs from 0; cleared at each "ESC [".
    std::vector<std::string> params_;
    bool private_ = false;
    char charsetSlot_ = '(';
    bool lineDrawing_ = false;
    bool autoWrap_ = true;
    bool insert_ = false;
    // Set only while the cursor is on the last column; whatever moves the cursor clears it.
    bool pendingWrap_ = false;
    bool cursorVisible_ = true;
    int row_ = 0;
    int col_ = 0;
    int scrolled_ = 0;
    char32_t utf8Code_ = 0;
    // Continuation bytes still to come; 0 between characters.
    int utf8Left_ = 0;
    std::string unknown_;
};

}  // namespace brelquin::test
