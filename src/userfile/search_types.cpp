/*
 * Holds every search as one row of a constant table: its labels, prompts, heading form, export
 * name and the rule that judges a record. findSearchType reaches a row by its number and
 * findExportName by its export name. RecordMatcher fills a MatchInput from the operator's answers
 * once, then calls the row's rule for each record that passes the level filter. The rules keep no
 * state of their own: they cut pieces out of the record's fields with the small text helpers and
 * compare them with the input. The table's order is part of its contract, since the lookup by
 * number is a plain index.
 */
#include "userfile/search_types.h"

#include <algorithm>
#include <string>

#include "console/numbers.h"

namespace brelquin {

namespace {

// ---- Text rules. Field texts are compared folded to upper case, one byte at
// a time, so that no record costs an allocation.

char fold(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// The text folded to upper case equals the value (which is upper case already).
bool foldedEquals(std::string_view text, std::string_view value) {
    // Lengths have to agree, so a rule that looks for a beginning or an end cuts the field to the
    // answer's length first. A field shorter than the answer then fails here.
    if (text.size() != value.size()) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Only the text is folded. The value is taken as it is, so one that holds a letter from a
        // to z equals nothing; callers pass answers that keptSearchAnswer has folded.
        if (fold(text[i]) != value[i]) {
            return false;
        }
    }
    return true;
}

// The first n characters of a text shorter than n are the whole text, and so
// are its last n characters; characters from..from+n-1 (0-based) are those
// of the positions that exist.
std::string_view firstChars(std::string_view text, std::size_t n) { return text.substr(0, n); }
// The size test comes first because text.size() - n is unsigned and would wrap for a text shorter
// than n. With n of 0 the result is empty.
std::string_view lastChars(std::string_view text, std::size_t n) {
    return text.size() <= n ? text : text.substr(text.size() - n);
}
// A start beyond the end would make substr throw, so a short field gives an empty view instead.
// From the phone number 555-123-4567, from 4 and n 3 give 123.
std::string_view middleChars(std::string_view text, std::size_t from, std::size_t n) {
    return from >= text.size() ? std::string_view() : text.substr(from, n);
}

// Text order: bytes compared as unsigned values; a text that is the
// beginning of the other is the smaller.
bool notAfter(std::string_view a, std::string_view b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        // Plain char may be signed, and then bytes from 0x80 up would sort before the ASCII ones;
        // the cast keeps them after.
        const auto x = static_cast<unsigned char>(a[i]);
        const auto y = static_cast<unsigned char>(b[i]);
        if (x != y) {
            return x < y;
        }
    }
    // Reached when the shared length is equal, so the shorter text sorts first. An empty a is
    // therefore not after anything, while "90" is after "9".
    return a.size() <= b.size();
}

// These four return views, which own no characters. A rule may use them during its call but must
// not keep them, because the reader fills the record's block again later in the scan.
std::string_view logonNameText(const UserRecord& r) { return pstringView(r, field::logonName); }
std::string_view birthdateText(const UserRecord& r) { return pstringView(r, field::birthdate); }
std::string_view phoneText(const UserRecord& r) { return pstringView(r, field::phone); }
std::string_view firstLogonText(const UserRecord& r) { return pstringView(r, field::firstLogon); }

// Two-digit years, no century: 16-bit arithmetic on the rounded values.
bool ageBetween(const MatchInput& in, const UserRecord& r) {
    // The year is the last two characters of the field: 07-12-54 gives 54. Characters that are not
    // digits go through readNumber inside twoCharacterNumber.
    const std::int16_t born = roundToInt16(twoCharacterNumber(lastChars(birthdateText(r), 2)));
    // The subtraction is done in int and cut back to 16 bits by the cast. With todayYear 91 and
    // born 54 the age is 37; with todayYear 5 it is -49, which matches only a range reaching that
    // low.
    const auto age = static_cast<std::int16_t>(in.todayYear - born);
    // Both limits belong to the range, and a low age above the high one matches nobody.
    // RecordMatcher has already rounded the limits to 16 bits, the same width as the age.
    return in.lowAge <= age && age <= in.highAge;
}

// The first log-on date is on or after the date typed (MM-DD-YY): the years,
// then the months, then the days, each pair compared as text.
bool loggedOnSince(const MatchInput& in, const UserRecord& r) {
    // The folded copy needs a name: f is a view into it, and a view of a temporary would dangle in
    // the comparison below.
    const std::string first = upperCase(firstLogonText(r));
    const std::string_view f = first;
    const std::string_view v = in.answer;
    // Each pair is tested on its own and all three must hold: characters 3 and 4 are the day, the
    // first two the month. With 01-15-91 typed, 02-20-92 passes, but 03-10-92 is turned down
    // because its day, 10, comes before 15. An empty answer passes every record, since an empty
    // text is not after anything.
    return notAfter(lastChars(v, 2), lastChars(f, 2)) && notAfter(middleChars(v, 3, 2), middleChars(f, 3, 2)) &&
           notAfter(firstChars(v, 2), firstChars(f, 2));
}

using In = const MatchInput&;
using Rec = const UserRecord&;

// A new search goes in at the position of its number, with kSearchTypeCount raised to match. A row
// without a prompt asks no question, because searchAnswerCount and askSearchCriteria test for an
// empty one. The places in braces must be names that headingPlace knows. A rule that reads
// in.today or in.todayYear needs readsToday set, as RecordMatcher fills those two only then. The
// lambdas capture nothing, so whatever a rule needs has to arrive through the MatchInput or the
// record.
constexpr std::array<SearchTypeRow, kSearchTypeCount> kSearchTypes = {{
    {
        .type = SearchType::browse,
        .menuLabel = "Browse Records",
        .exportName = "browse",
        .exportHelp = "every user",
        .heading = "Browse Records ({level})",
        .levelInHeading = true,
        .matches = [](In, Rec) { return true; },
    },
    {
        .type = SearchType::fullName,
        .menuLabel = "by Full Name",
        .exportName = "full-name",
        .exportValues = "NAME",
        .exportHelp = "the log-on name is NAME",
        .firstPrompt = "Enter Users Full Name :",
        .heading = "Users Full Name {answer}",
        .matches = [](In in, Rec r) { return foldedEquals(logonNameText(r), in.answer); },
    },
    {
        .type = SearchType::firstName,
        .menuLabel = "by First Name",
        .exportName = "first-name",
        .exportValues = "TEXT",
        .exportHelp = "the log-on name begins with TEXT",
        .firstPrompt = "Enter Users First Name :",
        .heading = "Users First Name {answer}",
        .matches =
            [](In in, Rec r) {
                // Cuts the name to the answer's length and compares: JO finds JOHN SMITH. An
                // answer over 31 characters matches nobody, and an empty one matches every record,
                // since both sides are then empty.
                return in.answer.size() <= 31 &&
                       foldedEquals(firstChars(logonNameText(r), in.answer.size()), in.answer);
            },
    },
    {
        .type = SearchType::lastName,
        .menuLabel = "by Last Name",
        .exportName = "last-name",
        .exportValues = "TEXT",
        .exportHelp = "the log-on name ends with TEXT",
        .firstPrompt = "Enter Users Last Name :",
        .heading = "Users Last Name {answer}",
        .matches =
            [](In in, Rec r) {
                // The same test from the other end of the name, so it does not look for a word
                // boundary: SON finds ANN JOHNSON. An empty answer again matches every record.
                return in.answer.size() <= 31 && foldedEquals(lastChars(logonNameText(r), in.answer.size()), in.answer);
            },
    },
    {
        .type = SearchType::lastLogonDate,
        .menuLabel = "by Last Log Date",
        .exportName = "last-logon-date",
        .exportValues = "MM-DD-YY",
        .exportHelp = "the last log-on begins with the date (or a beginning of it)",
        .firstPrompt = "Enter Last Log-On Date (MM-DD-YY) ie: 12-03-90 :",
        .heading = "Users Last Log-On Date: {answer}",
        .matches =
            [](In in, Rec r) {
                // A partial date works because the field is cut to the answer's length: 12 finds
                // every last log-on in December, 12-03 those of one day in whatever year. An
                // answer longer than the field matches nothing.
                return foldedEquals(firstChars(pstringView(r, field::lastLogon), in.answer.size()), in.answer);
            },
    },
    {
        .type = SearchType::birthdate,
        .menuLabel = "by Birthdate",
        .exportName = "birthdate",
        .exportValues = "MM-DD-YY",
        .exportHelp = "the birth date begins with the date (or a beginning of it)",
        .firstPrompt = "Enter Users Birthdate (MM-DD-YY) ie: 07-12-54 :",
        .heading = "Users Birthdate: {answer}",
        .matches = [](In in, Rec r) { return foldedEquals(firstChars(birthdateText(r), in.answer.size()), in.answer); },
    },
    {
        .type = SearchType::passwordFailures,
        .menuLabel = "by x or more Failed PWs",
        .exportName = "password-failures",
        .exportValues = "X",
        .exportHelp = "X or more failed passwords",
        .firstPrompt = "Search for x or more Password Failures - Enter Value of x :",
        .heading = "Users with{number} or more Password Failures",
        .numericAnswers = true,
        .matches = [](In in, Rec r) { return passwordFailures(r) >= in.number; },
    },
    {
        .type = SearchType::uploads,
        .menuLabel = "by x or more Uploads",
        .exportName = "uploads",
        .exportValues = "X",
        .exportHelp = "X or more uploads",
        .firstPrompt = "Search for x or more Uploads - Enter Value of x :",
        .heading = "Users Who Uploaded{number} or more Files",
        .numericAnswers = true,
        .matches = [](In in, Rec r) { return uploads(r) >= in.number; },
    },
    {
        .type = SearchType::downloads,
        .menuLabel = "by x or more Downloads",
        .exportName = "downloads",
        .exportValues = "X",
        .exportHelp = "X or more downloads",
        .firstPrompt = "Search for x or more Downloads - Enter Value of x :",
        .heading = "Users Who Downloaded{number} or more Files",
        .numericAnswers = true,
        .matches = [](In in, Rec r) { return downloads(r) >= in.number; },
    },
    {
        .type = SearchType::moreUploads,
        .menuLabel = "by U/Ls more than D/Ls",
        .exportName = "more-uploads-than-downloads",
        .exportHelp = "more uploads than downloads",
        .heading = "Users with more Uploads than Downloads",
        .matches = [](In, Rec r) { return uploads(r) > downloads(r); },
    },
    {
        .type = SearchType::moreDownloads,
        .menuLabel = "by D/Ls more than U/Ls",
        .exportName = "more-downloads-than-uploads",
        .exportHelp = "more downloads than uploads",
        .heading = "Users with more Downloads than Uploads",
        .matches = [](In, Rec r) { return uploads(r) < downloads(r); },
    },
    {
        .type = SearchType::phoneNumber,
        .menuLabel = "by Telephone Number",
        .exportName = "phone",
        .exportValues = "XXX-XXX-XXXX",
        .exportHelp = "the phone number is XXX-XXX-XXXX",
        .firstPrompt = "Enter Users Phone Number (XXX-XXX-XXXX) ie: 555-555-5555 :",
        .heading = "Users Phone Number {answer}",
        .matches = [](In in, Rec r) { return foldedEquals(phoneText(r), in.answer); },
    },
    {
        .type = SearchType::lockedOut,
        .menuLabel = "by Locked Out",
        .exportName = "locked-out",
        .exportHelp = "locked out",
        .heading = "Users Locked Out",
        .matches = [](In, Rec r) { return lockedOut(r); },
    },
    {
        .type = SearchType::markedDeleted,
        .menuLabel = "by Marked Deleted",
        .exportName = "marked-deleted",
        .exportHelp = "marked to be deleted",
        .heading = "Users Marked for Deletion",
        .matches = [](In, Rec r) { return markedDelete(r); },
    },
    {
        .type = SearchType::improperLogoff,
        .menuLabel = "by Improper Last Offs",
        .exportName = "improper-logoff",
        .exportHelp = "the last call ended without a proper log-off",
        .heading = "Users Who Logged-Off Improperly Last Call",
        .matches = [](In, Rec r) { return improperLogoff(r); },
    },
    {
        .type = SearchType::timesOnRange,
        .menuLabel = "by x Range of Times on",
        .exportName = "times-on-range",
        .exportValues = "LOW HIGH",
        .exportHelp = "LOW to HIGH calls",
        .firstPrompt = "Enter x Low  Number of Times On :",
        .secondPrompt = "Enter x High Number of Times On :",
        .heading = "Range from{number} to{number2} Times On",
        .numericAnswers = true,
        .matches = [](In in, Rec r) { return in.number <= timesOn(r) && timesOn(r) <= in.secondNumber; },
    },
    {
        .type = SearchType::birthdaysThisMonth,
        .menuLabel = "by Birthdays this Month",
        .exportName = "birthdays-this-month",
        .exportHelp = "the birthday falls in this month",
        .heading = "Users with a Birthday this month: {month}",
        .readsToday = true,
        .matches = [](In in, Rec r) { return foldedEquals(firstChars(birthdateText(r), 2), firstChars(in.today, 2)); },
    },
    {
        .type = SearchType::firstLogonDate,
        .menuLabel = "by Original Log-On Date",
        .exportName = "first-logon-date",
        .exportValues = "MM-DD-YY",
        .exportHelp = "the first log-on was on the date",
        .firstPrompt = "Enter Original Log-on Date (MM-DD-YY) ie: 01-11-91 :",
        .heading = "User Original Log-On Date of {answer}",
        .matches = [](In in, Rec r) { return foldedEquals(firstLogonText(r), in.answer); },
    },
    {
        .type = SearchType::uploadsAndDownloads,
        .menuLabel = "by x U/Ls x or more D/Ls",
        .exportName = "uploads-and-downloads",
        .exportValues = "X Y",
        .exportHelp = "exactly X uploads and Y or more downloads",
        .firstPrompt = "Enter x Value for Uploads ie: Uploads=x :",
        .secondPrompt = "Enter x Value for Downloads ie: Downloads=x (or more) :",
        .heading = "{number} Uploads and{number2} or more Downloads",
        .numericAnswers = true,
        .matches = [](In in, Rec r) { return uploads(r) == in.number && downloads(r) >= in.secondNumber; },
    },
    {
        .type = SearchType::location,
        .menuLabel = "by Location-Address",
        .exportName = "location",
        .exportValues = "TEXT",
        .exportHelp = "the location begins with TEXT",
        .firstPrompt = "Enter Location (Address) ie: Quillbury : ",
        .heading = "Users Location: {answer}",
        .matches =
            [](In in, Rec r) {
                // The view is used twice, for the length and for the comparison. An answer longer
                // than the stored location is turned down at once; an empty one matches every
                // record.
                const std::string_view place = pstringView(r, field::location);
                return in.answer.size() <= place.size() && foldedEquals(firstChars(place, in.answer.size()), in.answer);
            },
    },
    {
        .type = SearchType::userNumber,
        .menuLabel = "By User Number",
        .exportName = "user-number",
        .exportValues = "N",
        .exportHelp = "user number N (the record's place in the file)",
        .firstPrompt = "Enter User Number :",
        .heading = "User ID Number: {answer}",
        .numericAnswers = true,
        .matches = [](In in, Rec) { return in.userNumber == in.number; },
    },
    {
        .type = SearchType::phonePrefix,
        .menuLabel = "by Phone PreFix",
        .exportName = "phone-prefix",
        .exportValues = "XXX",
        .exportHelp = "the phone prefix (characters 5 to 7) is XXX",
        .firstPrompt = "Enter User Phone Prefix (XXX) ie: 555 :",
        .heading = "User Phone Prefix: {answer}",
        .matches = [](In in, Rec r) { return foldedEquals(middleChars(phoneText(r), 4, 3), in.answer); },
    },
    {
        .type = SearchType::areaCode,
        .menuLabel = "by Phone Area Code",
        .exportName = "area-code",
        .exportValues = "XXX",
        .exportHelp = "the phone begins with XXX, compared as given (not folded)",
        .firstPrompt = "Enter User Phone Area Code (XXX) ie: 555 :",
        .heading = "User Phone Area Code: {answer}",
        .answerAsTyped = true,
        .matches = [](In in, Rec r) { return foldedEquals(firstChars(phoneText(r), 3), in.answer); },
    },
    {
        .type = SearchType::approximateAges,
        .menuLabel = "by Approximate Ages",
        .exportName = "age-range",
        .exportValues = "LOW HIGH",
        .exportHelp = "aged LOW to HIGH by the two-digit years",
        .firstPrompt = "Enter Low  Age Search Value x :",
        .secondPrompt = "Enter High Age Search Value x :",
        .heading = "Users Between Ages:{number} and{number2}",
        .readsToday = true,
        .numericAnswers = true,
        .matches = ageBetween,
    },
    {
        .type = SearchType::logonsSince,
        .menuLabel = "by x Orig. Log Date on..",
        .exportName = "first-logon-from",
        .exportValues = "MM-DD-YY",
        .exportHelp = "the first log-on's year, day and month each at least the date's",
        .firstPrompt = "Enter Starting Date (MM-DD-YY) ie: 01-15-91: ",
        .heading = "Log-Ons from {answer} On...",
        .matches = loggedOnSince,
    },
}};

// Row n holds search n, which is also its menu entry.
constexpr bool rowsInOrder() {
    // Runs at compile time. Search numbers start at 1 and array positions at 0, hence i + 1. The
    // test for a missing rule lets RecordMatcher call matches without checking the pointer for
    // each record.
    for (std::size_t i = 0; i < kSearchTypes.size(); ++i) {
        if (static_cast<std::size_t>(kSearchTypes[i].type) != i + 1 || kSearchTypes[i].matches == nullptr) {
            return false;
        }
    }
    return true;
}
// findSearchType depends on this: a row out of place would silently run another search's rule, so
// it stops the build instead.
static_assert(rowsInOrder(), "each search stands in the row of its number and has a rule");

}  // namespace

// Reads the year digits of dates, once per record in the age search. One or two plain digits are
// worked out directly, 54 as 5 * 10 + 4, without building a string.
double twoCharacterNumber(std::string_view text) {
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (text.size() == 2 && digit(text[0]) && digit(text[1])) {
        return (text[0] - '0') * 10 + (text[1] - '0');
    }
    if (text.size() == 1 && digit(text[0])) {
        return text[0] - '0';
    }
    // What is left, such as an empty text, a blank or a sign before a digit, takes the slower way
    // through a folded copy and gets whatever value readNumber gives it.
    return readNumber(upperCase(text));
}

// The table is a constant with static lifetime, so references and row pointers handed out from
// here stay valid for the whole run.
const std::array<SearchTypeRow, kSearchTypeCount>& searchTypes() { return kSearchTypes; }

const SearchTypeRow* findSearchType(SearchType type) {
    const auto number = static_cast<int>(type);
    // An enum variable can hold a number that no enumerator has, so the range is tested before it
    // becomes an index: 1 gives row 0 and 25 gives row 24. Callers must expect nullptr;
    // RecordMatcher then matches nothing and searchHeading returns an empty heading.
    if (number < 1 || number > kSearchTypeCount) {
        return nullptr;
    }
    return &kSearchTypes[static_cast<std::size_t>(number - 1)];
}

// Compares whole names, case included, so "phone" does not find "phone-prefix". The first hit wins
// and rowsInOrder does not look at names, so a new row that repeats an export name could not be
// reached through this lookup.
const SearchTypeRow* findExportName(std::string_view name) {
    const auto found = std::find_if(kSearchTypes.begin(), kSearchTypes.end(),
                                    [&](const SearchTypeRow& row) { return row.exportName == name; });
    return found == kSearchTypes.end() ? nullptr : &*found;
}

}  // namespace brelquin
