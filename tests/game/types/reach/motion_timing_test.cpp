// Motion timing: the clip value toward a target, clip travel times and the per-side kernels.
#include <gtest/gtest.h>

#include "game/types/reach/motion_timing.h"
#include "game/types/services/world_inputs.h"
#include "script/modules/clip_player.h"
#include "tests/script/modules/clip_fixtures.h"
#include "tests/support/script_fixture.h"

namespace {

// Checks travel times at three levels: native functions on hand-made records, kernels on small
// component tables, and the script functions with their argument errors. The times are distance
// over speed, and the cases differ in where the speed comes from: the settings' default, the
// request itself, or a clip's speed byte scaled by a rate. The kernel test compares a previous
// table with a new one, to tell values written from values carried over.
TEST(MotionTiming, ClipValueTowardTheTarget) {
    StampedRecord s;
    s.construct();
    s.settings = &straight_line::kSettings;  // default speed 7
    MotionRequest r;
    r.init();
    struct Case {
        PlanVec2 target;
        uint8_t flag;
        float speed, expected;
    } cases[] = {
        {{0.01f, 0}, 0, 0, 0.0f},  // closer than the minimum distance
        {{0, 14}, 0, 0, 2.0f},      // the settings' default speed
        {{0, 14}, 1, 2, 7.0f},      // the request's own speed
    };
    for (const Case& c : cases) {
        // The flag decides whether speed_setting counts. Over a distance of 14, flag 0 gives 14 /
        // 7 = 2, and flag 1 with speed 2 gives 14 / 2 = 7.
        r.target = c.target, r.speed_flag = c.flag, r.speed_setting = c.speed;
        EXPECT_FLOAT_EQ(move_clip_value_toward(&s, &r), c.expected) << c.target.z;
    }
}

TEST(MotionTiming, ClipTravelTimesUseTheRateByte) {
    ClipTableBlob t = ClipTableBlob::named({"idle", "run"});
    t.table()->records()[1].speed_a = 20;  // 20 x 0.1 x rate 2 = 4 units per second
    const float v[2] = {3, 4};
    // The length of v is 5, and 5 / 4 = 1.25. The table holds "run" in lower case, so the lookup
    // has to ignore case.
    EXPECT_FLOAT_EQ(clip_travel_time(v, 2.0f, "Run", t.table()), 1.25f);
    EXPECT_EQ(clip_travel_time(v, 2.0f, "jump", t.table()), 0.0f);  // not in the table
    EXPECT_FLOAT_EQ(mean_clip_travel_time(v, 2.0f, "run", v, 2.0f, "run", t.table()), 1.25f);
    // The length of w is 8, which takes 8 / 4 = 2; the mean is taken over the two times, (1.25 +
    // 2) / 2 = 1.625.
    const float w[2] = {0, 8};
    EXPECT_FLOAT_EQ(mean_clip_travel_time(v, 2.0f, "run", w, 2.0f, "run", t.table()), (1.25f + 2.0f) * 0.5f);
}

TEST(MotionTiming, SideDefaultsWriteListedEntitiesAndKeepTheRest) {
    ComponentTable* prev = ComponentTable::create(4, 24, 8);
    // This table starts empty, so whatever it holds for entity 3 afterwards was carried over from
    // prev by the kernel.
    ComponentTable* out = ComponentTable::create(4, 24, 8);
    for (int e : {1, 2, 3}) {
        float* p = static_cast<float*>(prev->insert(e));
        for (int k = 0; k < 6; ++k) p[k] = 9.0f;
    }
    auto sides = SidePair<EntityList>::make(EntityList::make(), EntityList::make());
    sides.elements[0].push(1);
    sides.elements[1].push(2);
    // The values 1 to 5 sit at the odd positions, and those are what the first five floats of each
    // listed entity receive; a zero there would mean an even position was read.
    const float defaults[10] = {0, 1, 0, 2, 0, 3, 0, 4, 0, 5};
    ComponentRef in[4] = {{sizeof sides, &sides}, {}, {sizeof defaults, const_cast<float*>(defaults)},
                          {static_cast<int64_t>(prev->byte_size()), prev}};
    ComponentRef o[1] = {{static_cast<int64_t>(out->byte_size()), out}};
    side_defaults_kernel(0.0f, nullptr, in, nullptr, o);
    for (int e : {1, 2}) {
        const float* p = static_cast<const float*>(out->element(e));
        for (int k = 0; k < 5; ++k) EXPECT_EQ(p[k], k + 1.0f) << e;
        // The sixth float is also written for listed entities: it becomes 1 and does not keep the
        // 9 from prev.
        EXPECT_EQ(p[5], 1.0f);
    }
    EXPECT_EQ(static_cast<const float*>(out->element(3))[0], 9.0f);  // on neither side
    int32_t pair[2] = {0, 0};
    ComponentRef po[1] = {{8, pair}};
    // The pair does not depend on any input, so the kernel can be called with null for everything
    // but the output.
    fixed_pair_kernel(0.0f, nullptr, nullptr, nullptr, po);
    EXPECT_EQ(pair[0], 2);
    EXPECT_EQ(pair[1], 1);
    ComponentTable::destroy(prev);
    ComponentTable::destroy(out);
}

using MotionTimingScript = ScriptFixture;
TEST_F(MotionTimingScript, TravelTimeFunctionsCheckTheirArguments) {
    ClipTableBlob t = ClipTableBlob::named({"run"});
    t.table()->records()[0].speed_a = 10;
    LuaBinding::push_object(L, &g_clip_table_class.descriptor, t.table());
    lua_setglobal(L, "clips");
    EXPECT_DOUBLE_EQ(number("motion_timing.clip_travel_time(Float2ValueA(0, 2), 1, 'run', clips)"), 2.0);
    // Speed byte 10 x 0.1 x rate 1 is 1 unit per second, so the distances 2 and 4 take 2 and 4,
    // with a mean of 3.
    EXPECT_DOUBLE_EQ(number("motion_timing.mean_clip_travel_time(Float2ValueA(0, 2), 1, 'run', Float2ValueA(0, 4), 1, 'run', clips)"), 3.0);
    EXPECT_NE(run_error("motion_timing.clip_travel_time(Float2ValueA(0, 2), 1, {}, clips)").find("string"), std::string::npos);
    EXPECT_NE(run_error("motion_timing.clip_travel_time(1, 1, 'run', clips)").find("Float2ValueA"), std::string::npos);
}

}  // namespace

namespace {

using MotionStepScript = ScriptFixture;
TEST_F(MotionStepScript, MotionStepTimeStepsTheStateTowardTheRequest) {
    run("s = StampedRecord() s.top_speed = 7 r = MotionRequest() r.target = Float2ValueA(0, 14)");
    EXPECT_DOUBLE_EQ(number("motion_timing.motion_step_time(s, r)"), 2.0);
    // Until the flag is set, the time comes from the state's top speed, 14 / 7 = 2; with it, the
    // request's speed of 2 gives 7.
    run("r.speed_setting = 2 r.speed_flag = true");
    EXPECT_DOUBLE_EQ(number("motion_timing.motion_step_time(s, r)"), 7.0);
    EXPECT_NE(run_error("motion_timing.motion_step_time(r, r)").find("StampedRecord"), std::string::npos);
}

}  // namespace
