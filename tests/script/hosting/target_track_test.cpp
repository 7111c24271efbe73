#include "script/hosting/target_track.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "game/sim/anim/playback_controller.h"
#include "game/state/jobs/job_list.h"
#include "game/state/jobs/job_producer.h"
#include "game/state/jobs/job_system.h"
#include "game/types/orders/motion_plan.h"
#include "game/types/sim_state.h"
#include "game/types/track_inputs.h"
#include "script/binding/lua_class.h"
#include "script/binding/name_handle.h"
#include "script/hosting/component_table_script.h"
#include "script/hosting/pose_libraries.h"
#include "script/modules/look_at_controller.h"
#include "tests/game/state/jobs/jobs_test_support.h"
#include "tests/support/script_fixture.h"

extern LuaBoundClass g_job_system_class;

namespace {

using namespace jobs_test;
constexpr float kPi = 3.14159265358979f;

// One entity's inputs, each a separate block as the job records hand them over.
struct TrackWorld {
    TrackTime time;
    std::unique_ptr<IntKeyedMapBlock> map = std::make_unique<IntKeyedMapBlock>();
    std::unique_ptr<Component12528> sim = std::make_unique<Component12528>();
    std::unique_ptr<ProfileTable> profiles = std::make_unique<ProfileTable>();
    std::unique_ptr<uint8_t[]> shared = std::make_unique<uint8_t[]>(23552);
    struct Objects {
        ObjectBlock header;
        ObjectBlock::Element elements[2];
    } objects{};
    TrackObject object{};
    PlaybackController controller;
    std::unique_ptr<PlaybackMove> move = std::make_unique<PlaybackMove>();
    PointerList984 pointers{};
    OverrideRecord over{};
    std::unique_ptr<Component20304> body = std::make_unique<Component20304>();
    Component16 small{};
    ChoiceState choice;
    NameComponent64 name{};
    std::unique_ptr<NameRegistry> registry = std::make_unique<NameRegistry>();
    TargetTrackState state;

    TrackWorld() {
        map->init(64);
        std::memset(sim.get(), 0, sizeof *sim);
        std::memset(profiles.get(), 0, sizeof *profiles);
        std::memset(body.get(), 0, sizeof *body);
        *move = PlaybackMove{};
        objects.header.size = sizeof objects;
        objects.header.elements_offset = sizeof(ObjectBlock);
        objects.elements[1].object = &object;
        controller.ring[0].move = move.get();
        controller.count = 1;
        move->item.id = 7;
        time.now = 1000;
        time.dt = 0.1f;
    }
    ~TrackWorld() { controller.count = 0; }  // the move is not pooled

    void run() {
        ComponentRef in[kTargetTrackInputs] = {
            {16, &time},
            {sizeof *map, map.get()},
            {sizeof *sim, sim.get()},
            {sizeof *profiles, profiles.get()},
            {23552, shared.get()},
            {objects.header.padded_size(), &objects},
            {sizeof controller, &controller},
            {sizeof pointers, &pointers},
            {sizeof *body, body.get()},
            {16, &small},
            {sizeof choice, &choice},
            {64, &name},
            {sizeof *registry, registry.get()},
            {sizeof state, &state},
        };
        ComponentRef out[1] = {{sizeof state, &state}};
        target_track_kernel(0.0f, nullptr, in, nullptr, out);
    }
    PlaybackItem& item() { return move->item; }
    void set_override(float blend_to, bool active = true) {
        over = OverrideRecord{static_cast<uint8_t>(active), 0, {}, 5, blend_to, 0.2f, 2000};
        pointers.slots[0] = &over;
        pointers.count = 1;
    }
};

TEST(TargetTrackKernel, EasedTransitionFollowsItsDrivingId) {
    TrackWorld w;
    w.item().blend_duration = 0.5f, w.item().blend_to = 0.8f, w.item().start_time = 1000;
    w.run();
    EXPECT_EQ(w.state.blend_id, 7);
    EXPECT_EQ(w.state.blend_start, 1000);
    EXPECT_EQ(w.state.blend_end, 1500);
    EXPECT_FLOAT_EQ(w.state.blend_value, 0.0f);
    w.time.now = 1250;  // halfway: ease(0.5) = 0.5
    w.run();
    EXPECT_FLOAT_EQ(w.state.blend_value, 0.4f);
    w.item().start_time = 1200;  // an unchanged id keeps the first start and end
    w.time.now = 1600;
    w.run();
    EXPECT_EQ(w.state.blend_start, 1000);
    EXPECT_FLOAT_EQ(w.state.blend_value, 0.8f);

    // An active override with a non-zero target replaces the item's settings; its start lies in
    // the future, so the value holds where it was.
    w.set_override(0.3f);
    w.run();
    EXPECT_EQ(w.state.blend_id, 2147483647 - 5);
    EXPECT_EQ(w.state.blend_start, 2000);
    EXPECT_EQ(w.state.blend_end, 2200);
    EXPECT_FLOAT_EQ(w.state.blend_value, 0.8f);
    EXPECT_FLOAT_EQ(w.state.blend_to, 0.3f);

    // A target of exactly 0 hands over to the item; a zero-length transition jumps once reached.
    w.set_override(0.0f);
    w.item().blend_duration = 0.0f, w.item().blend_to = 0.6f;
    w.time.now = 1700;
    w.run();
    EXPECT_EQ(w.state.blend_id, 7);
    EXPECT_EQ(w.state.blend_start, 1600);  // the item's start, bounded by the look-back
    EXPECT_EQ(w.state.blend_end, 1600);
    EXPECT_FLOAT_EQ(w.state.blend_value, 0.6f);
}

TEST(TargetTrackKernel, TargetsAndLookup) {
    TrackWorld w;
    ASSERT_TRUE(w.map->insert(42, 9));
    PlaybackItem& it = w.item();
    it.active = 1, it.lookup_key = 42, it.start_time = 1000;
    it.timing.value_b = 0.5f, it.elapsed_scale = 2.0f, it.elapsed_scale2 = 2.0f;
    it.vector[0] = 3.0f, it.vector[1] = 4.0f;
    for (SmoothingSlot* t : {&it.target0, &it.target1}) t->params.mode = 1, t->params.enabled = 1;
    it.target0.params.start = 1200, it.target1.params.start = 1100;
    it.target1.params.target[0] = 5.0f;
    w.run();
    EXPECT_EQ(w.state.lookup_value, 9);
    EXPECT_FLOAT_EQ(w.state.since_start, 0.1f * 2.0f + 0.5f * 2.0f);  // from the earlier target
    EXPECT_EQ(w.state.item_vector[1], 4.0f);
    ASSERT_TRUE(w.state.target1.present());
    EXPECT_EQ(w.state.target1.params.target[0], 5.0f);

    it.target1.params.mode = 3;  // one point and one direction: no lookup
    it.vector[1] = 8.0f;
    w.run();
    EXPECT_EQ(w.state.lookup_value, -1);
    EXPECT_EQ(w.state.item_vector[1], 4.0f);
    it.target1.params.mode = 1;
    it.lookup_key = 43;  // a key the map lacks
    it.target0.params.enabled = 0;
    w.run();
    EXPECT_EQ(w.state.lookup_value, -1);
    EXPECT_FALSE(w.state.target0.present());

    // An empty ring clears the targets, heading, weights and level.
    w.state.heading = 1.0f, w.state.weight0 = w.state.level = 0.5f;
    w.controller.count = 0;
    w.run();
    EXPECT_FALSE(w.state.target1.present());
    EXPECT_EQ(w.state.heading, 0.0f);
    EXPECT_EQ(w.state.weight0, 0.0f);
    EXPECT_EQ(w.state.level, 0.0f);
}

TEST(TargetTrackKernel, HeadingIsRateLimitedUnlessFree) {
    TrackWorld w;
    w.profiles->count = 1;
    w.profiles->records[0] = TrackProfileRecord{77, 2.0f, {1, 2, 3}};
    const uint32_t id = 77;
    std::memcpy(w.sim.get(), &id, 4);
    w.body->stamp = 123456789012LL;
    PlaybackItem& it = w.item();
    it.objects_enabled = it.frame_enabled = 1, it.object_count = 1;
    it.objects[0].object_index = 1;
    it.vector[0] = 1.0f, it.frame[1] = 1.0f;  // a zero-length object direction: (0, 1), angle pi/2
    w.run();
    EXPECT_FLOAT_EQ(w.state.heading, 0.2f);  // rate 2 x dt 0.1
    w.run();
    EXPECT_FLOAT_EQ(w.state.heading, 0.4f);
    EXPECT_EQ(w.state.stamp, 123456789012LL);
    EXPECT_EQ(w.state.extra[2], 3.0f);

    it.free_flag = 1, it.free_from = 1000;
    w.run();
    EXPECT_FLOAT_EQ(w.state.heading, kPi / 2);

    // Direction (1, 0) turns the vector to (0, -1); frame (1, 1) gives atan2(1, -1).
    w.object.second[0] = 1.0f;
    it.frame[0] = 1.0f;
    it.id = 8;  // a new item blends from the current heading
    w.run();
    EXPECT_FLOAT_EQ(w.state.heading_from, kPi / 2);
    EXPECT_FLOAT_EQ(w.state.heading, 3 * kPi / 4);

    it.free_from = 1001;  // not free yet: limited again
    it.object_count = 0;  // no objects: raw angle 0
    w.run();
    EXPECT_FLOAT_EQ(w.state.heading, 3 * kPi / 4 - 0.2f);
}

// A turning sim state in force gives the heading in place of the item's objects, and its phase
// 10 keeps the level by the alternative rate toward 0; a state not yet in force counts for
// nothing.
TEST(TargetTrackKernel, SimStateTurnsTheHeadingAndItsPhaseKeepsTheLevel) {
    TrackWorld w;
    w.profiles->count = 1;
    w.profiles->records[0] = TrackProfileRecord{77, 2.0f, {}};
    w.sim->selected_index = 77;  // the profile id
    auto* st = reinterpret_cast<SimState*>(w.sim->add_event(0, sizeof(SimState)));
    ASSERT_NE(st, nullptr);
    *st = SimState{{500, Component12528::kOpenEnded, kPlanEventSimState, {}}, kSimModeTurning, 10, 1, 0.1f, 0.0f, 0.0f};
    w.object = TrackObject{{0, 0}, {1, 0}};  // along +x: a quarter turn
    PlaybackItem& it = w.item();
    it.free_flag = 1, it.free_from = 0;  // the goal is taken at once
    w.run();
    EXPECT_FLOAT_EQ(w.state.heading, 0.1f + kPi / 2);  // the item alone would give 0

    w.name.name = StringPool::instance().intern("Runner");
    LookAtSettings* entry = w.registry->define("runner");
    ASSERT_NE(entry, nullptr);
    entry->tune_c[0] = 2.0f, entry->tune_c[1] = 0.75f, entry->tune_c[2] = 0.5f;
    w.state.level = 1.5f;
    w.run();
    EXPECT_FLOAT_EQ(w.state.level, 0.75f);  // phase 10: the alternative keep toward 0

    st->object_index = 0;  // the state's object is missing: the heading holds
    w.state.heading = 0.3f;
    w.run();
    EXPECT_FLOAT_EQ(w.state.heading, 0.3f);

    w.time.now = 400;  // before the state starts: the item's path and the normal keep
    w.state.level = 0.0f;
    w.run();
    EXPECT_FLOAT_EQ(w.state.heading, 0.0f);
    EXPECT_FLOAT_EQ(w.state.level, 1.5f);  // 0.25 x (0 - 2) + 2

    w.time.now = 1000;
    st->mode = 0, st->phase = 0;  // in force but not turning: the item's path again
    w.state.heading = 0.3f;
    w.run();
    EXPECT_FLOAT_EQ(w.state.heading, 0.0f);
}

TEST(TargetTrackKernel, WeightsAndLevel) {
    TrackWorld w;
    PlaybackItem& it = w.item();
    it.active = 1, it.object_count = 1;
    it.objects[0].object_index = 1;
    w.controller.track_value = 0xABCD;
    w.state.weight0 = 0.2f, w.state.weight1 = 0.9f;
    w.run();  // gate clear: both goals 0, f = 0.5
    EXPECT_FLOAT_EQ(w.state.weight0, 0.1f);
    EXPECT_FLOAT_EQ(w.state.weight1, 0.05f);
    EXPECT_EQ(w.state.controller_value, 0xABCDu);

    w.choice.gate = 1;  // the object passes: both goals 1
    w.state.weight0 = 0.2f, w.state.weight1 = 0.9f;
    w.run();
    EXPECT_FLOAT_EQ(w.state.weight0, 0.6f);
    EXPECT_FLOAT_EQ(w.state.weight1, 1.0f + (0.2f - 1.0f) * 0.25f);  // from weight0, not its own
    EXPECT_EQ(w.state.controller_value, 0u);

    // Level: no name, then a name without an entry, leave it; an entry smooths toward its target.
    w.state.level = 0.25f;
    w.run();
    w.name.name = StringPool::instance().intern("Runner");  // a pinned name: never released here
    w.run();
    EXPECT_EQ(w.state.level, 0.25f);
    LookAtSettings* entry = w.registry->define("runner");  // names fold case
    ASSERT_NE(entry, nullptr);
    entry->tune_c[0] = 2.0f, entry->tune_c[1] = 0.75f, entry->tune_c[2] = 0.5f;
    w.state.level = 0.0f;
    w.run();
    EXPECT_FLOAT_EQ(w.state.level, 1.5f);  // 0.25 x (0 - 2) + 2
    w.set_override(0.0f);
    w.over.suppress = 1;  // the alternative keep rate toward 0
    w.run();
    EXPECT_FLOAT_EQ(w.state.level, 0.75f);
}

TEST(TargetTrackKernel, SizeMismatchIsFatal) {
    FatalScope fatal;
    for (int k : {2, 5, 6, 13}) {
        TrackWorld w;
        ComponentRef in[kTargetTrackInputs] = {};
        in[k] = ComponentRef{100, &w.state};
        ComponentRef out[1] = {{sizeof w.state, &w.state}};
        EXPECT_THROW(target_track_kernel(0.0f, nullptr, in, nullptr, out), FatalThrown) << k;
    }
    TrackWorld w;
    ComponentRef in[kTargetTrackInputs] = {};
    ComponentRef bad_out[1] = {{447, &w.state}};
    EXPECT_THROW(target_track_kernel(0.0f, nullptr, in, nullptr, bad_out), FatalThrown);
}

// The dispatch claims a free worker: with every worker held by a claim that runs nothing, the
// records run on the calling thread, and nothing is left pending.
TEST(TargetTrackJobs, WithEveryWorkerHeldTheRecordsRunHere) {
    SystemPtr js{JobSystem::create(1)};
    TablePtr states = make_table<TargetTrackState>(4);
    new (states->insert(1)) TargetTrackState();
    TargetTrackJobs jobs(4);
    jobs.states = states.get();
    const EntityList list = list_of({1});
    ASSERT_EQ(JobSystem::claim_worker(js->group), 1);
    const int64_t elsewhere = js->stats().jobs_elsewhere;
    jobs.update(list, 0.1f, 100, js.get());
    EXPECT_FALSE(jobs.producer->pending());
    EXPECT_EQ(js->stats().jobs_elsewhere, elsewhere + 1);
    EXPECT_EQ(jobs.time.now, 100);
    JobSystem::unclaim_worker(js->group, 1);  // give the worker back; the next frame dispatches
    jobs.update(list, 0.1f, 200, js.get());
    jobs.wait();
    EXPECT_FALSE(jobs.producer->pending());
    EXPECT_EQ(jobs.time.now, 200);
}

// Kept records follow what they reach through pointers: a replaced shared object or actor block
// is taken at the next build with the records kept, and a replaced table fills them anew.
TEST(TargetTrackJobs, KeptRecordsFollowReplacedBlocksAndTables) {
    SystemPtr js{JobSystem::create(1)};
    TrackWorld w, other;
    TablePtr actors = make_table<ActorRecord>(4), states = make_table<TargetTrackState>(4);
    auto* actor = new (actors->insert(1)) ActorRecord{&w.controller, &w.pointers, w.map.get(), &w.objects.header};
    new (states->insert(1)) TargetTrackState();
    TargetTrackJobs jobs(4);
    jobs.actors = actors.get();
    jobs.states = states.get();
    jobs.profiles = w.profiles.get();
    const EntityList list = list_of({1});
    ASSERT_TRUE(jobs.build(list, js.get()));
    EXPECT_EQ(jobs.records()[0].inputs[3].data, w.profiles.get());
    EXPECT_EQ(jobs.records()[0].inputs[4].data, nullptr);
    EXPECT_EQ(jobs.records()[0].inputs[4].size, 0);

    jobs.profiles = other.profiles.get();
    jobs.shared_b = other.shared.get();
    actor->map_block = other.map.get();
    actor->controller = nullptr;
    EXPECT_FALSE(jobs.build(list, js.get()));
    const JobRecord& kept = jobs.records()[0];
    EXPECT_EQ(kept.inputs[3].data, other.profiles.get());
    EXPECT_EQ(kept.inputs[4].data, other.shared.get());
    EXPECT_EQ(kept.inputs[4].size, 23552);
    EXPECT_EQ(kept.inputs[1].data, other.map.get());
    EXPECT_EQ(kept.inputs[6].data, nullptr);
    EXPECT_EQ(kept.inputs[6].size, 0);

    TablePtr moved = make_table<TargetTrackState>(4);
    new (moved->insert(1)) TargetTrackState();
    jobs.states = moved.get();
    EXPECT_TRUE(jobs.build(list, js.get()));
    EXPECT_EQ(jobs.records()[0].inputs[13].data, moved->element(1));
    EXPECT_EQ(jobs.records()[0].outputs[0].data, moved->element(1));
}

class TargetTrackScriptTest : public ScriptFixture {
protected:
    void global(const char* name, LuaBoundClass& c, void* object) {
        LuaBinding::push_object(L, &c.descriptor, object);
        lua_setglobal(L, name);
    }
    void table_global(const char* name, LuaBoundClass& c, ComponentTable* table) {
        push_table_of(L, table, &c.descriptor);
        lua_setglobal(L, name);
    }
};

TEST_F(TargetTrackScriptTest, SmoothingParamsAndStateViews) {
    run("p = SmoothingParams()");
    EXPECT_NEAR(number("p.rateA"), 0.1, 1e-7);
    EXPECT_EQ(number("p.bias"), 0.0);
    run("p:setScalar(2.5)");
    EXPECT_EQ(number("p:scalar()"), 2.5);
    run("p:setDirection(Float4ValueA(1, 2, 3, 4))");
    EXPECT_EQ(number("p:point().z"), 3.0);

    run("s = TargetTrackState()");
    EXPECT_EQ(number("s:instance_size()"), 448);
    EXPECT_TRUE(truth("s.target0 == nil and s.point0 == nil and s.vectors1.anchor == nil"));
    run("s.target0 = p s.target0 = nil");  // nil leaves the present target in place
    EXPECT_EQ(number("s.target0:point().w"), 4.0);
    run("s.point1 = Float4ValueA(5, 6, 7, 8) s.flag0 = true s.heading = 0.5 s.vectors0.first = Float4ValueA(9, 0, 0, 0)");
    run("s:reset()");
    EXPECT_TRUE(truth("s.target0 == nil and s.point1 == nil and s.flag0 == false and s.heading == 0"));
    EXPECT_EQ(number("s.vectors0.first.x"), 9.0);
    EXPECT_EQ(number("TrackVectors():instance_size()"), 64);
}

TEST_F(TargetTrackScriptTest, JobsUpdateEveryListedState) {
    SystemPtr js{JobSystem::create(2)};
    TablePtr states = make_table<TargetTrackState>(8);
    for (int e : {1, 3, 5}) new (states->insert(e)) TargetTrackState();
    EntityList list = list_of({1, 3});
    global("js", g_job_system_class, js.get());
    table_global("states", g_target_track_state_class, states.get());
    global("list", g_entity_list_class, &list);
    run("j = TargetTrackJobs(4) j.states = states");
    EXPECT_EQ(number("j:instance_size()"), 272);
    auto state = [&](int e) { return static_cast<TargetTrackState*>(states->element(e)); };
    for (int e : {1, 3, 5}) state(e)->lookup_value = 5, state(e)->weight0 = 0.5f;
    run("j:update(list, 0.1, 2000, js) j:wait()");
    // Without actor records there is no item: the lookup value stays and the weights clear.
    EXPECT_EQ(state(1)->lookup_value, 5);
    EXPECT_EQ(state(1)->weight0, 0.0f);
    EXPECT_EQ(state(3)->weight0, 0.0f);
    EXPECT_EQ(state(5)->weight0, 0.5f);  // not listed
    const int64_t allocations = js->allocations();
    run("j:update(list, 0.1, 2500, js) j:update(list, 0.1, 2600, js) j:wait()");
    EXPECT_EQ(js->allocations(), allocations);  // steady frames reuse the records
    run("j = nil");
    collect();
}

// The members reach the kernel: the actor record brings the controller, pointers, map and
// objects, the sim component names the profile whose rate limits the heading, the body gives the
// stamp, the name component and registry give the level.
TEST_F(TargetTrackScriptTest, MembersFeedTheKernel) {
    SystemPtr js{JobSystem::create(1)};
    TrackWorld w;
    PlaybackItem& it = w.item();
    it.objects_enabled = it.frame_enabled = 1, it.object_count = 1;
    it.objects[0].object_index = 1;
    it.vector[0] = 1.0f, it.frame[1] = 1.0f;  // raw angle pi/2
    TablePtr actors = make_table<ActorRecord>(8), sims = make_table<Component12528>(8);
    TablePtr bodies = make_table<Component20304>(8), names = make_table<NameComponent64>(8);
    TablePtr states = make_table<TargetTrackState>(8);
    new (actors->insert(2)) ActorRecord{&w.controller, &w.pointers, w.map.get(), &w.objects.header};
    const uint32_t profile = 77;
    std::memcpy(std::memset(sims->insert(2), 0, sizeof(Component12528)), &profile, 4);
    static_cast<Component20304*>(std::memset(bodies->insert(2), 0, sizeof(Component20304)))->stamp = 4242;
    static_cast<NameComponent64*>(std::memset(names->insert(2), 0, 64))->name = StringPool::instance().intern("Keeper");
    LookAtSettings* entry = w.registry->define("keeper");
    ASSERT_NE(entry, nullptr);
    entry->tune_c[0] = 2.0f, entry->tune_c[1] = 0.75f;
    new (states->insert(2)) TargetTrackState();
    // The engine's tables of actors and names.
    record_table_element_class(actors.get(), &g_actor_record_class.descriptor);
    record_table_element_class(names.get(), &g_name_component_class.descriptor);
    EntityList list = list_of({2});
    global("js", g_job_system_class, js.get());
    global("list", g_entity_list_class, &list);
    for (auto [name, table] : {std::pair{"actors", actors.get()}, {"sims", sims.get()}, {"bodies", bodies.get()},
                               {"names", names.get()}})
        global(name, g_component_table_class, table);
    table_global("states", g_target_track_state_class, states.get());
    global("registry", g_look_at_settings_registry_class, w.registry.get());
    run("j = TargetTrackJobs(4) p = ProfileTable() b = SharedObject23552()");
    EXPECT_TRUE(truth("p:set(77, 2.0, Float4ValueA(1, 2, 3, 0)) and p.count == 1 and b:instance_size() == 23552"));
    // A table of other records is refused by its element size.
    EXPECT_NE(run_error("j.sims = bodies").find("12528-byte"), std::string::npos);
    EXPECT_NE(run_error("j.registry = p").find("LookAtSettingsRegistry"), std::string::npos);
    run("j.actors = actors j.sims = sims j.bodies = bodies j.names = names j.registry = registry "
        "j.profiles = p j.sharedB = b j.states = states");
    EXPECT_EQ(number("j.profiles.count"), 1);
    run("j:update(list, 0.1, 2000, js) j:wait()");
    const auto* s = static_cast<const TargetTrackState*>(states->element(2));
    EXPECT_FLOAT_EQ(s->heading, 0.2f);  // rate 2 x dt 0.1 toward pi/2
    EXPECT_EQ(s->stamp, 4242);
    EXPECT_EQ(s->extra[1], 2.0f);
    EXPECT_FLOAT_EQ(s->level, 1.5f);  // 0.25 x (0 - 2) + 2
    run("j = nil");
    collect();
}

}  // namespace
