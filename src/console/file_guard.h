// The care taken with every file the program writes (the disk report, the
// logs, the printer): the user file is found once, at start-up, and nothing
// that is the user file, or could take its place, is ever opened for writing;
// reports and logs are regular files, opened without ever waiting.
//
// Contents:
//   kUserFileName           "VEDMORA.DAT"
//   rememberUserFile        finds the user file once, before anything is created
//   userFileLocation        the name a scan opens
//   isUserFile              same device and inode as the user file
//   namesUserFile           a working-directory name equal to the user file's in any case
//   refusalBeforeOpening    why a name may not be opened for writing ("" when it may)
//   refusalOfOpenedFile     the same for what the open gave, before a byte is written
#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>
#include <string_view>

namespace brelquin {

inline constexpr const char* kUserFileName = "VEDMORA.DAT";

// Looks up the user file in the working directory, whatever its case on
// disk, and keeps its name for the run. The program calls it once at
// start-up, before it creates any file, so that no file it creates later can
// be taken for the user file.
void rememberUserFile();

// The name to open the user file by: the one found at start-up while it is
// still there, else the one found now (the board may have been set up while
// the program ran); nullopt when there is none.
std::optional<std::string> userFileLocation();

// Same device and inode as the user file (following links).
bool isUserFile(const struct stat& info);

// True when the name's last part equals "VEDMORA.DAT" in any case and its
// directory is the working directory: a file of that name would be taken
// for the user file by the next scan.
bool namesUserFile(const std::string& name);

// Before a file is opened for writing: the failure line ("NAME: reason")
// when the name is the user file by identity (any name, link or hard link)
// or by name in any case, or, with regularOnly, when something that is not
// a regular file stands there; "" when the name may be opened (a missing
// name may: it is created).
std::string refusalBeforeOpening(const std::string& name, bool regularOnly);

// After the open, before a byte is written: the same tests on what the open
// gave (a file swapped in meanwhile), "" when it may be written.
std::string refusalOfOpenedFile(int fd, const std::string& name, bool regularOnly);

}  // namespace brelquin
