#include "console/scripted_console.h"

namespace brelquin {

// The clock and the speaker are members constructed after the base, but the
// base only keeps their addresses.
ScriptedConsole::ScriptedConsole() : Console(fixedClock, recorder) {}

void ScriptedConsole::type(std::string_view text) {
    for (char c : text) {
        keys_.push_back(Key(1, c));
    }
}

void ScriptedConsole::press(const Key& key) { keys_.push_back(key); }

Key ScriptedConsole::waitForKey() {
    if (keys_.empty()) {
        throw ScriptExhausted();
    }
    Key key = keys_.front();
    keys_.pop_front();
    emptyPolls_ = 0;
    return key;
}

Key ScriptedConsole::takeKeyIfAny() {
    if (keys_.empty()) {
        if (++emptyPolls_ > emptyPollLimit) {
            throw ScriptExhausted();
        }
        return {};
    }
    emptyPolls_ = 0;
    Key key = keys_.front();
    keys_.pop_front();
    return key;
}

}  // namespace brelquin
