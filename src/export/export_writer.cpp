#include "export/export_writer.h"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <nlohmann/json.hpp>

#include "console/cp437.h"
#include "console/devices.h"
#include "console/file_io.h"
#include "export/export_fields.h"
#include "state/program_state.h"

namespace brelquin {

namespace {

constexpr std::string_view kCsvLineEnd = "\r\n";

// The most one CSV row can take, and more: every field as the longest text
// can be (each byte 3 bytes of UTF-8, a quote doubled takes 2, in quotes),
// the writers' whole words and vectors past the end of a field (48 bytes at
// most) and a comma before each field.
constexpr std::size_t kMaxCsvRow = 33 * (1 + 2 + 3 * 30 + 48) + kCsvLineEnd.size();

char* writeText(char* p, std::string_view text) {
    std::memcpy(p, text.data(), text.size());
    return p + text.size();
}

// A text in CSV as it must be written, each byte as its glyph in UTF-8,
// quotes doubled; the whole in quotes when it holds a comma or a quote
// (RFC 4180). Line ends cannot occur: control bytes are written as their
// glyphs. The class of every byte tells what it needs; the text is looked
// through once for them all.
enum CsvClass : std::uint8_t {
    kComma = 1,     // quotes the text
    kQuote = 2,     // quotes the text, and is doubled
    kNotPlain = 4,  // a glyph other than the byte itself
};

struct CsvBytes {
    std::array<Utf8Glyph, 256> glyph;
    std::array<std::uint8_t, 256> classes{};
};

CsvBytes buildCsvBytes() {
    CsvBytes t{cp437Utf8Glyphs()};
    t.glyph['"'] = {2, {'"', '"', 0}};
    for (int byte = 0; byte < 256; ++byte) {
        const Utf8Glyph& g = t.glyph[byte];
        if (g.size != 1 || g.bytes[0] != static_cast<char>(byte)) t.classes[byte] = kNotPlain;
    }
    t.classes[','] = kComma;
    t.classes['"'] = kQuote;
    return t;
}

char* writeCsvTextByBytes(char* p, std::string_view cp437) {
    static const CsvBytes table = buildCsvBytes();
    unsigned classes = 0;
    for (const char c : cp437) classes |= table.classes[static_cast<unsigned char>(c)];
    const bool quoted = (classes & (kComma | kQuote)) != 0;
    *p = '"';
    p += quoted;
    if ((classes & (kQuote | kNotPlain)) == 0) {
        p = writeText(p, cp437);
    } else {
        for (const char c : cp437) {
            const Utf8Glyph& g = table.glyph[static_cast<unsigned char>(c)];
            // Three bytes always (within the room of a row), the glyph's own kept.
            std::memcpy(p, g.bytes, 3);
            p += g.size;
        }
    }
    *p = '"';
    return p + quoted;
}

// Sixteen bytes at a time: the compiler's vectors (SSE2, NEON, or plain
// words where there are none).
using Bytes16 = std::uint8_t __attribute__((vector_size(16)));
using SignedBytes16 = std::int8_t __attribute__((vector_size(16)));

// 0xFF where a byte is written as it stands, a comma included: 32 to 126
// but the quote. One added to each, those are the signed bytes above 32;
// control bytes, 127 and the high bytes (glyphs of two or three bytes in
// UTF-8) all come below.
inline Bytes16 plainBytes(Bytes16 v) {
    const SignedBytes16 next = reinterpret_cast<SignedBytes16>(v + 1);
    return reinterpret_cast<Bytes16>(next > 32) ^ reinterpret_cast<Bytes16>(v == '"');
}

// The lowest bit of each of eight bytes side by side, the first byte's
// lowest: each moved by the multiply to its place in the top byte.
constexpr std::uint64_t gatherByteBits(std::uint64_t lowBits) { return (lowBits * 0x0102040810204080ull) >> 56; }

// The high bit of each of the sixteen bytes side by side, the first byte's lowest.
inline unsigned highBits(Bytes16 v) {
#if defined(__SSE2__)
    return static_cast<unsigned>(_mm_movemask_epi8(reinterpret_cast<__m128i>(v)));
#else
    std::uint64_t halves[2];
    std::memcpy(halves, &v, 16);
    constexpr std::uint64_t lows = 0x0101010101010101ull;
    return static_cast<unsigned>(gatherByteBits((halves[0] >> 7) & lows) | (gatherByteBits((halves[1] >> 7) & lows) << 8));
#endif
}

// A text field. In the common case, a text of plain bytes only, its
// capacity is copied whole (in vectors) and the end set after its length; a
// text whose only other bytes are commas is copied the same way in quotes;
// any other byte within the length sends it through the table.
template <PStringField F>
char* writeCsvText(char* p, const UserRecord& record) {
    constexpr std::size_t vectors = (F.capacity + 15) / 16;
    static_assert(F.offset + 1 + 16 * vectors <= kRecordSize, "the vectors lie within the record");
    static_assert(F.capacity < 64, "a bit for every byte of the text");
    const std::uint8_t* text = record.bytes.data() + F.offset + 1;
    const std::size_t n = std::min<std::size_t>(record.bytes[F.offset], F.capacity);
    const std::uint64_t withinLength = (std::uint64_t{1} << n) - 1;
    std::array<Bytes16, vectors> v;
    std::uint64_t plain = 0;  // a bit for each byte copied as it stands, commas not
    for (std::size_t k = 0; k < vectors; ++k) {
        std::memcpy(&v[k], text + 16 * k, 16);
        std::memcpy(p + 16 * k, &v[k], 16);
        plain |= std::uint64_t{highBits(plainBytes(v[k]) ^ reinterpret_cast<Bytes16>(v[k] == ','))} << (16 * k);
    }
    if ((~plain & withinLength) == 0) [[likely]] return p + n;
    std::uint64_t plainOrComma = 0;
    for (std::size_t k = 0; k < vectors; ++k) plainOrComma |= std::uint64_t{highBits(plainBytes(v[k]))} << (16 * k);
    if ((~plainOrComma & withinLength) != 0) {
        return writeCsvTextByBytes(p, std::string_view(reinterpret_cast<const char*>(text), n));
    }
    *p = '"';
    for (std::size_t k = 0; k < vectors; ++k) std::memcpy(p + 1 + 16 * k, &v[k], 16);
    p[1 + n] = '"';
    return p + n + 2;
}

// 0 to 999 in decimal after a comma, the size (comma included) in the last
// byte: most numbers of a user are below 1,000 (8 KB, kept in the cache).
constexpr unsigned kSmallNumberEnd = 1000;
constexpr std::array<std::array<char, 8>, kSmallNumberEnd> kSmallNumbers = [] {
    std::array<std::array<char, 8>, kSmallNumberEnd> numbers{};
    for (unsigned i = 0; i < kSmallNumberEnd; ++i) {
        std::array<char, 8>& n = numbers[i];
        const unsigned digits = i >= 100 ? 3 : i >= 10 ? 2 : 1;
        n[0] = ',';
        for (unsigned d = digits, v = i; d >= 1; --d, v /= 10) n[d] = static_cast<char>('0' + v % 10);
        n[7] = static_cast<char>(1 + digits);
    }
    return numbers;
}();

// Each number writer writes the comma before it, or none for the first field.
template <bool Comma>
char* writeSmallNumber(char* p, unsigned value) {
    const std::array<char, 8>& n = kSmallNumbers[value];
    std::memcpy(p, n.data() + !Comma, 4);
    return p + n[7] - !Comma;
}

// The four decimal digits of a number below 10,000 (leading zeros
// included), one a byte, the first in the lowest: split into two pairs, each
// pair into two digits, the lanes at once (a division of these small values
// by 100 or 10 as a multiply and a shift). The same for eight digits, split
// into halves of four first.
[[gnu::always_inline]] inline std::uint64_t digitsOfFours(std::uint64_t fours) {
    const std::uint64_t hundreds = ((fours * 5243) >> 19) & 0x0000007F0000007Full;
    const std::uint64_t pairs = hundreds | ((fours - 100 * hundreds) << 16);
    const std::uint64_t tens = ((pairs * 103) >> 10) & 0x000F000F000F000Full;
    return tens | ((pairs - 10 * tens) << 8);
}

[[gnu::always_inline]] inline std::uint64_t eightDigits(std::uint32_t v) {
    return digitsOfFours((v / 10000) | (static_cast<std::uint64_t>(v % 10000) << 32));
}

constexpr std::uint64_t kAsciiZeros = 0x3030303030303030ull;
static_assert(std::endian::native == std::endian::little, "the digits are stored lowest byte first");

// A negative number, or one of nine or ten digits: rare in a user file.
template <bool Comma>
[[gnu::noinline, gnu::cold]] char* writeRareNumber(char* p, std::int32_t value) {
    if constexpr (Comma) *p++ = ',';
    return std::to_chars(p, p + 11, value).ptr;
}

// A number in decimal: the small ones that most fields hold from a table,
// those of four digits at once, the others below 100,000,000 without a
// branch on their size, the eight digits written at once and the leading
// zeros shifted out.
template <bool Comma>
[[gnu::always_inline]] inline char* writeNumber(char* p, std::int32_t value) {
    const auto u = static_cast<std::uint32_t>(value);
    if (u < kSmallNumberEnd) return writeSmallNumber<Comma>(p, u);
    if (u >= 100000000) [[unlikely]] return writeRareNumber<Comma>(p, value);
    if constexpr (Comma) *p++ = ',';
    if (u < 10000) {
        const auto text = static_cast<std::uint32_t>(digitsOfFours(u) + kAsciiZeros);
        std::memcpy(p, &text, 4);
        return p + 4;
    }
    // Leading zeros: the zero bytes below the first digit that is not.
    const std::uint64_t digits = eightDigits(u);
    const int zeros = std::countr_zero(digits) / 8;
    const std::uint64_t text = (digits + kAsciiZeros) >> (8 * zeros);
    std::memcpy(p, &text, 8);
    return p + 8 - zeros;
}

// Flags side by side in the record, each after a comma: written together,
// from a table of every combination, the size in the last byte.
constexpr bool continuesFlagRun(std::size_t i) {
    return i > 0 && kExportFields[i].encoding == FieldEncoding::flag &&
           kExportFields[i - 1].encoding == FieldEncoding::flag &&
           kExportFields[i].at.offset == kExportFields[i - 1].at.offset + 1;
}

constexpr std::size_t flagRunAt(std::size_t i) {
    std::size_t n = 1;
    while (i + n < kExportFields.size() && continuesFlagRun(i + n)) ++n;
    return n;
}

template <std::size_t N>
constexpr std::array<std::array<char, 48>, (1u << N)> kFlagRuns = [] {
    static_assert(N * std::string_view(",false").size() < 48, "a run fits its entry");
    std::array<std::array<char, 48>, (1u << N)> runs{};
    for (std::size_t bits = 0; bits < runs.size(); ++bits) {
        std::size_t at = 0;
        for (std::size_t i = 0; i < N; ++i) {
            for (const char c : std::string_view((bits >> i) & 1 ? ",true" : ",false")) runs[bits][at++] = c;
        }
        runs[bits][47] = static_cast<char>(at);
    }
    return runs;
}();

template <std::size_t Offset, std::size_t N>
char* writeFlagRun(char* p, const UserRecord& record) {
    static_assert(N <= 8 && Offset + 8 <= kRecordSize, "the run is read as one word of the record");
    std::uint64_t w;
    std::memcpy(&w, record.bytes.data() + Offset, 8);
    // The high bit of every byte that is not zero, then those bits side by side.
    constexpr std::uint64_t low7 = 0x7F7F7F7F7F7F7F7Full;
    std::uint64_t set = ((((w & low7) + low7) | w) & ~low7) >> 7;
    if constexpr (N < 8) set &= (1ull << (8 * N)) - 1;
    const std::size_t bits = gatherByteBits(set);
    const std::array<char, 48>& run = kFlagRuns<N>[bits];
    std::memcpy(p, run.data(), 48);
    return p + run[47];
}

// Field I of a row, with the comma before it. Each field's encoding is a
// constant here, so that the compiler writes every row without looking the
// table up.
template <std::size_t I>
char* writeCsvField(char* p, const UserRecord& record, std::int32_t userNumber) {
    constexpr ExportField f = kExportFields[I];
    constexpr bool comma = I != 0;
    if constexpr (f.encoding == FieldEncoding::text) {
        if constexpr (comma) *p++ = ',';
        return writeCsvText<f.at>(p, record);
    } else if constexpr (f.encoding == FieldEncoding::passwordLength) {
        return writeSmallNumber<comma>(p, static_cast<unsigned>(pstringView(record, f.at).size()));
    } else if constexpr (f.encoding == FieldEncoding::uint8) {
        return writeSmallNumber<comma>(p, static_cast<unsigned>(readUint8(record, f.at.offset)));
    } else if constexpr (f.encoding == FieldEncoding::flag) {
        static_assert(comma, "a row starts with the user number");
        if constexpr (continuesFlagRun(I)) {
            return p;  // written with the run's first
        } else {
            return writeFlagRun<f.at.offset, flagRunAt(I)>(p, record);
        }
    } else {
        return writeNumber<comma>(p, static_cast<std::int32_t>(fieldValue(f, record, userNumber).number));
    }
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
    struct stat info {};
    if (!file) {
        name_ = "standard output";
        if (::fstat(STDOUT_FILENO, &info) == 0 && sameFile(info, userFile)) {
            failureEnd(name_ + refusal);
        }
    } else {
        name_ = *file;
        // Looked at before it is opened: the user file is never opened for
        // writing, nor shadowed by a new file of its name in another case
        // (VEDMORA.DAT beside vedmora.dat), which every later run would read.
        const std::string existing = resolveWorkingName(name_).value_or(name_);
        if (::stat(existing.c_str(), &info) == 0 && sameFile(info, userFile)) {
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
