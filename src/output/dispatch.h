// The report dispatcher: the match handler of every scan. For each match, in
// this order and each under its own condition: the record view or the
// display-off notice, the verify bar, the disk or printer report record with
// a heading line every 66 counted lines, and the pause key.
#pragma once

#include <functional>
#include <string>

#include "console/console.h"
#include "console/devices.h"
#include "output/append_file.h"
#include "output/record_view.h"
#include "state/program_state.h"
#include "userfile/scan.h"

namespace brelquin {

// The verify bar, handed in by the shell so that this library needs no link
// to the verify subsystem.
using VerifyBar = std::function<void(const UserRecord&, ProgramState&, Console&)>;

inline constexpr const char* kPrinterNotRespondingHeading = "Printer Not Responding - Check on it!";

std::string reportHeadingSuffix(const ProgramState& state);

// Tests the printer once on its channel; while it is not ready: cue 5, the
// prompt on row 23, until the operator answers C. Returns true when the
// printer was ready. A printer that is the user file ends the program with
// its line.
bool checkPrinterReady(Console& console, PrinterChannel& printer);

class ReportDispatcher : public MatchHandler {
public:
    ReportDispatcher(ProgramState& state, Console& console, VerifyBar verifyBar);
    void scanStarted() override;
    void recordMatched(const UserRecord& record) override;
    void recordsReused() override;
    void scanEnded() override;

private:
    ProgramState& state_;
    Console& console_;
    VerifyBar verifyBar_;
    AppendFile diskReport_;
    // Opened at the first record the search prints, closed when it ends.
    PrinterChannel printer_;
    DeferredRecordView deferredView_;
};

// With a deferred view and the pause off, the form is left to the view.
void dispatchMatch(const UserRecord& record, ProgramState& state, Console& console, const VerifyBar& verifyBar,
                   AppendFile& diskReport, PrinterChannel& printer, DeferredRecordView* deferredView = nullptr);

}  // namespace brelquin
