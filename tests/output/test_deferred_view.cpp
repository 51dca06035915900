// A scan with the display on and the pause off leaves most forms undrawn:
// whenever the screen can be seen (a frame, a key wait, the verify bar, the
// printer prompt, the pause, the end) it must be exactly what drawing every
// match gives, traces of longer earlier values included.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "console/scripted_console.h"
#include "output/dispatch.h"
#include "output/record_view.h"
#include "output/sample_record.h"
#include "output/seen_screen.h"
#include "support/test_support.h"

namespace brelquin {
namespace {

// Records whose values change length everywhere on the form: texts from
// empty to an over-long length byte, numbers from one digit to the widest
// (and on either side of each power of ten), flags off, on and odd. Quiet
// records are blank and zero but for one such value now and then, so that
// a value that reaches further stands alone among forms that reach nowhere.
class VariedRecords {
public:
    explicit VariedRecords(unsigned seed, bool quiet = false) : rng_(seed), quiet_(quiet) {}

    UserRecord next() {
        UserRecord r = quiet_ ? UserRecord{} : test::sampleRecord();
        std::vector<std::function<void()>> values;
        for (const PStringField f : {field::logonName, field::location, field::password, field::lastLogon, field::phone,
                                     field::birthdate, field::firstLogon, field::lastNewFileCheck}) {
            values.push_back([&r, f, this] {
                std::string text(pick<std::size_t>({0, 1, f.capacity / 2, f.capacity - 1, f.capacity}), ' ');
                for (char& c : text) c = static_cast<char>('A' + rng_() % 26);
                setPString(r, f, text);
                if (rng_() % 8 == 0) setPStringLength(r, f, static_cast<std::uint8_t>(f.capacity + 3));
            });
        }
        for (const std::size_t at : {field::securityLevel, field::timesOn, field::timeLeft, field::lastMsgConf,
                                     field::fileArea, field::protocol}) {
            values.push_back([&r, at, this] {
                setInt16(r, at, pick<std::int16_t>({0, 7, -7, 9, 10, -10, 99, 100, 999, -1000, 1234, -1234, 9999, 10000,
                                                    -9999, -10000, 32767, -32768}));
            });
        }
        for (const std::size_t at : {field::uploads, field::downloads, field::uploadKTotal, field::downloadKTotal,
                                     field::downloadBytesToday, field::subscription}) {
            values.push_back([&r, at, this] {
                setInt32(r, at, pick<std::int32_t>({0, 1, -1, 45, 65535, 65536, -65536, -65537, 99999, 100000,
                                                    -100000, -100001, 123456, 999999, 1000000, -1000000, 9999999,
                                                    10000000, 2147483647, -2147483647 - 1}));
            });
        }
        for (const std::size_t at : {field::lineLength, field::pageLength, field::timesOnToday, field::passwordFailures,
                                     field::downloadsToday, field::colorSetting, field::purgeOk, field::improperLogoff,
                                     field::morePrompt, field::expertMode, field::lockedOut, field::markedDelete}) {
            values.push_back([&r, at, this] { setByte(r, at, pick<std::uint8_t>({0, 1, 9, 10, 80, 99, 100, 255})); });
        }
        if (!quiet_) {
            for (const auto& value : values) value();
        } else if (rng_() % 3 == 0) {
            values[rng_() % values.size()]();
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
    bool quiet_;
};

using test::firstDifference;
using test::prepareRecordScreen;
using test::Seen;
using test::seen;


enum class Numbering { rising, fromBelowZero, backAndForth };

// The user number of the k-th match (from 0).
std::int32_t userNumberOf(std::size_t k, Numbering numbering) {
    const auto n = static_cast<std::int32_t>(k);
    switch (numbering) {
        case Numbering::rising: return 3 * n + 1;
        case Numbering::fromBelowZero: return n - 595;
        case Numbering::backAndForth: break;
    }
    return (n * 7919) % 2001 - 1000;
}

// The screen after each match when every match is drawn: reference[k] is the
// screen once k matches were shown.
std::vector<Seen> drawingEveryMatch(const std::vector<UserRecord>& records, ProgramState state,
                                   Numbering numbering = Numbering::rising) {
    ScriptedConsole console;
    prepareRecordScreen(console, state);
    std::vector<Seen> reference{seen(console)};
    for (std::size_t k = 0; k < records.size(); ++k) {
        state.matchCount = static_cast<std::int32_t>(k + 1);
        state.userNumber = userNumberOf(k, numbering);
        showRecordView(records[k], state, console);
        reference.push_back(seen(console));
    }
    return reference;
}

TEST(DeferredRecordView, WhatCanBeSeenIsWhatDrawingEveryMatchGives) {
    // Looks after some matches only, after every match, and only at the end;
    // the records stay where they are, or stand in a block that is read
    // again (as the reader's) once the view was told to keep its copy.
    // The user numbers rise as in a scan, or (as no scan gives them, but
    // the view must not depend on it) rise from below zero, or jump back and
    // forth across it.
    struct Case {
        const char* what;
        unsigned lookOneIn;
        std::size_t blockRecords;  // 0: the records stay
        bool quiet = false;
        Numbering numbering = Numbering::rising;
    };
    const Case cases[] = {
        {"looks now and then", 7, 0},
        {"looks at every match", 1, 0},
        {"looks only at the end", 0, 0},
        {"looks now and then, records in a block of 5", 7, 5},
        {"looks only at the end, records in a block of 32", 0, 32},
        {"quiet records, looks only at the end", 0, 0, true},
        {"quiet records, looks now and then, records in a block of 32", 29, 32, true},
        {"quiet records, looks only at the end, user numbers rising from below zero", 0, 0, true, Numbering::fromBelowZero},
        {"looks only at the end, user numbers not rising", 0, 0, false, Numbering::backAndForth},
        {"looks now and then, records in a block of 32, user numbers not rising", 7, 32, false,
         Numbering::backAndForth}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VariedRecords varied(2026, c.quiet);
        std::vector<UserRecord> records;
        for (int k = 0; k < 600; ++k) records.push_back(varied.next());
        ProgramState state = test::sampleState();
        state.pauseOption = "N";
        const std::vector<Seen> reference = drawingEveryMatch(records, state, c.numbering);

        ScriptedConsole console;
        prepareRecordScreen(console, state);
        {
            DeferredRecordView view(state);
            std::vector<UserRecord> block(c.blockRecords);
            for (std::size_t k = 0; k < records.size(); ++k) {
                state.matchCount = static_cast<std::int32_t>(k + 1);
                state.userNumber = userNumberOf(k, c.numbering);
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

// One value at a time, on either side of where it starts to reach further
// than the cells every form writes: the widest value first, then the value
// under test, then the narrowest until the end, each among forms that
// reach nowhere. Drawing every match leaves the value under test over the
// widest one's tail; a view that misses it shows the widest one's instead.
TEST(DeferredRecordView, AValueJustLongEnoughLeavesItsTrace) {
    struct Field {
        const char* what;
        std::function<void(UserRecord&, long long)> set;
        long long widest;
        std::vector<long long> values;
    };
    const auto int16At = [](std::size_t at) {
        return [at](UserRecord& r, long long v) { setInt16(r, at, static_cast<std::int16_t>(v)); };
    };
    const auto int32At = [](std::size_t at) {
        return [at](UserRecord& r, long long v) { setInt32(r, at, static_cast<std::int32_t>(v)); };
    };
    const auto byteAt = [](std::size_t at) {
        return [at](UserRecord& r, long long v) { setByte(r, at, static_cast<std::uint8_t>(v)); };
    };
    const auto textOf = [](PStringField f) {
        return [f](UserRecord& r, long long n) {
            setPString(r, f, std::string(std::min<std::size_t>(static_cast<std::size_t>(n), f.capacity), 'T'));
            setPStringLength(r, f, static_cast<std::uint8_t>(n));
        };
    };
    const std::vector<long long> int16s = {10, -10, 100, -100, 1000, -1000, 10000, -10000, 32767, -32768};
    const std::vector<long long> int32s = {100,     -100,     10000,     -10000,     65535,      65536,
                                           -65536,  -65537,   100000,    -100000,    1000000,    -1000000,
                                           1 << 24, -(1 << 24), 1000000000, -1000000000, 2147483647, -2147483648LL};
    const std::vector<long long> bytes = {10, 100, 255};
    std::vector<Field> fields;
    for (const auto& [what, at] : std::initializer_list<std::pair<const char*, std::size_t>>{
             {"security level", field::securityLevel},
             {"times on", field::timesOn},
             {"time left", field::timeLeft},
             {"last message conference", field::lastMsgConf},
             {"file area", field::fileArea},
             {"protocol", field::protocol}}) {
        fields.push_back({what, int16At(at), -32768, int16s});
    }
    for (const auto& [what, at] : std::initializer_list<std::pair<const char*, std::size_t>>{
             {"uploads", field::uploads},
             {"downloads", field::downloads},
             {"upload K", field::uploadKTotal},
             {"download K", field::downloadKTotal},
             {"bytes today", field::downloadBytesToday}}) {
        fields.push_back({what, int32At(at), -2147483648LL, int32s});
    }
    for (const auto& [what, at] : std::initializer_list<std::pair<const char*, std::size_t>>{
             {"line length", field::lineLength},
             {"page length", field::pageLength},
             {"times on today", field::timesOnToday},
             {"password failures", field::passwordFailures},
             {"downloads today", field::downloadsToday},
             {"colour", field::colorSetting}}) {
        fields.push_back({what, byteAt(at), 255, bytes});
    }
    for (const auto& [what, f] : std::initializer_list<std::pair<const char*, PStringField>>{
             {"first log-on", field::firstLogon},
             {"last log-on", field::lastLogon},
             {"phone", field::phone},
             {"last new file check", field::lastNewFileCheck}}) {
        std::vector<long long> lengths;
        for (std::size_t n = 1; n <= f.capacity + 1; ++n) lengths.push_back(static_cast<long long>(n));
        fields.push_back({what, textOf(f), static_cast<long long>(f.capacity), lengths});
    }

    // Thirty forms: the widest at the sixth, the value under test at the
    // sixteenth, so both stand among others on either side.
    constexpr std::size_t kForms = 30;
    for (const Numbering numbering : {Numbering::rising, Numbering::backAndForth}) {
        for (const Field& f : fields) {
            for (const long long value : f.values) {
                SCOPED_TRACE(std::string(f.what) + " " + std::to_string(value) +
                             (numbering == Numbering::rising ? "" : ", user numbers not rising"));
                std::vector<UserRecord> records(kForms);
                f.set(records[5], f.widest);
                f.set(records[15], value);
                ProgramState state = test::sampleState();
                state.pauseOption = "N";
                const Seen expected = drawingEveryMatch(records, state, numbering).back();
                ScriptedConsole console;
                prepareRecordScreen(console, state);
                {
                    DeferredRecordView view(state);
                    for (std::size_t k = 0; k < records.size(); ++k) {
                        state.matchCount = static_cast<std::int32_t>(k + 1);
                        state.userNumber = userNumberOf(k, numbering);
                        view.show(records[k], console);
                    }
                    const Seen atTheEnd = seen(console);
                    ASSERT_EQ(atTheEnd, expected) << firstDifference(atTheEnd, expected);
                }
            }
        }
    }
}

// However many forms go undrawn, a long value in any one of them, with
// none as long after it, stays under the form drawn at the end: at the
// first form, where the list of forms not drawn fills, and just after.
TEST(DeferredRecordView, ALongValueAnywhereInALongRunStays) {
    for (const std::size_t at : {0, 127, 255, 256, 511, 599}) {
        SCOPED_TRACE("the long value in form " + std::to_string(at + 1));
        std::vector<UserRecord> records(600);
        setPString(records[at], field::phone, "404-555-1234");
        ProgramState state = test::sampleState();
        state.pauseOption = "N";
        const Seen expected = drawingEveryMatch(records, state).back();
        ScriptedConsole console;
        prepareRecordScreen(console, state);
        {
            DeferredRecordView view(state);
            for (std::size_t k = 0; k < records.size(); ++k) {
                state.matchCount = static_cast<std::int32_t>(k + 1);
                state.userNumber = userNumberOf(k, Numbering::rising);
                view.show(records[k], console);
            }
            const Seen atTheEnd = seen(console);
            ASSERT_EQ(atTheEnd, expected) << firstDifference(atTheEnd, expected);
        }
    }
}

// The user number and the match count are not in the record. In a scan
// both only rise, so an older form never reaches further there; but a view
// that counted on that when they do not rise, or rise from below zero
// (wider again the further back), would lose an older form's trace.
TEST(DeferredRecordView, TheUserNumberAndTheMatchCountLeaveTheirTraces) {
    struct Case {
        const char* what;
        std::vector<std::int32_t> userNumbers;
        std::vector<std::int32_t> matchCounts;
        bool looksAtTheFirst = false;  // the first form drawn on its own
    };
    std::vector<std::int32_t> oneToTwenty;
    for (std::int32_t n = 1; n <= 20; ++n) oneToTwenty.push_back(n);
    // From the widest straight to the narrowest, so that no form between
    // writes over the wider ones' tails; the widest is drawn at once, and
    // the next form's tail must then stand over it.
    std::vector<std::int32_t> fromBelowZero = {-999999, -123456};
    for (std::int32_t n = -6; n <= 11; ++n) fromBelowZero.push_back(n);
    std::vector<std::int32_t> fallingBack = {123456};
    for (std::int32_t n = 1; n <= 19; ++n) fallingBack.push_back(n);
    std::vector<std::int32_t> fallingAtTheEnd;
    for (std::int32_t n = 1; n <= 18; ++n) fallingAtTheEnd.push_back(n);
    fallingAtTheEnd.push_back(123456);
    fallingAtTheEnd.push_back(7);
    const Case cases[] = {
        {"user numbers rising from below zero", fromBelowZero, oneToTwenty, true},
        {"match counts rising from below zero", oneToTwenty, fromBelowZero, true},
        {"user numbers falling back", fallingBack, oneToTwenty},
        {"match counts falling back", oneToTwenty, fallingBack},
        {"user numbers falling back at the last", fallingAtTheEnd, oneToTwenty},
        {"match counts falling back at the last", oneToTwenty, fallingAtTheEnd},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProgramState state = test::sampleState();
        state.pauseOption = "N";
        const UserRecord record;
        ScriptedConsole everyMatch;
        prepareRecordScreen(everyMatch, state);
        ScriptedConsole console;
        prepareRecordScreen(console, state);
        {
            DeferredRecordView view(state);
            for (std::size_t k = 0; k < c.userNumbers.size(); ++k) {
                state.userNumber = c.userNumbers[k];
                state.matchCount = c.matchCounts[k];
                showRecordView(record, state, everyMatch);
                view.show(record, console);
                if (k == 0 && c.looksAtTheFirst) seen(console);
            }
            const Seen atTheEnd = seen(console);
            const Seen expected = seen(everyMatch);
            ASSERT_EQ(atTheEnd, expected) << firstDifference(atTheEnd, expected);
        }
    }
}

// Forms are kept, not drawn: with matches one after the other, far fewer
// forms are drawn than there are matches.
TEST(DeferredRecordView, FormsNobodySeesAreNotDrawn) {
    ProgramState state = test::sampleState();
    ScriptedConsole console;
    prepareRecordScreen(console, state);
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
    prepareRecordScreen(drawnOnce, once);
    const std::uint64_t oneForm = [&] {
        const std::uint64_t start = drawnOnce.screen().generation();
        showRecordView(last, once, drawnOnce);
        return drawnOnce.screen().generation() - start;
    }();
    EXPECT_LE(console.screen().generation() - before, 2 * oneForm);
    EXPECT_EQ(console.screen().rowText(20).substr(49), "User Record Matches : 1000 " + std::string(4, ' '));
}

// A console that counts how often the presenter is asked whether a frame
// is due.
class FrameAskingConsole : public ScriptedConsole {
public:
    int asked = 0;

protected:
    void outputWritten() override { ++asked; }
};

// Forms that are not drawn still ask for frames: a long run of matches
// every so often, so that frames keep going out; a match after a gap at
// once, so that a lone match shows as soon as a frame is due.
TEST(DeferredRecordView, UndrawnFormsStillAskForFrames) {
    struct Case {
        const char* what;
        int matches;
        int userNumberStep;
        int leastAsked;
    };
    const Case cases[] = {{"1000 matches one after the other", 1000, 1, 1000 / 256},
                          {"20 matches, each after a gap", 20, 5, 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProgramState state = test::sampleState();
        FrameAskingConsole console;
        prepareRecordScreen(console, state);
        console.asked = 0;
        const UserRecord record = test::sampleRecord();
        DeferredRecordView view(state);
        for (int k = 1; k <= c.matches; ++k) {
            state.matchCount = k;
            state.userNumber = k * c.userNumberStep;
            view.show(record, console);
        }
        EXPECT_GE(console.asked, c.leastAsked);
    }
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
        prepareRecordScreen(console, state);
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
