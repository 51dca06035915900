/*
 * Turns a search type's table row into a dialogue with the operator and a heading for the results.
 * askSearchCriteria empties the old answers, reads the new ones and stores them in ProgramState
 * before searchHeading reads them back to fill the row's heading form. The scan later takes the
 * same answers from that state. headingNumberText is the number formatter behind the headings, and
 * prepareScanScreen wipes the prompt rows once the answers are in.
 */
#include "userfile/search_criteria.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "console/numbers.h"
#include "state/colors.h"
#include "userfile/search_types.h"

namespace brelquin {

namespace {

constexpr int kPromptRow = 22;
constexpr int kSecondPromptRow = 23;
constexpr int kPromptCol = 2;
constexpr int kSignificantDigits = 15;

// Goes through readNumber, as RecordMatcher does, so the heading shows the number read from the
// answer, not the characters typed.
std::string headingNumber(const std::string& answer) { return headingNumberText(readNumber(answer)); }

std::string levelText(std::int16_t selectedLevel) {
    return selectedLevel == 0 ? "All Records" : "Level " + plainNumberText(selectedLevel) + " Users";
}

// The text of one place of a heading form (see SearchTypeRow::heading).
std::string headingPlace(std::string_view place, const ProgramState& state, std::string_view dateText) {
    if (place == "answer") return state.searchValue;
    if (place == "number") return headingNumber(state.searchValue);
    if (place == "number2") return headingNumber(state.searchValue2);
    if (place == "month") return std::string(dateText.substr(0, 2));
    if (place == "level") return levelText(state.selectedLevel);
    // An unknown place keeps its braces, so a misspelt name in a form shows up in the heading.
    return "{" + std::string(place) + "}";
}

}  // namespace

std::string keptSearchAnswer(SearchType type, std::string_view typed) {
    const SearchTypeRow* search = findSearchType(type);
    return search != nullptr && search->answerAsTyped ? std::string(typed) : upperCase(typed);
}

int searchAnswerCount(SearchType type) {
    const SearchTypeRow* search = findSearchType(type);
    if (search == nullptr) {
        return 0;
    }
    return (search->firstPrompt.empty() ? 0 : 1) + (search->secondPrompt.empty() ? 0 : 1);
}

std::string headingNumberText(double value) {
    if (std::isnan(value) || value == 0) {
        return " 0";
    }
    const std::string sign = value < 0 ? "-" : " ";
    double magnitude = std::fabs(value);
    if (std::isinf(magnitude)) {
        // printf would write an infinity as a word, which the digit loop below cannot split.
        magnitude = DBL_MAX;
    }
    // d.dddddddddddddde[+-]xx: 15 significant digits, rounded.
    char buffer[64];
    // Rounding comes before the exponent is read, so a carry is already counted: 999999999999999.9
    // prints as 1.00000000000000e+15 and ends as " 1E+15".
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
    // Places needed after the point: 2.5 has digits 25 and exponent 0, giving 1; 0.05 has 5 and
    // -2, giving 2. For 1500 (15 and 3) it is -2, the two zeros appended below.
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
            // For 0.05 the exponent -2 asks for one zero, giving ".05".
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
    const SearchTypeRow* search = findSearchType(state.searchType);
    if (search == nullptr) {
        return {};
    }
    // One pass over the form: a "{" in an answer is never read as a place.
    std::string heading;
    std::string_view form = search->heading;
    while (!form.empty()) {
        const std::size_t open = form.find('{');
        // With no "{" left, or one that is never closed, the rest of the form is copied as it
        // stands.
        const std::size_t close = open == std::string_view::npos ? open : form.find('}', open);
        if (close == std::string_view::npos) {
            heading += form;
            break;
        }
        heading += form.substr(0, open);
        // A number brings its own blank or minus sign, which is why the forms write "with{number}"
        // without a space: 3 gives "with 3 or more".
        heading += headingPlace(form.substr(open + 1, close - open - 1), state, dateText);
        form.remove_prefix(close + 1);
    }
    return heading;
}

void askSearchCriteria(ProgramState& state, Console& console) {
    console.setAttr(attributeOf(state, colors::prompt));
    // Both answers are emptied first, so a search that asks fewer questions cannot inherit one
    // from the search before.
    state.searchValue.clear();
    state.searchValue2.clear();
    const SearchTypeRow* search = findSearchType(state.searchType);
    if (search == nullptr) {
        state.heading.clear();
        return;
    }
    if (!search->firstPrompt.empty()) {
        console.locate(kPromptRow, kPromptCol);
        state.searchValue = keptSearchAnswer(state.searchType, console.readLine(search->firstPrompt, kLastAnswerCol));
    }
    if (!search->secondPrompt.empty()) {
        console.locate(kSecondPromptRow, kPromptCol);
        state.searchValue2 = keptSearchAnswer(state.searchType, console.readLine(search->secondPrompt, kLastAnswerCol));
    }
    std::string dateText;
    // The clock is read only for a form that shows the month.
    if (search->heading.find("{month}") != std::string_view::npos) {
        dateText = console.clock().dateText();
    }
    state.heading = searchHeading(state, dateText);
}

void prepareScanScreen(ProgramState& state, Console& console) {
    // Starting at column 2, these blanks stop one column short of kCols and leave the frame's
    // right side standing.
    const std::string blanks(kCols - 2, ' ');
    console.setAttr(attributeOf(state, colors::prompt));
    for (const int row : {kPromptRow, kSecondPromptRow}) {
        console.locate(row, kPromptCol);
        console.print(blanks, false);
    }
    console.setAttr(attributeOf(state, colors::windowText));
    console.clearWindow();
}

}  // namespace brelquin
