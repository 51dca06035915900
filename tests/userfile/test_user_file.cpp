// The user file reader: whole records to the end of the file, across the
// blocks it reads, and the size of the piece at the end that is not a record.
#include <gtest/gtest.h>

#include <string>

#include "support/test_support.h"
#include "tools/userfile_gen.h"
#include "userfile/user_file.h"

namespace brelquin {
namespace {

struct PieceCase {
    const char* name;
    std::size_t bytes;
    int records;
    std::size_t trailing;
};

class UserFileReaderPieces : public ::testing::TestWithParam<PieceCase> {};

TEST_P(UserFileReaderPieces, ReadsWholeRecordsAndTellsTheRest) {
    const PieceCase& c = GetParam();
    test::TempWorkDir dir;
    UserFields fields;
    std::string bytes;
    for (int k = 1; bytes.size() < c.bytes; ++k) {
        fields.timesOn = static_cast<std::int16_t>(k);
        bytes += userFileBytes({buildRecord(fields)});
    }
    bytes.resize(c.bytes);
    test::writeFile("users.dat", bytes);

    UserFileReader reader("users.dat");
    int read = 0;
    while (const UserRecord* record = reader.next()) {
        ++read;
        EXPECT_EQ(timesOn(*record), read);
    }
    EXPECT_EQ(read, c.records);
    EXPECT_EQ(reader.trailingBytes(), c.trailing);
    EXPECT_EQ(static_cast<std::size_t>(reader.info().st_size), c.bytes);
}

INSTANTIATE_TEST_SUITE_P(Cases, UserFileReaderPieces,
                         ::testing::Values(PieceCase{"empty", 0, 0, 0}, PieceCase{"one_short_piece", 314, 0, 314},
                                           PieceCase{"one_whole", 315, 1, 0}, PieceCase{"one_and_1", 316, 1, 1},
                                           PieceCase{"two_whole", 630, 2, 0}, PieceCase{"two_and_70", 700, 2, 70},
                                           // 64 KiB and 100 bytes: a block of 208 records and 116 bytes
                                           PieceCase{"past_64_KiB", 65536 + 100, 208, 116},
                                           PieceCase{"three_blocks_and_5", 3 * 65520 + 5, 624, 5}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace brelquin
