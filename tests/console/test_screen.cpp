// The screen model's writer: the wrap rule, line ends, scrolling inside the
// window, clearing, direct writes and attribute painting.
#include <gtest/gtest.h>

#include <string>

#include "console/screen.h"

#include "support/test_support.h"

namespace brelquin {
namespace {

using test::attrHex;

using test::padded;

// The fit is judged for the whole text before anything is written. From column 75 six cells are
// left (75 to 80), ten characters exceed that, so row 3 stays blank and the text starts at row 4,
// column 1, ending with the cursor on column 11.
TEST(Printing, TextLongerThanTheRestOfTheRowStartsOnTheNextRow) {
    Screen s;
    s.locate(3, 75);
    s.print("0123456789", false);
    EXPECT_EQ(s.rowText(3), padded(""));
    EXPECT_EQ(s.rowText(4), padded("0123456789"));
    EXPECT_EQ(s.row(), 4);
    EXPECT_EQ(s.col(), 11);
}

TEST(Printing, TextEndingAtColumn80LeavesTheCursorPastTheRowAndOneLineEndMovesOnce) {
    Screen s;
    s.locate(3, 75);
    s.print("abcdef", false);
    // Columns count from 1 but string offsets from 0, so offset 74 is column 75.
    EXPECT_EQ(s.rowText(3).substr(74), "abcdef");
    EXPECT_EQ(s.row(), 3);
    // Column 81 means the row is full and the move down is still pending; lineEnd then makes that
    // one move instead of adding a second.
    EXPECT_EQ(s.col(), 81);
    s.lineEnd();
    EXPECT_EQ(s.row(), 4);
    EXPECT_EQ(s.col(), 1);
}

TEST(Printing, WithLineEndAfterTextEndingAtColumn80MovesDownOneRowNotTwo) {
    Screen s;
    s.locate(3, 75);
    s.print("abcdef");
    EXPECT_EQ(s.row(), 4);
    EXPECT_EQ(s.col(), 1);
}

TEST(Printing, NextCharacterAfterColumn80WrapsFirst) {
    Screen s;
    s.locate(3, 80);
    s.print("x", false);
    EXPECT_EQ(s.col(), 81);
    s.print("y", false);  // one character does not fit the rest (0): moves before
    EXPECT_EQ(s.rowText(4), padded("y"));
}

// Text longer than a row still follows the fit rule, so from column 2 it first moves down. In
// column 1 a move would gain nothing and it starts in place: 300 characters fill rows 2 to 4 (240)
// and 60 cells of row 5.
TEST(Printing, TextOver255CharactersMovesToTheNextRowUnlessInColumn1) {
    Screen s;
    s.locate(2, 2);
    s.print(std::string(300, 'a'), false);
    EXPECT_EQ(s.cell(2, 2).ch, ' ');
    EXPECT_EQ(s.cell(3, 1).ch, 'a');
    Screen t;
    t.locate(2, 1);
    t.print(std::string(300, 'b'), false);
    EXPECT_EQ(t.cell(2, 1).ch, 'b');
    EXPECT_EQ(t.cell(5, 60).ch, 'b');
    EXPECT_EQ(t.cell(5, 61).ch, ' ');
}

TEST(Printing, LongTextAtColumn1WrapsCharacterByCharacter) {
    Screen s;
    s.locate(5, 1);
    s.print(std::string(85, 'z'), false);
    EXPECT_EQ(s.rowText(5), std::string(80, 'z'));
    EXPECT_EQ(s.rowText(6), padded("zzzzz"));
}

TEST(Printing, UsesTheCurrentAttributeAndEveryByteIsAGlyph) {
    Screen s;
    s.setAttr(0x4F);
    s.locate(10, 1);
    s.print(std::string("a\r\n\x1b[2Jb", 8), false);
    EXPECT_EQ(s.rowText(10), padded(std::string("a\r\n\x1b[2Jb", 8)));
    // Two hex digits stand for each cell: the first 16 are the eight printed cells, the next two
    // the untouched ninth.
    EXPECT_EQ(s.rowAttrHex(10).substr(0, 16), "4F4F4F4F4F4F4F4F");
    EXPECT_EQ(s.rowAttrHex(10).substr(16, 2), "07");
    EXPECT_EQ(s.col(), 9);
}

// The background goes in the high four bits and keeps only its low three bits, so 15 becomes 7.
// Adding 16 to the foreground sets the blink bit: 16 + 7 on 0 gives 0x87.
TEST(ColorPairs, ConvertAsThePcDoes) {
    EXPECT_EQ(colorPairAttribute(7, 1), 0x17);
    EXPECT_EQ(colorPairAttribute(1, 15), 0x71);
    EXPECT_EQ(colorPairAttribute(0, 15), 0x70);
    EXPECT_EQ(colorPairAttribute(15, 4), 0x4F);
    EXPECT_EQ(colorPairAttribute(16 + 7, 0), 0x87);
}

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (int r = 1; r <= kRows; ++r) {
            // writeDirect leaves the cursor alone, so each row has to be located first.
            s.locate(r, 1);
            s.writeDirect("row" + std::to_string(r), 0x70);
        }
        // Rows 1 and 25 fall outside the window; their labels show whether an operation leaked
        // past it.
        s.setWindow(2, 24);
    }
    Screen s;
};

TEST_F(WindowTest, LineEndOnTheLastRowScrollsOnlyTheWindow) {
    s.setAttr(0x1F);
    s.locate(24, 1);
    s.print("last");
    EXPECT_EQ(s.rowText(1), padded("row1"));
    EXPECT_EQ(s.rowText(2), padded("row3"));
    EXPECT_EQ(s.rowText(23), padded("last4"));  // printed over "row24", then scrolled up
    EXPECT_EQ(s.rowText(24), padded(""));
    // The row scrolled in takes the current attribute, not the 0x70 of the rows around it.
    EXPECT_EQ(s.rowAttrHex(24), attrHex("1F"));
    EXPECT_EQ(s.rowText(25), padded("row25"));
    EXPECT_EQ(s.row(), 24);
}

TEST_F(WindowTest, ClearTouchesOnlyTheWindowAndHomesTheCursor) {
    s.setAttr(0x17);
    s.locate(10, 10);
    s.clearWindow();
    EXPECT_EQ(s.rowText(1), padded("row1"));
    EXPECT_EQ(s.rowText(25), padded("row25"));
    for (int r = 2; r <= 24; ++r) {
        EXPECT_EQ(s.rowText(r), padded("")) << r;
        EXPECT_EQ(s.cell(r, 40).attr, 0x17);
    }
    // Home is the window's top row, not row 1 of the screen.
    EXPECT_EQ(s.row(), 2);
    EXPECT_EQ(s.col(), 1);
}

TEST_F(WindowTest, WholeScreenWindowClearsTheBarsToo) {
    s.setWindow(1, 25);
    s.setAttr(0x07);
    s.clearWindow();
    for (int r = 1; r <= 25; ++r) EXPECT_EQ(s.rowText(r), padded(""));
}

TEST(DirectWrite, WritesCellsWithoutMovingTheCursorOrScrolling) {
    Screen s;
    s.setWindow(2, 24);
    s.locate(25, 1);
    // A full row outside the window, ending in the screen's last cell, is where a printing write
    // would be most likely to move or scroll.
    s.writeDirect(std::string(80, '#'), 0x70);
    EXPECT_EQ(s.rowText(25), std::string(80, '#'));
    EXPECT_EQ(s.row(), 25);
    EXPECT_EQ(s.col(), 1);
    EXPECT_EQ(s.rowText(24), padded(""));
}

TEST(DirectWrite, AttributeMinusOneKeepsEveryCellsColour) {
    Screen s;
    s.paintAttributes(24, 1, 24, 40, 0x17);
    s.paintAttributes(24, 41, 24, 80, 0x4F);
    s.locate(24, 1);
    s.writeDirect(std::string(80, '='), -1);
    EXPECT_EQ(s.rowText(24), std::string(80, '='));
    // Columns 40 and 41 are the two sides of the colour change.
    EXPECT_EQ(s.cell(24, 40).attr, 0x17);
    EXPECT_EQ(s.cell(24, 41).attr, 0x4F);
}

TEST(DirectWrite, ControlBytesAreStoredAsCharacters) {
    Screen s;
    s.locate(1, 1);
    // The length is passed because the text ends in a NUL, which a plain C string conversion would
    // drop.
    s.writeDirect(std::string("\x07\x0d\x0a\x00", 4), 0x07);
    EXPECT_EQ(s.cell(1, 1).ch, 7);
    EXPECT_EQ(s.cell(1, 4).ch, 0);
}

TEST(Painting, ChangesOnlyAttributesOfTheRectangle) {
    Screen s;
    s.locate(2, 1);
    s.print("status row text");
    s.paintAttributes(2, 1, 2, 80, 0x1F);
    EXPECT_EQ(s.rowText(2).substr(0, 15), "status row text");
    for (int c = 1; c <= 80; ++c) EXPECT_EQ(s.cell(2, c).attr, 0x1F);
    EXPECT_EQ(s.cell(3, 1).attr, 0x07);
    // Both corners are inclusive: this paints column 3 of rows 4 to 16, and the checks below probe
    // the cells just beyond.
    s.paintAttributes(4, 3, 16, 3, 0x0C);
    EXPECT_EQ(s.cell(4, 3).attr, 0x0C);
    EXPECT_EQ(s.cell(16, 3).attr, 0x0C);
    EXPECT_EQ(s.cell(17, 3).attr, 0x07);
    EXPECT_EQ(s.cell(4, 4).attr, 0x07);
}

}  // namespace
}  // namespace brelquin
