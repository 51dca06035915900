// The terminal console: the screen model shown through ncursesw, keys from
// the key parser, the terminal bell as the speaker. Only cells that changed
// are sent, when the program waits for a key or after a few milliseconds of
// continuous output. The terminal is given back sane on every end.
//
// Contents:
//   TerminalSpeaker     a cue as one bell, with its length kept
//   CursesColors        the curses colours and flags of a PC attribute
//   cursesColors        the pure mapping behind them
//   prepareCursesScreen the settings the presenter needs on a new curses screen
//   CursesPresenter     the model pushed to the current curses screen
//   TerminalConsole     the console on the real terminal
//
// Use at the program entry:
//   SystemClock clock; TerminalSpeaker speaker;
//   TerminalConsole console(clock, speaker);
//   console.start();                       // may throw std::runtime_error
//   try { ... run ... }
//   catch (const TerminalClosed& c) { console.restore(); exit 128 + c.signalNumber }
//   catch (const ProgramExit& e)    { console.restore(); print e.message; exit e.status }
// The destructor restores too, so an unwinding exception also gives the
// terminal back.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/termination.h"

namespace brelquin {

// Sounds a cue as the terminal bell at its first note and keeps its length.
class TerminalSpeaker : public Speaker {
public:
    void speakerOn(int divisor) override;
    void speakerOff() override;
    void waitTicks(int ticks) override;

private:
    bool on_ = false;
};

// What a curses terminal shows for one PC attribute. Colours are curses
// colour numbers (on a direct-colour terminal, 0xRRGGBB values); -1 means
// the terminal has none (monochrome).
struct CursesColors {
    int foreground = -1;
    int background = -1;
    bool bold = false;
    bool blink = false;
    bool reverse = false;
    bool operator==(const CursesColors&) const = default;
};

// The attribute's foreground (bits 0 to 3), background (bits 4 to 6) and
// blink (bit 7) for a terminal of `colorCount` colours (curses COLORS; 0 for
// a terminal without colours). PC colours run black, blue, green, cyan, red,
// magenta, brown, light grey; curses has red and blue the other way round.
// Bright foregrounds use colours 8 to 15 when there are 16 or more, else
// bold. A terminal of more than 256 colours takes colours as RGB values: the
// 16 PC colours are given as theirs. Without colours a light background
// (green, cyan, brown or grey) shows as reverse video and a bright
// foreground as bold.
CursesColors cursesColors(std::uint8_t attribute, int colorCount);

// On the current curses screen: colours started, no echo, no line
// translation, no typeahead check (a frame is never cut short by keys).
void prepareCursesScreen();

// How a cell's byte is shown: the wide character curses writes, and whether
// it is a letter of the terminal's line-drawing set.
struct ShownGlyph {
    wchar_t character = L'?';
    bool lineDrawing = false;
};
using ShownGlyphs = std::array<ShownGlyph, 256>;

// Pushes the screen model to the current curses screen (made by newterm,
// over a terminal or any files) and refreshes it once per frame. Only the
// cells that changed since the last frame are drawn; each shows its code
// page 437 glyph as a wide character (or as the character set of the
// terminal has it, see setGlyphs), so no byte of a text ever reaches the
// terminal as a control code. A terminal smaller than 80 x 25 shows one line
// that says so.
class CursesPresenter {
public:
    CursesPresenter();

    // One frame; nothing is sent when nothing changed.
    void present(const Screen& model);
    // The next frame clears the terminal and draws every cell (after a
    // resize, or when the terminal may show something else).
    void invalidate();
    // How each byte is shown, for a terminal whose character set is not
    // Unicode; until then every byte shows as its Unicode glyph.
    void setGlyphs(const ShownGlyphs& glyphs);
    // True while the terminal is smaller than 80 x 25 (as of the last frame).
    bool tooSmall() const { return tooSmall_; }
    // How many cells the last frame drew.
    int cellsDrawnLastFrame() const { return cellsDrawn_; }

    static std::string tooSmallText(int columns, int rows);

private:
    struct Look {
        bool known = false;
        unsigned long attrs = 0;
        int pair = 0;
    };
    const Look& lookOf(std::uint8_t attribute);
    int pairFor(int foreground, int background);
    struct Pair {
        int foreground;
        int background;
        int number;
    };

    Screen::Cells shown_{};
    bool valid_ = false;
    bool clearFirst_ = true;
    bool tooSmall_ = false;
    ShownGlyphs glyphs_{};
    std::uint64_t shownGeneration_ = 0;
    int cursorRow_ = -1;
    int cursorCol_ = -1;
    int cursorShown_ = -1;
    int shownLines_ = 0;
    int shownCols_ = 0;
    int cellsDrawn_ = 0;
    std::array<Look, 256> looks_{};
    std::vector<Pair> pairs_;
    int nextPair_ = 1;
};

class TerminalConsole : public Console {
public:
    TerminalConsole(Clock& clock, Speaker& speaker);
    ~TerminalConsole() override;

    // Takes over the terminal (raw keys, no echo, colours) and gives the
    // termination handlers its reset for fatal signals (SIGTERM and SIGHUP
    // end through TerminalClosed and restore()).
    // Throws std::runtime_error when there is no usable terminal.
    void start();
    // Runs the exit hooks, then gives the terminal back (idempotent).
    // Called at every end.
    void restore();
    // Pushes the cells that changed since the last frame and refreshes.
    void present();

protected:
    Key waitForKey() override;
    Key takeKeyIfAny() override;
    void outputWritten() override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace brelquin
