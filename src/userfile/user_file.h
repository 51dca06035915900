// The user file open for reading: read-only, never written, whole records
// one after the other to the end of the file, read in large blocks.
//
// Contents:
//   UserFileReader   opens a user file, reads its records, tells the short piece at its end
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <functional>
#include <string>
#include <utility>

#include "console/file_io.h"
#include "userfile/record_reader.h"
#include "userfile/user_record.h"

namespace brelquin {

// Opens the file read-only, without waiting (a FIFO without a writer does
// not hold it) and without taking it as a controlling terminal. A file that
// cannot be opened or read, a directory or anything but a regular file ends
// the program through failureEnd with the name and the reason. Closed when
// the reader goes.
class UserFileReader {
public:
    explicit UserFileReader(std::string name);
    // The block reader reads through this object's descriptor: it stays put.
    UserFileReader(UserFileReader&&) = delete;
    UserFileReader& operator=(UserFileReader&&) = delete;

    // The next record, valid until the next call; nullptr when fewer than a
    // record's bytes were left (that piece is then trailingBytes() long and
    // is not a record).
    const UserRecord* next() {
        const UserRecord* record = records_.next();
        if (record == nullptr && records_.error() != 0) {
            fail(records_.error());
        }
        return record;
    }
    std::size_t trailingBytes() const { return records_.trailingBytes(); }
    // See RecordReader::beforeReuse.
    void beforeReuse(std::function<void()> hook) { records_.beforeReuse(std::move(hook)); }

    // The file as it was when opened: device, inode and size.
    const struct stat& info() const { return info_; }
    const std::string& name() const { return name_; }

private:
    [[noreturn]] void fail(int errorNumber);

    std::string name_;
    UniqueFd fd_;
    struct stat info_ {};
    RecordReader records_;
};

}  // namespace brelquin
