// The 25 searches, one row each: everything the program knows about a search
// (its menu label, what it asks, its heading, how it treats the answers and
// the rule a record must pass) stands in its row of searchTypes(). A search is
// added or changed in its row alone.
//
// Contents:
//   SearchType         the searches, numbered as their menu entries 1 to 25
//   MatchInput         what a match rule reads besides the record
//   MatchRule          a record passes the search or not
//   SearchTypeRow      one search: label, readable name, prompts, heading form, flags, rule
//   searchTypes        the 25 rows in menu order
//   findSearchType     the row of a search, or nullptr outside 1 to 25
//   findExportName     the row of a search by its export name, or nullptr
//   twoCharacterNumber a year or month text of a record read as a number, quickly
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "state/program_state.h"
#include "userfile/user_record.h"

namespace brelquin {

// ProgramState holds the search by the declaration in state/program_state.h.
enum class SearchType : std::int16_t {
    browse = 1,
    fullName,
    firstName,
    lastName,
    lastLogonDate,
    birthdate,
    passwordFailures,
    uploads,
    downloads,
    moreUploads,
    moreDownloads,
    phoneNumber,
    lockedOut,
    markedDeleted,
    improperLogoff,
    timesOnRange,
    birthdaysThisMonth,
    firstLogonDate,
    uploadsAndDownloads,
    location,
    userNumber,
    phonePrefix,
    areaCode,
    approximateAges,
    logonsSince,
};

inline constexpr int kSearchTypeCount = 25;

// The answers of a search and what is read from them once per scan, and the
// record's place in the file and today's date, which change as the scan runs.
struct MatchInput {
    std::string_view answer;  // the first answer as kept (upper case but for the area code)
    double number = 0;        // the first answer read as a number
    double secondNumber = 0;  // the second answer read as a number
    std::int32_t userNumber = 0;
    std::string_view today;      // "MM-DD-YYYY"; set only for searches with readsToday
    std::int16_t todayYear = 0;  // the last two digits of today's year, read as a number
    std::int16_t lowAge = 0;     // the two answers read as numbers, rounded to 16 bits
    std::int16_t highAge = 0;
};

using MatchRule = bool (*)(const MatchInput& input, const UserRecord& record);

struct SearchTypeRow {
    SearchType type{};
    std::string_view menuLabel{};
    // The search on the export's command line: its name ("last-name"), its
    // values as the help shows them ("TEXT", "LOW HIGH"; empty: none) and
    // one line of help.
    std::string_view exportName{};
    std::string_view exportValues{};
    std::string_view exportHelp{};
    std::string_view firstPrompt{};   // empty: the search asks nothing
    std::string_view secondPrompt{};  // empty: one answer only
    // The heading, with these places filled in:
    //   {answer}   the first answer as kept
    //   {number}   the first answer as a heading number (" 3", "-2.5")
    //   {number2}  the second answer as a heading number
    //   {month}    the first two characters of today's date
    //   {level}    "All Records" or "Level N Users" for the selected level
    std::string_view heading{};
    bool answerAsTyped = false;   // the answers are kept as typed, not folded to upper case
    bool readsToday = false;      // the rule reads today's date
    bool levelInHeading = false;  // the heading names the level itself: report headings add none
    bool numericAnswers = false;  // the answers are read as numbers
    MatchRule matches = nullptr;
};

const std::array<SearchTypeRow, kSearchTypeCount>& searchTypes();

// The row of the search; nullptr for a value outside 1 to 25.
const SearchTypeRow* findSearchType(SearchType type);

// The row whose exportName is the name; nullptr when there is none.
const SearchTypeRow* findExportName(std::string_view name);

// readNumber of a text of at most two characters, without its cost for the
// usual one or two digits.
double twoCharacterNumber(std::string_view text);

}  // namespace brelquin
