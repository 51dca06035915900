// A scan with the display on and the pause off leaves most forms undrawn:
// whenever the screen can be seen (a frame, a key wait, the verify bar, the
// printer prompt, the pause, the end) it must be exactly what drawing every
// match gives, traces of longer earlier values included.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "console/scripted_console.h"
#include "output/dispatch.h"
#include "output/record_view.h"
#include "output/sample_record.h"
#include "support/test_support.h"

namespace brelquin {
namespace {

// Records whose values change length everywhere on the form: texts from
// empty to an over-long length byte, numbers from one digit to the widest,
// flags off, on and odd.
class VariedRecords {
public:
    explicit VariedRecords(unsigned seed) : rng_(seed) {}

    UserRecord next() {
        UserRecord r = test::sampleRecord();
        for (const PStringField f : {field::logonName, field::location, field::password, field::lastLogon, field::phone,
                                     field::birthdate, field::firstLogon, field::lastNewFileCheck}) {
            std::string text(pick<std::size_t>({0, 1, f.capacity / 2, f.capacity - 1, f.capacity}), ' ');
            for (char& c : text) c = static_cast<char>('A' + rng_() % 26);
            setPString(r, f, text);
            if (rng_() % 8 == 0) setPStringLength(r, f, static_cast<std::uint8_t>(f.capacity + 3));
        }
        for (const std::size_t at : {field::securityLevel, field::timesOn, field::timeLeft, field::lastMsgConf,
                                     field::fileArea, field::protocol}) {
            setInt16(r, at, pick<std::int16_t>({0, 7, -7, 99, 1234, -1234, 32767, -32768}));
        }
        for (const std::size_t at : {field::uploads, field::downloads, field::uploadKTotal, field::downloadKTotal,
                                     field::downloadBytesToday, field::subscription}) {
            setInt32(r, at, pick<std::int32_t>({0, 1, -1, 45, 123456, 9999999, 2147483647, -2147483647 - 1}));
        }
        for (const std::size_t at : {field::lineLength, field::pageLength, field::timesOnToday, field::passwordFailures,
                                     field::downloadsToday, field::colorSetting, field::purgeOk, field::improperLogoff,
                                     field::morePrompt, field::expertMode, field::lockedOut, field::markedDelete}) {
            setByte(r, at, pick<std::uint8_t>({0, 1, 9, 80, 255}));
        }
        return r;
    }

    bool oneIn(unsigned n) { return rng_() % n == 0; }

private:
    template <typename T>
    T pick(std::initializer_list<T> values) {
        return values.begin()[rng_() % values.size()];
    }
    std::mt19937 rng_;
};

// What a user can tell apart: the cells, the cursor and the current colour.
struct Seen {
    Screen::Cells cells;
    int row;
    int col;
    int attr;
    bool operator==(const Seen&) const = default;
};

Seen seen(Console& console) {
    Screen& screen = console.screen();
    return {screen.cells(), screen.row(), screen.col(), screen.attr()};
}

// The first row that differs, for the failure message.
std::string firstDifference(const Seen& actual, const Seen& expected) {
    for (int row = 1; row <= kRows; ++row) {
        for (int col = 1; col <= kCols; ++col) {
            const std::size_t i = static_cast<std::size_t>((row - 1) * kCols + col - 1);
            if (!(actual.cells[i] == expected.cells[i])) {
                return "row " + std::to_string(row) + " column " + std::to_string(col);
            }
        }
    }
    return "cursor or colour";
}

void prepareScreen(Console& console, const ProgramState& state) {
    console.setWindow(2, 24);
    console.setAttr(0x17);
    console.clearWindow();
    drawRecordViewFrame(state, console);
}

// The screen after each match when every match is drawn: reference[k] is the
// screen once k matches were shown.
std::vector<Seen> drawingEveryMatch(const std::vector<UserRecord>& records, ProgramState state) {
    ScriptedConsole console;
    prepareScreen(console, state);
    std::vector<Seen> reference{seen(console)};
    for (std::size_t k = 0; k < records.size(); ++k) {
        state.matchCount = static_cast<std::int32_t>(k + 1);
        state.userNumber = static_cast<std::int32_t>(3 * k + 1);
        showRecordView(records[k], state, console);
        reference.push_back(seen(console));
    }
    return reference;
}

TEST(DeferredRecordView, WhatCanBeSeenIsWhatDrawingEveryMatchGives) {
    // Looks after some matches only, after every match, and only at the end;
    // the records stay where they are, or stand in a block that is read
    // again (as the reader's) once the view was told to keep its copy.
    struct Case {
        const char* what;
        unsigned lookOneIn;
        std::size_t blockRecords;  // 0: the records stay
    };
    const Case cases[] = {{"looks now and then", 7, 0},
                          {"looks at every match", 1, 0},
                          {"looks only at the end", 0, 0},
                          {"looks now and then, records in a block of 5", 7, 5},
                          {"looks only at the end, records in a block of 32", 0, 32}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VariedRecords varied(2026);
        std::vector<UserRecord> records;
        for (int k = 0; k < 600; ++k) records.push_back(varied.next());
        ProgramState state = test::sampleState();
        state.pauseOption = "N";
        const std::vector<Seen> reference = drawingEveryMatch(records, state);

        ScriptedConsole console;
        prepareScreen(console, state);
        {
            DeferredRecordView view(state);
            std::vector<UserRecord> block(c.blockRecords);
            for (std::size_t k = 0; k < records.size(); ++k) {
                state.matchCount = static_cast<std::int32_t>(k + 1);
                state.userNumber = static_cast<std::int32_t>(3 * k + 1);
                if (c.blockRecords == 0) {
                    view.show(records[k], console);
                } else {
                    if (k % c.blockRecords == 0) {
                        // The block read again: what stood there is gone.
                        if (k > 0) view.keepCopy();
                        for (std::size_t j = 0; j < block.size(); ++j) {
                            block[j] = k + j < records.size() ? records[k + j] : varied.next();
                        }
                    }
                    view.show(block[k % c.blockRecords], console);
                }
                if (c.lookOneIn != 0 && varied.oneIn(c.lookOneIn)) {
                    const Seen now = seen(console);
                    ASSERT_EQ(now, reference[k + 1])
                        << "after match " << k + 1 << ": " << firstDifference(now, reference[k + 1]);
                }
            }
            if (c.blockRecords != 0) {
                // The end of the file: the block goes before the form is drawn.
                view.keepCopy();
                for (UserRecord& r : block) r = varied.next();
            }
            const Seen atTheEnd = seen(console);
            ASSERT_EQ(atTheEnd, reference.back()) << firstDifference(atTheEnd, reference.back());
        }
    }
}

// Forms are kept, not drawn: with matches one after the other, far fewer
// forms are drawn than there are matches.
TEST(DeferredRecordView, FormsNobodySeesAreNotDrawn) {
    ProgramState state = test::sampleState();
    ScriptedConsole console;
    prepareScreen(console, state);
    const std::uint64_t before = console.screen().generation();
    const UserRecord last = test::sampleRecord();
    DeferredRecordView view(state);
    for (int k = 1; k <= 1000; ++k) {
        state.matchCount = k;
        state.userNumber = k;
        view.show(last, console);
    }
    ProgramState once = state;
    ScriptedConsole drawnOnce;
    prepareScreen(drawnOnce, once);
    const std::uint64_t oneForm = [&] {
        const std::uint64_t start = drawnOnce.screen().generation();
        showRecordView(last, once, drawnOnce);
        return drawnOnce.screen().generation() - start;
    }();
    EXPECT_LE(console.screen().generation() - before, 2 * oneForm);
    EXPECT_EQ(console.screen().rowText(20).substr(49), "User Record Matches : 1000 " + std::string(4, ' '));
}

// A console that calls back at every wait for a key.
class KeyWaitConsole : public ScriptedConsole {
public:
    std::function<void()> onKeyWait;

protected:
    Key waitForKey() override {
        if (onKeyWait) onKeyWait();
        return ScriptedConsole::waitForKey();
    }
};

// Through the dispatcher: the verify bar, the pause and the printer prompt
// each find the form of the match they are about.
TEST(DeferredRecordView, TheBarThePauseAndThePrinterPromptSeeTheCurrentForm) {
    struct Case {
        const char* what;
        const char* pause;
        const char* verify;
        const char* destination;
    };
    const Case cases[] = {
        {"pause", "Y", "N", "S"},
        {"verify bar and pause", "Y", "Y", "S"},
        {"printer prompt, pause off", "N", "N", "P"},
    };
    // The printer is a FIFO that nobody reads: not ready at the first match,
    // which the prompt must find drawn.
    constexpr int kMatches = 40;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempWorkDir dir;
        VariedRecords varied(7);
        std::vector<UserRecord> records;
        for (int k = 0; k < kMatches; ++k) records.push_back(varied.next());
        ProgramState state = test::sampleState();
        state.pauseOption = c.pause;
        state.verifyOption = c.verify;
        state.reportDestination = c.destination;
        const std::vector<Seen> reference = drawingEveryMatch(records, state);

        KeyWaitConsole console;
        prepareScreen(console, state);
        int waits = 0;
        console.onKeyWait = [&] {
            ++waits;
            // The form's rows; below them the bar or the prompt stands.
            const Seen now = seen(console);
            const Seen& expected = reference[static_cast<std::size_t>(state.matchCount)];
            const auto formRows = [](const Seen& s) {
                return std::vector<Cell>(s.cells.begin() + kCols, s.cells.begin() + 20 * kCols);
            };
            ASSERT_EQ(formRows(now), formRows(expected))
                << "match " << state.matchCount << ": " << firstDifference(now, expected);
        };
        const bool printer = std::string(c.destination) == "P";
        if (printer) {
            ASSERT_EQ(::mkfifo("LPT1", 0644), 0);
            console.type("c\r");
        }
        const bool pause = std::string(c.pause) == "Y";
        const bool bar = std::string(c.verify) == "Y";
        VerifyBar verifyBar = [](const UserRecord&, ProgramState&, Console& barConsole) { barConsole.readKey(); };
        ReportDispatcher dispatcher(state, console, verifyBar);
        dispatcher.scanStarted();
        for (int k = 1; k <= kMatches && state.lastKey != "\x1b"; ++k) {
            if (pause) console.type(bar ? "qk" : "k");
            state.matchCount = k;
            state.userNumber = 3 * k - 2;
            dispatcher.recordMatched(records[static_cast<std::size_t>(k - 1)]);
        }
        dispatcher.scanEnded();
        if (printer) {
            EXPECT_EQ(state.lastKey, "\x1b") << "the search ends at the printer";
        }
        // The prompt waits for "c" and ENTER.
        EXPECT_EQ(waits, printer ? 2 : (bar ? 2 : 1) * kMatches);
        EXPECT_EQ(console.keysLeft(), 0u);
    }
}

}  // namespace
}  // namespace brelquin
