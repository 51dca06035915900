// The record view on the screen model alone: what showing one match costs
// before any terminal is involved.
#include <benchmark/benchmark.h>

#include "console/scripted_console.h"
#include "output/record_view.h"
#include "tools/userfile_gen.h"

namespace {

using namespace brelquin;

void BM_ShowRecordView(benchmark::State& state) {
    ScriptedConsole console;
    ProgramState program;
    setOptionDefaults(program);
    program.colorMode = true;
    program.heading = "Browse Records (All Records)";
    console.setWindow(2, 24);
    drawRecordViewFrame(program, console);
    std::vector<UserRecord> users;
    for (int k = 1; k <= 64; ++k) users.push_back(demoUser(1, k));
    std::size_t k = 0;
    for (auto _ : state) {
        program.userNumber = static_cast<std::int32_t>(k + 1);
        program.matchCount = program.userNumber;
        showRecordView(users[k % users.size()], program, console);
        ++k;
        benchmark::DoNotOptimize(console.screen().generation());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ShowRecordView);

}  // namespace

// A match of a browse without the pause: the form is kept, not drawn.
void BM_KeepRecordView(benchmark::State& state) {
    ScriptedConsole console;
    ProgramState program;
    setOptionDefaults(program);
    program.colorMode = true;
    program.heading = "Browse Records (All Records)";
    console.setWindow(2, 24);
    drawRecordViewFrame(program, console);
    std::vector<UserRecord> users;
    for (int k = 1; k <= 64; ++k) users.push_back(demoUser(1, k));
    DeferredRecordView view(program);
    std::size_t k = 0;
    for (auto _ : state) {
        program.userNumber = static_cast<std::int32_t>(k + 1);
        program.matchCount = program.userNumber;
        view.show(users[k % users.size()], console);
        ++k;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_KeepRecordView);
