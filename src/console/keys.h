// The key parser: a pure function of the bytes that came from the terminal
// and the time that passed. Feed bytes, tell it the time, take keys.
//
// Keys come out as the PC keyboard gives them: Tab 9, blank 32, ENTER 13,
// Escape 27 alone, Backspace 8, printable characters as code page 437 bytes
// (UTF-8 input is converted; characters without a byte are dropped), and the
// extended keys (F1 to F10, arrows, Home, End, PgUp, PgDn, Ins, Del) as NUL
// and the scan code. Ctrl-C, Ctrl-\ and the bytes of unknown escape
// sequences never come out: none of them can be taken for a tab, a blank,
// ENTER or Escape.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "console/console.h"

namespace brelquin {

class KeyParser {
public:
    // How long a lone Escape waits for the rest of a sequence.
    static constexpr int kEscapeDelayMs = 25;

    // Bytes as read, with the time (milliseconds, any steady origin) they came.
    void feed(std::string_view bytes, std::int64_t nowMs);
    // Time passes with no bytes: a pending Escape older than the delay becomes
    // a key of its own.
    void timePassed(std::int64_t nowMs);
    bool hasKey() const { return !keys_.empty(); }
    Key takeKey();
    // True while bytes wait for more (a partial sequence): the caller should
    // come back after at most kEscapeDelayMs.
    bool pending() const { return !partial_.empty(); }

private:
    void parse(std::int64_t nowMs, bool timedOut);

    std::string partial_;
    std::int64_t partialSince_ = 0;
    std::deque<Key> keys_;
};

}  // namespace brelquin
