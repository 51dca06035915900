#include "console/cp437.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

namespace brelquin {

namespace {

// The glyphs the PC shows for every byte; byte 0 shows as a blank. Kept
// eight to a row, the first byte of every sixteen named above them.
// clang-format off
constexpr std::array<char32_t, 256> kGlyphs = {
    // 0x00
    U' ', U'\u263A', U'\u263B', U'\u2665', U'\u2666', U'\u2663', U'\u2660', U'\u2022',
    U'\u25D8', U'\u25CB', U'\u25D9', U'\u2642', U'\u2640', U'\u266A', U'\u266B', U'\u263C',
    // 0x10
    U'\u25BA', U'\u25C4', U'\u2195', U'\u203C', U'\u00B6', U'\u00A7', U'\u25AC', U'\u21A8',
    U'\u2191', U'\u2193', U'\u2192', U'\u2190', U'\u221F', U'\u2194', U'\u25B2', U'\u25BC',
    // 0x20
    U' ', U'!', U'"', U'#', U'$', U'%', U'&', U'\'', U'(', U')', U'*', U'+', U',', U'-', U'.', U'/',
    U'0', U'1', U'2', U'3', U'4', U'5', U'6', U'7', U'8', U'9', U':', U';', U'<', U'=', U'>', U'?',
    U'@', U'A', U'B', U'C', U'D', U'E', U'F', U'G', U'H', U'I', U'J', U'K', U'L', U'M', U'N', U'O',
    U'P', U'Q', U'R', U'S', U'T', U'U', U'V', U'W', U'X', U'Y', U'Z', U'[', U'\\', U']', U'^', U'_',
    U'`', U'a', U'b', U'c', U'd', U'e', U'f', U'g', U'h', U'i', U'j', U'k', U'l', U'm', U'n', U'o',
    U'p', U'q', U'r', U's', U't', U'u', U'v', U'w', U'x', U'y', U'z', U'{', U'|', U'}', U'~', U'\u2302',
    // 0x80
    U'\u00C7', U'\u00FC', U'\u00E9', U'\u00E2', U'\u00E4', U'\u00E0', U'\u00E5', U'\u00E7',
    U'\u00EA', U'\u00EB', U'\u00E8', U'\u00EF', U'\u00EE', U'\u00EC', U'\u00C4', U'\u00C5',
    U'\u00C9', U'\u00E6', U'\u00C6', U'\u00F4', U'\u00F6', U'\u00F2', U'\u00FB', U'\u00F9',
    U'\u00FF', U'\u00D6', U'\u00DC', U'\u00A2', U'\u00A3', U'\u00A5', U'\u20A7', U'\u0192',
    // 0xA0
    U'\u00E1', U'\u00ED', U'\u00F3', U'\u00FA', U'\u00F1', U'\u00D1', U'\u00AA', U'\u00BA',
    U'\u00BF', U'\u2310', U'\u00AC', U'\u00BD', U'\u00BC', U'\u00A1', U'\u00AB', U'\u00BB',
    U'\u2591', U'\u2592', U'\u2593', U'\u2502', U'\u2524', U'\u2561', U'\u2562', U'\u2556',
    U'\u2555', U'\u2563', U'\u2551', U'\u2557', U'\u255D', U'\u255C', U'\u255B', U'\u2510',
    // 0xC0
    U'\u2514', U'\u2534', U'\u252C', U'\u251C', U'\u2500', U'\u253C', U'\u255E', U'\u255F',
    U'\u255A', U'\u2554', U'\u2569', U'\u2566', U'\u2560', U'\u2550', U'\u256C', U'\u2567',
    U'\u2568', U'\u2564', U'\u2565', U'\u2559', U'\u2558', U'\u2552', U'\u2553', U'\u256B',
    U'\u256A', U'\u2518', U'\u250C', U'\u2588', U'\u2584', U'\u258C', U'\u2590', U'\u2580',
    // 0xE0
    U'\u03B1', U'\u00DF', U'\u0393', U'\u03C0', U'\u03A3', U'\u03C3', U'\u00B5', U'\u03C4',
    U'\u03A6', U'\u0398', U'\u03A9', U'\u03B4', U'\u221E', U'\u03C6', U'\u03B5', U'\u2229',
    U'\u2261', U'\u00B1', U'\u2265', U'\u2264', U'\u2320', U'\u2321', U'\u00F7', U'\u2248',
    U'\u00B0', U'\u2219', U'\u00B7', U'\u221A', U'\u207F', U'\u00B2', U'\u25A0', U'\u00A0',
};
// clang-format on

using ReverseEntry = std::pair<char32_t, std::uint8_t>;

// Sorted by code point for the way back. Byte 0 and byte 32 share the blank;
// a typed blank is byte 32. Byte 0xF9 and 0xFA are both dots: U+2219 and
// U+00B7 each have their own byte.
std::array<ReverseEntry, 255> buildReverse() {
    std::array<ReverseEntry, 255> table{};
    for (int byte = 1; byte < 256; ++byte) {
        table[byte - 1] = {kGlyphs[byte], static_cast<std::uint8_t>(byte)};
    }
    std::sort(table.begin(), table.end());
    return table;
}

std::array<Utf8Glyph, 256> buildUtf8() {
    std::array<Utf8Glyph, 256> table{};
    for (int byte = 0; byte < 256; ++byte) {
        const char32_t c = kGlyphs[byte];
        Utf8Glyph& g = table[byte];
        if (c < 0x80) {
            g = {1, {static_cast<char>(c), 0, 0}};
        } else if (c < 0x800) {
            g = {2, {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F)), 0}};
        } else {
            g = {3,
                 {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
                  static_cast<char>(0x80 | (c & 0x3F))}};
        }
    }
    return table;
}

}  // namespace

// True when none of the eight bytes is a control byte or above 126: they
// are their own glyphs.
bool allPlainAscii(std::uint64_t w) {
    constexpr std::uint64_t ones = 0x0101010101010101ull;
    constexpr std::uint64_t highs = 0x8080808080808080ull;
    const std::uint64_t below32 = (w - 0x20 * ones) & ~w;  // high bit set where a byte < 32 (or >= 128)
    const std::uint64_t del = ((w ^ (0x7F * ones)) - ones) & ~(w ^ (0x7F * ones));  // where a byte is 127
    return ((w | below32 | del) & highs) == 0;
}

const std::array<Utf8Glyph, 256>& cp437Utf8Glyphs() {
    static const std::array<Utf8Glyph, 256> glyphs = buildUtf8();
    return glyphs;
}

char* writeCp437AsUtf8(char* out, std::string_view bytes) {
    const std::array<Utf8Glyph, 256>& utf8 = cp437Utf8Glyphs();
    const char* in = bytes.data();
    const char* const end = in + bytes.size();
    while (in < end) {
        if (end - in >= 8) {
            std::uint64_t w;
            std::memcpy(&w, in, 8);
            if (allPlainAscii(w)) {
                std::memcpy(out, in, 8);
                out += 8;
                in += 8;
                continue;
            }
        }
        const Utf8Glyph& g = utf8[static_cast<unsigned char>(*in++)];
        // Three bytes always (within the room of 3 a byte), the glyph's own kept.
        std::memcpy(out, g.bytes, 3);
        out += g.size;
    }
    return out;
}

void appendCp437AsUtf8(std::string& out, std::string_view bytes) {
    const std::size_t start = out.size();
    out.resize(start + 3 * bytes.size());
    char* end = writeCp437AsUtf8(out.data() + start, bytes);
    out.resize(static_cast<std::size_t>(end - out.data()));
}

char32_t cp437ToUnicode(std::uint8_t byte) { return kGlyphs[byte]; }

std::optional<std::uint8_t> unicodeToCp437(char32_t codePoint) {
    static const std::array<ReverseEntry, 255> reverse = buildReverse();
    const auto found = std::lower_bound(reverse.begin(), reverse.end(), ReverseEntry{codePoint, 0});
    if (found == reverse.end() || found->first != codePoint) {
        return std::nullopt;
    }
    return found->second;
}

}  // namespace brelquin
