// The record view on the screen model: the form, its blanking runs, its
// colours, the display-off notice, the pause key and the value renderings.
#include <gtest/gtest.h>

#include <climits>
#include <initializer_list>
#include <string>
#include <utility>

#include "console/scripted_console.h"
#include "output/record_view.h"
#include "output/sample_record.h"
#include "support/test_support.h"

namespace brelquin {
namespace {

using test::sampleRecord;
using test::sampleState;

using test::padded;

// A row of blanks with texts placed at their 1-based columns.
std::string rowOf(std::initializer_list<std::pair<int, std::string>> pieces) {
    // Each text replaces as many characters as it has, so the row stays kCols wide as long as the
    // text ends by the last column. A longer one would lengthen the row and fail the comparison.
    // Columns start at 1, and where pieces overlap the later one wins.
    std::string row(kCols, ' ');
    for (const auto& [col, text] : pieces) row.replace(static_cast<std::size_t>(col - 1), text.size(), text);
    return row;
}

using test::attrHex;

// The scan screen as the search leaves it before the frame: window rows 2
// to 24 cleared in the text colour.
class RecordViewTest : public ::testing::Test {
protected:
    // The attribute is set before the clear so that the blanks take it, and the frame comes last
    // because the clear would wipe it. The colour is chosen from the fixture's state, so a test
    // must set colorMode before calling this.
    void prepare(ScriptedConsole& c) {
        c.setWindow(2, 24);
        c.setAttr(state.colorMode ? 0x17 : 0x07);
        c.clearWindow();
        drawRecordViewFrame(state, c);
    }
    // Clears the screen before drawing. A test about what one record leaves behind for the next
    // must call showRecordView directly for the second.
    void show(const UserRecord& r) {
        prepare(console);
        showRecordView(r, state, console);
    }
    std::string row(int n) const { return console.screen().rowText(n); }

    ScriptedConsole console;
    ProgramState state = sampleState();
};

TEST_F(RecordViewTest, WorkedRowFiveAndTheWholeForm) {
    show(sampleRecord());
    EXPECT_EQ(row(5), padded("Log-On Name: JOHN DOE                  Security Level: 10 "));
    EXPECT_EQ(row(2), padded("Searching VEDMORA.DAT by: Log-on Name = JOHN DOE"));
    EXPECT_EQ(row(13),
              rowOf({{1, "Uploads    : 3 "}, {19, "for a Total K of: 120 "}, {44, "Last New File Check: 03-01-91"}}));
    EXPECT_EQ(row(20), padded("Subscription Field: Not Used                     User Record Matches : 3 "));
    EXPECT_EQ(row(4), std::string(kCols, static_cast<char>(205)));

    // An empty result means that the screen dump matches the stored file. Comparing with "" makes
    // a failure print the returned text.
    EXPECT_EQ(test::compareGolden("record_view_sample.txt", test::screenDump(console.screen())), "");
}

TEST_F(RecordViewTest, LaterItemsCoverLongerEarlierValues) {
    UserRecord r = sampleRecord();
    // The name starts at column 14 and Security Level at column 40, which leaves 26 columns. The
    // 30-character name therefore loses its last four characters, 0123, when the later item is
    // drawn over them. In the same way uploads has columns 14 to 18, so 123456 shows as 12345.
    setPString(r, field::logonName, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123");
    setInt32(r, field::uploads, 123456);
    show(r);
    EXPECT_EQ(row(5), padded("Log-On Name: ABCDEFGHIJKLMNOPQRSTUVWXYZSecurity Level: 10 "));
    EXPECT_EQ(
        row(13),
        rowOf({{1, "Uploads    : 12345"}, {19, "for a Total K of: 120 "}, {44, "Last New File Check: 03-01-91"}}));
}

TEST_F(RecordViewTest, SecondRecordLeavesNothingOfTheFirstWhereRunsBlank) {
    // The first record takes long renderings so that leftovers would show: -32768 is the widest
    // 16-bit value, 255 the widest byte, YES is longer than NO, and OFF is longer than ON.
    UserRecord first = sampleRecord();
    setPString(first, field::logonName, "A VERY LONG NAME OF THIRTY CH.");
    setPString(first, field::password, "FOURTEENCHARS!");
    setPString(first, field::location, "SOMEWHERE FAR AWAY, THIRTY CH.");
    setInt16(first, field::securityLevel, -32768);
    setByte(first, field::passwordFailures, 255);
    setInt16(first, field::timesOn, -32768);
    setInt16(first, field::timeLeft, -32768);
    setByte(first, field::timesOnToday, 255);
    setInt16(first, field::fileArea, -32768);
    setInt16(first, field::protocol, -999);
    setInt16(first, field::lastMsgConf, -32768);
    setByte(first, field::purgeOk, 7);
    setInt32(first, field::uploads, 99999);
    setInt32(first, field::uploadKTotal, 999999);
    setInt32(first, field::downloads, -9999);
    setInt32(first, field::downloadKTotal, -99999);
    setByte(first, field::downloadsToday, 255);
    setInt32(first, field::downloadBytesToday, -9999999);
    setByte(first, field::lockedOut, 1);
    setByte(first, field::markedDelete, 1);
    setByte(first, field::improperLogoff, 0);
    setByte(first, field::lineLength, 255);
    setByte(first, field::pageLength, 255);
    setByte(first, field::morePrompt, 0);
    setByte(first, field::expertMode, 0);
    setByte(first, field::colorSetting, 255);
    setInt32(first, field::subscription, 0);

    UserRecord second = sampleRecord();
    // Not Used from the first record is longer than In Use, so the subscription field too must
    // blank what it does not fill.
    setInt32(second, field::subscription, 5);

    show(first);
    // Drawn over the first record without a clear in between. The screen must then equal one that
    // has shown just the second record, in text and in colours on every row.
    showRecordView(second, state, console);

    ScriptedConsole fresh;
    prepare(fresh);
    showRecordView(second, state, fresh);
    for (int n = 1; n <= kRows; ++n) {
        EXPECT_EQ(row(n), fresh.screen().rowText(n)) << "row " << n;
        EXPECT_EQ(console.screen().rowAttrHex(n), fresh.screen().rowAttrHex(n)) << "row " << n;
    }
}

TEST_F(RecordViewTest, ColourAndMonochromeAttributes) {
    struct Case {
        bool colorMode;
        const char* text;
        const char* separator;
    };
    for (const Case& c : {Case{true, "17", "10"}, Case{false, "07", "07"}}) {
        ScriptedConsole fresh;
        // Set before prepare, which picks the clearing attribute from it. Both drawing functions
        // are given the same state.
        state.colorMode = c.colorMode;
        prepare(fresh);
        showRecordView(sampleRecord(), state, fresh);
        for (int n : {2, 3, 5, 20, 24}) {
            EXPECT_EQ(fresh.screen().rowAttrHex(n), attrHex(c.text, kCols)) << "colour " << c.colorMode << " row " << n;
        }
        // These are the separator rows of the form. In colour they differ from the text rows, 10
        // against 17; in monochrome both are 07.
        for (int n : {4, 9, 12, 15, 17, 19}) {
            EXPECT_EQ(fresh.screen().rowAttrHex(n), attrHex(c.separator, kCols))
                << "colour " << c.colorMode << " row " << n;
        }
    }
}

TEST_F(RecordViewTest, ViewUsesTheTextColourWhateverWasLeftCurrent) {
    prepare(console);
    // Stands for a colour left current by some other output. The view must set its own, or row 5
    // would come out in 4F.
    console.setAttr(0x4F);
    showRecordView(sampleRecord(), state, console);
    EXPECT_EQ(console.screen().rowAttrHex(5), attrHex("17", kCols));
}

TEST_F(RecordViewTest, ControlBytesInANameAreGlyphsAndKeepTheForm) {
    UserRecord r = sampleRecord();
    // The name has 14 characters, counting each control byte as one, so 26 - 14 = 12 blanks follow
    // before Security Level at column 40. If a carriage return, line feed, backspace or tab moved
    // the cursor, or the escape sequence were obeyed, row 5 would shift or the rows around it
    // would change.
    const std::string name = std::string("AB\r\nCD\x1b[2J\b\t\x07Z");
    setPString(r, field::logonName, name);
    show(r);
    EXPECT_EQ(row(5), padded("Log-On Name: " + name + std::string(26 - name.size(), ' ') + "Security Level: 10 "));
    EXPECT_EQ(row(6), rowOf({{1, "Password   : "}, {45, "Birthdate: 07-04-60"}}));
    EXPECT_EQ(row(4), std::string(kCols, static_cast<char>(205)));
}

TEST_F(RecordViewTest, PasswordIsNeverShownInTheClear) {
    UserRecord r = sampleRecord();
    setPString(r, field::password, "SECRET");
    show(r);
    // One asterisk stands for each character, so the length of the password can be seen but not
    // its text. The loop then searches the whole screen, not just this row.
    EXPECT_EQ(row(6), rowOf({{1, "Password   : ******"}, {45, "Birthdate: 07-04-60"}}));
    for (int n = 1; n <= kRows; ++n) EXPECT_EQ(row(n).find("SECRET"), std::string::npos) << "row " << n;
}

// A value too wide for the end of its row is cut at column 80 rather than
// wrapped onto the separator line below it.
TEST_F(RecordViewTest, WideValueAtTheRowEndIsCutAtColumnEighty) {
    UserRecord r = sampleRecord();
    setInt32(r, field::downloadBytesToday, INT_MIN);
    state.matchCount = 1234567890;
    show(r);
    // The label starts at column 61 and takes 9 columns, and the value takes 11, so it ends
    // exactly at column 80. The match count on row 20 starts at column 72 and has room for 9 of
    // its 10 digits, so the final 0 is cut. The separator on row 15 and the blank row 21 show that
    // nothing wrapped.
    EXPECT_EQ(row(14).substr(60), "in Bytes:-2147483648");
    EXPECT_EQ(row(15), std::string(kCols, static_cast<char>(205)));
    EXPECT_EQ(row(20).substr(49), "User Record Matches : 123456789");
    EXPECT_EQ(row(21), std::string(kCols, ' '));
}

TEST_F(RecordViewTest, DisplayOffNoticeOnRowTwelve) {
    console.setWindow(2, 24);
    console.setAttr(0x17);
    console.clearWindow();
    // Shown twice, as happens with two matches in a row. The second must land on row 12 again and
    // not move down to row 13.
    showDisplayOffNotice(console);
    showDisplayOffNotice(console);
    EXPECT_EQ(row(12), padded("  The DISPLAY is Turned OFF but the PAUSE is ON - You'll have to press a Key"));
    EXPECT_EQ(row(13), std::string(kCols, ' '));
    EXPECT_EQ(console.screen().rowAttrHex(12), attrHex("17", kCols));
}

TEST(PauseKey, StoresOneCharacterAndNeverTakesAnExtendedKeyForEscape) {
    struct Case {
        Key key;
        std::string stored;
    };
    // An extended key is stored as a single NUL character, not as its scan code. The expected text
    // is built with a length because a "\0" literal would convert to an empty string.
    const Case cases[] = {
        {"a", "a"},
        {"\x1b", "\x1b"},
        {"\r", "\r"},
        {extendedKey(scan::F1), std::string(1, '\0')},
        {extendedKey(0x1B), std::string(1, '\0')},  // Alt+]: its scan code is 27
    };
    for (const Case& c : cases) {
        ScriptedConsole console;
        ProgramState state;
        console.press(c.key);
        waitForPauseKey(state, console);
        EXPECT_EQ(state.lastKey, c.stored);
        // Exactly one key is taken from the queue, for extended keys as well.
        EXPECT_EQ(console.keysLeft(), 0u);
    }
}

TEST(Renderings, FlagsSubscriptionAndPassword) {
    EXPECT_EQ(yesNoText(false), "NO");
    EXPECT_EQ(yesNoText(true), "YES");
    EXPECT_EQ(onOffText(false), "OFF");
    EXPECT_EQ(onOffText(true), "ON");
    struct Sub {
        std::int32_t value;
        const char* text;
    };
    // Only values above zero count as in use. The list checks both sides of that border and both
    // ends of the 32-bit range.
    for (const Sub& s : {Sub{INT_MIN, "Not Used"}, Sub{-1, "Not Used"}, Sub{0, "Not Used"}, Sub{1, "In Use"},
                         Sub{INT_MAX, "In Use"}}) {
        EXPECT_EQ(subscriptionText(s.value), s.text) << s.value;
    }
    EXPECT_EQ(maskedPasswordText(""), "");
    EXPECT_EQ(maskedPasswordText("abcdef"), "******");
}

TEST(Renderings, AnyNonzeroFlagByteIsYesAndOn) {
    UserRecord r;
    // Both values have their lowest bit clear and differ from 1, so a rendering that tested that
    // bit or compared with 1 would give NO and OFF.
    setByte(r, field::lockedOut, 0x80);
    setByte(r, field::morePrompt, 2);
    EXPECT_EQ(yesNoText(lockedOut(r)), "YES");
    EXPECT_EQ(onOffText(morePrompt(r)), "ON");
}

}  // namespace
}  // namespace brelquin
