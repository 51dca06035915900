// The console and device primitives met on Linux: the file-exists test, the
// sound cues, the printer channel with its readiness test, and the break keys.
// (writeDirect and paintAttributes are operations of the screen model.)
//
// Contents:
//   fileExists            -1 when a regular file of the name exists, else 0
//   resolveWorkingName    a working-directory name found whatever its case on disk
//   whyNotARegularFile    what stands at a working-directory name that is no regular file
//   soundCueTable         the ten cues as one sequence of 16-bit words
//   playSoundCue          play cue 1..10 on a speaker; other numbers play nothing
//   printerPath           where printer 1 is: ./LPT1, else /dev/usb/lp0, /dev/lp0
//   kPrinterStallMs       how long a printer may take nothing before it has failed
//   PrinterChannel        printer 1 open for a search: readiness test and records
//   printerReady          -1 when the printer takes a blank and a backspace at once
//   biosPrinterStatus     a parallel port's status as the PC BIOS gives it
//   printerStatusReady    the readiness test of a BIOS status byte
//   ignoreBreakKeys       Ctrl-C, Ctrl-\ and Ctrl-Break do nothing for the run
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/file_io.h"

namespace brelquin {

// -1 when a regular file of that name exists (hidden and read-only ones
// count, directories do not), else 0. Empty names and names over 64
// characters give 0 at once. "?" and "*" in the last part of the name match
// as a directory search would. A bare name (no "/") is also found when its
// case on disk differs (files copied from DOS disks are often lower-cased).
std::int16_t fileExists(std::string_view name);

// The name to open for a bare name in the working directory: the name itself
// when it exists as given, else the first entry whose name equals it without
// regard to the case of a to z; nullopt when there is none.
std::optional<std::string> resolveWorkingName(std::string_view name);

// Where a bare name that fileExists does not find is there all the same, in
// any case (a directory, a FIFO, a link to nothing): "NAME: reason" for the
// second line of the end that says it cannot be found. Empty when nothing of
// the name is there.
std::string whyNotARegularFile(std::string_view name);

// For each cue 1..10 in order: the marker word (minus the cue number), the
// note count, then (frequency, ticks) pairs.
const std::vector<std::uint16_t>& soundCueTable();

// Waits one tick, then plays the cue's notes (divisor = 1190000 / frequency,
// integer division) with the speaker on from the first note to the last.
void playSoundCue(Speaker& speaker, int cue);

// The printer device of printer n (1 is the only one the system uses): a
// file, FIFO, device or link named LPTn in the working directory (any case),
// else the first of /dev/usb/lp(n-1) and /dev/lp(n-1) that exists; the empty
// text when there is none.
std::string printerPath(int printer = 1);

// The status a Linux parallel-port driver reports (LPGETSTATUS) turned into
// the PC BIOS status byte: bit 7 not busy, 6 acknowledge, 5 out of paper,
// 4 selected, 3 I/O error, 0 time-out. The port's error line is active low,
// so bit 3 is inverted on the way.
std::uint8_t biosPrinterStatus(int portStatus);
// The BIOS test: busy and acknowledge ignored, of bits 0 to 5 only
// "selected" set.
bool printerStatusReady(std::uint8_t biosStatus);

// How long a printer may take no byte of a record before it counts as failed.
inline constexpr int kPrinterStallMs = 5000;

// A printer (1 is the only one the system uses) as one open channel for a whole search: opened at the first
// readiness test (the first record the search prints) and kept open until
// close() (the end of the scan), so a reader of an LPT1 FIFO sees one stream
// per search. Opening never waits (a FIFO without a reader is a printer that
// is not ready) and is refused, before a byte is written, when the printer's
// name or link leads to the user file. A regular file LPT1 is appended to,
// never truncated.
class PrinterChannel {
public:
    enum class Test { ready, notReady, refused };

    explicit PrinterChannel(int printer = 1, int stallMs = kPrinterStallMs) : printer_(printer), stallMs_(stallMs) {}
    PrinterChannel(const PrinterChannel&) = delete;
    PrinterChannel& operator=(const PrinterChannel&) = delete;

    // The readiness test before a record, on the open channel (opened first
    // when it is not): a blank and then a backspace, each taken at once, and
    // for a parallel port a status that passes after each. Never blocks.
    // refused: the printer is the user file (failure() names it).
    Test test();
    // Sends a record to the channel the last test opened. "" or the line "NAME: reason" for a printer that cannot
    // be written, or that took no byte for the stall limit while the record
    // was printed; the wait ends at once on a termination signal.
    [[nodiscard]] std::string write(std::string_view bytes);
    // Closes the channel (nothing when it is not open).
    void close();
    bool isOpen() const { return static_cast<bool>(fd_); }
    const std::string& failure() const { return failure_; }

private:
    UniqueFd fd_;
    int printer_;
    int stallMs_;
    std::string path_;
    std::string failure_;
};

// The readiness test of printer 1 on a channel of its own: -1 when ready,
// else 0. Never hangs.
std::int16_t printerReady(int printer = 1);

// For the whole run, called once before the terminal is taken: SIGINT,
// SIGQUIT and SIGTSTP are ignored, and so is SIGPIPE (a printer FIFO whose
// reader goes away gives a write error instead of ending the program). While
// the terminal console holds the terminal it takes SIGTSTP over, to suspend
// as Ctrl-Z does. The terminal layer also keeps Ctrl-C, Ctrl-\ and Ctrl-Break
// from reaching the program as keys.
void ignoreBreakKeys();

}  // namespace brelquin
