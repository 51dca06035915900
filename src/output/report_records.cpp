/*
 * Turns a user record into labelled, bracketed lines of text and sends them to a printer or file
 * through a channel that knows only a sink and a line width. For each line number
 * writeReportRecord gets a list of items from reportRecordLine and hands it to
 * ReportChannel::line, which passes the items on singly and then ends the line. The channel
 * carries its column from item to item, so a break depends on what the line already holds, and
 * only a line end or a break sets it back to zero.
 */
#include "output/report_records.h"

#include "console/file_io.h"
#include "console/numbers.h"
#include "output/record_view.h"

namespace brelquin {

namespace {

constexpr std::string_view kLineEnd = "\r\n";

// A record text as it goes into a report: the callers typed these bytes, so a
// control byte (a line end, an escape to the printer, a Ctrl-Z that would
// mark the end of the file for the next append) is written as "?". Every
// other byte, the code page 437 letters above 127 included, stays.
std::string reportText(std::string_view text) { return maskControls(text); }

}  // namespace

// The text and its breaks are gathered first and reach the sink in one call; an empty item makes
// no call. With width 80 and column 70, an item of 15 characters exceeds the 10 left and moves
// whole to a new line, while one of 10 fits exactly.
void ReportChannel::item(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 4);
    // Without the test for a column above zero, an item wider than the whole line would put an
    // empty line before itself when it starts at column 0.
    if (width_ > 0 && column_ > 0 && static_cast<int>(text.size()) > width_ - column_) {
        out += kLineEnd;
        column_ = 0;
    }
    for (char c : text) {
        // The break comes before the character that needs it, not after the 80th, so a line filled
        // exactly and then ended gets one CR LF, not two. An item of 100 characters from column 0
        // is split into 80 and 20.
        if (width_ > 0 && column_ >= width_) {
            out += kLineEnd;
            column_ = 0;
        }
        out += c;
        ++column_;
    }
    if (!out.empty()) sink_(out);
}

void ReportChannel::lineEnd() {
    sink_(kLineEnd);
    column_ = 0;
}

void ReportChannel::line(const std::vector<std::string>& items) {
    for (const std::string& i : items) item(i);
    lineEnd();
}

// Items stay separate because the channel breaks between them where it can. The user number and
// match count come from the state, so it must already stand at this match. A label before a number
// ends at its colon; one before a text ends in a blank.
std::vector<std::string> reportRecordLine(int n, const UserRecord& r, const ProgramState& state,
                                          std::string_view date) {
    switch (n) {
        case 1:
            return {"  [ USER ID#:",
                    numberText(state.userNumber),
                    "] [ FIRST ON: ",
                    reportText(firstLogon(r)),
                    " ] [ LAST ON: ",
                    reportText(lastLogon(r)),
                    " ]"};
        case 2:
            return {"  [ NAME: ",     reportText(logonName(r)),        " ] [ LEVEL:", numberText(securityLevel(r)),
                    "] [ PASSWORD: ", maskedPasswordText(password(r)), " ]"};
        case 3:
            return {"  [ PHONE #: ",
                    reportText(phone(r)),
                    " ] [ BIRTH: ",
                    reportText(birthdate(r)),
                    " ] [ FAILED PASSWORD:",
                    numberText(passwordFailures(r)),
                    "]"};
        case 4: return {"  [ FROM: ", reportText(location(r)), " ]"};
        case 5:
            return {"  [ TIMES ON:",
                    numberText(timesOn(r)),
                    "   TIMES ON TODAY:",
                    numberText(timesOnToday(r)),
                    "] [ TIME LEFT:",
                    numberText(timeLeft(r)),
                    "] [ PURGE: ",
                    yesNoText(purgeOk(r)),
                    " ]"};
        case 6:
            return {"  [ IN FILE AREA:",
                    numberText(fileArea(r)),
                    "] [ LAST CK: ",
                    reportText(lastNewFileCheck(r)),
                    " ] [ IN MSG. CONF:",
                    numberText(lastMsgConf(r)),
                    "]"};
        case 7:
            return {"  [ UPLOADS:",
                    numberText(uploads(r)),
                    "for a Total K of:",
                    numberText(uploadKTotal(r)),
                    "] [ TRANSFER PROTOCOL #:",
                    numberText(protocol(r)),
                    "]"};
        case 8:
            return {"  [ DNLOADS:",
                    numberText(downloads(r)),
                    "for a Total K of:",
                    numberText(downloadKTotal(r)),
                    "] [ D/L's TODAY:",
                    numberText(downloadsToday(r)),
                    "in Bytes:",
                    numberText(downloadBytesToday(r)),
                    "]"};
        case 9:
            return {"  [ LOCKED OUT: ",
                    yesNoText(lockedOut(r)),
                    " ] [ MARKED TO DELETE: ",
                    yesNoText(markedDelete(r)),
                    " ] [ IMPROPER LAST OFF: ",
                    yesNoText(improperLogoff(r)),
                    " ]"};
        case 10:
            return {"  [ LINE:",
                    numberText(lineLength(r)),
                    "] [ PAGE:",
                    numberText(pageLength(r)),
                    "] [ MORE: ",
                    onOffText(morePrompt(r)),
                    " ] [ XPERT: ",
                    onOffText(expertMode(r)),
                    " ] [ COLOR:",
                    numberText(colorSetting(r)),
                    "]"};
        case 11:
            return {"  [ SUBSCRIPTION FIELD: ",
                    subscriptionText(subscription(r)),
                    " ] [ SEARCHED: ",
                    reportText(std::string(date)),
                    " ] [ MATCH #:",
                    numberText(state.matchCount),
                    "]"};
        case 12: return {"  [ NOTES:__________________________________________ VERIFIED: [ ]YES  [ ]NO ]"};
        case 13: return {std::string(kReportRuleLine)};
        // A number outside 1 to 13 gives no items, which ReportChannel::line would write as a bare
        // CR LF.
        default: return {};
    }
}

void openDiskReport(const ProgramState& state, AppendFile& report) { report.open(state.reportFileName); }

void closeDiskReport(AppendFile& report) { report.close(); }

void writeReportHeading(ReportChannel& channel, std::string_view heading, std::string_view suffix) {
    // Joined into one item, so heading and suffix move to the next line together if they don't fit
    // after the label.
    std::string searched(heading);
    searched += suffix;
    channel.line({"*** Searched by: ", searched});
}

void writeReportRecord(ReportChannel& channel, const UserRecord& record, ProgramState& state, Clock& clock) {
    for (int n = 1; n <= 13; ++n) {
        // Read anew for each record, so records written after midnight carry the new day.
        const std::string date = n == 11 ? clock.dateText() : std::string();
        channel.line(reportRecordLine(n, record, state, date));
    }
    // Counts the lines of the record, matching the loop above; extra breaks made by the channel's
    // width are not included.
    state.reportLineCount = static_cast<std::int16_t>(state.reportLineCount + 13);
}

}  // namespace brelquin
