// The terminal console: the screen model shown through ncursesw, keys from
// the key parser, the terminal bell as the speaker. Only cells that changed
// are sent, when the program waits for a key or after a few milliseconds of
// continuous output. The terminal is given back sane on every end.
#pragma once

#include <cstdint>
#include <memory>

#include "console/console.h"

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

class TerminalConsole : public Console {
public:
    TerminalConsole(Clock& clock, Speaker& speaker);
    ~TerminalConsole() override;

    // Takes over the terminal (raw keys, no echo, colours) and installs the
    // handlers that give it back on SIGTERM, SIGHUP and fatal signals.
    void start();
    // Gives the terminal back (idempotent). Called at every end.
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
