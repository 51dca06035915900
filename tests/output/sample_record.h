// The record used across the output tests: user 12, JOHN DOE of ANYTOWN,
// shown as match 3 on 03-02-1991.
#pragma once

#include "state/program_state.h"
#include "userfile/user_record.h"
#include "userfile/search_types.h"

namespace brelquin::test {

inline UserRecord sampleRecord() {
    UserRecord r;
    setPString(r, field::logonName, "JOHN DOE");
    setPString(r, field::location, "ANYTOWN, USA");
    setPString(r, field::password, "");
    setPString(r, field::lastLogon, "03-02-91");
    setPString(r, field::phone, "000-000-0000");
    setPString(r, field::birthdate, "07-04-60");
    setInt16(r, field::securityLevel, 10);
    setInt32(r, field::uploads, 3);
    setInt32(r, field::downloads, 25);
    setInt32(r, field::uploadKTotal, 120);
    setInt32(r, field::downloadKTotal, 980);
    setInt16(r, field::timesOn, 57);
    setInt16(r, field::timeLeft, 45);
    setInt16(r, field::lastMsgConf, 0);
    setInt16(r, field::fileArea, 1);
    setInt16(r, field::protocol, 2);
    setPString(r, field::firstLogon, "01-15-91");
    setInt32(r, field::subscription, 0);
    setByte(r, field::purgeOk, 0);
    setByte(r, field::improperLogoff, 1);
    setByte(r, field::morePrompt, 1);
    setByte(r, field::expertMode, 0);
    setByte(r, field::lockedOut, 0);
    setByte(r, field::markedDelete, 0);
    setByte(r, field::lineLength, 80);
    setByte(r, field::pageLength, 24);
    setByte(r, field::timesOnToday, 1);
    setByte(r, field::passwordFailures, 0);
    setByte(r, field::downloadsToday, 2);
    setByte(r, field::colorSetting, 1);
    setInt32(r, field::downloadBytesToday, 45056);
    setPString(r, field::lastNewFileCheck, "03-01-91");
    return r;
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
