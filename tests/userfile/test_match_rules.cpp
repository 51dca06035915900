// The level filter and the 25 match rules, one table of records and answers
// with the verdict each must give.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "console/scripted_console.h"
#include "tools/userfile_gen.h"
#include "userfile/scan.h"
#include "userfile/search_types.h"

namespace brelquin {
namespace {

// Checks matchesCriterion against a table in which each row holds a search type, up to two
// answers, a change to a user record and the verdict expected. For each row the test starts from
// the builder's default fields, applies the change, packs the fields with buildRecord, fills a new
// ProgramState and a clock with a set date, and calls matchesCriterion once. Rows share no state,
// so their order has no effect on the verdicts. They are filled in by position: the members must
// keep their order, and a row that needs a late member must also spell out those before it.
struct RuleCase {
    // Printed by the operator below when a case fails. It is free text, not part of the test's
    // name, so it may hold blanks and punctuation and need not be unique.
    const char* what;
    // A plain number and not a SearchType, so that the table can also hold 0 and 26, which lie
    // outside the rules.
    int searchType;
    // Goes into the state exactly as written here. Rows that match on letters give capitals
    // because the record's side is folded; under type 23 the answer abc matches neither abc nor
    // ABC in the record, while ABC matches abc. A hex escape in such a literal runs on for as long
    // as hex digits follow it.
    std::string answer;
    // The upper bound for types 16 and 24, and the least number of downloads for type 19. Rows of
    // the other types leave it empty.
    std::string answer2;
    // The test calls this for every row without checking it, and an empty std::function would
    // throw std::bad_function_call. A row that changes nothing therefore passes nothing().
    std::function<void(UserFields&)> edit;  // the record, from the builder's defaults
    // The last member without a default. A row that left it out would still compile and would
    // expect false, so write it even when false is meant.
    bool matches;
    // What type 21 compares with the answer. It has 32 bits because one row uses 40000, which is
    // past the 32767 a signed 16-bit number can hold. Rows that set a level or a date have to
    // repeat the 1 here to reach those members.
    std::int32_t userNumber = 1;
    // The default 0 switches the level filter off, so a row that leaves it alone tests its rule by
    // itself. With any other value the record's securityLevel must be equal to it, or the verdict
    // is false whatever the rule says.
    int selectedLevel = 0;
    // Month, day and four-digit year. Type 17 takes the month from it: the default's 03 matches a
    // birthdate of 03-15-60 but not 04-15-60. Type 24 takes the last two digits of the year: 91 -
    // 61 gives age 30, while 26 - 54 gives -28, because no century is added. Changing the default
    // would upset the type 17 rows that rely on it.
    std::string date = "03-02-1991";
};

// GoogleTest finds this by argument-dependent lookup when it prints a failing parameter, so it has
// to stay in the namespace of RuleCase. Without it the report would show the bytes of the object
// instead of the type and the description.
std::ostream& operator<<(std::ostream& out, const RuleCase& c) {
    return out << "type " << c.searchType << ": " << c.what;
}

// Builds the edit for rows of types 2 to 4, which differ only in the log-on name. The other fields
// keep the builder's defaults.
auto name(std::string n) {
    // The closure holds its own copy of the name. It is kept in the table and runs long after
    // name() has returned, so a captured reference would dangle.
    return [n](UserFields& u) { u.logonName = n; };
}
// For rows that test the builder's defaults as they are. Their verdicts depend on those values: a
// phone of 555-123-4567, a birthdate of 07-04-60, a first log-on of 01-15-91 and a last log-on
// that begins with 03-02-91. If a default changes in the builder, these rows have to change with
// it.
auto nothing() {
    return [](UserFields&) {};
}

// Has no members because each case makes all it needs in the test body; it exists to tie TEST_P to
// the row type.
class MatchRules : public ::testing::TestWithParam<RuleCase> {};

TEST_P(MatchRules, Decide) {
    const RuleCase& c = GetParam();
    UserFields u;
    // Has to run before buildRecord, since the record is made from the fields as they stand at
    // that moment.
    c.edit(u);
    // The rule is given the packed record, not the fields, so each row also covers how a value is
    // stored and read back, such as a level of -1 as the bytes FF FF or 255 password failures.
    const UserRecord record = buildRecord(u);
    ProgramState state;
    // The cast also passes on 0 and 26, for which the rows expect no match and not an error.
    state.searchType = static_cast<SearchType>(c.searchType);
    state.searchValue = c.answer;
    state.searchValue2 = c.answer2;
    // The level is compared as a signed 16-bit value, so -1 here equals a stored FF FF. A level in
    // the table has to fit in that range to arrive unchanged.
    state.selectedLevel = static_cast<std::int16_t>(c.selectedLevel);
    FixedClock clock;
    // With the date fixed, the birthday and age rows give the same verdict on whatever day the
    // tests run.
    clock.date = c.date;
    // The user number is passed beside the record because it is a position in the file; no edit
    // can set it.
    EXPECT_EQ(matchesCriterion(state, clock, record, c.userNumber), c.matches);
}

// No name generator is given, so GoogleTest numbers the cases from 0 and a row put in the middle
// renumbers those after it. Many rows sit on either side of a boundary. For type 24 with the year
// 91, a birth year of 71 gives age 20, and the bounds 20.5 and 20.5 both round to 20, so it
// matches; a birth year of 70 gives 21, which is below 21.5 rounded to 22, so it does not.
INSTANTIATE_TEST_SUITE_P(
    Rules, MatchRules,
    ::testing::Values(
        // Level filter: equality of the two 16-bit values; 0 lets all through.
        RuleCase{"level 0 lets any level through", 1, "", "", [](UserFields& u) { u.securityLevel = -1; }, true},
        RuleCase{"level 10 lets 10 through", 1, "", "", [](UserFields& u) { u.securityLevel = 10; }, true, 1, 10},
        RuleCase{"level 10 stops 20", 1, "", "", [](UserFields& u) { u.securityLevel = 20; }, false, 1, 10},
        RuleCase{"level -1 lets FF FF through", 1, "", "", [](UserFields& u) { u.securityLevel = -1; }, true, 1, -1},
        RuleCase{"the filter comes before the rule", 13, "", "",
                 [](UserFields& u) {
                     // This alone satisfies type 13, so without the level filter the verdict would
                     // be true.
                     u.lockedOut = 1;
                     // Differs from the selected level 10, which leaves the filter as the only
                     // reason for false.
                     u.securityLevel = 5;
                 },
                 false, 1, 10},

        // 2: the whole name, folded.
        RuleCase{"full name folded", 2, "JOHN SMITH", "", name("John Smith"), true},
        RuleCase{"full name with a trailing blank", 2, "JOHN SMITH", "", name("John Smith "), false},
        RuleCase{"full name with two blanks", 2, "JOHN SMITH", "", name("John  Smith"), false},
        RuleCase{"high letters are not folded", 2, "JOS\x82", "", name("jos\x90"), false},
        RuleCase{"high letters equal as stored", 2, "JOS\x82", "", name("jos\x82"), true},
        RuleCase{"empty answer, empty name", 2, "", "", name(""), true},

        // 3: the beginning of the name.
        RuleCase{"first name JOHN of John Smith", 3, "JOHN", "", name("John Smith"), true},
        RuleCase{"first name JOHN of Johnny Walker", 3, "JOHN", "", name("Johnny Walker"), true},
        RuleCase{"first name JOHN of Bob Johnson", 3, "JOHN", "", name("Bob Johnson"), false},
        RuleCase{"first name: empty answer matches all", 3, "", "", name("Ann Brown"), true},
        RuleCase{"first name: answer longer than the name", 3, "ANN BROWNE", "", name("Ann Brown"), false},
        RuleCase{"first name: answer of 30 equal to the name", 3, std::string(30, 'A'), "", name(std::string(30, 'a')), true},
        RuleCase{"first name: answer of 32 turned down", 3, std::string(32, 'A'), "", name(std::string(30, 'A')), false},

        // 4: the end of the name.
        RuleCase{"last name SMITH of John Smith", 4, "SMITH", "", name("John Smith"), true},
        RuleCase{"last name SMITH of Jane Goldsmith", 4, "SMITH", "", name("Jane Goldsmith"), true},
        RuleCase{"last name SMITH of Smith Jones", 4, "SMITH", "", name("Smith Jones"), false},
        RuleCase{"last name: empty answer matches all", 4, "", "", name(""), true},
        RuleCase{"last name: answer longer than the name", 4, "XJOHN SMITH", "", name("John Smith"), false},
        RuleCase{"last name: answer of 31 turned down", 4, std::string(31, 'A'), "", name(std::string(30, 'A')), false},

        // 5 and 6: the beginning of a date text.
        RuleCase{"last log-on date", 5, "03-02-91", "", nothing(), true},
        RuleCase{"last log-on month only", 5, "03", "", nothing(), true},
        RuleCase{"last log-on other date", 5, "03-02-90", "", nothing(), false},
        RuleCase{"last log-on: answer longer than the text", 5, "03-02-91 13:05:09", "", nothing(), false},
        RuleCase{"last log-on: empty V", 5, "", "", [](UserFields& u) { u.lastLogon = ""; }, true},
        RuleCase{"birthdate", 6, "07-04-60", "", nothing(), true},
        RuleCase{"birthdate prefix 07-0", 6, "07-0", "", nothing(), true},
        RuleCase{"birthdate other", 6, "07-04-61", "", nothing(), false},
        RuleCase{"birthdate: answer longer than 8", 6, "07-04-601", "", nothing(), false},

        // 7, 8, 9: at least the answer as a number, in double precision.
        RuleCase{"3 failures, answer 3", 7, "3", "", [](UserFields& u) { u.passwordFailures = 3; }, true},
        RuleCase{"2 failures, answer 3", 7, "3", "", [](UserFields& u) { u.passwordFailures = 2; }, false},
        RuleCase{"255 failures read as 255", 7, "255", "", [](UserFields& u) { u.passwordFailures = 255; }, true},
        RuleCase{"V abc reads as 0", 7, "ABC", "", [](UserFields& u) { u.passwordFailures = 0; }, true},
        RuleCase{"empty answer reads as 0", 7, "", "", [](UserFields& u) { u.passwordFailures = 0; }, true},
        RuleCase{"3 uploads, answer 2.5", 8, "2.5", "", [](UserFields& u) { u.uploads = 3; }, true},
        RuleCase{"2 uploads, answer 2.5", 8, "2.5", "", [](UserFields& u) { u.uploads = 2; }, false},
        RuleCase{"-1 uploads, answer 0", 8, "0", "", [](UserFields& u) { u.uploads = -1; }, false},
        RuleCase{"-1 uploads, answer -1", 8, "-1", "", [](UserFields& u) { u.uploads = -1; }, true},
        RuleCase{"largest uploads, answer &H7FFFFFFF", 8, "&H7FFFFFFF", "", [](UserFields& u) { u.uploads = 2147483647; },
                 true},
        RuleCase{"downloads 25, answer 25.000001", 9, "25.000001", "", [](UserFields& u) { u.downloads = 25; }, false},
        RuleCase{"downloads 25, answer 1E1", 9, "1E1", "", [](UserFields& u) { u.downloads = 25; }, true},

        // 10 and 11: uploads against downloads.
        RuleCase{"more uploads", 10, "", "",
                 [](UserFields& u) {
                     // One more than the downloads, the smallest lead that counts.
                     u.uploads = 5;
                     u.downloads = 4;
                 },
                 true},
        RuleCase{"equal is not more", 10, "", "",
                 [](UserFields& u) {
                     // Equal counts show that the comparison is strict; "at least" would match
                     // here.
                     u.uploads = 5;
                     u.downloads = 5;
                 },
                 false},
        RuleCase{"signed: -1 is fewer", 10, "", "",
                 [](UserFields& u) {
                     // Read as unsigned, -1 would be 4294967295 and would beat 0 downloads. The
                     // verdict false holds only for a signed comparison.
                     u.uploads = -1;
                     u.downloads = 0;
                 },
                 false},
        RuleCase{"more downloads", 11, "", "",
                 [](UserFields& u) {
                     // The same counts as in the signed row of type 10, with the opposite verdict:
                     // 0 downloads are more than -1 uploads.
                     u.uploads = -1;
                     u.downloads = 0;
                 },
                 true},
        RuleCase{"equal is not more downloads", 11, "", "",
                 [](UserFields& u) {
                     // Type 11 is strict as well, so a user with equal counts is found by neither
                     // type 10 nor type 11.
                     u.uploads = 7;
                     u.downloads = 7;
                 },
                 false},

        // 12: the phone, whole.
        RuleCase{"phone equal", 12, "555-123-4567", "", nothing(), true},
        RuleCase{"phone prefix only", 12, "555-123", "", nothing(), false},
        RuleCase{"phone letters folded", 12, "555-CALL-NOW", "", [](UserFields& u) { u.phone = "555-call-now"; }, true},

        // 13, 14, 15: flags, zero or not.
        RuleCase{"locked out 1", 13, "", "", [](UserFields& u) { u.lockedOut = 1; }, true},
        RuleCase{"locked out 255", 13, "", "", [](UserFields& u) { u.lockedOut = 255; }, true},
        RuleCase{"not locked out", 13, "", "", [](UserFields& u) { u.lockedOut = 0; }, false},
        RuleCase{"marked for deletion 2", 14, "", "", [](UserFields& u) { u.markedDelete = 2; }, true},
        RuleCase{"not marked for deletion", 14, "", "", [](UserFields& u) { u.markedDelete = 0; }, false},
        RuleCase{"improper log-off", 15, "", "", [](UserFields& u) { u.improperLogoff = 1; }, true},
        RuleCase{"proper log-off", 15, "", "", [](UserFields& u) { u.improperLogoff = 0; }, false},

        // 16: the answer as a number <= timesOn <= the second answer as a number.
        RuleCase{"5 times on in 5 to 5", 16, "5", "5", [](UserFields& u) { u.timesOn = 5; }, true},
        RuleCase{"6 times on in 5 to 5", 16, "5", "5", [](UserFields& u) { u.timesOn = 6; }, false},
        RuleCase{"5 times on in 4.5 to 5.5", 16, "4.5", "5.5", [](UserFields& u) { u.timesOn = 5; }, true},
        RuleCase{"5 times on in 5.5 to 6", 16, "5.5", "6", [](UserFields& u) { u.timesOn = 5; }, false},
        RuleCase{"low above high matches nothing", 16, "10", "1", [](UserFields& u) { u.timesOn = 5; }, false},
        RuleCase{"-32768 times on, answer -40000", 16, "-40000", "0", [](UserFields& u) { u.timesOn = -32768; }, true},

        // 17: the birthday month against the system date.
        RuleCase{"birthday this month", 17, "", "", [](UserFields& u) { u.birthdate = "03-15-60"; }, true},
        RuleCase{"birthday another month", 17, "", "", [](UserFields& u) { u.birthdate = "04-15-60"; }, false},
        RuleCase{"birthday in December", 17, "", "", [](UserFields& u) { u.birthdate = "12-01-70"; }, true, 1, 0,
                 "12-31-2026"},
        RuleCase{"a birthdate of one character", 17, "", "", [](UserFields& u) { u.birthdate = "0"; }, false},
        RuleCase{"an empty birthdate", 17, "", "", [](UserFields& u) { u.birthdate = ""; }, false},

        // 18: the first log-on date, whole.
        RuleCase{"first log-on equal", 18, "01-15-91", "", nothing(), true},
        RuleCase{"first log-on prefix only", 18, "01-15", "", nothing(), false},

        // 19: uploads = the answer as a number and downloads >= the second answer as a number.
        RuleCase{"5 uploads, 10 downloads", 19, "5", "10",
                 [](UserFields& u) {
                     // Both counts equal their answers: the uploads must be exactly 5, and 10
                     // downloads just reach the minimum.
                     u.uploads = 5;
                     u.downloads = 10;
                 },
                 true},
        RuleCase{"6 uploads", 19, "5", "10",
                 [](UserFields& u) {
                     // One above the answer fails, unlike under type 8, where the answer is a
                     // minimum. The downloads still qualify, so the uploads decide.
                     u.uploads = 6;
                     u.downloads = 10;
                 },
                 false},
        RuleCase{"9 downloads", 19, "5", "10",
                 [](UserFields& u) {
                     u.uploads = 5;
                     // One below the minimum of 10, while the uploads match; both conditions have
                     // to hold.
                     u.downloads = 9;
                 },
                 false},
        RuleCase{"uploads never equal 5.5", 19, "5.5", "0",
                 [](UserFields& u) {
                     // The answer keeps its fraction. Cut to a whole 5 it would match, since 9
                     // downloads are above the minimum of 0.
                     u.uploads = 5;
                     u.downloads = 9;
                 },
                 false},

        // 20: the beginning of the location.
        RuleCase{"location prefix", 20, "QUILL", "", [](UserFields& u) { u.location = "Quillbury"; }, true},
        RuleCase{"location whole", 20, "QUILLBURY", "", [](UserFields& u) { u.location = "Quillbury"; }, true},
        RuleCase{"location longer V", 20, "QUILLBURY,", "", [](UserFields& u) { u.location = "Quillbury"; }, false},
        RuleCase{"location empty V", 20, "", "", [](UserFields& u) { u.location = ""; }, true},
        RuleCase{"location elsewhere", 20, "BURY", "", [](UserFields& u) { u.location = "Quillbury"; }, false},

        // 21: the position in the file.
        RuleCase{"user 3, answer 3", 21, "3", "", nothing(), true, 3},
        RuleCase{"user 4, answer 3", 21, "3", "", nothing(), false, 4},
        RuleCase{"user 3, answer 3.0", 21, "3.0", "", nothing(), true, 3},
        RuleCase{"user 3, answer 2.5", 21, "2.5", "", nothing(), false, 3},
        RuleCase{"V abc matches no user", 21, "ABC", "", nothing(), false, 1},
        RuleCase{"user 40000", 21, "40000", "", nothing(), true, 40000},
        RuleCase{"user 3 of another level", 21, "3", "", [](UserFields& u) { u.securityLevel = 20; }, false, 3, 10},
        RuleCase{"user 3 of the level", 21, "3", "", [](UserFields& u) { u.securityLevel = 10; }, true, 3, 10},

        // 22: characters 5 to 7 of the phone.
        RuleCase{"prefix 123", 22, "123", "", nothing(), true},
        RuleCase{"prefix 555 is the area code", 22, "555", "", nothing(), false},
        RuleCase{"prefix of a short phone", 22, "12", "", [](UserFields& u) { u.phone = "555-12"; }, true},
        RuleCase{"prefix of a 4-character phone", 22, "", "", [](UserFields& u) { u.phone = "555-"; }, true},
        RuleCase{"prefix of an empty phone", 22, "123", "", [](UserFields& u) { u.phone = ""; }, false},

        // 23: the first 3 characters of the folded phone, answer as typed.
        RuleCase{"area code 555", 23, "555", "", nothing(), true},
        RuleCase{"area code 212", 23, "212", "", nothing(), false},
        RuleCase{"area code abc never matches abc", 23, "abc", "", [](UserFields& u) { u.phone = "abc-123-4567"; },
                 false},
        RuleCase{"area code abc never matches ABC", 23, "abc", "", [](UserFields& u) { u.phone = "ABC-123-4567"; },
                 false},
        RuleCase{"area code ABC matches abc", 23, "ABC", "", [](UserFields& u) { u.phone = "abc-123-4567"; }, true},
        RuleCase{"area code of a short phone", 23, "55", "", [](UserFields& u) { u.phone = "55"; }, true},

        // 24: age = year - birth year, two digits each, no century.
        RuleCase{"age 30 in 20 to 40", 24, "20", "40", [](UserFields& u) { u.birthdate = "07-12-61"; }, true, 1, 0,
                 "03-02-1991"},
        RuleCase{"age 20 at the low end", 24, "20", "40", [](UserFields& u) { u.birthdate = "07-12-71"; }, true, 1, 0,
                 "03-02-1991"},
        RuleCase{"age 41 above", 24, "20", "40", [](UserFields& u) { u.birthdate = "07-12-50"; }, false, 1, 0,
                 "03-02-1991"},
        RuleCase{"across the century: 26 - 54 = -28", 24, "20", "40", [](UserFields& u) { u.birthdate = "07-12-54"; },
                 false, 1, 0, "03-02-2026"},
        RuleCase{"across the century: -28 in -30 to -20", 24, "-30", "-20",
                 [](UserFields& u) { u.birthdate = "07-12-54"; }, true, 1, 0, "03-02-2026"},
        RuleCase{"born in 00, year 26", 24, "26", "26", [](UserFields& u) { u.birthdate = "01-01-00"; }, true, 1, 0,
                 "03-02-2026"},
        RuleCase{"bounds rounded half to even: 20.5 is 20", 24, "20.5", "20.5",
                 [](UserFields& u) { u.birthdate = "07-12-71"; }, true, 1, 0, "03-02-1991"},
        RuleCase{"bounds rounded half to even: 21.5 is 22", 24, "21.5", "40",
                 [](UserFields& u) { u.birthdate = "07-12-70"; }, false, 1, 0, "03-02-1991"},
        RuleCase{"bounds held to 16 bits", 24, "-99999", "99999", [](UserFields& u) { u.birthdate = "07-12-54"; },
                 true, 1, 0, "03-02-2026"},
        RuleCase{"a birthdate without a year reads as 0", 24, "91", "91", [](UserFields& u) { u.birthdate = "07-12-XX"; },
                 true, 1, 0, "03-02-1991"},

        // 25: three two-character pieces of answer, each at most the same piece.
        RuleCase{"12-20-91 from 01-15-91", 25, "01-15-91", "", [](UserFields& u) { u.firstLogon = "12-20-91"; }, true},
        RuleCase{"02-10-92 from 01-15-91: day 10 below 15", 25, "01-15-91", "",
                 [](UserFields& u) { u.firstLogon = "02-10-92"; }, false},
        RuleCase{"the same date", 25, "01-15-91", "", [](UserFields& u) { u.firstLogon = "01-15-91"; }, true},
        RuleCase{"year below", 25, "01-15-91", "", [](UserFields& u) { u.firstLogon = "12-20-90"; }, false},
        RuleCase{"month below", 25, "02-15-91", "", [](UserFields& u) { u.firstLogon = "01-20-91"; }, false},
        RuleCase{"not a whole-date order: 01-15-00 before 01-15-91", 25, "01-15-91", "",
                 [](UserFields& u) { u.firstLogon = "01-15-00"; }, false},
        RuleCase{"empty answer matches all", 25, "", "", [](UserFields& u) { u.firstLogon = ""; }, true},
        RuleCase{"empty first log-on and a V", 25, "01-15-91", "", [](UserFields& u) { u.firstLogon = ""; }, false},
        RuleCase{"a shorter piece is the smaller: answer 1", 25, "1", "", [](UserFields& u) { u.firstLogon = "10-10-10"; },
                 true},
        RuleCase{"bytes above 127 compare as unsigned", 25, "01-15-91", "",
                 [](UserFields& u) { u.firstLogon = "\x81\x81-\x81\x81-\x81\x81"; }, true},

        // Outside 1 to 25: nothing matches.
        RuleCase{"search type 0", 0, "", "", nothing(), false},
        RuleCase{"search type 26", 26, "", "", nothing(), false}));

}  // namespace
}  // namespace brelquin
