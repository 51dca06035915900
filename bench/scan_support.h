// What the benchmarks of the scan share: a console without a keyboard and a
// match handler that only counts.
#pragma once

#include <cstdint>
#include <stdexcept>

#include "console/console.h"
#include "userfile/scan.h"

namespace brelquin::bench {

// A console with the machine's own clock and no keyboard: the scan reads no key.
class BenchConsole : public Console {
public:
    BenchConsole() : Console(clock_, speaker_) {}

protected:
    Key waitForKey() override { throw std::runtime_error("no keyboard here"); }
    Key takeKeyIfAny() override { return {}; }

private:
    class Silent : public Speaker {
    public:
        void speakerOn(int) override {}
        void speakerOff() override {}
        void waitTicks(int) override {}
    };
    SystemClock clock_;
    Silent speaker_;
};

class Counting : public MatchHandler {
public:
    std::int64_t matches = 0;
    void scanStarted() override {}
    void recordMatched(const UserRecord&) override { ++matches; }
    void scanEnded() override {}
};

}  // namespace brelquin::bench
