// What the export writes: every field of the record as the record view shows
// it, in CSV (RFC 4180) with or without its header, in JSON Lines and as one
// JSON array, parsed back here; texts from code page 437 to UTF-8; the
// password never, only its length.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <sstream>
#include <string>
#include <vector>

#include "console/cp437.h"
#include "export/run_export.h"
#include "support/test_support.h"
#include "tools/userfile_gen.h"

namespace brelquin {
namespace {

using nlohmann::ordered_json;

constexpr const char* kHeader =
    "userNumber,logonName,location,passwordLength,lastLogon,phone,birthdate,securityLevel,uploads,downloads,"
    "uploadKTotal,downloadKTotal,timesOn,timeLeft,lastMsgConf,fileArea,protocol,firstLogon,subscription,purgeOk,"
    "improperLogoff,morePrompt,expertMode,lockedOut,markedDelete,lineLength,pageLength,timesOnToday,"
    "passwordFailures,downloadsToday,colorSetting,downloadBytesToday,lastNewFileCheck\r\n";

// The builder's plain user, then one with every odd value a field can hold.
std::vector<UserRecord> twoUsers() {
    UserFields odd;
    odd.logonName = "Jos\x82 \"Pepe\" Mu\xA4oz, Jr";
    odd.location = "\x1b[2J\x07TOWN";
    odd.password = "Pa55,w\"rd";
    odd.securityLevel = -1;
    odd.uploads = -1;
    odd.downloads = 2147483647;
    odd.subscription = 365;
    odd.lockedOut = 2;
    odd.purgeOk = 255;
    odd.morePrompt = 0;
    odd.lineLength = 255;
    odd.lastNewFileCheck = "";
    UserRecord second = buildRecord(odd);
    setPString(second, field::phone, "555-555-55559999");
    setPStringLength(second, field::phone, 255);  // the whole capacity is the text
    return {buildRecord({}), second};
}

const std::string kFirstRow =
    "1,JOHN DOE,QUILLBURY,6,03-02-91 13:05,555-123-4567,07-04-60,10,3,25,120,980,57,45,0,1,2,01-15-91,0,false,false,"
    "true,false,false,false,80,24,1,0,0,1,0,03-01-91\r\n";
const std::string kSecondRow =
    "2,\"Jos\xC3\xA9 \"\"Pepe\"\" Mu\xC3\xB1oz, Jr\",\xE2\x86\x90[2J\xE2\x80\xA2TOWN,9,03-02-91 13:05,555-555-5555,"
    "07-04-60,-1,-1,2147483647,120,980,57,45,0,1,2,01-15-91,365,true,false,false,false,true,false,255,24,1,0,0,1,0,"
    "\r\n";

class ExportOutput : public ::testing::Test {
protected:
    void SetUp() override { writeUserFile("VEDMORA.DAT", twoUsers()); }
    test::TempWorkDir dir_;
};

TEST_F(ExportOutput, CsvHasTheHeaderThenOneRowPerUser) {
    const test::ExportRun run = test::runExport({});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, kHeader + kFirstRow + kSecondRow);
}

TEST_F(ExportOutput, CsvWithoutItsHeader) {
    EXPECT_EQ(test::runExport({"--no-header", "--format", "csv"}).out, kFirstRow + kSecondRow);
}

// Each name alone in a file: its CSV field after the user number.
TEST(ExportCsvQuoting, NamesAreQuotedOnlyWhenTheyMustBe) {
    const struct {
        std::string name;
        std::string field;
    } cases[] = {
        {"JOHN DOE", "JOHN DOE"},
        {"", ""},
        {"DOE, JOHN", "\"DOE, JOHN\""},
        {"JOHN \"JD\" DOE", "\"JOHN \"\"JD\"\" DOE\""},
        {"\"", "\"\"\"\""},
        {",", "\",\""},
        {"Fran\x87ois \x9C\xE1", "Fran\xC3\xA7ois \xC2\xA3\xC3\x9F"},  // ç £ ß
        {"A\r\nB\tC",
         "A\xE2\x99\xAA\xE2\x97\x99"
         "B\xE2\x97\x8B"
         "C"},  // ♪ ◙ ○: no line ends
        {" LEADING AND TRAILING ", " LEADING AND TRAILING "},
        {"MAXIMILIAN ALEXANDER, SMITH", "\"MAXIMILIAN ALEXANDER, SMITH\""},  // past the first eight bytes
        {"ALEXANDER \"MAX\"", "\"ALEXANDER \"\"MAX\"\"\""},
    };
    test::TempWorkDir dir;
    for (const auto& c : cases) {
        UserFields u;
        u.logonName = c.name;
        writeUserFile("VEDMORA.DAT", {buildRecord(u)});
        const test::ExportRun run = test::runExport({"--no-header"});
        EXPECT_EQ(run.out.substr(0, run.out.find(",QUILLBURY,")), "1," + c.field) << c.name;
    }
}

// The fields of a row (no text of these holds a comma or a quote).
std::vector<std::string> csvFields(const std::string& row) {
    std::vector<std::string> fields;
    std::istringstream in(row);
    for (std::string f; std::getline(in, f, ',');) fields.push_back(f);
    return fields;
}

std::vector<std::string> csvRows(const std::string& out) {
    std::vector<std::string> rows;
    for (std::size_t at = 0, end; (end = out.find("\r\n", at)) != std::string::npos; at = end + 2) {
        rows.push_back(out.substr(at, end - at));
    }
    return rows;
}

std::string utf8Of(char32_t c) {
    std::string s;
    if (c < 0x80) {
        s += static_cast<char>(c);
    } else if (c < 0x800) {
        s += static_cast<char>(0xC0 | (c >> 6));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        s += static_cast<char>(0xE0 | (c >> 12));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    }
    return s;
}

// A text as CSV, byte by byte: each byte's glyph, in quotes with its quotes
// doubled when it holds a comma or a quote.
std::string csvOf(std::string_view cp437) {
    std::string field;
    for (const char c : cp437) field += c == '"' ? "\"\"" : utf8Of(cp437ToUnicode(static_cast<std::uint8_t>(c)));
    const bool quoted = cp437.find_first_of(",\"") != std::string_view::npos;
    return quoted ? "\"" + field + "\"" : field;
}

// Every byte value alone among plain letters, at places across a name and
// a location, then all of them together: each field as its bytes' glyphs say.
TEST(ExportCsvTexts, EveryByteAtPlacesOfAText) {
    std::vector<UserRecord> records;
    std::vector<std::string> names;
    std::vector<std::string> locations;
    const auto add = [&](const std::string& name, const std::string& location) {
        UserFields u;
        u.logonName = name;
        u.location = location;
        records.push_back(buildRecord(u));
        names.push_back(name);
        locations.push_back(location);
    };
    for (int byte = 0; byte < 256; ++byte) {
        for (const std::size_t place : {0, 7, 15, 16, 29}) {
            std::string name = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcd";
            name[place] = static_cast<char>(byte);
            add(name, name.substr(place));
        }
    }
    for (int first = 0; first < 256; first += 30) {
        std::string name;
        for (int i = 0; i < 30 && first + i < 256; ++i) name += static_cast<char>(first + i);
        add(name, std::string(name.rbegin(), name.rend()));
    }
    test::TempWorkDir dir;
    writeUserFile("VEDMORA.DAT", records);
    const std::string out = test::runExport({"--no-header"}).out;
    std::size_t at = 0;
    for (std::size_t k = 0; k < records.size(); ++k) {
        const std::string row = std::to_string(k + 1) + "," + csvOf(names[k]) + "," + csvOf(locations[k]) + ",";
        EXPECT_EQ(out.compare(at, row.size(), row), 0) << "user " << k + 1;
        at = out.find("\r\n", at) + 2;
    }
}

// Only the bytes within a text's length count; its capacity may hold
// anything past them. Sixteen and seventeen: either side of a step of the
// writer.
TEST(ExportCsvTexts, BytesPastTheLengthAreNotLookedAt) {
    const struct {
        std::string capacity;
        std::size_t length;
        std::string field;
    } cases[] = {
        {"AB,\"\x80\x1b", 2, "AB"},
        {"ABCDEFGHIJKLMNOP,Q", 16, "ABCDEFGHIJKLMNOP"},
        {"ABCDEFGHIJKLMNOP,Q", 17, "\"ABCDEFGHIJKLMNOP,\""},
        {"ABCDEFGHIJKLMNOP\x80Q", 16, "ABCDEFGHIJKLMNOP"},
        {"ABCDEFGHIJKLMNOP\x80Q", 17, "ABCDEFGHIJKLMNOP\xC3\x87"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123\"", 30, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123"},
        {"\"", 0, ""},
    };
    test::TempWorkDir dir;
    for (const auto& c : cases) {
        UserRecord r = buildRecord({});
        setPString(r, field::logonName, c.capacity);
        setPStringLength(r, field::logonName, static_cast<std::uint8_t>(c.length));
        writeUserFile("VEDMORA.DAT", {r});
        const std::string out = test::runExport({"--no-header"}).out;
        EXPECT_EQ(out.substr(0, out.find(",QUILLBURY,")), "1," + c.field) << c.capacity << " " << c.length;
    }
}

// Numbers of every size and sign, in a field of four bytes and one of two.
TEST(ExportCsvNumbers, EverySizeAndSign) {
    const struct {
        std::int32_t value;
        std::string text;
    } cases[] = {
        {0, "0"},
        {9, "9"},
        {10, "10"},
        {99, "99"},
        {100, "100"},
        {255, "255"},
        {256, "256"},
        {999, "999"},
        {1000, "1000"},
        {9999, "9999"},
        {10000, "10000"},
        {10001, "10001"},
        {99999999, "99999999"},
        {100000000, "100000000"},
        {1000000007, "1000000007"},
        {2147483647, "2147483647"},
        {-1, "-1"},
        {-300, "-300"},
        {-2147483647 - 1, "-2147483648"},
    };
    std::vector<UserRecord> records;
    for (const auto& c : cases) {
        UserFields u;
        u.uploads = c.value;
        u.timesOn = static_cast<std::int16_t>(c.value % 32768);
        records.push_back(buildRecord(u));
    }
    UserFields extremes;
    extremes.timesOn = -32768;
    extremes.lineLength = 0;
    extremes.pageLength = 255;
    records.push_back(buildRecord(extremes));
    test::TempWorkDir dir;
    writeUserFile("VEDMORA.DAT", records);
    const std::vector<std::string> rows = csvRows(test::runExport({"--no-header"}).out);
    ASSERT_EQ(rows.size(), records.size());
    for (std::size_t k = 0; k < std::size(cases); ++k) {
        const std::vector<std::string> fields = csvFields(rows[k]);
        EXPECT_EQ(fields[8], cases[k].text);
        EXPECT_EQ(fields[12], std::to_string(cases[k].value % 32768));
    }
    const std::vector<std::string> last = csvFields(rows.back());
    EXPECT_EQ(last[12], "-32768");
    EXPECT_EQ(last[25], "0");
    EXPECT_EQ(last[26], "255");
}

// The six flags in every combination, a flag set by any byte but 0.
TEST(ExportCsvFlags, EveryCombination) {
    constexpr std::uint8_t kSet[] = {1, 0x7F, 0x80, 0xFF, 0x40};
    std::vector<UserRecord> records;
    for (unsigned bits = 0; bits < 64; ++bits) {
        UserRecord r = buildRecord({});
        for (unsigned i = 0; i < 6; ++i) {
            r.bytes[field::purgeOk + i] = (bits >> i) & 1 ? kSet[(bits + i) % 5] : 0;
        }
        records.push_back(r);
    }
    test::TempWorkDir dir;
    writeUserFile("VEDMORA.DAT", records);
    const std::vector<std::string> rows = csvRows(test::runExport({"--no-header"}).out);
    ASSERT_EQ(rows.size(), 64u);
    for (unsigned bits = 0; bits < 64; ++bits) {
        const std::vector<std::string> fields = csvFields(rows[bits]);
        for (unsigned i = 0; i < 6; ++i) {
            EXPECT_EQ(fields[19 + i], (bits >> i) & 1 ? "true" : "false") << bits << " " << i;
        }
        EXPECT_EQ(fields[25], "80");  // the line length after them
    }
}

const ordered_json kSecondObject = ordered_json::parse(R"({
    "userNumber": 2, "logonName": "José \"Pepe\" Muñoz, Jr", "location": "←[2J•TOWN", "passwordLength": 9,
    "lastLogon": "03-02-91 13:05", "phone": "555-555-5555", "birthdate": "07-04-60", "securityLevel": -1,
    "uploads": -1, "downloads": 2147483647, "uploadKTotal": 120, "downloadKTotal": 980, "timesOn": 57,
    "timeLeft": 45, "lastMsgConf": 0, "fileArea": 1, "protocol": 2, "firstLogon": "01-15-91", "subscription": 365,
    "purgeOk": true, "improperLogoff": false, "morePrompt": false, "expertMode": false, "lockedOut": true,
    "markedDelete": false, "lineLength": 255, "pageLength": 24, "timesOnToday": 1, "passwordFailures": 0,
    "downloadsToday": 0, "colorSetting": 1, "downloadBytesToday": 0, "lastNewFileCheck": ""})");

TEST_F(ExportOutput, JsonLinesHoldOneObjectALineWithTheFieldsInOrder) {
    const test::ExportRun run = test::runExport({"--format", "jsonl"});
    EXPECT_EQ(run.status, 0);
    std::istringstream lines(run.out);
    std::vector<ordered_json> objects;
    for (std::string line; std::getline(lines, line);) objects.push_back(ordered_json::parse(line));
    ASSERT_EQ(objects.size(), 2u);
    EXPECT_EQ(objects[1], kSecondObject);  // ordered: the keys in the same order
    EXPECT_EQ(objects[0]["userNumber"], 1);
    EXPECT_EQ(objects[0]["morePrompt"], true);
}

TEST_F(ExportOutput, JsonIsOneArray) {
    const test::ExportRun run = test::runExport({"--format=json"});
    EXPECT_EQ(run.status, 0);
    const ordered_json array = ordered_json::parse(run.out);
    ASSERT_TRUE(array.is_array());
    ASSERT_EQ(array.size(), 2u);
    EXPECT_EQ(array[1], kSecondObject);
}

TEST_F(ExportOutput, NoMatchIsAHeaderAloneOrAnEmptyArray) {
    EXPECT_EQ(test::runExport({"--search", "user-number", "9"}).out, kHeader);
    EXPECT_EQ(test::runExport({"--format", "jsonl", "--search", "user-number", "9"}).out, "");
    EXPECT_EQ(ordered_json::parse(test::runExport({"--format", "json", "--level", "99"}).out), ordered_json::array());
}

// A generated file with escape sequences, NULs, line ends and high bytes in
// its texts still parses, in both JSON forms, one object for each user.
TEST(ExportJson, EveryUserOfAVariedFileParses) {
    test::TempWorkDir dir;
    writeDemoUserFile("VEDMORA.DAT", 500, 3);
    const test::ExportRun lines = test::runExport({"--format", "jsonl"});
    std::istringstream in(lines.out);
    int count = 0;
    for (std::string line; std::getline(in, line); ++count) {
        EXPECT_EQ(ordered_json::parse(line)["userNumber"], count + 1);
    }
    EXPECT_EQ(count, 500);
    EXPECT_EQ(ordered_json::parse(test::runExport({"--format", "json"}).out).size(), 500u);
    // No control character reaches the output but the line ends.
    for (const std::string& out : {lines.out, test::runExport({}).out}) {
        for (const char c : out) {
            const auto byte = static_cast<unsigned char>(c);
            EXPECT_FALSE((byte < 32 && c != '\n' && c != '\r') || byte == 127) << int(byte);
        }
    }
}

TEST_F(ExportOutput, ThePasswordIsNeverWritten) {
    for (const char* format : {"csv", "jsonl", "json"}) {
        const std::string out = test::runExport({"--format", format}).out;
        for (const char* password : {"SECRET", "Pa55", "w\"rd", "w\\\"rd"}) {
            EXPECT_EQ(out.find(password), std::string::npos) << format << " " << password;
        }
    }
}

}  // namespace
}  // namespace brelquin
