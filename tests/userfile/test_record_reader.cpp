// The block reader under the user file: whole records whatever pieces the
// reads come in, the trailing piece never handed out, and a failed read
// reported after the records before it. (Files of every size are read in
// test_user_file.cpp.)
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "userfile/record_reader.h"

namespace brelquin {
namespace {

// Bytes in which every record differs from its neighbours and every offset
// inside a record holds a different value, so a record put together from
// the wrong pieces shows.
std::string fileBytes(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>((i % kRecordSize) * 7 + (i / kRecordSize) * 13 + 1);
    }
    return bytes;
}

// Every record the reader hands out, as text.
std::vector<std::string> readAll(RecordReader& reader) {
    std::vector<std::string> records;
    while (const UserRecord* record = reader.next()) {
        records.emplace_back(reinterpret_cast<const char*>(record->bytes.data()), kRecordSize);
    }
    return records;
}

std::vector<std::string> wholeRecordsOf(const std::string& bytes) {
    std::vector<std::string> records;
    for (std::size_t at = 0; at + kRecordSize <= bytes.size(); at += kRecordSize) {
        records.push_back(bytes.substr(at, kRecordSize));
    }
    return records;
}

// Serves the bytes in pieces of at most `piece` bytes a read, counting the reads.
struct PieceSource {
    std::string bytes;
    std::size_t piece;
    std::size_t at = 0;
    int reads = 0;
    ssize_t operator()(std::uint8_t* into, std::size_t n) {
        ++reads;
        const std::size_t count = std::min({n, piece, bytes.size() - at});
        std::memcpy(into, bytes.data() + at, count);
        at += count;
        return static_cast<ssize_t>(count);
    }
};

TEST(RecordReader, RecordsAcrossBlockAndReadBoundaries) {
    // Reads that end inside a record, blocks smaller than a read, and a block
    // of one record.
    const std::size_t pieces[] = {1, 100, 314, 316, 1000, 65536};
    const std::size_t blocks[] = {1, 3, 208};
    const std::string bytes = fileBytes(20 * kRecordSize + 77);
    for (std::size_t piece : pieces) {
        for (std::size_t block : blocks) {
            SCOPED_TRACE("reads of " + std::to_string(piece) + " bytes, blocks of " + std::to_string(block));
            RecordReader reader(PieceSource{bytes, piece}, block);
            EXPECT_EQ(readAll(reader), wholeRecordsOf(bytes));
            EXPECT_EQ(reader.error(), 0);
            EXPECT_EQ(reader.trailingBytes(), 77u);
        }
    }
}

TEST(RecordReader, AFailedReadEndsAfterTheRecordsReadBeforeIt) {
    // Two and a half records come, then the device fails.
    const std::string bytes = fileBytes(2 * kRecordSize + 150);
    int reads = 0;
    std::size_t at = 0;
    RecordReader reader([&](std::uint8_t* into, std::size_t n) -> ssize_t {
        ++reads;
        if (at == bytes.size()) {
            errno = EIO;
            return -1;
        }
        const std::size_t count = std::min(n, bytes.size() - at);
        std::memcpy(into, bytes.data() + at, count);
        at += count;
        return static_cast<ssize_t>(count);
    });
    EXPECT_EQ(readAll(reader), wholeRecordsOf(bytes));
    EXPECT_EQ(reader.error(), EIO);
    const int readsAtTheFailure = reads;
    EXPECT_EQ(reader.next(), nullptr);
    EXPECT_EQ(reads, readsAtTheFailure) << "read again after the failure";
}

TEST(RecordReader, AnInterruptedReadIsTriedAgain) {
    const std::string bytes = fileBytes(3 * kRecordSize);
    PieceSource source{bytes, 400};
    bool interrupted = false;
    RecordReader reader([&](std::uint8_t* into, std::size_t n) -> ssize_t {
        if (source.at == 400 && !interrupted) {
            interrupted = true;
            errno = EINTR;
            return -1;
        }
        return source(into, n);
    });
    EXPECT_EQ(readAll(reader), wholeRecordsOf(bytes));
    EXPECT_TRUE(interrupted);
    EXPECT_EQ(reader.error(), 0);
}

}  // namespace
}  // namespace brelquin
