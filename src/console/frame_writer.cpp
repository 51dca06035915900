#include "console/frame_writer.h"

#include "console/cp437.h"
#include "console/curses_headers.h"

#include <utility>

namespace brelquin {

namespace {

constexpr int kPcToTerminal[8] = {0, 4, 2, 6, 1, 5, 3, 7};  // black blue green cyan red magenta brown grey

// The 16 PC colours as RGB values, for terminals that take colours so.
constexpr int kPcRgb[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
                            0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
constexpr int kMostPaletteColours = 256;

// After the terminal's normal modes the colours are its own defaults, which
// are none of the colour numbers: the next cell sets both.
constexpr int kTerminalDefault = -2;

// A move the terminal has no capability for: longer than any real one, so
// it is never the shortest.
const std::string kNoMove(64, 'x');

// The longest run of unchanged cells between two changes that is worth
// sending again instead of moving over it (a move costs at most this much).
constexpr int kLongestRewrittenGap = 8;

// A parameterised capability expanded, or "" where the terminal has none
// (or its string cannot be expanded).
std::string expanded(const std::string& capability, int first, int second = 0) {
    const char* text = capability.empty() ? nullptr : ::tiparm(capability.c_str(), first, second);
    return text != nullptr ? std::string(text) : std::string();
}

// A move by the capability, or one longer than any where there is none.
std::string expand(const std::string& capability, int first, int second = 0) {
    std::string text = expanded(capability, first, second);
    return text.empty() ? kNoMove : text;
}

const std::string& shorter(const std::string& a, const std::string& b) { return b.size() < a.size() ? b : a; }

// A one-step capability said `count` times, when that is short enough to be
// worth it.
std::string repeated(const std::string& step, int count) {
    if (step.empty() || count > 4) {
        return kNoMove;
    }
    std::string text;
    for (int i = 0; i < count; ++i) text += step;
    return text;
}

}  // namespace

GlyphTable utf8Glyphs() {
    GlyphTable glyphs{};
    const auto& utf8 = cp437Utf8Glyphs();
    for (std::size_t byte = 0; byte < glyphs.size(); ++byte)
        glyphs[byte].bytes.assign(utf8[byte].bytes, utf8[byte].size);
    return glyphs;
}

CellLook cellLook(std::uint8_t attribute, int colorCount) {
    const int foreground = attribute & 0x0F;
    const int background = (attribute >> 4) & 0x07;
    CellLook look;
    look.blink = (attribute & 0x80) != 0;
    const bool bright = (foreground & 8) != 0;
    if (colorCount > kMostPaletteColours) {
        look.foreground = kPcRgb[foreground];
        look.background = kPcRgb[background];
    } else if (colorCount >= 8) {
        look.background = kPcToTerminal[background];
        look.foreground = kPcToTerminal[foreground & 7] + (bright && colorCount >= 16 ? 8 : 0);
        look.bold = bright && colorCount < 16;
    } else {
        // Green, cyan, brown and light grey all carry the green gun: the
        // light backgrounds, shown reversed.
        look.reverse = (background & 2) != 0;
        look.bold = bright;
    }
    return look;
}

FrameWriter::FrameWriter(TerminalStrings strings, int colorCount)
    : strings_(std::move(strings)),
      colorCount_(strings_.foreground.empty() || strings_.background.empty() ? 0 : colorCount),
      wrapsAtOnce_(strings_.autoMargins && !strings_.eatsNewline),
      canStopWrapping_(!strings_.autoMarginsOff.empty() && !strings_.autoMarginsOn.empty()),
      cursorAddress_(strings_.cursorAddress, kRows * kCols), columnAddress_(strings_.columnAddress, kCols),
      rowAddress_(strings_.rowAddress, kRows), right_(strings_.right, kCols + 1), left_(strings_.left, kCols + 1),
      up_(strings_.up, kRows + 1), down_(strings_.down, kRows + 1) {}

const std::string& FrameWriter::Expansions::at(int index, int first, int second) {
    std::string& kept = expanded_[static_cast<std::size_t>(index)];
    if (kept.empty()) kept = expand(capability_, first, second);
    return kept;
}

const FrameWriter::KnownLook& FrameWriter::lookOf(std::uint8_t attribute) {
    KnownLook& known = looks_[attribute];
    if (!known.known) {
        known.look = cellLook(attribute, colorCount_);
        if (known.look.foreground >= 0) known.foreground = expanded(strings_.foreground, known.look.foreground);
        if (known.look.background >= 0) known.background = expanded(strings_.background, known.look.background);
        known.known = true;
    }
    return known;
}

void FrameWriter::forget() {
    modesKnown_ = false;
    row_ = col_ = -1;
}

void FrameWriter::normalModes(std::string& out) {
    // The normal modes end the line-drawing set on most terminals; where
    // they may not, or nobody knows what is on, it is ended first.
    const bool normalEndsLineDrawing =
        !strings_.lineDrawingOff.empty() && strings_.normal.find(strings_.lineDrawingOff) != std::string::npos;
    if ((!modesKnown_ || modes_.lineDrawing) && !normalEndsLineDrawing) {
        out += strings_.lineDrawingOff;
    }
    out += strings_.normal;
    modes_ = Modes{};
    modes_.look.foreground = modes_.look.background = kTerminalDefault;
    modesKnown_ = true;
}

void FrameWriter::clearScreen(std::string& out) {
    normalModes(out);
    out += strings_.clearScreen;
    row_ = col_ = 0;
}

void FrameWriter::writePlainText(int row, int col, std::string_view text, std::string& out) {
    const bool normal = modesKnown_ && modes_.look.foreground == kTerminalDefault &&
                        modes_.look.background == kTerminalDefault && !modes_.look.bold && !modes_.look.blink &&
                        !modes_.look.reverse && !modes_.lineDrawing;
    if (!normal) normalModes(out);
    moveCursor(row, col, out);
    out += text;
    col_ += static_cast<int>(text.size());
    if (col + static_cast<int>(text.size()) > lastColumn_) row_ = col_ = -1;
}

void FrameWriter::setModes(std::uint8_t attribute, bool lineDrawing, std::string& out) {
    const KnownLook& known = lookOf(attribute);
    const CellLook& look = known.look;
    // Bold, blink and reverse can only be turned off all together, with the
    // colours: the normal modes, then what the cell needs.
    if (!modesKnown_ || (modes_.look.bold && !look.bold) || (modes_.look.blink && !look.blink) ||
        (modes_.look.reverse && !look.reverse)) {
        normalModes(out);
    }
    if (look.bold && !modes_.look.bold) out += strings_.bold;
    if (look.blink && !modes_.look.blink) out += strings_.blink;
    if (look.reverse && !modes_.look.reverse) out += strings_.reverse;
    if (look.foreground >= 0 && look.foreground != modes_.look.foreground) out += known.foreground;
    if (look.background >= 0 && look.background != modes_.look.background) out += known.background;
    if (lineDrawing != modes_.lineDrawing) {
        out += lineDrawing ? strings_.lineDrawingOn : strings_.lineDrawingOff;
    }
    modes_.look = look;
    modes_.lineDrawing = lineDrawing;
}

void FrameWriter::writeCell(int index, const Cell& cell, std::string& out) {
    const GlyphBytes& glyph = glyphs_[cell.ch];
    // Writing the bottom right corner of a terminal that wraps at once
    // would scroll the screen: wrapping is turned off around it (where it
    // cannot be, drawCells puts the corner in by writeCorner).
    const bool wrapsAtOnce = index == kRows * kCols - 1 && wrapsAtOnce_;
    setModes(cell.attr, glyph.lineDrawing, out);
    if (wrapsAtOnce) out += strings_.autoMarginsOff;
    out += glyph.bytes;
    if (wrapsAtOnce) out += strings_.autoMarginsOn;
    const bool atLastColumn = index % kCols >= lastColumn_;
    ++col_;
    if (atLastColumn) {
        // At the last column the cursor stays, waits to wrap, or has
        // wrapped, depending on the terminal: the next move is absolute.
        row_ = col_ = -1;
    }
}

// The bottom right corner of a terminal that wraps at once and cannot stop
// wrapping: the corner's character is written one cell to the left, then the
// cell before it inserted in front, which pushes it into the corner. Without
// a way to insert, the corner is left as it is.
void FrameWriter::writeCorner(const Screen::Cells& next, std::string& out) {
    const int last = kRows * kCols - 1;
    const bool inserts =
        !strings_.insertCharacter.empty() || (!strings_.insertOn.empty() && !strings_.insertOff.empty());
    if (!inserts) {
        return;
    }
    const Cell& corner = next[static_cast<std::size_t>(last)];
    const Cell& before = next[static_cast<std::size_t>(last - 1)];
    moveCursor(kRows - 1, kCols - 2, out);
    setModes(corner.attr, glyphs_[corner.ch].lineDrawing, out);
    out += glyphs_[corner.ch].bytes;
    col_ = kCols - 1;
    moveCursor(kRows - 1, kCols - 2, out);
    if (!strings_.insertCharacter.empty()) {
        out += strings_.insertCharacter;
        setModes(before.attr, glyphs_[before.ch].lineDrawing, out);
        out += glyphs_[before.ch].bytes;
    } else {
        out += strings_.insertOn;
        setModes(before.attr, glyphs_[before.ch].lineDrawing, out);
        out += glyphs_[before.ch].bytes;
        out += strings_.insertOff;
    }
    row_ = col_ = -1;
}

std::string FrameWriter::horizontalMove(int fromCol, int toCol) {
    if (fromCol == toCol) {
        return {};
    }
    std::string best = columnAddress_.at(toCol, toCol);
    if (toCol > fromCol) {
        best = shorter(best, right_.at(toCol - fromCol, toCol - fromCol));
        best = shorter(best, repeated(strings_.right1, toCol - fromCol));
    } else {
        best = shorter(best, left_.at(fromCol - toCol, fromCol - toCol));
        best = shorter(best, repeated(strings_.left1, fromCol - toCol));
        if (!strings_.carriageReturn.empty()) {
            std::string fromStart = toCol == 0 ? std::string() : right_.at(toCol, toCol);
            if (toCol > 0) fromStart = shorter(fromStart, repeated(strings_.right1, toCol));
            best = shorter(best, strings_.carriageReturn + fromStart);
        }
    }
    return best;
}

std::string FrameWriter::cheapestMove(int row, int col) {
    std::string best = cursorAddress_.at(row * kCols + col, row, col);
    if (row_ < 0 || col_ < 0) {
        return best;
    }
    if (row == row_) {
        return shorter(best, horizontalMove(col_, col));
    }
    const std::string& vertical = row > row_ ? down_.at(row - row_, row - row_) : up_.at(row_ - row, row_ - row);
    const std::string horizontal = horizontalMove(col_, col);
    best = shorter(best, vertical + horizontal);
    return shorter(best, rowAddress_.at(row, row) + horizontal);
}

void FrameWriter::moveCursor(int row, int col, std::string& out) {
    if (row == row_ && col == col_) {
        return;
    }
    out += cheapestMove(row, col);
    row_ = row;
    col_ = col;
}

int FrameWriter::drawCells(const Screen::Cells* shown, const Screen::Cells& next, std::string& out) {
    int drawn = 0;
    std::string gap;
    for (int row = 0; row < kRows; ++row) {
        for (int col = 0; col < kCols; ++col) {
            const int index = row * kCols + col;
            const Cell& cell = next[static_cast<std::size_t>(index)];
            if (shown != nullptr && (*shown)[static_cast<std::size_t>(index)] == cell) {
                continue;
            }
            if (index == kRows * kCols - 1 && wrapsAtOnce_ && !canStopWrapping_) {
                writeCorner(next, out);
                ++drawn;
                continue;
            }
            if (row != row_ || col != col_) {
                const std::string move = cheapestMove(row, col);
                // A few unchanged cells between the cursor and this one may
                // cost less sent again than moved over.
                bool rewritten = false;
                if (shown != nullptr && row == row_ && col > col_ && col - col_ <= kLongestRewrittenGap &&
                    col <= lastColumn_) {
                    const Modes modesBefore = modes_;
                    const bool knownBefore = modesKnown_;
                    const int from = col_;
                    gap.clear();
                    for (int c = from; c < col; ++c)
                        writeCell(row * kCols + c, next[static_cast<std::size_t>(row * kCols + c)], gap);
                    if (gap.size() <= move.size()) {
                        out += gap;
                        rewritten = true;
                    } else {
                        modes_ = modesBefore;
                        modesKnown_ = knownBefore;
                        row_ = row;
                        col_ = from;
                    }
                }
                if (!rewritten) {
                    out += move;
                    row_ = row;
                    col_ = col;
                }
            }
            writeCell(index, cell, out);
            ++drawn;
        }
    }
    return drawn;
}

}  // namespace brelquin
