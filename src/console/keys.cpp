#include "console/keys.h"

#include <optional>

#include "console/cp437.h"

namespace brelquin {

namespace {

constexpr std::uint8_t kEsc = 0x1B;

bool isFinalByte(std::uint8_t c) { return c >= 0x40 && c <= 0x7E; }
// Parameter and intermediate bytes. '$' ends a key of rxvt (shifted
// Home, End, Ins, Del...), so it counts as a final byte here.
bool isParameterByte(std::uint8_t c) { return c >= 0x20 && c <= 0x3F && c != '$'; }

// The key of "ESC [ number ~" (and rxvt's "$", "^", "@" endings).
std::optional<Key> tildeKey(int number) {
    switch (number) {
        case 1:
        case 7: return extendedKey(scan::Home);
        case 2: return extendedKey(scan::Ins);
        case 3: return extendedKey(scan::Del);
        case 4:
        case 8: return extendedKey(scan::End);
        case 5: return extendedKey(scan::PgUp);
        case 6: return extendedKey(scan::PgDn);
        case 11:
        case 12:
        case 13:
        case 14:
        case 15: return extendedKey(static_cast<std::uint8_t>(scan::F1 + number - 11));
        case 17:
        case 18:
        case 19:
        case 20:
        case 21: return extendedKey(static_cast<std::uint8_t>(scan::F6 + number - 17));
        default: return std::nullopt;
    }
}

// The key of a final letter shared by the CSI and SS3 forms.
std::optional<Key> letterKey(char final) {
    switch (final) {
        case 'A': return extendedKey(scan::Up);
        case 'B': return extendedKey(scan::Down);
        case 'C': return extendedKey(scan::Right);
        case 'D': return extendedKey(scan::Left);
        case 'H': return extendedKey(scan::Home);
        case 'F': return extendedKey(scan::End);
        case 'P':
        case 'Q':
        case 'R':
        case 'S': return extendedKey(static_cast<std::uint8_t>(scan::F1 + (final - 'P')));
        default: return std::nullopt;
    }
}

// "ESC [ params final". Parameters may carry a modifier ("1;5A"); anything
// else in them (private marks, sub-parameters) makes the sequence unknown.
std::optional<Key> csiKey(std::string_view params, char final) {
    int first = -1;
    std::size_t at = 0;
    for (; at < params.size() && params[at] != ';'; ++at) {
        const char c = params[at];
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        first = (first < 0 ? 0 : first) * 10 + (c - '0');
        if (first > 9999) {
            return std::nullopt;
        }
    }
    for (; at < params.size(); ++at) {
        const char c = params[at];
        if (c != ';' && (c < '0' || c > '9')) {
            return std::nullopt;
        }
    }
    if (final == '~' || final == '$' || final == '^' || final == '@') {
        return first < 0 ? std::nullopt : tildeKey(first);
    }
    return letterKey(final);
}

// "ESC O final" (with an optional modifier before the final).
std::optional<Key> ss3Key(char final) {
    if (final == 'M') {
        return Key(1, kEnter);  // keypad Enter
    }
    if (final >= 'j' && final <= 'y') {
        // Keypad characters in application mode: * + , - . / 0 to 9.
        static constexpr char kKeypad[] = "*+,-./0123456789";
        return Key(1, kKeypad[final - 'j']);
    }
    if (final == 'X') {
        return Key(1, '=');
    }
    return letterKey(final);
}

}  // namespace

void KeyParser::feed(std::string_view bytes, std::int64_t nowMs) {
    timePassed(nowMs);
    if (bytes.empty()) {
        return;
    }
    partial_.append(bytes);
    partialSince_ = nowMs;
    parse(false);
}

void KeyParser::timePassed(std::int64_t nowMs) {
    if (pending() && nowMs - partialSince_ >= kEscapeDelayMs) {
        parse(true);
    }
}

void KeyParser::setEightBitCharacters(const std::array<std::uint8_t, 128>& table) { eightBit_ = table; }

Key KeyParser::takeKey() {
    if (keys_.empty()) {
        return {};
    }
    Key key = std::move(keys_.front());
    keys_.pop_front();
    return key;
}

void KeyParser::parse(bool timedOut) {
    while (!partial_.empty()) {
        const auto b = static_cast<std::uint8_t>(partial_[0]);
        if (skipping_) {
            if (isParameterByte(b) || isFinalByte(b) || b == '$') {
                skipping_ = !(isFinalByte(b) || b == '$');
                partial_.erase(0, 1);
                continue;
            }
            skipping_ = false;
        }
        std::size_t used = 1;
        if (b == kEsc) {
            used = parseEscape(timedOut);
        } else if (b >= 0x80 && eightBit_) {
            if (const std::uint8_t byte = (*eightBit_)[b - 0x80]; byte >= 32) {
                keys_.push_back(Key(1, static_cast<char>(byte)));
            }
        } else if (b >= 0x80) {
            used = parseUtf8(timedOut);
        } else if (b == 0 || b == 3 || b == 28) {
            // NUL, Ctrl-C and Ctrl-\ never come out.
        } else if (b == '\n') {
            keys_.push_back(Key(1, kEnter));
        } else if (b == 0x7F) {
            keys_.push_back(Key(1, kBackspace));
        } else {
            keys_.push_back(Key(1, static_cast<char>(b)));
        }
        if (used == 0) {
            break;
        }
        partial_.erase(0, used);
    }
    if (timedOut) {
        skipping_ = false;
    }
}

std::size_t KeyParser::parseEscape(bool timedOut) {
    if (partial_.size() == 1) {
        if (!timedOut) {
            return 0;
        }
        keys_.push_back(Key(1, kEscape));
        return 1;
    }
    const auto next = static_cast<std::uint8_t>(partial_[1]);
    if (next == '[') {
        return parseCsi(timedOut);
    }
    if (next == 'O') {
        return parseSs3(timedOut);
    }
    if (next == kEsc) {
        // Escape pressed twice, or Alt with a key that is itself a sequence.
        if (partial_.size() == 2 && !timedOut) {
            return 0;
        }
        if (partial_.size() > 2 && (partial_[2] == '[' || partial_[2] == 'O')) {
            return 1;  // the Alt prefix goes; the sequence is read next
        }
    }
    // Any other byte cannot continue a sequence: over a slow link an Escape
    // and the next key can arrive together, so this is Escape, and the byte
    // is read next as a key of its own.
    keys_.push_back(Key(1, kEscape));
    return 1;
}

std::size_t KeyParser::parseCsi(bool timedOut) {
    const std::size_t size = partial_.size();
    if (size < 3) {
        return timedOut ? size : 0;
    }
    if (partial_[2] == '[') {
        // The Linux console's F1 to F5: ESC [ [ A to E.
        if (size < 4) {
            return timedOut ? size : 0;
        }
        const char c = partial_[3];
        if (c >= 'A' && c <= 'E') {
            keys_.push_back(extendedKey(static_cast<std::uint8_t>(scan::F1 + (c - 'A'))));
            return 4;
        }
        return isFinalByte(static_cast<std::uint8_t>(c)) ? 4 : 3;
    }
    for (std::size_t i = 2; i < size; ++i) {
        const auto c = static_cast<std::uint8_t>(partial_[i]);
        if (isParameterByte(c)) {
            continue;
        }
        if (isFinalByte(c) || c == '$') {
            if (auto key = csiKey(std::string_view(partial_).substr(2, i - 2), static_cast<char>(c))) {
                keys_.push_back(std::move(*key));
            }
            return i + 1;
        }
        // A byte that cannot belong to a sequence: what came before it is
        // swallowed and the byte is read on its own.
        return i;
    }
    if (size > kLongestSequence) {
        skipping_ = true;
        return size;
    }
    return timedOut ? size : 0;
}

std::size_t KeyParser::parseSs3(bool timedOut) {
    const std::size_t size = partial_.size();
    std::size_t i = 2;
    while (i < size && ((partial_[i] >= '0' && partial_[i] <= '9') || partial_[i] == ';')) {
        ++i;
    }
    if (i >= size) {
        if (size > kLongestSequence) {
            skipping_ = true;
            return size;
        }
        return timedOut ? size : 0;
    }
    const auto c = static_cast<std::uint8_t>(partial_[i]);
    if (!isFinalByte(c)) {
        return i;
    }
    if (auto key = ss3Key(static_cast<char>(c))) {
        keys_.push_back(std::move(*key));
    }
    return i + 1;
}

std::size_t KeyParser::parseUtf8(bool timedOut) {
    const std::size_t size = partial_.size();
    const auto lead = static_cast<std::uint8_t>(partial_[0]);
    std::size_t length = 0;
    char32_t codePoint = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        codePoint = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        codePoint = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        codePoint = lead & 0x07;
    } else {
        return 1;  // not the start of a character: dropped
    }
    for (std::size_t k = 1; k < length; ++k) {
        if (k >= size) {
            return timedOut ? size : 0;
        }
        const auto c = static_cast<std::uint8_t>(partial_[k]);
        if ((c & 0xC0) != 0x80) {
            return k;  // a broken character is dropped; the byte is read anew
        }
        codePoint = (codePoint << 6) | (c & 0x3F);
    }
    const bool overlong = (length == 3 && codePoint < 0x800) || (length == 4 && codePoint < 0x10000);
    const bool invalid = overlong || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF);
    if (!invalid) {
        // A glyph of a control byte (such as the note of byte 13) is a
        // character typed, never a control key: it is dropped.
        if (const auto byte = unicodeToCp437(codePoint); byte && *byte >= 32) {
            keys_.push_back(Key(1, static_cast<char>(*byte)));
        }
    }
    return length;
}

}  // namespace brelquin
