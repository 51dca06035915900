// Code page 437: every byte's glyph and the way back.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>

#include "console/cp437.h"

namespace brelquin {
namespace {

TEST(Cp437, GlyphsOfTheBytesThePcShows) {
    const struct {
        std::uint8_t byte;
        char32_t glyph;
    } cases[] = {
        {0x00, U' '},      {0x01, U'\u263A'}, {0x07, U'\u2022'}, {0x08, U'\u25D8'}, {0x09, U'\u25CB'},
        {0x0A, U'\u25D9'}, {0x0D, U'\u266A'}, {0x1B, U'\u2190'}, {0x1F, U'\u25BC'}, {0x20, U' '},
        {0x41, U'A'},      {0x7E, U'~'},      {0x7F, U'\u2302'}, {0x82, U'\u00E9'}, {0x9B, U'\u00A2'},
        {0xBA, U'\u2551'}, {0xBB, U'\u2557'}, {0xBC, U'\u255D'}, {0xC8, U'\u255A'}, {0xC9, U'\u2554'},
        {0xCD, U'\u2550'}, {0xDB, U'\u2588'}, {0xE1, U'\u00DF'}, {0xFE, U'\u25A0'}, {0xFF, U'\u00A0'},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cp437ToUnicode(c.byte), c.glyph) << "byte " << int(c.byte);
    }
}

// No byte of a screen text may reach the terminal as a control code: every
// glyph is printable, and apart from the blank of byte 0 each is its own.
TEST(Cp437, EveryGlyphIsPrintableAndDistinctAndMapsBack) {
    std::set<char32_t> seen;
    for (int byte = 0; byte < 256; ++byte) {
        const char32_t glyph = cp437ToUnicode(static_cast<std::uint8_t>(byte));
        EXPECT_FALSE(glyph < 0x20 || (glyph >= 0x7F && glyph < 0xA0)) << "byte " << byte;
        if (byte == 0) {
            continue;
        }
        EXPECT_TRUE(seen.insert(glyph).second) << "byte " << byte;
        EXPECT_EQ(unicodeToCp437(glyph), std::optional<std::uint8_t>(static_cast<std::uint8_t>(byte))) << byte;
    }
}

// UTF-8 of one, two and three bytes, written out by hand.
TEST(Cp437, TextsAsUtf8) {
    const struct {
        std::string_view bytes;
        std::string_view utf8;
    } cases[] = {
        {"", ""},
        {"Quillbury, PA", "Quillbury, PA"},
        {"Jos\x82 M\xA4oz", "Jos\xC3\xA9 M\xC3\xB1oz"},                                      // é ñ
        {std::string_view("\x00\x0D\x0A\x1B", 4), " \xE2\x99\xAA\xE2\x97\x99\xE2\x86\x90"},  // blank ♪ ◙ ←
        // Eight plain bytes at a time, with a control, a 127 or a high byte among them.
        {"ABCDEFGHIJKLMNOP", "ABCDEFGHIJKLMNOP"},
        {"ABC\x1F"
         "EFGHIJ",
         "ABC\xE2\x96\xBC"
         "EFGHIJ"},  // ▼
        {"ABCDEFG\x7F"
         "H",
         "ABCDEFG\xE2\x8C\x82"
         "H"},                                                                 // ⌂
        {"ABCDEFGHIJKLMNO\x80", "ABCDEFGHIJKLMNO\xC3\x87"},                    // Ç
        {"\xC9\xCD\xFF\x7F", "\xE2\x95\x94\xE2\x95\x90\xC2\xA0\xE2\x8C\x82"},  // ╔ ═ nbsp ⌂
    };
    for (const auto& c : cases) {
        std::string out = "<";
        appendCp437AsUtf8(out, c.bytes);
        EXPECT_EQ(out, "<" + std::string(c.utf8));
    }
}

TEST(Cp437, CodePointsWithoutAByteHaveNone) {
    EXPECT_EQ(unicodeToCp437(U'\u20AC'), std::nullopt);  // euro sign
    EXPECT_EQ(unicodeToCp437(U'\u00C0'), std::nullopt);  // A grave
    EXPECT_EQ(unicodeToCp437(U'\r'), std::nullopt);
    EXPECT_EQ(unicodeToCp437(U'\x1b'), std::nullopt);
    EXPECT_EQ(unicodeToCp437(U' '), std::optional<std::uint8_t>(32));
}

}  // namespace
}  // namespace brelquin
