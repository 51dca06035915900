/*
 * Decides whether a path may be written by comparing it with the user file, first by name, then by
 * device and inode. A writer passes the path to refusalBeforeOpening, opens it, then passes the
 * descriptor to refusalOfOpenedFile; an empty answer means no objection. Both depend on
 * userFileLocation, which prefers the name that rememberUserFile stored in gUserFileName.
 */
#include "console/file_guard.h"

#include <unistd.h>

#include <cerrno>

#include "console/devices.h"
#include "console/file_io.h"
#include "console/numbers.h"

namespace brelquin {

namespace {

// Stays nullopt when start-up finds nothing; userFileLocation then searches the directory again on
// each call.
std::optional<std::string> gUserFileName;

// Names the user file as it stands on disk (vedmora.dat, copied from a DOS
// disk), which is the name the sysop sees in the directory.
std::string userFileRefusal(const std::string& name) {
    return (name.empty() ? std::string("(empty name)") : name) + ": is the user file " +
           userFileLocation().value_or(kUserFileName) + ", which is never written";
}

std::string notRegularRefusal(const std::string& name) { return name + ": not a regular file"; }

}  // namespace

void rememberUserFile() { gUserFileName = resolveWorkingName(kUserFileName); }

std::optional<std::string> userFileLocation() {
    struct stat info {};
    // lstat looks at the entry itself, so a link whose target is gone still keeps its remembered
    // name.
    if (gUserFileName && ::lstat(gUserFileName->c_str(), &info) == 0) {
        return gUserFileName;
    }
    return resolveWorkingName(kUserFileName);
}

bool isUserFile(const struct stat& info) {
    struct stat users {};
    const std::optional<std::string> name = userFileLocation();
    // An inode number is unique only within its device, so both must match.
    return name && ::stat(name->c_str(), &users) == 0 && users.st_dev == info.st_dev && users.st_ino == info.st_ino;
}

bool namesUserFile(const std::string& name) {
    const std::size_t slash = name.rfind('/');
    const std::string last = slash == std::string::npos ? name : name.substr(slash + 1);
    if (upperCase(last) != kUserFileName) {
        return false;
    }
    if (slash == std::string::npos) {
        return true;
    }
    // "/VEDMORA.DAT" has its slash at 0, where substr would give an empty path; "logs/vedmora.dat"
    // gives "logs".
    const std::string directory = slash == 0 ? "/" : name.substr(0, slash);
    struct stat there {
    }, here{};
    // Comparing inodes recognises the working directory however it is spelled, as "." or by an
    // absolute path.
    return ::stat(directory.c_str(), &there) == 0 && ::stat(".", &here) == 0 && there.st_dev == here.st_dev &&
           there.st_ino == here.st_ino;
}

std::string refusalBeforeOpening(const std::string& name, bool regularOnly) {
    if (namesUserFile(name)) {
        return userFileRefusal(name);
    }
    struct stat info {};
    if (::stat(name.c_str(), &info) != 0) {
        return {};  // missing (created by the open) or an error the open reports
    }
    // Catches links and hard links under other names, which the name test lets through.
    if (isUserFile(info)) {
        return userFileRefusal(name);
    }
    if (regularOnly && !S_ISREG(info.st_mode)) {
        return S_ISDIR(info.st_mode) ? failureText(name, EISDIR) : notRegularRefusal(name);
    }
    return {};
}

std::string refusalOfOpenedFile(int fd, const std::string& name, bool regularOnly) {
    struct stat info {};
    // fstat asks the descriptor, so renaming the path after the open cannot change the answer.
    if (::fstat(fd, &info) != 0) {
        return failureText(name, errno);
    }
    if (isUserFile(info)) {
        return userFileRefusal(name);
    }
    if (regularOnly && !S_ISREG(info.st_mode)) {
        return S_ISDIR(info.st_mode) ? failureText(name, EISDIR) : notRegularRefusal(name);
    }
    return {};
}

}  // namespace brelquin
