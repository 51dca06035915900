// Any bytes as user records through every export format, and as the words of
// an export command line. Every CSV row holds the 33 fields of the header,
// every JSON text parses, the output is UTF-8 with no control byte but the
// CR LF that ends a CSV row; a command line either parses or is refused with
// a usage error.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "export/export_fields.h"
#include "export/export_options.h"
#include "export/export_writer.h"

using namespace brelquin;

namespace {

// Judges by bit patterns alone: the lead byte gives the length of a sequence, and the bytes after
// it must have the form 10xxxxxx. Code point values are not looked at.
bool validUtf8(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // Lead 0xE2 shifted right by 4 is 14, so three bytes; a stray continuation byte such as
        // 0x80 matches no case, gives 0 and fails the text.
        const std::size_t length = lead < 0x80         ? 1
                                   : (lead >> 5) == 6  ? 2
                                   : (lead >> 4) == 14 ? 3
                                   : (lead >> 3) == 30 ? 4
                                                       : 0;
        if (length == 0 || i + length > text.size()) return false;
        for (std::size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        }
        i += length;
    }
    return true;
}

// The fields of each CSV row, by RFC 4180: quoted fields double their quotes.
std::vector<std::size_t> csvFieldCounts(const std::string& text) {
    std::vector<std::size_t> counts;
    // A row with n commas outside quotes has n + 1 fields, so each count starts at 1.
    std::size_t fields = 1;
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c == '"') {
                // Skipping the second quote of a pair keeps the field open: "a""b",c counts as two
                // fields, not three.
                if (i + 1 < text.size() && text[i + 1] == '"') {
                    ++i;
                } else {
                    quoted = false;
                }
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            ++fields;
        } else if (c == '\r') {
            // A row is counted only at its CR LF. A last row without one leaves the count short,
            // which the caller's row check catches. Within quotes a CR is plain data and never
            // gets here.
            if (i + 1 >= text.size() || text[i + 1] != '\n') __builtin_trap();
            ++i;
            counts.push_back(fields);
            fields = 1;
        }
    }
    if (quoted) __builtin_trap();
    return counts;
}

// Runs one whole export to a file in the given format and returns the file's bytes, so the checks
// see what was really written. An older file's text must not survive in it, as the caller uses one
// path for all formats.
std::string exportRecords(ExportFormat format, const std::vector<UserRecord>& records, const std::string& path) {
    struct stat noUserFile {};
    // Device and inode are set to -1 so that the stat stands for no real file: there is no user
    // file in this run.
    noUserFile.st_dev = static_cast<dev_t>(-1);
    noUserFile.st_ino = static_cast<ino_t>(-1);
    {
        // The inner scope destroys the writer and the output before the file is opened again for
        // reading.
        ExportOutput out(path, noUserFile, "VEDMORA.DAT");
        const auto writer = makeRowWriter(format, true);
        writer->begin(out);
        // Records are numbered from 1 in the order they are given.
        std::int32_t number = 1;
        for (const UserRecord& record : records) writer->row(out, record, number++);
        writer->end(out);
        out.finish();
    }
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

// Uses the same bytes twice, first as command line words and then as records. Input shorter than
// one record ends after the first use.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The command line: the bytes split at NUL into words.
    {
        std::vector<std::string> words;
        std::string word;
        for (std::size_t i = 0; i < size && i < 512; ++i) {
            if (data[i] == 0) {
                words.push_back(word);
                word.clear();
            } else {
                word.push_back(static_cast<char>(data[i]));
            }
        }
        // The last word has no NUL after it and is added here, even when empty: "a", NUL gives "a"
        // and "", and empty input gives one empty word.
        words.push_back(word);
        // The views point into words, which must stay unchanged while args is used.
        const std::vector<std::string_view> args(words.begin(), words.end());
        try {
            // A usage error is a proper refusal; an exception of another type is not caught and
            // ends the run as a failure.
            parseExportOptions(args);
        } catch (const UsageError&) {
        }
    }

    std::vector<UserRecord> records;
    // Takes at most four whole records; bytes left over after the last whole one are dropped.
    for (std::size_t at = 0; at + kRecordSize <= size && records.size() < 4; at += kRecordSize) {
        UserRecord record;
        std::memcpy(record.bytes.data(), data + at, kRecordSize);
        records.push_back(record);
    }
    if (records.empty()) return 0;

    // The process id keeps fuzzers running side by side from writing over each other's file.
    static const std::string path = "/tmp/fuzz_export." + std::to_string(::getpid());
    for (const ExportFormat format : {ExportFormat::csv, ExportFormat::jsonl, ExportFormat::json}) {
        const std::string text = exportRecords(format, records, path);
        if (!validUtf8(text)) __builtin_trap();
        for (const char c : text) {
            // Without the cast, bytes past 127 would be negative where char is signed, and would
            // count as below 0x20.
            const auto byte = static_cast<unsigned char>(c);
            if ((byte < 0x20 && c != '\r' && c != '\n') || byte == 0x7F) __builtin_trap();
        }
        if (format == ExportFormat::csv) {
            const std::vector<std::size_t> counts = csvFieldCounts(text);
            // One row more than the records, for the header.
            if (counts.size() != records.size() + 1) __builtin_trap();
            for (const std::size_t count : counts) {
                if (count != kExportFields.size()) __builtin_trap();
            }
        } else if (format == ExportFormat::json) {
            // With exceptions turned off, bad text comes back as a discarded value, tested next.
            const auto parsed = nlohmann::json::parse(text, nullptr, false);
            if (parsed.is_discarded() || !parsed.is_array() || parsed.size() != records.size()) __builtin_trap();
            for (const auto& row : parsed) {
                if (row.contains("password")) __builtin_trap();
            }
        } else {
            std::istringstream lines(text);
            std::string line;
            std::size_t rows = 0;
            while (std::getline(lines, line)) {
                const auto parsed = nlohmann::json::parse(line, nullptr, false);
                // A key written twice is held once in the parsed object, so the size check catches
                // duplicates as well as missing fields.
                if (parsed.is_discarded() || !parsed.is_object() || parsed.size() != kExportFields.size()) {
                    __builtin_trap();
                }
                ++rows;
            }
            if (rows != records.size()) __builtin_trap();
        }
    }
    ::unlink(path.c_str());
    return 0;
}
