// A file the system appends to (the disk report and the two logs). A missing
// file is created. New text starts at the end of the file, or at the first
// Ctrl-Z among its last 128 bytes: the file is cut at that byte first, so no
// byte of the old tail is left behind (the cut is made when the first text
// is written, so a file that gets none stays as it was). Nothing before it
// is ever changed.
// The user file itself (under any name, link or case) is never opened for
// appending, and neither is anything but a regular file (a FIFO, a device):
// both are refused with their line where the file is opened. A file that
// cannot be opened or written ends the program (failureEnd) with one line
// naming the file and the reason; the try forms return that line instead,
// for callers that go on. Each write is one record or entry: one that fails
// takes out again what it put into the file, so the file never ends in a
// piece of a text.
#pragma once

#include <string>
#include <string_view>

#include "console/file_io.h"

namespace brelquin {

class AppendFile {
public:
    AppendFile() = default;
    explicit AppendFile(const std::string& name) { open(name); }
    // A file still open when the object goes (an unwinding scan) is closed
    // without a report; the orderly path calls close() and hears of failures.
    AppendFile(const AppendFile&) = delete;
    AppendFile& operator=(const AppendFile&) = delete;

    void open(const std::string& name);
    void write(std::string_view bytes);
    void close();
    // The same, returning "" or "NAME: reason" instead of ending the program.
    std::string tryOpen(const std::string& name);
    std::string tryWrite(std::string_view bytes);
    std::string tryClose();
    bool isOpen() const { return static_cast<bool>(fd_); }
    const std::string& name() const { return name_; }

private:
    UniqueFd fd_;
    std::string name_;
    // Where the file is cut before the first write (a Ctrl-Z in its tail), or -1.
    long long cutAt_ = -1;
};

}  // namespace brelquin
