// The user file's records, one at a time, from large reads into one reused
// block: a scan costs one read per block instead of one per record, and its
// memory stays the same whatever the file's size.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

#include "userfile/user_record.h"

namespace brelquin {

class RecordReader {
public:
    // Where the bytes come from: reads up to n bytes into `into` and returns
    // how many it read, 0 at the end of the file, or -1 with errno set (as
    // read(2) does; EINTR is tried again).
    using Source = std::function<ssize_t(std::uint8_t* into, std::size_t n)>;

    // 208 records: 65,520 bytes a read.
    static constexpr std::size_t kBlockRecords = 208;

    explicit RecordReader(Source source, std::size_t blockRecords = kBlockRecords);
    // The records handed out are gone with the reader: the hook is told first.
    ~RecordReader();
    RecordReader(const RecordReader&) = delete;
    RecordReader& operator=(const RecordReader&) = delete;

    // Called before the records handed out so far change or go: before the
    // block is read again, and when the reader goes. Until then a caller may
    // keep pointers to them instead of copies.
    void beforeReuse(std::function<void()> hook) { beforeReuse_ = std::move(hook); }

    // The next whole record, valid until the next call; nullptr at the end
    // of the file (a trailing piece shorter than a record is never handed
    // out) or after a failed read, once every whole record read before the
    // failure has been handed out. Never reads again after either.
    const UserRecord* next() { return handedOut_ < whole_ ? &block_[handedOut_++] : nextBlock(); }
    // The errno of the failed read, or 0.
    int error() const { return error_; }
    // Once next() has found the end: the bytes of the piece shorter than a
    // record that the file ends with.
    std::size_t trailingBytes() const { return bytes_ - whole_ * kRecordSize; }

private:
    const UserRecord* nextBlock();
    void refill();

    void reuse() const {
        if (beforeReuse_) beforeReuse_();
    }

    Source source_;
    std::function<void()> beforeReuse_;
    std::size_t capacity_;  // records the block holds
    std::unique_ptr<UserRecord[]> block_;
    std::size_t handedOut_ = 0;  // records of the block already handed out
    std::size_t bytes_ = 0;      // bytes in the block
    std::size_t whole_ = 0;      // whole records in the block
    bool ended_ = false;         // end of file seen, or a read failed
    int error_ = 0;
};

}  // namespace brelquin
