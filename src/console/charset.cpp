#include "console/charset.h"

#include "console/cp437.h"

namespace brelquin {

namespace {

// The printable code page 437 bytes that stand in for 0 to 31 and 127 on a
// terminal that takes those as controls: the same shape where the code page
// has one (arrows as the ASCII marks, lines, blocks), else a look-alike.
constexpr std::array<std::uint8_t, 32> kControlStandIns = {
    ' ',  'o', 'O',  '*', '*',  '*',  '*',  0xF9,  // blank, faces, suits, bullet
    0xDB, 'o', 0xDB, 'o', '+',  '*',  '*',  '*',   // inverse bullet, circle, gender signs, notes, sun
    '>',  '<', 0xB3, '!', 'P',  'S',  0xDC, 0xB3,  // pointers, arrows, double bang, pilcrow, section
    '^',  'v', '>',  '<', 0xC0, 0xC4, '^',  'v',   // arrows, right angle, pointers
};
constexpr std::uint8_t kHouseStandIn = '^';  // byte 127

// The line-drawing letter of the line and block characters 0xB0 to 0xDF:
// double and mixed lines go as the single lines of the same shape.
constexpr char kLineLetters[48] = {
    'h', 'a', 'a',                                                                   // B0-B2 shades
    'x', 'u', 'u', 'u', 'k', 'k', 'u', 'x', 'k', 'j', 'j', 'j', 'k',                 // B3-BF
    'm', 'v', 'w', 't', 'q', 'n', 't', 't', 'm', 'l', 'v', 'w', 't', 'q', 'n', 'v',  // C0-CF
    'v', 'w', 'w', 'm', 'm', 'l', 'l', 'n', 'n', 'j', 'l',                           // D0-DA
    '0', '0', '0', '0', '0',                                                         // DB-DF blocks
};
constexpr char kSquareLetter = '0';  // byte 0xFE, the small square

}  // namespace

bool usesUnicodeInstead(std::string_view localeName) { return localeName == "C" || localeName == "POSIX"; }

TerminalCharset terminalCharsetOf(std::string_view codeset) {
    if (codeset == "UTF-8" || codeset == "utf8" || codeset == "UTF8" || codeset == "utf-8") {
        return TerminalCharset::Unicode;
    }
    if (codeset == "IBM437" || codeset == "CP437" || codeset == "cp437" || codeset == "IBM-437") {
        return TerminalCharset::Cp437;
    }
    return TerminalCharset::Other;
}

CellGlyph cellGlyph(std::uint8_t byte, TerminalCharset charset, const std::function<bool(char32_t)>& setHas) {
    const char32_t glyph = cp437ToUnicode(byte);
    switch (charset) {
        case TerminalCharset::Unicode: return {CellGlyph::Kind::Character, glyph, 0};
        case TerminalCharset::Cp437: {
            const std::uint8_t sent = byte < 32 ? kControlStandIns[byte] : byte == 127 ? kHouseStandIn : byte;
            return {CellGlyph::Kind::SetByte, U'?', static_cast<char>(sent)};
        }
        case TerminalCharset::Other: break;
    }
    if (byte >= 0xB0 && byte <= 0xDF) {
        return {CellGlyph::Kind::LineDrawing, U'?', kLineLetters[byte - 0xB0]};
    }
    if (byte == 0xFE) {
        return {CellGlyph::Kind::LineDrawing, U'?', kSquareLetter};
    }
    if (glyph < 127 || setHas(glyph)) {
        return {CellGlyph::Kind::Character, glyph, 0};
    }
    return {CellGlyph::Kind::Character, U'?', 0};
}

std::array<std::uint8_t, 128> eightBitKeys(const std::function<char32_t(std::uint8_t)>& characterOf) {
    std::array<std::uint8_t, 128> keys{};
    for (int byte = 128; byte < 256; ++byte) {
        const char32_t character = characterOf(static_cast<std::uint8_t>(byte));
        if (character == 0) {
            continue;
        }
        if (const auto key = unicodeToCp437(character); key && *key >= 32) {
            keys[static_cast<std::size_t>(byte - 128)] = *key;
        }
    }
    return keys;
}

}  // namespace brelquin
