// readLine, readKey and pollKey on the scripted console.
#include <gtest/gtest.h>

#include "console/scripted_console.h"

#include "support/test_support.h"

namespace brelquin {
namespace {

using test::padded;

TEST(ReadLine, PromptThenEchoInTheCurrentAttributeThenNextRow) {
    ScriptedConsole con;
    con.setAttr(0x4F);
    con.locate(22, 2);
    con.type("John\r");
    EXPECT_EQ(con.readLine("Enter User Level (0=ALL) :"), "John");
    EXPECT_EQ(con.screen().rowText(22), padded(" Enter User Level (0=ALL) :John"));
    // The prompt is 26 characters long and starts in column 2, so it ends in column 27 and the
    // first typed character lands in 28.
    EXPECT_EQ(con.screen().cell(22, 28).ch, 'J');
    EXPECT_EQ(con.screen().cell(22, 28).attr, 0x4F);
    EXPECT_EQ(con.screen().row(), 23);
    EXPECT_EQ(con.screen().col(), 1);
}

TEST(ReadLine, EnterAloneGivesTheEmptyText) {
    ScriptedConsole con;
    con.type("\r");
    EXPECT_EQ(con.readLine(""), "");
}

TEST(ReadLine, KeepsBlanksAndCaseExactlyAsTyped) {
    ScriptedConsole con;
    con.type("  mIxed Case  \r");
    EXPECT_EQ(con.readLine("?"), "  mIxed Case  ");
}

TEST(ReadLine, BackspaceRemovesTheLastCharacterFromTextAndScreen) {
    ScriptedConsole con;
    con.locate(5, 1);
    // The two backspaces take off c and then b, and X follows the a. The row must show no leftover
    // of either.
    con.type("abc\b\bX\r");
    EXPECT_EQ(con.readLine(">"), "aX");
    EXPECT_EQ(con.screen().rowText(5), padded(">aX"));
}

TEST(ReadLine, BackspaceOnNothingTypedKeepsThePrompt) {
    ScriptedConsole con;
    con.locate(5, 1);
    con.type("\b\bok\r");
    EXPECT_EQ(con.readLine("P:"), "ok");
    EXPECT_EQ(con.screen().rowText(5), padded("P:ok"));
}

TEST(ReadLine, EscapeErasesEverythingTypedSoFar) {
    ScriptedConsole con;
    con.locate(5, 1);
    con.type("wrong\x1bright\r");
    EXPECT_EQ(con.readLine(">"), "right");
    EXPECT_EQ(con.screen().rowText(5), padded(">right"));
}

TEST(ReadLine, ExtendedAndControlKeysAreIgnored) {
    ScriptedConsole con;
    con.type("a");
    con.pressExtended(scan::F1);
    con.pressExtended(scan::Left);
    // The b is typed by a call of its own: in one literal "\x01b" would be the single byte 0x1b,
    // an Escape, which erases the a.
    con.type("\t\x01");
    con.type("b\r");
    EXPECT_EQ(con.readLine(""), "ab");
}

TEST(ReadLine, TypingStopsAtColumn80SoTheWindowNeverScrolls) {
    ScriptedConsole con;
    con.setWindow(2, 24);
    con.locate(24, 1);
    // Fills the last row of the window, so that a scroll would show as a change in it.
    con.writeDirect(std::string(80, '='), 0x07);
    con.locate(23, 70);
    // The prompt takes columns 70 and 71, which leaves 72 to 80 for nine characters, 0 to 8. The
    // keys 9 to F are ignored, the backspace then removes the 8, and the exclamation mark takes
    // its place.
    con.type("0123456789ABCDEF\b!\r");
    EXPECT_EQ(con.readLine("> "), "01234567!");
    EXPECT_EQ(con.screen().rowText(23).substr(69), "> 01234567!");
    EXPECT_EQ(con.screen().rowText(24), std::string(80, '='));
}

// Inside a frame the caller gives the column before its side.
TEST(ReadLine, TypingStopsAtTheLastColumnGiven) {
    ScriptedConsole con;
    con.locate(22, 1);
    // The frame's sides stand in columns 1 and 80. With 79 as the last column there is room for
    // eight characters, 0 to 7, and the right side stays whole.
    con.writeDirect("\xBA" + std::string(78, ' ') + "\xBA", 0x07);
    con.locate(22, 70);
    con.type("0123456789ABC\r");
    EXPECT_EQ(con.readLine("> ", 79), "01234567");
    EXPECT_EQ(con.screen().rowText(22).substr(69), "> 01234567\xBA");
}

TEST(ReadLine, PromptEndingAtColumn80TypesOnTheNextRow) {
    ScriptedConsole con;
    // The prompt fills columns 79 and 80, which leaves no room behind it, so typing starts in
    // column 1 of row 6.
    con.locate(5, 79);
    con.type("ab\r");
    EXPECT_EQ(con.readLine("::"), "ab");
    EXPECT_EQ(con.screen().rowText(6), padded("ab"));
}

TEST(ReadLine, HighCodePageBytesAreTyped) {
    ScriptedConsole con;
    con.type("caf\x82\r");
    EXPECT_EQ(con.readLine(""), "caf\x82");
}

TEST(ReadLine, ScriptRunningDryFailsInsteadOfWaiting) {
    ScriptedConsole con;
    // There is no Enter in the script, so readLine takes the three letters and then asks for a key
    // that does not exist.
    con.type("abc");
    EXPECT_THROW(con.readLine(""), ScriptExhausted);
}

TEST(Keys, ReadKeyHasNoEchoAndKeepsTheCursor) {
    ScriptedConsole con;
    con.locate(7, 7);
    con.type("x");
    EXPECT_EQ(con.readKey(), "x");
    EXPECT_EQ(con.screen().rowText(7), padded(""));
    EXPECT_EQ(con.screen().row(), 7);
    EXPECT_EQ(con.screen().col(), 7);
}

TEST(Keys, PollKeyGivesEmptyWhenNoneWaitsAndExtendedKeysAsTwoCodes) {
    ScriptedConsole con;
    EXPECT_EQ(con.pollKey(), "");
    con.pressExtended(scan::F10);
    const Key k = con.pollKey();
    // Stops the test here on a wrong length, because the lines below index both characters: a NUL,
    // then the scan code.
    ASSERT_EQ(k.size(), 2u);
    EXPECT_EQ(k[0], '\0');
    EXPECT_EQ(static_cast<unsigned char>(k[1]), scan::F10);
    EXPECT_EQ(con.pollKey(), "");
}

TEST(Keys, EndlessPollingOnADryScriptFails) {
    ScriptedConsole con;
    con.emptyPollLimit = 5;
    // The loop has no end of its own. Only the exception leaves it, so without the limit the test
    // would hang.
    EXPECT_THROW(
        {
            for (;;) con.pollKey();
        },
        ScriptExhausted);
}

}  // namespace
}  // namespace brelquin
