// The export of a user file of 1,000,000 users to CSV against the scan of
// the same file with a handler that only counts, both timed in every
// iteration of the same run. The goal: the export at half the scan's speed
// or better, shown as the counter export_speed_vs_scan (scan time / export
// time; 0.5 or more). Figures are records per second (items processed).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "export/export.h"
#include "scan_support.h"
#include "state/program_state.h"
#include "tools/userfile_gen.h"
#include "userfile/scan.h"
#include "userfile/search_types.h"

namespace {

namespace fs = std::filesystem;
using namespace brelquin;
using Clock = std::chrono::steady_clock;

constexpr std::int64_t kUsers = 1000000;

using bench::BenchConsole;
using bench::Counting;

double secondsOf(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

void exportCsvAgainstScan(benchmark::State& bench) {
    const fs::path home = fs::current_path();
    const fs::path dir = fs::temp_directory_path() / ("brelquin-export-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    fs::current_path(dir);
    writeDemoUserFile("VEDMORA.DAT", kUsers, 1);

    BenchConsole console;
    console.setWindow(2, 24);
    ProgramState state;
    setOptionDefaults(state);
    state.searchType = SearchType::browse;
    const std::vector<std::string_view> args = {"--format", "csv", "--output", "/dev/null"};

    double scanSeconds = 0;
    double exportSeconds = 0;
    for (auto _ : bench) {
        const auto scanStart = Clock::now();
        Counting counting;
        scanUserFile(state, console, counting);
        const auto exportStart = Clock::now();
        if (runExport(args) != 0) {
            bench.SkipWithError("the export failed");
            break;
        }
        const auto end = Clock::now();
        benchmark::DoNotOptimize(counting.matches);
        scanSeconds += secondsOf(exportStart - scanStart);
        exportSeconds += secondsOf(end - exportStart);
        bench.SetIterationTime(secondsOf(end - exportStart));
    }
    bench.SetItemsProcessed(static_cast<std::int64_t>(bench.iterations()) * kUsers);
    bench.counters["scan_records_per_second"] =
        benchmark::Counter(static_cast<double>(bench.iterations() * kUsers) / scanSeconds);
    bench.counters["export_speed_vs_scan"] = benchmark::Counter(scanSeconds / exportSeconds);

    fs::current_path(home);
    std::error_code ignored;
    fs::remove_all(dir, ignored);
}

}  // namespace

BENCHMARK(exportCsvAgainstScan)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
