// Code page 437: the Unicode glyph of every byte (0 to 31 and 127 included,
// as the PC shows them) and the way back for typed characters.
#pragma once

#include <cstdint>
#include <optional>

namespace brelquin {

char32_t cp437ToUnicode(std::uint8_t byte);
// The byte whose glyph is the code point; nullopt when no byte has it.
// Plain ASCII 32..126 map to themselves.
std::optional<std::uint8_t> unicodeToCp437(char32_t codePoint);

}  // namespace brelquin
