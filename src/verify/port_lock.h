// The UUCP lock file of a serial port, taken the way minicom, picocom and the
// UUCP tools take it, so that the board, a getty and a terminal program never
// dial on the same line at once: LCK..NAME in /run/lock (in /var/lock where
// there is no /run/lock), NAME being the device's path after /dev/ with "/"
// written as "_" ("LCK..pts_2" for /dev/pts/2, "LCK..ttyS0" for a link
// ./MODEM to /dev/ttyS0). The file holds the owner's PID as ten characters
// and a newline. A lock whose process has died is stale and is taken over.
//
// Contents:
//   kLockDirectories  where lock files are looked for, in order
//   uucpLockName      "LCK..NAME" for a device path (links followed)
//   uucpLockText      the file's text for a PID
//   takeUucpLock      makes the lock file, or says who holds the port
//   releaseUucpLock   removes the lock file while it is still ours
//   processLives      whether a process of that PID is there
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

namespace brelquin {

inline const std::vector<std::string> kLockDirectories = {"/run/lock", "/var/lock"};

// The lock's file name for the device: links are followed, so every name of
// one port gives the same lock; a path outside /dev/ is named by its whole
// path without the leading "/". Empty when the device does not exist.
std::string uucpLockName(std::string_view device);

// The PID right-aligned in ten characters, then a newline (printf "%10d\n").
std::string uucpLockText(pid_t pid);

// Makes the lock file for the device in the first of `directories` that
// exists, without ever replacing a lock of a live process. A stale lock is
// taken over by one taker at a time: programs that find it at once never
// both hold the port. On success sets lockPath (left empty when none of the
// directories exists: there is no lock to take) and returns "". Otherwise
// returns the reason, for the notice that names the device: "in use by
// process 1234", or "LOCKFILE: reason" when the lock file cannot be made.
std::string takeUucpLock(std::string_view device, std::string& lockPath,
                         const std::vector<std::string>& directories = kLockDirectories);

// Removes the lock file when it holds this process's PID (a lock someone
// else has made meanwhile stays). Safe in a signal handler: no allocation.
void releaseUucpLock(const char* lockPath) noexcept;

// Whether a process of that PID is there (one of another user's included).
bool processLives(pid_t pid);

}  // namespace brelquin
