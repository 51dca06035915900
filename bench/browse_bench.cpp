// A browse of a 32767-record user file in a real terminal (tmux), with the
// display on and the pause off, against the same browse with the display
// off. What counts is the program's own CPU time (from /proc/PID/schedstat),
// from ENTER on "Browse Records" until the main screen shows the match count
// again: not the time until the polled screen shows the end. Each iteration
// runs both browses, so the ratio comes from the same run. The goal: display
// on at most 1.2 times display off.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "e2e/tmux_session.h"

namespace {

using brelquin::test::TmuxSession;
namespace fs = std::filesystem;

constexpr int kRecords = 32767;

struct Demo {
    fs::path dir;
    std::unique_ptr<TmuxSession> session;
    bool displayOn = true;
    std::string pid;

    // The program: the child of the pane's shell.
    static std::string programPid(const std::string& shell) {
        for (const auto& entry : fs::directory_iterator("/proc")) {
            std::ifstream stat(entry.path() / "stat");
            std::string id, name, state, parent;
            if (stat >> id >> name >> state >> parent && parent == shell && name == "(brelquin)") return id;
        }
        throw std::runtime_error("the program's process was not found");
    }

    // The program's CPU time so far, in nanoseconds.
    std::int64_t cpuNs() const {
        std::ifstream schedstat("/proc/" + pid + "/schedstat");
        std::int64_t ns = -1;
        if (!(schedstat >> ns)) throw std::runtime_error("no /proc/PID/schedstat");
        return ns;
    }

    Demo() {
        dir = fs::temp_directory_path() / ("brelquin-browse-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        std::ofstream(dir / "BRELQUIN.CFG", std::ios::binary) << brelquin::test::demoConfiguration();
        const std::string make = std::string(BRELQUIN_MAKE_USERFILE) + " -n " + std::to_string(kRecords) + " -o " +
                                 (dir / "VEDMORA.DAT").string() + " >/dev/null";
        if (std::system(make.c_str()) != 0) throw std::runtime_error("make_userfile failed");
        session = std::make_unique<TmuxSession>(dir, BRELQUIN_BINARY);
        if (!session->reachMainScreen()) throw std::runtime_error("no main screen");
        pid = programPid(session->panePid());
        // Pause off: entry 29 is three tabs up from entry 1; then back to 1.
        for (int i = 0; i < 3; ++i) session->key("Tab");
        session->key("Enter");
        for (int i = 0; i < 3; ++i) session->key("Space");
        if (!session->waitFor([](const std::string& s) { return s.find("Pause:OFF") != std::string::npos; }))
            throw std::runtime_error("pause did not toggle");
    }
    ~Demo() {
        session.reset();
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }

    void setDisplay(bool on) {
        if (on == displayOn) return;
        // Display Toggle is entry 30, two tabs up from entry 1.
        session->key("Tab");
        session->key("Tab");
        session->key("Enter");
        session->key("Space");
        session->key("Space");
        const std::string want = on ? "Display: ON" : "Display:OFF";
        if (!session->waitFor([&](const std::string& s) { return s.find(want) != std::string::npos; }))
            throw std::runtime_error("display did not toggle");
        displayOn = on;
    }

    // A search by user number 1 first, so that the browse's drawing of the
    // main screen can be told from the one before it; the bar ends on entry 1.
    void searchUserOne() {
        for (int i = 0; i < 20; ++i) session->key("Space");
        session->key("Enter");
        if (!session->waitForText("Enter User Number :")) throw std::runtime_error("no user number prompt");
        session->type("1");
        session->key("Enter");
        if (!session->waitFor(
                [](const std::string& s) {
                    return s.find("User ID Number: 1 ]") != std::string::npos &&
                           s.find("Matches: 1 ") != std::string::npos;
                },
                std::chrono::seconds(60)))
            throw std::runtime_error("user number search did not end");
        for (int i = 0; i < 11; ++i) session->key("Space");
    }

    // One browse; returns the program's CPU seconds from ENTER to the match
    // count on the main screen.
    double browse() {
        const std::int64_t start = cpuNs();
        session->key("Enter");
        const bool seen = session->waitFor(
            [](const std::string& s) {
                return s.find("Browse Records (All Records) ]") != std::string::npos &&
                       s.find("Matches: 32767") != std::string::npos;
            },
            std::chrono::seconds(120));
        const std::int64_t end = cpuNs();
        if (!seen) throw std::runtime_error("browse did not end");
        return static_cast<double>(end - start) / 1e9;
    }
};

Demo& demo() {
    static Demo d;
    return d;
}

// Each iteration: a browse with the display off, then one with it on. The
// iteration's time is the display-on browse's CPU time.
void BM_BrowseCpuDisplayOnAgainstOff(benchmark::State& state) {
    Demo& d = demo();
    double on = 0;
    double off = 0;
    std::vector<double> ratios;
    for (auto _ : state) {
        d.setDisplay(false);
        d.searchUserOne();
        const double offCpu = d.browse();
        off += offCpu;
        d.setDisplay(true);
        d.searchUserOne();
        const double cpu = d.browse();
        on += cpu;
        ratios.push_back(cpu / offCpu);
        state.SetIterationTime(cpu);
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["display_on_cpu_ms"] = 1e3 * on / n;
    state.counters["display_off_cpu_ms"] = 1e3 * off / n;
    state.counters["on_over_off"] = on / off;
    // The same from pairs of browses one after the other, the middle one:
    // a moment when the machine is busy with something else weighs less.
    std::sort(ratios.begin(), ratios.end());
    state.counters["on_over_off_median"] =
        ratios.size() % 2 == 1 ? ratios[ratios.size() / 2]
                               : (ratios[ratios.size() / 2 - 1] + ratios[ratios.size() / 2]) / 2;
    state.SetItemsProcessed(state.iterations() * kRecords);
}

BENCHMARK(BM_BrowseCpuDisplayOnAgainstOff)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace
