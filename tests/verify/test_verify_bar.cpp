#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "console/scripted_console.h"
#include "state/program_state.h"
#include "support/test_support.h"
#include "test_pty.h"
#include "userfile/user_record.h"
#include "verify/verify_bar.h"

namespace brelquin {
namespace {

const std::string kBar = "  <D>ial User  <A>dd User to Verify File  <P>ut User in Question File  <Q>uit   ";
const std::string kBlank(80, ' ');

std::string attrs(const char* hex) {
    std::string row;
    for (int i = 0; i < 80; ++i) row += hex;
    return row;
}

UserRecord recordWithPhone(std::string_view phoneText) {
    UserRecord record;
    setPString(record, field::phone, phoneText);
    return record;
}

using test::padded;

TEST(DialNumber, followsTheAnswersAndTheLastEightRule) {
    struct Case {
        const char* phone;
        bool longDistance;
        bool areaCode;
        const char* number;
    };
    const Case cases[] = {
        {"555-123-4567", false, false, "123-4567"},  {"555-123-4567", true, true, "1-555-123-4567"},
        {"555-123-4567", true, false, "1-123-4567"}, {"12345", false, false, "12345"},
        {"12345", true, false, "1-12345"},           {"12345", true, true, "1-12345"},
        {"", false, false, ""},                      {"", true, true, "1-"},
        {"12345678", false, false, "12345678"},      {"123456789", false, false, "23456789"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(buildDialNumber(c.phone, c.longDistance, c.areaCode), c.number)
            << c.phone << " " << c.longDistance << c.areaCode;
    }
}

TEST(DialableText, keepsOnlyDiallingCharacters) {
    EXPECT_EQ(dialableText("555-123-4567"), "555-123-4567");
    EXPECT_EQ(dialableText("+1 (555) 1.2,*#"), "+1 (555) 1.2,*#");
    EXPECT_EQ(dialableText("5;ATH\r2-3456"), "52-3456");
    EXPECT_EQ(dialableText(std::string("1\0" "2\n3\x1b" "4\x82" "5", 9)), "12345");
    EXPECT_EQ(dialableText("ATZ;ATDT911"), "911");
}

// The modem is a pseudo-terminal; the test reads what the program sent.
class Dialling : public ::testing::Test {
protected:
    void SetUp() override {
        state.colorMode = true;
        state.modemDevice = modem.path() + ":2400";
    }

    // Runs the bar with the keys given, watching each poll for key.
    void runBar(const std::string& keys) {
        console.type(keys);
        console.onPoll = [this] {
            if (modem.openByProgram() > 0 && sentWhileOpen.empty()) {
                sentWhileOpen = modem.received();
                row22WhileOpen = console.screen().rowText(22);
                attr22WhileOpen = console.screen().rowAttrHex(22);
                row21WhileOpen = console.screen().rowText(21);
                attr21WhileOpen = console.screen().rowAttrHex(21);
            }
        };
        runVerifyBar(record, state, console);
        EXPECT_EQ(console.keysLeft(), 0u);
    }

    test::PtyModem modem;
    test::WatchedConsole console;
    ProgramState state;
    UserRecord record = recordWithPhone("555-123-4567");
    std::string sentWhileOpen;
    std::string row22WhileOpen;
    std::string attr22WhileOpen;
    std::string row21WhileOpen;
    std::string attr21WhileOpen;
};

struct DialCase {
    const char* phone;
    const char* answers;  // the lines typed for the questions
    const char* number;   // dialled and shown
};

class DialAnswers : public Dialling, public ::testing::WithParamInterface<DialCase> {};

TEST_P(DialAnswers, sendExactlyTheDialAndHangUpCommands) {
    const DialCase& c = GetParam();
    record = recordWithPhone(c.phone);
    runBar(std::string("d") + c.answers + " q");

    EXPECT_EQ(sentWhileOpen, std::string("ATDT") + c.number + "\r") << "before the key, only the dial command";
    EXPECT_EQ(modem.received(), "ATH\r");
    EXPECT_EQ(modem.openByProgram(), 0) << "the port is closed after the hang-up";
    EXPECT_EQ(row22WhileOpen,
              padded(std::string(" [ Dialing #: ") + c.number + " >>Pick up your phone and press the space bar ]"));
    EXPECT_EQ(attr22WhileOpen, attrs("17"));
    EXPECT_EQ(console.screen().rowText(22), kBlank);
    EXPECT_EQ(console.screen().rowAttrHex(22), attrs("17"));
}

INSTANTIATE_TEST_SUITE_P(
    Phones, DialAnswers,
    ::testing::Values(DialCase{"555-123-4567", "n\r", "123-4567"},
                      DialCase{"555-123-4567", "Y\rY\r", "1-555-123-4567"},
                      DialCase{"555-123-4567", "y\rn\r", "1-123-4567"},
                      DialCase{"12345", "N\r", "12345"},
                      DialCase{"12345", "y\rN\r", "1-12345"},
                      DialCase{"", "n\r", ""},
                      DialCase{"", "y\ry\r", "1-"},
                      // A caller's phone text cannot end the dial command or start another.
                      DialCase{"5;ATH\r2-3456", "n\r", "52-3456"},
                      DialCase{"555-1\r\nATZ;", "y\ry\r", "1-555-1"},
                      // Questions asked again until Y or N.
                      DialCase{"555-123-4567", "yes\r\ry\r\rno\rn\r", "1-123-4567"}));

TEST_F(Dialling, asksAgainOnTheSameRowWithoutClearingIt) {
    console.type("d" "yes\r");
    // Stop at the second asking of the first question: the script runs dry.
    EXPECT_THROW(runVerifyBar(record, state, console), ScriptExhausted);
    // "yes" was echoed after the prompt; the prompt stands again over it
    // and the "s" of the longer answer is still visible behind it.
    EXPECT_EQ(console.screen().rowText(22), padded(" Is this a long distance number <Y/n>: yes"));
    EXPECT_EQ(console.screen().rowAttrHex(22).substr(2, 82), attrs("17").substr(0, 82));
    EXPECT_EQ(modem.openByProgram(), 0);
    EXPECT_EQ(modem.received(), "");
}

TEST_F(Dialling, theAreaCodeQuestionIsAskedAgainOnACleanedRow) {
    console.type("d" "y\r" "yes\r");
    // Stop at the second asking of the second question: the script runs dry.
    EXPECT_THROW(runVerifyBar(record, state, console), ScriptExhausted);
    // Unlike the first question, row 22 is blanked before each asking, so
    // nothing of the earlier answer stays behind the prompt.
    EXPECT_EQ(console.screen().rowText(22), padded(" Include AREA CODE in the number <Y/n>: "));
    EXPECT_EQ(console.screen().rowAttrHex(22), attrs("17"));
    EXPECT_EQ(modem.openByProgram(), 0);
    EXPECT_EQ(modem.received(), "");
}

TEST_F(Dialling, anyKeyEndsTheWaitAndASecondDialStartsAgain) {
    runBar("dn\r\rdy\ry\rxq");
    EXPECT_EQ(sentWhileOpen, "ATDT123-4567\r");
    EXPECT_EQ(modem.received(), "ATH\rATDT1-555-123-4567\rATH\r");
    EXPECT_EQ(modem.openByProgram(), 0);
}

TEST_F(Dialling, keysOtherThanDAPQAreIgnored) {
    test::TempWorkDir dir;
    state.verifyLogName = "VERIFY.LOG";
    state.questionableLogName = "QUEST.LOG";
    console.pressExtended(scan::F1);
    console.pressExtended(scan::Up);
    console.press(Key{'\0', 'D'});  // an extended key whose code is a letter
    console.press(Key{'\0', 'a'});
    console.type("\x1b" "x\r ");
    console.pressExtended(0x10);  // the scan code of the Q key
    runBar("Q");
    EXPECT_EQ(modem.received(), "");
    EXPECT_FALSE(std::filesystem::exists("VERIFY.LOG"));
    EXPECT_FALSE(std::filesystem::exists("QUEST.LOG"));
}

struct BarColours {
    bool colorMode;
    const char* bar;
    const char* text;
};

class VerifyBarScreen : public Dialling, public ::testing::WithParamInterface<BarColours> {};

TEST_P(VerifyBarScreen, showsTheBarOnRow21AndBlanksItAtQ) {
    state.colorMode = GetParam().colorMode;
    std::string row21;
    std::string attr21;
    int attrWhileWaiting = -1;
    console.type("q");
    console.onPoll = [&] {
        row21 = console.screen().rowText(21);
        attr21 = console.screen().rowAttrHex(21);
        attrWhileWaiting = console.attr();
    };
    runVerifyBar(record, state, console);

    EXPECT_EQ(row21, kBar);
    EXPECT_EQ(attr21, attrs(GetParam().bar));
    EXPECT_EQ(attrWhileWaiting, std::stoi(GetParam().text, nullptr, 16));
    EXPECT_EQ(console.screen().rowText(21), kBlank);
    EXPECT_EQ(console.screen().rowAttrHex(21), attrs(GetParam().text));
    EXPECT_EQ(console.attr(), std::stoi(GetParam().text, nullptr, 16));
}

TEST_P(VerifyBarScreen, promptsAndDiallingLineUseTheTextColour) {
    state.colorMode = GetParam().colorMode;
    runBar("dy\rn\r q");
    EXPECT_EQ(attr22WhileOpen, attrs(GetParam().text));
    EXPECT_EQ(console.screen().rowAttrHex(22), attrs(GetParam().text));
    // The bar stays on row 21 during the dialling.
    EXPECT_EQ(row21WhileOpen, kBar);
    EXPECT_EQ(attr21WhileOpen, attrs(GetParam().bar));
}

INSTANTIATE_TEST_SUITE_P(Modes, VerifyBarScreen,
                         ::testing::Values(BarColours{true, "71", "17"}, BarColours{false, "70", "07"}));

TEST_F(Dialling, aPortThatCannotBeOpenedEndsTheProgramNamingIt) {
    state.modemDevice = "/nonexistent/modem:2400";
    console.type("dn\r");
    try {
        runVerifyBar(record, state, console);
        FAIL() << "dialled a missing port";
    } catch (const ProgramExit& end) {
        EXPECT_EQ(end.status, 1);
        EXPECT_NE(end.message.find("/nonexistent/modem"), std::string::npos) << end.message;
    }

    state.modemDevice = "";
    console.type("dn\r");
    try {
        runVerifyBar(record, state, console);
        FAIL() << "dialled with no modem device";
    } catch (const ProgramExit& end) {
        EXPECT_EQ(end.status, 1);
        EXPECT_NE(end.message.find("modem device"), std::string::npos) << end.message;
    }
}

}  // namespace
}  // namespace brelquin
