// The prompts of every search type on rows 22 and 23, the answers kept for
// the scan, the headings, the number text of headings and the screen left
// for the scan.
#include <gtest/gtest.h>

#include <cfloat>
#include <string>
#include <vector>

#include "console/scripted_console.h"
#include "support/test_support.h"
#include "userfile/search_criteria.h"
#include "userfile/search_types.h"

namespace brelquin {
namespace {

// ---- headingNumberText

struct NumberCase {
    double value;
    const char* text;
};

class HeadingNumberText : public ::testing::TestWithParam<NumberCase> {};

TEST_P(HeadingNumberText, WritesTheNumber) { EXPECT_EQ(headingNumberText(GetParam().value), GetParam().text); }

INSTANTIATE_TEST_SUITE_P(
    Numbers, HeadingNumberText,
    ::testing::Values(NumberCase{0, " 0"}, NumberCase{-0.0, " 0"}, NumberCase{3, " 3"}, NumberCase{100, " 100"},
                      NumberCase{-3, "-3"}, NumberCase{2.5, " 2.5"}, NumberCase{0.5, " .5"}, NumberCase{0.05, " .05"},
                      NumberCase{-0.5, "-.5"}, NumberCase{-2.5, "-2.5"}, NumberCase{0.1 + 0.2, " .3"},
                      NumberCase{1.0 / 3, " .333333333333333"}, NumberCase{2.0 / 3, " .666666666666667"},
                      NumberCase{32767, " 32767"}, NumberCase{123456789012345.0, " 123456789012345"},
                      NumberCase{1e14, " 100000000000000"}, NumberCase{12345.678, " 12345.678"},
                      // beyond 15 digits: the exponent form
                      NumberCase{1e15, " 1E+15"}, NumberCase{999999999999999.9, " 1E+15"},
                      NumberCase{1234567890123456.0, " 1.23456789012346E+15"}, NumberCase{-2e20, "-2E+20"},
                      NumberCase{1e-15, " .000000000000001"}, NumberCase{1e-16, " 1E-16"},
                      NumberCase{1.5e-16, " 1.5E-16"}, NumberCase{1e300, " 1E+300"},
                      NumberCase{DBL_MAX, " 1.79769313486232E+308"}));

// ---- askSearchCriteria

using test::attrHex;

// One search type with the keys for it and the result they must give. typed and prompts run in
// parallel, typed[i] answering prompts[i], and both are empty for a type that asks nothing. A case
// can have two prompts at most, because the test looks at rows 22 and 23 only.
struct AskCase {
    int searchType;
    std::vector<std::string> typed;  // one answer per prompt
    std::vector<std::string> prompts;
    std::string value;
    // Empty unless the type has two prompts, as 16, 19 and 24 do.
    std::string value2;
    std::string heading;
};

// GoogleTest prints the parameter of a failing case through this operator; without it the struct
// would appear as a dump of raw bytes.
std::ostream& operator<<(std::ostream& out, const AskCase& c) { return out << "search type " << c.searchType; }

// The console and the state belong to one test object, so the two colour passes of the test body
// share them and depend on SetUp for a fresh start.
class AskSearchCriteria : public ::testing::TestWithParam<AskCase> {
protected:
    ScriptedConsole console;
    ProgramState state;

    void SetUp() override {
        setOptionDefaults(state);
        // The cleared rows get attribute 0x17, which differs from both prompt attributes (4F and
        // 07), so the test can tell prompt cells from cells left alone.
        console.setWindow(2, 24);
        console.setAttr(0x17);
        console.clearWindow();
    }
};

TEST_P(AskSearchCriteria, AsksOnRows22And23AndBuildsTheHeading) {
    const AskCase& c = GetParam();
    for (const bool colour : {true, false}) {
        SCOPED_TRACE(colour ? "colour" : "monochrome");
        // GoogleTest has already called this once before the body. The second call wipes rows 22
        // and 23, or the monochrome pass would start with the prompts of the colour pass on
        // screen. It comes before the assignments to state so that the option defaults cannot
        // overwrite them.
        SetUp();
        state.colorMode = colour;
        state.searchType = static_cast<SearchType>(c.searchType);
        // Left-overs of an earlier search. A type without prompts must clear both values and a
        // type with one prompt must clear the second, which the empty strings in the cases check.
        state.searchValue = "OLD";
        state.searchValue2 = "OLD";
        // The keys are queued before the call because the prompts read them while it runs. The
        // carriage return ends an answer, so type 16 queues 5, Enter, 10, Enter.
        for (const std::string& answer : c.typed) console.type(answer + "\r");

        askSearchCriteria(state, console);

        // A prompt too few would leave its answer in the queue, so an empty queue shows that the
        // expected answers were all read.
        EXPECT_EQ(console.keysLeft(), 0u);
        EXPECT_EQ(state.searchValue, c.value);
        EXPECT_EQ(state.searchValue2, c.value2);
        EXPECT_EQ(state.heading, c.heading);
        const std::string promptAttr = colour ? "4F" : "07";
        for (std::size_t i = 0; i < 2; ++i) {
            const int row = 22 + static_cast<int>(i);
            const std::string text = console.screen().rowText(row);
            const std::string attrs = console.screen().rowAttrHex(row);
            if (i < c.prompts.size()) {
                // The screen shows the keys as typed, even where the kept value is folded: type 3
                // shows "john" and keeps "JOHN". Its prompt takes 24 columns and the answer 4, so
                // column 1 is blank, columns 2 to 29 have the prompt attribute and the remaining
                // 51 columns keep 0x17.
                const std::string shown = c.prompts[i] + c.typed[i];
                EXPECT_EQ(text.substr(0, 1 + shown.size()), " " + shown);
                EXPECT_EQ(text.substr(1 + shown.size()), std::string(kCols - 1 - shown.size(), ' '));
                EXPECT_EQ(attrs, attrHex("17", 1) + attrHex(promptAttr, shown.size()) +
                                     attrHex("17", kCols - 1 - shown.size()));
            } else {
                // A row without a prompt stays as SetUp cleared it, in text and in attribute.
                EXPECT_EQ(text, std::string(kCols, ' '));
                EXPECT_EQ(attrs, attrHex("17", kCols));
            }
        }
    }
}

const char* const kFullName = "Enter Users Full Name :";

// Headings with a count show the number read from the answer, not its text: "abc" for type 9 is
// kept as "ABC" but gives 0. Type 19 starts with a space because its first number keeps the sign's
// place. Type 23 is not folded to capitals, unlike the names and the location. The month 03 of
// type 17 agrees with the scripted console's default date, 03-02-1991.
INSTANTIATE_TEST_SUITE_P(
    EverySearchType, AskSearchCriteria,
    ::testing::Values(
        AskCase{1, {}, {}, "", "", "Browse Records (All Records)"},
        AskCase{2, {"John Smith"}, {kFullName}, "JOHN SMITH", "", "Users Full Name JOHN SMITH"},
        AskCase{3, {"john"}, {"Enter Users First Name :"}, "JOHN", "", "Users First Name JOHN"},
        AskCase{4, {"smith"}, {"Enter Users Last Name :"}, "SMITH", "", "Users Last Name SMITH"},
        AskCase{5,
                {"12-03-90"},
                {"Enter Last Log-On Date (MM-DD-YY) ie: 12-03-90 :"},
                "12-03-90",
                "",
                "Users Last Log-On Date: 12-03-90"},
        AskCase{6,
                {"07-12-54"},
                {"Enter Users Birthdate (MM-DD-YY) ie: 07-12-54 :"},
                "07-12-54",
                "",
                "Users Birthdate: 07-12-54"},
        AskCase{7,
                {"3"},
                {"Search for x or more Password Failures - Enter Value of x :"},
                "3",
                "",
                "Users with 3 or more Password Failures"},
        AskCase{8,
                {"2.5"},
                {"Search for x or more Uploads - Enter Value of x :"},
                "2.5",
                "",
                "Users Who Uploaded 2.5 or more Files"},
        AskCase{9,
                {"abc"},
                {"Search for x or more Downloads - Enter Value of x :"},
                "ABC",
                "",
                "Users Who Downloaded 0 or more Files"},
        AskCase{10, {}, {}, "", "", "Users with more Uploads than Downloads"},
        AskCase{11, {}, {}, "", "", "Users with more Downloads than Uploads"},
        AskCase{12,
                {"555-555-5555"},
                {"Enter Users Phone Number (XXX-XXX-XXXX) ie: 555-555-5555 :"},
                "555-555-5555",
                "",
                "Users Phone Number 555-555-5555"},
        AskCase{13, {}, {}, "", "", "Users Locked Out"}, AskCase{14, {}, {}, "", "", "Users Marked for Deletion"},
        AskCase{15, {}, {}, "", "", "Users Who Logged-Off Improperly Last Call"},
        AskCase{16,
                {"5", "10"},
                {"Enter x Low  Number of Times On :", "Enter x High Number of Times On :"},
                "5",
                "10",
                "Range from 5 to 10 Times On"},
        AskCase{17, {}, {}, "", "", "Users with a Birthday this month: 03"},
        AskCase{18,
                {"01-11-91"},
                {"Enter Original Log-on Date (MM-DD-YY) ie: 01-11-91 :"},
                "01-11-91",
                "",
                "User Original Log-On Date of 01-11-91"},
        AskCase{
            19,
            {"5", "10"},
            {"Enter x Value for Uploads ie: Uploads=x :", "Enter x Value for Downloads ie: Downloads=x (or more) :"},
            "5",
            "10",
            " 5 Uploads and 10 or more Downloads"},
        AskCase{20,
                {"quillbury"},
                {"Enter Location (Address) ie: Quillbury : "},
                "QUILLBURY",
                "",
                "Users Location: QUILLBURY"},
        AskCase{21, {"3"}, {"Enter User Number :"}, "3", "", "User ID Number: 3"},
        AskCase{22, {"555"}, {"Enter User Phone Prefix (XXX) ie: 555 :"}, "555", "", "User Phone Prefix: 555"},
        AskCase{23, {"abc"}, {"Enter User Phone Area Code (XXX) ie: 555 :"}, "abc", "", "User Phone Area Code: abc"},
        AskCase{24,
                {"-20", ".5"},
                {"Enter Low  Age Search Value x :", "Enter High Age Search Value x :"},
                "-20",
                ".5",
                "Users Between Ages:-20 and .5"},
        AskCase{25,
                {"01-15-91"},
                {"Enter Starting Date (MM-DD-YY) ie: 01-15-91: "},
                "01-15-91",
                "",
                "Log-Ons from 01-15-91 On..."}));

// Answers are kept as typed apart from a to z: no trimming, no validation,
// code page 437 letters unchanged, an empty answer stays empty, braces as
// typed.
TEST(AskSearchCriteriaAnswers, FoldOnlyAToZ) {
    struct Case {
        int searchType;
        std::string typed;
        std::string value;
        std::string heading;
    };
    // An empty answer counts as 0 in a number heading but stays empty in a text heading, which
    // then ends in a space. &H1F is read as hexadecimal, 1 * 16 + 15 = 31, while the kept value
    // remains the typed text.
    const Case cases[] = {
        {2, "  jos\x82 m\x81ller ", "  JOS\x82 M\x81LLER ", "Users Full Name   JOS\x82 M\x81LLER "},
        {7, "", "", "Users with 0 or more Password Failures"},
        {21, "", "", "User ID Number: "},
        {23, "5a5", "5a5", "User Phone Area Code: 5a5"},
        // A heading's places are filled from the form only, never from an answer.
        {23, "{level}{answer}", "{level}{answer}", "User Phone Area Code: {level}{answer}"},
        {20, "{number}", "{NUMBER}", "Users Location: {NUMBER}"},
        {8, "&H1F", "&H1F", "Users Who Uploaded 31 or more Files"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.searchType);
        // A new console and state for each case, so that neither unread keys nor an earlier
        // heading can carry over.
        ScriptedConsole console;
        ProgramState state;
        setOptionDefaults(state);
        state.searchType = static_cast<SearchType>(c.searchType);
        console.type(c.typed + "\r");
        askSearchCriteria(state, console);
        EXPECT_EQ(state.searchValue, c.value);
        EXPECT_EQ(state.heading, c.heading);
    }
}

// The prompt rows lie inside the main screen's frame: a long answer stops
// at column 79 and the frame's side in column 80 stays.
TEST(AskSearchCriteriaAnswers, LongAnswersStopBeforeTheFrame) {
    ScriptedConsole console;
    ProgramState state;
    setOptionDefaults(state);
    for (int row : {22, 23}) {
        console.locate(row, 80);
        console.writeDirect("\xBA", 0x07);
    }
    state.searchType = SearchType::approximateAges;  // two prompts: low and high age
    // Both answers are longer than their rows can hold. The surplus 43 keys of the first must be
    // dropped, not passed on to the second prompt, and Enter must still end a full answer.
    console.type(std::string(90, '7') + "\r" + std::string(90, '8') + "\r");
    askSearchCriteria(state, console);
    // "Enter Low  Age Search Value x :" from column 2 leaves columns 33 to 79.
    EXPECT_EQ(state.searchValue, std::string(47, '7'));
    // "Low" is followed by two spaces and "High" by one, so both prompts are 31 characters long
    // and leave the same 47 places.
    EXPECT_EQ(state.searchValue2, std::string(47, '8'));
    for (int row : {22, 23}) {
        const std::string shown = console.screen().rowText(row);
        // rowText counts from 0: index 79 is column 80, the frame, and index 78 is column 79, the
        // last place of the answer.
        EXPECT_EQ(shown.substr(79), "\xBA") << row;
        EXPECT_EQ(shown[78], row == 22 ? '7' : '8') << row;
    }
}

// Level 0 selects all records, while a negative level is a level like the others and is named with
// its sign. The browse headings do not use the date argument; the birthday heading takes the month
// from its first two characters.
TEST(SearchHeading, BrowseNamesTheLevel) {
    ProgramState state;
    state.searchType = SearchType::browse;
    state.selectedLevel = 20;
    EXPECT_EQ(searchHeading(state, "03-02-1991"), "Browse Records (Level 20 Users)");
    state.selectedLevel = -5;
    EXPECT_EQ(searchHeading(state, "03-02-1991"), "Browse Records (Level -5 Users)");
    state.selectedLevel = 0;
    EXPECT_EQ(searchHeading(state, "03-02-1991"), "Browse Records (All Records)");
    state.searchType = SearchType::birthdaysThisMonth;
    EXPECT_EQ(searchHeading(state, "12-31-2026"), "Users with a Birthday this month: 12");
}

// ---- prepareScanScreen

TEST(PrepareScanScreen, ClearsTheWindowInTheTextColourAndKeepsTheBars) {
    for (const bool colour : {true, false}) {
        SCOPED_TRACE(colour ? "colour" : "monochrome");
        ScriptedConsole console;
        ProgramState state;
        setOptionDefaults(state);
        state.colorMode = colour;
        // Rows 1 and 25 are filled before the window is set to rows 2 to 24, so a clear that
        // ignored the window would wipe the T and B bars.
        console.locate(1, 1);
        console.writeDirect(std::string(kCols, 'T'), 0x70);
        console.locate(25, 1);
        console.writeDirect(std::string(kCols, 'B'), 0x70);
        console.setWindow(2, 24);
        // Neither expected result is 0x4F, so prepareScanScreen has to choose the attribute
        // itself; clearing with the current one would fail in both passes.
        console.setAttr(0x4F);
        for (int row = 2; row <= 24; ++row) {
            console.locate(row, 1);
            console.print(std::string(kCols, 'x'), false);
        }

        prepareScanScreen(state, console);

        // The row's attributes as text, two hexadecimal digits for each of the kCols columns.
        std::string windowAttrs;
        for (int k = 0; k < kCols; ++k) windowAttrs += colour ? "17" : "07";
        for (int row = 2; row <= 24; ++row) {
            SCOPED_TRACE(row);
            EXPECT_EQ(console.screen().rowText(row), std::string(kCols, ' '));
            EXPECT_EQ(console.screen().rowAttrHex(row), windowAttrs);
        }
        EXPECT_EQ(console.screen().rowText(1), std::string(kCols, 'T'));
        EXPECT_EQ(console.screen().rowText(25), std::string(kCols, 'B'));
        // The scan prints on from the state left here: text attribute set, cursor at the window's
        // first row and column.
        EXPECT_EQ(console.attr(), colour ? 0x17 : 0x07);
        EXPECT_EQ(console.screen().row(), 2);
        EXPECT_EQ(console.screen().col(), 1);
    }
}

}  // namespace
}  // namespace brelquin
