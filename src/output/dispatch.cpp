/*
 * Turns the matches of a scan into screen forms, disk or printer report text and an optional wait
 * for a key. ReportDispatcher holds the devices for a search and hands a match to dispatchMatch,
 * which takes its options, heading and page line count from the shared ProgramState. scanStarted
 * has to run before the first match, because it opens the disk report that dispatchMatch writes
 * to.
 */
#include "output/dispatch.h"

#include "console/devices.h"
#include "console/numbers.h"
#include "output/record_view.h"
#include "output/report_records.h"
#include "userfile/search_types.h"

namespace brelquin {

namespace {

constexpr int kPrinterWidth = 80;
constexpr std::int16_t kPageLines = 66;
constexpr int kPrinterCue = 5;
constexpr std::string_view kPrinterPrompt = "Printer Not Responding!  Enter <C> please: ";

// Only an upper-case "Y" is on; "y" or an empty option is off.
bool isOn(const std::string& option) { return option == "Y"; }

// One match as a report: a new page after 66 counted lines, the heading
// line at the top of a page, then the record. The text is gathered and
// handed to the channel's device in one piece.
std::string reportText(const UserRecord& record, ProgramState& state, Console& console, int width,
                       const std::string& suffix) {
    std::string out;
    ReportChannel channel([&out](std::string_view bytes) { out += bytes; }, width);
    // Zero marks the top of a page; raising it to 1 keeps the next match from getting a heading
    // again.
    if (state.reportLineCount == 0) {
        state.reportLineCount = 1;
        writeReportHeading(channel, state.heading, suffix);
    }
    writeReportRecord(channel, record, state, console.clock());
    return out;
}

}  // namespace

// Level 3 gives " (Level 3 Users)" and level 0 gives " (All Records)"; a search type with
// levelInHeading set clears either one.
std::string reportHeadingSuffix(const ProgramState& state) {
    std::string suffix;
    if (state.selectedLevel <= 0) suffix = " (All Records)";
    if (state.selectedLevel > 0) suffix = " (Level " + plainNumberText(state.selectedLevel) + " Users)";
    if (const SearchTypeRow* search = findSearchType(state.searchType); search && search->levelInHeading) {
        suffix.clear();
    }
    return suffix;
}

bool checkPrinterReady(Console& console, PrinterChannel& printer) {
    const PrinterChannel::Test test = printer.test();
    if (test == PrinterChannel::Test::refused) failureEnd(printer.failure());
    const bool ready = test == PrinterChannel::Test::ready;
    std::string answer;
    // The test is not repeated in this loop, so C is the only way out and the result is then
    // false.
    while (!ready) {
        playSoundCue(console.speaker(), kPrinterCue);
        // The row is blanked first so an earlier answer does not stay behind
        // the prompt.
        console.locate(23, 2);
        console.print(std::string(kCols - 1, ' '), false);
        console.locate(23, 2);
        answer = upperCase(console.readLine(kPrinterPrompt));
        if (answer == "C") break;
    }
    return ready;
}

void dispatchMatch(const UserRecord& record, ProgramState& state, Console& console, const VerifyBar& verifyBar,
                   AppendFile& diskReport, PrinterChannel& printer, DeferredRecordView* deferredView) {
    const bool display = isOn(state.displayOption);
    const bool pause = isOn(state.pauseOption);

    if (!display && pause) showDisplayOffNotice(console);
    if (display) {
        // Without the pause most forms are replaced before a frame shows
        // them: the form is left to be drawn when it can be seen.
        if (!pause && deferredView != nullptr) {
            deferredView->show(record, console);
        } else {
            showRecordView(record, state, console);
        }
    }

    // An empty std::function would throw when called, hence the last condition.
    if (state.reportDestination == "S" && pause && display && isOn(state.verifyOption) && verifyBar) {
        verifyBar(record, state, console);
    }

    if (state.reportDestination == "D") {
        const std::string suffix = reportHeadingSuffix(state);
        // The reset must come before reportText, which writes a heading only at 0: a count of 66
        // becomes 0, then 1 with the new heading.
        if (state.reportLineCount == kPageLines) state.reportLineCount = 0;
        diskReport.write(reportText(record, state, console, 0, suffix));
    }

    if (state.reportDestination == "P") {
        const std::string suffix = reportHeadingSuffix(state);
        if (state.reportLineCount == kPageLines) state.reportLineCount = 0;
        // Asked before the text is built, because reportText moves the line count on even if
        // nothing gets printed.
        if (!checkPrinterReady(console, printer)) {
            state.heading = kPrinterNotRespondingHeading;
            // Leaves Escape as the last key, as if the operator had pressed it; the return also
            // skips the pause.
            state.lastKey = std::string(1, kEscape);
            return;
        }
        if (std::string failure = printer.write(reportText(record, state, console, kPrinterWidth, suffix));
            !failure.empty()) {
            failureEnd(std::move(failure));
        }
    }

    if (pause) waitForPauseKey(state, console);
}

ReportDispatcher::ReportDispatcher(ProgramState& state, Console& console, VerifyBar verifyBar)
    : state_(state), console_(console), verifyBar_(std::move(verifyBar)), deferredView_(state) {}

void ReportDispatcher::scanStarted() {
    if (isOn(state_.displayOption)) drawRecordViewFrame(state_, console_);
    if (state_.reportDestination == "D") openDiskReport(state_, diskReport_);
}

void ReportDispatcher::recordMatched(const UserRecord& record) {
    dispatchMatch(record, state_, console_, verifyBar_, diskReport_, printer_, &deferredView_);
}

void ReportDispatcher::recordsReused() { deferredView_.keepCopy(); }

void ReportDispatcher::scanEnded() {
    // The destination is read again here, so it must stay the same from scanStarted on for the
    // report to be closed.
    if (state_.reportDestination == "D") closeDiskReport(diskReport_);
    printer_.close();
}

}  // namespace brelquin
