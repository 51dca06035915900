#include "console/terminal.h"

// curses.h defines macros (erase, clear, move, timeout...) that would clash
// with names elsewhere; it is included here only.
#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <curses.h>
#include <term.h>
#undef lines
#undef columns

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "console/cp437.h"
#include "console/file_io.h"
#include "console/keys.h"

namespace brelquin {

namespace {

// ---------------------------------------------------------------------------
// What the signal handlers may touch: flags, and the saved terminal settings
// with a reset string prepared before any handler can run.

volatile std::sig_atomic_t gResized = 0;
int gTerminalFd = -1;
struct termios gSavedTermios{};
bool gHaveSavedTermios = false;
char gResetText[128];
std::size_t gResetLength = 0;

extern "C" void onResize(int) { gResized = 1; }

// Run from a fatal signal's handler, after the exit hooks: the saved
// settings back, the alternate screen left, the cursor shown.
void resetTerminalFromSignal() {
    if (gTerminalFd >= 0) {
        if (gHaveSavedTermios) {
            ::tcsetattr(gTerminalFd, TCSANOW, &gSavedTermios);
        }
        if (gResetLength > 0) {
            [[maybe_unused]] const ssize_t n = ::write(gTerminalFd, gResetText, gResetLength);
        }
    }
}

// A terminfo string without its padding ("$<5>"), or the fallback.
std::string capability(const char* name, const char* fallback) {
    char* value = ::tigetstr(const_cast<char*>(name));
    if (value == nullptr || value == reinterpret_cast<char*>(-1)) {
        return fallback;
    }
    std::string text;
    for (const char* p = value; *p != '\0'; ++p) {
        if (p[0] == '$' && p[1] == '<') {
            const char* end = std::strchr(p, '>');
            if (end != nullptr) {
                p = end;
                continue;
            }
        }
        text.push_back(*p);
    }
    return text;
}

bool localeIsUtf8() {
    const char* codeset = ::nl_langinfo(CODESET);
    return codeset != nullptr && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
}

std::int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

constexpr short kPcToCurses[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN, COLOR_CYAN,
                                  COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

}  // namespace

// ---------------------------------------------------------------------------
// Colours

CursesColors cursesColors(std::uint8_t attribute, int colorCount) {
    const int foreground = attribute & 0x0F;
    const int background = (attribute >> 4) & 0x07;
    CursesColors look;
    look.blink = (attribute & 0x80) != 0;
    const bool bright = (foreground & 8) != 0;
    if (colorCount >= 8) {
        look.background = kPcToCurses[background];
        look.foreground = static_cast<short>(kPcToCurses[foreground & 7] + (bright && colorCount >= 16 ? 8 : 0));
        look.bold = bright && colorCount < 16;
    } else {
        // Green, cyan, brown and light grey all carry the green gun: the
        // light backgrounds, shown reversed.
        look.reverse = (background & 2) != 0;
        look.bold = bright;
    }
    return look;
}

void prepareCursesScreen() {
    if (::has_colors()) {
        ::start_color();
    }
    ::raw();
    ::noecho();
    ::nonl();
    ::typeahead(-1);
    ::intrflush(stdscr, FALSE);
    ::scrollok(stdscr, FALSE);
    ::idlok(stdscr, FALSE);
    ::leaveok(stdscr, FALSE);
}

// ---------------------------------------------------------------------------
// The presenter

CursesPresenter::CursesPresenter() { pairs_.fill(-1); }

std::string CursesPresenter::tooSmallText(int columns, int rows) {
    return "Brelquin needs a terminal of at least 80 x 25; this one is " + std::to_string(columns) + " x " +
           std::to_string(rows) + ".";
}

void CursesPresenter::invalidate() {
    valid_ = false;
    clearFirst_ = true;
}

short CursesPresenter::pairFor(short foreground, short background) {
    if (foreground < 0 || background < 0) {
        return 0;
    }
    short& pair = pairs_[static_cast<std::size_t>(background * 16 + foreground)];
    if (pair < 0) {
        if (nextPair_ < COLOR_PAIRS && ::init_pair(nextPair_, foreground, background) == OK) {
            pair = nextPair_++;
        } else {
            pair = 0;  // out of pairs: the terminal's default colours
        }
    }
    return pair;
}

const CursesPresenter::Look& CursesPresenter::lookOf(std::uint8_t attribute) {
    Look& look = looks_[attribute];
    if (!look.known) {
        const CursesColors colors = cursesColors(attribute, ::has_colors() ? COLORS : 0);
        attr_t attrs = A_NORMAL;
        if (colors.bold) attrs |= A_BOLD;
        if (colors.blink) attrs |= A_BLINK;
        if (colors.reverse) attrs |= A_REVERSE;
        look.attrs = attrs;
        look.pair = pairFor(colors.foreground, colors.background);
        look.known = true;
    }
    return look;
}

void CursesPresenter::present(const Screen& model) {
    cellsDrawn_ = 0;
    const bool sizeChanged = LINES != shownLines_ || COLS != shownCols_;
    shownLines_ = LINES;
    shownCols_ = COLS;
    if (LINES < kRows || COLS < kCols) {
        if (!tooSmall_ || sizeChanged || clearFirst_) {
            tooSmall_ = true;
            valid_ = false;
            clearFirst_ = false;
            ::curs_set(0);
            cursorShown_ = 0;
            ::wattrset(stdscr, A_NORMAL);
            ::werase(stdscr);
            ::clearok(curscr, TRUE);
            // The line goes on over the next rows when the terminal is
            // narrower than it, so the sizes at its end are never cut off.
            const std::string text = tooSmallText(COLS, LINES);
            for (int row = 0, at = 0; COLS > 0 && row < LINES && at < static_cast<int>(text.size());
                 ++row, at += COLS) {
                mvwaddnstr(stdscr, row, 0, text.c_str() + at, COLS);
            }
            ::wnoutrefresh(stdscr);
            ::doupdate();
        }
        return;
    }
    if (tooSmall_ || sizeChanged) {
        tooSmall_ = false;
        invalidate();
    }
    if (clearFirst_) {
        ::wattrset(stdscr, A_NORMAL);
        ::werase(stdscr);
        ::clearok(curscr, TRUE);
        clearFirst_ = false;
    }

    const bool cellsChanged = !valid_ || model.generation() != shownGeneration_;
    const int wantCursor = model.cursorVisible() ? 1 : 0;
    const int row = model.row() - 1;
    const int col = std::min(model.col(), kCols) - 1;
    if (!cellsChanged && wantCursor == cursorShown_ && (wantCursor == 0 || (row == cursorRow_ && col == cursorCol_))) {
        return;
    }

    if (cellsChanged) {
        const Screen::Cells& cells = model.cells();
        for (int i = 0; i < kRows * kCols; ++i) {
            const Cell& cell = cells[static_cast<std::size_t>(i)];
            if (valid_ && cell == shown_[static_cast<std::size_t>(i)]) {
                continue;
            }
            shown_[static_cast<std::size_t>(i)] = cell;
            char32_t glyph = cp437ToUnicode(cell.ch);
            if (!unicode_ && glyph > 126) {
                glyph = U'?';
            }
            const wchar_t text[2] = {static_cast<wchar_t>(glyph), L'\0'};
            const Look& look = lookOf(cell.attr);
            cchar_t shown;
            ::setcchar(&shown, text, static_cast<attr_t>(look.attrs), look.pair, nullptr);
            // The last cell of the bottom row cannot advance the cursor, so
            // the call reports an error; the cell is set all the same.
            mvwadd_wch(stdscr, i / kCols, i % kCols, &shown);
            ++cellsDrawn_;
        }
        valid_ = true;
        shownGeneration_ = model.generation();
    }

    if (wantCursor != cursorShown_) {
        ::curs_set(wantCursor);
        cursorShown_ = wantCursor;
    }
    if (wantCursor) {
        ::wmove(stdscr, row, col);
        cursorRow_ = row;
        cursorCol_ = col;
    }
    ::wnoutrefresh(stdscr);
    ::doupdate();
}

// ---------------------------------------------------------------------------
// The speaker

void TerminalSpeaker::speakerOn(int) {
    if (on_) {
        return;  // a new pitch of the same cue
    }
    on_ = true;
    const int fd = gTerminalFd >= 0 ? gTerminalFd : (::isatty(STDOUT_FILENO) ? STDOUT_FILENO : -1);
    if (fd >= 0) {
        [[maybe_unused]] const ssize_t n = ::write(fd, "\a", 1);
    }
}

void TerminalSpeaker::speakerOff() { on_ = false; }

void TerminalSpeaker::waitTicks(int ticks) {
    if (ticks <= 0) {
        return;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(static_cast<std::int64_t>(ticks * (1e6 / 18.2))));
}

// ---------------------------------------------------------------------------
// The terminal console

struct TerminalConsole::Impl {
    bool started = false;
    int inFd = -1;
    int outFd = -1;
    UniqueFd ownedFd;  // /dev/tty when standard input or output is not the terminal
    FILE* inFile = nullptr;
    FILE* outFile = nullptr;
    SCREEN* screen = nullptr;
    CursesPresenter presenter;
    KeyParser keys;
    std::int64_t lastFrameMs = 0;
    struct sigaction previous[16]{};
    int previousSignals[16]{};
    int previousCount = 0;

    void install(int signal, void (*handler)(int), int flags) {
        struct sigaction action{};
        action.sa_handler = handler;
        action.sa_flags = flags;
        sigemptyset(&action.sa_mask);
        if (previousCount < 16 && ::sigaction(signal, &action, &previous[previousCount]) == 0) {
            previousSignals[previousCount++] = signal;
        }
    }

    void uninstall() {
        while (previousCount > 0) {
            --previousCount;
            ::sigaction(previousSignals[previousCount], &previous[previousCount], nullptr);
        }
    }

    // Reads what the terminal has sent, waiting at most timeoutMs (-1: until
    // something comes or a signal arrives), and feeds the key parser.
    void readInput(int timeoutMs) {
        struct pollfd watches[2]{};
        struct pollfd& watch = watches[0];
        watch.fd = inFd;
        watch.events = POLLIN;
        // A termination signal wakes the wait, also one that came just
        // before it began.
        watches[1].fd = terminationWakeFd();
        watches[1].events = POLLIN;
        const int ready = ::poll(watches, 2, timeoutMs);
        if (ready < 0) {
            if (errno == EINTR) {
                return;  // a signal: the caller looks at the flags
            }
            throw TerminalClosed{SIGHUP};
        }
        throwIfTerminating();
        if (ready == 0) {
            keys.timePassed(nowMs());
            return;
        }
        if ((watch.revents & POLLIN) == 0 && (watch.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
            throw TerminalClosed{SIGHUP};
        }
        char buffer[512];
        const ssize_t n = ::read(inFd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) {
                return;
            }
            throw TerminalClosed{SIGHUP};  // the terminal went away
        }
        if (n == 0) {
            throw TerminalClosed{SIGHUP};
        }
        keys.feed(std::string_view(buffer, static_cast<std::size_t>(n)), nowMs());
    }

    // How long the parser may wait before a pending Escape is decided.
    int escapeWait() const {
        if (!keys.pending()) {
            return -1;
        }
        const std::int64_t left = keys.deadlineMs() - nowMs();
        return left < 0 ? 0 : static_cast<int>(left) + 1;
    }
};

TerminalConsole::TerminalConsole(Clock& clock, Speaker& speaker)
    : Console(clock, speaker), impl_(std::make_unique<Impl>()) {}

TerminalConsole::~TerminalConsole() { restore(); }

void TerminalConsole::start() {
    Impl& m = *impl_;
    if (m.started) {
        return;
    }
    if (::isatty(STDIN_FILENO) && ::isatty(STDOUT_FILENO)) {
        m.inFd = STDIN_FILENO;
        m.outFd = STDOUT_FILENO;
    } else {
        m.ownedFd = openFile("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (!m.ownedFd) {
            throw std::runtime_error("Brelquin needs a terminal: " + std::string(std::strerror(errno)));
        }
        m.inFd = m.ownedFd.get();
        m.outFd = m.ownedFd.get();
    }
    if (::tcgetattr(m.inFd, &gSavedTermios) != 0) {
        const int error = errno;
        m.ownedFd.reset();
        throw std::runtime_error("Brelquin needs a terminal: " + std::string(std::strerror(error)));
    }
    gHaveSavedTermios = true;
    gTerminalFd = m.outFd;

    // Wide characters need a UTF-8 locale. Numbers stay in the C form, so
    // that a typed "7.5" reads the same under every locale.
    std::setlocale(LC_ALL, "");
    if (!localeIsUtf8()) {
        std::setlocale(LC_CTYPE, "C.UTF-8");
    }
    std::setlocale(LC_NUMERIC, "C");
    const bool unicode = localeIsUtf8();

    m.inFile = ::fdopen(::dup(m.inFd), "r");
    m.outFile = ::fdopen(::dup(m.outFd), "w");
    if (m.inFile != nullptr && m.outFile != nullptr) {
        m.screen = ::newterm(nullptr, m.outFile, m.inFile);
    }
    if (m.screen == nullptr) {
        if (m.inFile) std::fclose(m.inFile);
        if (m.outFile) std::fclose(m.outFile);
        m.inFile = m.outFile = nullptr;
        ::tcsetattr(m.inFd, TCSANOW, &gSavedTermios);
        gTerminalFd = -1;
        const char* term = std::getenv("TERM");
        throw std::runtime_error(std::string("Brelquin cannot use this terminal (TERM=") + (term ? term : "") + ")");
    }
    ::set_term(m.screen);
    prepareCursesScreen();
    m.presenter.setUnicode(unicode);

    // Raw keys: no echo, no signals from Ctrl-C or Ctrl-\, no Ctrl-S/Ctrl-Q
    // flow control, carriage return kept as it comes.
    struct termios raw{};
    if (::tcgetattr(m.inFd, &raw) == 0) {
        raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | ISIG | IEXTEN);
        raw.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT);
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        ::tcsetattr(m.inFd, TCSANOW, &raw);
        ::def_prog_mode();
    }

    // Leave the alternate screen, normal attributes, cursor shown.
    const std::string reset = capability("rmcup", "\033[?1049l") + capability("sgr0", "\033[0m") +
                              capability("cnorm", "\033[?25h");
    gResetLength = std::min(reset.size(), sizeof gResetText);
    std::memcpy(gResetText, reset.data(), gResetLength);

    gResized = 0;
    m.install(SIGWINCH, onResize, 0);
    setTerminalReset(resetTerminalFromSignal);
    m.started = true;
    m.presenter.invalidate();
    present();
}

void TerminalConsole::restore() {
    Impl& m = *impl_;
    if (!m.started) {
        return;
    }
    m.started = false;
    // The program's clean-ups (a modem hung up, locks released) come first,
    // while the terminal is still ours.
    runExitHooks();
    setTerminalReset(nullptr);
    ::curs_set(1);
    ::wattrset(stdscr, A_NORMAL);
    ::endwin();
    ::delscreen(m.screen);
    m.screen = nullptr;
    std::fclose(m.inFile);
    std::fclose(m.outFile);
    m.inFile = m.outFile = nullptr;
    ::tcsetattr(m.inFd, TCSAFLUSH, &gSavedTermios);
    if (gResetLength > 0) {
        // endwin has sent the same; sent again it changes nothing, and it
        // covers a curses that left anything out.
        [[maybe_unused]] const ssize_t n = ::write(m.outFd, gResetText, gResetLength);
    }
    m.uninstall();
    gTerminalFd = -1;
    gHaveSavedTermios = false;
    m.ownedFd.reset();
}

void TerminalConsole::present() {
    Impl& m = *impl_;
    if (!m.started) {
        return;
    }
    if (gResized != 0) {
        gResized = 0;
        struct winsize size{};
        if (::ioctl(m.outFd, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
            ::resizeterm(size.ws_row, size.ws_col);
        }
        m.presenter.invalidate();
    }
    m.presenter.present(screen());
    m.lastFrameMs = nowMs();
}

Key TerminalConsole::waitForKey() {
    Impl& m = *impl_;
    if (!m.started) {
        throw std::logic_error("the terminal console was not started");
    }
    for (;;) {
        throwIfTerminating();
        if (m.keys.hasKey()) {
            return m.keys.takeKey();
        }
        present();
        m.readInput(m.escapeWait());
    }
}

Key TerminalConsole::takeKeyIfAny() {
    Impl& m = *impl_;
    if (!m.started) {
        throw std::logic_error("the terminal console was not started");
    }
    throwIfTerminating();
    if (!m.keys.hasKey()) {
        present();
        // A short rest, so that a loop of polls does not spin a core; a key
        // that comes meanwhile is taken at once.
        constexpr int kRestMs = 15;
        const int wait = m.escapeWait();
        m.readInput(wait < 0 ? kRestMs : std::min(wait, kRestMs));
        throwIfTerminating();
    }
    return m.keys.hasKey() ? m.keys.takeKey() : Key();
}

void TerminalConsole::outputWritten() {
    Impl& m = *impl_;
    if (!m.started) {
        return;
    }
    throwIfTerminating();
    // During continuous output a frame goes out every few milliseconds (the
    // console calls this every few writes: a write costs far less than that).
    constexpr std::int64_t kFrameMs = 5;
    if (nowMs() - m.lastFrameMs > kFrameMs) {
        present();
    }
}

}  // namespace brelquin
