// The record view: the labelled form of a matching record on rows 2 to 20,
// the notice shown instead when the display is off and the pause on, the
// pause key, and the renderings of flags, subscription and password.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/console.h"
#include "state/program_state.h"
#include "userfile/user_record.h"

namespace brelquin {

std::string yesNoText(bool flag);
std::string onOffText(bool flag);
std::string subscriptionText(std::int32_t subscription);
// One "*" for each character: the password is never shown or written in the clear.
std::string maskedPasswordText(std::string_view password);

// The status line on row 2 and the six separator lines, once per scan.
void drawRecordViewFrame(const ProgramState& state, Console& console);
// The form for one match: per row the blanking runs, then the items in their
// order, each in the text colour. Record bytes are shown as code page 437
// glyphs; an item is never written past column 80 (it is cut there rather
// than wrapped onto the row below).
void showRecordView(const UserRecord& record, const ProgramState& state, Console& console);

// The form of the latest match, for a scan whose matches go by without a
// pause: a form that the next match replaces before any frame shows it is
// never drawn. The console draws the kept form before anything else it
// does (a frame, the printer prompt, the end of the scan, any key). A form
// that would leave a trace under the next (the tail of a longer value where
// no blanking run wipes) leaves it in the kept traces, drawn under the form,
// so the screen is always exactly what drawing every match gives.
class DeferredRecordView : public DeferredDrawing {
public:
    explicit DeferredRecordView(const ProgramState& state);
    ~DeferredRecordView();
    DeferredRecordView(const DeferredRecordView&) = delete;
    DeferredRecordView& operator=(const DeferredRecordView&) = delete;

    // The form of this match (with the state's userNumber and matchCount).
    // The record is read where it stands: it must stay as it is until the
    // form is drawn or until keepCopy.
    void show(const UserRecord& record, Console& console) {
        if (!console.isDeferred(*this) || pendingCount_ == kPendingForms) [[unlikely]] {
            makeRoom(console);
        }
        const std::size_t n = pendingCount_++;
        pendingRecords_[n] = &record;
        pendingUserNumbers_[n] = state_.userNumber;
        pendingMatchCounts_[n] = state_.matchCount;
        // Matches one after the other come faster than frames: the presenter
        // is asked whether a frame is due at the first form of a list and
        // then every so many forms; after a gap it is asked at once, so that
        // a lone match shows as soon as a frame is due. In between the form
        // stays handed over.
        if (n % kFormsPerFrameCheck == 0 ||
            state_.userNumber != std::int64_t{pendingUserNumbers_[n - 1]} + 1) {
            console.defer(*this, true);
        }
    }
    // The records of the forms not drawn yet are about to change or go (the
    // block they stand in is read again): the view keeps what it needs of
    // them.
    void keepCopy();
    void draw(Console& console) override;

private:
    // A form not drawn: the record and the numbers shown with it.
    struct Pending {
        const UserRecord* record = nullptr;
        std::int32_t userNumber = 0;
        std::int32_t matchCount = 0;
    };
    // Before a form is added: a first form since the last drawing starts
    // the forms not drawn afresh; a full list is worked out into traces.
    void makeRoom(Console& console);
    // The traces of the forms not drawn, under the latest, which is kept.
    void keepTraces();
    // The kept form stays the oldest of the forms not drawn.
    void carryKept();

    const ProgramState& state_;
    Console* console_ = nullptr;
    // Characters that replaced forms left where no later form wrote yet.
    std::array<std::uint8_t, kRows * kCols> traces_{};
    std::array<bool, kRows * kCols> traced_{};
    // The forms shown since the last drawing, oldest first (their records,
    // user numbers and match counts); at most a block's worth before their
    // traces are worked out.
    static constexpr std::size_t kPendingForms = 256;
    std::array<const UserRecord*, kPendingForms> pendingRecords_{};
    std::array<std::int32_t, kPendingForms> pendingUserNumbers_{};
    std::array<std::int32_t, kPendingForms> pendingMatchCounts_{};
    std::size_t pendingCount_ = 0;
    Pending kept_;  // the form to draw once the pending are worked out
    UserRecord copy_;
    static constexpr std::size_t kFormsPerFrameCheck = 128;
};
// Row 12, column 3, in the current attribute.
void showDisplayOffNotice(Console& console);
// One key into lastKey (one character). An extended key is stored as its
// NUL, never as its scan code, so no extended key can count as Escape.
void waitForPauseKey(ProgramState& state, Console& console);

}  // namespace brelquin
