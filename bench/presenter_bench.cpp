// What the presenter sends to the terminal: bytes for a full-screen change,
// for a one-cell change, for the step from one record to the next at the
// pause, and the cost of many changes between two key waits (only one frame
// goes out). The terminal is xterm-256color over a file that counts what is
// written to it. Goals: a record step at most 3 bytes per changed cell, a
// one-cell change at most 45 bytes.
#include <fcntl.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "browse_form.h"
#include "console/curses_headers.h"
#include "console/terminal.h"

namespace brelquin {
namespace {

// A curses screen of 80 x 25 whose output goes to an appending temporary
// file; bytesSent() tells how many bytes came since the last call.
class CountingTerminal {
public:
    CountingTerminal() {
        std::setlocale(LC_CTYPE, "C.UTF-8");
        ::setenv("LINES", "25", 1);
        ::setenv("COLUMNS", "80", 1);
        char name[] = "/tmp/presenter-bench-XXXXXX";
        const int fd = ::mkstemp(name);
        if (fd < 0) throw std::runtime_error("no temporary file");
        ::unlink(name);
        ::fcntl(fd, F_SETFL, O_APPEND);
        out_ = ::fdopen(fd, "a");
        in_ = std::fopen("/dev/null", "r");
        screen_ = ::newterm("xterm-256color", out_, in_);
        if (screen_ == nullptr) throw std::runtime_error("no terminal xterm-256color");
        ::set_term(screen_);
        prepareCursesScreen();
        bytesSent();
    }
    ~CountingTerminal() {
        ::endwin();
        ::delscreen(screen_);
        std::fclose(out_);
        std::fclose(in_);
    }

    int fd() const { return ::fileno(out_); }

    std::int64_t bytesSent() {
        std::fflush(out_);
        const int fd = ::fileno(out_);
        const off_t size = ::lseek(fd, 0, SEEK_END);
        if (::ftruncate(fd, 0) != 0) throw std::runtime_error("cannot empty the counting file");
        return size;
    }

private:
    FILE* out_ = nullptr;
    FILE* in_ = nullptr;
    SCREEN* screen_ = nullptr;
};

// Every cell of the screen in one of two looks that differ in every cell
// (character and attribute), with line-drawing glyphs among plain letters.
void fillScreen(Screen& model, int look) {
    for (int row = 1; row <= kRows; ++row) {
        std::string text(kCols, ' ');
        for (int col = 0; col < kCols; ++col) {
            const int n = row * 7 + col + look;
            text[static_cast<std::size_t>(col)] = static_cast<char>(n % 3 == 0 ? 0xC9 + n % 5 : 'A' + n % 26);
        }
        if (look) {
            for (char& c : text) c = static_cast<char>(static_cast<unsigned char>(c) ^ 0x20);
        }
        model.locate(row, 1);
        model.writeDirect(text, look ? 0x1F : 0x4E);
    }
}

void BM_FullScreenChange(benchmark::State& state) {
    CountingTerminal terminal;
    CursesPresenter presenter;
    presenter.setOutput(terminal.fd());
    Screen model;
    int look = 0;
    fillScreen(model, look);
    presenter.present(model);
    terminal.bytesSent();
    std::int64_t bytes = 0;
    for (auto _ : state) {
        look ^= 1;
        fillScreen(model, look);
        presenter.present(model);
        state.PauseTiming();
        bytes += terminal.bytesSent();
        state.ResumeTiming();
    }
    state.counters["bytes_per_frame"] =
        benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_FullScreenChange);

void BM_OneCellChange(benchmark::State& state) {
    CountingTerminal terminal;
    CursesPresenter presenter;
    presenter.setOutput(terminal.fd());
    Screen model;
    fillScreen(model, 0);
    presenter.present(model);
    terminal.bytesSent();
    std::int64_t bytes = 0;
    int n = 0;
    for (auto _ : state) {
        model.locate(13, 40);
        model.writeDirect((++n & 1) ? "X" : "Y", 0x07);
        presenter.present(model);
        state.PauseTiming();
        bytes += terminal.bytesSent();
        state.ResumeTiming();
    }
    state.counters["bytes_per_frame"] =
        benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_OneCellChange);

// The step at the pause: the form of one record replaced by the next, sent
// as one frame (the console sends a frame at the key wait, or 5 ms after the
// first write of a burst; the whole step is written in microseconds).
void BM_RecordStepAtThePause(benchmark::State& state) {
    CountingTerminal terminal;
    CursesPresenter presenter;
    presenter.setOutput(terminal.fd());
    bench::BrowseForm form;
    const auto step = [&] { showRecordView(form.nextMatch(), form.program, form.console); };
    step();
    presenter.present(form.console.screen());
    terminal.bytesSent();
    std::int64_t bytes = 0;
    std::int64_t changed = 0;
    for (auto _ : state) {
        const Screen::Cells before = form.console.screen().cells();
        step();
        presenter.present(form.console.screen());
        state.PauseTiming();
        bytes += terminal.bytesSent();
        for (std::size_t i = 0; i < before.size(); ++i)
            changed += before[i] == form.console.screen().cells()[i] ? 0 : 1;
        state.ResumeTiming();
    }
    state.counters["bytes_per_step"] =
        benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kAvgIterations);
    state.counters["changed_cells_per_step"] =
        benchmark::Counter(static_cast<double>(changed), benchmark::Counter::kAvgIterations);
    state.counters["bytes_per_changed_cell"] = static_cast<double>(bytes) / static_cast<double>(changed);
}
BENCHMARK(BM_RecordStepAtThePause);

// A thousand full-screen changes to the model between two key waits: the
// presenter sends one frame, of the size of one full-screen change.
void BM_ThousandChangesBetweenKeyWaits(benchmark::State& state) {
    CountingTerminal terminal;
    CursesPresenter presenter;
    presenter.setOutput(terminal.fd());
    Screen model;
    presenter.present(model);
    terminal.bytesSent();
    std::int64_t bytes = 0;
    std::int64_t frames = 0;
    int look = 0;
    for (auto _ : state) {
        for (int change = 0; change < 1000; ++change) {
            look ^= 1;
            fillScreen(model, look);
        }
        presenter.present(model);
        ++frames;
        state.PauseTiming();
        bytes += terminal.bytesSent();
        // Next round starts from the other look, so its frame is a full change.
        look ^= 1;
        state.ResumeTiming();
    }
    state.counters["bytes_per_wait"] =
        benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kAvgIterations);
    state.counters["frames_per_wait"] =
        benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ThousandChangesBetweenKeyWaits)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace brelquin
