// The one console interface the program talks to: the screen model with its
// writer, the keyboard (readLine, readKey, pollKey), the system clock texts and
// the speaker. Two implementations: the terminal (terminal.h) and a scripted
// one for tests (scripted_console.h).
//
// Contents:
//   Key                 one key: one character, or NUL and a scan code
//   scan codes          the extended keys the program knows
//   Clock               system date "MM-DD-YYYY" and time "HH:MM:SS"
//   Speaker             speaker on with a divisor, off, wait in timer ticks
//   Console             text layer shortcuts, readLine, readKey, pollKey
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "console/screen.h"

namespace brelquin {

// A key as the keyboard gives it: a text of one character, or two for an
// extended key (NUL followed by the PC scan code).
using Key = std::string;

inline Key extendedKey(std::uint8_t scanCode) { return Key{'\0', static_cast<char>(scanCode)}; }

namespace scan {
constexpr std::uint8_t F1 = 0x3B, F2 = 0x3C, F3 = 0x3D, F4 = 0x3E, F5 = 0x3F;
constexpr std::uint8_t F6 = 0x40, F7 = 0x41, F8 = 0x42, F9 = 0x43, F10 = 0x44;
constexpr std::uint8_t Home = 0x47, Up = 0x48, PgUp = 0x49, Left = 0x4B, Right = 0x4D;
constexpr std::uint8_t End = 0x4F, Down = 0x50, PgDn = 0x51, Ins = 0x52, Del = 0x53;
}  // namespace scan

constexpr char kEnter = 13;
constexpr char kEscape = 27;
constexpr char kTab = 9;
constexpr char kBackspace = 8;

class Clock {
public:
    virtual ~Clock() = default;
    // "MM-DD-YYYY"
    virtual std::string dateText() = 0;
    // "HH:MM:SS", 24-hour clock
    virtual std::string timeText() = 0;
};

// The local time of this machine.
class SystemClock : public Clock {
public:
    std::string dateText() override;
    std::string timeText() override;
};

// The PC speaker as the sound cues use it. A tick is 1/18.2 of a second.
class Speaker {
public:
    virtual ~Speaker() = default;
    // Speaker on, at 1190000 / divisor hertz (a new divisor changes the pitch).
    virtual void speakerOn(int divisor) = 0;
    virtual void speakerOff() = 0;
    // Returns after n timer ticks; nothing for n <= 0.
    virtual void waitTicks(int ticks) = 0;
};

class Console;

// Output that nothing can see yet, left to the console to draw when it can
// be seen (see Console::defer).
class DeferredDrawing {
public:
    virtual void draw(Console& console) = 0;

protected:
    ~DeferredDrawing() = default;
};

class Console {
public:
    Console(Clock& clock, Speaker& speaker) : clock_(&clock), speaker_(&speaker) {}
    virtual ~Console() = default;
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    // The screen model, with any deferred drawing drawn first; the const
    // one as drawn so far.
    Screen& screen() {
        settle();
        return screen_;
    }
    const Screen& screen() const { return screen_; }
    Clock& clock() { return *clock_; }
    Speaker& speaker() { return *speaker_; }

    // The text layer (see Screen for the rules). Each draws a deferred
    // drawing first.
    void setAttr(int attribute) {
        settle();
        screen_.setAttr(attribute);
    }
    void setColor(int foreground, int background) {
        settle();
        screen_.setColor(foreground, background);
    }
    int attr() {
        settle();
        return screen_.attr();
    }
    void locate(int row, int col) {
        settle();
        screen_.locate(row, col);
    }
    void print(std::string_view text, bool withLineEnd = true) {
        settle();
        screen_.print(text, withLineEnd);
        wrote();
    }
    void lineEnd() {
        settle();
        screen_.lineEnd();
    }
    void clearWindow() {
        settle();
        screen_.clearWindow();
        wrote();
    }
    void setWindow(int top, int bottom) {
        settle();
        screen_.setWindow(top, bottom);
    }
    void writeDirect(std::string_view text, int attribute) {
        settle();
        screen_.writeDirect(text, attribute);
        wrote();
    }
    void paintAttributes(int top, int left, int bottom, int right, int attribute) {
        settle();
        screen_.paintAttributes(top, left, bottom, right, attribute);
        wrote();
    }

    // Output that no frame may ever show (a form that the next match will
    // replace) is handed over instead of drawn: the console draws it before
    // anything else it is asked to do (any screen operation above, any key
    // read or poll, the screen's contents, a frame), so everything that
    // shows or reads the screen sees it drawn. Until then it stays handed
    // over: its owner may change what it will draw without handing it over
    // again. With checkFrame the presenter is asked at once whether a frame
    // is due; the owner asks so at the first hand-over after a drawing and
    // then every so often, as writes do.
    void defer(DeferredDrawing& drawing, bool checkFrame) {
        deferred_ = &drawing;
        if (checkFrame) {
            outputWritten();
        }
    }
    bool isDeferred(const DeferredDrawing& drawing) const { return deferred_ == &drawing; }
    // Draws the deferred drawing now, if there is one.
    void settle() {
        if (deferred_ != nullptr) {
            DeferredDrawing* drawing = deferred_;
            deferred_ = nullptr;
            settling_ = true;
            drawing->draw(*this);
            settling_ = false;
        }
    }

    // Prints the prompt as given (no line end), then edits a line: typed
    // characters are echoed in the current attribute, Backspace removes the
    // last one, Escape erases all typed so far, ENTER ends the line and moves
    // the cursor to column 1 of the next row. Returns the text as typed.
    // Extended keys and other control keys are ignored. The line stays on the
    // prompt's row: typing stops at lastCol (inside a frame, the column
    // before its side).
    std::string readLine(std::string_view prompt, int lastCol = kCols);
    // Waits for one key; no echo, the cursor stays.
    Key readKey();
    // The key waiting, or the empty text when none waits. Never waits for a
    // key; it may rest briefly so that a loop of polls does not spin a core.
    Key pollKey();

    static constexpr std::size_t kLongestLine = 255;

    // Counts the calls of readLine, readKey and pollKey: time can pass in
    // bulk only in them, so a caller that sees the count unchanged knows
    // that nothing waited for the operator meanwhile.
    std::uint64_t keyWaits() const { return keyWaits_; }

protected:
    // Blocks until a key comes. Called only through readKey and readLine.
    virtual Key waitForKey() = 0;
    // A key if one waits, else the empty text.
    virtual Key takeKeyIfAny() = 0;
    // Called at the first write to the screen model after a frame, and then
    // after every few writes, so a presenter can tell when a burst of output
    // began and send a frame a few milliseconds after it.
    virtual void outputWritten() {}
    static constexpr int kWritesPerCall = 16;
    // A frame went out: the next write begins a new burst.
    void framePresented() { writesSinceCall_ = 0; }

private:
    // While a deferred drawing is drawn no frame goes out: it is shown whole.
    void wrote(bool checkFrame = false) {
        if (settling_) {
            return;
        }
        if (writesSinceCall_++ % kWritesPerCall == 0 || checkFrame) {
            outputWritten();
        }
    }

    Screen screen_;
    DeferredDrawing* deferred_ = nullptr;
    bool settling_ = false;
    int writesSinceCall_ = 0;
    std::uint64_t keyWaits_ = 0;
    Clock* clock_;
    Speaker* speaker_;
};

}  // namespace brelquin
