// The record view on the screen model alone: what showing one match costs
// before any terminal is involved, and what keeping the form of a match
// costs in a browse without the pause (where most forms are never drawn).
#include <benchmark/benchmark.h>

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

}  // namespace
