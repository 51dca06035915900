// The program as a sysop gets it: the tree that `cmake --install` makes, the
// Debian package, and the man page. Each runs the real tools on this build.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace brelquin::test {
namespace {

namespace fs = std::filesystem;

const std::string kVersion = BRELQUIN_PROJECT_VERSION;

// Runs a command line through the shell; the run must end in time.
ProgramRun shell(const std::string& command) {
    ProgramRun run = runProgram({"/bin/sh", "-c", command}, std::chrono::seconds(120));
    EXPECT_FALSE(run.timedOut) << command;
    return run;
}

bool isExecutable(const fs::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & S_IXOTH) != 0;
}

TEST(InstallTree, PutsTheProgramManPageAndDocumentationInPlace) {
    TempWorkDir prefix;
    const ProgramRun install =
        shell(std::string(BRELQUIN_CMAKE) + " --install " + BRELQUIN_BUILD_DIR + " --prefix " + prefix.path().string());
    ASSERT_EQ(install.status, 0) << install.out << install.err;

    const fs::path program = prefix.path() / "bin/brelquin";
    EXPECT_TRUE(isExecutable(program));
    EXPECT_TRUE(isExecutable(prefix.path() / "bin/brelquin-print")) << "the CUPS printer tool beside it";
    for (const char* page : {"brelquin.1", "brelquin-print.1"}) {
        EXPECT_EQ(readFile(prefix.path() / "share/man/man1" / page),
                  readFile(fs::path(BRELQUIN_SOURCE_DIR) / "doc" / page))
            << page;
    }
    EXPECT_EQ(readFile(prefix.path() / "share/doc/brelquin/README.md"),
              readFile(fs::path(BRELQUIN_SOURCE_DIR) / "README.md"));
    // The sample configuration keeps its CR LF line ends.
    const std::string sample = readFile(prefix.path() / "share/doc/brelquin/BRELQUIN.CFG");
    EXPECT_EQ(sample.rfind("BRELQUIN\r\nV3.0\r\n", 0), 0u) << sample;

    // The build's own tools, tests and benchmarks stay out of bin/.
    for (const auto& entry : fs::directory_iterator(prefix.path() / "bin")) {
        const std::string name = entry.path().filename().string();
        EXPECT_EQ(name.rfind("brelquin", 0), 0u) << name << " installed";
    }

    // The installed program runs, and man finds its page under the prefix.
    const ProgramRun version = runProgram({program.string(), "--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "brelquin " + kVersion + "\n");
    for (const std::string name : {"brelquin", "brelquin-print"}) {
        const ProgramRun where = shell("MANPATH=" + (prefix.path() / "share/man").string() + " man -w " + name);
        EXPECT_EQ(where.out, (prefix.path() / "share/man/man1" / (name + ".1")).string() + "\n") << where.err;
    }
}

TEST(DebianPackage, IsNamedByVersionAndArchitectureAndListsItsLibraries) {
    TempWorkDir out;
    const ProgramRun pack = shell(std::string(BRELQUIN_CPACK) + " -G DEB --config " + BRELQUIN_BUILD_DIR +
                                  "/CPackConfig.cmake -B " + out.path().string());
    ASSERT_EQ(pack.status, 0) << pack.out << pack.err;
    std::string architecture = shell("dpkg --print-architecture").out;
    while (!architecture.empty() && architecture.back() == '\n') architecture.pop_back();
    const fs::path deb = out.path() / ("brelquin_" + kVersion + "_" + architecture + ".deb");
    ASSERT_TRUE(fs::exists(deb)) << pack.out;

    const auto field = [&](const std::string& name) {
        std::string value = shell("dpkg-deb -f " + deb.string() + " " + name).out;
        while (!value.empty() && value.back() == '\n') value.pop_back();
        return value;
    };
    EXPECT_EQ(field("Package"), "brelquin");
    EXPECT_EQ(field("Version"), kVersion);
    EXPECT_EQ(field("Architecture"), architecture);
    // dpkg-shlibdeps found the libraries the program links: the C library
    // and the wide-character curses, each with its least version.
    const std::string depends = field("Depends");
    for (const char* library : {"libc6 (>= ", "libncursesw6 (>= ", "libstdc++6 (>= "}) {
        EXPECT_NE(depends.find(library), std::string::npos) << library << " not in: " << depends;
    }

    // brelquin-print needs lp, which the package suggests rather than needs.
    EXPECT_EQ(field("Suggests"), "cups-client");

    const std::string contents = shell("dpkg-deb -c " + deb.string()).out;
    for (const char* file : {"./usr/bin/brelquin", "./usr/bin/brelquin-print", "./usr/share/man/man1/brelquin.1.gz",
                             "./usr/share/man/man1/brelquin-print.1.gz", "./usr/share/doc/brelquin/README.md",
                             "./usr/share/doc/brelquin/BRELQUIN.CFG"}) {
        EXPECT_NE(contents.find(std::string(file) + "\n"), std::string::npos) << file << " not in:\n" << contents;
    }
    EXPECT_EQ(contents.find(".1\n"), std::string::npos) << "an uncompressed man page in:\n" << contents;

    // The man page as Debian keeps it: gzip -9n, so no file name and no time
    // in its header, and it unpacks to the page as written.
    TempWorkDir unpacked;
    ASSERT_EQ(shell("dpkg-deb -x " + deb.string() + " " + unpacked.path().string()).status, 0);
    const fs::path page = unpacked.path() / "usr/share/man/man1/brelquin.1.gz";
    const std::string packed = readFile(page);
    ASSERT_GE(packed.size(), 10u);
    EXPECT_EQ(packed.substr(0, 3), std::string("\x1f\x8b\x08", 3)) << "not gzip";
    EXPECT_EQ(packed[3] & 0x08, 0) << "a file name is kept in the header";
    EXPECT_EQ(packed.substr(4, 4), std::string(4, '\0')) << "a time is kept in the header";
    EXPECT_EQ(packed[8], '\x02') << "not compressed at the highest level";
    EXPECT_EQ(shell("zcat " + page.string()).out, readFile(fs::path(BRELQUIN_SOURCE_DIR) / "doc/brelquin.1"));
    const ProgramRun shown = shell("MANWIDTH=80 man -E UTF-8 -l " + page.string() + " 2>&1");
    EXPECT_EQ(shown.status, 0) << shown.out;
    EXPECT_NE(shown.out.find("brelquin-print"), std::string::npos) << shown.out;
}

// Both man page processors a Linux machine may have: mandoc's own check,
// and man-db through groff with its warnings on. Neither may say anything
// of either page.
TEST(ManPage, PassesTheManPageCheckers) {
    for (const char* name : {"brelquin.1", "brelquin-print.1"}) {
        const std::string page = std::string(BRELQUIN_SOURCE_DIR) + "/doc/" + name;
        const std::vector<std::string> checks = {
            "mandoc -Tlint -W warning " + page,
            "MANWIDTH=80 man --warnings -E UTF-8 -l " + page + " >/dev/null",
        };
        for (const std::string& check : checks) {
            const ProgramRun run = shell(check + " 2>&1");
            EXPECT_EQ(run.status, 0) << check << "\n" << run.out;
            EXPECT_EQ(run.out, "") << check;
        }
    }
}

// What brelquin-print's usage line says it takes, its page names: every
// option of the one is in the synopsis of the other.
TEST(ManPage, TheToolsPageNamesEveryOptionOfItsUsage) {
    const std::string page = readFile(fs::path(BRELQUIN_SOURCE_DIR) / "doc/brelquin-print.1");
    const ProgramRun help = runProgram({BRELQUIN_PRINT, "--help"});
    ASSERT_EQ(help.status, 0);
    const std::string usage = help.out.substr(0, help.out.find('\n'));
    const std::regex option("\\[(-{1,2})([a-z]+)");
    int found = 0;
    for (auto it = std::sregex_iterator(usage.begin(), usage.end(), option); it != std::sregex_iterator(); ++it) {
        ++found;
        const std::string dashes = (*it)[1].str() == "--" ? "\\-" : "";
        const std::string inPage = ".Op Fl " + dashes + (*it)[2].str();
        EXPECT_NE(page.find(inPage), std::string::npos) << inPage << " (from the usage: " << usage << ")";
    }
    EXPECT_GT(found, 0) << usage;
}

}  // namespace
}  // namespace brelquin::test
