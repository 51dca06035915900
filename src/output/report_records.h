// The report records: the heading line and the 13 lines of a record, the
// same text on the printer and in the disk report; the printer breaks lines
// at 80 columns. Lines end with CR LF.
//
// Contents:
//   ReportChannel          a line of items to the printer or to a file
//   reportRecordLine       the items of line 1..13 of a record
//   kReportRuleLine        line 13 (also the last line of a log entry)
//   openDiskReport / closeDiskReport
//   writeReportHeading     "*** Searched by: " + heading + suffix
//   writeReportRecord      the 13 lines; adds 13 to reportLineCount
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "output/append_file.h"
#include "state/program_state.h"
#include "userfile/user_record.h"

namespace brelquin {

inline constexpr std::string_view kReportRuleLine =
    "  ============================================================================";

// Items written one after the other; lineEnd writes CR LF. With a width
// (the printer's 80), an item longer than what is left of a line that already
// holds a character starts a new line, and a character past the width
// within an item starts one too. Width 0: no line width (a disk file).
class ReportChannel {
public:
    ReportChannel(std::function<void(std::string_view)> sink, int width) : sink_(std::move(sink)), width_(width) {}
    void item(std::string_view text);
    void lineEnd();
    void line(const std::vector<std::string>& items);

private:
    std::function<void(std::string_view)> sink_;
    int width_;
    int column_ = 0;  // characters on the current line
};

// The items of line n (1 to 13) of a report record. date is the system date
// "MM-DD-YYYY" (line 11 only). A control byte (0 to 31, 127) in a record
// text is written as "?", so the callers' texts cannot break a line, send a
// printer command or leave a Ctrl-Z in an appended file.
std::vector<std::string> reportRecordLine(int n, const UserRecord& record, const ProgramState& state,
                                          std::string_view date);

// The disk report file of a scan with destination "D".
void openDiskReport(const ProgramState& state, AppendFile& report);
void closeDiskReport(AppendFile& report);

void writeReportHeading(ReportChannel& channel, std::string_view heading, std::string_view suffix);
// Reads the system date when it writes line 11.
void writeReportRecord(ReportChannel& channel, const UserRecord& record, ProgramState& state, Clock& clock);

}  // namespace brelquin
