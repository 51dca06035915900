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
    // Per item of the form whose value may leave a trace: the length of its
    // text or the magnitude of its number.
    static constexpr std::size_t kSlots = 16;
    using Keys = std::array<std::uint32_t, kSlots>;

    explicit DeferredRecordView(const ProgramState& state);
    ~DeferredRecordView();
    DeferredRecordView(const DeferredRecordView&) = delete;
    DeferredRecordView& operator=(const DeferredRecordView&) = delete;

    // The form of this match (with the state's userNumber and matchCount).
    // The record is read where it stands: it must stay as it is until the
    // next show, until the form is drawn, or until keepCopy.
    void show(const UserRecord& record, Console& console);
    // The record of a form not drawn yet is about to change or go (the
    // block it stands in is read again): the view keeps its own copy.
    void keepCopy();
    void draw(Console& console) override;

private:
    void keepTraces(std::uint32_t slots, const UserRecord& next, std::int32_t nextUser, std::int32_t nextCount);

    const ProgramState& state_;
    Console* console_ = nullptr;
    // Characters that replaced forms left where no later form wrote yet.
    std::array<std::uint8_t, kRows * kCols> traces_{};
    std::array<bool, kRows * kCols> traced_{};
    const UserRecord* record_ = nullptr;  // the kept form's record, where it stands or copy_
    UserRecord copy_;
    std::int32_t userNumber_ = 0;
    std::int32_t matchCount_ = 0;
    std::int32_t lastUserNumber_ = -1;
    Keys keys_{};
};
// Row 12, column 3, in the current attribute.
void showDisplayOffNotice(Console& console);
// One key into lastKey (one character). An extended key is stored as its
// NUL, never as its scan code, so no extended key can count as Escape.
void waitForPauseKey(ProgramState& state, Console& console);

}  // namespace brelquin
