// Helpers shared by the test programs: a temporary working directory, file
// contents, and golden files that GENERATE=1 rewrites.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace brelquin::test {

// A fresh directory under the system's temporary directory; the process
// works in it while the object lives and the directory is removed after.
class TempWorkDir {
public:
    TempWorkDir();
    ~TempWorkDir();
    TempWorkDir(const TempWorkDir&) = delete;
    TempWorkDir& operator=(const TempWorkDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
    std::filesystem::path previous_;
};

std::string readFile(const std::filesystem::path& path);
// A screen row: the text followed by blanks up to 80 characters.
std::string padded(std::string_view text);
void writeFile(const std::filesystem::path& path, std::string_view bytes);

// Compares the text with tests/data/NAME; with GENERATE=1 in the environment
// the golden file is written instead. Returns an empty string when they
// match, else a description of the first difference.
std::string compareGolden(const std::string& name, std::string_view actual);

}  // namespace brelquin::test
