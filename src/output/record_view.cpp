#include "output/record_view.h"

#include <string>

#include "console/numbers.h"
#include "state/colors.h"

namespace brelquin {

namespace {

constexpr std::string_view kStatusLabel = "Searching VEDMORA.DAT by: ";
constexpr std::string_view kDisplayOffNotice =
    "The DISPLAY is Turned OFF but the PAUSE is ON - You'll have to press a Key";

// Writes text from (row, col) but never past column 80, so a value too wide
// for its place is cut there instead of wrapping onto the row below (which
// would put it on a separator line that is never drawn again).
void writeAt(Console& console, int row, int col, std::string_view text) {
    const std::size_t room = static_cast<std::size_t>(kCols - col + 1);
    console.locate(row, col);
    console.print(text.substr(0, room), false);
}

// An item: the label and directly after it the value from (row, col), both
// cut at column 80, then a line end.
void item(Console& console, int row, int col, std::string_view label, std::string_view value) {
    writeAt(console, row, col, label);
    const int valueCol = col + static_cast<int>(label.size());
    if (valueCol <= kCols) {
        console.print(value.substr(0, static_cast<std::size_t>(kCols - valueCol + 1)), false);
    }
    console.lineEnd();
}

void blanks(Console& console, int row, int col, int count) {
    static constexpr std::string_view kBlanks =
        "                                                                                ";
    writeAt(console, row, col, kBlanks.substr(0, static_cast<std::size_t>(count)));
}

struct Run {
    int row;
    int col;
    int count;
};

constexpr Run kBlankingRuns[] = {
    {5, 14, 26},  {5, 54, 26},  {6, 14, 26},  {6, 56, 14},  {7, 55, 6},   {8, 14, 31},  {8, 56, 5},
    {10, 14, 26}, {10, 55, 5},  {11, 14, 10}, {11, 30, 5},  {11, 56, 10}, {11, 71, 4},  {13, 14, 10},
    {13, 37, 6},  {14, 14, 10}, {14, 37, 6},  {14, 56, 4},  {14, 70, 9},  {16, 14, 3},  {16, 37, 3},
    {16, 67, 3},  {18, 13, 4},  {18, 31, 4},  {18, 49, 4},  {18, 60, 4},  {18, 71, 4},  {20, 20, 20},
};

// The runs are in row order: a row's runs stand together.
void blankRow(Console& console, int row) {
    for (const Run& run : kBlankingRuns) {
        if (run.row == row) {
            blanks(console, run.row, run.col, run.count);
        } else if (run.row > row) {
            break;
        }
    }
}

}  // namespace

std::string yesNoText(bool flag) { return flag ? "YES" : "NO"; }

std::string onOffText(bool flag) { return flag ? "ON" : "OFF"; }

std::string subscriptionText(std::int32_t subscription) { return subscription >= 1 ? "In Use" : "Not Used"; }

std::string maskedPasswordText(std::string_view password) { return std::string(password.size(), '*'); }

void drawRecordViewFrame(const ProgramState& state, Console& console) {
    console.setAttr(attributeOf(state, colors::separator));
    const std::string rule(kCols, static_cast<char>(205));
    for (int row : {4, 9, 12, 15, 17, 19}) {
        writeAt(console, row, 1, rule);
    }
    console.setAttr(attributeOf(state, colors::windowText));
    std::string status(kStatusLabel);
    status += state.heading;
    writeAt(console, 2, 1, status);
}

void showRecordView(const UserRecord& r, const ProgramState& state, Console& console) {
    // The text colour is the one the form was drawn in; the verify bar or the
    // printer prompt may have left another one current.
    console.setAttr(attributeOf(state, colors::windowText));

    item(console, 3, 1, "User Number:", numberText(state.userNumber));
    item(console, 3, 22, "First Log-on: ", pstringView(r, field::firstLogon));
    item(console, 3, 49, "Last Log-on: ", pstringView(r, field::lastLogon));

    blankRow(console, 5);
    item(console, 5, 1, "Log-On Name: ", pstringView(r, field::logonName));
    item(console, 5, 40, "Security Level:", numberText(securityLevel(r)));

    blankRow(console, 6);
    item(console, 6, 1, "Password   : ", maskedPasswordText(pstringView(r, field::password)));
    item(console, 6, 45, "Birthdate: ", pstringView(r, field::birthdate));

    blankRow(console, 7);
    item(console, 7, 1, "Phone #    : ", pstringView(r, field::phone));
    item(console, 7, 37, "Password Failures:", numberText(passwordFailures(r)));

    blankRow(console, 8);
    item(console, 8, 1, "Location   : ", pstringView(r, field::location));
    item(console, 8, 46, "Times on:", numberText(timesOn(r)));

    blankRow(console, 10);
    item(console, 10, 1, "Time Left  :", numberText(timeLeft(r)));
    item(console, 10, 40, "Times on Today:", numberText(timesOnToday(r)));
    item(console, 10, 19, "Transfer", "");

    blankRow(console, 11);
    item(console, 11, 1, "> File Area:", numberText(fileArea(r)));
    item(console, 11, 19, "Protocol #:", numberText(protocol(r)));
    item(console, 11, 40, "Last Msg. Conf:", numberText(lastMsgConf(r)));
    item(console, 11, 61, "Purge OK: ", yesNoText(purgeOk(r)));

    blankRow(console, 13);
    item(console, 13, 1, "Uploads    :", numberText(uploads(r)));
    item(console, 13, 19, "for a Total K of:", numberText(uploadKTotal(r)));
    item(console, 13, 44, "Last New File Check: ", pstringView(r, field::lastNewFileCheck));

    blankRow(console, 14);
    item(console, 14, 1, "Downloads  :", numberText(downloads(r)));
    item(console, 14, 19, "for a Total K of:", numberText(downloadKTotal(r)));
    item(console, 14, 44, "D/l's Today:", numberText(downloadsToday(r)));
    item(console, 14, 61, "in Bytes:", numberText(downloadBytesToday(r)));

    blankRow(console, 16);
    item(console, 16, 1, "Locked Out : ", yesNoText(lockedOut(r)));
    item(console, 16, 19, "Marked to Delete: ", yesNoText(markedDelete(r)));
    item(console, 16, 44, "Improper Last Log-Off: ", yesNoText(improperLogoff(r)));

    blankRow(console, 18);
    item(console, 18, 1, "Line Length:", numberText(lineLength(r)));
    item(console, 18, 19, "Page Length:", numberText(pageLength(r)));
    item(console, 18, 36, "More Prompt: ", onOffText(morePrompt(r)));
    item(console, 18, 53, "Xpert: ", onOffText(expertMode(r)));
    item(console, 18, 65, "Color:", numberText(colorSetting(r)));

    blankRow(console, 20);
    item(console, 20, 1, "Subscription Field: ", subscriptionText(subscription(r)));
    item(console, 20, 50, "User Record Matches :", numberText(state.matchCount));
}

void showDisplayOffNotice(Console& console) {
    item(console, 12, 3, kDisplayOffNotice, "");
}

void waitForPauseKey(ProgramState& state, Console& console) {
    const Key key = console.readKey();
    // lastKey holds one character. An extended key (NUL and a scan code) is
    // kept as its NUL: the scan code may itself be 27 (Alt+]), and the scan
    // must end only for the Escape key.
    state.lastKey = key.empty() ? std::string() : key.substr(0, 1);
}

}  // namespace brelquin
