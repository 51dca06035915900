// How a cell looks on the terminal: the PC attribute as curses colours and
// flags, and what the presenter puts on a curses screen (read back from
// curses, cell by cell).
#include <gtest/gtest.h>

#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "console/terminal.h"

#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <curses.h>

namespace brelquin {
namespace {

// curses colour numbers
constexpr short kBlack = 0, kRed = 1, kGreen = 2, kYellow = 3, kBlue = 4, kMagenta = 5, kCyan = 6, kWhite = 7;

TEST(CursesColors, PcColoursInCursesOrder) {
    const struct {
        std::uint8_t attribute;
        int colorCount;
        CursesColors look;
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
        const CursesColors look = cursesColors(c.attribute, c.colorCount);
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
// xterm-256color.
class PresenterOnCurses : public ::testing::Test {
protected:
    void open(int columns, int rows) {
        std::setlocale(LC_CTYPE, "C.UTF-8");
        ::setenv("LINES", std::to_string(rows).c_str(), 1);
        ::setenv("COLUMNS", std::to_string(columns).c_str(), 1);
        out_ = std::tmpfile();
        in_ = std::fopen("/dev/null", "r");
        ASSERT_NE(out_, nullptr);
        ASSERT_NE(in_, nullptr);
        screen_ = ::newterm("xterm-256color", out_, in_);
        ASSERT_NE(screen_, nullptr);
        ::set_term(screen_);
        prepareCursesScreen();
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

    // The bytes sent to the terminal since the last call.
    std::string sent() {
        std::fflush(out_);
        const int fd = ::fileno(out_);
        const off_t end = ::lseek(fd, 0, SEEK_END);
        std::string bytes(static_cast<std::size_t>(end - taken_), '\0');
        if (!bytes.empty()) {
            EXPECT_EQ(::pread(fd, bytes.data(), bytes.size(), taken_), static_cast<ssize_t>(bytes.size()));
        }
        taken_ = end;
        return bytes;
    }

    // What curses holds for a cell (1-based): the glyph and the colours.
    struct Shown {
        wchar_t glyph;
        short foreground;
        short background;
        attr_t attrs;
    };
    Shown shownAt(int row, int col) {
        cchar_t cell;
        mvwin_wch(stdscr, row - 1, col - 1, &cell);
        wchar_t text[CCHARW_MAX + 1] = {};
        attr_t attrs = 0;
        short pair = 0;
        ::getcchar(&cell, text, &attrs, &pair, nullptr);
        short foreground = 0, background = 0;
        ::pair_content(pair, &foreground, &background);
        return {text[0], foreground, background, attrs & (A_BOLD | A_BLINK | A_REVERSE)};
    }

    FILE* out_ = nullptr;
    FILE* in_ = nullptr;
    SCREEN* screen_ = nullptr;
    off_t taken_ = 0;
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
        wchar_t glyph;
    } top[] = {{1, L'\u2554'}, {2, L'\u2550'}, {3, L'\u2557'}, {4, L'A'}, {5, L'\u00E9'}};
    for (const auto& t : top) {
        const Shown cell = shownAt(1, t.col);
        EXPECT_EQ(cell.glyph, t.glyph) << t.col;
        EXPECT_EQ(cell.foreground, kWhite + 8) << t.col;
        EXPECT_EQ(cell.background, kBlue) << t.col;
        EXPECT_EQ(cell.attrs, A_NORMAL) << t.col;
    }
    const Shown corner = shownAt(25, 80);
    EXPECT_EQ(corner.glyph, L'\u2588');
    EXPECT_EQ(corner.foreground, kRed + 8);
    EXPECT_EQ(corner.background, kBlack);
    EXPECT_EQ(corner.attrs, A_BLINK);
    const Shown blank = shownAt(12, 40);
    EXPECT_EQ(blank.glyph, L' ');
    EXPECT_EQ(blank.foreground, kWhite);
    EXPECT_EQ(blank.background, kBlack);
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
    EXPECT_NE(bytes.find("\xe2\x86\x90"), std::string::npos);  // the glyph of ESC
    const wchar_t expected[] = {L'\u2190', L']',      L'0',      L';',      L'o',      L'w',      L'n', L'e',
                                L'd',      L'\u2022', L'\u266A', L'\u25D9', L'\u25D8', L'\u25CB', L' '};
    for (int i = 0; i < 15; ++i) {
        EXPECT_EQ(shownAt(3, i + 1).glyph, expected[i]) << i;
    }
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
    EXPECT_LT(one.size(), 64u) << one;  // a full frame is thousands

    // Writing the same again changes nothing on the terminal.
    model.writeDirect("X", 0x07);
    presenter.present(model);
    EXPECT_EQ(presenter.cellsDrawnLastFrame(), 0);
    EXPECT_EQ(sent(), "");
}

TEST_F(PresenterOnCurses, CursorShowsOnlyWhileTheModelWantsIt) {
    open(80, 25);
    presenter.present(model);
    EXPECT_EQ(::curs_set(0), 0);  // hidden; curs_set gives the earlier state
    ::curs_set(0);

    model.locate(13, 30);
    model.setCursorVisible(true);
    presenter.present(model);
    EXPECT_EQ(getcury(stdscr), 12);
    EXPECT_EQ(getcurx(stdscr), 29);
    EXPECT_EQ(::curs_set(1), 1);

    // Past the last column the cursor stands on column 80.
    model.locate(13, 81);
    presenter.present(model);
    EXPECT_EQ(getcurx(stdscr), 79);

    model.setCursorVisible(false);
    presenter.present(model);
    EXPECT_EQ(::curs_set(0), 0);
}

TEST_F(PresenterOnCurses, SmallTerminalShowsOneLineThenTheScreenWhenLargeEnough) {
    open(70, 20);
    model.locate(1, 1);
    model.writeDirect("HELLO", 0x07);
    presenter.present(model);
    std::string row;
    for (int col = 1; col <= 70; ++col) {
        row.push_back(static_cast<char>(shownAt(1, col).glyph));
    }
    EXPECT_EQ(row.substr(0, 67), "Brelquin needs a terminal of at least 80 x 25; this one is 70 x 20.");
    EXPECT_EQ(CursesPresenter::tooSmallText(70, 20),
              "Brelquin needs a terminal of at least 80 x 25; this one is 70 x 20.");

    // Narrower than the line: it goes on over the next row, never cut.
    ::resizeterm(20, 40);
    presenter.present(model);
    std::string rows;
    for (int r = 1; r <= 2; ++r) {
        for (int col = 1; col <= 40; ++col) {
            rows.push_back(static_cast<char>(shownAt(r, col).glyph));
        }
    }
    EXPECT_EQ(rows.substr(0, 67), CursesPresenter::tooSmallText(40, 20));

    ::resizeterm(30, 100);
    presenter.present(model);
    EXPECT_EQ(presenter.cellsDrawnLastFrame(), kRows * kCols);
    EXPECT_EQ(shownAt(1, 1).glyph, L'H');
    EXPECT_EQ(shownAt(1, 5).glyph, L'O');
    EXPECT_EQ(shownAt(1, 90).glyph, L' ');  // outside the 80 x 25 screen
    EXPECT_EQ(shownAt(28, 1).glyph, L' ');
}

}  // namespace
}  // namespace brelquin
