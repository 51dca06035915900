#include "export/export_writer.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <cstdint>
#include <cstring>
#include <utility>

#include <nlohmann/json.hpp>

#include "console/cp437.h"
#include "console/file_io.h"
#include "export/export_fields.h"
#include "state/program_state.h"

namespace brelquin {

namespace {

constexpr std::string_view kCsvLineEnd = "\r\n";

// The most one CSV row can take: every text field at its capacity, each
// byte 3 bytes of UTF-8 (a quote, doubled, takes 2), in quotes; every
// number at 20 characters; a comma after each field.
constexpr std::size_t kMaxCsvRow = 33 * (2 + 3 * 30 + 1) + kCsvLineEnd.size();

char* writeText(char* p, std::string_view text) {
    std::memcpy(p, text.data(), text.size());
    return p + text.size();
}

// Whether the text holds a comma or a quote, eight bytes at a time.
bool holdsCommaOrQuote(std::string_view text) {
    constexpr std::uint64_t ones = 0x0101010101010101ull;
    constexpr std::uint64_t highs = 0x8080808080808080ull;
    const auto holdsByte = [](std::uint64_t w, std::uint64_t b) {
        const std::uint64_t x = w ^ (b * ones);
        return ((x - ones) & ~x & highs) != 0;
    };
    std::size_t at = 0;
    for (; at + 8 <= text.size(); at += 8) {
        std::uint64_t w;
        std::memcpy(&w, text.data() + at, 8);
        if (holdsByte(w, ',') || holdsByte(w, '"')) return true;
    }
    for (; at < text.size(); ++at) {
        if (text[at] == ',' || text[at] == '"') return true;
    }
    return false;
}

// A number in decimal; the small ones that most fields hold without the
// general conversion.
char* writeNumber(char* p, std::int64_t value) {
    if (value >= 0 && value < 100) {
        if (value >= 10) *p++ = static_cast<char>('0' + value / 10);
        *p++ = static_cast<char>('0' + value % 10);
        return p;
    }
    return std::to_chars(p, p + 24, value).ptr;
}

// RFC 4180: a field holding a comma or a quote is quoted, its quotes
// doubled. Line ends cannot occur: control bytes are written as their glyphs.
char* writeCsvText(char* p, std::string_view cp437) {
    if (!holdsCommaOrQuote(cp437)) {
        return writeCp437AsUtf8(p, cp437);
    }
    *p++ = '"';
    for (std::size_t at = 0;;) {
        const std::size_t next = cp437.find('"', at);
        p = writeCp437AsUtf8(p, cp437.substr(at, next - at));
        if (next == std::string_view::npos) break;
        p = writeText(p, "\"\"");
        at = next + 1;
    }
    *p++ = '"';
    return p;
}

// Field I of a row. Each field's encoding is a constant here, so that the
// compiler writes every row without looking the table up.
template <std::size_t I>
char* writeCsvField(char* p, const UserRecord& record, std::int32_t userNumber) {
    if constexpr (I != 0) *p++ = ',';
    const FieldValue v = fieldValue(kExportFields[I], record, userNumber);
    switch (v.kind) {
        case FieldKind::number: return writeNumber(p, v.number);
        case FieldKind::flag: return writeText(p, v.number != 0 ? "true" : "false");
        case FieldKind::text: return writeCsvText(p, v.text);
    }
    return p;
}

template <std::size_t... I>
char* writeCsvFields(char* p, const UserRecord& record, std::int32_t userNumber, std::index_sequence<I...>) {
    ((p = writeCsvField<I>(p, record, userNumber)), ...);
    return p;
}

class CsvWriter : public RowWriter {
public:
    explicit CsvWriter(bool header) : header_(header) {}
    void begin(ExportOutput& out) override {
        if (!header_) return;
        std::string line;
        for (const ExportField& f : kExportFields) {
            if (!line.empty()) line += ',';
            line += f.name;
        }
        line += kCsvLineEnd;
        out.append(line);
    }
    void row(ExportOutput& out, const UserRecord& record, std::int32_t userNumber) override {
        char* p = writeCsvFields(out.reserve(kMaxCsvRow), record, userNumber,
                                 std::make_index_sequence<kExportFields.size()>());
        out.commit(writeText(p, kCsvLineEnd));
    }
    void end(ExportOutput&) override {}

private:
    bool header_;
};

nlohmann::ordered_json jsonObject(const UserRecord& record, std::int32_t userNumber) {
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    std::string utf8;
    for (const ExportField& f : kExportFields) {
        const FieldValue v = fieldValue(f, record, userNumber);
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
    void begin(ExportOutput&) override {}
    void row(ExportOutput& out, const UserRecord& record, std::int32_t userNumber) override {
        out.append(jsonObject(record, userNumber).dump() + "\n");
    }
    void end(ExportOutput&) override {}
};

// One array, an object a line, written as the rows come.
class JsonArrayWriter : public RowWriter {
public:
    void begin(ExportOutput& out) override { out.append("["); }
    void row(ExportOutput& out, const UserRecord& record, std::int32_t userNumber) override {
        out.append((rows_++ == 0 ? "\n" : ",\n") + jsonObject(record, userNumber).dump());
    }
    void end(ExportOutput& out) override { out.append(rows_ == 0 ? "]\n" : "\n]\n"); }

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
    buffer_.resize(kWriteSize);
}

char* ExportOutput::reserve(std::size_t n) {
    if (buffer_.size() - used_ < n) {
        flush();
        if (buffer_.size() < n) buffer_.resize(n);
    }
    return buffer_.data() + used_;
}

void ExportOutput::append(std::string_view text) {
    char* at = reserve(text.size());
    std::memcpy(at, text.data(), text.size());
    commit(at + text.size());
}

bool ExportOutput::isTerminal() const { return ::isatty(fd()) == 1; }

void ExportOutput::flush() {
    if (used_ == 0) return;
    if (const int error = writeAll(fd(), std::string_view(buffer_.data(), used_), ENOSPC); error != 0) {
        failureEnd(name_, error);
    }
    used_ = 0;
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
