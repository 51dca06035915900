#include "output/record_view.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <string>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "console/numbers.h"
#include "state/colors.h"

namespace brelquin {

namespace {

constexpr std::string_view kStatusLabel = "Searching VEDMORA.DAT by: ";
constexpr std::string_view kDisplayOffNotice =
    "The DISPLAY is Turned OFF but the PAUSE is ON - You'll have to press a Key";

// Writes text from (row, col) but never past column 80, so a value too wide
// for its place is cut there instead of wrapping onto the row below (which
// would put it on a separator line that is never drawn again).
void writeAt(Console& console, int row, int col, std::string_view text) {
    const std::size_t room = static_cast<std::size_t>(kCols - col + 1);
    console.locate(row, col);
    console.print(text.substr(0, room), false);
}

// An item: the label and directly after it the value from (row, col), both
// cut at column 80, then a line end.
void item(Console& console, int row, int col, std::string_view label, std::string_view value) {
    writeAt(console, row, col, label);
    const int valueCol = col + static_cast<int>(label.size());
    if (valueCol <= kCols) {
        console.print(value.substr(0, static_cast<std::size_t>(kCols - valueCol + 1)), false);
    }
    console.lineEnd();
}

void blanks(Console& console, int row, int col, int count) {
    static constexpr std::string_view kBlanks =
        "                                                                                ";
    writeAt(console, row, col, kBlanks.substr(0, static_cast<std::size_t>(count)));
}

struct Run {
    int row;
    int col;
    int count;
};

constexpr Run kBlankingRuns[] = {
    {5, 14, 26},  {5, 54, 26},  {6, 14, 26},  {6, 56, 14}, {7, 55, 6},   {8, 14, 31}, {8, 56, 5},
    {10, 14, 26}, {10, 55, 5},  {11, 14, 10}, {11, 30, 5}, {11, 56, 10}, {11, 71, 4}, {13, 14, 10},
    {13, 37, 6},  {14, 14, 10}, {14, 37, 6},  {14, 56, 4}, {14, 70, 9},  {16, 14, 3}, {16, 37, 3},
    {16, 67, 3},  {18, 13, 4},  {18, 31, 4},  {18, 49, 4}, {18, 60, 4},  {18, 71, 4}, {20, 20, 20},
};

// The runs are in row order: a row's runs stand together.
void blankRow(Console& console, int row) {
    for (const Run& run : kBlankingRuns) {
        if (run.row == row) {
            blanks(console, run.row, run.col, run.count);
        } else if (run.row > row) {
            break;
        }
    }
}

// What an item of the form shows after its label.
enum class Shown : std::uint8_t {
    nothing,
    userNumber,  // the record's place in the file
    matchCount,
    text,    // a PString's text
    masked,  // the password as asterisks
    int16,
    uint8,
    int32,
    yesNo,
    onOff,
    subscription,
};

struct FormItem {
    int row;
    int col;
    std::string_view label;
    Shown shown = Shown::nothing;
    std::size_t at = 0;       // the field's offset (numbers and flags)
    PStringField text{0, 0};  // the field (texts)
};

// The form, in writing order. Each row's blanking runs are written before
// its first item; "Transfer" on row 10 is written after the two other items.
constexpr FormItem kForm[] = {
    {3, 1, "User Number:", Shown::userNumber},
    {3, 22, "First Log-on: ", Shown::text, 0, field::firstLogon},
    {3, 49, "Last Log-on: ", Shown::text, 0, field::lastLogon},
    {5, 1, "Log-On Name: ", Shown::text, 0, field::logonName},
    {5, 40, "Security Level:", Shown::int16, field::securityLevel},
    {6, 1, "Password   : ", Shown::masked, 0, field::password},
    {6, 45, "Birthdate: ", Shown::text, 0, field::birthdate},
    {7, 1, "Phone #    : ", Shown::text, 0, field::phone},
    {7, 37, "Password Failures:", Shown::uint8, field::passwordFailures},
    {8, 1, "Location   : ", Shown::text, 0, field::location},
    {8, 46, "Times on:", Shown::int16, field::timesOn},
    {10, 1, "Time Left  :", Shown::int16, field::timeLeft},
    {10, 40, "Times on Today:", Shown::uint8, field::timesOnToday},
    {10, 19, "Transfer"},
    {11, 1, "> File Area:", Shown::int16, field::fileArea},
    {11, 19, "Protocol #:", Shown::int16, field::protocol},
    {11, 40, "Last Msg. Conf:", Shown::int16, field::lastMsgConf},
    {11, 61, "Purge OK: ", Shown::yesNo, field::purgeOk},
    {13, 1, "Uploads    :", Shown::int32, field::uploads},
    {13, 19, "for a Total K of:", Shown::int32, field::uploadKTotal},
    {13, 44, "Last New File Check: ", Shown::text, 0, field::lastNewFileCheck},
    {14, 1, "Downloads  :", Shown::int32, field::downloads},
    {14, 19, "for a Total K of:", Shown::int32, field::downloadKTotal},
    {14, 44, "D/l's Today:", Shown::uint8, field::downloadsToday},
    {14, 61, "in Bytes:", Shown::int32, field::downloadBytesToday},
    {16, 1, "Locked Out : ", Shown::yesNo, field::lockedOut},
    {16, 19, "Marked to Delete: ", Shown::yesNo, field::markedDelete},
    {16, 44, "Improper Last Log-Off: ", Shown::yesNo, field::improperLogoff},
    {18, 1, "Line Length:", Shown::uint8, field::lineLength},
    {18, 19, "Page Length:", Shown::uint8, field::pageLength},
    {18, 36, "More Prompt: ", Shown::onOff, field::morePrompt},
    {18, 53, "Xpert: ", Shown::onOff, field::expertMode},
    {18, 65, "Color:", Shown::uint8, field::colorSetting},
    {20, 1, "Subscription Field: ", Shown::subscription},
    {20, 50, "User Record Matches :", Shown::matchCount},
};
constexpr std::size_t kFormItems = sizeof kForm / sizeof kForm[0];

inline long long numberOf(const FormItem& item, const UserRecord& r, std::int32_t userNumber, std::int32_t matchCount) {
    switch (item.shown) {
        case Shown::userNumber: return userNumber;
        case Shown::matchCount: return matchCount;
        case Shown::int16: return readInt16(r, item.at);
        case Shown::uint8: return readUint8(r, item.at);
        case Shown::int32: return readInt32(r, item.at);
        default: return 0;
    }
}

// Where a value that is not a view into the record is made.
struct ValueSpace {
    std::string words;
    char number[kNumberCharsMax];
};

// The item's value as written.
std::string_view valueOf(const FormItem& item, const UserRecord& r, std::int32_t userNumber, std::int32_t matchCount,
                         ValueSpace& space) {
    switch (item.shown) {
        case Shown::nothing: return {};
        case Shown::text: return pstringView(r, item.text);
        case Shown::masked: return space.words = maskedPasswordText(pstringView(r, item.text));
        case Shown::yesNo: return space.words = yesNoText(readFlag(r, item.at));
        case Shown::onOff: return space.words = onOffText(readFlag(r, item.at));
        case Shown::subscription: return space.words = subscriptionText(subscription(r));
        default:
            return {space.number, numberChars(numberOf(item, r, userNumber, matchCount), space.number)};
    }
}

// The digits of a magnitude, without a loop: a few comparisons.
inline int digitsOf(unsigned long long m) {
    constexpr unsigned long long kPowers[] = {10ULL,         100ULL,         1000ULL,         10000ULL,
                                              100000ULL,     1000000ULL,     10000000ULL,     100000000ULL,
                                              1000000000ULL, 10000000000ULL, 100000000000ULL, 1000000000000ULL};
    int digits = 1;
    for (const unsigned long long power : kPowers) digits += m >= power ? 1 : 0;
    return digits;
}

// How many characters the value has, without making its text (numberText:
// a sign position, the digits, one blank).
inline int widthOf(const FormItem& item, const UserRecord& r, std::int32_t userNumber, std::int32_t matchCount) {
    switch (item.shown) {
        case Shown::nothing: return 0;
        case Shown::text:
        case Shown::masked: return static_cast<int>(pstringView(r, item.text).size());
        case Shown::yesNo: return readFlag(r, item.at) ? 3 : 2;
        case Shown::onOff: return readFlag(r, item.at) ? 2 : 3;
        case Shown::subscription: return subscription(r) >= 1 ? 6 : 8;
        default: {
            const long long n = numberOf(item, r, userNumber, matchCount);
            return digitsOf(n < 0 ? 0ULL - static_cast<unsigned long long>(n) : static_cast<unsigned long long>(n)) + 2;
        }
    }
}

// The narrowest and the widest value an item can show.
constexpr int narrowest(const FormItem& item) {
    switch (item.shown) {
        case Shown::nothing:
        case Shown::text:
        case Shown::masked: return 0;
        case Shown::yesNo:
        case Shown::onOff: return 2;
        case Shown::subscription: return 6;
        default: return 3;
    }
}
constexpr int widest(const FormItem& item) {
    switch (item.shown) {
        case Shown::nothing: return 0;
        case Shown::text:
        case Shown::masked: return static_cast<int>(item.text.capacity);
        case Shown::yesNo:
        case Shown::onOff: return 3;
        case Shown::subscription: return 8;
        case Shown::uint8: return 5;  // " 255 "
        case Shown::int16: return 7;  // "-32768 "
        default: return 13;           // "-2147483648 " and any counter
    }
}

constexpr int valueColumn(const FormItem& item) { return item.col + static_cast<int>(item.label.size()); }

// The cells every drawing of the form writes, whatever the record: the
// blanking runs, the labels and the narrowest values. Whatever else a
// drawing writes (the rest of a longer value) stays on the screen until a
// later drawing writes that cell again.
struct AlwaysWritten {
    bool cell[kRows + 1][kCols + 1] = {};
    constexpr AlwaysWritten() {
        for (const Run& run : kBlankingRuns) {
            for (int c = run.col; c < run.col + run.count && c <= kCols; ++c) cell[run.row][c] = true;
        }
        for (const FormItem& item : kForm) {
            const int end = valueColumn(item) + narrowest(item);
            for (int c = item.col; c < end && c <= kCols; ++c) cell[item.row][c] = true;
        }
    }
};

// For each item, the offset into its value of the first cell that only
// some drawings write, or -1 when it has none.
struct OpenCells {
    int first[kFormItems] = {};
    constexpr OpenCells() {
        const AlwaysWritten always;
        for (std::size_t i = 0; i < kFormItems; ++i) {
            const FormItem& item = kForm[i];
            first[i] = -1;
            for (int k = narrowest(item); k < widest(item) && valueColumn(item) + k <= kCols; ++k) {
                if (!always.cell[item.row][valueColumn(item) + k]) {
                    first[i] = k;
                    break;
                }
            }
        }
    }
};
constexpr OpenCells kOpenCells;

// The items that have open cells, in writing order; the n-th is the n-th
// slot of the traces' reach.
struct OpenItems {
    std::size_t item[kFormItems] = {};
    std::size_t count = 0;
    constexpr OpenItems() {
        for (std::size_t i = 0; i < kFormItems; ++i) {
            if (kOpenCells.first[i] >= 0) item[count++] = i;
        }
    }
};
constexpr OpenItems kOpen;
constexpr std::size_t kSlots = 16;
static_assert(kOpen.count <= kSlots, "a slot for each item with open cells");

// The kinds whose key is the width itself: texts, the masked password, and
// the words (a flag's or the subscription's). Numbers are keyed by their
// magnitude.
constexpr bool keyedByWidth(Shown shown) {
    return shown == Shown::text || shown == Shown::masked || shown == Shown::yesNo || shown == Shown::onOff ||
           shown == Shown::subscription;
}

inline std::uint64_t magnitude(long long n) {
    return n < 0 ? 0ULL - static_cast<unsigned long long>(n) : static_cast<unsigned long long>(n);
}

// The key of the value in a slot: its width, or a number's magnitude. A
// value of a larger key is never narrower. Read where the slot's field
// stands, known when compiled: a load or two and no table.
template <std::size_t Slot>
inline std::uint64_t keyOf(const UserRecord& r, std::int32_t userNumber, std::int32_t matchCount) {
    constexpr FormItem item = kForm[kOpen.item[Slot]];
    if constexpr (keyedByWidth(item.shown)) {
        return static_cast<std::uint64_t>(widthOf(item, r, userNumber, matchCount));
    } else {
        return magnitude(numberOf(item, r, userNumber, matchCount));
    }
}

// The smallest key whose value is wider than `width`: a width one more; a
// number (the sign position, the digits, a blank) with width - 1 digits.
constexpr std::uint64_t kPowersOfTen[] = {1ULL,
                                          10ULL,
                                          100ULL,
                                          1000ULL,
                                          10000ULL,
                                          100000ULL,
                                          1000000ULL,
                                          10000000ULL,
                                          100000000ULL,
                                          1000000000ULL,
                                          10000000000ULL,
                                          100000000000ULL,
                                          1000000000000ULL,
                                          10000000000000ULL,
                                          100000000000000ULL};
constexpr std::uint64_t leastKeyWiderThan(Shown shown, int width) {
    if (keyedByWidth(shown)) return static_cast<std::uint64_t>(width + 1);
    if (width - 1 <= 1) return 0;
    return kPowersOfTen[width - 2];
}

// Per slot, while the forms not drawn are gone through from the latest
// back: the cells of the item's value settled so far (those before its
// first open cell are written by every drawing), and the least key that
// reaches past them.
struct Reach {
    int settled[kSlots] = {};
    std::uint64_t least[kSlots] = {};
    constexpr Reach() {
        for (std::size_t slot = 0; slot < kOpen.count; ++slot) {
            const std::size_t i = kOpen.item[slot];
            settled[slot] = kOpenCells.first[i];
            least[slot] = leastKeyWiderThan(kForm[i].shown, settled[slot]);
        }
    }
};
constexpr Reach kUnsettled;

// A quick look at each form first. Every slot's key is a byte (a text's
// length, a small number) or an integer, in the record (at a place known
// when compiled) or beside it (the user number and the match count). The
// keys in the record lie in a few 16-byte windows of it, those beside it in
// one more; one comparison of vectors per window tells whether any key can
// reach past its slot's settled cells, and only then are the slots gone
// through one by one. A slot whose key is neither (a word) is always gone
// through one by one.
using Bytes16 = std::uint8_t __attribute__((vector_size(16)));
using Int16s = std::int16_t __attribute__((vector_size(16)));
using Int32s = std::int32_t __attribute__((vector_size(16)));
constexpr std::size_t kWindowSize = 16;

enum class Lanes : std::uint8_t { none, bytes, int16s, int32s };
constexpr std::size_t kLaneKinds = 4;
constexpr std::size_t laneSize(Lanes lanes) {
    return lanes == Lanes::int32s ? 4 : lanes == Lanes::int16s ? 2 : 1;
}

// Where a slot's key stands: its offset in the record, or beside it.
struct KeyField {
    Lanes lanes = Lanes::none;
    bool beside = false;  // the user number (lane 0) or the match count (lane 1)
    std::size_t at = 0;
};

constexpr KeyField keyField(const FormItem& item) {
    switch (item.shown) {
        case Shown::userNumber: return {Lanes::int32s, true, 0};
        case Shown::matchCount: return {Lanes::int32s, true, 1};
        default: break;
    }
    // The vectors hold the record's integers as the file does only on a
    // little-endian machine.
    if (std::endian::native != std::endian::little) return {};
    switch (item.shown) {
        case Shown::text:
        case Shown::masked: return {Lanes::bytes, false, item.text.offset};
        case Shown::uint8: return {Lanes::bytes, false, item.at};
        case Shown::int16: return {Lanes::int16s, false, item.at};
        case Shown::int32: return {Lanes::int32s, false, item.at};
        default: return {};
    }
}

constexpr KeyField slotKey(std::size_t slot) { return keyField(kForm[kOpen.item[slot]]); }

// The windows: each key in the record goes in the first window that holds
// it whole at a lane of its size, else in a new window starting at it
// (moved back where it would end past the record). The last window holds
// the keys beside the record.
struct Windows {
    std::size_t at[kSlots + 1] = {};
    bool uses[kSlots + 1][kLaneKinds] = {};  // the kinds of lanes a window's keys use
    std::size_t count = 0;
    std::size_t beside = 0;  // the window of the keys beside the record
    bool quick[kSlots] = {};
    std::size_t windowOf[kSlots] = {};
    std::size_t laneOf[kSlots] = {};
    constexpr Windows() {
        bool placed[kSlots] = {};
        for (std::size_t round = 0; round < kOpen.count; ++round) {
            // The keys in the record in the order they stand in it.
            std::size_t slot = kSlots;
            for (std::size_t s = 0; s < kOpen.count; ++s) {
                const KeyField f = slotKey(s);
                if (!placed[s] && f.lanes != Lanes::none && !f.beside && (slot == kSlots || f.at < slotKey(slot).at)) {
                    slot = s;
                }
            }
            if (slot == kSlots) break;
            placed[slot] = true;
            const KeyField f = slotKey(slot);
            const std::size_t size = laneSize(f.lanes);
            std::size_t w = 0;
            while (w < count && !(at[w] <= f.at && f.at + size <= at[w] + kWindowSize && (f.at - at[w]) % size == 0)) {
                ++w;
            }
            if (w == count) {
                const std::size_t past = f.at + kWindowSize > kRecordSize ? f.at + kWindowSize - kRecordSize : 0;
                at[count++] = f.at - (past + size - 1) / size * size;
            }
            place(slot, w, (f.at - at[w]) / size, f.lanes);
        }
        beside = count++;
        for (std::size_t s = 0; s < kOpen.count; ++s) {
            if (slotKey(s).beside) place(s, beside, slotKey(s).at, slotKey(s).lanes);
        }
    }
    constexpr void place(std::size_t slot, std::size_t window, std::size_t lane, Lanes lanes) {
        uses[window][static_cast<std::size_t>(lanes)] = true;
        quick[slot] = true;
        windowOf[slot] = window;
        laneOf[slot] = lane;
    }
};
constexpr Windows kWindows;
static_assert([] {
    for (std::size_t w = 0; w < kWindows.beside; ++w) {
        if (kWindows.at[w] + kWindowSize > kRecordSize) return false;
    }
    return true;
}(), "every window lies within the record");

// Per window, the limits of its lanes: a byte reaches past its slot's
// settled cells when it is above its limit, an integer (keyed by its
// magnitude) when it is above its upper or below its lower limit. As made,
// no key passes them; a lane no slot uses stays so.
struct ByteAndInt16Limits {
    Bytes16 bytesAbove[kSlots + 1];
    Int16s int16sAbove[kSlots + 1];
    Int16s int16sBelow[kSlots + 1];
    ByteAndInt16Limits() {
        for (std::size_t w = 0; w < kWindows.count; ++w) {
            bytesAbove[w] = Bytes16{} + 0xFF;
            int16sAbove[w] = Int16s{} + std::numeric_limits<std::int16_t>::max();
            int16sBelow[w] = Int16s{} + std::numeric_limits<std::int16_t>::min();
        }
    }
};
struct Limits : ByteAndInt16Limits {
    Int32s int32sAbove[kSlots + 1];
    Int32s int32sBelow[kSlots + 1];
    Limits() {
        for (std::size_t w = 0; w < kWindows.count; ++w) {
            int32sAbove[w] = Int32s{} + std::numeric_limits<std::int32_t>::max();
            int32sBelow[w] = Int32s{} + std::numeric_limits<std::int32_t>::min();
        }
    }
};

template <class Vector, class Lane>
void setLane(Vector& v, std::size_t lane, Lane value) {
    std::memcpy(reinterpret_cast<unsigned char*>(&v) + lane * sizeof value, &value, sizeof value);
}

template <class Lane, class Vector>
Lane laneOf(const Vector& v, std::size_t lane) {
    Lane value;
    std::memcpy(&value, reinterpret_cast<const unsigned char*>(&v) + lane * sizeof value, sizeof value);
    return value;
}

template <class Lane>
Lane clampedTo(long long value) {
    return static_cast<Lane>(
        std::clamp<long long>(value, std::numeric_limits<Lane>::min(), std::numeric_limits<Lane>::max()));
}

// The limits of a slot's lane, from what is settled of it.
void setLimits(Limits& limits, std::size_t slot, const Reach& reach) {
    const FormItem& item = kForm[kOpen.item[slot]];
    const std::size_t w = kWindows.windowOf[slot];
    const std::size_t lane = kWindows.laneOf[slot];
    // A number reaches from the least key on (at least ten: a number's
    // settled cells are never fewer than its narrowest, three); a text's
    // length byte past the settled cells, unless all its capacity is.
    const long long least = static_cast<long long>(std::min<std::uint64_t>(reach.least[slot], 1ULL << 62));
    switch (slotKey(slot).lanes) {
        case Lanes::bytes:
            if (keyedByWidth(item.shown)) {
                const int settled = reach.settled[slot];
                setLane(limits.bytesAbove[w], lane,
                        static_cast<std::uint8_t>(settled < static_cast<int>(item.text.capacity) ? settled : 0xFF));
            } else {
                setLane(limits.bytesAbove[w], lane, clampedTo<std::uint8_t>(least - 1));
            }
            break;
        case Lanes::int16s:
            setLane(limits.int16sAbove[w], lane, clampedTo<std::int16_t>(least - 1));
            setLane(limits.int16sBelow[w], lane, clampedTo<std::int16_t>(1 - least));
            break;
        case Lanes::int32s:
            setLane(limits.int32sAbove[w], lane, clampedTo<std::int32_t>(least - 1));
            setLane(limits.int32sBelow[w], lane, clampedTo<std::int32_t>(1 - least));
            break;
        case Lanes::none: break;
    }
}

Limits limitsOf(const Reach& reach) {
    Limits limits;
    for (std::size_t slot = 0; slot < kOpen.count; ++slot) {
        if (kWindows.quick[slot]) setLimits(limits, slot, reach);
    }
    return limits;
}
const Limits kUnsettledLimits = limitsOf(kUnsettled);

// Bytes other than zero where a byte of v is above its limit.
inline Bytes16 bytesAbove(Bytes16 v, Bytes16 limits) {
#if defined(__SSE2__)
    return reinterpret_cast<Bytes16>(_mm_subs_epu8(reinterpret_cast<__m128i>(v), reinterpret_cast<__m128i>(limits)));
#else
    return reinterpret_cast<Bytes16>(v > limits);
#endif
}

inline bool anyByte(Bytes16 v) {
#if defined(__SSE2__)
    const __m128i x = reinterpret_cast<__m128i>(v);
    return _mm_movemask_epi8(_mm_cmpeq_epi8(x, _mm_setzero_si128())) != 0xFFFF;
#else
    std::uint64_t halves[2];
    std::memcpy(halves, &v, sizeof halves);
    return (halves[0] | halves[1]) != 0;
#endif
}

// Bytes other than zero where a key of the window reaches past its limits.
template <std::size_t W>
inline Bytes16 windowReach(const UserRecord& r, std::int32_t userNumber, std::int32_t matchCount,
                           const Limits& limits) {
    Bytes16 v;
    if constexpr (W == kWindows.beside) {
        v = reinterpret_cast<Bytes16>(Int32s{userNumber, matchCount, 0, 0});
    } else {
        std::memcpy(&v, r.bytes.data() + kWindows.at[W], kWindowSize);
    }
    Bytes16 reaches{};
    if constexpr (kWindows.uses[W][static_cast<std::size_t>(Lanes::bytes)]) {
        reaches |= bytesAbove(v, limits.bytesAbove[W]);
    }
    if constexpr (kWindows.uses[W][static_cast<std::size_t>(Lanes::int16s)]) {
        const Int16s x = reinterpret_cast<Int16s>(v);
        reaches |= reinterpret_cast<Bytes16>((x > limits.int16sAbove[W]) | (x < limits.int16sBelow[W]));
    }
    if constexpr (kWindows.uses[W][static_cast<std::size_t>(Lanes::int32s)]) {
        const Int32s x = reinterpret_cast<Int32s>(v);
        reaches |= reinterpret_cast<Bytes16>((x > limits.int32sAbove[W]) | (x < limits.int32sBelow[W]));
    }
    return reaches;
}

// Per window, bytes other than zero where a key reaches past its limits
// (the windows not asked for stay zero); whether any does.
using Reaches = std::array<Bytes16, kWindows.count>;
template <std::size_t... W>
inline bool reaches(const UserRecord& r, std::int32_t userNumber, std::int32_t matchCount, const Limits& limits,
                    Reaches& reached, std::index_sequence<W...>) {
    ((reached[W] = windowReach<W>(r, userNumber, matchCount, limits)), ...);
    return anyByte((Bytes16{} | ... | reached[W]));
}

// Whether the key of a slot looked at in the windows reached past its
// limits: the limits are exact, so these are the slots to settle. The lanes
// no slot uses never reach, so a byte of a window tells of one lane only.
template <std::size_t Slot>
inline bool reached(const Reaches& reached) {
    constexpr std::size_t w = kWindows.windowOf[Slot];
    constexpr std::size_t byte = kWindows.laneOf[Slot] * laneSize(slotKey(Slot).lanes);
    return laneOf<std::uint8_t>(reached[w], byte) != 0;
}

// Groups of forms. While the user numbers and the match counts only rise
// from form to form (as they do in a scan), no form before the latest can
// reach past the latest's cells in their slots. The other keys of a group
// of forms are then summed up in a few vectors per window (the greatest
// bytes, the greatest and the least 16-bit integers, a 32-bit integer by
// its upper half), and the group's forms are looked at one by one only when
// the summary may reach past the limits. That takes every slot's key in a
// window.
constexpr std::size_t kGroup = 8;
constexpr bool kInGroups = [] {
    for (std::size_t slot = 0; slot < kOpen.count; ++slot) {
        if (!kWindows.quick[slot]) return false;
    }
    return true;
}();

// The limits for a group's summary: a byte's as a form's; a 16-bit
// integer's as a form's; a 32-bit integer's for its upper half (the upper
// half of any value past a limit is past the limit's upper half).
struct GroupLimits : ByteAndInt16Limits {};

void setGroupLimits(GroupLimits& group, std::size_t slot, const Limits& limits) {
    const std::size_t w = kWindows.windowOf[slot];
    const std::size_t lane = kWindows.laneOf[slot];
    if (w == kWindows.beside) return;
    switch (slotKey(slot).lanes) {
        case Lanes::bytes: setLane(group.bytesAbove[w], lane, laneOf<std::uint8_t>(limits.bytesAbove[w], lane)); break;
        case Lanes::int16s:
            setLane(group.int16sAbove[w], lane, laneOf<std::int16_t>(limits.int16sAbove[w], lane));
            setLane(group.int16sBelow[w], lane, laneOf<std::int16_t>(limits.int16sBelow[w], lane));
            break;
        case Lanes::int32s: {
            // Above a: at least a + 1, so an upper half of at least that of a + 1.
            // Below b: at most b - 1, so an upper half of at most that of b - 1.
            const long long above = laneOf<std::int32_t>(limits.int32sAbove[w], lane);
            const long long below = laneOf<std::int32_t>(limits.int32sBelow[w], lane);
            setLane(group.int16sAbove[w], 2 * lane + 1, clampedTo<std::int16_t>(((above + 1) >> 16) - 1));
            setLane(group.int16sBelow[w], 2 * lane + 1, clampedTo<std::int16_t>(((below - 1) >> 16) + 1));
            break;
        }
        case Lanes::none: break;
    }
}

GroupLimits groupLimitsOf(const Limits& limits) {
    GroupLimits group;
    for (std::size_t slot = 0; slot < kOpen.count; ++slot) {
        if (kWindows.quick[slot]) setGroupLimits(group, slot, limits);
    }
    return group;
}
const GroupLimits kUnsettledGroupLimits = groupLimitsOf(kUnsettledLimits);

// A window's summary over a group of forms.
struct Summary {
    Bytes16 bytesMax{};
    Int16s int16sMax = Int16s{} + std::numeric_limits<std::int16_t>::min();
    Int16s int16sMin = Int16s{} + std::numeric_limits<std::int16_t>::max();
};

template <std::size_t W>
constexpr bool kSummedAsInt16s = kWindows.uses[W][static_cast<std::size_t>(Lanes::int16s)] ||
                                 kWindows.uses[W][static_cast<std::size_t>(Lanes::int32s)];

template <std::size_t W>
inline void addToSummary(const UserRecord& r, Summary& summary) {
    Bytes16 v;
    std::memcpy(&v, r.bytes.data() + kWindows.at[W], kWindowSize);
    if constexpr (kWindows.uses[W][static_cast<std::size_t>(Lanes::bytes)]) {
        summary.bytesMax = v > summary.bytesMax ? v : summary.bytesMax;
    }
    if constexpr (kSummedAsInt16s<W>) {
        const Int16s x = reinterpret_cast<Int16s>(v);
        summary.int16sMax = x > summary.int16sMax ? x : summary.int16sMax;
        summary.int16sMin = x < summary.int16sMin ? x : summary.int16sMin;
    }
}

template <std::size_t W>
inline Bytes16 summaryReach(const Summary& summary, const GroupLimits& limits) {
    Bytes16 reaches{};
    if constexpr (kWindows.uses[W][static_cast<std::size_t>(Lanes::bytes)]) {
        reaches |= bytesAbove(summary.bytesMax, limits.bytesAbove[W]);
    }
    if constexpr (kSummedAsInt16s<W>) {
        reaches |= reinterpret_cast<Bytes16>((summary.int16sMax > limits.int16sAbove[W]) |
                                             (summary.int16sMin < limits.int16sBelow[W]));
    }
    return reaches;
}

// Whether any form of the group (the records of kGroup forms) may reach
// past the limits in a slot whose key is in the record.
template <std::size_t... W>
inline bool groupMayReach(const UserRecord* const* group, const GroupLimits& limits, std::index_sequence<W...>) {
    Summary summaries[sizeof...(W) + 1];
    for (std::size_t k = 0; k < kGroup; ++k) {
        (addToSummary<W>(*group[k], summaries[W]), ...);
    }
    return anyByte((Bytes16{} | ... | summaryReach<W>(summaries[W], limits)));
}

void drawForm(const UserRecord& r, std::int32_t userNumber, std::int32_t matchCount, const ProgramState& state,
              Console& console) {
    // The text colour is the one the form was drawn in; the verify bar or the
    // printer prompt may have left another one current.
    console.setAttr(attributeOf(state, colors::windowText));
    ValueSpace space;
    int row = 0;
    for (const FormItem& formItem : kForm) {
        if (formItem.row != row) {
            row = formItem.row;
            blankRow(console, row);
        }
        item(console, formItem.row, formItem.col, formItem.label,
             valueOf(formItem, r, userNumber, matchCount, space));
    }
}

}  // namespace

std::string yesNoText(bool flag) { return flag ? "YES" : "NO"; }

std::string onOffText(bool flag) { return flag ? "ON" : "OFF"; }

std::string subscriptionText(std::int32_t subscription) { return subscription >= 1 ? "In Use" : "Not Used"; }

std::string maskedPasswordText(std::string_view password) { return std::string(password.size(), '*'); }

void drawRecordViewFrame(const ProgramState& state, Console& console) {
    console.setAttr(attributeOf(state, colors::separator));
    const std::string rule(kCols, static_cast<char>(205));
    for (int row : {4, 9, 12, 15, 17, 19}) {
        writeAt(console, row, 1, rule);
    }
    console.setAttr(attributeOf(state, colors::windowText));
    std::string status(kStatusLabel);
    status += state.heading;
    writeAt(console, 2, 1, status);
}

void showRecordView(const UserRecord& record, const ProgramState& state, Console& console) {
    drawForm(record, state.userNumber, state.matchCount, state, console);
}

DeferredRecordView::DeferredRecordView(const ProgramState& state) : state_(state) {}

// The kept form is drawn when the view goes: the screen stays what drawing
// every match gives, also after an end that did not reach the scan's end.
DeferredRecordView::~DeferredRecordView() {
    if (console_ != nullptr && console_->isDeferred(*this)) {
        console_->settle();
    }
}

// The forms not drawn yet: the latest of them is the one to draw; the values
// of the others, where they reach further than all later ones (the tail of a
// longer value where no blanking run wipes), are traces left under it. Which
// they are is worked out only before their records go or when the form is
// drawn, a few comparisons per form.
void DeferredRecordView::makeRoom(Console& console) {
    if (!console.isDeferred(*this)) {
        pendingCount_ = 0;
        console_ = &console;
    } else {
        keepTraces();
        carryKept();
    }
}

// The kept form, not drawn, stays the oldest of the forms not drawn: what it
// leaves under the later ones is worked out with theirs.
void DeferredRecordView::carryKept() {
    pendingRecords_[0] = kept_.record;
    pendingUserNumbers_[0] = kept_.userNumber;
    pendingMatchCounts_[0] = kept_.matchCount;
    pendingCount_ = 1;
}

void DeferredRecordView::keepCopy() {
    if (console_ == nullptr || !console_->isDeferred(*this)) {
        return;
    }
    if (pendingCount_ > 0) {
        keepTraces();
    }
    if (kept_.record != &copy_) {
        copy_ = *kept_.record;
        kept_.record = &copy_;
    }
    carryKept();
}

namespace {

// A slot's value in one form not drawn: when it reaches past the cells
// settled so far, the cells it reaches are its, under any older form's.
template <std::size_t Slot, class Settle>
inline void reachSlot(const UserRecord& r, std::int32_t userNumber, std::int32_t matchCount, Reach& reach,
                      const Settle& settle) {
    if (keyOf<Slot>(r, userNumber, matchCount) >= reach.least[Slot]) [[unlikely]] {
        settle(Slot);
    }
}

// Whether the numbers rise from one to the next, from zero or more; four
// at a time.
bool risesFromZero(const std::int32_t* numbers, std::size_t count) {
    Int32s falls{};
    std::size_t n = 1;
    for (; n + 4 <= count; n += 4) {
        Int32s now;
        Int32s before;
        std::memcpy(&now, numbers + n, sizeof now);
        std::memcpy(&before, numbers + n - 1, sizeof before);
        falls |= now <= before;
    }
    bool fell = numbers[0] < 0 || anyByte(reinterpret_cast<Bytes16>(falls));
    for (; n < count; ++n) fell |= numbers[n] <= numbers[n - 1];
    return !fell;
}

// The slots that are not looked at in the windows.
template <class Settle, std::size_t... Slot>
inline void reachSlowSlots(const UserRecord& r, std::int32_t userNumber, std::int32_t matchCount, Reach& reach,
                           const Settle& settle, std::index_sequence<Slot...>) {
    ((!kWindows.quick[Slot] ? reachSlot<Slot>(r, userNumber, matchCount, reach, settle) : void()), ...);
}

// The slots looked at in the windows that reached past their limits.
template <class Settle, std::size_t... Slot>
inline void settleReached(const Reaches& reaches, const Settle& settle, std::index_sequence<Slot...>) {
    ((kWindows.quick[Slot] && reached<Slot>(reaches) ? settle(Slot) : void()), ...);
}

}  // namespace

// Goes through the forms not drawn from the latest back: each cell of an
// item's open cells takes the character of the latest form that reaches it,
// as drawing every form in turn would leave it. Cells none of them reaches
// keep the traces of forms before. The latest form is kept to be drawn.
void DeferredRecordView::keepTraces() {
    Reach reach = kUnsettled;
    Limits limits = kUnsettledLimits;
    GroupLimits groupLimits = kUnsettledGroupLimits;
    ValueSpace space;
    // A slot settled as far as `width` reaches.
    const auto settleTo = [&](std::size_t slot, int width) {
        reach.settled[slot] = width;
        reach.least[slot] = leastKeyWiderThan(kForm[kOpen.item[slot]].shown, width);
        if (kWindows.quick[slot]) {
            setLimits(limits, slot, reach);
            setGroupLimits(groupLimits, slot, limits);
        }
    };
    const auto settleIn = [&](const Pending& form) {
        return [&](std::size_t slot) {
            const FormItem& item = kForm[kOpen.item[slot]];
            const std::string_view value = valueOf(item, *form.record, form.userNumber, form.matchCount, space);
            const int width = static_cast<int>(value.size());
            // The cells it reaches past the settled ones, up to column 80.
            const int from = reach.settled[slot];
            const int to = std::min(width, kCols + 1 - valueColumn(item));
            if (from < to) {
                const auto cell = static_cast<std::size_t>((item.row - 1) * kCols + valueColumn(item) - 1 + from);
                std::memcpy(&traces_[cell], value.data() + from, static_cast<std::size_t>(to - from));
                std::fill_n(&traced_[cell], to - from, true);
            }
            settleTo(slot, width);
        };
    };
    // One form: the slots not in the windows one by one, then a look at the
    // windows (`windows` of them) for the others.
    constexpr auto slots = std::make_index_sequence<kOpen.count>{};
    const auto walk = [&]<std::size_t... W>(const Pending& form, std::index_sequence<W...> windows) {
        const auto settle = settleIn(form);
        reachSlowSlots(*form.record, form.userNumber, form.matchCount, reach, settle, slots);
        Reaches reached{};
        if (reaches(*form.record, form.userNumber, form.matchCount, limits, reached, windows)) [[unlikely]] {
            settleReached(reached, settle, slots);
        }
    };
    const auto form = [&](std::size_t k) {
        return Pending{pendingRecords_[k], pendingUserNumbers_[k], pendingMatchCounts_[k]};
    };
    constexpr auto allWindows = std::make_index_sequence<kWindows.count>{};
    const bool inGroups = kInGroups && risesFromZero(pendingUserNumbers_.data(), pendingCount_) &&
                          risesFromZero(pendingMatchCounts_.data(), pendingCount_);
    // The latest form is the one kept: drawn next, or gone through again as
    // the oldest of the forms after it. Here only how far it reaches counts.
    std::size_t n = pendingCount_ - 1;
    const Pending latest = form(n);
    for (std::size_t slot = 0; slot < kOpen.count; ++slot) {
        const int width = widthOf(kForm[kOpen.item[slot]], *latest.record, latest.userNumber, latest.matchCount);
        if (width > reach.settled[slot]) settleTo(slot, width);
    }
    if (inGroups) {
        // The latest form settled the user number and the match count for
        // good; the others are looked at in the record's windows only, by
        // groups first.
        constexpr auto inTheRecord = std::make_index_sequence<kWindows.beside>{};
        for (; n >= kGroup; n -= kGroup) {
            if (groupMayReach(&pendingRecords_[n - kGroup], groupLimits, inTheRecord)) {
                for (std::size_t k = n; k-- > n - kGroup;) walk(form(k), inTheRecord);
            }
        }
        while (n-- > 0) walk(form(n), inTheRecord);
    } else {
        while (n-- > 0) walk(form(n), allWindows);
    }
    kept_ = latest;
    pendingCount_ = 0;
}

void DeferredRecordView::draw(Console& console) {
    if (pendingCount_ > 0) {
        keepTraces();
    }
    const int text = attributeOf(state_, colors::windowText);
    for (std::size_t i = 0; i < traced_.size(); ++i) {
        if (traced_[i]) {
            traced_[i] = false;
            const char ch = static_cast<char>(traces_[i]);
            console.locate(static_cast<int>(i) / kCols + 1, static_cast<int>(i) % kCols + 1);
            console.writeDirect(std::string_view(&ch, 1), text);
        }
    }
    drawForm(*kept_.record, kept_.userNumber, kept_.matchCount, state_, console);
}

void showDisplayOffNotice(Console& console) { item(console, 12, 3, kDisplayOffNotice, ""); }

void waitForPauseKey(ProgramState& state, Console& console) {
    const Key key = console.readKey();
    // lastKey holds one character. An extended key (NUL and a scan code) is
    // kept as its NUL: the scan code may itself be 27 (Alt+]), and the scan
    // must end only for the Escape key.
    state.lastKey = key.empty() ? std::string() : key.substr(0, 1);
}

}  // namespace brelquin
