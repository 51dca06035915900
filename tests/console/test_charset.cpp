// The terminal's character set from the locale, and what each code page 437
// byte of a cell is sent as in it.
#include <gtest/gtest.h>

#include <string>

#include "console/charset.h"

namespace brelquin {
namespace {

TEST(TerminalCharset, FromTheLocalesCodeset) {
    const struct {
        const char* codeset;
        TerminalCharset charset;
    } cases[] = {
        {"UTF-8", TerminalCharset::Unicode},    {"utf8", TerminalCharset::Unicode},
        {"IBM437", TerminalCharset::Cp437},     {"CP437", TerminalCharset::Cp437},
        {"ISO-8859-1", TerminalCharset::Other}, {"ISO-8859-15", TerminalCharset::Other},
        {"KOI8-R", TerminalCharset::Other},     {"ANSI_X3.4-1968", TerminalCharset::Other},
        {"", TerminalCharset::Other},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(terminalCharsetOf(c.codeset), c.charset) << c.codeset;
    }
    EXPECT_TRUE(usesUnicodeInstead("C"));
    EXPECT_TRUE(usesUnicodeInstead("POSIX"));
    EXPECT_FALSE(usesUnicodeInstead("C.UTF-8"));
    EXPECT_FALSE(usesUnicodeInstead("en_US.ISO-8859-1"));
}

// A stand-in for ISO-8859-1: it has U+0000 to U+00FF.
bool latin1Has(char32_t c) { return c <= 0xFF; }
bool hasNothing(char32_t) { return false; }

CellGlyph character(char32_t c) { return {CellGlyph::Kind::Character, c, 0}; }
CellGlyph setByte(char b) { return {CellGlyph::Kind::SetByte, U'?', b}; }
CellGlyph line(char letter) { return {CellGlyph::Kind::LineDrawing, U'?', letter}; }

std::string describe(const CellGlyph& g) {
    return std::to_string(static_cast<int>(g.kind)) + ":" + std::to_string(static_cast<unsigned>(g.character)) + ":" +
           std::to_string(static_cast<unsigned char>(g.byte));
}

TEST(CellGlyph, EachSetShowsTheByteItsOwnWay) {
    const struct {
        std::uint8_t byte;
        TerminalCharset charset;
        CellGlyph glyph;
    } cases[] = {
        // Unicode: the glyph as the PC shows it, control bytes included
        {0xC9, TerminalCharset::Unicode, character(U'\u2554')},
        {0x01, TerminalCharset::Unicode, character(U'\u263A')},
        {0x82, TerminalCharset::Unicode, character(U'\u00E9')},
        {'A', TerminalCharset::Unicode, character(U'A')},
        // Code page 437: the byte itself, printable stand-ins for controls
        {0xC9, TerminalCharset::Cp437, setByte('\xC9')},
        {0x82, TerminalCharset::Cp437, setByte('\x82')},
        {0x9B, TerminalCharset::Cp437, setByte('\x9B')},  // cent sign, not a control here
        {'A', TerminalCharset::Cp437, setByte('A')},
        {0x00, TerminalCharset::Cp437, setByte(' ')},
        {0x07, TerminalCharset::Cp437, setByte('\xF9')},  // bullet
        {0x1B, TerminalCharset::Cp437, setByte('<')},     // left arrow
        {0x1A, TerminalCharset::Cp437, setByte('>')},
        {0x0D, TerminalCharset::Cp437, setByte('*')},  // note
        {0x10, TerminalCharset::Cp437, setByte('>')},
        {0x7F, TerminalCharset::Cp437, setByte('^')},
        // Another set: lines and blocks through the line-drawing set
        {0xC9, TerminalCharset::Other, line('l')},
        {0xBB, TerminalCharset::Other, line('k')},
        {0xC8, TerminalCharset::Other, line('m')},
        {0xBC, TerminalCharset::Other, line('j')},
        {0xCD, TerminalCharset::Other, line('q')},
        {0xBA, TerminalCharset::Other, line('x')},
        {0xC4, TerminalCharset::Other, line('q')},
        {0xCE, TerminalCharset::Other, line('n')},
        {0xB5, TerminalCharset::Other, line('u')},
        {0xC6, TerminalCharset::Other, line('t')},
        {0xD1, TerminalCharset::Other, line('w')},
        {0xCF, TerminalCharset::Other, line('v')},
        {0xB0, TerminalCharset::Other, line('h')},
        {0xB1, TerminalCharset::Other, line('a')},
        {0xDB, TerminalCharset::Other, line('0')},
        {0xDF, TerminalCharset::Other, line('0')},
        {0xFE, TerminalCharset::Other, line('0')},
        // ... letters the set has, the rest as "?"
        {0x82, TerminalCharset::Other, character(U'\u00E9')},
        {0x14, TerminalCharset::Other, character(U'\u00B6')},  // pilcrow
        {0xF8, TerminalCharset::Other, character(U'\u00B0')},
        {0xE3, TerminalCharset::Other, character(U'?')},  // pi
        {0x01, TerminalCharset::Other, character(U'?')},
        {0x7F, TerminalCharset::Other, character(U'?')},
        {0x00, TerminalCharset::Other, character(U' ')},
        {'z', TerminalCharset::Other, character(U'z')},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(describe(cellGlyph(c.byte, c.charset, latin1Has)), describe(c.glyph))
            << std::hex << int(c.byte) << " in " << static_cast<int>(c.charset);
    }
}

// Whatever a text holds, nothing goes to the terminal as a control.
TEST(CellGlyph, NoByteIsEverSentAsAControl) {
    for (int byte = 0; byte < 256; ++byte) {
        const auto b = static_cast<std::uint8_t>(byte);
        const CellGlyph cp437 = cellGlyph(b, TerminalCharset::Cp437, latin1Has);
        const auto sent = static_cast<unsigned char>(cp437.byte);
        EXPECT_TRUE(sent >= 32 && sent != 127) << byte;
        for (const auto& has : {latin1Has, hasNothing}) {
            const CellGlyph other = cellGlyph(b, TerminalCharset::Other, has);
            if (other.kind == CellGlyph::Kind::Character) {
                EXPECT_TRUE(other.character >= 32 && !(other.character >= 127 && other.character < 160)) << byte;
            } else {
                EXPECT_TRUE(other.byte > 32 && other.byte < 127) << byte;
            }
        }
        const char32_t unicode = cellGlyph(b, TerminalCharset::Unicode, hasNothing).character;
        EXPECT_TRUE(unicode >= 32 && !(unicode >= 127 && unicode < 160)) << byte;
    }
}

TEST(EightBitKeys, BytesOfTheSetBecomeCodePage437Keys) {
    // ISO-8859-1: each byte is the code point of the same number.
    const auto latin1 = eightBitKeys([](std::uint8_t b) { return static_cast<char32_t>(b >= 0xA0 ? b : 0); });
    EXPECT_EQ(latin1[0xE9 - 128], 0x82);  // e acute
    EXPECT_EQ(latin1[0xC4 - 128], 0x8E);  // A diaeresis
    EXPECT_EQ(latin1[0xA0 - 128], 0xFF);  // no-break space
    EXPECT_EQ(latin1[0xB6 - 128], 0);     // pilcrow: its byte 20 is a control key
    EXPECT_EQ(latin1[0xC0 - 128], 0);     // A grave: not in code page 437
    EXPECT_EQ(latin1[0x85 - 128], 0);     // a C1 control
}

}  // namespace
}  // namespace brelquin
