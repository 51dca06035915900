// Code page 437: the Unicode glyph of every byte (0 to 31 and 127 included,
// as the PC shows them) and the way back for typed characters.
#pragma once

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
// The byte whose glyph is the code point; nullopt when no byte has it.
// Plain ASCII 32..126 map to themselves.
std::optional<std::uint8_t> unicodeToCp437(char32_t codePoint);

}  // namespace brelquin
