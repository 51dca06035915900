// The record used across the output tests: user 12, JOHN DOE of ANYTOWN,
// shown as match 3 on 03-02-1991.
#pragma once

#include "state/program_state.h"
#include "tools/userfile_gen.h"
#include "userfile/search_types.h"
#include "userfile/user_record.h"

namespace brelquin::test {

inline UserRecord sampleRecord() {
    UserFields u;  // the builder's plain user, but for these fields
    u.location = "ANYTOWN, USA";
    u.password = "";
    u.lastLogon = "03-02-91";
    u.phone = "000-000-0000";
    u.improperLogoff = 1;
    u.downloadsToday = 2;
    u.downloadBytesToday = 45056;
    return buildRecord(u);
}

// The state of a search while the sample record is the third match.
inline ProgramState sampleState() {
    ProgramState state;
    setOptionDefaults(state);
    state.colorMode = true;
    state.heading = "Log-on Name = JOHN DOE";
    state.searchType = SearchType::fullName;
    state.userNumber = 12;
    state.matchCount = 3;
    state.reportFileName = "REPORT.TXT";
    return state;
}

}  // namespace brelquin::test
