// Playback labels and the timed playback conversions.
#include "game/bindings/playback_labels.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/support/script_fixture.h"

namespace {

TEST(TimedPlaybackTimes, ElapsedOnlyWhileRunningAndTruncatedStartOffsets) {
    TimedPlayback p{2500, 1000, 4000, -1.0f};
    EXPECT_FLOAT_EQ(timed_playback::elapsed_seconds(p), 1.5f);
    for (float state : {0.0f, 2.0f, std::nanf("")}) {
        p.state = state;
        EXPECT_EQ(timed_playback::elapsed_seconds(p), 0.0f) << state;
    }
    EXPECT_FLOAT_EQ(timed_playback::length_seconds(p), 3.0f);
    p.start = 5;
    EXPECT_FLOAT_EQ(timed_playback::seconds_since_start(p, 0.0009f), -0.005f);  // 0.9 ticks count as 0
    EXPECT_FLOAT_EQ(timed_playback::seconds_since_start(p, 1.0f), 0.995f);
}

class LabelScript : public ScriptFixture {};

TEST_F(LabelScript, LabelsListTheFirstSeventhThirteenthAndNineteenthWords) {
    LabelledItem item{};
    for (uint32_t i = 0; i < 20; ++i) item.item.words[i] = i + 1;
    item.code = 0xFFFFFFFFu;
    LuaBinding::push_object(L, &g_labelled_item_class.descriptor, &item);
    lua_setglobal(L, "item");
    EXPECT_EQ(text("item:to_text()"), "item 1/7/13/19");
    EXPECT_EQ(text("item:as_text()"), "item 1/7/13/19");
    EXPECT_EQ(number("item.code"), 4294967295.0);
    int dummy = 0;
    LuaBinding::push_object(L, &g_fixed_label_class.descriptor, &dummy);
    lua_setglobal(L, "fixed");
    EXPECT_EQ(text("fixed:as_text()"), kFixedLabelText);
    EXPECT_FALSE(run_error("item.code = 1").empty());
}

}  // namespace
