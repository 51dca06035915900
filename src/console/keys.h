// The key parser: a pure function of the bytes that came from the terminal
// and the time that passed. Feed bytes, tell it the time, take keys.
//
// Keys come out as the PC keyboard gives them: Tab 9, blank 32, ENTER 13,
// Escape 27 alone, Backspace 8, printable characters as code page 437 bytes
// (UTF-8 input, or the single bytes of another character set, is converted;
// characters without a byte are dropped), and the extended keys (F1 to F10,
// arrows, Home, End, PgUp, PgDn, Ins, Del) as NUL and the scan code. Ctrl-C,
// Ctrl-\ and the bytes of unknown escape sequences never come out: none of
// them can be taken for a tab, a blank, ENTER or Escape. A key sent as several
// bytes (an escape sequence, a UTF-8 character) never gives a tab, a blank,
// ENTER or Escape unless it is one of those (keypad Enter is ENTER). Escape
// followed by a byte that cannot go on as a sequence is Escape and then that
// byte's key: over a slow link the two may come together.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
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
    // For a terminal whose characters are single bytes (a locale other than
    // UTF-8): the code page 437 byte of each byte 128 to 255 it sends, 0 for
    // none (such a byte is dropped). Without a table those bytes are UTF-8.
    void setEightBitCharacters(const std::array<std::uint8_t, 128>& table);
    bool hasKey() const { return !keys_.empty(); }
    Key takeKey();
    // True while bytes wait for more (a partial sequence): the caller should
    // come back after at most kEscapeDelayMs.
    bool pending() const { return !partial_.empty() || skipping_; }
    // When a pending sequence times out (meaningful only while pending()).
    std::int64_t deadlineMs() const { return partialSince_ + kEscapeDelayMs; }

    // Sequences longer than this are swallowed without being kept.
    static constexpr std::size_t kLongestSequence = 32;

private:
    void parse(bool timedOut);
    // Each returns the bytes it used up from the front of partial_, or 0
    // when it needs more bytes (only while not timed out).
    std::size_t parseEscape(bool timedOut);
    std::size_t parseCsi(bool timedOut);
    std::size_t parseSs3(bool timedOut);
    std::size_t parseUtf8(bool timedOut);

    std::string partial_;
    // The time of the last byte fed while bytes were waiting.
    std::int64_t partialSince_ = 0;
    // Inside an over-long sequence: its bytes are dropped up to its end.
    bool skipping_ = false;
    std::optional<std::array<std::uint8_t, 128>> eightBit_;
    std::deque<Key> keys_;
};

}  // namespace brelquin
