// Reach searches from scripts: start on a job system, finish, read the probes; the profile's
// band speed; the errors of a search that cannot start.
#include <gtest/gtest.h>

#include "game/state/jobs/job_system.h"
#include "game/state/jobs/job_system_script.h"
#include "game/types/orders/motion_plan_script.h"
#include "game/types/reach/reach_inputs.h"
#include "tests/game/types/reach/reach_fixture.h"
#include "tests/support/script_fixture.h"

extern LuaBoundClass g_reach_search_class;
extern LuaBoundClass g_target_point_class;

namespace {

struct ReachScript : ScriptFixture {
    JobSystem* js = nullptr;
    ReachInputs inputs;

    void SetUp() override {
        ScriptFixture::SetUp();
        js = JobSystem::create(2);
        LuaBinding::push_object(L, &g_job_system_class.descriptor, js);
        lua_setglobal(L, "jobs");
    }
    void TearDown() override {
        ScriptFixture::TearDown();  // collects every search first, which waits for its job
        JobSystem::destroy(js);
    }
    // Points the script's search `name` at the fixture's inputs (all but the profile).
    void wire(const char* name) {
        run(std::string("return ") + name, 1);
        auto* s = static_cast<ReachSearch*>(LuaBinding::to_native(L, &g_reach_search_class.descriptor, -1, nullptr));
        lua_pop(L, 1);
        for (int32_t r = 0; r < ReachSearch::kRefCount; ++r) s->inputs[r] = inputs.in[ReachSearch::kRefInput[r]].data;
    }
};

TEST_F(ReachScript, ScriptsStartASearchOnWorkersAndReadTenProbes) {
    run("s = ReachSearch() p = TravelProfile() p.speed_index = SpeedClass.jog s.profile = p "
        "s.search_tick = 1000 s.second_tick = 1500 result = ReachResult() snap = MoverSnapshot()");
    inputs.speed_table[1] = 20.0f;
    wire("s");
    EXPECT_EQ(number("s.lookahead"), 0.0);
    EXPECT_FALSE(truth("s:is_done()"));
    run("s:start(jobs, result, snap) r = s:finish()");
    EXPECT_TRUE(truth("r == result"));
    EXPECT_TRUE(truth("r.found and r.succeeded"));
    run("n = 0 for k, step in pairs(r:active_steps()) do n = n + 1 end");
    EXPECT_EQ(number("n"), 10);
    EXPECT_NEAR(number("r:active_steps()[10].target.y"), 20.999f, 1e-3);
    EXPECT_EQ(number("r:active_steps()[1].window.high"), 1.25);
    EXPECT_TRUE(truth("r.motion.event_count == 1"));
    EXPECT_TRUE(truth("s:finish() == nil"));  // the result was handed over once
}

TEST_F(ReachScript, StartErrorsAndIdleSearches) {
    run("s = ReachSearch() result = ReachResult() snap = MoverSnapshot()");
    EXPECT_TRUE(truth("next(ReachResult():active_steps()) == nil"));
    EXPECT_TRUE(truth("s:finish() == nil and not s:is_done()"));
    wire("s");
    EXPECT_NE(run_error("s:start(jobs, result, snap)").find("profile"), std::string::npos);
    run("s.profile = TravelProfile()");
    EXPECT_NE(run_error("s:start(jobs, snap, snap)").find("ReachResult"), std::string::npos);
    run("s:start(jobs, result, snap)");
    EXPECT_NE(run_error("s:start(jobs, result, snap)").find("pending"), std::string::npos);
    run("c = s:copy()");
    EXPECT_TRUE(truth("c:finish() == nil and not c:is_done() and c.search_tick == s.search_tick"));
    run("s:finish()");
    run("t = ReachSearch() t.profile = TravelProfile()");
    EXPECT_NE(run_error("t:start(jobs, result, snap)").find("input"), std::string::npos);
}

TEST_F(ReachScript, APendingSearchKeepsItsOutputsAliveWhenDropped) {
    run("s = ReachSearch() s.profile = TravelProfile()");
    wire("s");
    run("s:start(jobs, ReachResult(), MoverSnapshot()) s = nil");
    collect();
    collect();
    run("s = ReachSearch()");  // the state goes on working
}

// The profile and the input records a script sets and then drops stay with the search (and its
// copy) for as long as they are set; blocks freed meanwhile would be handed to the walk profiles
// made after the collection.
TEST_F(ReachScript, ProfileAndInputsTheScriptDroppedStayWithTheSearch) {
    run("s = ReachSearch() s.search_tick = 1000 s.second_tick = 1500 "
        "do local p = TravelProfile() p.speed_index = SpeedClass.jog s.profile = p end");
    wire("s");  // every input; the speed table then comes from a record the script drops
    run("do local speeds = Component192() speeds:set_speed(SpeedClass.jog, 20) s.speed_table = speeds end "
        "c = s:copy()");
    collect();
    collect();
    run("for i = 1, 200 do local q = TravelProfile() q.speed_index = SpeedClass.walk "
        "local t = Component192() end");
    run("s:start(jobs, ReachResult(), MoverSnapshot())");
    EXPECT_NE(run_error("s.profile = TravelProfile()").find("pending"), std::string::npos);
    EXPECT_NE(run_error("s.speed_table = nil").find("pending"), std::string::npos);
    run("r = s:finish() s = nil");
    EXPECT_TRUE(truth("r.found and r.succeeded"));
    collect();
    run("c:start(jobs, ReachResult(), MoverSnapshot()) r = c:finish()");
    EXPECT_TRUE(truth("r.found and c.speed_table:speed(SpeedClass.jog) == 20"));
}

// The guide set from a script: the search follows it after the script has dropped every other
// reference to the value, and a copy keeps it too.
TEST_F(ReachScript, TheGuideIsAScriptMemberThatKeepsItsValue) {
    const TargetPoint far_guide{{0, 30}, {0, 1}, 0, {}};
    g_target_point_class.descriptor.push(L, &g_target_point_class.descriptor, &far_guide);
    lua_setglobal(L, "g");
    run("s = ReachSearch() p = TravelProfile() p.speed_index = SpeedClass.jog s.profile = p "
        "s.search_tick = 1000 s.second_tick = 1500");
    inputs.speed_table[1] = 20.0f;
    wire("s");  // every input, the fixture's guide at (0, 20) among them
    EXPECT_TRUE(truth("s.guide.point.y == 20"));
    run("s.guide = g");
    EXPECT_TRUE(truth("rawequal(s.guide, g)"));
    run("c = s:copy() g = nil");
    collect();
    collect();
    run("c:start(jobs, ReachResult(), MoverSnapshot()) r = c:finish()");
    // Probes between 30 and 31 (the guide's distance plus one); at 20 a second the mover arrives
    // after the window, so they close on the near end.
    EXPECT_NEAR(number("r:active_steps()[10].target.y"), 30.001f, 1e-3);
    EXPECT_FALSE(truth("r.found"));
    run("s:start(jobs, ReachResult(), MoverSnapshot())");
    EXPECT_NE(run_error("s.guide = c.guide").find("pending"), std::string::npos);
    run("s:finish() s.guide = nil");
    EXPECT_TRUE(truth("s.guide == nil"));
    EXPECT_NE(run_error("s.guide = TravelProfile()").find("TargetPoint"), std::string::npos);
    EXPECT_NE(run_error("s:start(jobs, ReachResult(), MoverSnapshot())").find("input"), std::string::npos);
}

// Every input reference but the motions and the guide set from records the script makes: the
// search reads the selector, the option and the speed table through them and finds what the
// engine-set inputs give.
TEST_F(ReachScript, InputMembersTakeScriptMadeRecords) {
    LuaBinding::push_object(L, &g_motion_plan_class.descriptor, inputs.reference.get());
    lua_setglobal(L, "reference");
    LuaBinding::push_object(L, &g_motion_plan_class.descriptor, inputs.mover.get());
    lua_setglobal(L, "mover");
    g_target_point_class.descriptor.push(L, &g_target_point_class.descriptor, &inputs.guide);
    lua_setglobal(L, "guide");
    run("s = ReachSearch() p = TravelProfile() p.speed_index = SpeedClass.jog s.profile = p "
        "s.search_tick = 1000 s.second_tick = 1500 "
        "speeds = Component192() speeds:set_speed(SpeedClass.jog, 20) "
        "s.selector_source = Component1920() s.speed_table = speeds s.request_source = Component1120() "
        "s.reference_motion = reference s.mover_motion = mover s.guide = guide "
        "s.context_block = MotionContextBlock() s.sized_block = SizedBlock() s.state_input_a = Component64() "
        "s.state_input_b = Component656() s.state_input_c = Component32() s.aux_3 = Component14880() "
        "s.state_input_e = Component23552() s.state_input_g = Component91136() s.state_input_f = Component629784()");
    EXPECT_TRUE(truth("s.speed_table:speed(SpeedClass.jog) == 20 and s.speed_table:speed(SpeedClass.walk) == 0"));
    EXPECT_TRUE(truth("s.context_block.byte_size == 32 and s.sized_block.byte_size == 16"));
    run("s:start(jobs, ReachResult(), MoverSnapshot()) r = s:finish()");
    EXPECT_TRUE(truth("r.found and r.succeeded"));
    EXPECT_NEAR(number("r:active_steps()[10].target.y"), 20.999f, 1e-3);

    // The copy carries the references; nil clears one, and the search then refuses to start.
    run("c = s:copy()");
    EXPECT_TRUE(truth("c.speed_table:speed(SpeedClass.jog) == 20 and c.state_input_f ~= nil"));
    run("s.speed_table = nil");
    EXPECT_TRUE(truth("s.speed_table == nil"));
    EXPECT_NE(run_error("s:start(jobs, ReachResult(), MoverSnapshot())").find("input"), std::string::npos);

    // A record of another kind is refused by name; so is a speed class that is none.
    const struct {
        const char* code;
        const char* expect;
    } errors[] = {
        {"s.speed_table = Component1920()", "Component192"},
        {"s.aux_3 = Component23552()", "Component14880"},
        {"s.context_block = SizedBlock()", "MotionContextBlock"},
        {"s.selector_source = p", "Component1920"},
        {"speeds:set_speed('fast', 1)", "SpeedClass"},
        {"speeds:speed(ReachResult())", "SpeedClass"},
        {"s.context_block.byte_size = 4096", "byte_size"},
    };
    for (const auto& e : errors) EXPECT_NE(run_error(e.code).find(e.expect), std::string::npos) << e.code;

    // Each record is of its own size; the request's option and the selector are script members.
    const struct {
        const char* make;
        double size;
    } sizes[] = {{"Component1920", 1920},   {"Component192", 192},       {"Component1120", 1120},
                 {"MotionContextBlock", 32}, {"SizedBlock", 16},          {"Component64", 64},
                 {"Component656", 656},     {"Component32", 32},         {"Component14880", 14880},
                 {"Component23552", 23552}, {"Component91136", 91136},   {"Component629784", 629784}};
    for (const auto& z : sizes) EXPECT_EQ(number(std::string(z.make) + "():instance_size()"), z.size) << z.make;
    // where the search reads them: the option first, the selector at byte 20.
    run("q = Component1120() q.option = 3 t = Component1920() t.selector = 9 t.split_time = 0.5");
    run("return q, t", 2);
    const auto* q = static_cast<const uint8_t*>(LuaBinding::to_native(L, &g_request_source_class.descriptor, -2, nullptr));
    const auto* t = static_cast<const uint8_t*>(LuaBinding::to_native(L, &g_path_tuning_class.descriptor, -1, nullptr));
    lua_pop(L, 2);
    int32_t option = 0, selector = 0;
    std::memcpy(&option, q, 4);
    std::memcpy(&selector, t + 20, 4);
    EXPECT_EQ(option, 3);
    EXPECT_EQ(selector, 9);
    EXPECT_TRUE(truth("q.option == 3 and t.selector == 9 and t.split_time == 0.5"));
}

TEST_F(ReachScript, ProfileBandSpeedPicksTheBandAtTheScaledThresholds) {
    run("p = TravelProfile()");
    struct Case {
        double x, speed;
    } cases[] = {{1.0, 9.0}, {4.0, 14.0}, {7.9, 14.0}, {8.0, 23.5}};
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(number("reach.profile_band_speed(p, " + std::to_string(c.x) + ")"), c.speed) << c.x;
    run("p.slow_band = FloatRange(0.5, 3)");
    EXPECT_DOUBLE_EQ(number("reach.profile_band_speed(p, 0)"), 2.0);  // averaged from 1, not 0.5
    EXPECT_EQ(number("p:instance_size()"), 144);
    EXPECT_NE(run_error("reach.profile_band_speed(p, 'x')").find("number"), std::string::npos);
    EXPECT_NE(run_error("reach.profile_band_speed(ReachResult(), 1)").find("TravelProfile"), std::string::npos);
}

}  // namespace
