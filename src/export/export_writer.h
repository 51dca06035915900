// Writing an export: the rows of a format, and the output they go to.
//
// Contents:
//   RowWriter       the start, the rows and the end of one format
//   makeRowWriter   CSV (RFC 4180, CR LF, optional header row), JSON Lines or one JSON array
//   ExportOutput    standard output or a file, never the user file; buffered
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "console/file_io.h"
#include "export/export_options.h"
#include "userfile/user_record.h"

namespace brelquin {

// Each appends its text to out.
class RowWriter {
public:
    virtual ~RowWriter() = default;
    virtual void begin(std::string& out) = 0;
    virtual void row(std::string& out, const UserRecord& record, std::int32_t userNumber) = 0;
    virtual void end(std::string& out) = 0;
};

std::unique_ptr<RowWriter> makeRowWriter(ExportFormat format, bool header);

// Where the rows go: standard output, or the file, created or replaced.
// Either is refused when it is the user file (the same device and inode),
// before anything is written to it: the user file is never opened for
// writing. Failures end through failureEnd with the name and the reason.
class ExportOutput {
public:
    ExportOutput(const std::optional<std::string>& file, const struct stat& userFile, const std::string& userFileName);

    // The text waiting to be written; append to it, then call written().
    std::string& buffer() { return buffer_; }
    // Writes the buffer out once it holds enough to be worth a write.
    void written() {
        if (buffer_.size() >= kWriteSize) flush();
    }
    // Writes what is left and closes a file; a failure of either ends.
    void finish();
    bool isTerminal() const;

private:
    static constexpr std::size_t kWriteSize = 1 << 16;
    void flush();
    int fd() const { return file_ ? file_.get() : 1; }

    std::string name_;
    UniqueFd file_;  // empty: standard output
    std::string buffer_;
};

}  // namespace brelquin
