#include "verify/verify_bar.h"

#include <algorithm>

#include "console/job_control.h"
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
    const std::string number =
        longDistance ? "1-" + (includeAreaCode ? std::string(phoneText) : lastEight(phoneText)) : lastEight(phoneText);
    return dialableText(number);
}

bool isEmergencyNumber(std::string_view dialNumber) {
    std::string digits;
    for (const char c : dialNumber) {
        if (c >= '0' && c <= '9') digits += c;
    }
    static constexpr std::string_view kEmergency[] = {"911", "112", "999", "000", "110",
                                                      "119", "100", "101", "102", "108"};
    const auto listed = [](std::string_view d) {
        return std::find(std::begin(kEmergency), std::end(kEmergency), d) != std::end(kEmergency);
    };
    return listed(digits) || (digits.starts_with('1') && listed(std::string_view(digits).substr(1)));
}

std::string noticeLine(std::string_view notice) {
    constexpr std::size_t kWidth = 79;  // row 22 from column 2
    constexpr std::string_view kHint = "  (press a key)";
    if (notice.size() + kHint.size() <= kWidth) return std::string(notice) + std::string(kHint);
    if (notice.size() <= kWidth) return std::string(notice);
    // The reason stands at the end: a long name loses its beginning.
    return "..." + std::string(notice.substr(notice.size() - (kWidth - 3)));
}

namespace {

void showNotice(Console& console, std::string_view notice) {
    blankRow(console, kDialRow);
    console.locate(kDialRow, 2);
    console.print(noticeLine(notice));
    console.readKey();
    blankRow(console, kDialRow);
}

}  // namespace

void dialUser(const UserRecord& record, ProgramState& state, Console& console) {
    // The number is taken from the phone text as stored, and only then are
    // the characters a modem would take as commands dropped: the caller
    // typed the text.
    const std::string phoneText = phone(record);
    const bool longDistance = askYesNo(console, "Is this a long distance number <Y/n>: ", false);
    const bool includeAreaCode = longDistance && askYesNo(console, "Include AREA CODE in the number <Y/n>: ", true);
    const std::string dialNumber = buildDialNumber(phoneText, longDistance, includeAreaCode);
    if (isEmergencyNumber(dialNumber)) {
        showNotice(console, "Not dialled: emergency number");
        return;
    }

    // Held only from the dial command to the hang-up; the destructor and
    // every end of the program hang it up should the program end in between.
    // Meanwhile Ctrl-Z does not stop the program: stopped, it would keep the
    // line off hook with nobody to hang it up.
    SuspendBlock noSuspension;
    SerialPort modem;
    std::string fault = modem.open(state.modemDevice + ",n,8,1");
    if (fault.empty()) fault = modem.write("ATDT" + dialNumber + kCR);
    if (!fault.empty()) {
        modem.hangUp();
        showNotice(console, fault);
        return;
    }

    blankRow(console, kDialRow);
    console.locate(kDialRow, 2);
    console.print("[ Dialing #: " + dialNumber + " >>Pick up your phone and press the space bar ]");

    // Any key; the wait blocks, so nothing runs until it comes.
    console.readKey();

    fault = modem.hangUp();
    blankRow(console, kDialRow);
    if (!fault.empty()) showNotice(console, fault);
}

void runVerifyBar(const UserRecord& record, ProgramState& state, Console& console) {
    console.setAttr(attributeOf(state, colors::verifyBar));
    blankRow(console, kBarRow);
    console.locate(kBarRow, 3);
    console.print("<D>ial User  <A>dd User to Verify File  <P>ut User in Question File  <Q>uit");
    console.setAttr(attributeOf(state, colors::windowText));

    for (;;) {
        // Blocks until a key comes: no wakeups while the operator thinks.
        const Key key = upperCase(console.readKey());
        if (key == "Q") {
            blankRow(console, kBarRow);
            return;
        }
        if (key == "D") {
            dialUser(record, state, console);
        } else if (key == "A" || key == "P") {
            const std::string fault =
                appendLogEntry(key == "A" ? LogKind::verified : LogKind::questionable, record, state, console);
            if (!fault.empty()) showNotice(console, fault);
        }
        // An extended key, Escape or any other key: wait for the next.
    }
}

}  // namespace brelquin
