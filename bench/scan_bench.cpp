// The scan against a plain sequential read of the same file in 64 KiB
// blocks, for files of 32767 and of 1,000,000 users, with a cheap rule
// (Browse), a text rule (Last Name) and a date rule (Approximate Ages). The
// goal: the scan of 1,000,000 records at 0.6 or more of the plain read's
// records per second, for each of the three rules. Figures are records per
// second (items processed); the plain read counts the whole records it read.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>

#include "console/console.h"
#include "output/dispatch.h"
#include "scan_support.h"
#include "state/program_state.h"
#include "tools/userfile_gen.h"
#include "userfile/scan.h"
#include "userfile/search_types.h"

namespace {

namespace fs = std::filesystem;
using namespace brelquin;

// The generated files, one directory per size under /tmp, made once per run
// and removed at its end.
class Files {
public:
    static Files& get() {
        static Files files;
        return files;
    }
    // The directory holding a VEDMORA.DAT of that many users.
    const fs::path& directoryFor(std::int64_t users) {
        auto found = dirs_.find(users);
        if (found == dirs_.end()) {
            const fs::path dir = root_ / std::to_string(users);
            fs::create_directories(dir);
            writeDemoUserFile((dir / "VEDMORA.DAT").string(), users, 1);
            found = dirs_.emplace(users, dir).first;
        }
        return found->second;
    }
    ~Files() {
        std::error_code ignored;
        fs::current_path(home_, ignored);
        fs::remove_all(root_, ignored);
    }

private:
    Files()
        : root_(fs::temp_directory_path() / ("brelquin-scan-bench-" + std::to_string(::getpid()))),
          home_(fs::current_path()) {}
    fs::path root_;
    fs::path home_;
    std::map<std::int64_t, fs::path> dirs_;
};

using bench::BenchConsole;
using bench::Counting;

void plainRead(benchmark::State& bench) {
    const std::int64_t users = bench.range(0);
    const fs::path file = Files::get().directoryFor(users) / "VEDMORA.DAT";
    std::int64_t records = 0;
    for (auto _ : bench) {
        const int fd = ::open(file.c_str(), O_RDONLY);
        if (fd < 0) {
            bench.SkipWithError("cannot open the file");
            return;
        }
        static std::uint8_t block[64 * 1024];
        std::int64_t bytes = 0;
        ssize_t n;
        while ((n = ::read(fd, block, sizeof block)) > 0) {
            benchmark::DoNotOptimize(block[0]);
            bytes += n;
        }
        ::close(fd);
        records += bytes / static_cast<std::int64_t>(kRecordSize);
    }
    bench.SetItemsProcessed(records);
}

// The directory of the file of bench.range(0) users made current; the
// options as at start-up, for the search of that type.
ProgramState searchOfType(benchmark::State& bench, int searchType) {
    fs::current_path(Files::get().directoryFor(bench.range(0)));
    ProgramState state;
    setOptionDefaults(state);
    state.searchType = static_cast<SearchType>(searchType);
    return state;
}

void scan(benchmark::State& bench, int searchType, const char* answer, const char* answer2) {
    const std::int64_t users = bench.range(0);
    BenchConsole console;
    console.setWindow(2, 24);
    ProgramState state = searchOfType(bench, searchType);
    state.searchValue = answer;
    state.searchValue2 = answer2;
    std::int64_t matches = 0;
    for (auto _ : bench) {
        Counting counting;
        scanUserFile(state, console, counting);
        matches += counting.matches;
    }
    bench.SetItemsProcessed(static_cast<std::int64_t>(bench.iterations()) * users);
    bench.counters["matches"] =
        benchmark::Counter(static_cast<double>(matches) / static_cast<double>(bench.iterations()));
}

void browse(benchmark::State& bench) { scan(bench, 1, "", ""); }

// A browse through the program's own match handler with the pause off and
// the display on (1) or off (0), on a console without a terminal: what the
// display costs a match before any frame, against the same browse without it.
void browseDispatched(benchmark::State& bench) {
    const std::int64_t users = bench.range(0);
    BenchConsole console;
    console.setWindow(2, 24);
    ProgramState state = searchOfType(bench, 1);
    state.colorMode = true;
    state.pauseOption = "N";
    state.displayOption = bench.range(1) != 0 ? "Y" : "N";
    state.reportDestination = "S";
    state.heading = "Browse Records (All Records)";
    for (auto _ : bench) {
        ReportDispatcher dispatcher(state, console, VerifyBar());
        scanUserFile(state, console, dispatcher);
        benchmark::DoNotOptimize(console.screen().generation());
    }
    bench.SetItemsProcessed(static_cast<std::int64_t>(bench.iterations()) * users);
}
void lastName(benchmark::State& bench) { scan(bench, 4, "SMITH", ""); }
void approximateAges(benchmark::State& bench) { scan(bench, 24, "20", "40"); }

}  // namespace

BENCHMARK(plainRead)->Arg(32767)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(browse)->Arg(32767)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(browseDispatched)->ArgsProduct({{32767}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(lastName)->Arg(32767)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(approximateAges)->Arg(32767)->Arg(1000000)->Unit(benchmark::kMillisecond);
