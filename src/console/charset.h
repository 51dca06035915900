// The terminal's character set, as the locale gives it, and what each code
// page 437 byte of a cell is sent as in it. Pure: the terminal console asks
// the locale and curses, this only decides.
//
// Contents:
//   TerminalCharset      Unicode, code page 437, or another set
//   usesUnicodeInstead   C and POSIX locales are taken as UTF-8
//   terminalCharsetOf    the set of a locale's codeset name
//   CellGlyph            one byte as a character, a byte of the set, or a line-drawing character
//   cellGlyph            the rule for one byte
//   eightBitKeys         what the bytes past 127 a single-byte terminal sends are as keys
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string_view>

namespace brelquin {

enum class TerminalCharset {
    Unicode,  // UTF-8: every glyph as it is
    Cp437,    // the code page 437 bytes themselves
    Other,    // a set such as ISO-8859-1: what it has, lines through the line-drawing set
};

// True for the C and POSIX locales: most terminals reached without a locale
// (over ssh, say) are UTF-8, so these are shown as UTF-8.
bool usesUnicodeInstead(std::string_view localeName);

// The set of a codeset name as nl_langinfo(CODESET) gives it.
TerminalCharset terminalCharsetOf(std::string_view codeset);

// What one cell's byte goes out as.
struct CellGlyph {
    enum class Kind {
        Character,    // `character`, a Unicode character the set has
        SetByte,      // `byte`, a byte of the terminal's own code page 437
        LineDrawing,  // `byte`, the letter of the terminal's line-drawing set (q is a line, l a corner...)
    };
    Kind kind = Kind::Character;
    char32_t character = U'?';
    char byte = 0;
    bool operator==(const CellGlyph&) const = default;
};

// The glyph of a code page 437 byte in the set. `setHas` tells whether the
// locale has a Unicode character (used for Other only). Never a control
// character: in code page 437, bytes 0 to 31 and 127 go as printable
// stand-ins; in another set, what it lacks goes as "?".
CellGlyph cellGlyph(std::uint8_t byte, TerminalCharset charset, const std::function<bool(char32_t)>& setHas);

// Keys of a single-byte terminal: for each byte 128 to 255 it sends, the code
// page 437 byte of the key (0 for none). `characterOf` gives the Unicode
// character of a byte of the set, or 0 when it has none.
std::array<std::uint8_t, 128> eightBitKeys(const std::function<char32_t(std::uint8_t)>& characterOf);

}  // namespace brelquin
