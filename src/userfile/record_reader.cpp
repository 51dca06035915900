#include "userfile/record_reader.h"

#include <cerrno>
#include <cstring>

namespace brelquin {

static_assert(sizeof(UserRecord) == kRecordSize, "records lie back to back in the block");

RecordReader::RecordReader(Source source, std::size_t blockRecords)
    : source_(std::move(source)), capacity_(blockRecords > 0 ? blockRecords : 1),
      block_(std::make_unique_for_overwrite<UserRecord[]>(capacity_)) {}

RecordReader::~RecordReader() { reuse(); }

const UserRecord* RecordReader::nextBlock() {
    if (ended_) {
        return nullptr;
    }
    reuse();
    refill();
    return handedOut_ < whole_ ? &block_[handedOut_++] : nullptr;
}

// Keeps the piece of a record left at the end of the block, then reads until
// the block is full, the file ends or a read fails. A source that hands out
// less than asked (a record split over two reads) is read again, so records
// are whole whatever the sizes of the reads.
void RecordReader::refill() {
    auto* const start = reinterpret_cast<std::uint8_t*>(block_.get());
    const std::size_t used = handedOut_ * kRecordSize;
    const std::size_t piece = bytes_ - used;
    if (piece > 0) {
        std::memmove(start, start + used, piece);
    }
    bytes_ = piece;
    handedOut_ = 0;
    const std::size_t size = capacity_ * kRecordSize;
    while (bytes_ < size) {
        const ssize_t n = source_(start + bytes_, size - bytes_);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            error_ = errno;
            ended_ = true;
            break;
        }
        if (n == 0) {
            ended_ = true;
            break;
        }
        bytes_ += static_cast<std::size_t>(n);
    }
    whole_ = bytes_ / kRecordSize;
}

}  // namespace brelquin
