// The terminal console: the screen model shown on an ncursesw screen (curses
// takes the terminal and gives it back; the frames are our own, see
// frame_writer.h), keys from the key parser, the terminal bell as the
// speaker. Only cells that changed are sent, when the program waits for a key
// or after a few milliseconds of continuous output. The terminal is given
// back sane on every end.
//
// Contents:
//   TerminalSpeaker     a cue as one bell, with its length kept
//   prepareCursesScreen the settings the presenter needs on a new curses screen
//   terminalStrings     what the frames need of the current curses screen's terminal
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

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "console/console.h"
#include "console/frame_writer.h"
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

// On the current curses screen: colours started, no echo, no line
// translation, no typeahead check (a frame is never cut short by keys).
void prepareCursesScreen();

// The capabilities of the current curses screen's terminal that frames use.
TerminalStrings terminalStrings();

// Pushes the screen model to the terminal of the current curses screen (made
// by newterm, over a terminal or any files), one frame at a time. Curses
// takes the terminal, gives it back and knows its size and capabilities; the
// frames are written by a FrameWriter straight to the terminal's descriptor:
// only the cells that changed since the last frame, each as its code page 437
// glyph in UTF-8 (or as the character set of the terminal has it, see
// setGlyphs), so no byte of a text ever reaches the terminal as a control
// code. A terminal smaller than 80 x 25 shows one line that says so.
class CursesPresenter {
public:
    CursesPresenter();

    // Where the frames go: the descriptor of the curses screen's output.
    // Until it is set, or once the terminal is gone (a write fails), frames
    // throw TerminalClosed.
    void setOutput(int fd) { outputFd_ = fd; }
    // One frame; nothing is sent when nothing changed.
    void present(const Screen& model);
    // The next frame clears the terminal and draws every cell (after a
    // resize, or when the terminal may show something else).
    void invalidate();
    // Normal modes sent (colours, bold and the line-drawing set off), before
    // curses gives the terminal back; the next frame draws every cell.
    void release();
    // How each byte is shown, for a terminal whose character set is not
    // Unicode; until then every byte shows as its UTF-8 glyph.
    void setGlyphs(const GlyphTable& glyphs);
    // True while the terminal is smaller than 80 x 25 (as of the last frame).
    bool tooSmall() const { return tooSmall_; }
    // How many cells the last frame drew.
    int cellsDrawnLastFrame() const { return cellsDrawn_; }

    static std::string tooSmallText(int columns, int rows);

private:
    FrameWriter& writer();
    void send(const std::string& bytes) const;

    int outputFd_ = -1;
    std::optional<FrameWriter> writer_;  // made at the first frame, for the terminal of that screen
    Screen::Cells shown_{};
    bool valid_ = false;
    bool clearFirst_ = true;
    bool cursesStarted_ = false;
    bool tooSmall_ = false;
    GlyphTable glyphs_{};
    std::uint64_t shownGeneration_ = 0;
    int cursorRow_ = -1;
    int cursorCol_ = -1;
    int cursorShown_ = -1;
    int shownLines_ = 0;
    int shownCols_ = 0;
    int cellsDrawn_ = 0;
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
    // Sends the cells that changed since the last frame.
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
