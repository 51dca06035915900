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
    if (text.size() != value.size()) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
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
std::string_view lastChars(std::string_view text, std::size_t n) {
    return text.size() <= n ? text : text.substr(text.size() - n);
}
std::string_view middleChars(std::string_view text, std::size_t from, std::size_t n) {
    return from >= text.size() ? std::string_view() : text.substr(from, n);
}

// Text order: bytes compared as unsigned values; a text that is the
// beginning of the other is the smaller.
bool notAfter(std::string_view a, std::string_view b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const auto x = static_cast<unsigned char>(a[i]);
        const auto y = static_cast<unsigned char>(b[i]);
        if (x != y) {
            return x < y;
        }
    }
    return a.size() <= b.size();
}

std::string_view logonNameText(const UserRecord& r) { return pstringView(r, field::logonName); }
std::string_view birthdateText(const UserRecord& r) { return pstringView(r, field::birthdate); }
std::string_view phoneText(const UserRecord& r) { return pstringView(r, field::phone); }
std::string_view firstLogonText(const UserRecord& r) { return pstringView(r, field::firstLogon); }

// Two-digit years, no century: 16-bit arithmetic on the rounded values.
bool ageBetween(const MatchInput& in, const UserRecord& r) {
    const std::int16_t born = roundToInt16(twoCharacterNumber(lastChars(birthdateText(r), 2)));
    const auto age = static_cast<std::int16_t>(in.todayYear - born);
    return in.lowAge <= age && age <= in.highAge;
}

// The first log-on date is on or after the date typed (MM-DD-YY): the years,
// then the months, then the days, each pair compared as text.
bool loggedOnSince(const MatchInput& in, const UserRecord& r) {
    const std::string first = upperCase(firstLogonText(r));
    const std::string_view f = first;
    const std::string_view v = in.answer;
    return notAfter(lastChars(v, 2), lastChars(f, 2)) && notAfter(middleChars(v, 3, 2), middleChars(f, 3, 2)) &&
           notAfter(firstChars(v, 2), firstChars(f, 2));
}

using In = const MatchInput&;
using Rec = const UserRecord&;

constexpr std::array<SearchTypeRow, kSearchTypeCount> kSearchTypes = {{
    {SearchType::browse, "Browse Records", "browse", "", "every user", "", "", "Browse Records ({level})", false, false, true, false,
     [](In, Rec) { return true; }},
    {SearchType::fullName, "by Full Name", "full-name", "NAME", "the log-on name is NAME", "Enter Users Full Name :", "", "Users Full Name {answer}",
     false, false, false, false, [](In in, Rec r) { return foldedEquals(logonNameText(r), in.answer); }},
    {SearchType::firstName, "by First Name", "first-name", "TEXT", "the log-on name begins with TEXT", "Enter Users First Name :", "",
     "Users First Name {answer}", false, false, false, false,
     [](In in, Rec r) {
         return in.answer.size() <= 31 && foldedEquals(firstChars(logonNameText(r), in.answer.size()), in.answer);
     }},
    {SearchType::lastName, "by Last Name", "last-name", "TEXT", "the log-on name ends with TEXT", "Enter Users Last Name :", "", "Users Last Name {answer}",
     false, false, false, false,
     [](In in, Rec r) {
         return in.answer.size() <= 31 && foldedEquals(lastChars(logonNameText(r), in.answer.size()), in.answer);
     }},
    {SearchType::lastLogonDate, "by Last Log Date", "last-logon-date", "MM-DD-YY", "the last log-on begins with the date (or a beginning of it)",
     "Enter Last Log-On Date (MM-DD-YY) ie: 12-03-90 :", "", "Users Last Log-On Date: {answer}", false, false, false, false,
     [](In in, Rec r) {
         return foldedEquals(firstChars(pstringView(r, field::lastLogon), in.answer.size()), in.answer);
     }},
    {SearchType::birthdate, "by Birthdate", "birthdate", "MM-DD-YY", "the birth date begins with the date (or a beginning of it)", "Enter Users Birthdate (MM-DD-YY) ie: 07-12-54 :", "",
     "Users Birthdate: {answer}", false, false, false, false,
     [](In in, Rec r) { return foldedEquals(firstChars(birthdateText(r), in.answer.size()), in.answer); }},
    {SearchType::passwordFailures, "by x or more Failed PWs", "password-failures", "X", "X or more failed passwords",
     "Search for x or more Password Failures - Enter Value of x :", "",
     "Users with{number} or more Password Failures", false, false, false, true,
     [](In in, Rec r) { return passwordFailures(r) >= in.number; }},
    {SearchType::uploads, "by x or more Uploads", "uploads", "X", "X or more uploads",
     "Search for x or more Uploads - Enter Value of x :", "", "Users Who Uploaded{number} or more Files", false,
     false, false, true, [](In in, Rec r) { return uploads(r) >= in.number; }},
    {SearchType::downloads, "by x or more Downloads", "downloads", "X", "X or more downloads",
     "Search for x or more Downloads - Enter Value of x :", "", "Users Who Downloaded{number} or more Files", false,
     false, false, true, [](In in, Rec r) { return downloads(r) >= in.number; }},
    {SearchType::moreUploads, "by U/Ls more than D/Ls", "more-uploads-than-downloads", "", "more uploads than downloads", "", "",
     "Users with more Uploads than Downloads", false, false, false, false,
     [](In, Rec r) { return uploads(r) > downloads(r); }},
    {SearchType::moreDownloads, "by D/Ls more than U/Ls", "more-downloads-than-uploads", "", "more downloads than uploads", "", "",
     "Users with more Downloads than Uploads", false, false, false, false,
     [](In, Rec r) { return uploads(r) < downloads(r); }},
    {SearchType::phoneNumber, "by Telephone Number", "phone", "XXX-XXX-XXXX", "the phone number is XXX-XXX-XXXX",
     "Enter Users Phone Number (XXX-XXX-XXXX) ie: 555-555-5555 :", "", "Users Phone Number {answer}", false, false,
     false, false, [](In in, Rec r) { return foldedEquals(phoneText(r), in.answer); }},
    {SearchType::lockedOut, "by Locked Out", "locked-out", "", "locked out", "", "", "Users Locked Out", false, false, false, false,
     [](In, Rec r) { return lockedOut(r); }},
    {SearchType::markedDeleted, "by Marked Deleted", "marked-deleted", "", "marked to be deleted", "", "", "Users Marked for Deletion", false,
     false, false, false, [](In, Rec r) { return markedDelete(r); }},
    {SearchType::improperLogoff, "by Improper Last Offs", "improper-logoff", "", "the last call ended without a proper log-off", "", "",
     "Users Who Logged-Off Improperly Last Call", false, false, false, false,
     [](In, Rec r) { return improperLogoff(r); }},
    {SearchType::timesOnRange, "by x Range of Times on", "times-on-range", "LOW HIGH", "LOW to HIGH calls", "Enter x Low  Number of Times On :",
     "Enter x High Number of Times On :", "Range from{number} to{number2} Times On", false, false, false, true,
     [](In in, Rec r) { return in.number <= timesOn(r) && timesOn(r) <= in.secondNumber; }},
    {SearchType::birthdaysThisMonth, "by Birthdays this Month", "birthdays-this-month", "", "the birthday falls in this month", "", "",
     "Users with a Birthday this month: {month}", false, true, false, false,
     [](In in, Rec r) { return foldedEquals(firstChars(birthdateText(r), 2), firstChars(in.today, 2)); }},
    {SearchType::firstLogonDate, "by Original Log-On Date", "first-logon-date", "MM-DD-YY", "the first log-on was on the date",
     "Enter Original Log-on Date (MM-DD-YY) ie: 01-11-91 :", "", "User Original Log-On Date of {answer}", false,
     false, false, false, [](In in, Rec r) { return foldedEquals(firstLogonText(r), in.answer); }},
    {SearchType::uploadsAndDownloads, "by x U/Ls x or more D/Ls", "uploads-and-downloads", "X Y", "exactly X uploads and Y or more downloads",
     "Enter x Value for Uploads ie: Uploads=x :", "Enter x Value for Downloads ie: Downloads=x (or more) :",
     "{number} Uploads and{number2} or more Downloads", false, false, false, true,
     [](In in, Rec r) { return uploads(r) == in.number && downloads(r) >= in.secondNumber; }},
    {SearchType::location, "by Location-Address", "location", "TEXT", "the location begins with TEXT", "Enter Location (Address) ie: Quillbury : ",
     "", "Users Location: {answer}", false, false, false, false,
     [](In in, Rec r) {
         const std::string_view place = pstringView(r, field::location);
         return in.answer.size() <= place.size() && foldedEquals(firstChars(place, in.answer.size()), in.answer);
     }},
    {SearchType::userNumber, "By User Number", "user-number", "N", "user number N (the record's place in the file)", "Enter User Number :", "", "User ID Number: {answer}",
     false, false, false, true, [](In in, Rec) { return in.userNumber == in.number; }},
    {SearchType::phonePrefix, "by Phone PreFix", "phone-prefix", "XXX", "the phone prefix (characters 5 to 7) is XXX", "Enter User Phone Prefix (XXX) ie: 555 :", "",
     "User Phone Prefix: {answer}", false, false, false, false,
     [](In in, Rec r) { return foldedEquals(middleChars(phoneText(r), 4, 3), in.answer); }},
    {SearchType::areaCode, "by Phone Area Code", "area-code", "XXX", "the phone begins with XXX, compared as given (not folded)", "Enter User Phone Area Code (XXX) ie: 555 :", "",
     "User Phone Area Code: {answer}", true, false, false, false,
     [](In in, Rec r) { return foldedEquals(firstChars(phoneText(r), 3), in.answer); }},
    {SearchType::approximateAges, "by Approximate Ages", "age-range", "LOW HIGH", "aged LOW to HIGH by the two-digit years", "Enter Low  Age Search Value x :",
     "Enter High Age Search Value x :", "Users Between Ages:{number} and{number2}", false, true, false, true, ageBetween},
    {SearchType::logonsSince, "by x Orig. Log Date on..", "first-logon-from", "MM-DD-YY", "the first log-on's year, day and month each at least the date's",
     "Enter Starting Date (MM-DD-YY) ie: 01-15-91: ", "", "Log-Ons from {answer} On...", false, false, false, false,
     loggedOnSince},
}};

// Row n holds search n, which is also its menu entry.
constexpr bool rowsInOrder() {
    for (std::size_t i = 0; i < kSearchTypes.size(); ++i) {
        if (static_cast<std::size_t>(kSearchTypes[i].type) != i + 1 || kSearchTypes[i].matches == nullptr) {
            return false;
        }
    }
    return true;
}
static_assert(rowsInOrder(), "each search stands in the row of its number and has a rule");

}  // namespace

double twoCharacterNumber(std::string_view text) {
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (text.size() == 2 && digit(text[0]) && digit(text[1])) {
        return (text[0] - '0') * 10 + (text[1] - '0');
    }
    if (text.size() == 1 && digit(text[0])) {
        return text[0] - '0';
    }
    return readNumber(upperCase(text));
}

const std::array<SearchTypeRow, kSearchTypeCount>& searchTypes() { return kSearchTypes; }

const SearchTypeRow* findSearchType(SearchType type) {
    const auto number = static_cast<int>(type);
    if (number < 1 || number > kSearchTypeCount) {
        return nullptr;
    }
    return &kSearchTypes[static_cast<std::size_t>(number - 1)];
}

const SearchTypeRow* findExportName(std::string_view name) {
    const auto found = std::find_if(kSearchTypes.begin(), kSearchTypes.end(),
                                    [&](const SearchTypeRow& row) { return row.exportName == name; });
    return found == kSearchTypes.end() ? nullptr : &*found;
}

}  // namespace brelquin
