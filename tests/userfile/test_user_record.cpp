// The record's field readers against the layout of the user file: every
// field read from its own offset with its own encoding.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "tools/userfile_gen.h"
#include "userfile/user_record.h"

namespace brelquin {
namespace {

// Writes a length byte at the offset and the characters right after it. The length is given
// separately from the text so that a test can store one that disagrees with it. Bytes of the field
// beyond the text are left as they were, and the caller keeps the text inside the record.
void putText(UserRecord& r, std::size_t at, std::uint8_t length, const std::string& chars) {
    r.bytes[at] = length;
    for (std::size_t i = 0; i < chars.size(); ++i) r.bytes[at + 1 + i] = static_cast<std::uint8_t>(chars[i]);
}
// Stores the low byte first: 0x1234 with width 2 becomes 0x34, 0x12. The value has 32 bits, so the
// width must not exceed 4.
void putLE(UserRecord& r, std::size_t at, std::uint32_t value, int width) {
    for (int i = 0; i < width; ++i)
        r.bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Every field given a distinct value by raw bytes at the offsets of the
// layout, so a reader at a wrong offset or width reads something else.
TEST(UserRecordLayout, EveryReaderTakesItsOwnBytes) {
    UserRecord r;
    for (auto& b : r.bytes) b = 0xEE;  // reserved and unused bytes hold junk
    putText(r, 0, 10, "JOHN SMITH");
    putText(r, 31, 9, "QUILLBURY");
    putText(r, 62, 6, "SECRET");
    putText(r, 77, 14, "03-02-91 13:05");
    putText(r, 92, 12, "555-123-4567");
    putText(r, 105, 8, "07-12-54");
    // The bytes within these numbers differ from one another, so a reader with the wrong byte
    // order is caught too: 0x1234 would come back as 0x3412.
    putLE(r, 114, 0x1234, 2);
    putLE(r, 116, 0x01020304, 4);
    putLE(r, 120, 0x05060708, 4);
    putLE(r, 124, 0x090A0B0C, 4);
    putLE(r, 128, 0x0D0E0F10, 4);
    putLE(r, 132, 1001, 2);
    putLE(r, 134, 1002, 2);
    putLE(r, 136, 1003, 2);
    putLE(r, 138, 1004, 2);
    putLE(r, 140, 1005, 2);
    putText(r, 143, 8, "01-15-91");
    putLE(r, 152, 77, 4);
    // Neighbouring flags alternate between zero and non-zero, so a reader one byte off gives the
    // opposite answer. The values 2 and 255 show that anything but zero counts as yes.
    const std::uint8_t flags[] = {0, 1, 0, 2, 0, 255};  // purgeOk .. markedDelete
    for (int i = 0; i < 6; ++i) r.bytes[263 + static_cast<std::size_t>(i)] = flags[i];
    // Values from 250 to 255 separate unsigned from signed reading: a signed byte would turn 250
    // into -6.
    for (int i = 0; i < 6; ++i) r.bytes[269 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(250 + i);
    putLE(r, 277, 0xFFFFFFFE, 4);
    putText(r, 281, 8, "03-01-91");

    EXPECT_EQ(logonName(r), "JOHN SMITH");
    EXPECT_EQ(location(r), "QUILLBURY");
    EXPECT_EQ(password(r), "SECRET");
    EXPECT_EQ(lastLogon(r), "03-02-91 13:05");
    EXPECT_EQ(phone(r), "555-123-4567");
    EXPECT_EQ(birthdate(r), "07-12-54");
    EXPECT_EQ(securityLevel(r), 0x1234);
    EXPECT_EQ(uploads(r), 0x01020304);
    EXPECT_EQ(downloads(r), 0x05060708);
    EXPECT_EQ(uploadKTotal(r), 0x090A0B0C);
    EXPECT_EQ(downloadKTotal(r), 0x0D0E0F10);
    EXPECT_EQ(timesOn(r), 1001);
    EXPECT_EQ(timeLeft(r), 1002);
    EXPECT_EQ(lastMsgConf(r), 1003);
    EXPECT_EQ(fileArea(r), 1004);
    EXPECT_EQ(protocol(r), 1005);
    EXPECT_EQ(firstLogon(r), "01-15-91");
    EXPECT_EQ(subscription(r), 77);
    EXPECT_FALSE(purgeOk(r));
    EXPECT_TRUE(improperLogoff(r));
    EXPECT_FALSE(morePrompt(r));
    EXPECT_TRUE(expertMode(r));  // a flag byte of 2 is yes
    EXPECT_FALSE(lockedOut(r));
    EXPECT_TRUE(markedDelete(r));
    EXPECT_EQ(lineLength(r), 250);
    EXPECT_EQ(pageLength(r), 251);
    EXPECT_EQ(timesOnToday(r), 252);
    EXPECT_EQ(passwordFailures(r), 253);
    EXPECT_EQ(downloadsToday(r), 254);
    EXPECT_EQ(colorSetting(r), 255);
    EXPECT_EQ(downloadBytesToday(r), -2);
    EXPECT_EQ(lastNewFileCheck(r), "03-01-91");
}

// All bits set must give -1 in both widths, and the top bit alone must give the lowest value:
// 0x8000 is 32768 - 65536 = -32768.
TEST(UserRecordLayout, IntegersAreSignedTwoComplement) {
    UserRecord r;
    putLE(r, 114, 0xFFFF, 2);
    putLE(r, 116, 0xFFFFFFFF, 4);
    putLE(r, 132, 0x8000, 2);
    putLE(r, 120, 0x80000000, 4);
    EXPECT_EQ(securityLevel(r), -1);
    EXPECT_EQ(uploads(r), -1);
    EXPECT_EQ(timesOn(r), -32768);
    EXPECT_EQ(downloads(r), INT32_MIN);
}

// The logon name holds 30 characters. A length up to 30 is taken as it is, and a larger one is cut
// to 30, so 31, 40 and 255 all give the same text.
TEST(UserRecordLayout, PStringLengthByteDecidesTheText) {
    struct Case {
        std::uint8_t length;
        std::size_t expectedSize;
    };
    for (const Case c :
         {Case{0, 0}, Case{1, 1}, Case{29, 29}, Case{30, 30}, Case{31, 30}, Case{40, 30}, Case{255, 30}}) {
        UserRecord r;
        putText(r, 0, c.length, std::string(30, 'X'));
        r.bytes[31] = 5;  // the next field's length byte is not part of the text
        SCOPED_TRACE(int(c.length));
        EXPECT_EQ(logonName(r), std::string(c.expectedSize, 'X'));
    }
    // The smallest field: capacity 8.
    UserRecord r;
    // The ten characters fill bytes 106 to 115, two past the end of the field. The length of 200
    // is cut to 8, so the final "99" is not read.
    putText(r, 105, 200, "07-12-5499");
    EXPECT_EQ(birthdate(r), "07-12-54");
}

TEST(UserRecordLayout, TextsAreKeptAsStored) {
    UserRecord r;
    // The explicit count of 8 is needed because a string built from the pointer alone would end at
    // the zero byte after " jo". The eighth byte is the literal's own closing zero, which must
    // come back as well.
    putText(r, 0, 8, std::string(" jo\0\x1b\x82 ", 8));
    EXPECT_EQ(logonName(r), std::string(" jo\0\x1b\x82 ", 8));
}

// The builder that the other subsystems' tests use writes what it is given.
TEST(UserRecordBuilder, BuildsEveryField) {
    // Fields not assigned here keep the defaults of UserFields, so they are compared with u itself
    // instead of a literal.
    UserFields u;
    u.logonName = "Jane Goldsmith";
    u.phone = "555-222-3333";
    u.securityLevel = -7;
    u.uploads = -1;
    u.downloads = 2147483647;
    u.timesOn = 32767;
    u.lockedOut = 2;
    u.passwordFailures = 255;
    u.subscription = 1;
    u.lastNewFileCheck = "";
    const UserRecord r = buildRecord(u);
    EXPECT_EQ(logonName(r), "Jane Goldsmith");
    EXPECT_EQ(location(r), u.location);
    EXPECT_EQ(lastLogon(r), u.lastLogon);
    EXPECT_EQ(phone(r), "555-222-3333");
    EXPECT_EQ(birthdate(r), u.birthdate);
    EXPECT_EQ(securityLevel(r), -7);
    EXPECT_EQ(uploads(r), -1);
    EXPECT_EQ(downloads(r), 2147483647);
    EXPECT_EQ(timesOn(r), 32767);
    EXPECT_TRUE(lockedOut(r));
    // lockedOut is the fifth flag, 263 + 4 = 267. The raw byte is checked because the reader only
    // says yes or no and would hide a 2 stored as 1.
    EXPECT_EQ(r.bytes[267], 2);
    EXPECT_EQ(passwordFailures(r), 255);
    EXPECT_EQ(subscription(r), 1);
    EXPECT_EQ(firstLogon(r), u.firstLogon);
    EXPECT_EQ(lastNewFileCheck(r), "");

    u.logonName = std::string(45, 'N');  // cut to the capacity
    EXPECT_EQ(logonName(buildRecord(u)), std::string(30, 'N'));
    // The length byte must be cut along with the text; a stored 45 would go unnoticed through
    // logonName, which cuts to 30 on its own.
    EXPECT_EQ(buildRecord(u).bytes[0], 30);
}

}  // namespace
}  // namespace brelquin
