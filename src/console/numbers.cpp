/*
 * Turns integers into text and typed text into doubles, and folds case and rounds. Integers are
 * formatted by std::to_chars into small stack buffers. Typed text takes one of two ways: after an
 * ampersand its digits are summed up in their base, otherwise the number's characters are gathered
 * without inner blanks and handed to strtod. Bad input raises no error: reading stops at the first
 * character that does not fit, and text without digits gives 0.
 */
#include "console/numbers.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace brelquin {

std::string upperCase(std::string_view text) {
    std::string folded(text);
    for (char& c : folded) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return folded;
}

std::string plainNumberText(long long value) {
    char text[24];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return std::string(text, end);
}

std::size_t numberChars(long long value, char* out) {
    char* at = out;
    if (value >= 0) {
        *at++ = ' ';
    }
    // One place is held back from to_chars for the closing blank. The longest value has 19 digits,
    // so with its sign position and that blank it takes 21 of the 24 places.
    at = std::to_chars(at, out + kNumberCharsMax - 1, value).ptr;
    *at++ = ' ';
    return static_cast<std::size_t>(at - out);
}

std::string numberText(long long value) {
    // Formatted in place, no allocation for any value a record holds.
    char text[kNumberCharsMax];
    return std::string(text, numberChars(value, text));
}

namespace {

bool isInnerBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

int digitValue(char c) {
    if (isDigit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    // Above both bases in use, so the one test against the base in readRadix ends the number at a
    // non-digit as well as at a digit too large for it.
    return 99;
}

double readRadix(std::string_view text, std::size_t at, int base) {
    double value = 0;
    for (; at < text.size(); ++at) {
        const int d = digitValue(text[at]);
        if (d >= base) {
            break;
        }
        // Summed as a double, so long digit strings do not wrap around: &HFFFF is 65535, not -1.
        value = value * base + d;
    }
    return std::isinf(value) ? DBL_MAX : value;
}

}  // namespace

double readNumber(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\n')) {
        ++at;
    }
    if (at < text.size() && text[at] == '&') {
        ++at;
        if (at < text.size() && (text[at] == 'H' || text[at] == 'h')) {
            return readRadix(text, at + 1, 16);
        }
        if (at < text.size() && (text[at] == 'O' || text[at] == 'o')) {
            return readRadix(text, at + 1, 8);
        }
        // A bare ampersand means octal, and the current character is already the first digit: &17
        // gives 15.
        return readRadix(text, at, 8);
    }

    // Collect the characters of the number without the blanks inside it.
    std::string clean;
    auto skipBlanks = [&] {
        while (at < text.size() && isInnerBlank(text[at])) ++at;
    };
    skipBlanks();
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        clean += text[at++];
    }
    bool anyDigit = false;
    auto takeDigits = [&] {
        for (;;) {
            skipBlanks();
            if (at < text.size() && isDigit(text[at])) {
                clean += text[at++];
                anyDigit = true;
            } else {
                return;
            }
        }
    };
    takeDigits();
    skipBlanks();
    if (at < text.size() && text[at] == '.') {
        clean += text[at++];
        takeDigits();
    }
    if (!anyDigit) {
        return 0;
    }
    skipBlanks();
    if (at < text.size() && (text[at] == 'E' || text[at] == 'e' || text[at] == 'D' || text[at] == 'd')) {
        // The letter is left out and "e" put in its place, because strtod does not take D: "1.5D3"
        // becomes "1.5e3", which is 1500.
        ++at;
        std::string exponent = "e";
        skipBlanks();
        if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
            exponent += text[at++];
        }
        bool exponentDigits = false;
        for (;;) {
            skipBlanks();
            if (at < text.size() && isDigit(text[at])) {
                exponent += text[at++];
                exponentDigits = true;
            } else {
                break;
            }
        }
        // An exponent without digits is dropped whole, so "2E+" reads as 2.
        if (exponentDigits) {
            clean += exponent;
        }
    }
    double value = std::strtod(clean.c_str(), nullptr);
    if (std::isinf(value)) {
        value = value > 0 ? DBL_MAX : -DBL_MAX;
    }
    return value;
}

// nearbyint follows the current rounding mode; the half-to-even rule holds while that is the
// default one. 2.5 gives 2 and 3.5 gives 4.
double roundHalfEven(double value) { return std::nearbyint(value); }

std::int16_t roundToInt16(double value) {
    // Tested first, since not-a-number passes both range checks below and its cast to an integer
    // would be undefined.
    if (std::isnan(value)) {
        return 0;
    }
    const double r = roundHalfEven(value);
    if (r < -32768.0) return -32768;
    if (r > 32767.0) return 32767;
    return static_cast<std::int16_t>(r);
}

}  // namespace brelquin
