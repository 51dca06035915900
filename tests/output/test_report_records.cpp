// The report records: the 13 lines and the heading line byte for byte, the
// printer's 80-column rule, and the append-only report file.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <vector>

#include <string>

#include "console/file_guard.h"
#include "console/scripted_console.h"
#include "output/append_file.h"
#include "output/record_view.h"
#include "output/report_records.h"
#include "output/sample_record.h"
#include "support/test_support.h"

namespace brelquin {
namespace {

using test::readFile;
using test::sampleRecord;
using test::sampleState;
using test::writeFile;

// A channel that gathers what it is given.
struct Gathered {
    std::string bytes;
    ReportChannel channel(int width) {
        return ReportChannel([this](std::string_view b) { bytes += b; }, width);
    }
};

std::string recordText(const UserRecord& r, ProgramState& state, int width) {
    Gathered out;
    ReportChannel channel = out.channel(width);
    FixedClock clock;
    writeReportRecord(channel, r, state, clock);
    return out.bytes;
}

TEST(ReportRecord, SampleRecordByteForByteOnEitherChannel) {
    for (int width : {0, 80}) {
        ProgramState state = sampleState();
        state.reportLineCount = 1;
        EXPECT_EQ(test::compareGolden("report_sample.txt", recordText(sampleRecord(), state, width)), "")
            << "width " << width;
        EXPECT_EQ(state.reportLineCount, 14);
    }
}

TEST(ReportRecord, LineTwoOfLongNameAndPasswordBreaksOnlyOnThePrinter) {
    UserRecord r = sampleRecord();
    const std::string name(30, 'N');
    setPString(r, field::logonName, name);
    setPString(r, field::password, "FOURTEENCHARS!");
    ProgramState state = sampleState();
    const std::string head = "  [ NAME: " + name + " ] [ LEVEL: 10 ] [ PASSWORD: ";
    ASSERT_EQ(head.size(), 69u);

    Gathered printer;
    ReportChannel p = printer.channel(80);
    p.line(reportRecordLine(2, r, state, ""));
    EXPECT_EQ(printer.bytes, head + "\r\n************** ]\r\n");

    Gathered disk;
    ReportChannel d = disk.channel(0);
    d.line(reportRecordLine(2, r, state, ""));
    EXPECT_EQ(disk.bytes, head + "************** ]\r\n");
}

TEST(ReportRecord, NegativeNumbersAndFlagsRender) {
    UserRecord r = sampleRecord();
    setInt16(r, field::timeLeft, -5);
    setByte(r, field::purgeOk, 9);
    setPString(r, field::password, "12345678");
    ProgramState state = sampleState();
    auto joined = [&](int n) {
        std::string s;
        for (const std::string& i : reportRecordLine(n, r, state, "03-02-1991")) s += i;
        return s;
    };
    EXPECT_EQ(joined(5), "  [ TIMES ON: 57    TIMES ON TODAY: 1 ] [ TIME LEFT:-5 ] [ PURGE: YES ]");
    EXPECT_EQ(joined(2), "  [ NAME: JOHN DOE ] [ LEVEL: 10 ] [ PASSWORD: ******** ]");
}

// Record texts were typed by callers: a line end, an escape for the printer
// or a Ctrl-Z (the end mark the next append cuts at) must not get into the
// report as such.
TEST(ReportRecord, ControlBytesInRecordTextsAreWrittenAsQuestionMarks) {
    UserRecord r = sampleRecord();
    setPString(r, field::location,
               std::string("TOWN\r\n\x1a\x1b"
                           "E\x7f\x82"));
    ProgramState state = sampleState();
    std::string line;
    for (const std::string& i : reportRecordLine(4, r, state, "")) line += i;
    EXPECT_EQ(line, "  [ FROM: TOWN????E?\x82 ]");
}

TEST(ReportRecord, DateOfLineElevenIsReadWhenTheRecordIsWritten) {
    ProgramState state = sampleState();
    Gathered out;
    ReportChannel channel = out.channel(0);
    FixedClock clock;
    writeReportRecord(channel, sampleRecord(), state, clock);
    clock.date = "03-03-1991";
    writeReportRecord(channel, sampleRecord(), state, clock);
    EXPECT_NE(out.bytes.find("[ SEARCHED: 03-02-1991 ]"), std::string::npos);
    EXPECT_NE(out.bytes.find("[ SEARCHED: 03-03-1991 ]"), std::string::npos);
    EXPECT_EQ(state.reportLineCount, 26);
}

TEST(ReportHeading, PrinterMovesAHeadingTooLongForTheLineToTheNext) {
    const std::string label = "*** Searched by: ";
    struct Case {
        std::string heading;
        std::string suffix;
        std::string printed;
    };
    const std::string h63(63, 'H');
    const std::string h49(49, 'H');
    const std::string h100(100, 'H');
    const Case cases[] = {
        {h49, " (All Records)", label + h49 + " (All Records)\r\n"},                  // 63: fills the line exactly
        {h49 + "X", " (All Records)", label + "\r\n" + h49 + "X (All Records)\r\n"},  // 64
        {h63, "", label + h63 + "\r\n"},
        {h100, "", label + "\r\n" + std::string(80, 'H') + "\r\n" + std::string(20, 'H') + "\r\n"},
    };
    for (const Case& c : cases) {
        Gathered printer;
        ReportChannel p = printer.channel(80);
        writeReportHeading(p, c.heading, c.suffix);
        EXPECT_EQ(printer.bytes, c.printed) << c.heading.size() << "+" << c.suffix.size();

        Gathered disk;
        ReportChannel d = disk.channel(0);
        writeReportHeading(d, c.heading, c.suffix);
        EXPECT_EQ(disk.bytes, label + c.heading + c.suffix + "\r\n");
    }
}

// What an append leaves in a file that held the given bytes.
TEST(AppendFileTest, AppendsAtTheEndOrCutsAtTheFirstCtrlZOfTheTail) {
    const std::string pad200(200, 'p');
    struct Case {
        const char* what;
        std::string before;
        std::string after;
    };
    const Case cases[] = {
        {"empty", "", "NEW"},
        {"text", "old\r\n", "old\r\nNEW"},
        {"Ctrl-Z at the end", "old\x1a", "oldNEW"},
        {"Ctrl-Z then padding",
         "old\x1a\x1a\x1a"
         "junk",
         "oldNEW"},
        {"Ctrl-Z as the first of the last 128", "x\x1a" + std::string(127, 'y'), "xNEW"},
        {"Ctrl-Z just before the last 128", "x\x1a" + std::string(128, 'y'), "x\x1a" + std::string(128, 'y') + "NEW"},
        {"Ctrl-Z deep in, one in the tail",
         "a\x1a" + pad200 +
             "\x1a"
             "z",
         "a\x1a" + pad200 + "NEW"},
    };
    for (const Case& c : cases) {
        test::TempWorkDir dir;
        writeFile("REPORT.TXT", c.before);
        {
            AppendFile file("REPORT.TXT");
            file.write("NEW");
        }
        EXPECT_EQ(readFile("REPORT.TXT"), c.after) << c.what;
    }
}

TEST(AppendFileTest, MissingFileIsCreatedWithTheUmaskApplied) {
    test::TempWorkDir dir;
    const mode_t old = ::umask(022);
    {
        AppendFile file("NEW.TXT");
        file.write("line\r\n");
        file.close();
        EXPECT_FALSE(file.isOpen());
    }
    ::umask(old);
    EXPECT_EQ(readFile("NEW.TXT"), "line\r\n");
    struct stat info {};
    ASSERT_EQ(::stat("NEW.TXT", &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);
}

TEST(AppendFileTest, FileThatCannotBeOpenedEndsTheProgramNamingIt) {
    test::TempWorkDir dir;
    ::mkdir("ADIR", 0755);
    for (const std::string name : {"NODIR/REPORT.TXT", "ADIR", ""}) {
        try {
            AppendFile file(name);
            ADD_FAILURE() << "opened " << name;
        } catch (const ProgramExit& e) {
            EXPECT_EQ(e.status, 1);
            EXPECT_NE(e.message.find(name.empty() ? "(empty name)" : name), std::string::npos) << e.message;
            EXPECT_GT(e.message.size(), name.size() + 2) << "no reason given";
        }
    }
}

// In a child with a file-size limit (the write fails with EFBIG, SIGXFSZ
// ignored as the program does): the record that does not fit ends the
// program naming the file, and the file keeps only whole records.
TEST(AppendFileTest, ARecordThatDoesNotFitIsCutBackAndEndsTheProgramNamingTheFile) {
    test::TempWorkDir dir;
    writeFile("REPORT.TXT", "earlier\r\n");
    const pid_t child = ::fork();
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{100, 100};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        try {
            AppendFile file("REPORT.TXT");
            file.write(std::string(40, 'a') + "\r\n");
            file.write(std::string(60, 'b') + "\r\n");  // only 49 bytes would fit
        } catch (const ProgramExit& e) {
            ::_exit(e.message == "REPORT.TXT: File too large" ? 0 : 2);
        }
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(readFile("REPORT.TXT"), "earlier\r\n" + std::string(40, 'a') + "\r\n");
}

// Reports and logs are regular files: anything else standing at the name is
// refused where the file is opened, and the open never waits (a FIFO without
// a reader would hold a blocking open, one with a reader once it is full).
TEST(AppendFileTest, AnythingButARegularFileIsRefusedWithoutWaiting) {
    test::TempWorkDir dir;
    ASSERT_EQ(::mkfifo("PIPE", 0600), 0);
    ASSERT_EQ(::symlink("PIPE", "LINK.TXT"), 0);
    const struct {
        const char* name;
        const char* message;
    } cases[] = {
        {"PIPE", "PIPE: not a regular file"},
        {"LINK.TXT", "LINK.TXT: not a regular file"},
        {"/dev/full", "/dev/full: not a regular file"},
        {"/dev/null", "/dev/null: not a regular file"},
    };
    for (const auto& c : cases) {
        const pid_t child = ::fork();
        if (child == 0) {
            ::alarm(5);
            try {
                AppendFile file(c.name);
            } catch (const ProgramExit& e) {
                ::_exit(e.status == 1 && e.message == c.message ? 0 : 2);
            }
            ::_exit(1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.name << " status " << status;
    }
}

// The user file is only ever read. A report or log named after it (under
// its own name, another path or a hard link) would be appended to while the
// scan reads it: the scan would read its own report records and never end,
// and the user file would grow without limit.
TEST(AppendFileTest, TheUserFileIsNeverOpenedForAppending) {
    const std::string users(315 * 2, 'u');
    // The user file as it stands on disk, and the report's name: the user
    // file itself, another path, links, and names a later scan would take
    // for the user file (any case, also when no such file exists yet).
    const struct {
        const char* userFile;
        const char* report;
    } cases[] = {
        {"VEDMORA.DAT", "VEDMORA.DAT"},    {"VEDMORA.DAT", "./VEDMORA.DAT"}, {"VEDMORA.DAT", "SUB/../vedmora.dat"},
        {"VEDMORA.DAT", "SUB/LINKED.DAT"}, {"VEDMORA.DAT", "SYMLINK.TXT"},   {"vedmora.dat", "VEDMORA.DAT"},
        {"vedmora.dat", "Vedmora.Dat"},    {nullptr, "VEDMORA.DAT"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.report) + " beside " + (c.userFile ? c.userFile : "no user file"));
        test::TempWorkDir dir;
        ::mkdir("SUB", 0755);
        if (c.userFile) {
            writeFile(c.userFile, users);
            ASSERT_EQ(::link(c.userFile, "SUB/LINKED.DAT"), 0);
            ASSERT_EQ(::symlink(c.userFile, "SYMLINK.TXT"), 0);
        }
        rememberUserFile();
        try {
            AppendFile file(c.report);
            file.write("report text");
            ADD_FAILURE() << "opened the user file as " << c.report;
        } catch (const ProgramExit& e) {
            EXPECT_EQ(e.status, 1);
            EXPECT_EQ(e.message, std::string(c.report) + ": is the user file " +
                                     (c.userFile ? c.userFile : "VEDMORA.DAT") + ", which is never written");
        }
        if (c.userFile) {
            EXPECT_EQ(readFile(c.userFile), users);
        }
        int entries = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(".")) ++entries;
        EXPECT_EQ(entries, c.userFile ? 3 : 1) << "nothing created";
        // Another file beside it is appended to as before.
        {
            AppendFile file("REPORT.TXT");
            file.write("ok");
        }
        EXPECT_EQ(readFile("REPORT.TXT"), "ok");
    }
}

TEST(DiskReport, OpenAppendsAndCloseReleases) {
    test::TempWorkDir dir;
    writeFile("REPORT.TXT", "before\r\n\x1a");
    ProgramState state = sampleState();
    AppendFile report;
    openDiskReport(state, report);
    EXPECT_TRUE(report.isOpen());
    report.write("after\r\n");
    closeDiskReport(report);
    EXPECT_FALSE(report.isOpen());
    EXPECT_EQ(readFile("REPORT.TXT"), "before\r\nafter\r\n");
}

}  // namespace
}  // namespace brelquin
