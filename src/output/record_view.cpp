#include "output/record_view.h"

#include <cstring>
#include <string>
#include <utility>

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

// The item's value as written; `scratch` holds it when it is not a view
// into the record.
std::string_view valueOf(const FormItem& item, const UserRecord& r, std::int32_t userNumber, std::int32_t matchCount,
                         std::string& scratch) {
    switch (item.shown) {
        case Shown::nothing: return {};
        case Shown::text: return pstringView(r, item.text);
        case Shown::masked: return scratch = maskedPasswordText(pstringView(r, item.text));
        case Shown::yesNo: return scratch = yesNoText(readFlag(r, item.at));
        case Shown::onOff: return scratch = onOffText(readFlag(r, item.at));
        case Shown::subscription: return scratch = subscriptionText(subscription(r));
        default: return scratch = numberText(numberOf(item, r, userNumber, matchCount));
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
constexpr std::uint64_t leastKeyWiderThan(Shown shown, int width) {
    if (keyedByWidth(shown)) return static_cast<std::uint64_t>(width + 1);
    if (width - 1 <= 1) return 0;
    std::uint64_t least = 1;
    for (int d = 1; d < width - 1; ++d) least *= 10;
    return least;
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

void drawForm(const UserRecord& r, std::int32_t userNumber, std::int32_t matchCount, const ProgramState& state,
              Console& console) {
    // The text colour is the one the form was drawn in; the verify bar or the
    // printer prompt may have left another one current.
    console.setAttr(attributeOf(state, colors::windowText));
    std::string scratch;
    int row = 0;
    for (const FormItem& formItem : kForm) {
        if (formItem.row != row) {
            row = formItem.row;
            blankRow(console, row);
        }
        item(console, formItem.row, formItem.col, formItem.label,
             valueOf(formItem, r, userNumber, matchCount, scratch));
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

void DeferredRecordView::show(const UserRecord& record, Console& console) {
    // The forms not drawn yet: the latest of them is the one to draw; the
    // values of the others, where they reach further than all later ones
    // (the tail of a longer value where no blanking run wipes), are traces
    // left under it. Which they are is worked out only before their records
    // go or when the form is drawn, a few comparisons per form.
    if (!console.isDeferred(*this)) {
        pendingCount_ = 0;
    } else if (pendingCount_ == pending_.size()) {
        keepTraces();
    }
    pending_[pendingCount_++] = Pending{&record, state_.userNumber, state_.matchCount};
    console_ = &console;
    // Matches one after the other come faster than frames; after a gap the
    // presenter is asked at once, so that a lone match shows as soon as a
    // frame is due.
    const bool afterAGap = state_.userNumber != lastUserNumber_ + 1;
    lastUserNumber_ = state_.userNumber;
    console.defer(*this, afterAGap);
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

template <class Settle, std::size_t... Slot>
inline void reachSlots(const UserRecord& r, std::int32_t userNumber, std::int32_t matchCount, Reach& reach,
                       const Settle& settle, std::index_sequence<Slot...>) {
    (reachSlot<Slot>(r, userNumber, matchCount, reach, settle), ...);
}

}  // namespace

// Goes through the forms not drawn from the latest back: each cell of an
// item's open cells takes the character of the latest form that reaches it,
// as drawing every form in turn would leave it. Cells none of them reaches
// keep the traces of forms before. The latest form is kept to be drawn.
void DeferredRecordView::keepTraces() {
    Reach reach = kUnsettled;
    std::string scratch;
    for (std::size_t n = pendingCount_; n-- > 0;) {
        const Pending& form = pending_[n];
        reachSlots(
            *form.record, form.userNumber, form.matchCount, reach,
            [&](std::size_t slot) {
                const std::size_t i = kOpen.item[slot];
                const FormItem& item = kForm[i];
                const std::string_view value = valueOf(item, *form.record, form.userNumber, form.matchCount, scratch);
                const int width = static_cast<int>(value.size());
                for (int k = reach.settled[slot]; k < width; ++k) {
                    const int col = valueColumn(item) + k;
                    if (col > kCols) {
                        break;
                    }
                    const auto cell = static_cast<std::size_t>((item.row - 1) * kCols + col - 1);
                    traces_[cell] = static_cast<std::uint8_t>(value[static_cast<std::size_t>(k)]);
                    traced_[cell] = true;
                }
                reach.settled[slot] = width;
                reach.least[slot] = leastKeyWiderThan(item.shown, width);
            },
            std::make_index_sequence<kOpen.count>{});
    }
    kept_ = pending_[pendingCount_ - 1];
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
