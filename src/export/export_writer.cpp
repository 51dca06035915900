#include "export/export_writer.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include <charconv>

#include <nlohmann/json.hpp>

#include "console/cp437.h"
#include "console/file_io.h"
#include "export/export_fields.h"
#include "state/program_state.h"

namespace brelquin {

namespace {

void appendNumber(std::string& out, std::int64_t value) {
    char text[24];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    out.append(text, end);
}

// RFC 4180: a field holding a comma or a quote is quoted, its quotes
// doubled. Line ends cannot occur: control bytes are written as their glyphs.
void appendCsvText(std::string& out, std::string_view cp437) {
    if (cp437.find_first_of(",\"") == std::string_view::npos) {
        appendCp437AsUtf8(out, cp437);
        return;
    }
    out += '"';
    for (std::size_t at = 0;;) {
        const std::size_t quote = cp437.find('"', at);
        appendCp437AsUtf8(out, cp437.substr(at, quote - at));
        if (quote == std::string_view::npos) break;
        out += "\"\"";
        at = quote + 1;
    }
    out += '"';
}

constexpr std::string_view kCsvLineEnd = "\r\n";

class CsvWriter : public RowWriter {
public:
    explicit CsvWriter(bool header) : header_(header) {}
    void begin(std::string& out) override {
        if (!header_) return;
        const char* separator = "";
        for (const ExportField& f : exportFields()) {
            out += separator;
            out += f.name;
            separator = ",";
        }
        out += kCsvLineEnd;
    }
    void row(std::string& out, const UserRecord& record, std::int32_t userNumber) override {
        bool first = true;
        for (const ExportField& f : exportFields()) {
            if (!first) out += ',';
            first = false;
            const FieldValue v = f.read(record, userNumber);
            switch (v.kind) {
                case FieldKind::number: appendNumber(out, v.number); break;
                case FieldKind::flag: out += v.number != 0 ? "true" : "false"; break;
                case FieldKind::text: appendCsvText(out, v.text); break;
            }
        }
        out += kCsvLineEnd;
    }
    void end(std::string&) override {}

private:
    bool header_;
};

nlohmann::ordered_json jsonObject(const UserRecord& record, std::int32_t userNumber) {
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    std::string utf8;
    for (const ExportField& f : exportFields()) {
        const FieldValue v = f.read(record, userNumber);
        auto& slot = object[std::string(f.name)];
        switch (v.kind) {
            case FieldKind::number: slot = v.number; break;
            case FieldKind::flag: slot = v.number != 0; break;
            case FieldKind::text:
                utf8.clear();
                appendCp437AsUtf8(utf8, v.text);
                slot = utf8;
                break;
        }
    }
    return object;
}

class JsonLinesWriter : public RowWriter {
public:
    void begin(std::string&) override {}
    void row(std::string& out, const UserRecord& record, std::int32_t userNumber) override {
        out += jsonObject(record, userNumber).dump();
        out += '\n';
    }
    void end(std::string&) override {}
};

// One array, an object a line, written as the rows come.
class JsonArrayWriter : public RowWriter {
public:
    void begin(std::string& out) override { out += '['; }
    void row(std::string& out, const UserRecord& record, std::int32_t userNumber) override {
        out += rows_++ == 0 ? "\n" : ",\n";
        out += jsonObject(record, userNumber).dump();
    }
    void end(std::string& out) override { out += rows_ == 0 ? "]\n" : "\n]\n"; }

private:
    std::int64_t rows_ = 0;
};

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

}  // namespace

std::unique_ptr<RowWriter> makeRowWriter(ExportFormat format, bool header) {
    switch (format) {
        case ExportFormat::jsonl: return std::make_unique<JsonLinesWriter>();
        case ExportFormat::json: return std::make_unique<JsonArrayWriter>();
        case ExportFormat::csv: break;
    }
    return std::make_unique<CsvWriter>(header);
}

ExportOutput::ExportOutput(const std::optional<std::string>& file, const struct stat& userFile,
                           const std::string& userFileName) {
    const std::string refusal = ": is the user file (" + userFileName + "), which is never written";
    struct stat info{};
    if (!file) {
        name_ = "standard output";
        if (::fstat(STDOUT_FILENO, &info) == 0 && sameFile(info, userFile)) {
            failureEnd(name_ + refusal);
        }
    } else {
        name_ = *file;
        // Looked at before it is opened: the user file is never opened for writing.
        if (::stat(name_.c_str(), &info) == 0 && sameFile(info, userFile)) {
            failureEnd(name_ + refusal);
        }
        file_ = openFile(name_, O_WRONLY | O_CREAT | O_NOCTTY | O_CLOEXEC, 0666);
        if (!file_) {
            failureEnd(name_, errno);
        }
        if (::fstat(file_.get(), &info) != 0) {
            failureEnd(name_, errno);
        }
        if (sameFile(info, userFile)) {
            // Became the user file between the look and the open: nothing written.
            file_.reset();
            failureEnd(name_ + refusal);
        }
        if (S_ISREG(info.st_mode) && ::ftruncate(file_.get(), 0) != 0) {
            failureEnd(name_, errno);
        }
    }
    buffer_.reserve(kWriteSize + 4096);
}

bool ExportOutput::isTerminal() const { return ::isatty(fd()) == 1; }

void ExportOutput::flush() {
    if (buffer_.empty()) return;
    if (const int error = writeAll(fd(), buffer_, ENOSPC); error != 0) {
        failureEnd(name_, error);
    }
    buffer_.clear();
}

void ExportOutput::finish() {
    flush();
    if (file_) {
        if (const int error = file_.close(); error != 0) {
            failureEnd(name_, error);
        }
    }
}

}  // namespace brelquin
