// The scan: the order of the handler's calls, the end of the file and a
// trailing piece, Escape, the missing and the unreadable user file, the name
// found whatever its case, files beyond 32767 records, and the user file
// opened read-only and closed on every way out.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "console/file_guard.h"
#include "console/scripted_console.h"
#include "support/test_support.h"
#include "tools/userfile_gen.h"
#include "userfile/scan.h"
#include "userfile/search_types.h"

namespace brelquin {
namespace {

namespace fs = std::filesystem;
using test::TempWorkDir;

// The open descriptors of this process on a file named VEDMORA.DAT in any
// case, with their open flags.
std::vector<int> userFileDescriptorFlags() {
    std::vector<int> flags;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        const fs::path target = fs::read_symlink(entry.path(), error);
        if (error) continue;
        std::string name = target.filename().string();
        for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (name != "VEDMORA.DAT") continue;
        std::ifstream info("/proc/self/fdinfo/" + entry.path().filename().string());
        std::string key;
        std::string value;
        while (info >> key >> value) {
            if (key == "flags:") flags.push_back(std::stoi(value, nullptr, 8));
        }
    }
    return flags;
}

// Writes down every call with the state the scan hands over.
class RecordingHandler : public MatchHandler {
public:
    RecordingHandler(ProgramState& state, Console& console) : state_(state), console_(console) {}

    std::vector<std::string> calls;
    std::vector<int> flagsSeenWhileMatching;
    std::function<void(const UserRecord&)> onMatch;  // optional extra behaviour
    bool windowClearAtEnd = false;
    bool fileClosedAtEnd = false;

    void scanStarted() override {
        calls.push_back("started count=" + std::to_string(state_.matchCount) + " key='" + state_.lastKey +
                        "' lines=" + std::to_string(state_.reportLineCount));
    }
    void recordMatched(const UserRecord& record) override {
        calls.push_back("matched user=" + std::to_string(state_.userNumber) +
                        " count=" + std::to_string(state_.matchCount) + " " + logonName(record));
        const auto flags = userFileDescriptorFlags();
        flagsSeenWhileMatching.insert(flagsSeenWhileMatching.end(), flags.begin(), flags.end());
        if (onMatch) onMatch(record);
    }
    void scanEnded() override {
        calls.push_back("ended");
        windowClearAtEnd = true;
        for (int row = 2; row <= 24; ++row) {
            windowClearAtEnd = windowClearAtEnd && console_.screen().rowText(row) == std::string(kCols, ' ');
        }
        fileClosedAtEnd = userFileDescriptorFlags().empty();
    }

private:
    ProgramState& state_;
    Console& console_;
};

UserRecord user(const std::string& name, std::int16_t level = 10) {
    UserFields u;
    u.logonName = name;
    u.securityLevel = level;
    return buildRecord(u);
}

class Scan : public ::testing::Test {
protected:
    TempWorkDir dir;
    ScriptedConsole console;
    ProgramState state;
    RecordingHandler handler{state, console};

    void SetUp() override {
        rememberUserFile();  // nothing found: each test starts afresh
        setOptionDefaults(state);
        state.colorMode = true;
        state.searchType = SearchType::browse;
        // What a previous search left.
        state.matchCount = 9;
        state.lastKey = "x";
        state.reportLineCount = 30;
        state.userNumber = 77;
        console.setWindow(2, 24);
        console.setAttr(0x4F);
        for (int row = 2; row <= 24; ++row) {
            console.locate(row, 1);
            console.print(std::string(kCols, '#'), false);
        }
    }

    void writeUsers(const std::vector<UserRecord>& users, const std::string& name = "VEDMORA.DAT",
                    const std::string& tail = "") {
        writeUserFile(name, users);
        if (!tail.empty()) {
            std::ofstream(name, std::ios::binary | std::ios::app) << tail;
        }
    }

    std::vector<std::string> expected(std::initializer_list<std::string> matches) {
        std::vector<std::string> calls{"started count=0 key='' lines=0"};
        calls.insert(calls.end(), matches);
        calls.push_back("ended");
        return calls;
    }
};

TEST_F(Scan, CallsTheHandlerInOrderWithTheCountsSet) {
    writeUsers({user("ANN", 10), user("BOB", 20), user("CAROL", 10), user("DAN", 5)});
    state.selectedLevel = 10;

    scanUserFile(state, console, handler);

    EXPECT_EQ(handler.calls, expected({"matched user=1 count=1 ANN", "matched user=3 count=2 CAROL"}));
    EXPECT_EQ(state.matchCount, 2);
    EXPECT_EQ(state.userNumber, 5);
    EXPECT_TRUE(handler.windowClearAtEnd);
    EXPECT_TRUE(handler.fileClosedAtEnd);
    EXPECT_EQ(console.screen().rowAttrHex(12).substr(0, 2), "4F");  // cleared in the current attribute
}

TEST_F(Scan, AllLevelsBrowseMatchesEveryRecord) {
    writeUsers({user("ANN", -1), user("BOB", 0), user("CAROL", 32767)});
    scanUserFile(state, console, handler);
    EXPECT_EQ(handler.calls,
              expected({"matched user=1 count=1 ANN", "matched user=2 count=2 BOB", "matched user=3 count=3 CAROL"}));
}

TEST_F(Scan, TheFileIsLookedForAfterScanStarted) {
    // A handler that makes the file when told the scan starts: the scan finds it.
    class MakingHandler : public RecordingHandler {
    public:
        using RecordingHandler::RecordingHandler;
        void scanStarted() override {
            writeUserFile("VEDMORA.DAT", {user("MADE")});
            RecordingHandler::scanStarted();
        }
    } making{state, console};
    scanUserFile(state, console, making);
    EXPECT_EQ(making.calls, expected({"matched user=1 count=1 MADE"}));
}

TEST_F(Scan, ATrailingPieceIsNeverExamined) {
    // 700 bytes: users 1 and 2 and 70 bytes that would make a third match.
    writeUsers({user("ANN"), user("BOB")}, "VEDMORA.DAT", std::string(70, '\0'));
    ASSERT_EQ(fs::file_size("VEDMORA.DAT"), 700u);
    scanUserFile(state, console, handler);
    EXPECT_EQ(handler.calls, expected({"matched user=1 count=1 ANN", "matched user=2 count=2 BOB"}));
    EXPECT_EQ(state.userNumber, 3);
}

TEST_F(Scan, AnEmptyFileHoldsNoUser) {
    writeUsers({});
    scanUserFile(state, console, handler);
    EXPECT_EQ(handler.calls, expected({}));
    EXPECT_EQ(state.matchCount, 0);
    EXPECT_EQ(state.userNumber, 1);
    EXPECT_TRUE(handler.windowClearAtEnd);
}

// The four records come in one read: Escape ends the scan between records
// that are already in memory.
TEST_F(Scan, EscapeEndsTheScanBeforeTheNextRecord) {
    writeUsers({user("ANN"), user("BOB"), user("CAROL"), user("DAN")});
    handler.onMatch = [&](const UserRecord& r) { state.lastKey = logonName(r) == "BOB" ? "\x1b" : " "; };
    scanUserFile(state, console, handler);
    EXPECT_EQ(handler.calls, expected({"matched user=1 count=1 ANN", "matched user=2 count=2 BOB"}));
    EXPECT_EQ(state.userNumber, 3);
    EXPECT_EQ(state.lastKey, "\x1b");
    EXPECT_TRUE(handler.fileClosedAtEnd);
}

TEST_F(Scan, OtherKeysDoNotEndIt) {
    writeUsers({user("ANN"), user("BOB"), user("CAROL")});
    // An extended key begins with NUL, and Escape's scan code is not Escape.
    const std::vector<std::string> keys = {"q", std::string{'\0', '\x01'}, "\r"};
    std::size_t next = 0;
    handler.onMatch = [&](const UserRecord&) { state.lastKey = keys[next++]; };
    scanUserFile(state, console, handler);
    EXPECT_EQ(state.matchCount, 3);
}

// The birthday month comes from the date at the time a record is tested: a
// scan that waits for a key at a match across the end of the month goes on
// with the new month.
TEST_F(Scan, TheDateIsReadAgainAfterAMatchThatWaited) {
    UserFields march;
    march.birthdate = "03-31-60";
    UserFields april;
    april.birthdate = "04-01-70";
    writeUsers({buildRecord(march), buildRecord(april), buildRecord(march), buildRecord(april)});
    state.searchType = SearchType::birthdaysThisMonth;
    console.fixedClock.date = "03-31-1991";
    console.type("   ");
    handler.onMatch = [&](const UserRecord&) {
        console.readKey();
        console.fixedClock.date = "04-01-1991";
    };
    scanUserFile(state, console, handler);
    EXPECT_EQ(handler.calls, expected({"matched user=1 count=1 JOHN DOE", "matched user=2 count=2 JOHN DOE",
                                       "matched user=4 count=3 JOHN DOE"}));
}

// The date rules read the clock once for many records, not for each.
TEST_F(Scan, TheDateIsNotReadForEveryRecord) {
    UserFields april;
    april.birthdate = "04-01-70";
    writeUsers(std::vector<UserRecord>(5000, buildRecord(april)));
    for (const SearchType type : {SearchType::birthdaysThisMonth, SearchType::approximateAges}) {
        state.searchType = type;
        state.searchValue = "90";
        state.searchValue2 = "99";
        console.fixedClock.dateReads = 0;
        scanUserFile(state, console, handler);
        EXPECT_EQ(state.matchCount, 0);
        EXPECT_LT(console.fixedClock.dateReads, 10u) << "search type " << static_cast<int>(type);
    }
}

TEST_F(Scan, AMissingFileEndsTheProgramAfterScanStarted) {
    try {
        scanUserFile(state, console, handler);
        FAIL() << "the scan returned";
    } catch (const ProgramExit& exit) {
        EXPECT_EQ(exit.status, 1);
        EXPECT_EQ(exit.message, "Can not find VEDMORA.DAT file, ending program...");
        EXPECT_EQ(exit.hint, "");
    }
    EXPECT_EQ(handler.calls, std::vector<std::string>{"started count=0 key='' lines=0"});
    std::string message = "Can not find VEDMORA.DAT file, ending program...";
    message.resize(kCols, ' ');
    EXPECT_EQ(console.screen().rowText(1), message);
    for (int row = 2; row <= 25; ++row) EXPECT_EQ(console.screen().rowText(row), std::string(kCols, ' '));
    EXPECT_TRUE(console.recorder.events.empty());  // no sound cue
}

// Something of the name that is no user file ends the program as a missing
// file does, with a second line saying what stands there instead.
TEST_F(Scan, ANameThatIsNoUserFileIsSaidWhatItIs) {
    struct Case {
        const char* what;
        std::function<void()> make;
        const char* hint;
    };
    const Case cases[] = {
        {"a directory", [] { fs::create_directory("VEDMORA.DAT"); }, "VEDMORA.DAT: Is a directory"},
        {"a directory in lower case", [] { fs::create_directory("vedmora.dat"); }, "vedmora.dat: Is a directory"},
        {"a FIFO", [] { ASSERT_EQ(::mkfifo("VEDMORA.DAT", 0600), 0); }, "VEDMORA.DAT: not a regular file"},
        {"a link to nothing", [] { fs::create_symlink("GONE.DAT", "VEDMORA.DAT"); },
         "VEDMORA.DAT: No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.make();
        try {
            scanUserFile(state, console, handler);
            ADD_FAILURE() << "the scan returned";
        } catch (const ProgramExit& exit) {
            EXPECT_EQ(exit.status, 1);
            EXPECT_EQ(exit.message, "Can not find VEDMORA.DAT file, ending program...");
            EXPECT_EQ(exit.hint, c.hint);
        }
        EXPECT_EQ(console.screen().rowText(2).substr(0, std::string(c.hint).size()), c.hint);
        for (const char* name : {"VEDMORA.DAT", "vedmora.dat"}) fs::remove_all(name);
    }
}

// The name is found whatever its case on disk.
TEST_F(Scan, FindsTheFileInAnyCase) {
    for (const std::string name : {"vedmora.dat", "Vedmora.Dat", "VEDMORA.DAT"}) {
        SCOPED_TRACE(name);
        writeUsers({user("ANN")}, name);
        handler.calls.clear();
        scanUserFile(state, console, handler);
        EXPECT_EQ(handler.calls, expected({"matched user=1 count=1 ANN"}));
        fs::remove(name);
    }
}

// A file that exists but cannot be opened or read ends the program with one
// line naming the file and the reason, and nothing is left open.
struct Unreadable {
    const char* what;
    std::function<void()> make;
    bool unprivileged;  // run as another user when root, who reads every file
    const char* message;
};
// How the test list names a case.
void PrintTo(const Unreadable& u, std::ostream* out) { *out << u.what; }

class UnreadableUserFile : public Scan, public ::testing::WithParamInterface<Unreadable> {};

TEST_P(UnreadableUserFile, EndsWithTheNameAndTheReason) {
    if (GetParam().unprivileged && !test::canRunUnprivileged()) GTEST_SKIP() << "no other user to run as";
    writeUsers({user("ANN")});
    GetParam().make();
    // The other user may pass through the test's directory, no more.
    fs::permissions(dir.path(), fs::perms::others_exec, fs::perm_options::add);
    const std::string outcome = test::inChildProcess(
        [&] {
            std::string seen;
            alarm(20);  // an open that waits would end the child, not hang the test
            try {
                scanUserFile(state, console, handler);
                seen = "the scan returned";
            } catch (const ProgramExit& exit) {
                seen = "status " + std::to_string(exit.status) + ": " + exit.message;
            }
            alarm(0);
            for (const std::string& call : handler.calls) seen += " | " + call;
            if (!userFileDescriptorFlags().empty()) seen += " | the user file left open";
            return seen;
        },
        GetParam().unprivileged);
    EXPECT_EQ(outcome, "status 1: " + std::string(GetParam().message) + " | started count=0 key='' lines=0");
}

bool caseSensitiveDirectory() {
    std::ofstream("case.probe");
    const bool sensitive = !fs::exists("CASE.PROBE");
    fs::remove("case.probe");
    return sensitive;
}

INSTANTIATE_TEST_SUITE_P(Cases, UnreadableUserFile,
                         ::testing::Values(Unreadable{"a file without read permission",
                                                      [] { fs::permissions("VEDMORA.DAT", fs::perms::none); }, true,
                                                      "VEDMORA.DAT: Permission denied"},
                                           // A regular file whose read fails: this process's own memory at
                                           // address 0, which no process maps. Root's too; as another
                                           // user the child could not open its own memory at all.
                                           Unreadable{"a file whose read fails",
                                                      [] {
                                                          fs::remove("VEDMORA.DAT");
                                                          fs::create_symlink("/proc/self/mem", "VEDMORA.DAT");
                                                      },
                                                      false, "VEDMORA.DAT: Input/output error"}),
                         [](const auto& info) { return std::to_string(info.index); });

// Where names of other case lie beside it, the scan reads the file that was
// found, never another one: also one that appeared after start-up.
TEST_F(Scan, ReadsTheFileThatWasFound) {
    if (!caseSensitiveDirectory()) GTEST_SKIP() << "names of other case are the same file here";
    struct Case {
        const char* what;
        std::function<void()> make;
        const char* found;  // the user in the file the existence test finds
        std::function<void()> afterStart = [] {};
    };
    const Case cases[] = {
        {"VEDMORA.DAT and vedmora.dat",
         [] {
             writeUserFile("VEDMORA.DAT", {user("FOUND")});
             writeUserFile("vedmora.dat", {user("OTHER")});
         },
         "FOUND"},
        {"Vedmora.Dat and vedmora.dat",
         [] {
             writeUserFile("Vedmora.Dat", {user("FOUND")});
             writeUserFile("vedmora.dat", {user("OTHER")});
         },
         "FOUND"},
        {"VEDMORA.DAT and a directory vedmora.dat",
         [] {
             writeUserFile("VEDMORA.DAT", {user("FOUND")});
             fs::create_directory("vedmora.dat");
         },
         "FOUND"},
        {"VEDMORA.DAT and a FIFO vedmora.dat",
         [] {
             writeUserFile("VEDMORA.DAT", {user("FOUND")});
             ASSERT_EQ(::mkfifo("vedmora.dat", 0600), 0);
         },
         "FOUND"},
        {"vedmora.dat at start-up, VEDMORA.DAT made later", [] { writeUserFile("vedmora.dat", {user("FOUND")}); },
         "FOUND", [] { writeUserFile("VEDMORA.DAT", {user("OTHER")}); }},
    };
    alarm(20);  // an open that waits would end the test program, not hang it
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& entry : fs::directory_iterator(".")) fs::remove_all(entry.path());
        c.make();
        rememberUserFile();
        c.afterStart();
        handler.calls.clear();
        try {
            scanUserFile(state, console, handler);
        } catch (const ProgramExit& exit) {
            ADD_FAILURE() << "ended: " << exit.message;
        }
        EXPECT_EQ(handler.calls, expected({std::string("matched user=1 count=1 ") + c.found}));
    }
    alarm(0);
}

TEST_F(Scan, OpensTheFileReadOnlyAndNeverChangesIt) {
    writeUsers({user("ANN"), user("BOB")});
    const std::string before = test::readFile("VEDMORA.DAT");
    const auto modified = fs::last_write_time("VEDMORA.DAT");
    scanUserFile(state, console, handler);
    ASSERT_EQ(handler.flagsSeenWhileMatching.size(), 2u);  // one descriptor, seen at each match
    for (const int flags : handler.flagsSeenWhileMatching) {
        EXPECT_EQ(flags & O_ACCMODE, O_RDONLY);
        EXPECT_EQ(flags & (O_APPEND | O_TRUNC | O_CREAT), 0);
    }
    EXPECT_EQ(test::readFile("VEDMORA.DAT"), before);
    EXPECT_EQ(fs::last_write_time("VEDMORA.DAT"), modified);
}

TEST_F(Scan, TheFileIsClosedWhenTheHandlerEndsTheProgram) {
    writeUsers({user("ANN"), user("BOB")});
    handler.onMatch = [](const UserRecord&) { failureEnd("REPORT.TXT: No space left on device"); };
    EXPECT_THROW(scanUserFile(state, console, handler), ProgramExit);
    EXPECT_TRUE(userFileDescriptorFlags().empty());
    EXPECT_EQ(state.matchCount, 1);
}

// Users beyond 32767 are counted and numbered on to the end of the file.
TEST_F(Scan, CountsAndNumbersBeyond32767Records) {
    std::vector<UserRecord> users(40000, user("SOMEONE"));
    users.back() = user("LAST ONE");
    writeUsers(users);
    class Counting : public MatchHandler {
    public:
        std::int32_t matches = 0;
        void scanStarted() override {}
        void recordMatched(const UserRecord&) override { ++matches; }
        void scanEnded() override {}
    } counting;

    scanUserFile(state, console, counting);
    EXPECT_EQ(counting.matches, 40000);
    EXPECT_EQ(state.matchCount, 40000);
    EXPECT_EQ(state.userNumber, 40001);

    state.searchType = SearchType::userNumber;
    state.searchValue = "40000";
    scanUserFile(state, console, handler);
    EXPECT_EQ(handler.calls.at(1), "matched user=40000 count=1 LAST ONE");
    EXPECT_EQ(state.matchCount, 1);
}

}  // namespace
}  // namespace brelquin
