#include "console/terminal.h"

#include "console/curses_headers.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#include "console/charset.h"
#include "console/file_io.h"
#include "console/frame_writer.h"
#include "console/job_control.h"
#include "console/keys.h"

namespace brelquin {

namespace {

// ---------------------------------------------------------------------------
// What the signal handlers may touch: flags, and the saved terminal settings
// with a reset string prepared before any handler can run.

volatile std::sig_atomic_t gResized = 0;
volatile std::sig_atomic_t gSuspendAsked = 0;
volatile std::sig_atomic_t gContinued = 0;
int gTerminalFd = -1;
struct termios gSavedTermios {};
bool gHaveSavedTermios = false;
// Room for the reset strings of any sane terminal: they take a few dozen
// bytes, and tic itself warns of one past about a thousand.
char gResetText[1024];
std::size_t gResetLength = 0;

extern "C" void onResize(int) { gResized = 1; }

extern "C" void onSuspendSignal(int) { gSuspendAsked = 1; }

extern "C" void onContinue(int) { gContinued = 1; }

constexpr char kCtrlZ = 26;

// Whether a few bytes written to the terminal now go in without waiting: a
// terminal whose reader has stopped (a frozen window, a stalled link) has
// no room, and a write would wait for it without limit. Safe in a signal
// handler.
bool hasRoom(int fd) {
    struct pollfd watch {};
    watch.fd = fd;
    watch.events = POLLOUT;
    return ::poll(&watch, 1, 0) == 1 && (watch.revents & POLLOUT) != 0;
}

// Whether the terminal takes what was written to it, within timeoutMs: its
// reader has taken what waited (where the terminal tells) and there is room
// for more.
bool takesOutput(int fd, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        int queued = 0;
        const bool drained = ::ioctl(fd, TIOCOUTQ, &queued) != 0 || queued == 0;
        if (drained && hasRoom(fd)) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        ::poll(nullptr, 0, 5);
    }
}

// Run from a fatal signal's handler, after the exit hooks: the saved
// settings back, the alternate screen left, the cursor shown.
void resetTerminalFromSignal() {
    if (gTerminalFd >= 0) {
        if (gHaveSavedTermios) {
            ::tcsetattr(gTerminalFd, TCSANOW, &gSavedTermios);
        }
        if (gResetLength > 0 && hasRoom(gTerminalFd)) {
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

// Follows the locale for characters, as less and mc do; C and POSIX are
// taken as UTF-8. Numbers stay in the C form, so that a typed "7.5" reads
// the same under every locale.
TerminalCharset takeLocale() {
    std::setlocale(LC_ALL, "");
    const char* name = std::setlocale(LC_CTYPE, nullptr);
    if (name == nullptr || usesUnicodeInstead(name)) {
        std::setlocale(LC_CTYPE, "C.UTF-8");
    }
    std::setlocale(LC_NUMERIC, "C");
    const char* codeset = ::nl_langinfo(CODESET);
    return terminalCharsetOf(codeset != nullptr ? codeset : "");
}

// Whether the locale has the character, as one cell.
bool localeHas(char32_t character) {
    char bytes[MB_LEN_MAX];
    std::mbstate_t state{};
    const auto wide = static_cast<wchar_t>(character);
    return std::wcrtomb(bytes, wide, &state) != static_cast<std::size_t>(-1) && ::wcwidth(wide) == 1;
}

// The printable character of one byte of the locale's set, or 0.
char32_t localeCharacterOf(std::uint8_t byte) {
    const auto text = static_cast<char>(byte);
    wchar_t wide = 0;
    std::mbstate_t state{};
    if (std::mbrtowc(&wide, &text, 1, &state) != 1 || !std::iswprint(static_cast<wint_t>(wide))) {
        return 0;
    }
    return static_cast<char32_t>(wide);
}

// The bytes of a character in the locale's encoding, or "?" where it has
// none.
std::string localeBytesOf(char32_t character) {
    char bytes[MB_LEN_MAX];
    std::mbstate_t state{};
    const std::size_t size = std::wcrtomb(bytes, static_cast<wchar_t>(character), &state);
    return size == static_cast<std::size_t>(-1) || size == 0 ? std::string("?") : std::string(bytes, size);
}

// How each byte shows on the current curses screen in the locale's set. A
// line-drawing letter goes through the terminal's own mapping (acsc), or as
// its ASCII stand-in ("+", "-", "|") on a terminal without one.
GlyphTable glyphsOfLocale(TerminalCharset charset) {
    GlyphTable glyphs{};
    for (int byte = 0; byte < 256; ++byte) {
        const CellGlyph glyph = cellGlyph(static_cast<std::uint8_t>(byte), charset, localeHas);
        GlyphBytes& shown = glyphs[static_cast<std::size_t>(byte)];
        if (glyph.kind == CellGlyph::Kind::Character) {
            shown.bytes = localeBytesOf(glyph.character);
        } else if (glyph.kind == CellGlyph::Kind::SetByte) {
            const char32_t character = localeCharacterOf(static_cast<std::uint8_t>(glyph.byte));
            shown.bytes = character != 0 ? localeBytesOf(character) : std::string("?");
        } else {
            const chtype mapped = acs_map[static_cast<unsigned char>(glyph.byte)];
            const chtype text = mapped & A_CHARTEXT;
            const bool printable = text > 32 && text < 127;
            shown.bytes = std::string(1, printable ? static_cast<char>(text) : '+');
            shown.lineDrawing = printable && (mapped & A_ALTCHARSET) != 0;
        }
    }
    return glyphs;
}

std::int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

TerminalStrings terminalStrings() {
    TerminalStrings strings;
    strings.cursorAddress = capability("cup", "");
    strings.columnAddress = capability("hpa", "");
    strings.rowAddress = capability("vpa", "");
    strings.right = capability("cuf", "");
    strings.right1 = capability("cuf1", "");
    strings.left = capability("cub", "");
    strings.left1 = capability("cub1", "");
    strings.up = capability("cuu", "");
    strings.down = capability("cud", "");
    strings.carriageReturn = capability("cr", "\r");
    strings.clearScreen = capability("clear", "");
    strings.normal = capability("sgr0", "");
    strings.bold = capability("bold", "");
    strings.blink = capability("blink", "");
    strings.reverse = capability("rev", "");
    strings.foreground = capability("setaf", "");
    strings.background = capability("setab", "");
    strings.lineDrawingOn = capability("smacs", "");
    strings.lineDrawingOff = capability("rmacs", "");
    strings.autoMarginsOff = capability("rmam", "");
    strings.autoMarginsOn = capability("smam", "");
    strings.insertCharacter = capability("ich1", "");
    if (const std::string insert = capability("ich", ""); strings.insertCharacter.empty() && !insert.empty()) {
        const char* one = ::tiparm(insert.c_str(), 1);
        if (one != nullptr) strings.insertCharacter = one;
    }
    strings.insertOn = capability("smir", "");
    strings.insertOff = capability("rmir", "");
    strings.cursorHidden = capability("civis", "");
    strings.cursorShown = capability("cnorm", "");
    strings.autoMargins = ::tigetflag(const_cast<char*>("am")) > 0;
    strings.eatsNewline = ::tigetflag(const_cast<char*>("xenl")) > 0;
    return strings;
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

CursesPresenter::CursesPresenter() : glyphs_(utf8Glyphs()) {}

void CursesPresenter::setGlyphs(const GlyphTable& glyphs) {
    glyphs_ = glyphs;
    if (writer_) writer_->setGlyphs(glyphs_);
    invalidate();
}

std::string CursesPresenter::tooSmallText(int columns, int rows) {
    return "Brelquin needs a terminal of at least 80 x 25; this one is " + std::to_string(columns) + " x " +
           std::to_string(rows) + ".";
}

void CursesPresenter::invalidate() {
    valid_ = false;
    clearFirst_ = true;
}

void CursesPresenter::release() {
    if (writer_) {
        std::string out;
        writer_->normalModes(out);
        writer_->showCursor(true, out);
        writer_->forget();
        cursorShown_ = -1;
        send(out);
    }
    invalidate();
}

FrameWriter& CursesPresenter::writer() {
    if (!writer_) {
        writer_.emplace(terminalStrings(), ::has_colors() ? COLORS : 0);
        writer_->setGlyphs(glyphs_);
    }
    return *writer_;
}

void CursesPresenter::send(const std::string& bytes) const {
    if (bytes.empty()) {
        return;
    }
    if (outputFd_ < 0 || writeAll(outputFd_, bytes, EIO) != 0) {
        throw TerminalClosed{SIGHUP};  // the terminal went away
    }
}

void CursesPresenter::present(const Screen& model) {
    cellsDrawn_ = 0;
    const bool sizeChanged = LINES != shownLines_ || COLS != shownCols_;
    shownLines_ = LINES;
    shownCols_ = COLS;
    const bool small = LINES < kRows || COLS < kCols;
    if (small && tooSmall_ && !sizeChanged && !clearFirst_) {
        return;
    }
    if (small != tooSmall_ || sizeChanged) {
        tooSmall_ = small;
        invalidate();
    }
    std::string out;
    if (clearFirst_) {
        // Curses sends what it holds back when it takes the terminal (at the
        // first frame, and again after it gave it back); from then on the
        // frames are ours. Curses itself writes nothing else until it gives
        // the terminal back: its writes wait without limit for a terminal
        // that takes nothing, ours end on a termination signal.
        if (!cursesStarted_ || ::isendwin()) {
            ::doupdate();
            cursesStarted_ = true;
            cursorShown_ = -1;
        }
        writer().forget();
        writer().clearScreen(out);
        clearFirst_ = false;
    }
    FrameWriter& frames = writer();
    frames.setColumns(COLS);

    if (small) {
        valid_ = false;
        if (cursorShown_ != 0) {
            frames.showCursor(false, out);
            cursorShown_ = 0;
        }
        // In the terminal's own colours, over the screen it cleared. The
        // line goes on over the next rows when the terminal is narrower than
        // it, broken at blanks so that no number is split over two rows, or,
        // where it does not fit so, at the end of each row: the sizes at its
        // end are never cut off.
        const std::string text = tooSmallText(COLS, LINES);
        const auto layOut = [&](bool atBlanks) {
            std::vector<std::string_view> rows;
            std::string_view rest(text);
            while (COLS > 0 && static_cast<int>(rows.size()) < LINES && !rest.empty()) {
                // Not into the bottom right corner, where a terminal may scroll.
                const int room = static_cast<int>(rows.size()) == LINES - 1 ? COLS - 1 : COLS;
                std::size_t piece = std::min(static_cast<std::size_t>(room), rest.size());
                if (atBlanks && piece < rest.size() && rest[piece] != ' ') {
                    const std::size_t blank = rest.substr(0, piece).rfind(' ');
                    piece = blank != std::string_view::npos && blank > 0 ? blank : piece;
                }
                rows.push_back(rest.substr(0, piece));
                rest.remove_prefix(piece);
                if (atBlanks && !rest.empty() && rest.front() == ' ') {
                    rest.remove_prefix(1);
                }
            }
            return std::pair(rows, rest.empty());
        };
        auto [rows, whole] = layOut(true);
        if (!whole) {
            rows = layOut(false).first;
        }
        for (std::size_t row = 0; row < rows.size(); ++row) {
            frames.writePlainText(static_cast<int>(row), 0, rows[row], out);
        }
        send(out);
        return;
    }

    const bool cellsChanged = !valid_ || model.generation() != shownGeneration_;
    const int wantCursor = model.cursorVisible() ? 1 : 0;
    const int row = model.row() - 1;
    const int col = std::min(model.col(), kCols) - 1;
    if (out.empty() && !cellsChanged && wantCursor == cursorShown_ &&
        (wantCursor == 0 || (row == cursorRow_ && col == cursorCol_))) {
        return;
    }

    if (wantCursor == 0 && cursorShown_ != 0) {
        frames.showCursor(false, out);  // hidden before the cells change under it
        cursorShown_ = 0;
    }
    if (cellsChanged) {
        cellsDrawn_ = frames.drawCells(valid_ ? &shown_ : nullptr, model.cells(), out);
        shown_ = model.cells();
        valid_ = true;
        shownGeneration_ = model.generation();
    }
    if (wantCursor) {
        frames.moveCursor(row, col, out);
        cursorRow_ = row;
        cursorCol_ = col;
    }
    if (wantCursor != cursorShown_) {
        frames.showCursor(true, out);  // shown once it stands in its place
        cursorShown_ = wantCursor;
    }
    send(out);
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
    // A sleep that SIGTERM or SIGHUP cuts short.
    waitForDescriptor(-1, 0, static_cast<int>(ticks * (1000 / 18.2)));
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
    // The first write since the last frame, when there was one.
    std::optional<std::chrono::steady_clock::time_point> burstStart;
    struct sigaction previous[16]{};
    int previousSignals[16]{};
    int previousCount = 0;

    void install(int signal, void (*handler)(int), int flags) {
        struct sigaction action {};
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

    // Gives the terminal back and stops, as Ctrl-Z does in a shell; carries
    // on when continued (at once when no shell can continue it: a process
    // group without one is not stopped). While a SuspendBlock lives nothing
    // happens.
    void suspend() {
        gSuspendAsked = 0;
        if (!suspensionAllowed()) {
            return;
        }
        if (!::isendwin()) {
            try {
                presenter.release();
            } catch (const TerminalClosed&) {
                // the terminal is gone: there is nothing to give back
            }
            ::endwin();
        }
        struct sigaction stop {};
        struct sigaction ours {};
        stop.sa_handler = SIG_DFL;
        sigemptyset(&stop.sa_mask);
        ::sigaction(SIGTSTP, &stop, &ours);
        ::raise(SIGTSTP);
        ::sigaction(SIGTSTP, &ours, nullptr);
        gContinued = 1;  // the next frame takes the terminal again
    }

    // The next key the program acts on. Ctrl-Z suspends; while the terminal
    // is too small to show the screen, every other key is thrown away, so
    // that nothing starts unseen.
    bool takeKey(Key& key) {
        if (gSuspendAsked != 0) {
            suspend();
        }
        while (keys.hasKey()) {
            Key next = keys.takeKey();
            if (next == Key(1, kCtrlZ)) {
                suspend();
            } else if (!presenter.tooSmall()) {
                key = std::move(next);
                return true;
            }
        }
        return false;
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
            throw std::runtime_error(failureText("Brelquin needs a terminal", errno));
        }
        m.inFd = m.ownedFd.get();
        m.outFd = m.ownedFd.get();
    }
    if (::tcgetattr(m.inFd, &gSavedTermios) != 0) {
        const int error = errno;
        m.ownedFd.reset();
        throw std::runtime_error(failureText("Brelquin needs a terminal", error));
    }
    gHaveSavedTermios = true;
    gTerminalFd = m.outFd;

    const TerminalCharset charset = takeLocale();

    m.inFile = ::fdopen(::dup(m.inFd), "r");
    m.outFile = ::fdopen(::dup(m.outFd), "w");
    if (m.inFile != nullptr && m.outFile != nullptr) {
        m.screen = ::newterm(nullptr, m.outFile, m.inFile);
    }
    // A terminal that cannot put the cursor on a cell (dumb, a printing
    // terminal) cannot show the screens; it is refused like an unknown one.
    std::string refusal;
    if (m.screen != nullptr) {
        ::set_term(m.screen);
        if (capability("cup", "").empty()) {
            ::delscreen(m.screen);
            m.screen = nullptr;
            refusal = "it cannot move the cursor";
        }
    } else {
        refusal = "the terminfo database does not know it";
    }
    if (m.screen == nullptr) {
        if (m.inFile) std::fclose(m.inFile);
        if (m.outFile) std::fclose(m.outFile);
        m.inFile = m.outFile = nullptr;
        ::tcsetattr(m.inFd, TCSANOW, &gSavedTermios);
        gTerminalFd = -1;
        gHaveSavedTermios = false;
        m.ownedFd.reset();
        const char* term = std::getenv("TERM");
        if (term == nullptr || *term == '\0') {
            throw std::runtime_error("cannot use the terminal: TERM is not set");
        }
        throw std::runtime_error("cannot use TERM=" + maskTerminalControls(term) + ": " + refusal);
    }
    prepareCursesScreen();
    m.presenter.setOutput(m.outFd);
    if (charset != TerminalCharset::Unicode) {
        m.presenter.setGlyphs(glyphsOfLocale(charset));
        m.keys.setEightBitCharacters(eightBitKeys(localeCharacterOf));
    }

    // Raw keys: no echo, no signals from Ctrl-C or Ctrl-\, no Ctrl-S/Ctrl-Q
    // flow control, carriage return kept as it comes.
    struct termios raw {};
    if (::tcgetattr(m.inFd, &raw) == 0) {
        raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | ISIG | IEXTEN);
        raw.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT);
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        ::tcsetattr(m.inFd, TCSANOW, &raw);
        ::def_prog_mode();
    }

    // Leave the alternate screen, normal attributes, cursor shown. Strings
    // too long for the room kept are never sent cut short (half a sequence,
    // the alternate screen kept): the common ones stand in for them.
    const char* const common[] = {"\033[?1049l", "\033[0m", "\033[?25h"};
    std::string reset = capability("rmcup", common[0]) + capability("sgr0", common[1]) + capability("cnorm", common[2]);
    if (reset.size() > sizeof gResetText) {
        reset = std::string(common[0]) + common[1] + common[2];
    }
    gResetLength = reset.size();
    std::memcpy(gResetText, reset.data(), gResetLength);

    gResized = 0;
    m.install(SIGWINCH, onResize, 0);
    gSuspendAsked = 0;
    gContinued = 0;
    m.install(SIGTSTP, onSuspendSignal, 0);
    m.install(SIGCONT, onContinue, 0);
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
    // A terminal that takes nothing (its reader stopped) must not hold up
    // the end: curses would wait for it without limit, both to write and to
    // set the mode back. Then the mode is set back at once and the reset
    // goes only if there is room for it; the curses screen is left to the
    // end of the process.
    constexpr int kGiveBackWaitMs = 500;
    const bool takes = takesOutput(m.outFd, kGiveBackWaitMs);
    if (takes) {
        try {
            // The last screen goes out before the terminal is given back
            // (the quit's blank one, a fatal end's message): a terminal
            // without an alternate screen (the Linux console, vt100) keeps
            // it in view.
            m.presenter.present(screen());
            m.presenter.release();
        } catch (const TerminalClosed&) {
            // the terminal is gone: what follows only tidies up
        }
        ::curs_set(1);
        ::wattrset(stdscr, A_NORMAL);
        ::endwin();
        ::delscreen(m.screen);
        std::fclose(m.inFile);
        std::fclose(m.outFile);
    }
    m.screen = nullptr;
    m.inFile = m.outFile = nullptr;
    // Keys typed but not read are dropped, so that they do not reach the
    // shell; the mode is set without waiting for the output to drain.
    ::tcflush(m.inFd, TCIFLUSH);
    ::tcsetattr(m.inFd, TCSANOW, &gSavedTermios);
    if (gResetLength > 0 && hasRoom(m.outFd)) {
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
    if (gContinued != 0) {
        // Back from a suspension (Ctrl-Z, or a SIGSTOP from outside, after
        // which the shell may have left the terminal in its own mode): the
        // program's mode again and the whole screen redrawn, at the size the
        // terminal has now.
        gContinued = 0;
        if (!::isendwin()) {
            ::endwin();
        }
        gResized = 1;
    }
    if (gResized != 0) {
        gResized = 0;
        struct winsize size {};
        if (::ioctl(m.outFd, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
            ::resizeterm(size.ws_row, size.ws_col);
        }
        m.presenter.invalidate();
    }
    m.presenter.present(screen());
    m.burstStart.reset();
    framePresented();
}

Key TerminalConsole::waitForKey() {
    Impl& m = *impl_;
    if (!m.started) {
        throw std::logic_error("the terminal console was not started");
    }
    for (;;) {
        throwIfTerminating();
        if (Key key; m.takeKey(key)) {
            return key;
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
    Key key;
    if (m.takeKey(key)) {
        return key;
    }
    present();
    // A short rest, so that a loop of polls does not spin a core; a key
    // that comes meanwhile is taken at once.
    constexpr int kRestMs = 15;
    const int wait = m.escapeWait();
    m.readInput(wait < 0 ? kRestMs : std::min(wait, kRestMs));
    throwIfTerminating();
    m.takeKey(key);
    return key;
}

void TerminalConsole::outputWritten() {
    Impl& m = *impl_;
    if (!m.started) {
        return;
    }
    throwIfTerminating();
    // A frame goes out 5 ms after the first write of a burst, not 5 ms after
    // the last frame: a step that follows a key (the next record at the
    // pause) is written whole long before, and goes out as one frame at the
    // next key wait. During continuous output a frame goes out every 5 ms.
    constexpr std::chrono::milliseconds kFrameDelay{5};
    const auto now = std::chrono::steady_clock::now();
    if (!m.burstStart) {
        m.burstStart = now;
    } else if (now - *m.burstStart >= kFrameDelay) {
        present();
    }
}

}  // namespace brelquin
