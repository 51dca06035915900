// Code page 437: the Unicode glyph of every byte (0 to 31 and 127 included,
// as the PC shows them) and the way back for typed characters.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace brelquin {

char32_t cp437ToUnicode(std::uint8_t byte);
// The bytes as UTF-8, each as its glyph (control bytes included, so that the
// text never carries a control character): appended to a text, or written
// at out, which must have room for 3 bytes a byte; returns the end.
void appendCp437AsUtf8(std::string& out, std::string_view bytes);
char* writeCp437AsUtf8(char* out, std::string_view bytes);
// The UTF-8 form of every byte's glyph: at most three bytes (every glyph lies
// below U+10000), size of them used.
struct Utf8Glyph {
    std::uint8_t size;
    char bytes[3];
};
const std::array<Utf8Glyph, 256>& cp437Utf8Glyphs();
// The byte whose glyph is the code point; nullopt when no byte has it.
// Plain ASCII 32..126 map to themselves.
std::optional<std::uint8_t> unicodeToCp437(char32_t codePoint);

}  // namespace brelquin
