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
#include <string_view>

#include "console/file_io.h"
#include "export/export_options.h"
#include "userfile/user_record.h"

namespace brelquin {

class ExportOutput;

// Each writes its text to the output.
class RowWriter {
public:
    virtual ~RowWriter() = default;
    virtual void begin(ExportOutput& out) = 0;
    virtual void row(ExportOutput& out, const UserRecord& record, std::int32_t userNumber) = 0;
    virtual void end(ExportOutput& out) = 0;
};

std::unique_ptr<RowWriter> makeRowWriter(ExportFormat format, bool header);

// Where the rows go: standard output, or the file, created or replaced.
// Either is refused when it is the user file (the same device and inode),
// before anything is written to it: the user file is never opened for
// writing. Written in large pieces; failures end through failureEnd with the
// name and the reason.
class ExportOutput {
public:
    ExportOutput(const std::optional<std::string>& file, const struct stat& userFile, const std::string& userFileName);

    // Room for n bytes at the place returned; the bytes used are given back
    // by commit with the end of what was written.
    char* reserve(std::size_t n);
    void commit(const char* end) { used_ = static_cast<std::size_t>(end - buffer_.data()); }
    void append(std::string_view text);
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
    std::size_t used_ = 0;
};

}  // namespace brelquin
