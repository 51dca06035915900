// Any 315 bytes as a user record: every match rule, the record view and the
// report record lines. The form never writes outside rows 2 to 20 and never
// moves the window; no report line holds a CR or LF of its own.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "console/scripted_console.h"
#include "output/record_view.h"
#include "output/report_records.h"
#include "userfile/scan.h"
#include "userfile/search_types.h"

using namespace brelquin;

// The input is one record, four option bytes (colour, level, user number, match count), then the
// two search values parted by the first LF.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < kRecordSize + 4) return 0;
    UserRecord record;
    std::memcpy(record.bytes.data(), data, kRecordSize);
    // The size test above keeps this subtraction from wrapping below zero.
    const std::string values(reinterpret_cast<const char*>(data + kRecordSize + 4), size - kRecordSize - 4);
    const std::size_t split = values.find('\n');

    ScriptedConsole console;
    ProgramState state;
    setOptionDefaults(state);
    state.colorMode = data[kRecordSize] & 1;
    // Multiples of 3 become level 0, so about a third of inputs use it: 9 gives 0, 7 stays 7.
    state.selectedLevel = static_cast<std::int16_t>(data[kRecordSize + 1] % 3 == 0 ? 0 : data[kRecordSize + 1]);
    state.searchValue = values.substr(0, split);
    state.searchValue2 = split == std::string::npos ? std::string() : values.substr(split + 1);
    const std::int32_t userNumber = data[kRecordSize + 2];
    for (int type = 1; type <= 25; ++type) {
        state.searchType = static_cast<SearchType>(type);
        // The answer is dropped; a match rule fails here only by crashing.
        matchesCriterion(state, console.clock(), record, userNumber);
    }

    // The window is opened to all 25 rows while rows 1 and 25 are filled with marks, then narrowed
    // to 2 to 24 before the form is drawn.
    console.setWindow(1, 25);
    console.locate(1, 1);
    console.writeDirect(std::string(80, 'T'), 0x70);
    console.locate(25, 1);
    console.writeDirect(std::string(80, 'B'), 0x70);
    console.setWindow(2, 24);
    state.userNumber = userNumber;
    state.matchCount = data[kRecordSize + 3];
    state.heading = state.searchValue;
    drawRecordViewFrame(state, console);
    showRecordView(record, state, console);
    for (int row : {1, 21, 22, 23, 24, 25}) {
        const std::string text = console.screen().rowText(row);
        // Rows 1 and 25 must still hold their marks and rows 21 to 24 must be blank, so a form
        // that scrolled or wrote too low is caught.
        const bool untouched = row == 1    ? text == std::string(80, 'T')
                               : row == 25 ? text == std::string(80, 'B')
                                           : text == std::string(80, ' ');
        if (!untouched) __builtin_trap();
    }
    for (int line = 1; line <= 13; ++line) {
        for (const std::string& item : reportRecordLine(line, record, state, "03-02-1991")) {
            // 0x1A, the DOS end-of-file character, is refused along with CR and LF.
            if (item.find_first_of("\r\n\x1a") != std::string::npos) __builtin_trap();
        }
    }
    return 0;
}
