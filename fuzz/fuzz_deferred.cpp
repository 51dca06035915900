// A browse without the pause, form by form against the same browse with
// every form drawn: whatever the records hold, the screen of the kept forms
// (their traces included) is the one drawing every match gives, at every
// look and at the end.
//
// The input: one byte of options (how the user numbers go, how often the
// screen is looked at, whether the records stand in a block read again),
// then steps of four bytes: how many forms of the current record to show
// (1 to 16), where in the record to change a byte (two bytes) and the byte.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "console/scripted_console.h"
#include "output/record_view.h"
#include "seen_screen.h"

using namespace brelquin;

namespace {

constexpr std::size_t kMostForms = 600;
constexpr std::size_t kBlock = 13;  // records in the block read again

using test::prepareRecordScreen;
using test::seen;

std::int32_t userNumberOf(std::size_t k, unsigned numbering) {
    const auto n = static_cast<std::int32_t>(k);
    switch (numbering) {
        case 0: return n + 1;
        case 1: return 1000 * n + 7;
        case 2: return n - 300;
        default: return (n * 7919) % 200001 - 100000;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const unsigned numbering = data[0] & 3;
    const unsigned lookOneIn = (data[0] >> 2) & 7;  // 0: only at the end
    const bool inABlock = (data[0] & 0x20) != 0;

    std::vector<UserRecord> records;
    UserRecord current;
    for (std::size_t at = 1; at + 4 <= size && records.size() < kMostForms; at += 4) {
        const std::size_t offset = (static_cast<std::size_t>(data[at + 1]) << 8 | data[at + 2]) % kRecordSize;
        current.bytes[offset] = data[at + 3];
        for (unsigned k = 0; k <= (data[at] & 15u) && records.size() < kMostForms; ++k) records.push_back(current);
    }
    if (records.empty()) return 0;

    ProgramState state;
    setOptionDefaults(state);
    state.colorMode = true;
    state.pauseOption = "N";
    state.heading = "Browse Records (All Records)";

    ScriptedConsole everyMatch;
    prepareRecordScreen(everyMatch, state);
    ScriptedConsole console;
    prepareRecordScreen(console, state);
    {
        DeferredRecordView view(state);
        std::vector<UserRecord> block(kBlock);
        for (std::size_t k = 0; k < records.size(); ++k) {
            state.matchCount = static_cast<std::int32_t>(k + 1);
            state.userNumber = userNumberOf(k, numbering);
            showRecordView(records[k], state, everyMatch);
            if (inABlock) {
                if (k % kBlock == 0) {
                    if (k > 0) view.keepCopy();
                    for (std::size_t j = 0; j < kBlock; ++j) block[j] = k + j < records.size() ? records[k + j] : UserRecord{};
                }
                view.show(block[k % kBlock], console);
            } else {
                view.show(records[k], console);
            }
            if (lookOneIn != 0 && (k * 2654435761u >> 7) % (lookOneIn * 17) == 0) {
                if (!(seen(console) == seen(everyMatch))) __builtin_trap();
            }
        }
        if (inABlock) {
            view.keepCopy();
            for (UserRecord& r : block) r.bytes.fill(0xA5);
        }
        if (!(seen(console) == seen(everyMatch))) __builtin_trap();
    }
    return 0;
}
