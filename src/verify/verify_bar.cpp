#include "verify/verify_bar.h"

#include "console/numbers.h"
#include "state/colors.h"
#include "verify/logs.h"
#include "verify/serial_port.h"

namespace brelquin {

namespace {

constexpr int kBarRow = 21;
constexpr int kDialRow = 22;
constexpr char kCR = 13;
const std::string kBlankRow(80, ' ');


void blankRow(Console& console, int row) {
    console.locate(row, 1);
    console.print(kBlankRow);
}

std::string lastEight(std::string_view text) {
    return std::string(text.size() > 8 ? text.substr(text.size() - 8) : text);
}

// Asks at row 22, column 2 until the answer, folded to upper case, is Y or N.
// With blankFirst the row is blanked before each asking (the area-code
// question); without, an earlier longer answer may show behind the prompt.
bool askYesNo(Console& console, std::string_view question, bool blankFirst) {
    for (;;) {
        if (blankFirst) blankRow(console, kDialRow);
        console.locate(kDialRow, 2);
        const std::string answer = upperCase(console.readLine(question));
        if (answer == "Y") return true;
        if (answer == "N") return false;
    }
}

}  // namespace

std::string dialableText(std::string_view phoneText) {
    std::string kept;
    for (char c : phoneText) {
        if ((c >= '0' && c <= '9') || c == '*' || c == '#' || c == ',' || c == '-' || c == '(' || c == ')' ||
            c == '.' || c == '+' || c == ' ') {
            kept += c;
        }
    }
    return kept;
}

std::string buildDialNumber(std::string_view phoneText, bool longDistance, bool includeAreaCode) {
    if (!longDistance) return lastEight(phoneText);
    return "1-" + (includeAreaCode ? std::string(phoneText) : lastEight(phoneText));
}

void dialUser(const UserRecord& record, ProgramState& state, Console& console) {
    // The caller typed the phone text: only dialling characters go to the modem.
    const std::string phoneText = dialableText(phone(record));
    const bool longDistance = askYesNo(console, "Is this a long distance number <Y/n>: ", false);
    const bool includeAreaCode =
        longDistance && askYesNo(console, "Include AREA CODE in the number <Y/n>: ", true);
    const std::string dialNumber = buildDialNumber(phoneText, longDistance, includeAreaCode);

    // Open only from the dial command to the hang-up; the destructor closes
    // it (and drops the line) should the program end in between.
    SerialPort modem;
    modem.open(state.modemDevice + ",n,8,1");
    modem.write("ATDT" + dialNumber + kCR);

    blankRow(console, kDialRow);
    console.locate(kDialRow, 2);
    console.print("[ Dialing #: " + dialNumber + " >>Pick up your phone and press the space bar ]");

    while (console.pollKey().empty()) {
    }

    modem.write(std::string("ATH") + kCR);
    modem.close();
    blankRow(console, kDialRow);
}

void runVerifyBar(const UserRecord& record, ProgramState& state, Console& console) {
    console.setAttr(attributeOf(state, colors::verifyBar));
    blankRow(console, kBarRow);
    console.locate(kBarRow, 3);
    console.print("<D>ial User  <A>dd User to Verify File  <P>ut User in Question File  <Q>uit");
    console.setAttr(attributeOf(state, colors::windowText));

    for (;;) {
        const Key key = upperCase(console.pollKey());
        if (key == "Q") {
            blankRow(console, kBarRow);
            return;
        }
        if (key == "D") {
            dialUser(record, state, console);
        } else if (key == "A") {
            appendLogEntry(LogKind::verified, record, state, console);
        } else if (key == "P") {
            appendLogEntry(LogKind::questionable, record, state, console);
        }
        // No key yet, an extended key, Escape or any other key: poll again.
        // pollKey rests briefly when no key waits, so this does not spin.
    }
}

}  // namespace brelquin
