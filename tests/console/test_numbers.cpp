// Number texts, readNumber's grammar, rounding and upper-case folding.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "console/numbers.h"

namespace brelquin {
namespace {

// The item form always ends in a blank and keeps the sign's place in front: a blank for zero and
// above, the minus for negative numbers. So 7 gives " 7 " and -3 gives "-3 ".
TEST(NumberTexts, PlainAndItemForms) {
    struct Case {
        long long value;
        const char* plain;
        const char* item;
    };
    const Case cases[] = {
        {0, "0", " 0 "},      {10, "10", " 10 "},
        {-3, "-3", "-3 "},    {-5, "-5", "-5 "},
        {7, "7", " 7 "},      {1200, "1200", " 1200 "},
        {-12, "-12", "-12 "}, {32767, "32767", " 32767 "},
        {-1, "-1", "-1 "},    {2147483647LL, "2147483647", " 2147483647 "},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(plainNumberText(c.value), c.plain) << c.value;
        EXPECT_EQ(numberText(c.value), c.item) << c.value;
    }
}

struct ReadCase {
    const char* text;
    double value;
};

class ReadNumber : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadNumber, ReadsTheGrammar) {
    const ReadCase& c = GetParam();
    EXPECT_DOUBLE_EQ(readNumber(c.text), c.value) << '"' << c.text << '"';
}

// Blanks, tabs and line ends are skipped even between digits, so "1 2" is 12 and "1 E 2" is 100. A
// bare & means octal like &O: "&17" is 8 + 7 = 15, and "&18" stops at the 8 and gives 1. D marks
// an exponent as E does, and an exponent without digits is ignored. Reading stops at the first
// character that does not fit, which is not an error; with nothing read the value is 0.
INSTANTIATE_TEST_SUITE_P(
    Table, ReadNumber,
    ::testing::Values(ReadCase{"  42", 42}, ReadCase{"-7.5", -7.5}, ReadCase{"&H1F", 31}, ReadCase{"&h1f", 31},
                      ReadCase{"&O17", 15}, ReadCase{"&o17", 15}, ReadCase{"&17", 15}, ReadCase{"&", 0},
                      ReadCase{"&H", 0}, ReadCase{"&HZZ", 0}, ReadCase{"&18", 1}, ReadCase{"abc", 0}, ReadCase{"", 0},
                      ReadCase{"1E3", 1000}, ReadCase{"1e3", 1000}, ReadCase{"2D2", 200}, ReadCase{"2.5E-1", 0.25},
                      ReadCase{"1E", 1}, ReadCase{"1E+", 1}, ReadCase{"1 2", 12}, ReadCase{"1\t2\r3\n4", 1234},
                      ReadCase{"- 5", -5}, ReadCase{"+8", 8}, ReadCase{"12abc", 12}, ReadCase{"13:05:09", 13},
                      ReadCase{".5", 0.5}, ReadCase{"0.05", 0.05}, ReadCase{".", 0}, ReadCase{"-", 0},
                      ReadCase{"\t\n 9", 9}, ReadCase{"7abc", 7}, ReadCase{"00", 0}, ReadCase{"3.", 3},
                      ReadCase{"1.5.5", 1.5}, ReadCase{"--5", 0}, ReadCase{"E5", 0}, ReadCase{"1 E 2", 100}));

TEST(ReadNumberLimits, TextTooLargeForADoubleStaysFinite) {
    EXPECT_TRUE(std::isfinite(readNumber("1E999")));
    EXPECT_GT(readNumber("1E999"), 1e300);
    EXPECT_LT(readNumber("-1E999"), -1e300);
    // 400 hex digits are 1600 bits, while a double ends just below 2 to the power 1024.
    EXPECT_TRUE(std::isfinite(readNumber("&H" + std::string(400, 'F'))));
}

TEST(Rounding, HalfGoesToTheEvenNeighbour) {
    // Exact halves go to the even side, so 2.5 gives 2 but 3.5 gives 4; other values go to the
    // nearest whole number.
    const std::pair<double, int> cases[] = {{2.5, 2}, {3.5, 4}, {-2.5, -2}, {-3.5, -4}, {0.5, 0},
                                            {1.5, 2}, {2.4, 2}, {2.6, 3},   {-0.4, 0},  {32767.4, 32767}};
    for (const auto& [value, expected] : cases) {
        EXPECT_EQ(roundToInt16(value), expected) << value;
    }
}

TEST(Rounding, ValuesBeyond16BitsAreHeldAtTheEnds) {
    EXPECT_EQ(roundToInt16(40000), 32767);
    EXPECT_EQ(roundToInt16(-40000), -32768);
    // Converting a double that does not fit the integer type is undefined in C++, so the range has
    // to be settled before the conversion. NaN compares false with both ends and needs an answer
    // of its own, 0.
    EXPECT_EQ(roundToInt16(1e300), 32767);
    EXPECT_EQ(roundToInt16(std::nan("")), 0);
}

TEST(UpperCase, FoldsOnlyAToZ) {
    EXPECT_EQ(upperCase("jOhN\x82"), "JOHN\x82");
    // The backtick and the brace are the direct neighbours of a and z, so a range that is off by
    // one would change them.
    EXPECT_EQ(upperCase("a-z{}`@[]~"), "A-Z{}`@[]~");
    EXPECT_EQ(upperCase(std::string("\xa4\xe1", 2)), std::string("\xa4\xe1", 2));
}

}  // namespace
}  // namespace brelquin
