// Any sequence of changes to the screen, sent frame by frame by the frame
// writer for terminals of several kinds and read back by a terminal
// emulator: after every frame the terminal shows exactly the model (glyph,
// colours and modes of every cell), the cursor stands where it was put, no
// sequence the emulator does not know was sent and nothing scrolled.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "console/cp437.h"
#include "console/curses_headers.h"
#include "console/terminal.h"
#include "terminal_emulator.h"

using namespace brelquin;

namespace {

struct Terminal {
    TerminalStrings strings;
    int colours = 0;
};

// The capabilities of a few terminfo entries, read once from curses screens
// over /dev/null.
const std::vector<Terminal>& terminals() {
    static const std::vector<Terminal> all = [] {
        std::vector<Terminal> found;
        for (const char* name : {"xterm-256color", "xterm", "xterm-mono", "linux", "vt100", "ansi"}) {
            FILE* out = std::fopen("/dev/null", "w");
            FILE* in = std::fopen("/dev/null", "r");
            SCREEN* screen = ::newterm(name, out, in);
            if (screen == nullptr) continue;
            ::set_term(screen);
            if (::has_colors()) ::start_color();
            found.push_back({terminalStrings(), ::has_colors() ? COLORS : 0});
        }
        if (found.empty()) std::abort();  // no terminfo: nothing to fuzz
        return found;
    }();
    return all;
}

void expectShows(const test::TerminalEmulator& terminal, const Screen::Cells& model, const Terminal& kind) {
    if (!terminal.unknown().empty() || terminal.scrolled() != 0) std::abort();
    for (int i = 0; i < kRows * kCols; ++i) {
        const Cell& cell = model[static_cast<std::size_t>(i)];
        const auto& shown = terminal.at(i / kCols, i % kCols);
        const CellLook look = cellLook(cell.attr, kind.colours);
        if (shown.ch != cp437ToUnicode(cell.ch) || shown.foreground != look.foreground ||
            shown.background != look.background || shown.bold != (look.bold && !kind.strings.bold.empty()) ||
            shown.blink != (look.blink && !kind.strings.blink.empty()) || shown.reverse != look.reverse) {
            std::abort();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const Terminal& kind = terminals()[data[0] % terminals().size()];
    FrameWriter writer(kind.strings, kind.colours);
    writer.setGlyphs(utf8Glyphs());
    test::TerminalEmulator terminal(kRows, kCols);

    Screen::Cells model{};
    std::string out;
    writer.clearScreen(out);
    writer.drawCells(nullptr, model, out);
    terminal.feed(out);
    expectShows(terminal, model, kind);
    Screen::Cells shown = model;

    // Four bytes an operation: a cell set (its place, character and
    // attribute), a frame sent, or the cursor put on a cell.
    for (std::size_t at = 1; at + 4 <= size; at += 4) {
        const std::uint8_t op = data[at];
        const int place = ((op & 0x07) << 8 | data[at + 1]) % (kRows * kCols);
        if (op >= 0xF8) {
            out.clear();
            writer.drawCells(&shown, model, out);
            terminal.feed(out);
            expectShows(terminal, model, kind);
            shown = model;
        } else if (op >= 0xF0) {
            out.clear();
            writer.moveCursor(place / kCols, place % kCols, out);
            terminal.feed(out);
            if (terminal.row() != place / kCols || terminal.col() != place % kCols) std::abort();
        } else {
            model[static_cast<std::size_t>(place)] = Cell{data[at + 2], data[at + 3]};
        }
    }
    out.clear();
    writer.drawCells(&shown, model, out);
    terminal.feed(out);
    expectShows(terminal, model, kind);
    return 0;
}
