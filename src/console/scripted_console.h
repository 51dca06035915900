// A console for tests: keys come from a script, the clock is fixed, the
// speaker only records. A script that runs dry fails the test (readKey throws
// ScriptExhausted; pollKey does after a bounded number of empty polls), so a
// test can never hang waiting for a key.
#pragma once

#include <deque>
#include <stdexcept>
#include <string>
#include <vector>

#include "console/console.h"

namespace brelquin {

struct ScriptExhausted : std::runtime_error {
    ScriptExhausted() : std::runtime_error("the scripted keys ran out") {}
};

class FixedClock : public Clock {
public:
    std::string date = "03-02-1991";
    std::string time = "13:05:09";
    std::size_t dateReads = 0;
    std::string dateText() override {
        ++dateReads;
        return date;
    }
    std::string timeText() override { return time; }
};

// Records "on DIVISOR", "off" and "wait TICKS" and never waits.
class RecordingSpeaker : public Speaker {
public:
    std::vector<std::string> events;
    void speakerOn(int divisor) override { events.push_back("on " + std::to_string(divisor)); }
    void speakerOff() override { events.push_back("off"); }
    void waitTicks(int ticks) override { events.push_back("wait " + std::to_string(ticks)); }
};

class ScriptedConsole : public Console {
public:
    ScriptedConsole();

    // Each byte of the text is one key ("\r" is ENTER, "\x1b" Escape).
    void type(std::string_view text);
    void press(const Key& key);
    void pressExtended(std::uint8_t scanCode) { press(extendedKey(scanCode)); }
    std::size_t keysLeft() const { return keys_.size(); }

    // How many empty polls in a row are allowed before the script counts as dry.
    std::size_t emptyPollLimit = 1000;

    FixedClock fixedClock;
    RecordingSpeaker recorder;

protected:
    Key waitForKey() override;
    Key takeKeyIfAny() override;

private:
    std::deque<Key> keys_;
    std::size_t emptyPolls_ = 0;
};

}  // namespace brelquin
