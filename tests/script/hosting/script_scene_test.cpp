// The loading scene over counting fake services, registered by name and found at each use.
#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "script/binding/fatal_error.h"
#include "script/binding/heap.h"
#include "script/hosting/entity_world.h"
#include "script/hosting/script_scene.h"
#include "tests/support/script_fixture.h"

namespace {

using namespace service_names;

// Drives ScriptScene one update at a time and checks its step number, the calls recorded by the
// fakes and the buffers handed back. Services wires the fakes into one ServiceRegistry; the
// fixture holds it beside an EntityWorld, exposes both to Lua, and its update helper calls
// load_step from C++. Several tests set scene.step by hand to enter the sequence midway without
// running the earlier steps. Steps run from 0 to 5, then 6 only with wait_for_input set, then 7,
// where the target scene is handed over. The log, the hooks and g_current_scene outlive a test, so
// SetUp and TearDown reset them.
struct FatalThrown {};
// Throwing unwinds to the test, so a fatal error raised during an update shows up as a failed
// EXPECT_NO_THROW.
void throwing_hook(uintptr_t, uintptr_t, uintptr_t, uintptr_t) { throw FatalThrown{}; }

// One log shared by FakeStart and FakeClear, because separate counters could not show which of the
// two ran first.
std::vector<std::string> g_log;
void note(const std::string& s) { g_log.push_back(s); }

struct FakeStart : LoadStartService {
    void start() override { note("start"); }
};
struct FakeClear : LoadClearService {
    void clear() override { note("clear"); }
};
struct FakeBusyFlag : BusyFlagService {
    bool busy = false;
    int asked = 0;
    // The comma operator counts the question before giving the answer, so asked also grows when
    // the flag is clear.
    bool is_busy() override { return ++asked, busy; }
};
struct FakeNamedWork : NamedWorkService {
    bool busy = false;
    int updates = 0;
    bool update() override { return ++updates, busy; }
};
// passes_wanted is a budget: needs_pass stays true until run_pass has been called that many times.
// With 1, the first update runs a pass and the next one finds nothing left to run.
struct FakeFinish : FinishPassService {
    int passes_wanted = 0;
    int asked = 0, runs = 0, finishes = 0, dumps = 0;
    bool needs_pass() override { return ++asked, passes_wanted > 0; }
    void run_pass() override { ++runs, --passes_wanted; }
    void finish() override { ++finishes; }
    void dump_state() override { ++dumps; }
};
struct FakeDevice : LoadingRenderDevice {
    bool idle = true;
    int runs = 0, passes = 0, materials = 0;
    bool run_deferred() override { return ++runs, idle; }
    void begin_pass(LoadingRenderPass*, void*) override { ++passes; }
    void destroy_pending_materials() override { ++materials; }
};
struct FakeVm : ScriptVmService {
    int maintained = 0;
    void maintain() override { ++maintained; }
};
struct FakeSource : UiInterfaceSource {
    int cleared = 0;
    void clear_list() override { ++cleared; }
};
// Keeps the dt values rather than a count, since the time step handed to the interface differs
// from the one given to the loader.
struct FakeFrameState : FrameUpdateState {
    std::vector<float> updates;
    void update(UiInterfaceSource*, ServiceRegistry*, void*, float dt) override { updates.push_back(dt); }
};
// Records pointers in release order and frees nothing, so tests may hand it addresses of plain
// local ints.
struct FakePool : BufferPool {
    std::vector<void*> released;
    void release(void* b) override { released.push_back(b); }
};
struct FakePause : PauseService {
    int locks = 0, unlocks = 0;
    void lock() override { ++locks; }
    void unlock() override { ++unlocks; }
};
struct FakeSession : OnlineSessionLink {
    int closed = 0, left = 0, cancelled = 0, released = 0, stalls = 0;
    bool has_online_services() override { return true; }
    void close_handles() override { ++closed; }
    void leave_slot() override { ++left; }
    void cancel_transports() override { ++cancelled; }
    void release_all() override { ++released; }
    void report_stall(float) override { ++stalls; }
};
struct FakeDeviceHandle {};
// The two handles serve only as distinct addresses and are never read through. A query matches on
// kind and second together: 2 with 0 gives a, 1 with -1 gives b, and other combinations give null.
struct FakeInput : InputService {
    bool has_a = true, has_b = true;
    std::vector<int32_t> pressed_a, pressed_b;
    FakeDeviceHandle a, b;
    InputDevice* find_device(const InputDeviceQuery& q) override {
        if (q.kind == 2 && q.second == 0) return has_a ? reinterpret_cast<InputDevice*>(&a) : nullptr;
        if (q.kind == 1 && q.second == -1) return has_b ? reinterpret_cast<InputDevice*>(&b) : nullptr;
        return nullptr;
    }
    bool is_pressed(InputDevice* d, int32_t code) override {
        // Every pointer other than a's address reads pressed_b, null included, so asking with a
        // missing device would still report b's codes as pressed.
        const auto& list = d == reinterpret_cast<InputDevice*>(&a) ? pressed_a : pressed_b;
        for (int32_t c : list)
            if (c == code) return true;
        return false;
    }
};
struct FakeDebug : DebugActionService {
    int runs = 0;
    void run() override { ++runs; }
};

// The memory comes from engine_heap() through placement new, so a plain delete must not be used on
// it; the tests end such a scene with Scene::destroy or leave it to its ScriptScene.
Scene* new_heap_scene() { return new (engine_heap().allocate(sizeof(Scene), 8)) Scene(); }

// Every service the loading scene names, idle, in one registry.
struct Services {
    ServiceRegistry registry;
    VectorGraphicsService vector;
    FakeStart start;
    FakeClear clear;
    OnlineSessionService online;
    FakeSession session;
    LocalUserService users;
    BusyFlagService none_busy;
    FakeBusyFlag busy_flag;
    PendingCountService pending;
    FakeFinish finish;
    JobCountService jobs;
    WorkCountService work;
    FakeNamedWork named;
    UiFrameService ui;
    FakeSource source;
    FakeFrameState frame_state;
    FakeVm vm;
    FakePause pause;
    ActivationService activation;
    RenderPassService passes;
    RenderDeviceService render;
    FakeDevice device;
    FakeInput input;
    BufferRingService rings;
    ReleaseRing ring;
    FakePool pool;
    BufferSetService sets;
    FakeDebug debug;

    // The links and registrations are addresses of sibling members, so the object must stay where
    // it was built; a copy would still point into the original.
    Services() {
        online.session = &session;
        ui.source = &source;
        ui.frame_state = &frame_state;
        render.device = &device;
        rings.ring = &ring;
        ring.pool = &pool;
        registry.set(kVectorGraphicsService, &vector);
        registry.set(kLoadStartService, &start);
        registry.set(kLoadClearService, &clear);
        registry.set(kOnlineSessionService, &online);
        registry.set(kLocalUserService, &users);
        registry.set(kBusyFlagService, &busy_flag);
        registry.set(kPendingCountService, &pending);
        registry.set(kFinishPassService, &finish);
        registry.set(kJobCountService, &jobs);
        registry.set(kWorkCountService, &work);
        registry.set(kNamedWorkService, &named);
        registry.set(kUiFrameService, &ui);
        registry.set(kScriptVmService, &vm);
        registry.set(kPauseService, &pause);
        registry.set(kActivationService, &activation);
        registry.set(kRenderPassService, &passes);
        registry.set(kRenderDeviceService, &render);
        registry.set(kInputService, &input);
        registry.set(kBufferRingService, &rings);
        registry.set(kBufferSetService, &sets);
        registry.set(kDebugActionService, &debug);
    }
};

class ScriptSceneTest : public ScriptFixture {
protected:
    Services s;
    EntityWorld world;
    lua_State* vm_state = nullptr;

    // The base SetUp comes first because the later lines need L. The four script callbacks append
    // to calls, which lets a test compare their order as one joined string.
    void SetUp() override {
        ScriptFixture::SetUp();
        g_log.clear();
        s.vm.state = L;
        LuaBinding::push_object(L, &g_service_registry_class.descriptor, &s.registry);
        lua_setglobal(L, "services");
        LuaBinding::push_object(L, &g_entity_world_class.descriptor, &world);
        lua_setglobal(L, "world");
        run("calls = {}\n"
            "function on_loading_begin() calls[#calls + 1] = 'begin' end\n"
            "function on_loading_prepare() calls[#calls + 1] = 'prepare' end\n"
            "function on_loading_finish() calls[#calls + 1] = 'finish' end\n"
            "function on_loading_hand_over() calls[#calls + 1] = 'hand_over' end");
    }
    // The hooks are cleared and a handed-over scene is destroyed before the base TearDown, so
    // nothing installed by one test reaches the next.
    void TearDown() override {
        g_fatal_error_hook = nullptr;
        g_scene_switch = nullptr;
        if (g_current_scene) {
            Scene::destroy(g_current_scene);
            g_current_scene = nullptr;
        }
        ScriptFixture::TearDown();
    }
    void update(ScriptScene& scene, float dt = 0.25f) {
        // Index 0 is not an acceptable Lua stack index, so both LuaStackRef arguments stand for no
        // value.
        scene.load_step(LuaStackRef{L, 0}, &s.registry, &world, dt, LuaStackRef{L, 0});
    }
};

TEST_F(ScriptSceneTest, AScriptRunsTheLoaderFromStepZeroToTheHandOver) {
    run("target = Scene()\n"
        "loader = ScriptScene(services, target)\n"
        "loader:activate(nil, services, world, {}, {keep = 7})\n"
        "steps = {}\n"
        "for i = 1, 12 do loader:update(nil, services, world, 0.5, nil); steps[i] = loader.step end");
    // The first five updates advance one step each. The sixth goes from 5 to 7, because the scene
    // table is empty and wait_for_input stays unset.
    EXPECT_EQ(text("table.concat(steps, ',')"), "1,2,3,4,5,7,7,7,7,7,7,7");
    std::string expected = "begin,prepare";
    // Updates 7 to 12 all run in step 7, and each calls both callbacks, even after the target has
    // been given away; 12 - 6 = 6 pairs.
    for (int i = 0; i < 6; ++i) expected += ",finish,hand_over";
    EXPECT_EQ(text("table.concat(calls, ',')"), expected);
    // No g_scene_switch is installed here, so the hand-over makes the target the current scene,
    // which TearDown then destroys.
    ASSERT_NE(g_current_scene, nullptr);
    EXPECT_STREQ(g_current_scene->type_name(), "Scene");
    EXPECT_EQ(g_log, (std::vector<std::string>{"start", "clear"}));
    EXPECT_EQ(s.pause.paused, 1);
    // Over all twelve updates the interface is updated once, with a time step of 0 although the
    // loader was given 0.5.
    EXPECT_EQ(s.frame_state.updates, std::vector<float>{0.0f});
    EXPECT_EQ(s.ui.frozen, 0);  // frozen in step 3, thawed at the hand-over
    EXPECT_EQ(s.session.released, 1);
    EXPECT_EQ(s.session.left, 0);
}

TEST_F(ScriptSceneTest, ScriptArgumentsOfTheWrongClassAreTypeErrors) {
    EXPECT_NE(run_error("ScriptScene(world, Scene())").find("ServiceRegistry"), std::string::npos);
    EXPECT_NE(run_error("ScriptScene(services, world)").find("Scene"), std::string::npos);
    run("loader = ScriptScene(services, Scene())");
    EXPECT_NE(run_error("loader:update(nil, world, world, 0.1, nil)").find("ServiceRegistry"), std::string::npos);
    // The refused call must leave the loader untouched: the argument check comes before any step
    // is taken.
    EXPECT_EQ(number("loader.step"), 0);
}

TEST_F(ScriptSceneTest, ServicesAreFoundByNameAtEachUpdate) {
    ScriptScene scene(&s.registry, new_heap_scene());
    s.vector.pending_work = 3;
    update(scene);
    EXPECT_EQ(scene.step, 0);
    VectorGraphicsService idle;  // a replacement under the same name is seen at the next update
    // s.vector still has 3 units pending, so reaching step 1 proves that the scene looked the name
    // up again instead of keeping the earlier pointer.
    s.registry.set(kVectorGraphicsService, &idle);
    update(scene);
    EXPECT_EQ(scene.step, 1);
    EXPECT_EQ(g_log, (std::vector<std::string>{"start", "clear"}));
}

TEST_F(ScriptSceneTest, ActivationReadsTheOptionAndDisconnectsOnRequest) {
    ScriptScene scene(&s.registry, new_heap_scene());
    // Leaves two tables on the stack: the scene table at -2, which carries wait_for_input, and the
    // carry table at -1, which carries disconnect_online.
    run("return {wait_for_input = true}, {disconnect_online = true}", 2);
    scene.activate(LuaStackRef{L, 0}, &s.registry, &world, LuaStackRef{L, -2}, LuaStackRef{L, -1});
    EXPECT_EQ(scene.wait_for_input, 1);
    EXPECT_EQ(s.session.closed, 1);
    EXPECT_EQ(s.session.left, 1);
    EXPECT_EQ(s.session.cancelled, 1);
    EXPECT_EQ(s.session.released, 0);
    // The disconnecting activation leaves stopping at 0; the later one without disconnect_online
    // sets it to 1.
    EXPECT_EQ(s.session.stopping, 0);
    EXPECT_EQ(s.pause.locks, 1);
    EXPECT_EQ(s.pause.unlocks, 1);
    // A table without the option keeps it; resume clears the pause and begins the default pass.
    run("return {}, {}", 2);
    scene.activate(LuaStackRef{L, 0}, &s.registry, &world, LuaStackRef{L, -2}, LuaStackRef{L, -1});
    EXPECT_EQ(scene.wait_for_input, 1);
    EXPECT_EQ(s.session.stopping, 1);
    lua_settop(L, 0);
    scene.resume(&s.registry, false);
    EXPECT_EQ(s.pause.paused, 0);
    EXPECT_EQ(s.device.passes, 1);
    // With no current pass, resume has just begun one. A current pass in state 0 is left alone, so
    // the count stays at 1; once its state is 1 a new pass begins and the count becomes 2.
    LoadingRenderPass live{0};
    s.passes.current = &live;
    scene.resume(&s.registry, false);
    EXPECT_EQ(s.device.passes, 1);
    live.state = 1;
    scene.resume(&s.registry, false);
    EXPECT_EQ(s.device.passes, 2);
}

TEST_F(ScriptSceneTest, StepOneEvaluatesEveryConditionAndRunsFinishPasses) {
    ScriptScene scene(&s.registry, new_heap_scene());
    scene.step = 1;
    s.jobs.job_count = 2;
    update(scene);
    update(scene);
    EXPECT_EQ(scene.step, 1);
    // Later conditions were still asked on each call.
    EXPECT_EQ(s.busy_flag.asked, 2);
    EXPECT_EQ(s.named.updates, 2);
    EXPECT_EQ(s.finish.asked, 2);
    EXPECT_EQ(s.finish.runs, 0);
    // With the jobs gone, the one wanted pass runs and still holds step 1. The following update
    // finds no pass wanted, calls finish once and moves to step 2.
    s.jobs.job_count = 0;
    s.finish.passes_wanted = 1;
    update(scene);
    EXPECT_EQ(scene.step, 1);
    EXPECT_EQ(s.finish.runs, 1);
    update(scene);
    EXPECT_EQ(scene.step, 2);
    EXPECT_EQ(s.finish.finishes, 1);

    // A pending view object is flagged and keeps the loader busy; so does the journal, updated.
    struct Journal : SnapshotJournal {
        int updates = 0;
        void update(void*, FinishPassService*, JobCountService*) override { ++updates; }
    } journal;
    PendingViewObject pending;
    // The second slot is used here and for the journal, so a check that looked only at slot 0
    // would miss both.
    s.render.view_pending[1] = &pending;
    journal.pending[1] = &journal;
    g_script_host_journal = &journal;
    scene.step = 1;
    update(scene);
    // The global points at a local object, so it is cleared before the test can return.
    g_script_host_journal = nullptr;
    EXPECT_EQ(scene.step, 1);
    EXPECT_EQ(pending.flag, 1);
    EXPECT_EQ(journal.updates, 1);
}

// What keeps the loading busy may be the script's own: past the stall time the scene reports it
// once per report interval of its time and goes on waiting (never a fatal end).
TEST_F(ScriptSceneTest, ALoadingThatStaysBusyIsReportedOncePerIntervalAndWaitsOn) {
    ScriptScene scene(&s.registry, new_heap_scene());
    scene.step = 1;
    s.busy_flag.busy = true;
    update(scene, kLoadingStallSeconds);  // elapsed -1 + threshold: not above it yet
    EXPECT_EQ(s.session.stalls, 0);
    g_fatal_error_hook = throwing_hook;
    // Elapsed is now -1 + threshold + 2, which is threshold + 1 and above the limit, so the first
    // report is made and that time is stored.
    EXPECT_NO_THROW(update(scene, 2.0f));
    EXPECT_EQ(s.session.stalls, 1);
    EXPECT_EQ(s.finish.dumps, 1);
    EXPECT_FLOAT_EQ(scene.last_stall_report, kLoadingStallSeconds + 1.0f);
    EXPECT_NO_THROW(update(scene, 4.0f));  // within the interval: no second report
    EXPECT_EQ(s.session.stalls, 1);
    // Elapsed is threshold + 7, 6 seconds after the stored report, so a second one is due; at
    // threshold + 5 only 4 seconds had passed.
    EXPECT_NO_THROW(update(scene, 2.0f));
    EXPECT_EQ(s.session.stalls, 2);
    EXPECT_EQ(scene.step, 1);
}

// The VM state of the collector step, with an allocator that counts what it serves during the step.
struct CountingAlloc {
    int during_step = 0;
    int fail_during_step = 0;
};
// Follows the Lua allocator contract: a new size of 0 frees the block and returns null. The forced
// failure applies only to sizes above 0, since Lua relies on freeing to succeed.
void* counting_alloc(void* ud, void* block, size_t, size_t new_size) {
    auto* c = static_cast<CountingAlloc*>(ud);
    if (g_gc_step_active) {
        ++c->during_step;
        if (new_size > 0 && c->fail_during_step) return nullptr;
    }
    if (new_size == 0) {
        std::free(block);
        return nullptr;
    }
    return std::realloc(block, new_size);
}

TEST_F(ScriptSceneTest, TheCollectorStepRunsUnderTheTemporaryAllocatorAndRestoresIt) {
    CountingAlloc counter;
    lua_State* vm = lua_newstate(counting_alloc, &counter);
    ASSERT_NE(vm, nullptr);
    // Each table is unreachable once popped, which gives the collector step garbage to free. Frees
    // are counted too, so during_step rises even if the step requests no new memory.
    for (int i = 0; i < 2000; ++i) {
        lua_newtable(vm);
        lua_pop(vm, 1);
    }
    s.vm.state = vm;
    ScriptScene scene(&s.registry, new_heap_scene());
    scene.step = 2;
    update(scene);
    EXPECT_EQ(scene.step, 3);
    EXPECT_GT(counter.during_step, 0);
    EXPECT_EQ(g_gc_step_active, 0);
    void* ud = nullptr;
    // Both the function and its user pointer must be back, because counting_alloc casts that
    // pointer to CountingAlloc and lua_close below still frees through it.
    EXPECT_EQ(lua_getallocf(vm, &ud), &counting_alloc);
    EXPECT_EQ(ud, &counter);
    lua_close(vm);

    // A failed allocation under the temporary allocator sets the repeat flag.
    counter.fail_during_step = 1;
    TempAllocatorRecord record{counting_alloc, nullptr, &counter, 0};
    // Raised by hand, since no collector runs here; counting_alloc refuses the 64 bytes only while
    // this flag is set.
    g_gc_step_active = 1;
    EXPECT_EQ(temp_script_alloc(&record, nullptr, 0, 64), nullptr);
    g_gc_step_active = 0;
    EXPECT_EQ(record.repeat, 1);
    void* block = temp_script_alloc(&record, nullptr, 0, 64);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(temp_script_alloc(&record, block, 64, 0), nullptr);
}

// The ring has 2,304 slots, 0 to 2,303. From oldest 2,302 with count 3 the walk visits 2,302,
// 2,303 and 0, and the two current buffers follow.
TEST_F(ScriptSceneTest, ReleaseEmptiesTheRingFromTheOldestAndBothCurrentBuffers) {
    int bufs[8];
    struct Case {
        int32_t oldest, count;
        std::vector<void*> released;
    };
    const Case cases[] = {
        {2302, 3, {&bufs[0], &bufs[1], &bufs[2], &bufs[6], &bufs[7]}},  // wraps past 2,303
        {5, 0, {&bufs[6], &bufs[7]}},                                   // nothing in the ring
    };
    for (const Case& c : cases) {
        s.pool.released.clear();
        // The slots are filled for both cases. With count 0 they must stay unreleased, which shows
        // that count, not a non-null slot, bounds the walk.
        s.ring.ring[2302] = &bufs[0];
        s.ring.ring[2303] = &bufs[1];
        s.ring.ring[0] = &bufs[2];
        s.ring.oldest = c.oldest;
        s.ring.count = c.count;
        s.ring.current[0] = &bufs[6];
        s.ring.current[1] = &bufs[7];
        ScriptScene scene(&s.registry, new_heap_scene());
        scene.step = 5;
        update(scene);
        EXPECT_EQ(s.pool.released, c.released);
        EXPECT_EQ(s.ring.count, 0);
        // Emptying resets count but leaves oldest where it was.
        EXPECT_EQ(s.ring.oldest, c.oldest);
        EXPECT_EQ(s.ring.current[0], nullptr);
        EXPECT_EQ(s.ring.current[1], nullptr);
        EXPECT_EQ(scene.step, 7);
    }
    // Pooled buffer pairs of the buffer sets go back to their pools.
    PooledBufferPair pair{{{&bufs[3], &s.pool}, {nullptr, &s.pool}}};
    bool found = false;
    const int32_t i = s.sets.entries.find_or_insert("pair", &found);
    name_handle_from_text(NameArg("pair"), &s.sets.entries.key_at(i));
    PooledBufferPair* p = &pair;
    // The map value is the pointer itself, copied as bytes into the entry's storage, so pair has
    // to outlive the update.
    std::memcpy(s.sets.entries.value_at(i), &p, sizeof(p));
    s.pool.released.clear();
    s.ring.count = 0;
    ScriptScene scene(&s.registry, new_heap_scene());
    scene.step = 5;
    scene.wait_for_input = 1;
    update(scene);
    EXPECT_EQ(scene.step, 6);
    EXPECT_EQ(s.pool.released, (std::vector<void*>{&bufs[3]}));
    // The slot is cleared after the release, so a later pass over the set cannot return the same
    // buffer twice.
    EXPECT_EQ(pair.buffers[0].buffer, nullptr);
}

TEST_F(ScriptSceneTest, WaitingForInputActsOnTheFirstPressedPair) {
    // a and b are the codes held on each device; step, maintained and debug are what one update
    // starting from step 6 must produce.
    struct Case {
        std::vector<int32_t> a, b;
        bool has_devices;
        int32_t step;
        int maintained, debug;
    };
    const Case cases[] = {
        {{}, {}, true, 6, 0, 0},         // nothing pressed
        {{9, 7}, {}, true, 7, 0, 0},     // 7 is tested before 9
        {{}, {65}, true, 7, 0, 0},
        {{}, {130}, true, 6, 1, 0},
        {{10}, {}, true, 6, 0, 1},
        {{9, 10}, {}, true, 6, 0, 0},    // the pair of 9 comes first and does nothing
        {{7}, {65}, false, 6, 0, 0},     // no devices: waits for ever
    };
    for (const Case& c : cases) {
        s.input.pressed_a = c.a;
        s.input.pressed_b = c.b;
        s.input.has_a = s.input.has_b = c.has_devices;
        // The services are shared by all cases, so the counters go back to zero before each one;
        // the scene itself is built anew.
        s.vm.maintained = 0;
        s.debug.runs = 0;
        ScriptScene scene(&s.registry, new_heap_scene());
        scene.step = 6;
        update(scene);
        EXPECT_EQ(scene.step, c.step);
        EXPECT_EQ(s.vm.maintained, c.maintained);
        EXPECT_EQ(s.debug.runs, c.debug);
    }
}

TEST_F(ScriptSceneTest, TheHandOverPassesBothTablesAndElapsedGrowsOnEveryUpdate) {
    static int seen_keep = 0;
    static bool saw_scene = false;
    // The lambda captures nothing and reports through static locals, which need no capture.
    g_scene_switch = [](LuaStackRef, ServiceRegistry*, OwnedScene* target, EntityWorld*, LuaStackRef scene_table,
                        LuaStackRef carry) {
        lua_getfield(carry.state, carry.index, "keep");
        seen_keep = static_cast<int>(lua_tointeger(carry.state, -1));
        // Popping the field at once keeps the stack balanced for the gettop check below, and a
        // negative index in scene_table still names the right slot.
        lua_pop(carry.state, 1);
        saw_scene = lua_istable(scene_table.state, scene_table.index) && target->owner == 1 && target->scene;
        // The hook takes the scene over and must destroy it; the loader's target is null
        // afterwards.
        Scene::destroy(target->scene);
    };
    ScriptScene scene(&s.registry, new_heap_scene());
    run("return {}, {keep = 11}", 2);
    scene.activate(LuaStackRef{L, 0}, &s.registry, &world, LuaStackRef{L, -2}, LuaStackRef{L, -1});
    // The tables leave the stack before the hand-over, yet the hook still reads keep as 11, so the
    // scene has to hold its own references from activate on.
    lua_settop(L, 0);
    scene.step = 7;
    update(scene, 1.0f);
    EXPECT_EQ(seen_keep, 11);
    EXPECT_TRUE(saw_scene);
    EXPECT_EQ(scene.target, nullptr);
    EXPECT_EQ(lua_gettop(L), 0);
    // No step has this number, so the update does no loading work but still adds its time: -1 + 1
    // + 1 = 1.
    scene.step = 42;
    update(scene, 1.0f);
    EXPECT_FLOAT_EQ(scene.elapsed, 1.0f);
}

}  // namespace
