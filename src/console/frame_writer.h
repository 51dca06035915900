// The bytes that turn what the terminal shows into the next frame of the
// screen model: the changed cells only, reached by the shortest cursor move
// the terminal has (an absolute address, a column address, a relative move,
// or writing the few unchanged cells between two changes again), with the
// colours and modes kept from one cell, and one frame, to the next. Builds
// strings only; the caller sends them.
//
// Contents:
//   TerminalStrings  the terminal's capabilities the writer uses
//   CellLook         the colours and modes of one PC attribute
//   GlyphBytes       the bytes of one cell's character on the terminal
//   FrameWriter      the frame's bytes, with the terminal's state kept
//
// Use:
//   FrameWriter writer(stringsOf(terminal), colourCount);
//   writer.setGlyphs(glyphs);
//   std::string out;
//   writer.clearScreen(out);                   // the terminal's content unknown
//   writer.drawCells(nullptr, model.cells(), out);
//   ... send out ...
//   writer.drawCells(&shown, model.cells(), out);   // only what changed
//   writer.forget();                           // someone else wrote meanwhile
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/screen.h"

namespace brelquin {

// Terminfo strings, padding removed; an empty string is a capability the
// terminal does not have. Parameterised ones (address, moves by a count,
// colours) are expanded with tiparm.
struct TerminalStrings {
    std::string cursorAddress;    // cup: row, column (from 0)
    std::string columnAddress;    // hpa: column
    std::string rowAddress;       // vpa: row
    std::string right;            // cuf: count
    std::string right1;           // cuf1
    std::string left;             // cub: count
    std::string left1;            // cub1
    std::string up;               // cuu: count
    std::string down;             // cud: count
    std::string carriageReturn;   // cr
    std::string clearScreen;      // clear
    std::string normal;           // sgr0
    std::string bold;             // bold
    std::string blink;            // blink
    std::string reverse;          // rev
    std::string foreground;       // setaf: colour
    std::string background;       // setab: colour
    std::string lineDrawingOn;    // smacs
    std::string lineDrawingOff;   // rmacs
    std::string autoMarginsOff;   // rmam
    std::string autoMarginsOn;    // smam
    std::string insertCharacter;  // ich1
    std::string insertOn;         // smir
    std::string insertOff;        // rmir
    std::string cursorHidden;     // civis
    std::string cursorShown;      // cnorm
    bool autoMargins = false;     // am: writing the last column wraps
    bool eatsNewline = false;     // xenl: ...only at the next character
};

// What the terminal shows for one PC attribute. Colours are terminal colour
// numbers (on a direct-colour terminal, 0xRRGGBB values); -1 means the
// terminal has none (monochrome).
struct CellLook {
    int foreground = -1;
    int background = -1;
    bool bold = false;
    bool blink = false;
    bool reverse = false;
    bool operator==(const CellLook&) const = default;
};

// The attribute's foreground (bits 0 to 3), background (bits 4 to 6) and
// blink (bit 7) for a terminal of `colorCount` colours (0 for a terminal
// without colours). PC colours run black, blue, green, cyan, red, magenta,
// brown, light grey; terminals have red and blue the other way round. Bright
// foregrounds use colours 8 to 15 when there are 16 or more, else bold. A
// terminal of more than 256 colours takes colours as RGB values: the 16 PC
// colours are given as theirs. Without colours a light background (green,
// cyan, brown or grey) shows as reverse video and a bright foreground as
// bold.
CellLook cellLook(std::uint8_t attribute, int colorCount);

// How one byte of a cell shows: the bytes the terminal is sent for it (one
// character in the terminal's encoding, never a control), and whether they
// are a letter of the terminal's line-drawing set.
struct GlyphBytes {
    std::string bytes = "?";
    bool lineDrawing = false;
};
using GlyphTable = std::array<GlyphBytes, 256>;

// Every byte as its code page 437 glyph in UTF-8.
GlyphTable utf8Glyphs();

class FrameWriter {
public:
    FrameWriter(TerminalStrings strings, int colorCount);

    void setGlyphs(const GlyphTable& glyphs) { glyphs_ = glyphs; }
    // The terminal's width, when it is narrower than the screen: its last
    // column is where writing may wrap.
    void setColumns(int columns) { lastColumn_ = std::min(columns, kCols) - 1; }

    // Appends the bytes that draw `next` over `shown` (what the terminal
    // shows now; nullptr: unknown, every cell is drawn). Returns how many
    // cells differed and were drawn.
    int drawCells(const Screen::Cells* shown, const Screen::Cells& next, std::string& out);
    // Appends the bytes that put the cursor on the cell (from 0).
    void moveCursor(int row, int col, std::string& out);
    // Appends what hides or shows the cursor (nothing on a terminal that
    // cannot hide it).
    void showCursor(bool visible, std::string& out) const {
        out += visible ? strings_.cursorShown : strings_.cursorHidden;
    }
    // Appends a text of printable ASCII at the cell (from 0) in the
    // terminal's normal modes, as for a notice over a cleared screen.
    void writePlainText(int row, int col, std::string_view text, std::string& out);
    // Appends normal modes and a cleared screen.
    void clearScreen(std::string& out);
    // Appends normal modes (colours, bold, blink, reverse, line drawing off),
    // as before handing the terminal to anyone else.
    void normalModes(std::string& out);
    // The terminal's cursor and modes are no longer known (someone else has
    // written to it); the next bytes set them from scratch.
    void forget();

private:
    struct Modes {
        CellLook look;
        bool lineDrawing = false;
    };
    // An attribute's look with its colours as the terminal is sent them.
    struct KnownLook {
        bool known = false;
        CellLook look;
        std::string foreground;
        std::string background;
    };
    // A parameterised capability with its expansions kept: tiparm, which
    // formats through sprintf, runs once for each value frames ask for.
    class Expansions {
    public:
        Expansions(const std::string& capability, int values) : capability_(capability), expanded_(values) {}
        // The expansion for the parameters, kept at `index`; a capability
        // the terminal does not have expands to a move longer than any.
        const std::string& at(int index, int first, int second = 0);

    private:
        std::string capability_;
        std::vector<std::string> expanded_;
    };

    void setModes(std::uint8_t attribute, bool lineDrawing, std::string& out);
    void writeCell(int index, const Cell& cell, std::string& out);
    void writeCorner(const Screen::Cells& next, std::string& out);
    std::string cheapestMove(int row, int col);
    std::string horizontalMove(int fromCol, int toCol);
    const KnownLook& lookOf(std::uint8_t attribute);

    TerminalStrings strings_;
    int colorCount_;
    bool wrapsAtOnce_;      // writing the last column wraps before the next character comes
    bool canStopWrapping_;  // ...and wrapping can be turned off
    GlyphTable glyphs_{};
    std::array<KnownLook, 256> looks_{};
    Expansions cursorAddress_;
    Expansions columnAddress_;
    Expansions rowAddress_;
    Expansions right_;
    Expansions left_;
    Expansions up_;
    Expansions down_;
    bool modesKnown_ = false;
    Modes modes_;
    int lastColumn_ = kCols - 1;
    int row_ = -1;  // the cursor; -1: not known
    int col_ = -1;
};

}  // namespace brelquin
