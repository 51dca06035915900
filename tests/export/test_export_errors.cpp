// How the export fails: a wrong command line ends with status 2, a file that
// cannot be read or an output that cannot be written with status 1, each
// with one line on standard error and nothing on standard output; the user
// file is never the output. A closed pipe ends the export with its line; a
// short piece at the end of the file is warned about and not exported.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "export/run_export.h"
#include "support/test_support.h"
#include "tools/userfile_gen.h"

namespace brelquin {
namespace {

namespace fs = std::filesystem;

// One failing command line and what must come of it. The parameterized test runs `args` as the
// arguments after `export` and compares the exit status and the whole of standard error; `what`
// becomes the test's name through the generator at the end of the case list, so it has to stay
// unique even after its punctuation is replaced.
struct ErrorCase {
    const char* what;
    std::vector<std::string> args;
    int status;
    std::string line;  // the one line on standard error, without "brelquin export: " and the line end
};

// GoogleTest prints a parameter with this operator when a case fails; without it the struct would
// be shown as raw bytes.
std::ostream& operator<<(std::ostream& out, const ErrorCase& c) { return out << c.what; }

// Holds no state of its own: each case builds its directory and files afresh in the test body, so
// the cases can run in any order.
class ExportErrors : public ::testing::TestWithParam<ErrorCase> {};

// The working directory holds VEDMORA.DAT (three users), a directory, a FIFO,
// a hard link and a symbolic link to the user file.
TEST_P(ExportErrors, OneLineAndTheStatus) {
    const ErrorCase& c = GetParam();
    test::TempWorkDir dir;
    writeUserFile("VEDMORA.DAT", {buildRecord({}), buildRecord({}), buildRecord({})});
    // Taken before the links are made and the program runs, so that the last check catches a
    // change made through any of the three names.
    const std::string before = test::readFile("VEDMORA.DAT");
    fs::create_directory("adir");
    // Nothing ever opens this FIFO for writing, so a plain blocking open for reading would wait
    // for good; the case would then end only when runExport kills the child at its deadline and
    // throws.
    ASSERT_EQ(::mkfifo("fifo", 0600), 0);
    // A hard link shares the inode but not the name, so comparing path strings cannot tell that
    // HARD.DAT is the user file. The symbolic link serves the opposite direction: it is given as
    // the input while the output is the real name.
    fs::create_hard_link("VEDMORA.DAT", "HARD.DAT");
    fs::create_symlink("VEDMORA.DAT", "soft.dat");

    // The child inherits the working directory through fork, which is why the cases can use bare
    // file names.
    const test::ExportRun run = test::runExport(c.args);
    EXPECT_EQ(run.status, c.status);
    // Compared as a whole, not searched: a second line, a warning or a missing line end fails the
    // case as much as a wrong text does.
    EXPECT_EQ(run.err, "brelquin export: " + c.line + "\n");
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(test::readFile("VEDMORA.DAT"), before);
}

const std::vector<std::string> none;

// The arguments go to execv without a shell, so an empty string, an ampersand or an escape byte
// reaches the program exactly as written here. VEDMORA.DAT is present and readable in every case,
// so a status 2 cannot stem from a missing default file. The two-user-files case names files that
// do not exist and still expects 2: the command line is judged before any file is looked for.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExportErrors,
    ::testing::Values(
        // The command line: status 2.
        ErrorCase{"unknown option", {"--bogus"}, 2, "unknown option '--bogus'"},
        ErrorCase{"unknown format", {"--format", "xml"}, 2, "unknown format 'xml' (csv, jsonl or json)"},
        ErrorCase{"format without its value", {"--format"}, 2, "--format needs a value"},
        ErrorCase{"a flag given a value", {"--no-header=yes"}, 2, "--no-header takes no value"},
        ErrorCase{"unknown search",
                  {"--search", "shoe-size", "9"},
                  2,
                  "unknown search 'shoe-size' (brelquin export --help lists them)"},
        ErrorCase{"search without a name",
                  {"--search"},
                  2,
                  "--search needs a search name (brelquin export --help lists them)"},
        ErrorCase{"search without its value", {"--search", "last-name"}, 2, "--search last-name needs a value: TEXT"},
        ErrorCase{"range with one value",
                  {"--search", "times-on-range", "5"},
                  2,
                  "--search times-on-range needs two values: LOW HIGH"},
        ErrorCase{"a word for a number", {"--search", "uploads", "abc"}, 2, "--search uploads: not a number: 'abc'"},
        ErrorCase{"a number with a tail", {"--search", "downloads", "5x"}, 2, "--search downloads: not a number: '5x'"},
        ErrorCase{"an empty number", {"--search", "user-number", ""}, 2, "--search user-number: not a number: ''"},
        ErrorCase{"an exponent without digits",
                  {"--search", "age-range", "1e", "5"},
                  2,
                  "--search age-range: not a number: '1e'"},
        ErrorCase{"a bad second number",
                  {"--search", "uploads-and-downloads", "3", "&H"},
                  2,
                  "--search uploads-and-downloads: not a number: '&H'"},
        ErrorCase{
            "a search joined to its name",
            {"--search=last-name", "SMITH"},
            2,
            "--search takes the search name and its values as separate arguments: --search NAME [VALUE [VALUE2]]"},
        ErrorCase{"a date without its leading zeros",
                  {"--search", "first-logon-from", "1-1-94"},
                  2,
                  "--search first-logon-from: not a date MM-DD-YY: '1-1-94'"},
        ErrorCase{"a date in slashes",
                  {"--search", "first-logon-date", "01/11/91"},
                  2,
                  "--search first-logon-date: not a date MM-DD-YY: '01/11/91'"},
        ErrorCase{"a date with four-digit year",
                  {"--search", "first-logon-date", "01-11-1991"},
                  2,
                  "--search first-logon-date: not a date MM-DD-YY: '01-11-1991'"},
        ErrorCase{"an empty whole date",
                  {"--search", "first-logon-from", ""},
                  2,
                  "--search first-logon-from: not a date MM-DD-YY: ''"},
        ErrorCase{"a date day first",
                  {"--search", "first-logon-from", "25-12-94"},
                  2,
                  "--search first-logon-from: not a date MM-DD-YY: '25-12-94'"},
        ErrorCase{"a day beyond 31",
                  {"--search", "birthdate", "07-32"},
                  2,
                  "--search birthdate: not a date MM-DD-YY or a beginning of one: '07-32'"},
        ErrorCase{"a date year first",
                  {"--search", "last-logon-date", "1988-06-13"},
                  2,
                  "--search last-logon-date: not a date MM-DD-YY or a beginning of one: '1988-06-13'"},
        ErrorCase{"a beginning without its leading zero",
                  {"--search", "birthdate", "7-"},
                  2,
                  "--search birthdate: not a date MM-DD-YY or a beginning of one: '7-'"},
        ErrorCase{"a level that is a word", {"--level", "ten"}, 2, "--level: not a security level: 'ten'"},
        ErrorCase{"a level beyond 16 bits", {"--level=40000"}, 2, "--level: not a security level: '40000'"},
        ErrorCase{"two user files", {"a.dat", "b.dat"}, 2, "one user file only: 'a.dat' and 'b.dat'"},
        ErrorCase{"an empty output name", {"--output="}, 2, "--output needs a file name"},
        // Files: status 1.
        ErrorCase{"a missing user file", {"missing.dat"}, 1, "missing.dat: No such file or directory"},
        ErrorCase{"a directory", {"adir"}, 1, "adir: Is a directory"},
        ErrorCase{"a FIFO, not waited for", {"fifo"}, 1, "fifo: not a regular file"},
        ErrorCase{
            "control bytes of a name masked", {"bad\x1b[2J\x07name"}, 1, "bad?[2J?name: No such file or directory"},
        ErrorCase{"output is the user file",
                  {"--output", "VEDMORA.DAT"},
                  1,
                  "VEDMORA.DAT: is the user file (VEDMORA.DAT), which is never written"},
        ErrorCase{"output is a hard link to it",
                  {"-o", "HARD.DAT"},
                  1,
                  "HARD.DAT: is the user file (VEDMORA.DAT), which is never written"},
        ErrorCase{"output is a symbolic link to it",
                  {"soft.dat", "--output=VEDMORA.DAT"},
                  1,
                  "VEDMORA.DAT: is the user file (soft.dat), which is never written"},
        ErrorCase{"output in a missing directory",
                  {"--output", "nodir/out.csv"},
                  1,
                  "nodir/out.csv: No such file or directory"}),
    [](const auto& info) {
        // Test names may hold only letters, digits and underscores, so "a FIFO, not waited for"
        // becomes "a_FIFO__not_waited_for".
        std::string name = info.param.what;
        for (char& ch : name) {
            // The cast matters because isalnum is undefined for a negative char other than EOF.
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        }
        return name;
    });

TEST(ExportFiles, TheUserFileIsFoundInAnyCaseAndMissingItIsAFileError) {
    test::TempWorkDir dir;
    // Run while the directory is still empty; with no file argument the message carries the
    // default name, in capitals.
    const test::ExportRun missing = test::runExport({});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "brelquin export: VEDMORA.DAT: No such file or directory\n");
    writeUserFile("vedmora.dat", {buildRecord({})});
    const test::ExportRun found = test::runExport({"--no-header"});
    EXPECT_EQ(found.status, 0);
    // Without the header the output starts with the first record, and "1,JOHN DOE," is 11
    // characters long.
    EXPECT_EQ(found.out.substr(0, 11), "1,JOHN DOE,");
}

// The user file copied from a DOS disk is vedmora.dat: an output named
// VEDMORA.DAT would be a second user file, the one every later run reads.
TEST(ExportFiles, AnOutputOfTheUserFileNameInAnotherCaseIsRefused) {
    test::TempWorkDir dir;
    writeUserFile("vedmora.dat", {buildRecord({})});
    const test::ExportRun run = test::runExport({"--output", "VEDMORA.DAT"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "brelquin export: VEDMORA.DAT: is the user file (vedmora.dat), which is never written\n");
    // On a file system that ignores case VEDMORA.DAT exists as soon as vedmora.dat does, so only a
    // separate second file counts as a failure.
    EXPECT_FALSE(fs::exists("VEDMORA.DAT") && !fs::equivalent("VEDMORA.DAT", "vedmora.dat"));
    // A later run without a file name must still read the original user, not an output left behind
    // by the refused run.
    const test::ExportRun next = test::runExport({"--no-header"});
    EXPECT_EQ(next.status, 0);
    EXPECT_EQ(next.out.substr(0, 11), "1,JOHN DOE,");
}

TEST(ExportFiles, StandardOutputOnTheUserFileIsRefused) {
    test::TempWorkDir dir;
    writeUserFile("VEDMORA.DAT", {buildRecord({})});
    const std::string before = test::readFile("VEDMORA.DAT");
    // brelquin export >> VEDMORA.DAT
    const int appended = ::open("VEDMORA.DAT", O_WRONLY | O_APPEND);
    // The descriptor takes the place of the pipe, so run.out stays empty whatever happens; a stray
    // write would land at the end of the user file and show in the comparison below.
    const test::ExportRun run = test::runExport({}, appended);
    ::close(appended);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "brelquin export: standard output: is the user file (VEDMORA.DAT), which is never written\n");
    EXPECT_EQ(test::readFile("VEDMORA.DAT"), before);
}

TEST(ExportFiles, TheOutputFileIsReplaced) {
    test::TempWorkDir dir;
    writeUserFile("VEDMORA.DAT", {buildRecord({})});
    // Far longer than the export of one user: if the old file were overwritten without being cut,
    // tildes would remain behind the new text.
    test::writeFile("out.jsonl", std::string(100000, '~'));
    const test::ExportRun run = test::runExport({"--format", "jsonl", "--output", "out.jsonl"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "");
    const std::string written = test::readFile("out.jsonl");
    EXPECT_EQ(written.substr(0, 15), "{\"userNumber\":1");
    EXPECT_EQ(written.find('~'), std::string::npos);
}

TEST(ExportFiles, AFullDiskEndsWithItsLine) {
    test::TempWorkDir dir;
    writeDemoUserFile("VEDMORA.DAT", 50, 1);
    // Opening /dev/full succeeds and each write to it fails with ENOSPC, so the error appears only
    // once the export writes its output.
    const int full = ::open("/dev/full", O_WRONLY);
    ASSERT_GE(full, 0);
    const test::ExportRun run = test::runExport({}, full);
    ::close(full);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "brelquin export: standard output: No space left on device\n");
}

// brelquin export | head -1: the reader goes after one line; the export ends
// with its line and status 1, not by SIGPIPE and not silently.
TEST(ExportFiles, AClosedPipeEndsWithItsLine) {
    test::TempWorkDir dir;
    // The output has to be too large for the pipe's buffer; a small export could finish with
    // status 0 before head goes away.
    writeDemoUserFile("VEDMORA.DAT", 3000, 1);
    // runExport reads to the end of the output, so it cannot play a reader that leaves early.
    // PIPESTATUS is a bash feature, hence bash -c; its element 0 is the export's status, where $?
    // would give head's. The single quotes added below keep the outer sh from expanding it, so the
    // script itself must not contain one.
    const std::string script = std::string("\"") + BRELQUIN_BINARY +
                               "\" export 2>err.txt | head -1 >first.txt; echo \"${PIPESTATUS[0]}\" >status.txt";
    const int status = std::system(("timeout 60 bash -c '" + script + "'").c_str());
    // This is the status of the script's last echo, or 124 when timeout ended it; it says nothing
    // about the export.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // Death by SIGPIPE would be recorded here as 141, that is 128 + 13.
    EXPECT_EQ(test::readFile("status.txt"), "1\n");
    EXPECT_EQ(test::readFile("err.txt"), "brelquin export: standard output: Broken pipe\n");
    EXPECT_EQ(test::readFile("first.txt").substr(0, 21), "userNumber,logonName,");
}

TEST(ExportFiles, AShortPieceAtTheEndIsWarnedAboutAndNotExported) {
    test::TempWorkDir dir;
    UserFields third;
    // A name unlike the default one, so that any trace of the cut record can be found in the
    // output.
    third.logonName = "NOT A USER";
    std::string bytes = userFileBytes({buildRecord({}), buildRecord({}), buildRecord(third)});
    // Cuts into the third record: of the 700 bytes the two whole records take 630, which leaves
    // the 70 of the warning.
    bytes.resize(700);
    test::writeFile("VEDMORA.DAT", bytes);
    const test::ExportRun run = test::runExport({"--format", "jsonl"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err,
              "brelquin export: warning: VEDMORA.DAT: the last 70 bytes are not a whole record and are not exported\n");
    // JSON Lines puts one record on a line, so two line ends mean two users.
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 2);
    EXPECT_EQ(run.out.find("NOT A"), std::string::npos);
}

// Standard error a terminal, the output a file, a large user file: the
// progress line is shown and wiped, and nothing else reaches the terminal.
TEST(ExportFiles, AProgressLineOnATerminalIsWipedAtTheEnd) {
    test::TempWorkDir dir;
    writeDemoUserFile("VEDMORA.DAT", 120000, 1);
    // O_NOCTTY, here and for the other end, keeps the pseudo-terminal from becoming the test
    // process's controlling terminal. grantpt and unlockpt must come before the other end is
    // opened.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const int terminal = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    // Nobody reads the master until the run is over, so all the progress output has to fit in the
    // terminal's buffer.
    const test::ExportRun run = test::runExport({"--output", "out.csv"}, -1, terminal);
    ::close(terminal);
    std::string shown;
    char buffer[4096];
    // The test's own copy of the terminal must be closed by now: only when no process holds it
    // open does read, once the buffered text is drained, fail with EIO on Linux and end the loop.
    // Otherwise it would block.
    for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;) shown.append(buffer, static_cast<std::size_t>(n));
    ::close(master);
    EXPECT_EQ(run.status, 0);
    // 4096 of 120000 is 3.4 percent, shown as a whole number.
    const std::string first = "\rbrelquin export: 4096 of 120000 records (3%)";
    ASSERT_EQ(shown.substr(0, first.size()), first);
    // After the last progress line, blanks over all of it and the cursor back.
    const std::size_t lastLine = shown.rfind("\rbrelquin export: ");
    // The search starts one past the progress line's own carriage return, so it finds the one that
    // begins the wipe.
    const std::size_t wipe = shown.find('\r', lastLine + 1);
    ASSERT_NE(wipe, std::string::npos);
    // The difference is the line's length without its carriage return: with the line at 10 and the
    // wipe at 14, three blanks are due. Comparing up to the end of the text also proves that
    // nothing follows the wipe.
    EXPECT_EQ(shown.substr(wipe), "\r" + std::string(wipe - lastLine - 1, ' ') + "\r") << "the line wiped";
    const std::string written = test::readFile("out.csv");
    // One line for each of the 120000 records and one for the header.
    EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 120001);
}

}  // namespace
}  // namespace brelquin
