// The user file's record: 315 bytes as read, with one reader per field.
// Nothing is decoded in advance and nothing is validated: any bytes are a
// valid record. Integers are little-endian two's complement; a flag is zero
// (no / off) or anything else (yes / on); a PString of capacity N is a length
// byte and N characters, of which the first min(length, N) are its text.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace brelquin {

constexpr std::size_t kRecordSize = 315;

struct UserRecord {
    std::array<std::uint8_t, kRecordSize> bytes{};
};

// A PString field: its offset and capacity.
struct PStringField {
    std::size_t offset;
    std::size_t capacity;
};

namespace field {
constexpr PStringField logonName{0, 30};
constexpr PStringField location{31, 30};
constexpr PStringField password{62, 14};
constexpr PStringField lastLogon{77, 14};
constexpr PStringField phone{92, 12};
constexpr PStringField birthdate{105, 8};
constexpr std::size_t securityLevel = 114;   // int16
constexpr std::size_t uploads = 116;         // int32
constexpr std::size_t downloads = 120;       // int32
constexpr std::size_t uploadKTotal = 124;    // int32
constexpr std::size_t downloadKTotal = 128;  // int32
constexpr std::size_t timesOn = 132;         // int16
constexpr std::size_t timeLeft = 134;        // int16
constexpr std::size_t lastMsgConf = 136;     // int16
constexpr std::size_t fileArea = 138;        // int16
constexpr std::size_t protocol = 140;        // int16
constexpr PStringField firstLogon{143, 8};
constexpr std::size_t subscription = 152;  // int32
constexpr std::size_t purgeOk = 263;       // flags
constexpr std::size_t improperLogoff = 264;
constexpr std::size_t morePrompt = 265;
constexpr std::size_t expertMode = 266;
constexpr std::size_t lockedOut = 267;
constexpr std::size_t markedDelete = 268;
constexpr std::size_t lineLength = 269;  // uint8
constexpr std::size_t pageLength = 270;
constexpr std::size_t timesOnToday = 271;
constexpr std::size_t passwordFailures = 272;
constexpr std::size_t downloadsToday = 273;
constexpr std::size_t colorSetting = 274;
constexpr std::size_t downloadBytesToday = 277;  // int32
constexpr PStringField lastNewFileCheck{281, 8};
}  // namespace field

// The text of a PString field, as a view into the record (valid while the
// record lives and is not overwritten) and as a copy.
inline std::string_view pstringView(const UserRecord& r, PStringField f) {
    const std::size_t n = r.bytes[f.offset] < f.capacity ? r.bytes[f.offset] : f.capacity;
    return std::string_view(reinterpret_cast<const char*>(r.bytes.data() + f.offset + 1), n);
}
inline std::string pstringText(const UserRecord& r, PStringField f) { return std::string(pstringView(r, f)); }
inline std::int16_t readInt16(const UserRecord& r, std::size_t at) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(r.bytes[at] | (r.bytes[at + 1] << 8)));
}
inline std::int32_t readInt32(const UserRecord& r, std::size_t at) {
    const std::uint32_t v =
        static_cast<std::uint32_t>(r.bytes[at]) | (static_cast<std::uint32_t>(r.bytes[at + 1]) << 8) |
        (static_cast<std::uint32_t>(r.bytes[at + 2]) << 16) | (static_cast<std::uint32_t>(r.bytes[at + 3]) << 24);
    return static_cast<std::int32_t>(v);
}
inline int readUint8(const UserRecord& r, std::size_t at) { return r.bytes[at]; }
inline bool readFlag(const UserRecord& r, std::size_t at) { return r.bytes[at] != 0; }

// One reader per field.
inline std::string logonName(const UserRecord& r) { return pstringText(r, field::logonName); }
inline std::string location(const UserRecord& r) { return pstringText(r, field::location); }
inline std::string password(const UserRecord& r) { return pstringText(r, field::password); }
inline std::string lastLogon(const UserRecord& r) { return pstringText(r, field::lastLogon); }
inline std::string phone(const UserRecord& r) { return pstringText(r, field::phone); }
inline std::string birthdate(const UserRecord& r) { return pstringText(r, field::birthdate); }
inline std::int16_t securityLevel(const UserRecord& r) { return readInt16(r, field::securityLevel); }
inline std::int32_t uploads(const UserRecord& r) { return readInt32(r, field::uploads); }
inline std::int32_t downloads(const UserRecord& r) { return readInt32(r, field::downloads); }
inline std::int32_t uploadKTotal(const UserRecord& r) { return readInt32(r, field::uploadKTotal); }
inline std::int32_t downloadKTotal(const UserRecord& r) { return readInt32(r, field::downloadKTotal); }
inline std::int16_t timesOn(const UserRecord& r) { return readInt16(r, field::timesOn); }
inline std::int16_t timeLeft(const UserRecord& r) { return readInt16(r, field::timeLeft); }
inline std::int16_t lastMsgConf(const UserRecord& r) { return readInt16(r, field::lastMsgConf); }
inline std::int16_t fileArea(const UserRecord& r) { return readInt16(r, field::fileArea); }
inline std::int16_t protocol(const UserRecord& r) { return readInt16(r, field::protocol); }
inline std::string firstLogon(const UserRecord& r) { return pstringText(r, field::firstLogon); }
inline std::int32_t subscription(const UserRecord& r) { return readInt32(r, field::subscription); }
inline bool purgeOk(const UserRecord& r) { return readFlag(r, field::purgeOk); }
inline bool improperLogoff(const UserRecord& r) { return readFlag(r, field::improperLogoff); }
inline bool morePrompt(const UserRecord& r) { return readFlag(r, field::morePrompt); }
inline bool expertMode(const UserRecord& r) { return readFlag(r, field::expertMode); }
inline bool lockedOut(const UserRecord& r) { return readFlag(r, field::lockedOut); }
inline bool markedDelete(const UserRecord& r) { return readFlag(r, field::markedDelete); }
inline int lineLength(const UserRecord& r) { return readUint8(r, field::lineLength); }
inline int pageLength(const UserRecord& r) { return readUint8(r, field::pageLength); }
inline int timesOnToday(const UserRecord& r) { return readUint8(r, field::timesOnToday); }
inline int passwordFailures(const UserRecord& r) { return readUint8(r, field::passwordFailures); }
inline int downloadsToday(const UserRecord& r) { return readUint8(r, field::downloadsToday); }
inline int colorSetting(const UserRecord& r) { return readUint8(r, field::colorSetting); }
inline std::int32_t downloadBytesToday(const UserRecord& r) { return readInt32(r, field::downloadBytesToday); }
inline std::string lastNewFileCheck(const UserRecord& r) { return pstringText(r, field::lastNewFileCheck); }

// Writers, for building records in the generator and in tests. setPString
// stores the length byte and up to capacity characters; setPStringLength
// stores any length byte (an over-long one included).
void setPString(UserRecord& r, PStringField f, std::string_view text);
void setPStringLength(UserRecord& r, PStringField f, std::uint8_t length);
void setInt16(UserRecord& r, std::size_t at, std::int16_t value);
void setInt32(UserRecord& r, std::size_t at, std::int32_t value);
void setByte(UserRecord& r, std::size_t at, std::uint8_t value);

}  // namespace brelquin
