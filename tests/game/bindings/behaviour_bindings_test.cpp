// Scripted behaviours and the behaviour start effect over a test world: an entity handed over by
// the effect is rebuilt by the behaviour's on_step and runs its steps frame by frame.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/bindings/behaviour_start_effect.h"
#include "game/bindings/entity_ref_effect.h"
#include "game/bindings/scripted_behaviour.h"
#include "game/sim/entity_object_map.h"
#include "game/state/visitor.h"
#include "script/binding/value_classes.h"
#include "tests/support/script_fixture.h"
#include "script/hosting/component_table_script.h"

namespace {

constexpr EntityIndex kE = 2;

class BehaviourBindings : public ScriptFixture {
protected:
    EntityWorld world;
    RegisteredPtr* ref = nullptr;
    char* aux = nullptr;

    void SetUp() override {
        ScriptFixture::SetUp();
        world.add_table(NameArg(kRefTableName), 8, sizeof(RegisteredPtr), 4);
        world.add_table(NameArg(kAuxTableName), 1, 32, 4);
        ref = static_cast<RegisteredPtr*>(world.find_table(NameArg(kRefTableName))->insert(kE));
        *ref = RegisteredPtr{5, 0, 0, {}};
        aux = static_cast<char*>(world.find_table(NameArg(kAuxTableName))->insert(kE));
        std::memset(aux, 'x', 32);
        LuaBinding::push_object(L, &g_entity_world_class.descriptor, &world);
        lua_setglobal(L, "world");
    }
    // The behaviour made by ScriptedBehaviour.init over the table text, kept in the global `b`.
    ScriptedBehaviour* behaviour(const std::string& table) {
        run("t = " + table + " b = ScriptedBehaviour.init(t)");
        lua_getglobal(L, "b");
        auto* b = static_cast<ScriptedBehaviour*>(
            LuaBinding::to_native(L, &g_scripted_behaviour_class.descriptor, -1, nullptr));
        lua_pop(L, 1);
        return b;
    }
};

TEST_F(BehaviourBindings, HandlersAnswerWithTheirDefaults) {
    ScriptedBehaviour* b = behaviour("{label = 'walker'}");
    EXPECT_TRUE(b->can_start(0, kE, &world));  // no handler
    EXPECT_TRUE(b->is_ready(kE, &world, nullptr, 0));
    EXPECT_FALSE(b->has_target());
    EntityIndex target = 9;
    EXPECT_FALSE(b->choose_target(kE, &world, nullptr, 0, nullptr, &target, nullptr));
    NameHandle* kind = nullptr;
    EXPECT_FALSE(b->kind_name(&kind));
    EXPECT_STREQ(kind->c_str(), "behaviour");
    name_release(kind);
    kind = nullptr;

    b = behaviour("{label = 'w', kind = 'runner', can_start = function() return nil end, ready = false}");
    EXPECT_FALSE(b->can_start(0, kE, &world));
    EXPECT_FALSE(b->is_ready(kE, &world, nullptr, 0));
    EXPECT_TRUE(b->kind_name(&kind));
    EXPECT_STREQ(kind->c_str(), "runner");
    b = behaviour("{label = 'w', ready = 1, can_start = function(self, now, e, w) seen = {now:to_number(), e, w ~= nil} "
                  "return 0 end}");
    EXPECT_TRUE(b->is_ready(kE, &world, nullptr, 0));
    const int top = lua_gettop(L);
    EXPECT_TRUE(b->can_start(77, kE, &world));
    EXPECT_EQ(lua_gettop(L), top);
    EXPECT_EQ(text("seen[1] .. ',' .. seen[2] .. ',' .. tostring(seen[3])"), "77,2,true");
    b = behaviour("{label = 'w', ready = function(t, e, o, w, m, now) return e == 2 and t.label == 'w' end}");
    EXPECT_TRUE(b->is_ready(kE, &world, nullptr, 0));
    EXPECT_FALSE(b->is_ready(3, &world, nullptr, 0));
}

TEST_F(BehaviourBindings, TargetIsCalledProtectedAndFillsItsOutputs) {
    struct Case {
        const char* result;
        EntityIndex entity;
        uint8_t has_position;
    };
    const Case cases[] = {{"5, nil", 5, 0},
                          {"-1, Float4ValueA(1, 2, 3, 4)", kNoEntity, 1},
                          {"nil, nil", 9, 0},
                          {"error('boom')", 9, 0}};  // the error is discarded
    for (const Case& c : cases) {
        ScriptedBehaviour* b = behaviour(std::string("{label = 'w', target = function() return ") + c.result + " end}");
        EntityIndex e = 9;
        OptionalPosition p{};
        EXPECT_TRUE(b->has_target());
        EXPECT_TRUE(b->choose_target(kE, &world, nullptr, 0, nullptr, &e, &p)) << c.result;
        EXPECT_EQ(e, c.entity) << c.result;
        EXPECT_EQ(p.has_value, c.has_position) << c.result;
        if (c.has_position) {
            EXPECT_EQ(p.value[2], 3.0f);
        }
    }
}

TEST_F(BehaviourBindings, FlagsAreOredFromTheFlagsFieldThroughPairs) {
    ScriptedBehaviour* b = behaviour("{label = 'w', flags = {BehaviourFlag.second}}");
    EXPECT_EQ(b->flags, 0u);  // init does not read them
    run("b:reload_flags()");
    EXPECT_EQ(b->flags, 2u);
    EXPECT_TRUE(truth("b:has_flag(BehaviourFlag.second) and not b:has_flag(BehaviourFlag.first)"));
    // A proxy whose __pairs yields the first flag: honoured, and flags are never cleared.
    run("t.flags = setmetatable({}, {__pairs = function(x) return function(_, k) if not k then return 1, "
        "BehaviourFlag.first end end, x, nil end})");
    run("b:reload_flags()");
    EXPECT_EQ(b->flags, 3u);
}

// Writes into and reads back from a list of integers.
struct ListVisitor : Visitor {
    std::vector<uint64_t> values;
    size_t next = 0;
    int32_t visit_ranged(int32_t value, int32_t range, void*) override {
        if (writing()) {
            values.push_back(static_cast<uint64_t>(value < 0 || value >= range ? 0 : value));
            return value;
        }
        return static_cast<int32_t>(values[next++]);
    }
    void visit_u64(uint64_t* value, uint64_t) override {
        if (writing()) values.push_back(*value);
        else *value = values[next++];
    }
};

struct PlainBehaviour : FlaggedBehaviour {
    int32_t serial_type() const override { return 4; }
    void on_script_released() override {}
};
std::vector<PlainBehaviour*> g_made;
void* serialize_plain(Visitor* v, void* object) {
    if (v->writing()) return object;
    g_made.push_back(new PlainBehaviour());
    return g_made.back();
}

TEST_F(BehaviourBindings, StartEffectRoundTripsThroughAVisitor) {
    PlainBehaviour original;
    BehaviourStartEffect effect;
    effect.entity = 7;
    effect.owner_id = 0xFFFFFFFFFFFFFFF0ull;
    effect.expected_id = 3;
    effect.use_alt_tables = true;
    effect.hold(&original);
    const Visitor::TypeEntry types[] = {{4, serialize_plain}};
    ListVisitor writer;
    writer.mode = 1;
    writer.types = types;
    writer.type_count = 1;
    ASSERT_TRUE(effect.serialize(&writer, nullptr));
    // entity, two ids (each as its high and low word), two bools, then the behaviour's type (+1)
    // before its own fields.
    EXPECT_EQ(writer.values, (std::vector<uint64_t>{7, 0xFFFFFFFF, 0xFFFFFFF0, 0, 3, 1, 0, 5}));
    ListVisitor reader;
    reader.values = writer.values;
    reader.types = types;
    reader.type_count = 1;
    BehaviourStartEffect copy;
    ASSERT_TRUE(copy.serialize(&reader, nullptr));
    EXPECT_EQ(copy.entity, 7);
    EXPECT_EQ(copy.owner_id, effect.owner_id);
    EXPECT_EQ(copy.expected_id, 3u);
    EXPECT_TRUE(copy.use_alt_tables);
    EXPECT_FALSE(copy.ignore_expected);
    ASSERT_EQ(g_made.size(), 1u);
    EXPECT_EQ(copy.behaviour, g_made[0]);
    EXPECT_EQ(copy.behaviour->serial_type(), 4);
    reader.next = 0;
    reader.values[0] = 200;  // out of range: no entity
    reader.values[7] = 9;    // a type the visitor cannot make
    EXPECT_FALSE(copy.serialize(&reader, nullptr));
    EXPECT_EQ(copy.entity, kNoEntity);
    copy.hold(nullptr);
    effect.hold(nullptr);
    for (PlainBehaviour* p : g_made) delete p;
    g_made.clear();
}

TEST_F(BehaviourBindings, EntityRefEffectTestsAndClearsTheReference) {
    PlainBehaviour owner;
    registered_ptr_reset(ref, 5, &owner, &world);
    EntityRefEffect effect;
    effect.entity = kE;
    effect.expected = 5;
    effect.flag_value = true;
    struct Case {
        uint64_t id;
        uint8_t blocked;
        bool holds;
    };
    for (const Case& c : {Case{5, 0, true}, Case{6, 0, false}, Case{5, 1, false}}) {
        ref->id = c.id;
        ref->flag_a = c.blocked;
        EXPECT_EQ(effect.test(0, &world), c.holds) << c.id << " " << int(c.blocked);
    }
    ref->id = 5;
    ref->flag_a = 0;
    EXPECT_TRUE(effect.apply(LuaStackRef{L, 0}, &world, LuaStackRef{L, 0}));
    EXPECT_EQ(ref->id, 0u);
    EXPECT_EQ(ref->flag_b, 1);
    EXPECT_EQ(world.find_registered(5), nullptr);
    EXPECT_EQ(std::string(aux, 32), std::string(32, '\0'));
    g_entity_ref_effect_class.descriptor.push(L, &g_entity_ref_effect_class.descriptor, &effect);
    lua_setglobal(L, "effect");
    EXPECT_EQ(text("tostring(effect.entity_id) .. tostring(effect.flag_value) .. tostring(effect.expected)"), "2true5");
    ListVisitor writer;
    writer.mode = 1;
    EXPECT_TRUE(effect.serialize(&writer, nullptr));
    EXPECT_EQ(writer.values, (std::vector<uint64_t>{2, 0, 5, 1}));  // the id as two words
}

// A held behaviour outlives its script value; the last release then destroys it (its table goes).
TEST_F(BehaviourBindings, HeldBehavioursLiveUntilTheirLastRelease) {
    ScriptedBehaviour* b = behaviour("{label = 'kept'}");
    run("weak = setmetatable({t}, {__mode = 'v'})");
    BehaviourStartEffect effect;
    effect.hold(b);
    registered_ptr_reset(ref, 8, b, &world);  // a second holder
    run("b = nil t = nil");
    collect();
    EXPECT_TRUE(truth("weak[1] ~= nil"));
    effect.hold(nullptr);
    collect();
    EXPECT_TRUE(truth("weak[1] ~= nil"));  // the world still holds it
    EXPECT_EQ(world.find_registered(8), static_cast<void*>(b));
    registered_ptr_release(ref, &world, false);
    collect();
    EXPECT_TRUE(truth("weak[1] == nil"));
}

// A world that ends gives back the holds of the behaviours still registered in it: a behaviour
// whose script value is gone is destroyed with it, one a script still holds lives on.
TEST_F(BehaviourBindings, AWorldThatEndsLetsGoOfTheBehavioursRegisteredInIt) {
    ScriptedBehaviour* dropped = behaviour("{label = 'dropped'}");
    run("weak = setmetatable({t}, {__mode = 'v'}) b = nil t = nil");
    ScriptedBehaviour* kept = behaviour("{label = 'kept'}");
    auto other = std::make_unique<EntityWorld>();
    RegisteredPtr first{}, second{};
    registered_ptr_reset(&first, 8, dropped, other.get());
    registered_ptr_reset(&second, 9, kept, other.get());
    collect();
    EXPECT_TRUE(truth("weak[1] ~= nil"));  // held by its registration
    other.reset();
    collect();
    EXPECT_TRUE(truth("weak[1] == nil"));
    EXPECT_TRUE(truth("pcall(ScriptedBehaviour.reload_flags, t)"));  // still bound to its table
}

// The table stands for its behaviour while the behaviour lives, and is a plain table after it is gone.
TEST_F(BehaviourBindings, ABoundTableStandsForItsBehaviourUntilItIsDestroyed) {
    ScriptedBehaviour* b = behaviour("{label = 'kept'}");
    run("kept = t");
    lua_getglobal(L, "kept");
    EXPECT_EQ(LuaBinding::to_native(L, &g_scripted_behaviour_class.descriptor, -1, nullptr), static_cast<void*>(b));
    EXPECT_EQ(LuaBinding::bound_descriptor_of(L, -1), &g_scripted_behaviour_class.descriptor);
    lua_pop(L, 1);
    BehaviourStartEffect effect;
    effect.hold(b);
    run("b = nil t = nil");
    collect();
    effect.hold(nullptr);  // the last release destroys the behaviour
    collect();
    EXPECT_NE(run_error("ScriptedBehaviour.reload_flags(kept)").find("ScriptedBehaviour expected, got table"),
              std::string::npos);
    EXPECT_TRUE(truth("kept.label == 'kept'"));
}

// The whole hand-over: the effect registers a scripted behaviour as the entity's owner; the
// assignment rebuilds the entity's transitions through on_step; the stepper and the dispatcher run
// them frame by frame.
TEST_F(BehaviourBindings, StartEffectHandsAnEntityOverToAScriptedBehaviour) {
    ScriptedBehaviour* b = behaviour(
        "{label = 'fielder', steps = 0, runs = {},"
        " on_start = function(self, w, e) started = e end,"
        " on_step = function(self, set, value, ref, e, subject, w, owner, clips, now)"
        "   t.steps = t.steps + 1 owner_seen = owner:to_number() value_seen = value"
        "   local function note(tag) return function(e, o, w, m, dt, tick) t.runs[#t.runs + 1] = tag .. tick:to_number() end end"
        "   set:add(note('a')) set:add(note('b'))"
        "   set:add({function(e, o, w, m, dt, now) return now:to_number() >= 300 end, note('c')})"
        " end}");
    BehaviourStartEffect effect;
    effect.entity = kE;
    effect.owner_id = 41;
    effect.expected_id = 5;
    effect.hold(b);
    EXPECT_TRUE(effect.test(0, &world));
    ref->flag_a = 1;
    EXPECT_FALSE(effect.test(0, &world));  // blocked
    ref->flag_a = 0;
    effect.apply(LuaStackRef{L, 0}, &world, LuaStackRef{L, 0});
    EXPECT_EQ(number("started"), kE);
    EXPECT_EQ(ref->id, 41u);
    EXPECT_EQ(std::string(aux), "fielder");
    EXPECT_EQ(std::string(aux, 32), std::string("fielder") + std::string(25, '\0'));
    EXPECT_EQ(world.find_registered(41), static_cast<void*>(b));
    EXPECT_FALSE(effect.test(0, &world));  // no longer in the expected hands
    NameHandle* description = effect.describe();
    EXPECT_STREQ(description->c_str(), "entity 2: fielder");
    name_release(description);

    ComponentTable* sets = ComponentTable::create(8, sizeof(TransitionSet), 4);
    ComponentTable* cursors = ComponentTable::create(1, sizeof(TransitionCursor), 4);
    ComponentTable* outputs = ComponentTable::create(8, sizeof(ActiveActionList), 4);
    auto* set = new (sets->insert(kE)) TransitionSet();
    new (cursors->insert(kE)) TransitionCursor{{0, 0}};
    run("entities = EntityList() entities:append(2) objects = EntityObjectMap()"
        " assign = BehaviourAssignSystem() stepper = TransitionStepper(0) dispatch = BehaviourSystem()");
    auto bind = [&](const char* global, LuaBoundClass& element, ComponentTable* table) {
        push_table_of(L, table, &element.descriptor);
        lua_setglobal(L, global);
    };
    bind("sets", g_transition_set_class, sets);
    bind("cursors", g_transition_cursor_class, cursors);
    bind("outputs", g_active_action_list_class, outputs);
    run("assign.transitions = sets assign.cursors = cursors assign.owner_table_name = '" + std::string(kRefTableName) +
        "' stepper.transitions = sets stepper.cursors = cursors stepper.outputs = outputs dispatch.active_actions = outputs"
        " function frame(now) assign:update(entities, 'carried', nil, world, objects, now)"
        " stepper:update(entities, world, objects, 0.016, now) dispatch:update(entities, world, objects, 0.016, now) end");
    run("frame(100) frame(200)");
    EXPECT_EQ(number("t.steps"), 1);
    EXPECT_EQ(number("owner_seen"), 41);
    EXPECT_EQ(text("value_seen"), "carried");
    EXPECT_EQ(set->lists[0].count, 3);
    // Frame 100 fires a (no fire tick: each frame's time) and b (chained: the firing frame's now);
    // c waits for its condition; frame 200 runs the same two again.
    EXPECT_EQ(text("table.concat(t.runs, ' ')"), "a100 b100 a200 b100");
    run("t.runs = {} frame(300)");
    EXPECT_EQ(text("table.concat(t.runs, ' ')"), "c300");

    // A new owner rebuilds the set; no owner empties it.
    run("t.runs = {}");
    registered_ptr_release(ref, &world, true);
    EXPECT_EQ(world.find_registered(41), nullptr);
    EXPECT_EQ(ref->flag_b, 1);
    run("frame(400)");
    EXPECT_EQ(set->lists[0].count, 0);
    EXPECT_EQ(text("table.concat(t.runs, ' ')"), "c400");  // the last action stays active
    run("t.runs = {}");
    registered_ptr_reset(ref, 42, b, &world);
    run("frame(500)");
    EXPECT_EQ(number("t.steps"), 2);
    EXPECT_EQ(text("table.concat(t.runs, ' ')"), "a500 b500 c500");  // c's condition holds at once

    run("assign:reset_all()");  // clears every set before the tables go
    EXPECT_EQ(set->lists[0].count, 0);
    run("t.runs = {} dispatch:update(entities, world, objects, 0.016, 600)");
    EXPECT_EQ(text("table.concat(t.runs, ' ')"), "a600 b500 c500");  // retired actions still run until let go
    static_cast<ActiveActionList*>(outputs->element(kE))->~ActiveActionList();
    set->~TransitionSet();
    run("assign = nil stepper = nil dispatch = nil sets = nil cursors = nil outputs = nil");
    collect();
    ComponentTable::destroy(sets);
    ComponentTable::destroy(cursors);
    ComponentTable::destroy(outputs);
    registered_ptr_release(ref, &world, true);  // the registration under 42 holds the behaviour
    effect.hold(nullptr);
}

// A behaviour's on_step is script code run in the middle of the assignment's walk: one that resets
// the assignment (freeing its owner table) ends the walk cleanly, the elements it was handed are
// detached once it returns (a kept one reads as destroyed), and it runs on the thread that made the
// assignment's update, a coroutine's included.
TEST_F(BehaviourBindings, AStepThatResetsTheAssignmentOrKeepsItsElements) {
    ScriptedBehaviour* b = behaviour(
        "{label = 'fielder', on_step = function(self, set, value, ref, e, subject, w, owner, clips, now)"
        "   kept_set = set seen = coroutine.running() if reset then assign:reset_all() end end}");
    BehaviourStartEffect effect;
    effect.entity = kE;
    effect.owner_id = 41;
    effect.expected_id = 5;
    effect.hold(b);
    effect.apply(LuaStackRef{L, 0}, &world, LuaStackRef{L, 0});
    ComponentTable* sets = ComponentTable::create(8, sizeof(TransitionSet), 4);
    ComponentTable* cursors = ComponentTable::create(1, sizeof(TransitionCursor), 4);
    auto* set = new (sets->insert(kE)) TransitionSet();
    new (cursors->insert(kE)) TransitionCursor{{0, 0}};
    push_table_of(L, sets, &g_transition_set_class.descriptor);
    lua_setglobal(L, "sets");
    push_table_of(L, cursors, &g_transition_cursor_class.descriptor);
    lua_setglobal(L, "cursors");
    run("entities = EntityList() entities:append(2) objects = EntityObjectMap() assign = BehaviourAssignSystem()"
        " assign.transitions = sets assign.cursors = cursors assign.owner_table_name = '" + std::string(kRefTableName) +
        "' reset = true co = coroutine.create(function() assign:update(entities, 'carried', nil, world, objects, 100) end)"
        " ok, message = coroutine.resume(co)");
    EXPECT_TRUE(truth("ok")) << text("tostring(message)");
    EXPECT_TRUE(truth("seen == co"));
    EXPECT_NE(run_error("kept_set:count()").find("destroyed"), std::string::npos);
    set->~TransitionSet();
    run("assign = nil kept_set = nil sets = nil cursors = nil");
    collect();
    ComponentTable::destroy(sets);
    ComponentTable::destroy(cursors);
    registered_ptr_release(ref, &world, true);
    effect.hold(nullptr);
}

}  // namespace
