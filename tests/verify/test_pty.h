// A pseudo-terminal that plays the modem in the verify tests: the program
// opens its terminal side as the port, the test reads the other side.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <climits>
#include <functional>
#include <stdexcept>
#include <string>

#include "console/scripted_console.h"

namespace brelquin::test {

class PtyModem {
public:
    PtyModem() {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
            throw std::runtime_error("no pseudo-terminal");
        }
        path_ = ::ptsname(master_);
        // Held open so the bytes stay readable after the program closes its side.
        holder_ = ::open(path_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (holder_ < 0) throw std::runtime_error("cannot open " + path_);
        ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    }
    ~PtyModem() {
        ::close(holder_);
        ::close(master_);
    }
    PtyModem(const PtyModem&) = delete;
    PtyModem& operator=(const PtyModem&) = delete;

    const std::string& path() const { return path_; }
    int holder() const { return holder_; }

    // Everything the program has sent so far: reads until the line has been
    // quiet for quietMs (bytes pass the pseudo-terminal asynchronously).
    std::string received(int quietMs = 150) {
        std::string bytes;
        for (;;) {
            pollfd in{master_, POLLIN, 0};
            if (::poll(&in, 1, quietMs) <= 0 || (in.revents & POLLIN) == 0) return bytes;
            char buffer[4096];
            const ssize_t n = ::read(master_, buffer, sizeof buffer);
            if (n <= 0) return bytes;
            bytes.append(buffer, static_cast<std::size_t>(n));
        }
    }

    // How many descriptors of this process have the terminal side open,
    // our own holder not counted.
    int openByProgram() const {
        int count = 0;
        DIR* dir = ::opendir("/proc/self/fd");
        if (dir == nullptr) return -1;
        while (dirent* entry = ::readdir(dir)) {
            const std::string fd = entry->d_name;
            if (fd == "." || fd == ".." || fd == std::to_string(holder_)) continue;
            char target[PATH_MAX];
            const ssize_t n = ::readlink(("/proc/self/fd/" + fd).c_str(), target, sizeof target - 1);
            if (n > 0 && std::string(target, static_cast<std::size_t>(n)) == path_) ++count;
        }
        ::closedir(dir);
        return count;
    }

private:
    int master_ = -1;
    int holder_ = -1;
    std::string path_;
};

// A scripted console that lets a test look at the world each time the
// program waits for a key.
class WatchedConsole : public ScriptedConsole {
public:
    // Called at every wait for a key, before the key is taken.
    std::function<void()> onWait;

protected:
    Key waitForKey() override {
        if (onWait) onWait();
        return ScriptedConsole::waitForKey();
    }
};

}  // namespace brelquin::test
