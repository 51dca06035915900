// The record view on the screen model alone: what showing one match costs
// before any terminal is involved, and what keeping the form of a match
// costs in a browse without the pause (where most forms are never drawn).
#include <benchmark/benchmark.h>

#include <vector>

#include "browse_form.h"

namespace {

using namespace brelquin;

void BM_ShowRecordView(benchmark::State& state) {
    bench::BrowseForm form;
    for (auto _ : state) {
        showRecordView(form.nextMatch(), form.program, form.console);
        benchmark::DoNotOptimize(form.console.screen().generation());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ShowRecordView);

void BM_KeepRecordView(benchmark::State& state) {
    bench::BrowseForm form;
    DeferredRecordView view(form.program);
    for (auto _ : state) {
        view.show(form.nextMatch(), form.console);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_KeepRecordView);

// As the scan hands them over: the demo file's users one after the other,
// read in 64 KiB blocks (the view keeps what it needs before each block is
// read again), so the records come from the caches as they do in a browse.
void BM_KeepRecordViewFromBlocks(benchmark::State& state) {
    bench::BrowseForm form;
    constexpr std::size_t kUsers = 32767;
    constexpr std::size_t kBlockRecords = 65536 / kRecordSize;
    std::vector<UserRecord> file;
    file.reserve(kUsers);
    for (std::size_t k = 1; k <= kUsers; ++k) file.push_back(demoUser(1, static_cast<std::int64_t>(k)));
    DeferredRecordView view(form.program);
    std::size_t k = 0;
    for (auto _ : state) {
        if (k % kBlockRecords == 0) view.keepCopy();
        form.program.userNumber = static_cast<std::int32_t>(k + 1);
        form.program.matchCount = form.program.userNumber;
        view.show(file[k], form.console);
        if (++k == kUsers) k = 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_KeepRecordViewFromBlocks);

}  // namespace
