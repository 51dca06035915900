/*
 * Turns field values into fixed-size user records, makes up varied demo users and writes records
 * to disk. A demo user starts as drawn field values, passes through buildRecord, and is then
 * altered byte by byte where the odd cases need contents that plain fields cannot express. Each
 * user gets a generator of its own, started from the seed and the user's number, so one can be
 * made without those before it. Both writers create the file, put the bytes and then finish it;
 * finish must come last, since buffered write errors may show up only there.
 */
#include "userfile_gen.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <stdexcept>

#include "console/file_io.h"

namespace brelquin {

using namespace std::string_view_literals;

// Copies the members one by one, so a member added to UserFields has no effect until it gets a
// line here. Bytes that belong to no field keep what a new UserRecord holds.
UserRecord buildRecord(const UserFields& u) {
    UserRecord r;
    setPString(r, field::logonName, u.logonName);
    setPString(r, field::location, u.location);
    setPString(r, field::password, u.password);
    setPString(r, field::lastLogon, u.lastLogon);
    setPString(r, field::phone, u.phone);
    setPString(r, field::birthdate, u.birthdate);
    setInt16(r, field::securityLevel, u.securityLevel);
    setInt32(r, field::uploads, u.uploads);
    setInt32(r, field::downloads, u.downloads);
    setInt32(r, field::uploadKTotal, u.uploadKTotal);
    setInt32(r, field::downloadKTotal, u.downloadKTotal);
    setInt16(r, field::timesOn, u.timesOn);
    setInt16(r, field::timeLeft, u.timeLeft);
    setInt16(r, field::lastMsgConf, u.lastMsgConf);
    setInt16(r, field::fileArea, u.fileArea);
    setInt16(r, field::protocol, u.protocol);
    setPString(r, field::firstLogon, u.firstLogon);
    setInt32(r, field::subscription, u.subscription);
    setByte(r, field::purgeOk, u.purgeOk);
    setByte(r, field::improperLogoff, u.improperLogoff);
    setByte(r, field::morePrompt, u.morePrompt);
    setByte(r, field::expertMode, u.expertMode);
    setByte(r, field::lockedOut, u.lockedOut);
    setByte(r, field::markedDelete, u.markedDelete);
    setByte(r, field::lineLength, u.lineLength);
    setByte(r, field::pageLength, u.pageLength);
    setByte(r, field::timesOnToday, u.timesOnToday);
    setByte(r, field::passwordFailures, u.passwordFailures);
    setByte(r, field::downloadsToday, u.downloadsToday);
    setByte(r, field::colorSetting, u.colorSetting);
    setInt32(r, field::downloadBytesToday, u.downloadBytesToday);
    setPString(r, field::lastNewFileCheck, u.lastNewFileCheck);
    return r;
}

// Records follow each other with no header or separator, so record i, counted from 0, starts at
// byte i * kRecordSize.
std::string userFileBytes(const std::vector<UserRecord>& records) {
    std::string bytes;
    bytes.reserve(records.size() * kRecordSize);
    for (const UserRecord& r : records) {
        bytes.append(reinterpret_cast<const char*>(r.bytes.data()), kRecordSize);
    }
    return bytes;
}

namespace {

// Closes the file when an exception leaves a writer early. It drops the result of fclose, which is
// why the successful path goes through finish instead.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Takes the error number as an argument so that errno is read at the failing call, before building
// the message can change it.
[[noreturn]] void writeFailed(const std::string& path, int errorNumber) {
    throw std::runtime_error(failureText(path, errorNumber));
}

// Opening with "wb" empties an existing file at once, so its old contents are lost even when a
// later write fails.
File createFile(const std::string& path) {
    File f(std::fopen(path.c_str(), "wb"));
    if (!f) {
        writeFailed(path, errno);
    }
    return f;
}

// Success means only that the stream took the bytes; they may still sit in its buffer until finish
// flushes them.
void put(std::FILE* f, const std::string& path, const void* data, std::size_t size) {
    if (size != 0 && std::fwrite(data, 1, size, f) != size) {
        writeFailed(path, errno);
    }
}

// Takes over the file, so the caller's handle is empty afterwards. If the flush fails, the
// exception still closes the file through FileCloser.
void finish(File f, const std::string& path) {
    if (std::fflush(f.get()) != 0 || std::ferror(f.get()) != 0) {
        writeFailed(path, errno);
    }
    // release() gives up ownership before fclose, otherwise FileCloser would close the same stream
    // a second time.
    if (std::fclose(f.release()) != 0) {
        writeFailed(path, errno);
    }
}

// splitmix64: small, fast and the same everywhere.
class Rng {
public:
    explicit Rng(std::uint64_t state) : state_(state) {}
    std::uint64_t next() {
        // The additions and multiplications wrap modulo 2^64, which is well defined only because
        // the type is unsigned.
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // 0 to n - 1.
    int below(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }
    // Both ends are included: between(5, 90) is 5 + below(86). high must not be less than low, or
    // below would get a range of zero or less.
    int between(int low, int high) { return low + below(high - low + 1); }
    // True about once in n.
    bool oneIn(int n) { return below(n) == 0; }
    // Every entry has practically the same chance, so a value listed twice in a table comes up
    // twice as often.
    template <typename T, std::size_t N>
    const T& pick(const std::array<T, N>& items) {
        return items[static_cast<std::size_t>(below(static_cast<int>(N)))];
    }

private:
    std::uint64_t state_;
};

// Entries are picked by index, so reordering, adding or removing names changes the demo users that
// a given seed produces. The same holds for the tables below.
constexpr std::array<const char*, 40> kFirstNames = {
    "JOHN",  "JANE",   "BOB",   "MARY",    "ANN",      "DAVID",   "SUSAN",   "MICHAEL", "LINDA",    "JAMES",
    "KAREN", "ROBERT", "NANCY", "WILLIAM", "BETTY",    "RICHARD", "HELEN",   "THOMAS",  "SANDRA",   "CHARLES",
    "DONNA", "JOSEPH", "CAROL", "PAUL",    "RUTH",     "MARK",    "SHARON",  "GEORGE",  "MICHELLE", "KENNETH",
    "LAURA", "STEVEN", "SARAH", "EDWARD",  "KIMBERLY", "BRIAN",   "DEBORAH", "RONALD",  "JOHNNY",   "ELIZABETH"};
constexpr std::array<const char*, 32> kLastNames = {
    "SMITH",  "JONES",    "BROWN",  "GOLDSMITH", "WALKER",   "MILLER",  "DAVIS", "GARCIA",
    "WILSON", "MOORE",    "TAYLOR", "ANDERSON",  "THOMAS",   "JACKSON", "WHITE", "HARRIS",
    "MARTIN", "THOMPSON", "CLARK",  "LEWIS",     "ROBINSON", "YOUNG",   "ALLEN", "KING",
    "WRIGHT", "SCOTT",    "GREEN",  "BAKER",     "ADAMS",    "NELSON",  "HILL",  "VANDERBILT-MONTGOMERY"};
constexpr std::array<const char*, 16> kPlaces = {"QUILLBURY",
                                                 "QUILLBURY, NORTH SIDE",
                                                 "ASHFORD FALLS",
                                                 "BRAMBLE CREEK",
                                                 "CEDAR HOLLOW",
                                                 "DUNMORE",
                                                 "ELKSTONE",
                                                 "FENWICK BAY",
                                                 "GRAYPORT",
                                                 "HARROW HEIGHTS",
                                                 "IVY JUNCTION",
                                                 "12 MILL ROAD, DUNMORE",
                                                 "PO BOX 77, ELKSTONE",
                                                 "LAKEVIEW TRAILER PARK LOT 114",
                                                 "Quillbury",
                                                 "ashford falls"};
// "555" fills two of the six places and so turns up in about a third of the picks.
constexpr std::array<const char*, 6> kAreaCodes = {"555", "555", "212", "404", "617", "800"};
constexpr std::array<std::int16_t, 7> kLevels = {5, 10, 10, 20, 20, 50, 100};
constexpr std::array<std::int16_t, 5> kOddLevels = {-1, 0, 1, 255, 32767};
// 32768 and 65536 lie just past the signed and unsigned 16-bit ranges, and 2147483647 is the
// largest 32-bit signed value.
constexpr std::array<std::int32_t, 4> kLargeCounts = {2147483647, 1000000, 65536, 32768};

// Keeps the last two digits, so 5 gives "05" and 1991 gives "91". n must not be negative, or a
// minus sign would appear in the text.
std::string twoDigits(int n) {
    char text[8];
    std::snprintf(text, sizeof text, "%02d", n % 100);
    return text;
}

std::string dateText(int month, int day, int year) {
    return twoDigits(month) + "-" + twoDigits(day) + "-" + twoDigits(year);
}

std::string randomDate(Rng& rng) {
    // Log-on years from 88 to 99 and from 00 to 26.
    const int year = rng.oneIn(3) ? rng.between(0, 26) : rng.between(88, 99);
    // Days stop at 28 so that the date exists in every month, February included.
    return dateText(rng.between(1, 12), rng.between(1, 28), year);
}

std::string digits(Rng& rng, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += static_cast<char>('0' + rng.below(10));
    }
    return text;
}

// Kinds 0 to 3 each take one number in twenty; the other sixteen give the full form of 3 + 1 + 3 +
// 1 + 4 = 12 characters.
std::string phoneNumber(Rng& rng) {
    const int kind = rng.below(20);
    if (kind == 0) return "";
    if (kind == 1) return digits(rng, 3) + "-" + digits(rng, 4);  // no area code
    if (kind == 2) return "555-" + digits(rng, 4);                // short
    if (kind == 3) return "(555)" + digits(rng, 7);               // the board's odd form
    return std::string(rng.pick(kAreaCodes)) + "-" + digits(rng, 3) + "-" + digits(rng, 4);
}

// Keeps the capital at the start and after each blank or hyphen: "ANN VANDERBILT-MONTGOMERY"
// becomes "Ann Vanderbilt-Montgomery". Only the letters A to Z are changed.
std::string mixedCase(std::string text) {
    bool first = true;
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z' && !first) {
            c = static_cast<char>(c - 'A' + 'a');
        }
        first = (c == ' ' || c == '-');
    }
    return text;
}

// About one result in forty is negative and one in forty comes from kLargeCounts, so callers must
// check the range before doing arithmetic with it.
std::int32_t count(Rng& rng, int usual) {
    const int kind = rng.below(40);
    if (kind == 0) return -rng.between(1, 500);
    if (kind == 1) return rng.pick(kLargeCounts);
    return rng.between(0, usual);
}

// Seven in eight are 0. Of the rest, a sixth are 2, a sixth 255 and the others 1, all of which
// count as set.
std::uint8_t flag(Rng& rng) {
    if (!rng.oneIn(8)) return 0;
    const int kind = rng.below(6);
    return kind == 0 ? 2 : kind == 1 ? 255 : 1;
}

// Texts as callers typed them: escape sequences, bells, line ends, NULs and
// code page 437 letters and lines.
constexpr std::array<std::string_view, 8> kTypedNames = {
    "JOS\x90 M\x9aLLER"sv,        // E-acute, U-umlaut
    "BOB \x1b[2J\x1b[31mRED"sv,   // an escape sequence
    "ANN\x07\x07\x07 BELL"sv,     // bells
    "ZO\x89 \xc9\xcd\xcd\xbb"sv,  // e-diaeresis and frame characters
    "CR\r\nLF SMITH"sv,           // a line end inside the name
    "NUL\0INSIDE"sv,              // a NUL byte (the length counts it)
    "\xff\xfe\xfd HIGH"sv,        // the last bytes of the code page
    "TAB\tSMITH"sv};

}  // namespace

// k must start at 1, since 0 would give a birth month of 0. Every draw moves the generator on, so
// adding, removing or moving one changes the fields drawn after it for the same user.
UserRecord demoUser(std::uint64_t seed, std::int64_t k) {
    Rng rng(seed * 0x100000001B3ull ^ static_cast<std::uint64_t>(k) * 0x9E3779B97F4A7C15ull);
    rng.next();

    UserFields u;
    const std::string first = rng.pick(kFirstNames);
    // One in five is forced to SMITH and the table adds one in 32 of the others, about 22 percent
    // together.
    const std::string last = rng.oneIn(5) ? std::string("SMITH") : std::string(rng.pick(kLastNames));
    u.logonName = first + " " + last;
    if (rng.oneIn(10)) {
        u.logonName = mixedCase(u.logonName);
    }
    u.location = rng.pick(kPlaces);
    // Two digits and at most six letters: GOLDSMITH contributes GOLDSM, while KING is used whole.
    u.password = digits(rng, 2) + std::string(rng.pick(kLastNames)).substr(0, 6);
    u.lastLogon = randomDate(rng) + " " + twoDigits(rng.between(0, 23)) + ":" + twoDigits(rng.between(0, 59));
    u.phone = phoneNumber(rng);
    // Birthdays: month k cycles through the year so every month is present.
    u.birthdate = dateText(static_cast<int>((k - 1) % 12) + 1, rng.between(1, 28),
                           rng.oneIn(6) ? rng.between(0, 12) : rng.between(20, 99));
    u.securityLevel = rng.oneIn(25) ? rng.pick(kOddLevels) : rng.pick(kLevels);
    u.uploads = count(rng, 60);
    u.downloads = count(rng, 200);
    // The bounds keep the product within 32 bits: 999999 * 90 is 89999910, while 2147483647 times
    // even 5 would overflow. Negative, zero and very large counts get a total of 0.
    u.uploadKTotal = u.uploads > 0 && u.uploads < 1000000 ? u.uploads * rng.between(5, 90) : 0;
    u.downloadKTotal = u.downloads > 0 && u.downloads < 1000000 ? u.downloads * rng.between(5, 90) : 0;
    u.timesOn = static_cast<std::int16_t>(rng.oneIn(40) ? (rng.oneIn(2) ? -5 : 32767) : rng.between(0, 3000));
    u.timeLeft = static_cast<std::int16_t>(rng.between(0, 90));
    u.lastMsgConf = static_cast<std::int16_t>(rng.between(0, 9));
    u.fileArea = static_cast<std::int16_t>(rng.between(1, 20));
    u.protocol = static_cast<std::int16_t>(rng.between(0, 6));
    u.firstLogon = randomDate(rng);
    const int subscriptionKind = rng.below(10);
    // One draw decides among all the cases, so their chances are exact: a tenth each for -1, 1 and
    // 365, and seven tenths for 0.
    u.subscription = subscriptionKind == 0 ? -1 : subscriptionKind == 1 ? 1 : subscriptionKind == 2 ? 365 : 0;
    u.purgeOk = flag(rng);
    u.improperLogoff = flag(rng);
    u.morePrompt = rng.oneIn(4) ? 0 : 1;
    u.expertMode = flag(rng);
    u.lockedOut = flag(rng);
    u.markedDelete = flag(rng);
    u.lineLength = static_cast<std::uint8_t>(rng.oneIn(20) ? 255 : rng.oneIn(5) ? 40 : 80);
    u.pageLength = static_cast<std::uint8_t>(rng.oneIn(20) ? 0 : rng.between(23, 25));
    u.timesOnToday = static_cast<std::uint8_t>(rng.between(0, 5));
    u.passwordFailures = static_cast<std::uint8_t>(rng.oneIn(30) ? 255 : rng.oneIn(4) ? rng.between(1, 9) : 0);
    u.downloadsToday = static_cast<std::uint8_t>(rng.between(0, 12));
    u.colorSetting = static_cast<std::uint8_t>(rng.between(0, 3));
    // Needs downloadsToday to be set already. The largest product is 12 * 90000 = 1080000, and a
    // user without downloads gets 0 bytes unless the rare -1 is chosen.
    u.downloadBytesToday = rng.oneIn(30) ? -1 : u.downloadsToday * rng.between(1000, 90000);
    u.lastNewFileCheck = rng.oneIn(15) ? "" : randomDate(rng);

    UserRecord r = buildRecord(u);

    // Bytes after a text and in the reserved areas are never looked at: some
    // users carry junk there.
    if (rng.oneIn(4)) {
        for (std::size_t i = 0; i < kRecordSize; ++i) {
            // These zero-based offsets repeat the gaps of the record layout by hand. If the layout
            // changes they must change too, or the junk would overwrite real fields.
            const bool reserved = i == 142 || (i >= 156 && i <= 262) || i == 275 || i == 276 || i >= 290;
            if (reserved) {
                r.bytes[i] = static_cast<std::uint8_t>(rng.next());
            }
        }
        // The text fills bytes 1 to n after the length byte, so junk starts at n + 1 and runs
        // through the last byte of the field. The length byte stays as it is, and a full field
        // gets no junk.
        const std::size_t n = r.bytes[field::logonName.offset];
        for (std::size_t i = n + 1; i <= field::logonName.capacity; ++i) {
            r.bytes[field::logonName.offset + i] = static_cast<std::uint8_t>('A' + rng.below(26));
        }
    }
    // Odd texts, each in about one user of fifty.
    if (k % 47 == 0) {
        // Steps through the table in turn: user 47 gets entry 1, user 94 entry 2, and user 376
        // wraps round to entry 0.
        const auto which = static_cast<std::size_t>((k / 47) % kTypedNames.size());
        setPString(r, field::logonName, kTypedNames[which]);
        setPString(r, field::location, "\x1b]0;OWNED\x07 \xb0\xb1\xb2 TOWN");
    }
    // The later blocks win when several apply. User 2491 = 47 * 53 ends with an empty name but
    // keeps the odd location set above.
    if (k % 53 == 0) {
        setPString(r, field::logonName, "");  // empty name, length byte 0
    }
    if (k % 59 == 0) {
        // Over-long length bytes: the whole capacity is the text.
        setPString(r, field::logonName, "MAXIMILIAN ALEXANDER SMITHSONIAN");
        // The length has to be set after the text, because setPString writes a length of its own.
        setPStringLength(r, field::logonName, 40);
        setPString(r, field::phone, "555-555-55559999");
        setPStringLength(r, field::phone, 255);
    }
    return r;
}

// Joins all the records in memory before writing, which suits small sets; the demo file is written
// record by record instead.
void writeUserFile(const std::string& path, const std::vector<UserRecord>& records) {
    File f = createFile(path);
    const std::string bytes = userFileBytes(records);
    put(f.get(), path, bytes.data(), bytes.size());
    finish(std::move(f), path);
}

// Holds one record at a time, so memory use does not grow with count. A count of 0 leaves an empty
// file, and a failure partway leaves a partly written one behind.
void writeDemoUserFile(const std::string& path, std::int64_t count, std::uint64_t seed) {
    File f = createFile(path);
    for (std::int64_t k = 1; k <= count; ++k) {
        const UserRecord r = demoUser(seed, k);
        put(f.get(), path, r.bytes.data(), kRecordSize);
    }
    finish(std::move(f), path);
}

}  // namespace brelquin
