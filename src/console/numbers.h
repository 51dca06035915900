// Number texts and upper-case folding, used by every screen and report.
//
// Contents:
//   upperCase         a to z become A to Z; every other byte stays
//   plainNumberText   an integer bare: "10", "-3", "0"
//   numberText        an integer as a print item: sign position, digits, one blank
//   numberChars       the same into a buffer
//   readNumber        a typed text read as a number (&H, &O, sign, fraction, exponent)
//   roundHalfEven     to the nearest integer, a half going to the even neighbour
//   roundToInt16      the same, held to the 16-bit range
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace brelquin {

std::string upperCase(std::string_view text);
std::string plainNumberText(long long value);
std::string numberText(long long value);
// numberText into a buffer of kNumberCharsMax characters; returns its length.
constexpr std::size_t kNumberCharsMax = 24;
std::size_t numberChars(long long value, char* out);
double readNumber(std::string_view text);
double roundHalfEven(double value);
// Values beyond -32768..32767 are held at the nearer end; not-a-number gives 0.
std::int16_t roundToInt16(double value);

}  // namespace brelquin
