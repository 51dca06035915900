/*
 * Pairs the name of each exported field with a function that reads it from a user record, and
 * hands the pairs out as one table. A reader takes the record and the user number and returns a
 * FieldValue, built by number, flag or text. Templates make the readers for the plain cases, so a
 * row needs just a name and a field, while the user number and the password length have their own
 * lambdas.
 */
#include "export/export_fields.h"

#include <array>

namespace brelquin {

namespace {

FieldValue number(std::int64_t value) { return {FieldKind::number, value, {}}; }
FieldValue flag(bool value) { return {FieldKind::flag, value ? 1 : 0, {}}; }
// The value holds a view of the record's bytes and no copy, so it must be used before the record
// is replaced.
FieldValue text(const UserRecord& r, PStringField f) { return {FieldKind::text, 0, pstringView(r, f)}; }

// Each reader is the record's own field reader; the user number is the
// record's place in the file.
template <PStringField F>
FieldValue textOf(const UserRecord& r, std::int32_t) {
    return text(r, F);
}
// The record's reader function is itself the template argument, so one template serves integers of
// different widths, widened to 64 bits by number. The user number stays unnamed: it is there to
// give the readers one signature.
template <auto Reader>
FieldValue numberOf(const UserRecord& r, std::int32_t) {
    return number(Reader(r));
}
template <auto Reader>
FieldValue flagOf(const UserRecord& r, std::int32_t) {
    return flag(Reader(r));
}

// The size is written out, so a 34th row fails to compile, but a removed row would leave a blank
// entry at the end unless the 33 is lowered too.
const std::array<ExportField, 33> kFields{{
    {"userNumber", [](const UserRecord&, std::int32_t userNumber) { return number(userNumber); }},
    {"logonName", textOf<field::logonName>},
    {"location", textOf<field::location>},
    // The password itself is never written anywhere.
    {"passwordLength",
     [](const UserRecord& r, std::int32_t) {
         return number(static_cast<std::int64_t>(pstringView(r, field::password).size()));
     }},
    {"lastLogon", textOf<field::lastLogon>},
    {"phone", textOf<field::phone>},
    {"birthdate", textOf<field::birthdate>},
    {"securityLevel", numberOf<securityLevel>},
    {"uploads", numberOf<uploads>},
    {"downloads", numberOf<downloads>},
    {"uploadKTotal", numberOf<uploadKTotal>},
    {"downloadKTotal", numberOf<downloadKTotal>},
    {"timesOn", numberOf<timesOn>},
    {"timeLeft", numberOf<timeLeft>},
    {"lastMsgConf", numberOf<lastMsgConf>},
    {"fileArea", numberOf<fileArea>},
    {"protocol", numberOf<protocol>},
    {"firstLogon", textOf<field::firstLogon>},
    {"subscription", numberOf<subscription>},
    {"purgeOk", flagOf<purgeOk>},
    {"improperLogoff", flagOf<improperLogoff>},
    {"morePrompt", flagOf<morePrompt>},
    {"expertMode", flagOf<expertMode>},
    {"lockedOut", flagOf<lockedOut>},
    {"markedDelete", flagOf<markedDelete>},
    {"lineLength", numberOf<lineLength>},
    {"pageLength", numberOf<pageLength>},
    {"timesOnToday", numberOf<timesOnToday>},
    {"passwordFailures", numberOf<passwordFailures>},
    {"downloadsToday", numberOf<downloadsToday>},
    {"colorSetting", numberOf<colorSetting>},
    {"downloadBytesToday", numberOf<downloadBytesToday>},
    {"lastNewFileCheck", textOf<field::lastNewFileCheck>},
}};

}  // namespace

std::span<const ExportField> exportFields() { return kFields; }

}  // namespace brelquin
