/*
 * Tests the descriptor owner, whole-buffer writing, the regular-file check and two text helpers
 * against the real file system and real pipes. The tests that name files first make a TempWorkDir,
 * because those names are relative. The write tests share a fixture that opens a non-blocking pipe
 * and hands its ends to two UniqueFd objects; bytes go in through writeAll and come back through
 * drain(), so a test can see what got through even after a failed write.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <string>
#include <utility>

#include "console/file_io.h"
#include "support/test_support.h"

namespace brelquin {
namespace {

// F_GETFD changes nothing and fails on a number that is not open. Ask before anything else is
// opened, as the system reuses freed numbers.
bool isOpen(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

TEST(UniqueFd, ClosesWhenItGoesAndMovesTheDescriptorOn) {
    test::TempWorkDir dir;
    int fd = -1;
    {
        UniqueFd first = openFile("f", O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_TRUE(first);
        fd = first.get();
        UniqueFd second = std::move(first);
        EXPECT_FALSE(first);
        EXPECT_EQ(second.get(), fd);
        EXPECT_TRUE(isOpen(fd));
        UniqueFd third;
        // The descriptor has to survive a move construction and a move assignment. At the closing
        // brace three objects are destroyed, but only this last one still owns it.
        third = std::move(second);
        EXPECT_TRUE(isOpen(fd));
    }
    EXPECT_FALSE(isOpen(fd));
}

TEST(UniqueFd, CloseReportsAndLeavesNothingToCloseAgain) {
    test::TempWorkDir dir;
    UniqueFd file = openFile("f", O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    const int fd = file.get();
    EXPECT_EQ(file.close(), 0);
    EXPECT_FALSE(file);
    EXPECT_FALSE(isOpen(fd));
    // The holder is empty by now, so a second close gives 0 and not EBADF.
    EXPECT_EQ(file.close(), 0);

    // A descriptor closed behind its back: close() names the error.
    UniqueFd stale(::dup(STDERR_FILENO));
    ::close(stale.get());
    EXPECT_EQ(stale.close(), EBADF);
}

TEST(OpenFile, FailureLeavesTheReasonInErrno) {
    test::TempWorkDir dir;
    errno = 0;
    const UniqueFd missing = openFile("missing", O_RDONLY);
    EXPECT_FALSE(missing);
    EXPECT_EQ(errno, ENOENT);
}

class WriteAll : public ::testing::Test {
protected:
    WriteAll() {
        // Non-blocking ends let drain() stop at an empty pipe while the writer is still open, and
        // make a full pipe refuse a write instead of hanging the test.
        EXPECT_EQ(::pipe2(ends, O_CLOEXEC | O_NONBLOCK), 0);
        reader.reset(ends[0]);
        writer.reset(ends[1]);
    }
    std::string drain() {
        std::string got;
        char buffer[65536];
        for (ssize_t n; (n = ::read(reader.get(), buffer, sizeof buffer)) > 0;) got.append(buffer, n);
        return got;
    }
    int ends[2] = {-1, -1};
    UniqueFd reader;
    UniqueFd writer;
};

TEST_F(WriteAll, EveryByteArrives) {
    EXPECT_EQ(writeAll(writer.get(), "line one\r\nline two\r\n", EIO), 0);
    EXPECT_EQ(drain(), "line one\r\nline two\r\n");
}

TEST_F(WriteAll, ANonBlockingDescriptorWithoutRoomFailsAfterTheStallTime) {
    ::fcntl(writer.get(), F_SETPIPE_SZ, 4096);
    // One MiB is far more than the pipe holds and nobody reads, so writing stalls part way. What
    // went in before the timeout stays readable.
    const std::string bytes(1 << 20, 'x');
    EXPECT_EQ(writeAll(writer.get(), bytes, EIO, 50), ETIMEDOUT);
    EXPECT_FALSE(drain().empty());
}

TEST_F(WriteAll, AWriteErrorIsReturned) {
    struct sigaction ignore {
    }, before{};
    // Writing to a pipe without a reader raises SIGPIPE, which by default ends the whole test
    // process. Ignored, it leaves EPIPE as the result of the write.
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &before);
    reader.reset();
    EXPECT_EQ(writeAll(writer.get(), "x", EIO), EPIPE);
    ::sigaction(SIGPIPE, &before, nullptr);
}

TEST(IsRegularFile, OnlyRegularFilesThroughLinks) {
    test::TempWorkDir dir;
    test::writeFile("plain", "x");
    ASSERT_EQ(::symlink("plain", "link"), 0);
    ASSERT_EQ(::mkdir("folder", 0700), 0);
    ASSERT_EQ(::mkfifo("fifo", 0600), 0);
    EXPECT_TRUE(isRegularFile("plain"));
    EXPECT_TRUE(isRegularFile("link"));
    EXPECT_FALSE(isRegularFile("folder"));
    EXPECT_FALSE(isRegularFile("fifo"));
    EXPECT_FALSE(isRegularFile("missing"));
}

TEST(FailureText, NameAndReason) {
    EXPECT_EQ(failureText("REPORT.TXT", ENOSPC), "REPORT.TXT: No space left on device");
    EXPECT_EQ(failureText("", ENOENT), "(empty name): No such file or directory");
}

TEST(MaskControls, ControlBytesBecomeQuestionMarksOthersStay) {
    // The length is given because the text holds a NUL, where a plain literal would end.
    EXPECT_EQ(maskControls(std::string("a\x1b[2Jb\r\n\x1a\x7f\x00z", 12)), "a?[2Jb?????z");
    EXPECT_EQ(maskControls("M\x81LLER ~"), "M\x81LLER ~");
    EXPECT_EQ(maskControls(""), "");
}

}  // namespace
}  // namespace brelquin
