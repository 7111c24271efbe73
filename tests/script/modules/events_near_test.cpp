// Listing a clip's events near a time: the clip time through a playback range, the events within
// the tolerance, and the script class and module function over them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "anim/clip_data.h"
#include "script/binding/lua_class.h"
#include "script/modules/target_smoother_script.h"
#include "tests/support/script_fixture.h"

namespace {

// A clip data record followed by its event table.
struct ClipWithEvents {
    // Room for the record, the table header and eight events of 8 bytes each. The constructor
    // copies whatever it is given, so a test must pass at most eight events.
    alignas(8) unsigned char bytes[sizeof(ClipData) + sizeof(ClipEventTable) + 8 * 8] = {};

    explicit ClipWithEvents(const std::vector<ClipEvent>& events) {
        ClipData* c = clip();
        c->samples_per_unit = 30;
        c->flags = kClipPlanarRoot;
        // The offset counts from the start of the record and places the table directly behind it.
        // The tests below set it to 0 to mean that the clip has no table.
        c->event_offset = static_cast<int32_t>(sizeof(ClipData));
        auto* table = reinterpret_cast<ClipEventTable*>(bytes + sizeof(ClipData));
        table->count = static_cast<int32_t>(events.size());
        // An empty vector may return a null data pointer, which memcpy must not be given even for
        // zero bytes.
        if (!events.empty()) std::memcpy(bytes + sizeof(ClipData) + sizeof(ClipEventTable), events.data(), 8 * events.size());
    }
    ClipData* clip() { return reinterpret_cast<ClipData*>(bytes); }
    ClipEventTable* table() { return reinterpret_cast<ClipEventTable*>(bytes + sizeof(ClipData)); }
};

TEST(EventsNear, ListsEventsWithinTheToleranceInTableOrder) {
    ClipWithEvents c({{0.5f, 0x11}, {0.95f, 0xabcdef01}, {1.05f, 0x22}, {1.2f, 0x33}});
    std::string text;
    // The events at 0.95 and 1.05 lie 0.05 from the time and are listed; 1.2 lies 0.2 away and 0.5
    // lies 0.5 away, both beyond the tolerance of 0.1. Ids print as eight hex digits with leading
    // zeros.
    EXPECT_EQ(clip_events_near(c.clip(), 1.0f, 0.1f, &text), 2);
    EXPECT_EQ(text, "event abcdef01 at 0.950\nevent 00000022 at 1.050\n");
    // With a tolerance of 0 an equal time still counts, so the bound is inclusive. A null text
    // asks for the count alone.
    EXPECT_EQ(clip_events_near(c.clip(), 0.5f, 0.0f, nullptr), 1) << "an event exactly at the time";
    EXPECT_EQ(clip_events_near(c.clip(), 3.0f, 0.1f, nullptr), 0);
    // No table, no clip, a negative count: nothing.
    c.table()->count = -4;
    EXPECT_EQ(clip_events_near(c.clip(), 1.0f, 0.1f, nullptr), 0);
    c.clip()->event_offset = 0;
    EXPECT_EQ(clip_events_near(c.clip(), 1.0f, 0.1f, nullptr), 0);
    EXPECT_EQ(clip_events_near(nullptr, 1.0f, 0.1f, nullptr), 0);
}

TEST(EventsNear, ClipTimeThroughTheRange) {
    struct Case {
        FloatRange range;
        float time, expected;
    };
    // The result is the time clamped into the range, minus the range's low end: 5.0 becomes 3, and
    // 3 - 1 = 2. A range whose high end is not above its low end gives 0.
    const Case cases[] = {
        {{1, 3}, 2.5f, 1.5f},  // seconds since the range began
        {{1, 3}, 0.0f, 0.0f},  // before it: its start
        {{1, 3}, 5.0f, 2.0f},  // after it: its end
        {{2, 2}, 2.0f, 0.0f},  // empty
        {{3, 1}, 2.0f, 0.0f},  // reversed
    };
    for (const Case& k : cases)
        EXPECT_FLOAT_EQ(clip_time_in_range(k.range, k.time), k.expected) << k.range.low << ".." << k.range.high << " at " << k.time;
}

class EventsNearScript : public ScriptFixture {
protected:
    // Each call replaces the global clip. The record belongs to the calling test and must stay in
    // scope while scripts use it.
    void push_clip(ClipData* clip) {
        LuaBinding::push_object(L, &g_clip_data_class.descriptor, clip);
        lua_setglobal(L, "clip");
    }
};

TEST_F(EventsNearScript, ClipClassAndTheFunctionReturnNothingAndChangeNothing) {
    ClipWithEvents c({{0.5f, 0x11}, {1.0f, 0x22}});
    push_clip(c.clip());
    EXPECT_EQ(number("clip.samples_per_unit"), 30);
    EXPECT_EQ(number("clip.flags"), kClipPlanarRoot);
    EXPECT_EQ(number("clip:event_count()"), 2);
    EXPECT_NE(run_error("clip.flags = 1").find("flags"), std::string::npos) << "read-only";

    // The snapshot covers the record, the table and the unused room behind it, so a stray write to
    // any of them shows up.
    unsigned char before[sizeof c.bytes];
    std::memcpy(before, c.bytes, sizeof before);
    // select('#', ...) counts the returned values: 0 means none at all, whereas a returned nil
    // would count as 1.
    EXPECT_EQ(number("select('#', TargetSmoothing.list_events_near(clip, FloatRange(1, 3), 2))"), 0);
    EXPECT_EQ(std::memcmp(before, c.bytes, sizeof before), 0);

    ClipWithEvents empty({});
    // The constructor already wrote a count of 0; clearing the offset as well tests a clip without
    // a table. The listing call below only has to finish without an error.
    empty.clip()->event_offset = 0;
    push_clip(empty.clip());
    EXPECT_EQ(number("clip:event_count()"), 0);
    run("TargetSmoothing.list_events_near(clip, FloatRange(0, 1), 0.5)");
}

TEST_F(EventsNearScript, WrongArgumentsNameTheExpectedType) {
    ClipWithEvents c({{0.5f, 0x11}});
    push_clip(c.clip());
    EXPECT_NE(run_error("TargetSmoothing.list_events_near(3, FloatRange(0, 1), 0)").find("ClipData"), std::string::npos);
    EXPECT_NE(run_error("TargetSmoothing.list_events_near(clip, 5, 0)").find("FloatRange"), std::string::npos);
    EXPECT_NE(run_error("TargetSmoothing.list_events_near(clip, FloatRange(0, 1), 'soon')").find("number"), std::string::npos);
}

}  // namespace
