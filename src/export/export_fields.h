// The fields of an exported user, in the order of the output: the user
// number first, then every field of the record in the record's order, the
// password as its length only.
//
// Contents:
//   FieldKind      number, flag or text
//   FieldValue     one field of one record, not yet written out
//   ExportField    a field's name and its reader
//   exportFields   the 33 fields
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "userfile/user_record.h"

namespace brelquin {

enum class FieldKind { number, flag, text };

struct FieldValue {
    FieldKind kind;
    std::int64_t number = 0;  // number; a flag is 0 or 1
    std::string_view text;    // text: the record's bytes (code page 437), valid while the record is
};

struct ExportField {
    std::string_view name;
    FieldValue (*read)(const UserRecord& record, std::int32_t userNumber);
};

std::span<const ExportField> exportFields();

}  // namespace brelquin
