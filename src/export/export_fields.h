// The fields of an exported user, in the order of the output: the user
// number first, then every field of the record in the record's order, the
// password as its length only.
//
// Contents:
//   FieldKind      number, flag or text, as the output writes it
//   FieldEncoding  how a field is read from the record
//   ExportField    a field's name, encoding and place in the record
//   kExportFields  the 33 fields
//   FieldValue     one field of one record, read: fieldValue
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "userfile/user_record.h"

namespace brelquin {

enum class FieldKind { number, flag, text };

enum class FieldEncoding : std::uint8_t {
    userNumber,      // the record's place in the file
    text,            // a PString
    passwordLength,  // the length of the password's text, never the text
    int16,
    int32,
    uint8,
    flag,
};

struct ExportField {
    std::string_view name;
    FieldEncoding encoding;
    PStringField at;  // the offset (and for texts the capacity) in the record
};

constexpr ExportField exportText(std::string_view name, PStringField f) { return {name, FieldEncoding::text, f}; }
constexpr ExportField exportNumber(std::string_view name, FieldEncoding encoding, std::size_t offset) {
    return {name, encoding, {offset, 0}};
}

inline constexpr std::array<ExportField, 33> kExportFields{{
    {"userNumber", FieldEncoding::userNumber, {}},
    exportText("logonName", field::logonName),
    exportText("location", field::location),
    {"passwordLength", FieldEncoding::passwordLength, field::password},
    exportText("lastLogon", field::lastLogon),
    exportText("phone", field::phone),
    exportText("birthdate", field::birthdate),
    exportNumber("securityLevel", FieldEncoding::int16, field::securityLevel),
    exportNumber("uploads", FieldEncoding::int32, field::uploads),
    exportNumber("downloads", FieldEncoding::int32, field::downloads),
    exportNumber("uploadKTotal", FieldEncoding::int32, field::uploadKTotal),
    exportNumber("downloadKTotal", FieldEncoding::int32, field::downloadKTotal),
    exportNumber("timesOn", FieldEncoding::int16, field::timesOn),
    exportNumber("timeLeft", FieldEncoding::int16, field::timeLeft),
    exportNumber("lastMsgConf", FieldEncoding::int16, field::lastMsgConf),
    exportNumber("fileArea", FieldEncoding::int16, field::fileArea),
    exportNumber("protocol", FieldEncoding::int16, field::protocol),
    exportText("firstLogon", field::firstLogon),
    exportNumber("subscription", FieldEncoding::int32, field::subscription),
    exportNumber("purgeOk", FieldEncoding::flag, field::purgeOk),
    exportNumber("improperLogoff", FieldEncoding::flag, field::improperLogoff),
    exportNumber("morePrompt", FieldEncoding::flag, field::morePrompt),
    exportNumber("expertMode", FieldEncoding::flag, field::expertMode),
    exportNumber("lockedOut", FieldEncoding::flag, field::lockedOut),
    exportNumber("markedDelete", FieldEncoding::flag, field::markedDelete),
    exportNumber("lineLength", FieldEncoding::uint8, field::lineLength),
    exportNumber("pageLength", FieldEncoding::uint8, field::pageLength),
    exportNumber("timesOnToday", FieldEncoding::uint8, field::timesOnToday),
    exportNumber("passwordFailures", FieldEncoding::uint8, field::passwordFailures),
    exportNumber("downloadsToday", FieldEncoding::uint8, field::downloadsToday),
    exportNumber("colorSetting", FieldEncoding::uint8, field::colorSetting),
    exportNumber("downloadBytesToday", FieldEncoding::int32, field::downloadBytesToday),
    exportText("lastNewFileCheck", field::lastNewFileCheck),
}};

struct FieldValue {
    FieldKind kind;
    std::int64_t number = 0;  // number; a flag is 0 or 1
    std::string_view text;    // text: the record's bytes (code page 437), valid while the record is
};

// Read with the record's own field readers; always inline, so that with a
// constant field the choice of encoding costs nothing in a row.
[[gnu::always_inline]] inline FieldValue fieldValue(const ExportField& f, const UserRecord& r,
                                                    std::int32_t userNumber) {
    switch (f.encoding) {
        case FieldEncoding::userNumber: return {FieldKind::number, userNumber, {}};
        case FieldEncoding::text: return {FieldKind::text, 0, pstringView(r, f.at)};
        case FieldEncoding::passwordLength:
            return {FieldKind::number, static_cast<std::int64_t>(pstringView(r, f.at).size()), {}};
        case FieldEncoding::int16: return {FieldKind::number, readInt16(r, f.at.offset), {}};
        case FieldEncoding::int32: return {FieldKind::number, readInt32(r, f.at.offset), {}};
        case FieldEncoding::uint8: return {FieldKind::number, readUint8(r, f.at.offset), {}};
        case FieldEncoding::flag: return {FieldKind::flag, readFlag(r, f.at.offset) ? 1 : 0, {}};
    }
    return {FieldKind::number, 0, {}};
}

}  // namespace brelquin
