#include "userfile/scan.h"

#include <cerrno>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "console/devices.h"
#include "console/numbers.h"
#include "console/termination.h"
#include "userfile/search_types.h"
#include "userfile/user_file.h"

namespace brelquin {

namespace {

constexpr const char* kMissingUserFile = "Can not find VEDMORA.DAT file, ending program...";

// The system date as the searches that read it see it. Reading the clock
// for every record would cost more than reading the record, so during a scan
// the text (and the year read from it) is read once and kept for the next
// kUsesPerRead records that ask for it: even at the speed of a cached file
// that is well under a millisecond, and a record judged by the date of that
// long before it was read is no different from one judged by the date read
// just before it. Time passes in bulk only where the match handler waits for
// the operator (the pause, the verify bar, the printer prompt), so the date
// is read again after a match that waited. A scan that runs across midnight
// therefore judges the records after midnight by the new date, as a read
// per record would.
class Today {
public:
    explicit Today(Clock& clock) : clock_(clock) {}
    const std::string& date() {
        if (usesLeft_ == 0) {
            date_ = clock_.dateText();
            const std::string_view yearDigits = std::string_view(date_).substr(date_.size() < 2 ? 0 : date_.size() - 2);
            year_ = roundToInt16(twoCharacterNumber(yearDigits));
            usesLeft_ = kUsesPerRead;
        }
        --usesLeft_;
        return date_;
    }
    // The last two characters of the date read as a number, rounded to 16 bits.
    std::int16_t year() {
        date();
        return year_;
    }
    void forget() { usesLeft_ = 0; }

private:
    static constexpr int kUsesPerRead = 4096;
    Clock& clock_;
    std::string date_;
    std::int16_t year_ = 0;
    int usesLeft_ = 0;
};

bool escapePressed(const ProgramState& state) { return state.lastKey.size() == 1 && state.lastKey[0] == kEscape; }

}  // namespace

// The search's row, and what its rule reads of the answers, which is the
// same for every record and so worked out once.
struct RecordMatcher::Impl {
    Impl(const ProgramState& state, Clock& clock)
        : search(findSearchType(state.searchType)), selectedLevel(state.selectedLevel), answer(state.searchValue),
          today(clock) {
        input.answer = answer;
        input.number = readNumber(state.searchValue);
        input.secondNumber = readNumber(state.searchValue2);
        input.lowAge = roundToInt16(input.number);
        input.highAge = roundToInt16(input.secondNumber);
    }
    const SearchTypeRow* search;  // nullptr for a type outside 1 to 25: nothing matches
    std::int16_t selectedLevel;
    std::string answer;
    MatchInput input;
    Today today;
};

RecordMatcher::RecordMatcher(const ProgramState& state, Clock& clock) : impl_(std::make_unique<Impl>(state, clock)) {}
RecordMatcher::~RecordMatcher() = default;
RecordMatcher::RecordMatcher(RecordMatcher&&) noexcept = default;
RecordMatcher& RecordMatcher::operator=(RecordMatcher&&) noexcept = default;

bool RecordMatcher::matches(const UserRecord& record, std::int32_t userNumber) {
    Impl& m = *impl_;
    // The level filter: equality of the two 16-bit values.
    if (m.search == nullptr || (m.selectedLevel != 0 && securityLevel(record) != m.selectedLevel)) {
        return false;
    }
    m.input.userNumber = userNumber;
    if (m.search->readsToday) {
        m.input.today = m.today.date();
        m.input.todayYear = m.today.year();
    }
    return m.search->matches(m.input, record);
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
        fatalEnd(console, kMissingUserFile, 0, whyNotARegularFile(kUserFileName));
    }
    {
        // The user file found at start-up, whatever its case on disk: no
        // file of the program can take its place (reports and logs of its
        // name in any case are refused).
        const std::optional<std::string> name = userFileLocation();
        if (!name) {
            // Gone between the test and the open.
            failureEnd(kUserFileName, ENOENT);
        }
        UserFileReader file(*name);
        file.beforeReuse([&handler] { handler.recordsReused(); });
        // The search is fixed for the whole scan (the handler may change the
        // heading, never the search), so its criterion is worked out once.
        RecordMatcher matcher(state, console.clock());
        std::uint64_t keyWaits = console.keyWaits();
        state.userNumber = 1;
        while (!escapePressed(state)) {
            // A scan that shows nothing still ends soon after SIGTERM or
            // SIGHUP; the flag is cheap to read, a few hundred records apart.
            if ((state.userNumber & 0xFF) == 0) throwIfTerminating();
            const UserRecord* record = file.next();
            if (record == nullptr) {
                break;
            }
            if (matcher.matches(*record, state.userNumber)) {
                ++state.matchCount;
                handler.recordMatched(*record);
                if (console.keyWaits() != keyWaits) {
                    keyWaits = console.keyWaits();
                    matcher.timeHasPassed();
                }
            }
            ++state.userNumber;
        }
        console.clearWindow();
    }
    handler.scanEnded();
}

}  // namespace brelquin
