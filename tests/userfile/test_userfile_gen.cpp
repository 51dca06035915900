// The demo user file: the same bytes for the same count and seed, and the
// variety the demo and the tests rely on within the default few hundred users.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <string>

#include "support/test_support.h"
#include "tools/userfile_gen.h"

namespace brelquin {
namespace {

namespace fs = std::filesystem;

// Two files from one seed must match byte for byte, and a third from another seed must differ, or
// the seed would have no effect.
TEST(DemoUserFile, IsTheSameForTheSameSeed) {
    test::TempWorkDir dir;
    writeDemoUserFile("A.DAT", 300, 1);
    writeDemoUserFile("B.DAT", 300, 1);
    writeDemoUserFile("C.DAT", 300, 2);
    EXPECT_EQ(fs::file_size("A.DAT"), 300u * kRecordSize);
    EXPECT_EQ(test::readFile("A.DAT"), test::readFile("B.DAT"));
    EXPECT_NE(test::readFile("A.DAT"), test::readFile("C.DAT"));
    // User k is the same whatever the file's length.
    const std::string bytes = test::readFile("A.DAT");
    // Users are counted from 1 and records from 0, so user 42 starts at 41 * 315 = 12915. Building
    // the user alone must give the same bytes as building it within the file.
    const UserRecord u42 = demoUser(1, 42);
    EXPECT_EQ(bytes.substr(41 * kRecordSize, kRecordSize),
              std::string(reinterpret_cast<const char*>(u42.bytes.data()), kRecordSize));
}

// Walks the 300 users of seed 1 and counts the unusual ones. The checks are mostly lower bounds,
// so the generator may change its mix as long as no kind disappears.
TEST(DemoUserFile, HoldsTheVarietyTheTestsNeed) {
    std::set<std::string> months;
    std::set<int> levels;
    std::set<std::size_t> phoneLengths;
    int smiths = 0, negativeCounts = 0, largeCounts = 0, emptyNames = 0, overLongLengths = 0;
    int controlBytes = 0, highBytes = 0, flagAboveOne = 0, badFirstLogons = 0;
    int flagsSet[6] = {};
    for (int k = 1; k <= 300; ++k) {
        const UserRecord r = demoUser(1, k);
        const std::string name = logonName(r);
        months.insert(birthdate(r).substr(0, 2));
        levels.insert(securityLevel(r));
        phoneLengths.insert(phone(r).size());
        // The size test must come first: for a shorter name, size() - 5 would wrap round to a huge
        // position and substr would throw.
        if (name.size() >= 5 && name.substr(name.size() - 5) == "SMITH") ++smiths;
        if (uploads(r) < 0 || downloads(r) < 0) ++negativeCounts;
        if (uploads(r) >= 1000000 || downloads(r) >= 1000000) ++largeCounts;
        if (r.bytes[0] == 0) ++emptyNames;
        // Read from the raw byte, because logonName cuts the text to 30 and so cannot reveal a
        // larger stored length.
        if (r.bytes[0] > 30) ++overLongLengths;
        const std::string texts = name + location(r);
        // Without the cast a byte such as 0x82 is negative where char is signed, and would count
        // as a control character.
        if (std::any_of(texts.begin(), texts.end(), [](char c) { return static_cast<unsigned char>(c) < 32; })) {
            ++controlBytes;
        }
        if (std::any_of(texts.begin(), texts.end(), [](char c) { return static_cast<unsigned char>(c) >= 128; })) {
            ++highBytes;
        }
        for (int f = 0; f < 6; ++f) {
            const std::uint8_t byte = r.bytes[263 + static_cast<std::size_t>(f)];
            if (byte != 0) ++flagsSet[f];
            if (byte > 1) ++flagAboveOne;
        }
        const std::string first = firstLogon(r);
        // The length is tested first, so positions 2 and 5 are looked at only when they exist.
        if (first.size() != 8 || first[2] != '-' || first[5] != '-') ++badFirstLogons;
    }
    EXPECT_EQ(months.size(), 12u);
    for (const int level : {5, 10, 20, 50, 100}) EXPECT_TRUE(levels.count(level)) << level;
    EXPECT_TRUE(phoneLengths.count(12));
    EXPECT_GE(phoneLengths.size(), 3u);
    EXPECT_GE(smiths, 10);
    EXPECT_GT(negativeCounts, 0);
    EXPECT_GT(largeCounts, 0);
    EXPECT_GT(emptyNames, 0);
    EXPECT_GT(overLongLengths, 0);
    EXPECT_GT(controlBytes, 0);
    EXPECT_GT(highBytes, 0);
    EXPECT_GT(flagAboveOne, 0);
    for (int f = 0; f < 6; ++f) EXPECT_GT(flagsSet[f], 0) << "flag at " << 263 + f;
    EXPECT_EQ(badFirstLogons, 0);
}

TEST(WriteUserFile, WritesTheRecordsAndNamesTheFileWhenItCannot) {
    test::TempWorkDir dir;
    const UserRecord a = buildRecord({});
    UserFields other;
    other.logonName = "MARY SMITH";
    const UserRecord b = buildRecord(other);
    writeUserFile("VEDMORA.DAT", {a, b});
    EXPECT_EQ(test::readFile("VEDMORA.DAT"), userFileBytes({a, b}));
    EXPECT_EQ(userFileBytes({a, b}).size(), 630u);
    writeUserFile("VEDMORA.DAT", {});  // replaces the file
    EXPECT_EQ(fs::file_size("VEDMORA.DAT"), 0u);
    try {
        writeUserFile("no/such/dir/VEDMORA.DAT", {a});
        // Reached only when no exception came. FAIL records the failure and returns from the test,
        // so the handler below does not see it.
        FAIL() << "no failure";
    } catch (const std::runtime_error& e) {
        // The message is the path as given, a colon and the system's error text, so the user can
        // tell which file failed.
        EXPECT_EQ(std::string(e.what()), "no/such/dir/VEDMORA.DAT: No such file or directory");
    }
}

}  // namespace
}  // namespace brelquin
