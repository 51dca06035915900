/*
 * Looks up the first argument in a table by exact name and hands the matching handler the whole
 * argc and argv; the handler's result is the return value. The two text commands refuse a further
 * argument, while export passes the rest on. Their text and the usage error leave through one
 * function, which turns a failed write into status 1.
 */
#include "command_line.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "console/file_io.h"
#include "export/export.h"
#include "version.h"

namespace brelquin {

namespace {

constexpr const char* kUsage =
    "Usage: brelquin [--help | --version]\n"
    "       brelquin export [OPTIONS] [USERFILE]   (brelquin export --help)\n"
    "\n"
    "Searches a bulletin board's user file by one of 25 criteria, shows each\n"
    "match on an 80 x 25 screen, prints it or appends it to a report, and has\n"
    "the modem dial the user so that the sysop can log them as verified or\n"
    "questionable.\n"
    "\n"
    "Brelquin works on the current directory: start it in the board's\n"
    "directory, which holds BRELQUIN.CFG and the user file VEDMORA.DAT.\n"
    "\n"
    "  --help      show this text and end\n"
    "  --version   show the version and end\n"
    "\n"
    "The manual page tells the rest: man brelquin\n";

// Writes the text whole; a failed write (a full disk, a closed pipe) is
// reported, so that a caller never takes a cut text for the whole.
int printTo(std::FILE* stream, const std::string& text, int status) {
    std::fwrite(text.data(), 1, text.size(), stream);
    // The flush brings out errors that buffering would hide until exit; ferror also catches one
    // left by fwrite.
    if (std::fflush(stream) != 0 || std::ferror(stream)) {
        // Saved first, as the calls below may change errno.
        const int error = errno;
        std::fprintf(stderr, "brelquin: cannot write the output: %s\n", std::strerror(error));
        return 1;
    }
    return status;
}

// The argument that was not understood, named (its control bytes shown as
// "?"), then the usage.
int wrongArgument(std::string_view argument) {
    return printTo(stderr, "brelquin: unknown argument \"" + maskTerminalControls(argument) + "\"\n" + kUsage,
                   kUsageStatus);
}

int showHelp(int argc, char** argv) {
    // With argc at least 2, any other count means argv[2] exists: "--help x" has argc 3 and
    // reports "x".
    if (argc != 2) {
        return wrongArgument(argv[2]);
    }
    return printTo(stdout, kUsage, 0);
}

int showVersion(int argc, char** argv) {
    if (argc != 2) {
        return wrongArgument(argv[2]);
    }
    return printTo(stdout, std::string("brelquin ") + kProgramVersion + "\n", 0);
}

int exportUsers(int argc, char** argv) {
    // Skips the program and command names; a bare "export" gives an empty list. The views point
    // into argv, so nothing is copied.
    const std::vector<std::string_view> args(argv + 2, argv + argc);
    return runExport(args);
}

struct Command {
    std::string_view name;
    int (*run)(int argc, char** argv);
};

constexpr Command kCommands[] = {
    {"--help", showHelp},
    {"--version", showVersion},
    {"export", exportUsers},
};

}  // namespace

int runCommandLine(int argc, char** argv) {
    // Needs argc of at least 2: a string_view cannot be built from the null that ends argv.
    const std::string_view name = argv[1];
    for (const Command& command : kCommands) {
        if (command.name == name) {
            return command.run(argc, argv);
        }
    }
    return wrongArgument(name);
}

}  // namespace brelquin
