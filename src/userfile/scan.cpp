#include "userfile/scan.h"

#include <cerrno>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "console/devices.h"
#include "console/numbers.h"
#include "userfile/user_file.h"

namespace brelquin {

namespace {

constexpr const char* kMissingUserFile = "Can not find VEDMORA.DAT file, ending program...";

// ---- Text rules. Field texts are compared folded to upper case, one byte at
// a time, so that no record costs an allocation.

char fold(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// U(text) equals value.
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

// readNumber of a text of at most two characters, without its cost for the
// usual one or two digits.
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

// The system date as rules 17 and 24 see it. Reading the clock for every
// record costs more than reading the record, so during a scan the text (and
// the year read from it) is kept for a few milliseconds: a record is then
// judged by the date of at most that long before it was read, which is no
// different from reading the clock just before the record. Time passes in
// bulk only inside the match handler (the pause, the verify bar, a printer
// that waits), so the date is read again after every match. A scan that runs
// across midnight therefore judges the records after midnight by the new
// date, as a read per record would.
class Today {
public:
    explicit Today(Clock& clock) : clock_(clock) {}
    const std::string& date() {
        const auto now = std::chrono::steady_clock::now();
        if (!valid_ || now - readAt_ > kKeepFor) {
            date_ = clock_.dateText();
            year_ = roundToInt16(twoCharacterNumber(lastChars(date_, 2)));
            readAt_ = now;
            valid_ = true;
        }
        return date_;
    }
    // N(last 2 characters of the date), rounded to 16 bits.
    std::int16_t year() {
        date();
        return year_;
    }
    void forget() { valid_ = false; }

private:
    static constexpr std::chrono::milliseconds kKeepFor{5};
    Clock& clock_;
    std::string date_;
    std::int16_t year_ = 0;
    std::chrono::steady_clock::time_point readAt_{};
    bool valid_ = false;
};

// ---- The criterion of one scan: the answers and the numbers read from them
// are the same for every record, so they are worked out once.
struct Criterion {
    std::int16_t searchType = 0;
    std::int16_t selectedLevel = 0;
    std::string_view v;
    double n = 0;   // N(V)
    double n2 = 0;  // N(V2)
};

Criterion criterionOf(const ProgramState& state) {
    Criterion c;
    c.searchType = state.searchType;
    c.selectedLevel = state.selectedLevel;
    c.v = state.searchValue;
    c.n = readNumber(state.searchValue);
    c.n2 = readNumber(state.searchValue2);
    return c;
}

bool matches(const Criterion& c, Today& today, const UserRecord& r, std::int32_t userNumber) {
    // The level filter: equality of the two 16-bit values.
    if (c.selectedLevel != 0 && securityLevel(r) != c.selectedLevel) {
        return false;
    }
    const std::string_view v = c.v;
    switch (c.searchType) {
        case 1: return true;
        case 2: return foldedEquals(pstringView(r, field::logonName), v);
        case 3: {
            const std::string_view name = pstringView(r, field::logonName);
            return v.size() <= 31 && foldedEquals(firstChars(name, v.size()), v);
        }
        case 4: {
            const std::string_view name = pstringView(r, field::logonName);
            return v.size() <= 31 && foldedEquals(lastChars(name, v.size()), v);
        }
        case 5: return foldedEquals(firstChars(pstringView(r, field::lastLogon), v.size()), v);
        case 6: return foldedEquals(firstChars(pstringView(r, field::birthdate), v.size()), v);
        case 7: return passwordFailures(r) >= c.n;
        case 8: return uploads(r) >= c.n;
        case 9: return downloads(r) >= c.n;
        case 10: return uploads(r) > downloads(r);
        case 11: return uploads(r) < downloads(r);
        case 12: return foldedEquals(pstringView(r, field::phone), v);
        case 13: return lockedOut(r);
        case 14: return markedDelete(r);
        case 15: return improperLogoff(r);
        case 16: return c.n <= timesOn(r) && timesOn(r) <= c.n2;
        case 17: {
            return foldedEquals(firstChars(pstringView(r, field::birthdate), 2), firstChars(today.date(), 2));
        }
        case 18: return foldedEquals(pstringView(r, field::firstLogon), v);
        case 19: return uploads(r) == c.n && downloads(r) >= c.n2;
        case 20: {
            const std::string_view place = pstringView(r, field::location);
            return v.size() <= place.size() && foldedEquals(firstChars(place, v.size()), v);
        }
        case 21: return userNumber == c.n;
        case 22: return foldedEquals(middleChars(pstringView(r, field::phone), 4, 3), v);
        case 23: return foldedEquals(firstChars(pstringView(r, field::phone), 3), v);
        case 24: {
            // Two-digit years, no century: 16-bit arithmetic on the rounded values.
            const std::int16_t born = roundToInt16(twoCharacterNumber(lastChars(pstringView(r, field::birthdate), 2)));
            const auto age = static_cast<std::int16_t>(today.year() - born);
            return roundToInt16(c.n) <= age && age <= roundToInt16(c.n2);
        }
        case 25: {
            const std::string first = upperCase(pstringView(r, field::firstLogon));
            const std::string_view f = first;
            return notAfter(lastChars(v, 2), lastChars(f, 2)) && notAfter(middleChars(v, 3, 2), middleChars(f, 3, 2)) &&
                   notAfter(firstChars(v, 2), firstChars(f, 2));
        }
        default: return false;
    }
}

bool escapePressed(const ProgramState& state) { return state.lastKey.size() == 1 && state.lastKey[0] == kEscape; }

}  // namespace

struct RecordMatcher::Impl {
    Impl(const ProgramState& state, Clock& clock) : v(state.searchValue), criterion(criterionOf(state)), today(clock) {
        criterion.v = v;
    }
    std::string v;
    Criterion criterion;
    Today today;
};

RecordMatcher::RecordMatcher(const ProgramState& state, Clock& clock) : impl_(std::make_unique<Impl>(state, clock)) {}
RecordMatcher::~RecordMatcher() = default;
RecordMatcher::RecordMatcher(RecordMatcher&&) noexcept = default;
RecordMatcher& RecordMatcher::operator=(RecordMatcher&&) noexcept = default;

bool RecordMatcher::matches(const UserRecord& record, std::int32_t userNumber) {
    return brelquin::matches(impl_->criterion, impl_->today, record, userNumber);
}

void RecordMatcher::timeHasPassed() { impl_->today.forget(); }

bool matchesCriterion(const ProgramState& state, Clock& clock, const UserRecord& record, std::int32_t userNumber) {
    return RecordMatcher(state, clock).matches(record, userNumber);
}

void scanUserFile(ProgramState& state, Console& console, MatchHandler& handler) {
    state.lastKey.clear();
    state.matchCount = 0;
    state.reportLineCount = 0;
    handler.scanStarted();

    if (fileExists(kUserFileName) == 0) {
        fatalEnd(console, kMissingUserFile);
    }
    {
        // The file the existence test found, whatever its case on disk: with
        // names of other case beside it (possible only where case counts),
        // looking up "vedmora.dat" could open another file than the one found.
        const std::optional<std::string> name = resolveWorkingName(kUserFileName);
        if (!name) {
            // Gone between the test and the open.
            failureEnd(kUserFileName, ENOENT);
        }
        UserFileReader file(*name);
        // The search is fixed for the whole scan (the handler may change the
        // heading, never the search), so its criterion is worked out once.
        RecordMatcher matcher(state, console.clock());
        UserRecord record;
        state.userNumber = 1;
        while (!escapePressed(state) && file.readRecord(record)) {
            if (matcher.matches(record, state.userNumber)) {
                ++state.matchCount;
                handler.recordMatched(record);
                matcher.timeHasPassed();
            }
            ++state.userNumber;
        }
        console.clearWindow();
    }
    handler.scanEnded();
}

}  // namespace brelquin
