// The scan of the user file: one pass from the first record to the last,
// the level filter, the 25 match rules, and the match handler that is told
// when the scan starts, of every match, and when it ends.
//
// Contents:
//   MatchHandler        scanStarted, recordMatched, scanEnded
//   RecordMatcher       level filter and match rule of one search, applied record by record
//   matchesCriterion    level filter and match rule of searchType, for one record
//   scanUserFile        the scan
#pragma once

#include <cstdint>
#include <memory>

#include "console/console.h"
#include "console/file_guard.h"
#include "state/program_state.h"
#include "userfile/user_record.h"

namespace brelquin {

class MatchHandler {
public:
    virtual ~MatchHandler() = default;
    // Once, after the counters are reset and before the user file is looked for.
    virtual void scanStarted() = 0;
    // Once for every match, after matchCount counts it. The record stays
    // where it is until recordsReused is called.
    virtual void recordMatched(const UserRecord& record) = 0;
    // Before the records handed out so far change or go (the reader's block
    // is read again, or the file is closed): a handler that kept a reference
    // to one copies what it needs.
    virtual void recordsReused() {}
    // Once, after the text window is cleared and the user file closed.
    virtual void scanEnded() = 0;
};

// The level filter and the match rule of state.searchType with the answers
// state.searchValue and state.searchValue2 as the criteria left them, taken
// when made (the numbers read from the answers are worked out once). The
// system date (the birthday and age searches) is read from the clock and kept a few
// milliseconds; after a wait the caller says that time has passed.
class RecordMatcher {
public:
    RecordMatcher(const ProgramState& state, Clock& clock);
    ~RecordMatcher();
    RecordMatcher(RecordMatcher&&) noexcept;
    RecordMatcher& operator=(RecordMatcher&&) noexcept;

    // True when the record, the userNumber-th of the file, passes.
    bool matches(const UserRecord& record, std::int32_t userNumber);
    void timeHasPassed();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// True when the record passes the level filter and the match rule of
// state.searchType (nothing matches a type outside 1 to 25). Reads the
// system date (the birthday and age searches) from the clock at every call; changes nothing.
bool matchesCriterion(const ProgramState& state, Clock& clock, const UserRecord& record, std::int32_t userNumber);

// One search over VEDMORA.DAT, read in large blocks (one reused buffer), to
// the end of the file (a trailing piece shorter than a record is never
// examined) or until lastKey holds Escape after a match. A missing user file
// ends the program through fatalEnd after scanStarted; one that cannot be
// opened or read (a directory, a FIFO, no permission, a read error) ends it
// through failureEnd with the file's name and the reason. The user file is
// opened read-only, never written, and closed on every way out.
void scanUserFile(ProgramState& state, Console& console, MatchHandler& handler);

}  // namespace brelquin
