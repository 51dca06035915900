#include "support/test_support.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "console/cp437.h"

// Handed to posix_spawn, so a started program sees the variables that a test has set.
extern char** environ;

namespace brelquin::test {

// mkdtemp replaces the XXXXXX in place, so the pattern must be a writable string. The old
// directory is noted before the change; nested objects must therefore end in reverse order.
TempWorkDir::TempWorkDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "brelquin-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot make a temporary directory");
    }
    path_ = pattern;
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(path_);
}

// Steps out of the directory before removing it. The error_code forms keep a failure from throwing
// out of a destructor.
TempWorkDir::~TempWorkDir() {
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
    std::filesystem::remove_all(path_, ignored);
}

// Root needs the user nobody to change into; any other user is unprivileged already.
bool canRunUnprivileged() { return ::geteuid() != 0 || ::getpwnam("nobody") != nullptr; }

// Runs fn in a forked child and returns its string; an exception comes back as text that begins
// with "exception". Changes fn makes to memory are lost with the child.
std::string inChildProcess(const std::function<std::string()>& fn, bool unprivileged) {
    // The user is looked up before the fork: the child only changes its ids.
    const bool dropIds = unprivileged && ::geteuid() == 0;
    const struct passwd* nobody = dropIds ? ::getpwnam("nobody") : nullptr;
    const uid_t uid = nobody != nullptr ? nobody->pw_uid : 0;
    const gid_t gid = nobody != nullptr ? nobody->pw_gid : 0;
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) throw std::runtime_error("no pipe");
    const pid_t child = ::fork();
    if (child < 0) throw std::runtime_error("no child process");
    // The child leaves by _exit, never by returning: otherwise it would run the rest of the tests
    // and the destructors of the parent's objects, such as a TempWorkDir.
    if (child == 0) {
        ::close(pipeFds[0]);
        std::string result;
        try {
            // Groups go first and the user id last, since after setuid the process may no longer
            // change its groups. If any step fails, fn is not run.
            if (dropIds && nobody == nullptr) {
                result = "exception: no user nobody to become";
            } else if (dropIds && (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)) {
                result = "exception: cannot become nobody";
            } else {
                result = fn();
            }
        } catch (const std::exception& e) {
            result = std::string("exception: ") + e.what();
        } catch (...) {
            result = "exception";
        }
        std::size_t done = 0;
        // A write to a pipe may take only part of the bytes, so it goes on from where the last one
        // stopped.
        while (done < result.size()) {
            const ssize_t n = ::write(pipeFds[1], result.data() + done, result.size() - done);
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    // The pipe is emptied before the wait: a child with more output than the pipe holds would
    // otherwise block while the parent waits for it.
    std::string result;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0) result.append(buffer, static_cast<std::size_t>(n));
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return result;
}

// Each job gets the count of .args files plus one: after two jobs the next is 3. The .args file is
// renamed into place last, so once it is there the job's data is complete. If LP_HANG names an
// existing file, the script notes its process id and sleeps; TERM stays ignored across the exec,
// so it takes KILL to end it.
void writeStandInLp(const std::filesystem::path& binDir) {
    std::filesystem::create_directories(binDir);
    writeFile(binDir / "lp",
              "#!/bin/sh\n"
              "if [ -n \"$LP_HANG\" ] && [ -e \"$LP_HANG\" ]; then\n"
              "  echo $$ >> \"$LP_HANG.pids\"\n"
              "  trap '' TERM\n"
              "  exec sleep 300\n"
              "fi\n"
              "n=$(($(ls \"$JOBS\" | grep -c '\\.args$') + 1))\n"
              "cat > \"$JOBS/$n.data\"\n"
              "printf '%s\\n' \"$@\" > \"$JOBS/$n.tmp\"\n"
              "mv \"$JOBS/$n.tmp\" \"$JOBS/$n.args\"\n"
              "echo \"request id is stand-in-$n (1 file(s))\"\n"
              "exit ${LP_STATUS:-0}\n");
    std::filesystem::permissions(binDir / "lp", std::filesystem::perms::owner_all);
}

// A missing file gives an empty string, just as an empty one does.
std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Also cuts text longer than 80 characters.
std::string padded(std::string_view text) {
    std::string row(text);
    row.resize(80, ' ');
    return row;
}

std::string attrHex(std::string_view twoDigits, std::size_t cells) {
    std::string hex;
    hex.reserve(twoDigits.size() * cells);
    for (std::size_t i = 0; i < cells; ++i) hex += twoDigits;
    return hex;
}

// The runs {2, "70"} and {1, "07"} give "707007".
std::string attrRuns(std::initializer_list<std::pair<int, const char*>> runs) {
    std::string hex;
    for (const auto& [cells, twoDigits] : runs) hex += attrHex(twoDigits, static_cast<std::size_t>(cells));
    return hex;
}

std::string textAt(const Screen& screen, int row, int col, int length) {
    return screen.rowText(row).substr(static_cast<std::size_t>(col - 1), static_cast<std::size_t>(length));
}

// Two digits per cell: column 3 with length 2 is four characters from offset 4.
std::string attrsAt(const Screen& screen, int row, int col, int length) {
    return screen.rowAttrHex(row).substr(static_cast<std::size_t>(col - 1) * 2, static_cast<std::size_t>(length) * 2);
}

// Each row shows its text and then its attribute runs; a row all in 0x07 ends in " 07*80".
std::string screenDump(const Screen& screen) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (int row = 1; row <= kRows; ++row) {
        char number[8];
        std::snprintf(number, sizeof number, "%2d |", row);
        out += number;
        appendCp437AsUtf8(out, screen.rowText(row));
        out += "|";
        // No step in the loop head: col jumps to the end of the run, which is at least one cell
        // long.
        for (int col = 1; col <= kCols;) {
            const std::uint8_t attr = screen.cell(row, col).attr;
            int end = col;
            while (end <= kCols && screen.cell(row, end).attr == attr) ++end;
            out += ' ';
            out += kHex[attr >> 4];
            out += kHex[attr & 15];
            out += '*' + std::to_string(end - col);
            col = end;
        }
        out += '\n';
    }
    return out;
}

// Binary mode and an explicit length let CR LF and NULs reach the disk unchanged.
void writeFile(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// An empty result means equal. With GENERATE=1 the file is rewritten from the actual bytes and
// nothing is compared.
std::string compareGolden(const std::string& name, std::string_view actual) {
    const std::filesystem::path golden = std::filesystem::path(BRELQUIN_TEST_DATA) / name;
    const char* generate = std::getenv("GENERATE");
    if (generate != nullptr && std::string_view(generate) == "1") {
        std::filesystem::create_directories(golden.parent_path());
        writeFile(golden, actual);
        return {};
    }
    if (!std::filesystem::exists(golden)) {
        return "golden file " + golden.string() + " is missing (run with GENERATE=1)";
    }
    const std::string expected = readFile(golden);
    if (expected == actual) {
        return {};
    }
    std::size_t at = 0;
    // If one text is the start of the other, this stops at the shorter length: "abc" against
    // "abcd" differs at byte 3.
    while (at < expected.size() && at < actual.size() && expected[at] == actual[at]) {
        ++at;
    }
    std::ostringstream why;
    why << name << " differs at byte " << at << " (expected " << expected.size() << " bytes, got " << actual.size()
        << ")";
    return why.str();
}

// argv must not be empty, and its first entry is a path, as PATH is not searched. One deadline
// covers both the output and the exit.
ProgramRun runProgram(const std::vector<std::string>& argv, std::chrono::milliseconds deadline) {
    int outPipe[2];
    int errPipe[2];
    // Close-on-exec leaves the program only the copies on its standard streams, so closing those
    // is enough to end the pipes.
    if (::pipe2(outPipe, O_CLOEXEC) != 0 || ::pipe2(errPipe, O_CLOEXEC) != 0) {
        throw std::runtime_error("cannot make pipes");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], STDERR_FILENO);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    std::vector<char*> args;
    for (const std::string& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawn returns the error number itself, with 0 for success.
    const int spawned = posix_spawn(&pid, args[0], &actions, &attributes, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    if (spawned != 0) {
        ::close(outPipe[0]);
        ::close(errPipe[0]);
        throw std::runtime_error("cannot start " + argv[0]);
    }

    ProgramRun run;
    const auto end = std::chrono::steady_clock::now() + deadline;
    // poll skips negative descriptors, so a stream that has ended is marked with -1.
    struct pollfd watch[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* into[2] = {&run.out, &run.err};
    int open = 2;
    while (open > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            run.timedOut = true;
            ::kill(pid, SIGKILL);
            break;
        }
        if (::poll(watch, 2, static_cast<int>(left.count())) < 0 && errno != EINTR) {
            break;
        }
        for (int i = 0; i < 2; ++i) {
            // Any event counts, not just POLLIN, since the end of a stream may come as a hang-up
            // alone.
            if (watch[i].fd >= 0 && watch[i].revents != 0) {
                char buffer[4096];
                const ssize_t n = ::read(watch[i].fd, buffer, sizeof buffer);
                if (n > 0) {
                    into[i]->append(buffer, static_cast<std::size_t>(n));
                } else if (n == 0 || errno != EINTR) {
                    ::close(watch[i].fd);
                    watch[i].fd = -1;
                    --open;
                }
            }
        }
    }
    for (const struct pollfd& w : watch) {
        if (w.fd >= 0) ::close(w.fd);
    }
    int status = 0;
    // Its streams closed, the program still gets until the deadline to end.
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= end) {
            run.timedOut = true;
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            break;
        }
        ::usleep(2000);
    }
    // A program that was killed or ran out of time keeps the status ProgramRun starts with.
    if (!run.timedOut && WIFEXITED(status)) {
        run.status = WEXITSTATUS(status);
    }
    return run;
}

}  // namespace brelquin::test
