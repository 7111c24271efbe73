// Trial recordings, the recording scanner, the trial bank and configuration, and the trial search
// over scripted trial worlds.
#include <gtest/gtest.h>

#include <cstring>

#include "game/bindings/trial_search.h"
#include "tests/support/script_fixture.h"

namespace {

TEST(TrialRecordingLayout, NewRecordingHeader) {
    TrialRecording* r = TrialRecording::create();
    ASSERT_NE(r, nullptr);
    int32_t words[14];
    std::memcpy(words, r, sizeof words);
    const int32_t expected[14] = {256, 255, 0, 0, 0, -1, 0, 56, 2104, 4152, 6200, 7224, 8248, 8512};
    for (int i = 0; i < 14; ++i) EXPECT_EQ(words[i], expected[i]) << "word " << i;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(r) % 16, 0u);
    TrialRecording::destroy(r);
}

TEST(TrialRecordingLayout, RingKeepsTheLast256AndSearchesByTick) {
    TrialRecording* r = TrialRecording::create();
    for (int i = 0; i < 300; ++i) r->append(10 * i, float(i), 1.0f, -float(i), i == 280 ? kRecordingEventFlag : 0);
    EXPECT_EQ(r->first, 44);
    EXPECT_EQ(r->last, 299);
    EXPECT_EQ(r->first_at_or_after(2795, r->first, r->last), 280);
    EXPECT_EQ(r->first_at_or_after(99999, r->first, r->last), 300);
    float p[4];
    ASSERT_TRUE(r->search_from(0, p));
    EXPECT_EQ(p[0], 280.0f);
    EXPECT_EQ(p[2], -280.0f);
    EXPECT_FALSE(r->search_from(2810, p));
    ASSERT_TRUE(r->value_at(2905, p));  // halfway between samples 290 and 291
    EXPECT_FLOAT_EQ(p[0], 290.5f);
    EXPECT_FLOAT_EQ(p[1], 1.0f);
    TrialRecording::destroy(r);
}

TEST(TrialConfigLayout, ConstructionState) {
    alignas(16) unsigned char bytes[sizeof(TrialConfig)];
    std::memset(bytes, 0xAB, sizeof bytes);
    auto* c = reinterpret_cast<TrialConfig*>(bytes);
    c->construct();
    int32_t word;
    std::memcpy(&word, bytes + 204, 4);
    EXPECT_EQ(word, 25);  // recordings capacity
    std::memcpy(&word, bytes + 420, 4);
    EXPECT_EQ(word, 2);  // parameter capacity
    std::memcpy(&word, bytes + 464, 4);
    EXPECT_EQ(word, 4);
    std::memcpy(&word, bytes + 468, 4);
    EXPECT_EQ(word, -1);
    for (int i = 0; i < 200; ++i) ASSERT_EQ(bytes[i], 0) << i;  // 25 null world pointers
}

TEST(RecordingScanner, ListenersThatCannotStartAreStopped) {
    struct Refusing : RecordingEventListener {
        void start() override {}
        bool should_stop() override { return true; }
    };
    TrialRecording* r = TrialRecording::create();
    r->append(90, 0, 0, 0, 0);
    r->append(100, 1, 0, 0, kRecordingEventFlag);
    Refusing listener;
    ListenerTarget target;
    listener.target = &target;
    listener.event_name = StringPool::instance().intern(kContactEventName);
    RecordingListenerList list;
    list.add(nullptr);  // a null entry is skipped
    list.add(&listener);
    const RecordingEventScanner scanner{r, &list, nullptr};
    scanner.run(100);
    scanner.run(100);
    EXPECT_EQ(listener.stop_calls, 2);  // asked again on each run while it has not started
    EXPECT_EQ(target.event_count, 2);   // the target still receives the events
    EXPECT_NEAR(target.velocity[0], 100.0f, 1e-3f);
    TrialRecording::destroy(r);
}

class TrialScripts : public ScriptFixture {};

TEST_F(TrialScripts, ConfigurationMembersAndErrors) {
    run("c = TrialConfig() size = c:instance_size() c:init() c:init() n = 0 for i, r in c:recordings() do n = i end "
        "c:add_parameter('speed', 1, 2) c:add_parameter('angle', 3, 4)");
    EXPECT_EQ(number("size"), 576);
    EXPECT_EQ(number("n"), 25);  // a second init replaces the recordings
    EXPECT_EQ(number("c.trial_mode"), 4);
    EXPECT_TRUE(truth("c.setup_argument == nil and c.window_a == nil and c.refine == nil"));
    EXPECT_TRUE(truth("c:get(0) == nil and c:get(26) == nil and c:get(25) ~= nil"));
    EXPECT_NE(run_error("c:add_parameter('third', 0, 1)").find("at most 2"), std::string::npos);
    run("c.window_a = Float4ValueA(1, 2, 3, 4) c.refine = false c.setup_argument = {7}");
    EXPECT_TRUE(truth("c.window_a.z == 3 and c.refine == false and c.setup_argument[1] == 7 and c:is_configured()"));
    run("c:reset() c.window_a = nil c:release()");
    EXPECT_TRUE(truth("not c:is_configured() and c.window_a == nil and c:get(1) == nil"));
}

TEST_F(TrialScripts, BankStartsSlotsOnTheirWorlds) {
    run("m = TrialWorldManager() b = TrialBank() size = b:instance_size() b:init(m) "
        "s = TrialSetup() s.start_tick = Int64Value(1000) s:add(5, 1, 2, 3, true) s:add(9000, 0, 0, 0) "
        "b:start(1, s) m:advance(Int64Value(999999))");
    EXPECT_EQ(number("size"), 152);
    EXPECT_EQ(number("TrialBank.slot_count"), 8);
    EXPECT_EQ(number("m.count"), 1);
    // Slot 1 is world 0: its recording holds the sample inside the trial's duration only.
    EXPECT_EQ(number("b:recording_at(0).count"), 1);
    EXPECT_EQ(number("select(2, b:get(1):sample(1))"), 1);
    EXPECT_EQ(number("b:recording_at(1).count"), 0);
    EXPECT_TRUE(truth("b:get(0) == nil and b:get(9) == nil and b:recording_at(8) == nil and b:recording_at(-1) == nil"));
    EXPECT_NE(run_error("b:init(m)").find("twice"), std::string::npos);
    EXPECT_FALSE(run_error("b:start(9, s)").empty());
    run("b:stop_all()");
    EXPECT_EQ(number("m.count"), 0);
    EXPECT_FALSE(truth("b:is_active(1)"));
    // A bank collected without release still releases: its worlds leave the manager.
    run("b2 = TrialBank() b2:init(m) b2:start(3, s) before = m.count b2 = nil collectgarbage() collectgarbage()");
    EXPECT_EQ(number("before"), 1);
    EXPECT_EQ(number("m.count"), 0);
    run("b:release()");
    EXPECT_TRUE(truth("b:get(1) == nil"));
}

TEST_F(TrialScripts, ScannerReportsEventsAroundNow) {
    run("m = TrialWorldManager() b = TrialBank() b:init(m) r = b:recording_at(0) "
        "r:append(Int64Value(100), 0, 0, 0) r:append(Int64Value(110), 1, 2, -3, true) "
        "for k = 1, 5 do r:append(Int64Value(110 + 10 * k), k, 0, 0, true) end "
        "r:append(Int64Value(9000), 0, 0, 0, true) "
        "t = ListenerTarget() hit = RecordingEventListener() hit.event_name = 'contact_at' hit.target = t "
        "other = ListenerTarget() miss = RecordingEventListener() miss.event_name = 'contact_on' miss.target = other "
        "l = RecordingListenerList() l:add(miss) l:add(hit) "
        "sink = UpcomingTicks() sc = RecordingEventScanner() sc.recording = r sc.listeners = l sc.upcoming = sink "
        "sc:run(Int64Value(110), 0.5)");
    EXPECT_EQ(number("sink.count"), 4);  // five upcoming events inside the window, four reported
    EXPECT_EQ(number("sink:at(1)"), 120);
    EXPECT_EQ(number("sink:at(4)"), 150);
    EXPECT_EQ(number("t.event_count"), 1);
    EXPECT_EQ(number("other.event_count"), 0);
    EXPECT_TRUE(truth("hit.started and miss.started"));
    EXPECT_EQ(number("t.weight"), 1);
    EXPECT_EQ(number("t.position.z"), -3);
    // (1, 2, -3) - 0 over 10 ticks of a millisecond each.
    EXPECT_NEAR(number("t.velocity.x"), 100.0, 1e-3);
    EXPECT_NEAR(number("t.velocity.z"), -300.0, 1e-3);
    EXPECT_EQ(number("t.velocity.w"), 0);
    // Nothing at or after now, and an event whose previous sample is out of the ring.
    run("sink:clear() sc:run(Int64Value(9001), 0) r2 = b:recording_at(1) r2:append(Int64Value(50), 5, 5, 5, true) "
        "sc.recording = r2 sc:run(Int64Value(50), 0)");
    EXPECT_EQ(number("sink.count"), 0);
    EXPECT_EQ(number("t.event_count"), 1);
    // No time between the two samples: velocity 0, not a division by zero.
    run("r2:append(Int64Value(50), 6, 6, 6, true) sc:run(Int64Value(50), 0)");
    EXPECT_EQ(number("t.event_count"), 2);  // only the second sample at now has one before it
    EXPECT_EQ(number("t.velocity.x"), 0);
}

// A scripted trial world: the outcome event lands at (speed, 0, 10 * angle).
const char* kSearchSetup =
    "m = TrialWorldManager() search = TrialSearch() search.manager = m "
    "calls = {} "
    "search.setup_function = function(ctx, arg, context, values) "
    "  calls[#calls + 1] = {ctx = ctx, arg = arg, context = context, speed = values.speed, angle = values.angle} "
    "  local s = TrialSetup() s.start_tick = Int64Value(1000) "
    "  s:add(0, 0, 0, 0) s:add(10, values.speed or 0, 0, 10 * (values.angle or 0), true) return s end "
    "corners = {{0, 0}, {1, 0}, {0, 1}, {1, 1}, {0.5, 0.5}} "
    "search:set_sample_sets(0, {corners, corners, corners, corners, corners, corners}) "
    "function config(with_parameters) local c = TrialConfig() c:init() "
    "  if with_parameters then c:add_parameter('speed', 0, 10) c:add_parameter('angle', 0, 1) end "
    "  c.aim_point = Float4ValueA(4, 0, 3, 0) return c end "
    "function values_of(res, n) local k = 0 for i, e in res:iterate() do k = k + 1 "
    "  if k == n then return e.name1, e.factor1, e.name2, e.factor2 end end end ";

TEST_F(TrialScripts, SearchRunsRoundsInterpolatesAndEnds) {
    run(kSearchSetup);
    run("cfg = config(true) cfg.setup_argument = 'arg' search.context = 'ctx member' res = SimPoints() "
        "judged = {} last = {} "
        "search:start('ctx', cfg, res, function(r, ctx, a, b) judged[#judged + 1] = ctx last[#last + 1] = r.lastRound "
        "  return false end) "
        "in_use = search.blocks_in_use running = cfg:is_running()");
    EXPECT_EQ(number("search:instance_size()"), 1704);
    EXPECT_EQ(number("search.sample_set_count"), 5);  // a sixth set is ignored
    EXPECT_EQ(number("in_use"), 5);
    EXPECT_TRUE(truth("running"));
    EXPECT_EQ(number("m.count"), 5);
    EXPECT_TRUE(truth("calls[1].ctx == 'ctx' and calls[1].arg == 'arg' and calls[1].context == 'ctx member'"));
    EXPECT_TRUE(truth("calls[2].speed == 10 and calls[2].angle == 0 and calls[3].angle == 1"));
    for (int round = 0; round < 5; ++round) run("m:advance(Int64Value(5000)) search:update('u', 1, 2)");
    EXPECT_EQ(number("#judged"), 5);
    EXPECT_TRUE(truth("judged[5] == 'u' and last[4] == false and last[5] == true"));
    EXPECT_EQ(number("search.pending"), 0);
    EXPECT_TRUE(truth("res.done"));
    EXPECT_EQ(number("search.blocks_in_use"), 0);
    EXPECT_EQ(number("search.free_blocks"), 50);
    EXPECT_EQ(number("search.highest_in_use"), 5);
    EXPECT_EQ(number("m.count"), 0);
    EXPECT_EQ(number("res.count"), 25);
    // The outcome is linear in the parameters, so the aim point (4, 3) interpolates exactly.
    EXPECT_NEAR(number("res.results.speed"), 4.0, 1e-4);
    EXPECT_NEAR(number("res.results.angle"), 0.3, 1e-5);
    // The first trial of rounds 1 to 4 takes the interpolated values, the others the next set.
    run("n1, v1, n2, v2 = values_of(res, 6) m1, w1 = values_of(res, 7)");
    EXPECT_TRUE(truth("n1 == 'speed' and n2 == 'angle' and m1 == 'speed'"));
    EXPECT_NEAR(number("v1"), 4.0, 1e-4);
    EXPECT_NEAR(number("v2"), 0.3, 1e-5);
    EXPECT_EQ(number("w1"), 10);
    EXPECT_TRUE(truth("calls[6].speed == v1 and #calls == 25"));
    EXPECT_FALSE(truth("cfg:is_running()"));
}

TEST_F(TrialScripts, CallbackEndsTheSearchAndValuesAreClamped) {
    run(kSearchSetup);
    run("cfg = config(true) res = SimPoints() rounds = 0 "
        "search:start(nil, cfg, res, function(r) rounds = rounds + 1 return rounds == 2 end) "
        // While the round runs the configuration narrows speed and forgets angle.
        "cfg:reset() cfg:add_parameter('speed', 0, 2) cfg.aim_point = Float4ValueA(4, 0, 3, 0) m:advance(Int64Value(5000)) search:update()");
    EXPECT_EQ(number("res.results.speed"), 2);  // 4, clamped to the new range
    EXPECT_EQ(number("res.results.angle"), 0);  // no parameter of that name
    EXPECT_FALSE(truth("res.done"));
    run("m:advance(Int64Value(5000)) search:update()");
    EXPECT_EQ(number("rounds"), 2);
    EXPECT_TRUE(truth("res.done and search.pending == 0 and search.free_blocks == 50"));
}

TEST_F(TrialScripts, ParameterlessSearchCollectsTrialZeroEveryRound) {
    run(kSearchSetup);
    run("cfg = config(false) res = SimPoints() "
        "search:start(nil, cfg, res, function(r) return false end) m:advance(Int64Value(5000))");
    EXPECT_EQ(number("search.blocks_in_use"), 1);
    // Fewer than three slots: the interpolated list keeps what it held.
    lua_getglobal(L, "res");
    auto* res = static_cast<SimPoints*>(LuaBinding::to_native(L, &g_sim_points_class.descriptor, -1, nullptr));
    lua_pop(L, 1);
    res->result.count = 1;
    std::memset(&res->result.items[0], 0, sizeof res->result.items[0]);
    std::strcpy(res->result.items[0].name, "kept");
    res->result.items[0].weight = 7.0f;
    run("search:update() m:advance(Int64Value(5000)) search:update()");
    EXPECT_EQ(number("res.results.kept"), 7);
    EXPECT_EQ(number("res.count"), 3);
    EXPECT_EQ(number("search.blocks_in_use"), 1);  // trial 0 of each round goes back to the pool
    EXPECT_EQ(number("search.highest_in_use"), 1);
    run("m:advance(Int64Value(5000)) search:update()");
    EXPECT_TRUE(truth("res.results.kept == nil"));  // three slots: interpolated afresh
    EXPECT_TRUE(truth("select(2, (res:iterate())(res, 0)) ~= nil"));
    run("search:finish_all()");
    EXPECT_EQ(number("search.pending"), 0);
    EXPECT_EQ(number("search.free_blocks"), 50);
}

TEST_F(TrialScripts, PoolAndRequestLimits) {
    run(kSearchSetup);
    run("cb = function() return false end results = {} "
        "for i = 1, 11 do results[i] = SimPoints() search:start(nil, config(true), results[i], cb) end");
    // Ten searches hold all fifty blocks; the eleventh launches nothing and keeps no outcome.
    EXPECT_EQ(number("search.blocks_in_use"), 50);
    EXPECT_EQ(number("search.free_blocks"), 0);
    run("m:advance(Int64Value(5000)) search:update()");
    EXPECT_TRUE(truth("select(2, (results[1]:iterate())(results[1], 0)).isValid"));
    EXPECT_FALSE(truth("select(2, (results[11]:iterate())(results[11], 0)).isValid"));
    run("search:finish_all()");
    EXPECT_EQ(number("search.free_blocks"), 50);
    run("for i = 1, 52 do search:start(nil, config(false), SimPoints(), cb) end");
    EXPECT_EQ(number("search.pending"), 52);
    EXPECT_NE(run_error("search:start(nil, config(false), SimPoints(), cb)").find("pending"), std::string::npos);
    EXPECT_EQ(number("search.pending"), 52);  // the pending searches stay
    EXPECT_NE(run_error("search:start(nil, config(false), SimPoints(), 5)").find("function"), std::string::npos);
    // Collected with pending searches: the destructor finishes them, so no world stays registered.
    // (The references its callbacks were handed keep it a collection longer.)
    run("search = nil collectgarbage() collectgarbage() collectgarbage()");
    EXPECT_EQ(number("m.count"), 0);
}

TEST_F(TrialScripts, SetupFunctionMustBeAFunctionAndReturnASetup) {
    run(kSearchSetup);
    run("search.setup_function = 3");
    EXPECT_NE(run_error("search:start(nil, config(true), SimPoints(), function() end)").find("function"),
              std::string::npos);
    run("search:finish_all() search.setup_function = function() return 1 end");
    EXPECT_NE(run_error("search:start(nil, config(true), SimPoints(), function() end)").find("TrialSetup"),
              std::string::npos);
    run("search:finish_all()");
    EXPECT_EQ(number("search.free_blocks"), 50);
}

TEST_F(TrialScripts, SampleSetsIgnoreExtraAndIncompletePairs) {
    run("s = TrialSearch() s:set_sample_sets(3, {{{0.1, 0.2}, {1}, {0.3, 0.4}, {1, 1}, {2, 2}, {3, 3}, {4, 4}}})");
    EXPECT_EQ(number("s.sample_set_count"), 1);
    EXPECT_NEAR(number("select(2, s:sample_pair(1, 2))"), 0.4, 1e-6);
    EXPECT_EQ(number("s:sample_pair(1, 5)"), 3);  // {1} is skipped, the pair after the fifth kept one dropped
    EXPECT_TRUE(truth("s:sample_pair(1, 6) == nil"));
}

TEST(TrialSearchNames, CutMovesBackToACharacterStart) {
    char out[64];
    std::string text(62, 'a');
    text += "\xC3\xA9\xC3\xA9";  // the cut at 63 falls inside the first two-byte character
    copy_name_text(out, text.c_str());
    EXPECT_EQ(std::string(out), std::string(62, 'a'));
    copy_name_text(out, "short");
    EXPECT_EQ(std::string(out), "short");
}

}  // namespace
