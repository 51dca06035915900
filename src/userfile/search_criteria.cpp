#include "userfile/search_criteria.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "console/numbers.h"

namespace brelquin {

namespace {

constexpr int kPromptRow = 22;
constexpr int kSecondPromptRow = 23;
constexpr int kPromptCol = 2;
constexpr int kSignificantDigits = 15;

int promptAttribute(const ProgramState& state) {
    return state.colorMode ? colorPairAttribute(15, 4) : colorPairAttribute(7, 0);
}

int textAttribute(const ProgramState& state) {
    return state.colorMode ? colorPairAttribute(7, 1) : colorPairAttribute(7, 0);
}

struct Prompts {
    const char* first = nullptr;   // nullptr: the search asks nothing
    const char* second = nullptr;  // nullptr: one answer only
};

Prompts promptsOf(int searchType) {
    switch (searchType) {
        case 2: return {"Enter Users Full Name :"};
        case 3: return {"Enter Users First Name :"};
        case 4: return {"Enter Users Last Name :"};
        case 5: return {"Enter Last Log-On Date (MM-DD-YY) ie: 12-03-90 :"};
        case 6: return {"Enter Users Birthdate (MM-DD-YY) ie: 07-12-54 :"};
        case 7: return {"Search for x or more Password Failures - Enter Value of x :"};
        case 8: return {"Search for x or more Uploads - Enter Value of x :"};
        case 9: return {"Search for x or more Downloads - Enter Value of x :"};
        case 12: return {"Enter Users Phone Number (XXX-XXX-XXXX) ie: 555-555-5555 :"};
        case 16: return {"Enter x Low  Number of Times On :", "Enter x High Number of Times On :"};
        case 18: return {"Enter Original Log-on Date (MM-DD-YY) ie: 01-11-91 :"};
        case 19:
            return {"Enter x Value for Uploads ie: Uploads=x :",
                    "Enter x Value for Downloads ie: Downloads=x (or more) :"};
        case 20: return {"Enter Location (Address) ie: Quillbury : "};
        case 21: return {"Enter User Number :"};
        case 22: return {"Enter User Phone Prefix (XXX) ie: 555 :"};
        case 23: return {"Enter User Phone Area Code (XXX) ie: 555 :"};
        case 24: return {"Enter Low  Age Search Value x :", "Enter High Age Search Value x :"};
        case 25: return {"Enter Starting Date (MM-DD-YY) ie: 01-15-91: "};
        default: return {};
    }
}

std::string h(const std::string& answer) { return headingNumberText(readNumber(answer)); }

}  // namespace

std::string keptSearchAnswer(int searchType, std::string_view typed) {
    // The area code search compares the answer as typed.
    return searchType == 23 ? std::string(typed) : upperCase(typed);
}

int searchAnswerCount(int searchType) {
    const Prompts prompts = promptsOf(searchType);
    return (prompts.first != nullptr ? 1 : 0) + (prompts.second != nullptr ? 1 : 0);
}

std::string headingNumberText(double value) {
    if (std::isnan(value) || value == 0) {
        return " 0";
    }
    const std::string sign = value < 0 ? "-" : " ";
    double magnitude = std::fabs(value);
    if (std::isinf(magnitude)) {
        magnitude = DBL_MAX;
    }
    // d.dddddddddddddde[+-]xx: 15 significant digits, rounded.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*e", kSignificantDigits - 1, magnitude);
    std::string digits;
    const char* at = buffer;
    for (; *at != 'e' && *at != '\0'; ++at) {
        if (*at != '.') {
            digits += *at;
        }
    }
    const int exponent = *at == 'e' ? std::atoi(at + 1) : 0;
    while (digits.size() > 1 && digits.back() == '0') {
        digits.pop_back();
    }
    const int count = static_cast<int>(digits.size());
    const int fractionDigits = count - 1 - exponent;

    std::string text;
    if (exponent < kSignificantDigits && fractionDigits <= kSignificantDigits) {
        if (exponent >= 0) {
            const int wholeDigits = exponent + 1;
            text = digits.substr(0, static_cast<std::size_t>(std::min(count, wholeDigits)));
            if (count < wholeDigits) {
                text.append(static_cast<std::size_t>(wholeDigits - count), '0');
            } else if (count > wholeDigits) {
                text += '.';
                text += digits.substr(static_cast<std::size_t>(wholeDigits));
            }
        } else {
            text = ".";
            text.append(static_cast<std::size_t>(-exponent - 1), '0');
            text += digits;
        }
    } else {
        text = digits.substr(0, 1);
        if (count > 1) {
            text += '.';
            text += digits.substr(1);
        }
        char exponentText[16];
        std::snprintf(exponentText, sizeof exponentText, "E%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
        text += exponentText;
    }
    return sign + text;
}

std::string searchHeading(const ProgramState& state, std::string_view dateText) {
    const std::string& v = state.searchValue;
    const std::string& v2 = state.searchValue2;
    switch (state.searchType) {
        case 1:
            if (state.selectedLevel == 0) {
                return "Browse Records (All Records)";
            }
            return "Browse Records (Level " + plainNumberText(state.selectedLevel) + " Users)";
        case 2: return "Users Full Name " + v;
        case 3: return "Users First Name " + v;
        case 4: return "Users Last Name " + v;
        case 5: return "Users Last Log-On Date: " + v;
        case 6: return "Users Birthdate: " + v;
        case 7: return "Users with" + h(v) + " or more Password Failures";
        case 8: return "Users Who Uploaded" + h(v) + " or more Files";
        case 9: return "Users Who Downloaded" + h(v) + " or more Files";
        case 10: return "Users with more Uploads than Downloads";
        case 11: return "Users with more Downloads than Uploads";
        case 12: return "Users Phone Number " + v;
        case 13: return "Users Locked Out";
        case 14: return "Users Marked for Deletion";
        case 15: return "Users Who Logged-Off Improperly Last Call";
        case 16: return "Range from" + h(v) + " to" + h(v2) + " Times On";
        case 17: return "Users with a Birthday this month: " + std::string(dateText.substr(0, 2));
        case 18: return "User Original Log-On Date of " + v;
        case 19: return h(v) + " Uploads and" + h(v2) + " or more Downloads";
        case 20: return "Users Location: " + v;
        case 21: return "User ID Number: " + v;
        case 22: return "User Phone Prefix: " + v;
        case 23: return "User Phone Area Code: " + v;
        case 24: return "Users Between Ages:" + h(v) + " and" + h(v2);
        case 25: return "Log-Ons from " + v + " On...";
        default: return {};
    }
}

void askSearchCriteria(ProgramState& state, Console& console) {
    console.setAttr(promptAttribute(state));
    state.searchValue.clear();
    state.searchValue2.clear();
    const Prompts prompts = promptsOf(state.searchType);
    if (prompts.first != nullptr) {
        console.locate(kPromptRow, kPromptCol);
        state.searchValue = keptSearchAnswer(state.searchType, console.readLine(prompts.first));
    }
    if (prompts.second != nullptr) {
        console.locate(kSecondPromptRow, kPromptCol);
        state.searchValue2 = keptSearchAnswer(state.searchType, console.readLine(prompts.second));
    }
    std::string dateText;
    if (state.searchType == 17) {
        dateText = console.clock().dateText();
    }
    state.heading = searchHeading(state, dateText);
}

void prepareScanScreen(ProgramState& state, Console& console) {
    const std::string blanks(kCols - 2, ' ');
    console.setAttr(promptAttribute(state));
    for (const int row : {kPromptRow, kSecondPromptRow}) {
        console.locate(row, kPromptCol);
        console.print(blanks, false);
    }
    console.setAttr(textAttribute(state));
    console.clearWindow();
}

}  // namespace brelquin
