// The sound cue table and how a cue is played.
#include <gtest/gtest.h>

#include <vector>

#include "console/devices.h"
#include "console/scripted_console.h"

namespace brelquin {
namespace {

TEST(SoundCueTable, MarkersCountsAndNotesInOrder) {
    const auto& t = soundCueTable();
    ASSERT_GE(t.size(), 4u);
    EXPECT_EQ(t[0], 0xFFFF);  // cue 1
    EXPECT_EQ(t[1], 1);
    EXPECT_EQ(t[2], 100);
    EXPECT_EQ(t[3], 5);
    EXPECT_EQ(t[4], 0xFFFE);  // cue 2
    // Cue 10's marker, with seven notes after it, ends the table.
    const std::size_t last = t.size() - 2 - 2 * 7;
    EXPECT_EQ(t[last], 0xFFF6);
    EXPECT_EQ(t[last + 1], 7);
    EXPECT_EQ(t[t.size() - 2], 1760);
    // Only markers have the top bit set, so no other word can be taken for one.
    int markers = 0;
    for (auto w : t) markers += (w & 0x8000) ? 1 : 0;
    EXPECT_EQ(markers, 10);
}

TEST(PlaySoundCue, PlaysDivisorsWithTheSpeakerOnFromFirstToLastNote) {
    struct Case {
        int cue;
        std::vector<std::string> events;
    };
    const Case cases[] = {
        {1, {"wait 1", "on 11900", "wait 5", "off"}},
        {5, {"wait 1", "on 743", "wait 5", "off"}},
        {6, {"wait 1", "on 1805", "wait 1", "on 2275", "wait 1", "on 1805", "wait 1", "on 2275", "wait 1", "off"}},
        {9,
         {"wait 1", "on 5950", "wait 1", "on 2975", "wait 1", "on 1487", "wait 1", "on 743", "wait 1", "on 371",
          "wait 1", "on 185", "wait 1", "off"}},
        {0, {"wait 1"}},
        {11, {"wait 1"}},
        {-1, {"wait 1"}},
    };
    for (const Case& c : cases) {
        RecordingSpeaker speaker;
        playSoundCue(speaker, c.cue);
        EXPECT_EQ(speaker.events, c.events) << "cue " << c.cue;
    }
}

TEST(PlaySoundCue, CueSevenIsTheLongest) {
    RecordingSpeaker speaker;
    playSoundCue(speaker, 7);
    int ticks = 0;
    for (const auto& e : speaker.events) {
        if (e.rfind("wait ", 0) == 0) ticks += std::stoi(e.substr(5));
    }
    EXPECT_EQ(ticks, 11);
}

}  // namespace
}  // namespace brelquin
