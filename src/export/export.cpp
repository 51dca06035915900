#include "export/export.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "console/devices.h"
#include "console/file_io.h"
#include "export/export_options.h"
#include "export/export_writer.h"
#include "state/program_state.h"
#include "userfile/scan.h"
#include "userfile/user_file.h"

namespace brelquin {

namespace {

// One line on standard error. The names in it come from the command line
// and the file system, so no control byte may reach the terminal.
void errorLine(std::string_view text) {
    const std::string line = "brelquin export: " + maskControls(text) + "\n";
    writeAll(STDERR_FILENO, line, EIO);
}

// The progress line: kept on standard error while a large file is exported
// elsewhere than to that terminal, updated a few times a second, wiped at
// the end so that the shell's prompt comes back on a clean line.
class Progress {
public:
    Progress(std::int64_t totalRecords, bool outputIsTerminal)
        : total_(totalRecords),
          shown_(totalRecords >= kLargeFile && !outputIsTerminal && ::isatty(STDERR_FILENO) == 1) {}
    ~Progress() { wipe(); }

    void recordRead(std::int64_t records) {
        if (!shown_ || records % kCheckEvery != 0) return;
        const auto now = std::chrono::steady_clock::now();
        if (now - last_ < kEvery) return;
        last_ = now;
        const std::string line = "\rbrelquin export: " + std::to_string(records) + " of " + std::to_string(total_) +
                                 " records (" + std::to_string(records * 100 / total_) + "%)";
        width_ = line.size() - 1;
        writeAll(STDERR_FILENO, line, EIO);
    }
    void wipe() {
        if (width_ == 0) return;
        writeAll(STDERR_FILENO, "\r" + std::string(width_, ' ') + "\r", EIO);
        width_ = 0;
    }

private:
    static constexpr std::int64_t kLargeFile = 100000;  // records
    static constexpr std::int64_t kCheckEvery = 4096;
    static constexpr std::chrono::milliseconds kEvery{250};
    std::int64_t total_;
    bool shown_;
    std::size_t width_ = 0;
    std::chrono::steady_clock::time_point last_{};
};

// The searches as the full-screen program holds them. No --search: every
// user of the level, with no matcher at all when every level is taken.
std::vector<RecordMatcher> matchersOf(const ExportOptions& options, Clock& clock) {
    std::vector<ExportSearch> searches = options.searches;
    if (searches.empty() && options.level != 0) {
        searches.push_back(ExportSearch{});
    }
    std::vector<RecordMatcher> matchers;
    for (const ExportSearch& search : searches) {
        ProgramState state;
        state.searchType = search.searchType;
        state.searchValue = search.value;
        state.searchValue2 = search.value2;
        state.selectedLevel = options.level;
        matchers.emplace_back(state, clock);
    }
    return matchers;
}

std::string userFileName(const ExportOptions& options) {
    if (options.userFile) {
        return *options.userFile;
    }
    const std::optional<std::string> found = resolveWorkingName(kUserFileName);
    if (!found) {
        failureEnd(kUserFileName, ENOENT);
    }
    return *found;
}

void exportUsers(const ExportOptions& options) {
    UserFileReader file(userFileName(options));
    ExportOutput output(options.output, file.info(), file.name());
    SystemClock clock;
    std::vector<RecordMatcher> matchers = matchersOf(options, clock);
    const std::unique_ptr<RowWriter> writer = makeRowWriter(options.format, options.header);
    Progress progress(static_cast<std::int64_t>(file.info().st_size) / static_cast<std::int64_t>(kRecordSize),
                      output.isTerminal());

    writer->begin(output);
    std::int32_t userNumber = 1;
    while (const UserRecord* next = file.next()) {
        const UserRecord& record = *next;
        bool all = true;
        for (RecordMatcher& matcher : matchers) {
            if (!matcher.matches(record, userNumber)) {
                all = false;
                break;
            }
        }
        if (all) {
            writer->row(output, record, userNumber);
        }
        progress.recordRead(userNumber);
        ++userNumber;
    }
    writer->end(output);
    output.finish();
    progress.wipe();
    if (file.trailingBytes() != 0) {
        errorLine("warning: " + file.name() + ": the last " + std::to_string(file.trailingBytes()) +
                  " bytes are not a whole record and are not exported");
    }
}

}  // namespace

int runExport(std::span<const std::string_view> args) {
    // A reader that goes away (| head -1) is a write error with its line.
    std::signal(SIGPIPE, SIG_IGN);
    ExportOptions options;
    try {
        options = parseExportOptions(args);
    } catch (const UsageError& error) {
        errorLine(error.what());
        return 2;
    }
    try {
        if (options.help) {
            if (const int error = writeAll(STDOUT_FILENO, exportHelpText(), EIO); error != 0) {
                failureEnd("standard output", error);
            }
            return 0;
        }
        exportUsers(options);
        return 0;
    } catch (const ProgramExit& end) {
        errorLine(end.message);
        return end.status;
    }
}

}  // namespace brelquin
