// The command line of the real binary: what each argument prints, on which
// stream, and the exit status. None of them may touch the terminal: the runs
// have none, so a run that tried would end with "needs a terminal".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_support.h"

namespace brelquin::test {
namespace {

TEST(CommandLine, HelpPrintsTheUsageOnStandardOutput) {
    const ProgramRun run = runProgram({BRELQUIN_BINARY, "--help"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out.rfind("Usage: brelquin", 0), 0u) << run.out;
    // What it does, where it works, where the rest is told.
    for (const char* part : {"user file", "current directory", "BRELQUIN.CFG", "man brelquin"}) {
        EXPECT_NE(run.out.find(part), std::string::npos) << part << " in:\n" << run.out;
    }
}

TEST(CommandLine, VersionPrintsTheProjectVersion) {
    const ProgramRun run = runProgram({BRELQUIN_BINARY, "--version"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, std::string("brelquin ") + BRELQUIN_PROJECT_VERSION + "\n");
    EXPECT_EQ(run.err, "");
}

TEST(CommandLine, AnyOtherArgumentIsNamedWithTheUsageOnStandardErrorAndStatus2) {
    const std::string usage = runProgram({BRELQUIN_BINARY, "--help"}).out;
    struct Case {
        std::vector<std::string> arguments;
        std::string named;  // as the first line names it
    };
    const Case cases[] = {
        {{"-h"}, "-h"},
        {{"-v"}, "-v"},
        {{"--verbose"}, "--verbose"},
        {{"help"}, "help"},
        {{""}, ""},
        {{"--help", "more"}, "more"},
        {{"--version", "--help"}, "--help"},
        {{"\x1b[2J"}, "?[2J"},  // never a control byte to the terminal
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv = {BRELQUIN_BINARY};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        const ProgramRun run = runProgram(argv);
        EXPECT_EQ(run.status, 2) << c.named;
        EXPECT_EQ(run.out, "") << c.named;
        EXPECT_EQ(run.err, "brelquin: unknown argument \"" + c.named + "\"\n" + usage) << c.named;
    }
}

TEST(CommandLine, AFailedWriteOfTheOutputIsReported) {
    const ProgramRun run = runProgram({"/bin/sh", "-c", std::string(BRELQUIN_BINARY) + " --version >/dev/full"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("brelquin: cannot write the output"), std::string::npos) << run.err;
}

TEST(CommandLine, WithoutArgumentsAndWithoutATerminalItSaysSoOnStandardError) {
    TempWorkDir dir;
    const ProgramRun run = runProgram({BRELQUIN_BINARY});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.rfind("brelquin: Brelquin needs a terminal", 0), 0u) << run.err;
}

}  // namespace
}  // namespace brelquin::test
