// The console and device primitives met on Linux: the file-exists test, the
// sound cues, the printer channel with its readiness test, and the break keys.
// (writeDirect and paintAttributes are operations of the screen model.)
//
// Contents:
//   fileExists            -1 when a regular file of the name exists, else 0
//   resolveWorkingName    a working-directory name found whatever its case on disk
//   soundCueTable         the ten cues as one sequence of 16-bit words
//   playSoundCue          play cue 1..10 on a speaker; other numbers play nothing
//   printerPath           where printer 1 is: ./LPT1, else /dev/usb/lp0, /dev/lp0
//   printerReady          -1 when the printer takes a blank and a backspace at once
//   printerWrite          send bytes to the printer, or the line naming its failure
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

// -1 when the printer is ready: it opens for writing without blocking, takes a
// blank and then a backspace, and for a parallel port its status passes the
// test (not busy and acknowledge ignored, only "selected" set of bits 0 to 5).
// Anything else is 0; never hangs.
std::int16_t printerReady(int printer = 1);

// Sends the bytes to printer 1. A regular file LPT1 is appended to, never
// truncated. Opening never waits for a FIFO reader. Returns the empty text,
// or for a printer that cannot be opened or written the line "NAME: reason"
// naming the device (the caller ends the program with it: the console sits
// below the program state and does not end the program itself).
[[nodiscard]] std::string printerWrite(std::string_view bytes);

// For the whole run: SIGINT, SIGQUIT and SIGTSTP are ignored, and so is
// SIGPIPE (a printer FIFO whose reader goes away gives a write error instead
// of ending the program). The terminal layer also keeps Ctrl-C, Ctrl-\ and
// Ctrl-Break from reaching the program as keys.
void ignoreBreakKeys();

}  // namespace brelquin
