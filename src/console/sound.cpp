// The sound cues: ten short tone sequences kept as one table of 16-bit words.
#include "console/devices.h"

namespace brelquin {

namespace {

// Divided by a note's frequency this gives the speaker's divisor, cut to a whole number: 440 gives
// 2704.
constexpr long kClockHz = 1190000;

std::vector<std::uint16_t> buildTable() {
    struct Cue {
        std::vector<int> frequencies;
        int ticks;
    };
    const Cue cues[10] = {
        {{100}, 5},
        {{200}, 5},
        {{400}, 5},
        {{800}, 5},
        {{1600}, 5},
        {{659, 523, 659, 523}, 1},
        {{300, 350, 400, 450, 500, 550, 600, 650, 700, 750}, 1},
        {{1000, 1100, 1200, 1300, 1400, 1500, 1600, 1700}, 1},
        {{200, 400, 800, 1600, 3200, 6400}, 1},
        {{220, 330, 440, 660, 880, 1319, 1760}, 1},
    };
    std::vector<std::uint16_t> table;
    for (int number = 1; number <= 10; ++number) {
        const Cue& cue = cues[number - 1];
        // The negated number wraps to 65535 for cue 1 down to 65526 for cue 10. These lie far
        // above every frequency, count and tick value, so the search in playSoundCue cannot stop
        // inside another cue's notes. Cue 1 is stored as 65535, 1, 100, 5.
        table.push_back(static_cast<std::uint16_t>(-number));
        table.push_back(static_cast<std::uint16_t>(cue.frequencies.size()));
        for (int frequency : cue.frequencies) {
            table.push_back(static_cast<std::uint16_t>(frequency));
            table.push_back(static_cast<std::uint16_t>(cue.ticks));
        }
    }
    return table;
}

}  // namespace

const std::vector<std::uint16_t>& soundCueTable() {
    // Built once, at the first call; the returned reference stays good until the program ends.
    static const std::vector<std::uint16_t> table = buildTable();
    return table;
}

void playSoundCue(Speaker& speaker, int cue) {
    // The first note starts at a tick boundary; the wait happens for every call.
    speaker.waitTicks(1);
    // The unsigned subtraction lets one comparison refuse both ends: 0 and negative cues wrap to
    // huge values, and 11 becomes 10.
    if (static_cast<unsigned>(cue) - 1 >= 10) {
        return;
    }
    const auto& table = soundCueTable();
    const auto marker = static_cast<std::uint16_t>(-cue);
    std::size_t at = 0;
    while (at < table.size() && table[at] != marker) {
        ++at;
    }
    const std::size_t notes = table[at + 1];
    for (std::size_t n = 0; n < notes; ++n) {
        const long frequency = table[at + 2 + 2 * n];
        const int ticks = table[at + 3 + 2 * n];
        // Each note sets a new divisor without switching off first, so the notes run together; the
        // speaker goes off once, after the last.
        speaker.speakerOn(static_cast<int>(kClockHz / frequency));
        speaker.waitTicks(ticks);
    }
    speaker.speakerOff();
}

}  // namespace brelquin
