// Start-up: the configuration file BRELQUIN.CFG, the title screen with the
// colour question, the option defaults, the two bars on rows 1 and 25 and the
// text window of rows 2 to 24.
//
// Contents:
//   kConfigFileName        "BRELQUIN.CFG"
//   ItemStream             a sequential text file as bytes, up to its first Ctrl-Z
//   takeItem               the next item of a stream, or nullopt when none is left
//   readItem               the same; no item left ends the program ("Input past end of file")
//   lineEndHint            the mend for a file whose lines end in LF alone
//   Configuration          the eight items of the configuration file
//   readConfigurationFile  reads the file whole and splits its first eight items
//   loadConfiguration      the file's tests and messages; fills the four names
//   readAnswerItem         a typed answer of exactly one item ("Redo from start")
//   askColorMode           the title screen and the colour question
//   writeBars              the bars on rows 1 and 25, written directly
//   startUp                everything from the break keys to the cleared window
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "console/console.h"
#include "state/program_state.h"

namespace brelquin {

inline constexpr const char* kConfigFileName = "BRELQUIN.CFG";
inline constexpr const char* kMissingConfigMessage = "Can't find your BRELQUIN.CFG file.  Ending program...";
inline constexpr const char* kWrongVersionMessage =
    "The Version # in your BRELQUIN.CFG file is not correct.  Ending Program...";
inline constexpr const char* kWrongNameMessage =
    "The Program Name in your BRELQUIN.CFG file is not correct.  Ending Program...";
inline constexpr const char* kPastEndMessage = "Input past end of file";
inline constexpr const char* kColorPrompt = "Would you prefer color <Y/N>: ";
inline constexpr const char* kRedoMessage = "Redo from start";
inline constexpr const char* kTopBarText = "               Brelquin V3.0";
inline constexpr const char* kBottomBarText = " [ ANY KEY - NEXT RECORD ] [ Escape Quits during search ]";

// The bytes of a sequential text file; the stream ends at the physical end
// or at the first byte 26 (Ctrl-Z), whichever comes first.
class ItemStream {
public:
    explicit ItemStream(std::string_view bytes);
    bool atEnd() const { return pos_ >= bytes_.size(); }
    // The bytes of the stream, up to its end.
    std::string_view bytes() const { return bytes_; }
    // Whether the last item taken was ended by a comma.
    bool lastEndedByComma() const { return lastEndedByComma_; }

private:
    friend std::optional<std::string> takeItem(ItemStream& stream);
    std::string_view bytes_;
    std::size_t pos_ = 0;
    bool lastEndedByComma_ = false;
};

// The next item: blanks skipped; a quoted item up to its closing quote (its
// commas, line ends and blanks kept), then blanks and one comma or one CR
// (with the LF after it) consumed; an unquoted item up to a comma or a CR
// (consumed, with the LF after the CR), its LFs and the CR right after an LF
// dropped, leading blanks and tabs and trailing blanks removed. NULs are
// dropped everywhere. nullopt when the stream ends before any item begins.
std::optional<std::string> takeItem(ItemStream& stream);

// takeItem, but no item left ends the program with "Input past end of file"
// (and the hint, when one is given, as a second line).
std::string readItem(Console& console, ItemStream& stream, std::string_view hint = {});

// A file written on Linux ends its lines in LF alone, so its lines run
// together and it ends before its items do. When a line of the stream ends
// so, the line that tells how to mend the file `name`; else empty.
std::string lineEndHint(const ItemStream& stream, std::string_view name);

struct Configuration {
    std::array<std::string, 8> items;
};

// Opens the file, reads it whole and closes it, then splits its first eight
// items. A file that cannot be opened or read ends the program through
// failureEnd; one that ends before its eighth item through readItem, with
// the mend for LF line ends when its lines end so.
Configuration readConfigurationFile(Console& console, const std::string& path);

// Tests that BRELQUIN.CFG exists (whatever its case on disk), reads it, tests
// the version and then the program name (cue 1 before either message), and
// stores items 5 to 8 in the state.
void loadConfiguration(ProgramState& state, Console& console);

// Reads a typed line with the prompt and takes it as one item; a line of more
// than one item gets "Redo from start" on a row of its own and the prompt
// again where the cursor then stands. An empty line is the empty item.
std::string readAnswerItem(Console& console, std::string_view prompt);

// The title screen, then the colour question until the answer is Y or N.
void askColorMode(ProgramState& state, Console& console);

// Rows 25 and 1: 80 blanks, then the bar's text, all in the bar colour, written
// directly (no scroll; the cursor stays where it was put).
void writeBars(Console& console);

// The break keys, the user file looked up once (before anything is created),
// the configuration, the title screen and colour question, the defaults, the
// bars, and the window of rows 2 to 24 cleared in the plain colour.
void startUp(ProgramState& state, Console& console);

}  // namespace brelquin
