// Transition conditions, behaviour actions and the sequencing systems over a small test world:
// one entity's registered reference, a fake clip reader and fake conditions and actions.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "anim/clip_services_script.h"
#include "game/sim/entity_object_map.h"
#include "script/binding/heap.h"
#include "script/binding/value_classes.h"
#include "script/hosting/behaviour_sequencing.h"
#include "tests/support/script_fixture.h"

namespace {

// Keyed by clip address, so a test scripts what the code under test will read by assigning an
// entry here. SetUp empties it, because a stack or fixture clip of a later test may reuse an
// address.
std::map<const PooledClip*, QueuedClipState> g_clip_states;
// A clip without an entry reads as a value-initialised state rather than failing, so a test needs
// entries just for the clips whose state matters to it.
QueuedClipState fake_reader(const PooledClip* clip) {
    auto it = g_clip_states.find(clip);
    return it == g_clip_states.end() ? QueuedClipState{} : it->second;
}

// Conditions and actions given to a TransitionSet are destroyed through the set or the active
// list, not by the test, so they are placed in an engine heap block instead of being made with
// plain new. The test keeps no duty to free what it passes to `add`.
template <typename T, typename... Args>
T* make(Args&&... args) {
    void* block = engine_heap().allocate(sizeof(T), alignof(T));
    return new (block) T(std::forward<Args>(args)...);
}

// Counts destructor calls of fake conditions and fake actions together. Comparing it before and
// after a clear shows which objects went at once and which were merely retired; SetUp zeroes it
// for each test.
int g_destroyed = 0;

// Holds when `holds` is set, reporting `fire` when given.
struct FakeCondition : TransitionCondition {
    // A pointer, so a test can flip the outcome after the condition has been handed to the set.
    // The bool is read in `evaluate` but not in the destructor, so a local of the test body may be
    // gone by the time TearDown destroys the condition.
    bool* holds;
    std::optional<int64_t> fire;
    FakeCondition(bool* h, std::optional<int64_t> f = std::nullopt) : holds(h), fire(f) {}
    ~FakeCondition() override { ++g_destroyed; }
    bool evaluate(EntityIndex, ScriptBoundObject*, void*, EntityWorld*, EntityObjectMap*, float, const int64_t*,
                  ConditionOut* out) override {
        // The output is written just when the condition holds and has a tick. Leaving it alone
        // otherwise is what lets the stepper tests tell a condition's own tick from the fallback
        // to the current time.
        if (*holds && fire) *out = {*fire, true};
        return *holds;
    }
};
struct FakeAction : WorldAction {
    int id;
    // Shared log owned by the fixture. Each run appends the id and the tick, so order of execution
    // and start ticks are checked in a single comparison.
    std::vector<std::pair<int, int64_t>>* runs;
    FakeAction(int i, std::vector<std::pair<int, int64_t>>* r) : id(i), runs(r) {}
    ~FakeAction() override { ++g_destroyed; }
    void run(EntityIndex, ScriptBoundObject*, EntityWorld*, EntityObjectMap*, float, const int64_t* tick,
             ScriptBoundObject*) override {
        // The tick is copied out of the pointer at once, so the caller must pass a non-null one
        // but need not keep it alive after the call.
        runs->push_back({id, *tick});
    }
};

constexpr EntityIndex kE = 3;
// The script snippets below spell this id out as 77 in their constructor strings, and 78 as an id
// that does not match; changing it here means changing them too.
constexpr uint64_t kOwner = 77;

// World with one entity, kE, present in both reference tables. The first reference names kOwner
// and the second starts with id 0, so owner checks pass through the first table unless a test
// fills in the second. Clip states come from the fake reader, which replaces a global hook for the
// duration of each test.
class Behaviour : public ScriptFixture {
protected:
    EntityWorld world;
    RegisteredPtr* ref = nullptr;
    RegisteredPtr* alt = nullptr;
    PooledClip clip;
    QueuedClipReader saved_reader = nullptr;

    void SetUp() override {
        ScriptFixture::SetUp();
        g_destroyed = 0;
        world.add_table(NameArg(kRefTableName), 8, sizeof(RegisteredPtr), 8);
        world.add_table(NameArg(kAltRefTableName), 8, sizeof(RegisteredPtr), 8);
        // The raw row pointers are kept so that tests can change owner and flags in place between
        // evaluations. Nothing else is inserted into either table afterwards.
        ref = static_cast<RegisteredPtr*>(world.find_table(NameArg(kRefTableName))->insert(kE));
        alt = static_cast<RegisteredPtr*>(world.find_table(NameArg(kAltRefTableName))->insert(kE));
        *ref = RegisteredPtr{kOwner, 0, 0, {}};
        *alt = RegisteredPtr{0, 0, 0, {}};
        // The reader is a global function pointer: it is saved here and put back in TearDown, or
        // later tests in the same process would read clip states from this map.
        saved_reader = g_queued_clip_reader;
        g_queued_clip_reader = fake_reader;
        g_clip_states.clear();
        // The fixture's own reference. Reference checks count up from 1, and a count back at 1
        // means that scripts, conditions and actions have given up theirs.
        clip.refs = 1;
    }
    void TearDown() override {
        g_queued_clip_reader = saved_reader;
        ScriptFixture::TearDown();
    }
    // A condition made by a script constructor call over the global `clip`.
    TransitionCondition* script_condition(const std::string& constructor) {
        // Builds the condition through the real script constructor, then takes the native pointer
        // out of it. The pointer is borrowed: the script value in the global `c` stays reachable
        // after the pop. The global `clip` is set anew on each call, so a test that cleared it can
        // call this again.
        push_queued_clip(L, &clip);
        lua_setglobal(L, "clip");
        run("c = " + constructor);
        lua_getglobal(L, "c");
        TransitionCondition* c = lua_to_condition(L, -1);
        lua_pop(L, 1);
        return c;
    }
    // Passes null for the bound object, the pointer after it and the object map, so the conditions
    // tested here must decide from the world, the clip or queue and the times alone. `now` is a
    // by-value parameter whose address is valid just for the call.
    bool evaluate(TransitionCondition* c, float dt, int64_t now, ConditionOut* out, EntityIndex e = kE) {
        return c->evaluate(e, nullptr, nullptr, &world, nullptr, dt, &now, out);
    }
};

QueuedClipState running(float position, float end, float rate = 1.0f) {
    QueuedClipState s{};
    s.kind = 1;
    s.active = s.running = 1;
    s.position = position;
    s.end = end;
    s.rate = rate;
    return s;
}
// Cancelled but not running, with position left at 0. Tests for running out rely on that zero and
// set a position by hand when they need one.
QueuedClipState cancelled_only() {
    QueuedClipState s{};
    s.active = 1;
    s.cancelled = 1;
    return s;
}
// Neither running nor cancelled: this separates conditions that need a running clip from those
// that are content with an active one.
QueuedClipState active_only() {
    QueuedClipState s{};
    s.active = 1;
    return s;
}

TEST_F(Behaviour, ClipAndDeadlineKindsHoldAndReportTheirFireTicks) {
    // Half a time unit is left (2.0 - 1.5). In the cases below a lead count of 15 covers that with
    // dt 0, while a count of 3 falls short even with dt 0.1.
    QueuedClipState lead15 = running(1.5f, 2.0f);
    lead15.lead_count_playback = 15;
    QueuedClipState lead3 = lead15;
    lead3.lead_count_playback = 3;
    struct Case {
        const char* constructor;
        QueuedClipState clip;
        uint64_t alt_id;
        float dt;
        bool holds;
        int64_t fire;  // -1: none reported
    };
    // One dt unit is 1000 ticks, and now is 1000. Position 1.9 with dt 0.2 reaches 2.1, past the
    // asked 2.0, and fires at 1000 + 200 = 1200; from 1.0 it reaches just 1.2 and does not hold.
    // Deadline kinds report the deadline itself, even 9999 for a cancelled clip, whereas position
    // and lead kinds report now plus the step.
    const Case cases[] = {
        {"DeadlineCondition(clip, 1000)", running(0, 1), 0, 0.0f, true, 1000},  // >= at the deadline
        {"DeadlineCondition(clip, 1000)", active_only(), 0, 0.0f, false, -1},  // never while not running
        {"DeadlineCondition(clip, 9999)", cancelled_only(), 0, 0.0f, true, 9999},
        {"DeadlineCondition(clip, 1016)", running(0, 1), 0, 0.0166f, true, 1016},  // now + 16 (truncated)
        {"DeadlineCondition(clip, 1017)", running(0, 1), 0, 0.0166f, false, -1},
        {"OwnedDeadlineCondition(77, clip, 1000)", active_only(), 0, 0.0f, true, 1000},
        {"OwnedDeadlineCondition(78, clip, 1000)", active_only(), 0, 0.0f, false, -1},
        {"OwnedDeadlineCondition(78, clip, 1000)", active_only(), 78, 0.0f, true, 1000},  // the second table's owner
        {"ClipPositionCondition(77, clip, 2.0)", running(1.9f, 3.0f), 0, 0.2f, true, 1200},
        {"ClipPositionCondition(77, clip, 2.0)", running(1.0f, 3.0f), 0, 0.2f, false, -1},
        {"ClipPositionCondition(77, clip, 2.0)", cancelled_only(), 0, 0.0f, true, 1000},
        {"ClipLeadCondition(77, clip, 0)", running(1.5f, 2.0f), 0, 0.5f, true, 1500},  // one frame ahead of now
        {"ClipLeadCondition(77, clip)", lead3, 0, 0.1f, false, -1},
        {"ClipLeadCondition(77, clip)", lead15, 0, 0.0f, true, 1000},
        {"ClipLeadCondition(77, clip, nil)", lead15, 0, 0.0f, true, 1000},
    };
    for (const Case& c : cases) {
        g_clip_states[&clip] = c.clip;
        alt->id = c.alt_id;
        TransitionCondition* condition = script_condition(c.constructor);
        // The seed 5 matches none of the expected fire ticks, so a condition that writes the tick
        // without raising the flag, or the reverse, is caught.
        ConditionOut out{5, false};
        EXPECT_EQ(evaluate(condition, c.dt, 1000, &out), c.holds) << c.constructor;
        if (c.fire < 0) {
            EXPECT_FALSE(out.has_fire_tick) << c.constructor;
            EXPECT_EQ(out.fire_tick, 5) << c.constructor;  // left unchanged
        } else {
            EXPECT_TRUE(out.has_fire_tick) << c.constructor;
            EXPECT_EQ(out.fire_tick, c.fire) << c.constructor;
        }
    }
    // Both globals are dropped so that no script value still refers to the clip. Lua runs an
    // object's finalizer in one cycle and reclaims its memory in a later one, hence two
    // collections.
    run("c = nil clip = nil");
    collect();
    collect();
    EXPECT_EQ(clip.refs, 1);  // every collected condition and clip value released its clip
}

TEST_F(Behaviour, EveryKindIsFalseWhileBlockedOrWithoutAReference) {
    ClipQueue queue;
    TimedSegmentList list{};
    // The owner field is a pointer, but here it carries the numeric owner id as its bits. It must
    // equal the id in the entity's reference and is not dereferenced by the test.
    list.owner = reinterpret_cast<void*>(kOwner);
    queue.segments = &list;
    queue.count = 1;
    queue.clips[0] = &clip;
    // One state that makes every clip and queue kind hold: cancelled satisfies the deadline,
    // position, lead and ending kinds, and the nonzero position is needed by the running-out kind.
    g_clip_states[&clip] = cancelled_only();
    g_clip_states[&clip].position = 1.0f;
    LuaBinding::push_object(L, &g_clip_queue_class.descriptor, &queue);
    lua_setglobal(L, "queue");
    const char* constructors[] = {"DeadlineCondition(clip, 0)",         "OwnedDeadlineCondition(77, clip, 0)",
                                  "ClipPositionCondition(77, clip, 0)", "ClipLeadCondition(77, clip, 0)",
                                  "QueueEndingCondition(queue)",        "QueueRunningOutCondition(queue)",
                                  "ScriptCondition(function() return true end)"};
    for (const char* constructor : constructors) {
        TransitionCondition* c = script_condition(constructor);
        ConditionOut out{};
        // The unblocked evaluation must hold first, otherwise the false results after it would
        // prove nothing. The flag is then set and cleared again, so the last false result can come
        // from the missing reference alone. Even a script function that returns true is overruled
        // in both cases.
        ref->flag_a = 0;
        EXPECT_TRUE(evaluate(c, 0.0f, 1000, &out)) << constructor;
        ref->flag_a = 1;
        EXPECT_FALSE(evaluate(c, 0.0f, 1000, &out)) << constructor;
        ref->flag_a = 0;
        EXPECT_FALSE(evaluate(c, 0.0f, 1000, &out, 5)) << constructor;  // entity 5 has no reference
    }
    // Detaches the stack list and the fixture's clip, so the queue goes out of scope holding
    // neither.
    queue.count = 0;
    queue.clips[0] = nullptr;
    queue.segments = nullptr;
}

TEST_F(Behaviour, QueueKindsWatchTheLastClipOfTheOwnersQueue) {
    ClipQueue queue;
    TimedSegmentList list{};
    list.owner = reinterpret_cast<void*>(kOwner);
    queue.segments = &list;
    PooledClip first, last;
    queue.clips[0] = &first;
    queue.clips[1] = &last;
    LuaBinding::push_object(L, &g_clip_queue_class.descriptor, &queue);
    lua_setglobal(L, "queue");
    TransitionCondition* ending = script_condition("QueueEndingCondition(queue)");
    TransitionCondition* out_of = script_condition("QueueRunningOutCondition(queue)");
    // Not reset between the evaluations below, so the check near the end covers them all: neither
    // queue kind reports a fire tick.
    ConditionOut out{};
    queue.count = 0;
    EXPECT_FALSE(evaluate(ending, 0, 1000, &out));  // an empty queue
    EXPECT_FALSE(evaluate(out_of, 0, 1000, &out));
    queue.count = 2;
    g_clip_states[&first] = cancelled_only();
    g_clip_states[&last] = running(1.0f, 5.0f);
    EXPECT_FALSE(evaluate(ending, 0, 1000, &out));  // only the last clip counts
    g_clip_states[&last] = running(4.99f, 5.0f);   // less than one clip time unit left
    EXPECT_TRUE(evaluate(ending, 0, 1000, &out));
    EXPECT_TRUE(evaluate(out_of, 0, 1000, &out));
    // Back to 4.0 units left, so that the clip's position no longer satisfies the ending kind and
    // the event tick is the sole reason it can hold.
    g_clip_states[&last] = running(1.0f, 5.0f);
    list.has_event_tick = 1;
    // Puts the event grace + 1 ticks before now. Moving it one tick later makes the distance
    // exactly the grace, which does not hold yet: the comparison is strict.
    list.event_tick = 1000 - static_cast<int64_t>(kEventGraceTicks) - 1;
    EXPECT_TRUE(evaluate(ending, 0, 1000, &out));  // past the event tick's grace
    list.event_tick += 1;
    EXPECT_FALSE(evaluate(ending, 0, 1000, &out));
    g_clip_states[&last] = cancelled_only();  // position 0: running out never holds
    EXPECT_FALSE(evaluate(out_of, 0, 1000, &out));
    g_clip_states[&last].position = 0.5f;
    EXPECT_TRUE(evaluate(out_of, 0, 1000, &out));
    // The last clip is still cancelled, which would satisfy the ending kind, so the false result
    // comes from the owner mismatch.
    list.owner = reinterpret_cast<void*>(kOwner + 1);  // another owner's queue
    EXPECT_FALSE(evaluate(ending, 0, 1000, &out));
    EXPECT_FALSE(out.has_fire_tick);
    EXPECT_EQ(last.refs, 0);  // the test's counted reference was given back
    queue.count = 0;
    queue.clips[0] = queue.clips[1] = nullptr;
    queue.segments = nullptr;
}

TEST_F(Behaviour, ScriptConditionHoldsOnAnyTrueResult) {
    struct Case {
        const char* body;
        bool holds;
    };
    // Lua truth rules apply: 0 and a string count as true, while nil, false and a function that
    // returns nothing count as false.
    const Case cases[] = {{"return 0", true}, {"return nil", false}, {"", false}, {"return false", false}, {"return 'x'", true}};
    for (const Case& c : cases) {
        TransitionCondition* condition = script_condition(std::string("ScriptCondition(function() ") + c.body + " end)");
        ConditionOut out{};
        // Evaluation must leave the Lua stack level whatever the function returned, including no
        // result at all; a leftover slot per call would pile up over the frames.
        const int top = lua_gettop(L);
        EXPECT_EQ(evaluate(condition, 0.0f, 1000, &out), c.holds) << c.body;
        EXPECT_EQ(lua_gettop(L), top);
    }
    // The arguments are stored by position, so the nil object leaves a hole at index 2 without
    // shifting the rest. The entity arrives as its plain index, 3, and the time as an object with
    // `to_number`, not as a Lua number.
    TransitionCondition* args = script_condition(
        "ScriptCondition(function(e, object, world, map, dt, now) seen = {e, object, world ~= nil, dt, now:to_number()} "
        "return true end)");
    ConditionOut out{};
    evaluate(args, 0.5f, 1234, &out);
    EXPECT_EQ(text("seen[1]"), "3");
    EXPECT_EQ(text("seen[2]"), "nil");
    EXPECT_TRUE(truth("seen[3]"));
    EXPECT_EQ(number("seen[4]"), 0.5);
    EXPECT_EQ(number("seen[5]"), 1234);
    // `clip` is still a valid global from the last script_condition call, so in the second line
    // the string is the argument being refused.
    EXPECT_FALSE(run_error("ScriptCondition(3)").empty());
    EXPECT_FALSE(run_error("DeadlineCondition(clip, 'soon')").empty());
    EXPECT_FALSE(run_error("QueueEndingCondition(3)").empty());
}

// ---------------------------------------------------------------------------------------------

class Sequencing : public Behaviour {
protected:
    ComponentTable* transitions = nullptr;
    ComponentTable* cursors = nullptr;
    ComponentTable* outputs = nullptr;
    TransitionSet* set = nullptr;
    TransitionCursor* cursor = nullptr;
    EntityList entities = EntityList::make();
    std::vector<std::pair<int, int64_t>> runs;
    TransitionStepper stepper;

    void SetUp() override {
        Behaviour::SetUp();
        transitions = ComponentTable::create(8, sizeof(TransitionSet), 4);
        cursors = ComponentTable::create(1, sizeof(TransitionCursor), 4);
        outputs = ComponentTable::create(8, sizeof(ActiveActionList), 4);
        // The table hands out raw storage, so the set and the cursor are constructed in place. The
        // cursor has one position for each of the set's two lists, both starting at the first
        // step.
        set = new (transitions->insert(kE)) TransitionSet();
        cursor = new (cursors->insert(kE)) TransitionCursor{{0, 0}};
        entities.push(kE);
        entities.push(kNoEntity);  // skipped
        stepper.transitions = transitions;
        stepper.cursors = cursors;
        stepper.outputs = outputs;
    }
    void TearDown() override {
        // Objects built in table storage need explicit destructor calls, and these must come
        // before the tables are destroyed and the storage goes. The active list may be the last
        // holder of actions that the set has already retired.
        if (active()) active()->~ActiveActionList();
        set->~TransitionSet();
        ComponentTable::destroy(transitions);
        ComponentTable::destroy(cursors);
        ComponentTable::destroy(outputs);
        Behaviour::TearDown();
    }
    ActiveActionList* active() { return static_cast<ActiveActionList*>(outputs->element(kE)); }
    // The cast is unchecked: call this just in tests whose active actions are FakeActions. An
    // entity without an output row gives an empty vector.
    std::vector<int> active_ids() {
        std::vector<int> ids;
        if (ActiveActionList* a = active())
            for (int32_t i = 0; i < a->count; ++i) ids.push_back(static_cast<FakeAction*>(a->entries[i].action)->id);
        return ids;
    }
    void step(int64_t now) { stepper.update(entities, &world, nullptr, 0.016f, now); }
};

// A global with static lifetime, for conditions that should hold throughout, since FakeCondition
// keeps a pointer to its flag.
bool g_true = true;

TEST_F(Sequencing, FiveHoldingStepsFireFourThenTheFifthReplacesThem) {
    // A step without a condition holds by itself. One update fires at most four in a chain, moving
    // the cursor from 0 to 4; the next update fires the fifth, and its action replaces the earlier
    // four instead of joining them.
    for (int i = 0; i < 5; ++i) set->add(0, nullptr, make<FakeAction>(i, &runs));
    step(100);
    EXPECT_EQ(active_ids(), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(cursor->position[0], 4);
    EXPECT_FALSE(active()->entries[0].has_start_tick);  // no condition, no fire tick
    EXPECT_TRUE(active()->entries[1].has_start_tick);   // chained: now
    EXPECT_EQ(active()->entries[1].start_tick, 100);
    step(200);
    EXPECT_EQ(active_ids(), (std::vector<int>{4}));
    EXPECT_EQ(cursor->position[0], 5);
    step(300);  // finished: the last actions stay
    EXPECT_EQ(active_ids(), (std::vector<int>{4}));
}

TEST_F(Sequencing, ChainedStepsCarryTheirConditionsFireTicks) {
    bool held = false;
    // Steps one to three fire in one update at now = 1000. The first and third take their
    // conditions' ticks, 700 and 900; the second has no condition and, being chained, takes 1000.
    // The ticks therefore need not ascend. The fourth does not hold and ends the chain with the
    // cursor at 3.
    set->add(0, make<FakeCondition>(&g_true, 700), make<FakeAction>(0, &runs));
    set->add(0, nullptr, make<FakeAction>(1, &runs));
    set->add(0, make<FakeCondition>(&g_true, 900), make<FakeAction>(2, &runs));
    set->add(0, make<FakeCondition>(&held), make<FakeAction>(3, &runs));
    step(1000);
    ActiveActionList* a = active();
    ASSERT_EQ(a->count, 3);
    EXPECT_EQ(a->entries[0].start_tick, 700);
    EXPECT_EQ(a->entries[1].start_tick, 1000);
    EXPECT_EQ(a->entries[2].start_tick, 900);
    EXPECT_EQ(cursor->position[0], 3);
    step(1100);  // the step at the cursor fails: nothing changes
    EXPECT_EQ(active_ids(), (std::vector<int>{0, 1, 2}));
    held = true;
    step(1200);
    EXPECT_EQ(active_ids(), (std::vector<int>{3}));
    set->clear();  // action 3 is active: only retired
    // The three conditions and actions 0 to 2, which are no longer active. Action 3 waits for the
    // active list to let go of it.
    EXPECT_EQ(g_destroyed, 6);
    EXPECT_EQ(active_ids(), (std::vector<int>{3}));
    step(1300);  // nothing fires: the retired action stays active
    active()->reset();
    EXPECT_EQ(g_destroyed, 7);  // three conditions and four actions
}

TEST_F(Sequencing, NullActionAdvancesTheCursorAndKeepsEarlierActions) {
    bool held = false;
    set->add(0, nullptr, make<FakeAction>(0, &runs));
    // A step with a null action is passed like any other but adds no entry, and it does not clear
    // the action fired just before it in the same update.
    set->add(0, nullptr, nullptr);
    set->add(0, make<FakeCondition>(&held), make<FakeAction>(2, &runs));
    step(100);
    EXPECT_EQ(active_ids(), (std::vector<int>{0}));
    EXPECT_EQ(cursor->position[0], 2);
    // Already true before the update on the other list, so the quiet result there is due to the
    // list index and not to the condition.
    held = true;
    stepper.list_index = 1;  // the object list is empty: nothing fires there
    step(150);
    EXPECT_EQ(active_ids(), (std::vector<int>{0}));
    stepper.list_index = 0;
    step(200);
    EXPECT_EQ(active_ids(), (std::vector<int>{2}));
}

TEST_F(Sequencing, DispatchRunsActiveActionsEveryFrameWithTheirStartTicks) {
    set->add(0, make<FakeCondition>(&g_true, 700), make<FakeAction>(0, &runs));
    set->add(0, nullptr, make<FakeAction>(1, &runs));
    // Creates the output row in advance, empty, so the stepper has to fill an existing list
    // instead of making one.
    auto* first = new (outputs->insert(kE)) ActiveActionList();
    first->count = 0;
    step(1000);
    BehaviourSystem system;
    system.active_actions = outputs;
    entities.push(5);  // no list: skipped
    // Dispatch does not consume the entries: two frames give four runs, in list order, with the
    // same start ticks although the frame time moves from 2000 to 3000.
    system.dispatch_actions(entities, &world, nullptr, 0.016f, 2000, nullptr, nullptr);
    system.dispatch_actions(entities, &world, nullptr, 0.016f, 3000, nullptr, nullptr);
    // The first action keeps its fire tick; the chained one has the firing frame's now.
    EXPECT_EQ(runs, (std::vector<std::pair<int, int64_t>>{{0, 700}, {1, 1000}, {0, 700}, {1, 1000}}));
    active()->entries[1].has_start_tick = false;
    runs.clear();
    system.dispatch_actions(entities, &world, nullptr, 0.016f, 4000, nullptr, nullptr);
    EXPECT_EQ(runs, (std::vector<std::pair<int, int64_t>>{{0, 700}, {1, 4000}}));  // no tick: the frame's time
}

// ---------------------------------------------------------------------------------------------
// Script-built transitions and actions.

TEST_F(Sequencing, ScriptsAddConditionsAndActionsWithinTheLimit) {
    LuaBinding::push_object(L, &g_transition_set_class.descriptor, set);
    lua_setglobal(L, "set");
    // Covers the accepted forms: a pair of functions, an action alone, a function for the object
    // list, and a condition with a nil action. Bare functions are wrapped by their place: first in
    // a pair becomes a condition, second a world action, and through add_object an object action.
    run("set:add({function() return true end, function() end}) set:add(PlainElementAction()) "
        "set:add_object(function() end) set:add({DeadlineCondition(nil, 5), nil})");
    EXPECT_EQ(set->lists[0].count, 3);
    EXPECT_EQ(set->lists[1].count, 1);
    EXPECT_NE(dynamic_cast<ScriptCondition*>(set->lists[0].slots[0].condition), nullptr);
    EXPECT_NE(dynamic_cast<ScriptWorldAction*>(set->lists[0].slots[0].action), nullptr);
    EXPECT_EQ(set->lists[0].slots[1].condition, nullptr);
    EXPECT_NE(dynamic_cast<ScriptObjectAction*>(set->lists[1].slots[0].action), nullptr);
    EXPECT_EQ(set->lists[0].slots[2].action, nullptr);
    collect();  // the set holds its objects: collecting the script values frees nothing
    EXPECT_NE(dynamic_cast<ElementAction*>(set->lists[0].slots[1].action), nullptr);
    // Packs both list constants into one number: 0 + 10 * 1 = 10.
    EXPECT_EQ(number("set:constant_0() + 10 * set:constant_1()"), 10);

    EXPECT_NE(run_error("set:add(3)").find("BehaviourAction"), std::string::npos);
    EXPECT_NE(run_error("set:add({DeadlineCondition(nil, 5)}, 1)").find("BehaviourAction"), std::string::npos);
    run("a = PlaybackCodeAction(4) set:add(a)");
    EXPECT_NE(run_error("set:add(a)").find("already held"), std::string::npos);
    // Three steps from the first script, plus `a`, plus these 60 make exactly 64. The sum works
    // out because the refused adds above left no step behind.
    run("for i = 1, 60 do set:add(function() end) end");
    EXPECT_EQ(set->lists[0].count, 64);
    // Both parts of the pair are valid, so the refusal is about space alone, and the count must
    // not move.
    const std::string full = run_error("set:add({function() return true end, function() end})");
    EXPECT_NE(full.find("full"), std::string::npos);
    EXPECT_EQ(set->lists[0].count, 64);
    run("set:clear()");
    EXPECT_EQ(set->lists[0].count + set->lists[1].count, 0);
    // The script value `a` outlives its native action. Using it after the clear has to raise an
    // error instead of reaching the freed object.
    EXPECT_NE(run_error("set:add(a)").find("destroyed"), std::string::npos);  // by the clear
}

struct FakeController : PlaybackController {
    std::vector<int32_t> codes;
    void enqueue(int32_t code, void*, void*) override { codes.push_back(code); }
};
std::vector<std::pair<PooledClip*, int64_t>> g_played;
// Stands in for the clip play service. It copies the tick and notes the clip pointer without
// taking a reference, so the reference counts checked below are not disturbed.
void fake_play(PlaybackController*, PooledClip* clip, void*, const int64_t* tick) { g_played.push_back({clip, *tick}); }

TEST_F(Sequencing, ObjectAndWorldActionsReachTheirObjectsAndScripts) {
    EntityObjectMap objects;
    FakeController controller;
    ScriptBoundObject some_object;
    objects.set(kE, &some_object, &controller);
    ClipPlayService saved = g_clip_play_service;
    g_clip_play_service = fake_play;
    g_played.clear();
    push_queued_clip(L, &clip);
    lua_setglobal(L, "clip");
    LuaBinding::push_object(L, &g_transition_set_class.descriptor, set);
    lua_setglobal(L, "set");
    run("set:add_object(PlaybackCodeAction(9)) set:add_object(ClipPlayAction(clip)) set:add_object(ClipPlayAction(nil))");
    // One each for the fixture, the script global and the ClipPlayAction. Dropping the global
    // leaves two.
    EXPECT_EQ(clip.refs, 3) << "the script's clip value holds one";
    run("clip = nil");
    collect();
    collect();
    EXPECT_EQ(clip.refs, 2);
    // add_object fills the second list, so the stepper must be pointed at it for these actions to
    // fire.
    stepper.list_index = 1;
    step(500);
    ObjectActionSystem system;
    system.active_actions = outputs;
    // Runs at 600, but the clip service must see 500: the clip action was chained in the update at
    // 500 and keeps that start tick. The action made with nil still reaches the service, with a
    // null clip.
    system.dispatch(entities, &objects, 600);
    EXPECT_EQ(controller.codes, std::vector<int32_t>{9});
    ASSERT_EQ(g_played.size(), 2u);
    EXPECT_EQ(g_played[0], (std::pair<PooledClip*, int64_t>{&clip, 500}));
    EXPECT_EQ(g_played[1].first, nullptr);
    objects.set(kE, nullptr, nullptr);  // no object: nothing reaches a controller
    system.dispatch(entities, &objects, 700);
    EXPECT_EQ(controller.codes.size(), 1u);
    set->clear();
    EXPECT_EQ(clip.refs, 2);  // the active clip action is retired, not destroyed
    active()->reset();
    EXPECT_EQ(clip.refs, 1);
    g_clip_play_service = saved;

    // A world action's script gets nil for no entity, the start tick and the chosen extra object.
    run("got = {} w = ScriptWorldAction(function(e, object, world, map, dt, tick, extra) "
        "got = {e, tick:to_number(), extra} end)");
    lua_getglobal(L, "w");
    // lua_to_action gives the general action type; the downcast is valid because `w` was made by
    // ScriptWorldAction two lines up.
    auto* w = static_cast<WorldAction*>(lua_to_action(L, -1));
    lua_pop(L, 1);
    const int64_t tick = 42;
    w->run(kNoEntity, nullptr, &world, &objects, 0.1f, &tick, nullptr);
    EXPECT_EQ(text("got[1]"), "nil");
    EXPECT_EQ(number("got[2]"), 42);
    EXPECT_FALSE(run_error("ScriptWorldAction(1)").empty());
}

TEST_F(Sequencing, BehaviourSystemHandsObjectAToMaskedEntities) {
    // `a_obj` and `b_obj` are never run; they serve as two distinct bound objects with a script
    // identity. `w` records on each run whether its extra argument is the first of them.
    run("seen = {} a_obj = ScriptWorldAction(function() end) b_obj = ScriptWorldAction(function() end) "
        "w = ScriptWorldAction(function(e, o, world, map, dt, tick, extra) seen[#seen + 1] = (extra == a_obj) end)");
    LuaBinding::push_object(L, &g_transition_set_class.descriptor, set);
    lua_setglobal(L, "set");
    run("set:add(w)");
    step(10);
    // The native pointers are taken off the stack but remain valid, since the globals still hold
    // the script values.
    lua_getglobal(L, "a_obj");
    ScriptBoundObject* a = lua_opt_bound_object(L, -1);
    lua_getglobal(L, "b_obj");
    ScriptBoundObject* b = lua_opt_bound_object(L, -1);
    lua_pop(L, 2);
    BehaviourSystem system;
    system.active_actions = outputs;
    system.dispatch_actions(entities, &world, nullptr, 0.0f, 20, a, b);
    // The first dispatch ran with kE outside the mask and must not pass `a`; with its bit set the
    // second must. `seen` then reads false, true.
    system.mask = Mask128::bit(kE);
    system.dispatch_actions(entities, &world, nullptr, 0.0f, 30, a, b);
    EXPECT_EQ(text("tostring(seen[1]) .. tostring(seen[2])"), "falsetrue");
}

// ---------------------------------------------------------------------------------------------
// Assignment.

struct CountingBehaviour : FlaggedBehaviour {
    int steps = 0;
    int action_id;
    std::vector<std::pair<int, int64_t>>* runs;
    CountingBehaviour(int id, std::vector<std::pair<int, int64_t>>* r) : action_id(id), runs(r) {}
    void step(TransitionSet* transitions, LuaStackRef, int, EntityIndex, void*, EntityWorld*, const uint64_t* owner,
              ClipQueue*, int64_t) override {
        ++steps;
        EXPECT_EQ(transitions->lists[0].count, 0);  // cleared before the rebuild
        last_owner = *owner;
        transitions->add(0, nullptr, make<FakeAction>(action_id, runs));
    }
    uint64_t last_owner = 0;
};

TEST_F(Sequencing, OwnerChangesRebuildThroughTheNewOwnersStep) {
    CountingBehaviour a(10, &runs), b(20, &runs);
    // Ids 11 and 12 resolve to these two behaviours; writing one of them into the entity's
    // reference is what makes it the owner.
    world.register_id(11, a.registration_node(), &a, nullptr);
    world.register_id(12, b.registration_node(), &b, nullptr);
    EXPECT_EQ(world.find_registered(11), static_cast<void*>(&a));
    BehaviourAssignSystem assign;
    assign.transitions = transitions;
    assign.cursors = cursors;
    // The system finds the owner through the table of this name, so changing `ref->id` between
    // updates acts as an owner change.
    assign.owner_table_name = StringPool::instance().intern(kRefTableName);
    auto update = [&] { assign.update(entities, LuaStackRef{L, 0}, -1, &world, nullptr, 0); };

    ref->id = 11;
    update();
    EXPECT_EQ(a.steps, 1);
    EXPECT_EQ(a.last_owner, 11u);
    step(1);
    EXPECT_EQ(cursor->position[0], 1);
    update();  // unchanged owner: nothing
    EXPECT_EQ(a.steps, 1);
    EXPECT_EQ(cursor->position[0], 1);

    ref->id = 12;
    // The owner changes while the reference is blocked. The old owner's step must stay in the set,
    // and the change must still be noticed once the flag clears, not be taken as already handled.
    ref->flag_a = 1;  // blocked: deferred
    update();
    EXPECT_EQ(b.steps, 0);
    EXPECT_EQ(set->lists[0].count, 1);
    ref->flag_a = 0;
    update();
    EXPECT_EQ(b.steps, 1);
    // The rebuild also rewinds the cursor; left at 1 it would point past the new single step, and
    // b's action would not fire.
    EXPECT_EQ(cursor->position[0], 0);
    EXPECT_EQ(g_destroyed, 0);  // a's action is still active: retired by the rebuild
    step(2);
    EXPECT_EQ(active_ids(), (std::vector<int>{20}));
    EXPECT_EQ(g_destroyed, 1);  // replaced: now destroyed

    ref->id = 13;  // not registered: cleared, no step
    update();
    EXPECT_EQ(set->lists[0].count, 0);
    EXPECT_EQ(a.steps + b.steps, 2);
    // Gives the set a step again, so the emptying for id 0 below has something to remove.
    ref->id = 12;
    update();
    ref->id = 0;  // no owner: emptied
    update();
    EXPECT_EQ(set->lists[0].count, 0);
    EXPECT_EQ(cursor->position[0], 0);

    // Id 11 is registered and differs from the last owner, so an enabled system would call a's
    // step here; the count staying at 1 shows that the reset switched it off.
    ref->id = 11;
    assign.reset_all();
    update();  // a reset system does nothing
    EXPECT_EQ(a.steps, 1);
    EXPECT_TRUE(assign.disabled);
    world.unregister(11);
    EXPECT_EQ(world.find_registered(11), nullptr);
}

}  // namespace
