// User files for the demo, the tests and the benchmarks.
//
// Building a fixture record:
//
//     UserFields u;                 // a plain user, see the defaults below
//     u.logonName = "John Smith";
//     u.securityLevel = 20;
//     UserRecord r = buildRecord(u);
//     setPStringLength(r, field::logonName, 40);   // bytes the builder cannot express
//     writeUserFile("VEDMORA.DAT", {r, buildRecord({})});
//
// Texts longer than their field's capacity are cut to it by buildRecord; an
// over-long length byte, junk after a text or in the reserved bytes is set on
// the built record with the writers of userfile/user_record.h.
//
// The demo file: demoUser(seed, k) is user k (1-based) of a file made with
// that seed, the same on every run and machine; writeDemoUserFile writes
// users 1 to count without holding them all in memory.
//
// Contents:
//   UserFields          every field of a record, with plain defaults
//   buildRecord         the 315 bytes of those fields (reserved bytes 0)
//   userFileBytes       records joined as the file holds them
//   writeUserFile       writes records as a user file (replacing the file)
//   demoUser            user k of the deterministic demo file
//   writeDemoUserFile   the demo file of count users
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "userfile/user_record.h"

namespace brelquin {

struct UserFields {
    std::string logonName = "JOHN DOE";
    std::string location = "QUILLBURY";
    std::string password = "SECRET";
    std::string lastLogon = "03-02-91 13:05";
    std::string phone = "555-123-4567";
    std::string birthdate = "07-04-60";
    std::int16_t securityLevel = 10;
    std::int32_t uploads = 3;
    std::int32_t downloads = 25;
    std::int32_t uploadKTotal = 120;
    std::int32_t downloadKTotal = 980;
    std::int16_t timesOn = 57;
    std::int16_t timeLeft = 45;
    std::int16_t lastMsgConf = 0;
    std::int16_t fileArea = 1;
    std::int16_t protocol = 2;
    std::string firstLogon = "01-15-91";
    std::int32_t subscription = 0;
    // Flags: 0 is no / off, any other byte yes / on.
    std::uint8_t purgeOk = 0;
    std::uint8_t improperLogoff = 0;
    std::uint8_t morePrompt = 1;
    std::uint8_t expertMode = 0;
    std::uint8_t lockedOut = 0;
    std::uint8_t markedDelete = 0;
    std::uint8_t lineLength = 80;
    std::uint8_t pageLength = 24;
    std::uint8_t timesOnToday = 1;
    std::uint8_t passwordFailures = 0;
    std::uint8_t downloadsToday = 0;
    std::uint8_t colorSetting = 1;
    std::int32_t downloadBytesToday = 0;
    std::string lastNewFileCheck = "03-01-91";
};

UserRecord buildRecord(const UserFields& fields);

std::string userFileBytes(const std::vector<UserRecord>& records);

// Replaces the file with the records. Throws std::runtime_error (naming the
// file and the reason) when it cannot be written.
void writeUserFile(const std::string& path, const std::vector<UserRecord>& records);

// User k (from 1) of the demo file made with the seed. Varied and plausible:
// names of first and last name (many SMITHs), several levels (5, 10, 20, 50,
// 100 and a few odd ones), birthdays in every month, 12-character phones and
// shorter ones, every flag set in some users, negative and large counts,
// empty texts and over-long length bytes, and in a few users control bytes
// and high code page 437 bytes typed into the texts.
UserRecord demoUser(std::uint64_t seed, std::int64_t k);

// Writes users 1 to count of the demo file. Throws std::runtime_error
// (naming the file and the reason) when it cannot be written.
void writeDemoUserFile(const std::string& path, std::int64_t count, std::uint64_t seed);

}  // namespace brelquin
