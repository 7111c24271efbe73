// Playback labels and the timed playback conversions.
#include "game/bindings/playback_labels.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/support/script_fixture.h"

namespace {

TEST(TimedPlaybackTimes, ElapsedOnlyWhileRunningAndTruncatedStartOffsets) {
    TimedPlayback p;
    p.current_tick = 2500;
    p.segment.start = 1000;
    p.segment.end = 4000;
    p.progress = -1.0f;
    EXPECT_FLOAT_EQ(p.elapsed_seconds(), 1.5f);
    for (float state : {0.0f, 2.0f, std::nanf("")}) {
        p.progress = state;
        EXPECT_EQ(p.elapsed_seconds(), 0.0f) << state;
    }
    EXPECT_FLOAT_EQ(p.length_seconds(), 3.0f);
    p.segment.start = 5;
    EXPECT_FLOAT_EQ(p.seconds_since_start(0.0009f), -0.005f);  // 0.9 ticks count as 0
    EXPECT_FLOAT_EQ(p.seconds_since_start(1.0f), 0.995f);
}

class LabelScript : public ScriptFixture {};

// A slot's label lists the clip ids of its first four tracks; its members are read-only.
TEST_F(LabelScript, LabelsListTheClipIdsOfTheFirstFourTracks) {
    PlaybackSlot slot = PlaybackSlot::empty();
    for (int32_t i = 0; i < 6; ++i) slot.tracks.tracks[i].clip_id = 10 * (i + 1);
    slot.id = -1;
    LuaBinding::push_object(L, &g_labelled_item_class.descriptor, &slot);
    lua_setglobal(L, "item");
    EXPECT_EQ(text("item:to_text()"), "item 10/20/30/40");
    EXPECT_EQ(text("item:as_text()"), "item 10/20/30/40");
    EXPECT_EQ(number("item.code"), 4294967295.0);
    EXPECT_EQ(number("item.item:get(5).clip_id"), 50);
    EXPECT_EQ(text("PlaybackSlot():to_text()"), "item -1/-1/-1/-1");
    PlaybackSegment segment{};
    LuaBinding::push_object(L, &g_fixed_label_class.descriptor, &segment);
    lua_setglobal(L, "fixed");
    EXPECT_EQ(text("fixed:as_text()"), kFixedLabelText);
    EXPECT_FALSE(run_error("item.code = 1").empty());
}

}  // namespace
