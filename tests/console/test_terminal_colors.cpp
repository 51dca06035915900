// How a cell looks on the terminal: the PC attribute as terminal colours and
// flags, and what the presenter's frames leave on a terminal (the bytes sent
// read by a terminal emulator, cell by cell) for terminals of several kinds.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cctype>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "console/cp437.h"
#include "console/terminal.h"
#include "terminal_emulator.h"

#include "console/curses_headers.h"

namespace brelquin {
namespace {

// curses colour numbers
constexpr short kBlack = 0, kRed = 1, kGreen = 2, kYellow = 3, kBlue = 4, kMagenta = 5, kCyan = 6, kWhite = 7;

TEST(CellLook, PcColoursInCursesOrder) {
    const struct {
        std::uint8_t attribute;
        int colorCount;
        CellLook look;
    } cases[] = {
        {0x07, 256, {kWhite, kBlack}},
        {0x70, 256, {kBlack, kWhite}},
        {0x1F, 256, {kWhite + 8, kBlue}},
        {0x4F, 256, {kWhite + 8, kRed}},
        {0x12, 256, {kGreen, kBlue}},
        {0x03, 16, {kCyan, kBlack}},
        {0x05, 16, {kMagenta, kBlack}},
        {0x06, 16, {kYellow, kBlack}},  // brown
        {0x0E, 16, {kYellow + 8, kBlack}},
        {0x0C, 16, {kRed + 8, kBlack}},
        {0x09, 16, {kBlue + 8, kBlack}},
        {0x08, 16, {kBlack + 8, kBlack}},
        {0x60, 16, {kBlack, kYellow}},
        {0x30, 16, {kBlack, kCyan}},
        // Eight colours: bright through bold
        {0x0C, 8, {kRed, kBlack, true}},
        {0x1F, 8, {kWhite, kBlue, true}},
        {0x17, 8, {kWhite, kBlue, false}},
        // More than 256 colours: the PC colours' RGB values
        {0x1F, 1 << 24, {0xFFFFFF, 0x0000AA}},
        {0x09, 1 << 24, {0x5555FF, 0x000000}},
        {0x4C, 1 << 24, {0xFF5555, 0xAA0000}},
        {0x06, 1 << 24, {0xAA5500, 0x000000}},  // brown
        {0x70, 1 << 24, {0x000000, 0xAAAAAA}},
        {0x38, 1 << 24, {0x555555, 0x00AAAA}},
        {0xEA, 1 << 24, {0x55FF55, 0xAA5500, false, true}},
        {0x0B, 257, {0x55FFFF, 0x000000}},
        // Blink
        {0x8F, 256, {kWhite + 8, kBlack, false, true}},
        {0xC7, 8, {kWhite, kRed, false, true}},
        // No colours: light backgrounds reversed, bright as bold
        {0x07, 0, {-1, -1}},
        {0x70, 0, {-1, -1, false, false, true}},
        {0x7F, 0, {-1, -1, true, false, true}},
        {0x0F, 0, {-1, -1, true}},
        {0x1F, 0, {-1, -1, true}},
        {0x4F, 0, {-1, -1, true}},
        {0x30, 0, {-1, -1, false, false, true}},
        {0xF0, 0, {-1, -1, false, true, true}},
    };
    for (const auto& c : cases) {
        const CellLook look = cellLook(c.attribute, c.colorCount);
        EXPECT_EQ(look.foreground, c.look.foreground)
            << std::hex << int(c.attribute) << " @" << std::dec << c.colorCount;
        EXPECT_EQ(look.background, c.look.background)
            << std::hex << int(c.attribute) << " @" << std::dec << c.colorCount;
        EXPECT_EQ(look.bold, c.look.bold) << std::hex << int(c.attribute) << " @" << std::dec << c.colorCount;
        EXPECT_EQ(look.blink, c.look.blink) << std::hex << int(c.attribute) << " @" << std::dec << c.colorCount;
        EXPECT_EQ(look.reverse, c.look.reverse) << std::hex << int(c.attribute) << " @" << std::dec << c.colorCount;
    }
}

// A curses screen of the given size over a temporary file, as the terminal
// xterm-256color (or another one), and a terminal emulator fed every byte
// sent, so that a test reads back what a terminal would show.
class PresenterOnCurses : public ::testing::Test {
protected:
    void open(int columns, int rows, const char* terminal = "xterm-256color") {
        std::setlocale(LC_CTYPE, "C.UTF-8");
        ::setenv("LINES", std::to_string(rows).c_str(), 1);
        ::setenv("COLUMNS", std::to_string(columns).c_str(), 1);
        out_ = std::tmpfile();
        in_ = std::fopen("/dev/null", "r");
        ASSERT_NE(out_, nullptr);
        ASSERT_NE(in_, nullptr);
        screen_ = ::newterm(terminal, out_, in_);
        ASSERT_NE(screen_, nullptr) << terminal;
        ::set_term(screen_);
        prepareCursesScreen();
        presenter.setOutput(::fileno(out_));
        emulator_ = std::make_unique<test::TerminalEmulator>(rows, columns);
    }
    void TearDown() override {
        if (screen_ != nullptr) {
            ::endwin();
            ::delscreen(screen_);
        }
        if (out_ != nullptr) std::fclose(out_);
        if (in_ != nullptr) std::fclose(in_);
        ::unsetenv("LINES");
        ::unsetenv("COLUMNS");
    }

    // The bytes sent to the terminal since the last call; the emulator has
    // taken them.
    std::string sent() {
        std::fflush(out_);
        const int fd = ::fileno(out_);
        const off_t end = ::lseek(fd, 0, SEEK_END);
        std::string bytes(static_cast<std::size_t>(end - taken_), '\0');
        if (!bytes.empty()) {
            EXPECT_EQ(::pread(fd, bytes.data(), bytes.size(), taken_), static_cast<ssize_t>(bytes.size()));
        }
        taken_ = end;
        emulator_->feed(bytes);
        return bytes;
    }

    // What the terminal shows on a cell (1-based), after what was sent.
    const test::TerminalEmulator::Cell& shownAt(int row, int col) {
        sent();
        return emulator_->at(row - 1, col - 1);
    }
    const test::TerminalEmulator& terminal() {
        sent();
        return *emulator_;
    }

    void expectEveryFrameShowsTheModel(const char* terminal);

    FILE* out_ = nullptr;
    FILE* in_ = nullptr;
    SCREEN* screen_ = nullptr;
    off_t taken_ = 0;
    std::unique_ptr<test::TerminalEmulator> emulator_;
    Screen model;
    CursesPresenter presenter;
};

TEST_F(PresenterOnCurses, CellsShowTheirGlyphsAndColours) {
    open(80, 25);
    model.locate(1, 1);
    model.writeDirect(
        "\xc9\xcd\xbb"
        "A\x82",
        0x1F);
    model.locate(25, 80);
    model.writeDirect("\xdb", 0x8C);
    presenter.present(model);

    const struct {
        int col;
        char32_t glyph;
    } top[] = {{1, U'\u2554'}, {2, U'\u2550'}, {3, U'\u2557'}, {4, U'A'}, {5, U'\u00E9'}};
    for (const auto& t : top) {
        const auto& cell = shownAt(1, t.col);
        EXPECT_EQ(cell.ch, t.glyph) << t.col;
        EXPECT_EQ(cell.foreground, kWhite + 8) << t.col;
        EXPECT_EQ(cell.background, kBlue) << t.col;
        EXPECT_FALSE(cell.blink || cell.bold || cell.reverse) << t.col;
    }
    const auto& corner = shownAt(25, 80);
    EXPECT_EQ(corner.ch, U'\u2588');
    EXPECT_EQ(corner.foreground, kRed + 8);
    EXPECT_EQ(corner.background, kBlack);
    EXPECT_TRUE(corner.blink);
    const auto& blank = shownAt(12, 40);
    EXPECT_EQ(blank.ch, U' ');
    EXPECT_EQ(blank.foreground, kWhite);
    EXPECT_EQ(blank.background, kBlack);
    EXPECT_EQ(terminal().unknown(), "");
    EXPECT_EQ(terminal().scrolled(), 0);  // the corner written without a scroll
}

// Texts from the user file may hold any byte. Each shows as its glyph; none
// goes to the terminal as a control code.
TEST_F(PresenterOnCurses, ControlBytesInTextsShowAsGlyphsAndNeverReachTheTerminal) {
    open(80, 25);
    sent();
    model.locate(3, 1);
    model.writeDirect(std::string("\x1b]0;owned\x07\r\n\b\t", 14) + std::string(1, '\0'), 0x07);
    presenter.present(model);
    const std::string bytes = sent();
    EXPECT_EQ(bytes.find("\x1b]"), std::string::npos);
    EXPECT_EQ(bytes.find('\x07'), std::string::npos);
    EXPECT_EQ(bytes.find('\n'), std::string::npos);
    EXPECT_EQ(bytes.find('\t'), std::string::npos);
    EXPECT_NE(bytes.find("\xe2\x86\x90"), std::string::npos);  // the glyph of ESC
    const char32_t expected[] = {U'\u2190', U']',      U'0',      U';',      U'o',      U'w',      U'n', U'e',
                                 U'd',      U'\u2022', U'\u266A', U'\u25D9', U'\u25D8', U'\u25CB', U' '};
    for (int i = 0; i < 15; ++i) {
        EXPECT_EQ(shownAt(3, i + 1).ch, expected[i]) << i;
    }
    EXPECT_EQ(terminal().unknown(), "");
}

TEST_F(PresenterOnCurses, OnlyChangedCellsAreSentAndAnIdleFrameSendsNothing) {
    open(80, 25);
    presenter.present(model);
    EXPECT_EQ(presenter.cellsDrawnLastFrame(), kRows * kCols);
    sent();

    presenter.present(model);
    EXPECT_EQ(presenter.cellsDrawnLastFrame(), 0);
    EXPECT_EQ(sent(), "");

    model.locate(10, 10);
    model.writeDirect("X", 0x07);
    presenter.present(model);
    EXPECT_EQ(presenter.cellsDrawnLastFrame(), 1);
    const std::string one = sent();
    EXPECT_NE(one.find('X'), std::string::npos);
    EXPECT_LT(one.size(), 16u) << one;  // a full frame is thousands
    EXPECT_EQ(shownAt(10, 10).ch, U'X');

    // Writing the same again changes nothing on the terminal.
    model.writeDirect("X", 0x07);
    presenter.present(model);
    EXPECT_EQ(presenter.cellsDrawnLastFrame(), 0);
    EXPECT_EQ(sent(), "");
}

TEST_F(PresenterOnCurses, CursorShowsOnlyWhileTheModelWantsIt) {
    open(80, 25);
    presenter.present(model);
    EXPECT_FALSE(terminal().cursorVisible());

    model.locate(13, 30);
    model.setCursorVisible(true);
    presenter.present(model);
    EXPECT_TRUE(terminal().cursorVisible());
    EXPECT_EQ(terminal().row(), 12);
    EXPECT_EQ(terminal().col(), 29);

    // Past the last column the cursor stands on column 80.
    model.locate(13, 81);
    presenter.present(model);
    EXPECT_EQ(terminal().col(), 79);

    // Cells drawn elsewhere: the cursor comes back to its place.
    model.locate(2, 5);
    model.writeDirect("ABC", 0x07);
    model.locate(13, 30);
    presenter.present(model);
    EXPECT_EQ(shownAt(2, 6).ch, U'B');
    EXPECT_EQ(terminal().row(), 12);
    EXPECT_EQ(terminal().col(), 29);

    model.setCursorVisible(false);
    presenter.present(model);
    EXPECT_FALSE(terminal().cursorVisible());
}

TEST_F(PresenterOnCurses, SmallTerminalShowsOneLineThenTheScreenWhenLargeEnough) {
    open(70, 20);
    model.locate(1, 1);
    model.writeDirect("HELLO", 0x07);
    presenter.present(model);
    std::string row;
    for (int col = 1; col <= 70; ++col) {
        row.push_back(static_cast<char>(shownAt(1, col).ch));
    }
    EXPECT_EQ(row.substr(0, 67), "Brelquin needs a terminal of at least 80 x 25; this one is 70 x 20.");
    // In the terminal's own colours, as the cleared screen around it.
    EXPECT_EQ(shownAt(1, 1).foreground, -1);
    EXPECT_EQ(shownAt(1, 1).background, -1);
    EXPECT_EQ(shownAt(5, 5).background, -1);
    EXPECT_EQ(CursesPresenter::tooSmallText(70, 20),
              "Brelquin needs a terminal of at least 80 x 25; this one is 70 x 20.");

    // Narrower than the line: it goes on over the next rows, broken at
    // blanks, or at the row's end where it would not fit so; never cut.
    struct Narrow {
        int columns;
        int rows;
        std::vector<std::string> shown;
    };
    const Narrow narrow[] = {
        {60, 20, {"Brelquin needs a terminal of at least 80 x 25; this one is", "60 x 20."}},
        {40, 20, {"Brelquin needs a terminal of at least 80", "x 25; this one is 40 x 20."}},
        {12, 6, {"Brelquin nee", "ds a termina", "l of at leas", "t 80 x 25; t", "his one is 1", "2 x 6."}},
    };
    for (const Narrow& t : narrow) {
        SCOPED_TRACE(t.columns);
        ::resizeterm(t.rows, t.columns);
        emulator_ = std::make_unique<test::TerminalEmulator>(t.rows, t.columns);
        presenter.present(model);
        std::vector<std::string> shown;
        for (int r = 1; r <= t.rows; ++r) {
            std::string text;
            for (int col = 1; col <= t.columns; ++col) {
                text.push_back(static_cast<char>(shownAt(r, col).ch));
            }
            text.erase(text.find_last_not_of(' ') + 1);
            if (!text.empty()) {
                shown.push_back(text);
            }
        }
        EXPECT_EQ(shown, t.shown);
        EXPECT_EQ(terminal().scrolled(), 0);
    }

    ::resizeterm(30, 100);
    emulator_ = std::make_unique<test::TerminalEmulator>(30, 100);
    presenter.present(model);
    EXPECT_EQ(presenter.cellsDrawnLastFrame(), kRows * kCols);
    EXPECT_EQ(shownAt(1, 1).ch, U'H');
    EXPECT_EQ(shownAt(1, 5).ch, U'O');
    EXPECT_EQ(shownAt(1, 6).ch, U' ');
    EXPECT_EQ(shownAt(1, 90).ch, U' ');  // outside the 80 x 25 screen
    EXPECT_EQ(shownAt(28, 1).ch, U' ');
}

// Frames of many small and large changes (the cells of a form, runs split by
// a few unchanged cells, colours and blinking, the bottom right corner, the
// cursor here and there) on the terminal: after every frame it shows exactly
// the model.
void PresenterOnCurses::expectEveryFrameShowsTheModel(const char* name) {
    SCOPED_TRACE(name);
    open(80, 25, name);
    const int colours = ::has_colors() ? COLORS : 0;
    const auto has = [](const char* capability) {
        const char* text = ::tigetstr(const_cast<char*>(capability));
        return text != nullptr && text != reinterpret_cast<char*>(-1);
    };
    const bool canHideCursor = has("civis");
    const bool canBlink = has("blink");  // xterm-mono has none: blinking cells show steady
    const std::uint8_t attributes[] = {0x07, 0x17, 0x1F, 0x70, 0x4E, 0x8C, 0x0F, 0x71, 0x30, 0x97};
    std::uint32_t seed = 12345;
    const auto random = [&seed](std::uint32_t range) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % range;
    };
    for (int frame = 0; frame < 150; ++frame) {
        const int changes = frame % 10 == 0 ? 400 : 1 + static_cast<int>(random(40));
        for (int n = 0; n < changes; ++n) {
            const int row = 1 + static_cast<int>(random(kRows));
            const int col = 1 + static_cast<int>(random(kCols));
            std::string text(1 + random(6), ' ');
            for (char& c : text) c = static_cast<char>(random(4) == 0 ? 0xB0 + random(48) : ' ' + random(95));
            if (text.size() > static_cast<std::size_t>(kCols + 1 - col)) text.resize(kCols + 1 - col);
            model.locate(row, col);
            model.writeDirect(text, attributes[random(sizeof attributes)]);
        }
        model.setCursorVisible(random(2) == 0);
        model.locate(1 + static_cast<int>(random(kRows)), 1 + static_cast<int>(random(kCols)));
        presenter.present(model);
        const auto& shown = terminal();
        ASSERT_EQ(shown.unknown(), "") << "frame " << frame;
        ASSERT_EQ(shown.scrolled(), 0) << "frame " << frame;
        for (int i = 0; i < kRows * kCols; ++i) {
            const Cell& cell = model.cells()[static_cast<std::size_t>(i)];
            const auto& on = shown.at(i / kCols, i % kCols);
            const CellLook look = cellLook(cell.attr, colours);
            ASSERT_EQ(on.ch, cp437ToUnicode(cell.ch)) << "frame " << frame << " cell " << i;
            ASSERT_EQ(on.foreground, look.foreground) << "frame " << frame << " cell " << i;
            ASSERT_EQ(on.background, look.background) << "frame " << frame << " cell " << i;
            ASSERT_EQ(on.bold, look.bold) << "frame " << frame << " cell " << i;
            ASSERT_EQ(on.blink, look.blink && canBlink) << "frame " << frame << " cell " << i;
            ASSERT_EQ(on.reverse, look.reverse) << "frame " << frame << " cell " << i;
        }
        if (model.cursorVisible()) {
            ASSERT_TRUE(shown.cursorVisible()) << "frame " << frame;
            ASSERT_EQ(shown.row(), model.row() - 1) << "frame " << frame;
            ASSERT_EQ(shown.col(), model.col() - 1) << "frame " << frame;
        } else if (canHideCursor) {
            ASSERT_FALSE(shown.cursorVisible()) << "frame " << frame;
        }
    }
}

class EveryTerminal : public PresenterOnCurses, public ::testing::WithParamInterface<const char*> {};

// Colours of 256, 16 and 8 (bright as bold), monochrome (reverse and bold),
// the VT100 family without column addresses or a way to hide the cursor,
// and the ANSI entry, whose corner can only be written by inserting.
TEST_P(EveryTerminal, EveryFrameLeavesTheTerminalShowingTheModel) { expectEveryFrameShowsTheModel(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Terminfo, EveryTerminal,
                         ::testing::Values("xterm-256color", "xterm", "xterm-mono", "linux", "screen",
                                           "screen-256color", "tmux-256color", "vt100", "vt220", "ansi"),
                         [](const auto& info) {
                             std::string name = info.param;
                             for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });

// A terminal that takes colours as RGB values (as xterm-direct does), from
// an entry compiled for the test: each PC colour arrives as its RGB value.
TEST_F(PresenterOnCurses, DirectColourTerminalsGetThePcColoursAsRgb) {
    char directory[] = "/tmp/brelquin-terminfo-XXXXXX";
    ASSERT_NE(::mkdtemp(directory), nullptr);
    const std::string source = std::string(directory) + "/direct.src";
    {
        std::ofstream entry(source);
        entry << "brelquin-direct|xterm with direct colour,\n"
                 "\tcolors#0x1000000, pairs#0x10000, RGB,\n"
                 "\tsetaf=\\E[%?%p1%{8}%<%t3%p1%d%e38:2::%p1%{65536}%/%d:%p1%{256}%/%{255}%&%d:%p1%{255}%&%d%;m,\n"
                 "\tsetab=\\E[%?%p1%{8}%<%t4%p1%d%e48:2::%p1%{65536}%/%d:%p1%{256}%/%{255}%&%d:%p1%{255}%&%d%;m,\n"
                 "\tuse=xterm-256color,\n";
    }
    const std::string compile = "tic -x -o " + std::string(directory) + " " + source + " 2>/dev/null";
    ASSERT_EQ(std::system(compile.c_str()), 0) << compile;
    ::setenv("TERMINFO", directory, 1);
    expectEveryFrameShowsTheModel("brelquin-direct");
    ASSERT_GT(COLORS, 256);
    EXPECT_EQ(shownAt(1, 1).foreground, cellLook(model.cells()[0].attr, COLORS).foreground);
    ::unsetenv("TERMINFO");
    std::filesystem::remove_all(directory);
}

}  // namespace
}  // namespace brelquin
