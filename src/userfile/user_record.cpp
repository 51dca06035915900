/*
 * Stores values into a record's raw bytes in the layout the readers in user_record.h decode; the
 * caller must keep offset and width within the record.
 */
#include "userfile/user_record.h"

#include <algorithm>

namespace brelquin {

// Longer text is cut: 35 characters at capacity 30 store length 30. After a shorter text the old
// bytes stay, beyond what pstringView returns.
void setPString(UserRecord& r, PStringField f, std::string_view text) {
    const std::size_t n = std::min(text.size(), f.capacity);
    r.bytes[f.offset] = static_cast<std::uint8_t>(n);
    std::copy_n(text.begin(), n, r.bytes.begin() + static_cast<std::ptrdiff_t>(f.offset + 1));
}

void setPStringLength(UserRecord& r, PStringField f, std::uint8_t length) { r.bytes[f.offset] = length; }

// Low byte first: -2 becomes 0xFFFE, stored as FE then FF.
void setInt16(UserRecord& r, std::size_t at, std::int16_t value) {
    const auto v = static_cast<std::uint16_t>(value);
    r.bytes[at] = static_cast<std::uint8_t>(v & 0xFF);
    r.bytes[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

void setInt32(UserRecord& r, std::size_t at, std::int32_t value) {
    const auto v = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i) {
        r.bytes[at + i] = static_cast<std::uint8_t>((v >> (8 * i)) & 0xFF);
    }
}

void setByte(UserRecord& r, std::size_t at, std::uint8_t value) { r.bytes[at] = value; }

}  // namespace brelquin
