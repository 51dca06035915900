// A browse of a 32767-record user file in a real terminal (tmux), with the
// display on and the pause off, against the same browse with the display
// off. Each iteration is timed from ENTER on "Browse Records" until the main
// screen shows the match count again.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "e2e/tmux_session.h"

namespace {

using brelquin::test::TmuxSession;
namespace fs = std::filesystem;

constexpr int kRecords = 32767;

struct Demo {
    fs::path dir;
    std::unique_ptr<TmuxSession> session;
    bool displayOn = true;

    Demo() {
        dir = fs::temp_directory_path() / ("brelquin-browse-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        std::ofstream(dir / "BRELQUIN.CFG", std::ios::binary) << brelquin::test::demoConfiguration();
        const std::string make = std::string(BRELQUIN_MAKE_USERFILE) + " -n " + std::to_string(kRecords) + " -o " +
                                 (dir / "VEDMORA.DAT").string() + " >/dev/null";
        if (std::system(make.c_str()) != 0) throw std::runtime_error("make_userfile failed");
        session = std::make_unique<TmuxSession>(dir, BRELQUIN_BINARY);
        if (!session->reachMainScreen()) throw std::runtime_error("no main screen");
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
        if (!session->waitFor([](const std::string& s) {
                return s.find("User ID Number: 1 ]") != std::string::npos &&
                       s.find("Matches: 1 ") != std::string::npos;
            }, std::chrono::seconds(60)))
            throw std::runtime_error("user number search did not end");
        for (int i = 0; i < 11; ++i) session->key("Space");
    }

    // One browse; returns seconds from ENTER to the match count on the main screen.
    double browse() {
        const auto start = std::chrono::steady_clock::now();
        session->key("Enter");
        const bool seen = session->waitFor(
            [](const std::string& s) {
                return s.find("Browse Records (All Records) ]") != std::string::npos &&
                       s.find("Matches: 32767") != std::string::npos;
            },
            std::chrono::seconds(120));
        const auto end = std::chrono::steady_clock::now();
        if (!seen) throw std::runtime_error("browse did not end");
        return std::chrono::duration<double>(end - start).count();
    }
};

Demo& demo() {
    static Demo d;
    return d;
}

void browse(benchmark::State& state, bool displayOn) {
    Demo& d = demo();
    d.setDisplay(displayOn);
    for (auto _ : state) {
        state.PauseTiming();
        d.searchUserOne();
        state.ResumeTiming();
        state.SetIterationTime(d.browse());
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}

void BM_BrowseDisplayOn(benchmark::State& state) { browse(state, true); }
void BM_BrowseDisplayOff(benchmark::State& state) { browse(state, false); }

BENCHMARK(BM_BrowseDisplayOn)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BrowseDisplayOff)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace
