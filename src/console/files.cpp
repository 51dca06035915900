// The file-exists test and the lookup of working-directory names whatever
// their case on disk.
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "console/devices.h"
#include "console/file_io.h"
#include "console/numbers.h"
#include "console/termination.h"

namespace brelquin {

namespace {

constexpr std::size_t kLongestName = 64;

// The entries of a directory, sorted so that lookups do not depend on the
// order the file system keeps them in.
std::vector<std::string> directoryEntries(const std::string& directory) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(directory.empty() ? "." : directory.c_str());
    if (dir == nullptr) {
        return names;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") {
            names.push_back(name);
        }
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

std::optional<std::string> resolveWorkingName(std::string_view name) {
    const std::string given(name);
    if (given.empty()) {
        return std::nullopt;
    }
    struct stat info {};
    if (::lstat(given.c_str(), &info) == 0) {
        return given;
    }
    if (given.find('/') != std::string::npos) {
        return std::nullopt;
    }
    const std::string folded = upperCase(given);
    for (const std::string& entry : directoryEntries(".")) {
        if (upperCase(entry) == folded) {
            return entry;
        }
    }
    return std::nullopt;
}

std::string whyNotARegularFile(std::string_view name) {
    const std::optional<std::string> found = resolveWorkingName(name);
    if (!found) {
        return {};
    }
    struct stat info {};
    if (::stat(found->c_str(), &info) != 0) {
        return failureText(*found, errno);
    }
    if (S_ISDIR(info.st_mode)) {
        return failureText(*found, EISDIR);
    }
    return *found + ": not a regular file";
}

std::int16_t fileExists(std::string_view name) {
    if (name.empty() || name.size() > kLongestName) {
        return 0;
    }
    const std::string given(name);
    const std::size_t slash = given.rfind('/');
    const std::string directory = slash == std::string::npos ? std::string() : given.substr(0, slash + 1);
    const std::string last = slash == std::string::npos ? given : given.substr(slash + 1);
    if (last.empty()) {
        return 0;
    }
    if (last.find_first_of("?*") != std::string::npos) {
        // A search: any regular file that matches the pattern. Names on DOS
        // disks have no case, so the match ignores it.
        for (const std::string& entry : directoryEntries(directory)) {
            if (::fnmatch(last.c_str(), entry.c_str(), FNM_CASEFOLD) == 0 && isRegularFile(directory + entry)) {
                return -1;
            }
        }
        return 0;
    }
    if (isRegularFile(given)) {
        return -1;
    }
    if (directory.empty()) {
        if (const auto found = resolveWorkingName(given); found && isRegularFile(*found)) {
            return -1;
        }
    }
    return 0;
}

}  // namespace brelquin
