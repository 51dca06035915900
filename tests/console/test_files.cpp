// The file-exists test and the lookup of working-directory names.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <filesystem>

#include "console/devices.h"
#include "console/file_io.h"
#include "support/test_support.h"

namespace brelquin {
namespace {

using test::TempWorkDir;
using test::writeFile;

TEST(FileExists, RegularFilesCountDirectoriesDoNot) {
    TempWorkDir dir;
    writeFile("plain.txt", "x");
    writeFile(".hidden", "x");
    writeFile("readonly.txt", "x");
    ::chmod("readonly.txt", 0444);
    std::filesystem::create_directory("folder");
    // The answer is a number: -1 for found, 0 for not found.
    EXPECT_EQ(fileExists("plain.txt"), -1);
    EXPECT_EQ(fileExists(".hidden"), -1);
    EXPECT_EQ(fileExists("readonly.txt"), -1);
    EXPECT_EQ(fileExists("folder"), 0);
    EXPECT_EQ(fileExists("missing.txt"), 0);
    EXPECT_EQ(fileExists("folder/"), 0);
    EXPECT_EQ(fileExists(""), 0);
}

TEST(FileExists, NamesOver64CharactersAreNotSearched) {
    TempWorkDir dir;
    // Both files exist on disk, so the differing answers come from the length alone: 64 is the
    // last length searched for.
    const std::string name64(64, 'a');
    const std::string name65(65, 'b');
    writeFile(name64, "x");
    writeFile(name65, "x");
    EXPECT_EQ(fileExists(name64), -1);
    EXPECT_EQ(fileExists(name65), 0);
}

TEST(FileExists, WildcardsMatchAsASearchWould) {
    TempWorkDir dir;
    writeFile("VEDMORA.DAT", "x");
    std::filesystem::create_directory("sub.dir");
    EXPECT_EQ(fileExists("VED*.DAT"), -1);
    // The question mark stands for exactly one character, here the D.
    EXPECT_EQ(fileExists("VEDMORA.?AT"), -1);
    EXPECT_EQ(fileExists("*.TXT"), 0);
    EXPECT_EQ(fileExists("sub.*"), 0);  // only a directory matches
}

TEST(FileExists, BareNamesAreFoundWhateverTheirCaseOnDisk) {
    TempWorkDir dir;
    writeFile("brelquin.cfg", "x");
    EXPECT_EQ(fileExists("BRELQUIN.CFG"), -1);
    // The result is the spelling on disk, not the one asked for; on a case-sensitive file system
    // only that one opens the file.
    EXPECT_EQ(resolveWorkingName("BRELQUIN.CFG").value(), "brelquin.cfg");
    EXPECT_FALSE(resolveWorkingName("OTHER.CFG").has_value());
}

TEST(FileExists, PathsAreRelativeToTheWorkingDirectory) {
    TempWorkDir dir;
    std::filesystem::create_directory("data");
    writeFile("data/users.dat", "x");
    EXPECT_EQ(fileExists("data/users.dat"), -1);
    // An absolute path is taken as well, and a missing directory in the path gives 0 like a
    // missing file.
    EXPECT_EQ(fileExists((dir.path() / "data/users.dat").string()), -1);
    EXPECT_EQ(fileExists("nodir/users.dat"), 0);
}

TEST(ResolveWorkingName, AnExactMatchComesFirst) {
    TempWorkDir dir;
    // The two names differ in case alone, so this needs a case-sensitive file system; elsewhere
    // the second write would replace the first file.
    writeFile("vedmora.dat", "lower");
    writeFile("VEDMORA.DAT", "upper");
    EXPECT_EQ(resolveWorkingName("VEDMORA.DAT").value(), "VEDMORA.DAT");
    EXPECT_EQ(resolveWorkingName("vedmora.dat").value(), "vedmora.dat");
    EXPECT_EQ(resolveWorkingName("Vedmora.Dat").value(), "VEDMORA.DAT");  // sorted: upper first
}

}  // namespace
}  // namespace brelquin

namespace brelquin {
namespace {

// Names from the configuration reach the end line as they are; nothing in
// them may act on the terminal.
TEST(MaskTerminalControls, EveryControlByteShowsAsAQuestionMark) {
    // Some literals are in pieces because a hex escape takes every hex digit that follows: "\x9b2"
    // would be one escape. In UTF-8 the two bytes C2 9B are a single control and give a single
    // question mark, so the seven bytes of that row shrink to the five characters "A?2J?". C2 A0
    // lies just past that range and stays, as does a lead byte with nothing after it.
    const struct {
        const char* what;
        std::string text;
        std::string shown;
    } cases[] = {
        {"plain text and bytes from 0xA0", "REPORT.TXT: \xa4t\xE9", "REPORT.TXT: \xa4t\xE9"},
        {"C0 controls, escape and DEL", "A\x1b[2JB\x07\x7f", "A?[2JB??"},
        {"8-bit C1 controls (CSI, OSC, ST)",
         "A\x9b"
         "2J\x9d"
         "0;t\x9c",
         "A?2J?0;t?"},
        {"C1 boundaries", "\x80\x9f\xa0", "??\xa0"},
        {"UTF-8 C1 controls as one character",
         "A\xc2\x9b"
         "2J\xc2\x85",
         "A?2J?"},
        {"UTF-8 letters pass", "Caf\xc3\xa9 \xc2\xa0", "Caf\xc3\xa9 \xc2\xa0"},
        {"a lone lead byte at the end", "A\xc2", "A\xc2"},
    };
    for (const auto& c : cases) {
        // The row's description is printed on failure, since the raw bytes are hard to read.
        EXPECT_EQ(maskTerminalControls(c.text), c.shown) << c.what;
    }
}

}  // namespace
}  // namespace brelquin
