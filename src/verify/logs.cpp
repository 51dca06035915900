/*
 * Builds a log entry completely in memory, then appends it to the log chosen by its kind, handing
 * any fault back as text instead of ending the program.
 */
#include "verify/logs.h"

#include "output/append_file.h"
#include "output/report_records.h"

namespace brelquin {

namespace {

std::string_view outcomeText(LogKind kind) {
    return kind == LogKind::verified ? "  [ VERIFIED by PHONE on :" : "  [ ADDED to QUESTIONABLE FILE on :";
}

}  // namespace

std::string logEntryText(LogKind kind, const UserRecord& record, const ProgramState& state, std::string_view date) {
    std::string text;
    // No line width: a log is a disk file.
    ReportChannel channel([&text](std::string_view bytes) { text += bytes; }, 0);
    for (int n = 1; n <= 4; ++n) channel.line(reportRecordLine(n, record, state, date));
    // For 01-02-2030 a verified entry ends this line with "on :01-02-2030 <<<".
    channel.line({std::string(outcomeText(kind)) + std::string(date) + " <<<"});
    channel.line({std::string(kReportRuleLine)});
    return text;
}

std::string appendLogEntry(LogKind kind, const UserRecord& record, const ProgramState& state, Console& console) {
    const std::string& name = kind == LogKind::verified ? state.verifyLogName : state.questionableLogName;
    // The clock is read once, so record lines and outcome line get the same date even around
    // midnight.
    const std::string entry = logEntryText(kind, record, state, console.clock().dateText());
    // One write of the whole entry, and the log closed again at once.
    AppendFile log;
    std::string fault = log.tryOpen(name);
    if (fault.empty()) fault = log.tryWrite(entry);
    // Closing is tried even after a failed open or write, but its fault is kept only when there
    // was none before: the first reason wins.
    if (std::string closing = log.tryClose(); fault.empty()) fault = std::move(closing);
    return fault;
}

}  // namespace brelquin
