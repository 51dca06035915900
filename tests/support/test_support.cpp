#include "support/test_support.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

namespace brelquin::test {

TempWorkDir::TempWorkDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "brelquin-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot make a temporary directory");
    }
    path_ = pattern;
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(path_);
}

TempWorkDir::~TempWorkDir() {
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
    std::filesystem::remove_all(path_, ignored);
}

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string padded(std::string_view text) {
    std::string row(text);
    row.resize(80, ' ');
    return row;
}

void writeFile(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string compareGolden(const std::string& name, std::string_view actual) {
    const std::filesystem::path golden = std::filesystem::path(BRELQUIN_TEST_DATA) / name;
    const char* generate = std::getenv("GENERATE");
    if (generate != nullptr && std::string_view(generate) == "1") {
        std::filesystem::create_directories(golden.parent_path());
        writeFile(golden, actual);
        return {};
    }
    if (!std::filesystem::exists(golden)) {
        return "golden file " + golden.string() + " is missing (run with GENERATE=1)";
    }
    const std::string expected = readFile(golden);
    if (expected == actual) {
        return {};
    }
    std::size_t at = 0;
    while (at < expected.size() && at < actual.size() && expected[at] == actual[at]) {
        ++at;
    }
    std::ostringstream why;
    why << name << " differs at byte " << at << " (expected " << expected.size() << " bytes, got "
        << actual.size() << ")";
    return why.str();
}

}  // namespace brelquin::test
