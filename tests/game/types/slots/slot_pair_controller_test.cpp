// The slot pair controller on a world built in the test: what it posts for phases, sides and
// modes, its gates, and messages that survive a visitor round trip and then move the pair.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "game/data/defs/match_progress.h"
#include "game/data/defs/match_session.h"
#include "game/types/slots/slot_pair_controller.h"
#include "script/hosting/component_table_script.h"
#include "tests/support/script_fixture.h"

// Steps a SlotPairController over a small hand-built world and checks the phase, side, flag and
// slot update messages it posts. ControlWorld owns the inputs and hands the controller plain
// pointers to them. A step changes nothing in the pair itself; the pair moves when apply_all runs
// the messages, so tests read the sink first and the pair afterwards. The same world is then
// driven from Lua, where the script supplies some of the inputs itself. A separate test covers how
// participant entries copy and release their names.
extern LuaBoundClass g_field_geometry_class;

namespace {

// Keeps visited values in order and plays them back once mode is set to reading. Ranges are
// ignored here, so a round trip depends just on both passes visiting the same fields in the same
// order.
class Tape : public HistoryVisitor {
public:
    std::vector<uint64_t> values;
    size_t next = 0;
    int32_t visit_ranged(int32_t value, int32_t, void*) override {
        if (writing()) {
            values.push_back(static_cast<uint64_t>(value));
            return value;
        }
        return static_cast<int32_t>(values.at(next++));
    }
    void visit_u64(uint64_t* value, uint64_t) override {
        if (writing())
            values.push_back(*value);
        else
            *value = values.at(next++);
    }
};

// Starts in a state in which a step gets past the gates: pair control is on, the ring is valid,
// the pair rules are off, and both entities of the pair have records. Tests then change one
// condition at a time.
struct ControlWorld {
    EntityWorld world;
    std::unique_ptr<MatchProgress> progress{static_cast<MatchProgress*>(::operator new(sizeof(MatchProgress)))};
    MatchContext context{};
    EventRing ring;
    int64_t clock = 5000;
    std::unique_ptr<MatchState> match_state = std::make_unique<MatchState>();
    // Refers into match_state, which must stay declared above it because members are initialised
    // in declaration order.
    PairRules& rules_cfg = match_state->pair_rules;
    Boundary224 field{};
    SideRules side_rules{};
    SideGapParams timing{};
    GateRecord* gate = nullptr;
    // These three tables belong to this struct and are freed in its destructor. The gate record's
    // table is created through the world and is not freed here.
    ComponentTable* estimates = ComponentTable::create(16, sizeof(SideGapEstimate), 8);
    ComponentTable* positions = ComponentTable::create(4, 4, 8);
    ComponentTable* velocities = ComponentTable::create(4, 4, 8);
    SlotPairController control;
    MessageSink sink;

    ControlWorld() {
        std::memset(static_cast<void*>(progress.get()), 0, sizeof(MatchProgress));
        progress->direction = 1;
        progress->focus_player_id = -1;
        EventRing::init(&ring);
        ring.valid = 1;
        context.set_flag(context_keys::kPairControl, true);
        float* f = reinterpret_cast<float*>(&field);
        // With direction 1 this gives 20 x 0.5 - 2 = 8.
        f[44] = 20.0f, f[46] = 2.0f;  // L = 8
        timing.p20 = 1.0f;            // 1,000 ticks
        SlotPair* p = add_world_slot_pair(&world);
        p->assign(0, 5, 0);
        p->assign(1, 6, 0);
        ComponentTable* gate_table = world.add_table(NameArg(slot_control_constants::kGateRecordName), 4, sizeof(GateRecord), 1);
        std::memset(gate_table->insert(0), 0, sizeof(GateRecord));
        // The same two entities that the pair holds. Their zeroed estimates mean reach 0 and equal
        // side distances, which the expected phases and sides below build on.
        for (uint8_t e : {5, 6}) {
            std::memset(estimates->insert(e), 0, sizeof(SideGapEstimate));
            std::memset(positions->insert(e), 0, 4);
            std::memset(velocities->insert(e), 0, 4);
        }
        control.context = &context;
        control.entity_records = estimates;
        control.event_ring = &ring;
        control.clock = &clock;
        control.match_state = match_state.get();
        control.progress = progress.get();
        control.field_shape = &field;
        control.positions = positions;
        control.velocities = velocities;
        control.rules = &side_rules;
        control.timing = &timing;
    }
    ~ControlWorld() {
        ComponentTable::destroy(estimates);
        ComponentTable::destroy(positions);
        ComponentTable::destroy(velocities);
    }
    SlotPair* pair() { return world_slot_pair(&world); }
    GateRecord* gate_record() {
        ComponentTable* t = world.find_table(NameArg(slot_control_constants::kGateRecordName));
        // The constructor already inserted key 0, so this returns that same record, and a state
        // written through it is seen by the next step.
        return static_cast<GateRecord*>(t->insert(0));
    }
    // Picks out the posted messages of one type, in posting order. The pointers are borrowed from
    // the sink, so read them before it is cleared or applied.
    template <typename T>
    std::vector<const T*> posted() const {
        std::vector<const T*> out;
        for (int32_t i = 0; i < sink.pending(); ++i)
            if (auto* m = dynamic_cast<const T*>(sink.at(i))) out.push_back(m);
        return out;
    }
    void step(bool enabled = false) { control.step(&sink, enabled, &world); }
};

TEST(SlotPairController, GatesPostNothing) {
    {
        ControlWorld w;
        w.context.set_flag(context_keys::kPairControl, false);
        w.step();
        EXPECT_EQ(w.sink.pending(), 0);
    }
    {
        ControlWorld w;
        // Pair rules alone stop the step. Strict lets it run again, except while the gate record
        // is in state 12, so going to state 1 is what finally lets messages through.
        w.rules_cfg.pair_rules = 1;
        w.step();
        EXPECT_EQ(w.sink.pending(), 0) << "pair rules without strict";
        w.rules_cfg.pair_rules_strict = 1;
        w.gate_record()->state = 12;
        w.step();
        EXPECT_EQ(w.sink.pending(), 0) << "strict, in state 12 / 0";
        w.gate_record()->state = 1;
        w.step();
        EXPECT_GT(w.sink.pending(), 0);
    }
}

TEST(SlotPairController, PhaseSideAndFlagMessages) {
    ControlWorld w;
    w.step();
    auto phases = w.posted<SlotPhaseMessage>();
    ASSERT_EQ(phases.size(), 1u);
    // Reach 0 lies within L = 8, so both slots go from phase 0 to phase 1 in a single message.
    EXPECT_EQ(phases[0]->phase_0, 1) << "reach within L moves phase 0 to 1";
    EXPECT_EQ(phases[0]->phase_1, 1);
    EXPECT_EQ(phases[0]->time, 5000);
    auto sides = w.posted<SlotSideMessage>();
    ASSERT_EQ(sides.size(), 1u);
    EXPECT_EQ(sides[0]->side_c_0, 2) << "equal distances: slot 0 side 2";
    EXPECT_EQ(sides[0]->side_c_1, 1);
    EXPECT_EQ(w.posted<FlagMessage>().size(), 1u) << "pair time unset";
    // Slot updates wait for a delay counted from the pair time. While that is unset there is
    // nothing to count from, so the step posts the flag message and no update.
    EXPECT_TRUE(w.posted<SlotUpdateMessage>().empty());
    EXPECT_EQ(w.pair()->phase(0), 0) << "nothing changes before the sink applies";
}

TEST(SlotPairController, ModeStepWaitsForTheDelay) {
    ControlWorld w;
    w.pair()->pair_time = 100;
    w.pair()->set_target(1, 3);
    static_cast<SideGapEstimate*>(w.estimates->element(6))->own_delay = 0.75f;
    // One tick short: 1099 - 100 = 999 of the 1,000 ticks that p20 = 1 asks for. At 1100 the delay
    // is just met, so the limit is inclusive.
    w.clock = 100 + 1000 - 1;
    w.step();
    EXPECT_TRUE(w.posted<SlotUpdateMessage>().empty());
    // The pair time is set, so no flag message is due even while the updates still wait.
    EXPECT_TRUE(w.posted<FlagMessage>().empty());
    w.sink.clear();
    w.clock = 1100;
    w.step();
    auto updates = w.posted<SlotUpdateMessage>();
    ASSERT_EQ(updates.size(), 2u);
    EXPECT_EQ(updates[0]->slot, 0);
    // Slot 0 had no target of its own and takes slot 1's larger one, 3.
    EXPECT_EQ(updates[0]->target, 3);
    EXPECT_EQ(updates[1]->slot, 1);
    EXPECT_EQ(updates[1]->mode, 2) << "the target above the count";
    EXPECT_EQ(updates[1]->value, 0.75f) << "slot 1's entity's own delay";
}

TEST(SlotPairController, QuietStepOnAListHit) {
    ControlWorld w;
    ParticipantLists lists{};
    lists.b.count = 1;
    lists.b.entries[0].entity = 6;
    // The list is searched by entity, and entity 6 of slot 1 is in list b. With step(true) that
    // hit selects the quiet step, which posts its updates although the pair time is unset, and
    // posts no flag message.
    w.rules_cfg.list_by_entity = 1;
    w.control.participants = &lists;
    w.pair()->set_target(1, 2);
    w.step(true);
    auto updates = w.posted<SlotUpdateMessage>();
    ASSERT_EQ(updates.size(), 2u) << "slot 1's mode changes: both updates";
    EXPECT_EQ(updates[0]->slot, 0);
    EXPECT_EQ(updates[1]->mode, 2);
    EXPECT_EQ(updates[1]->target, 2);
    EXPECT_TRUE(w.posted<FlagMessage>().empty());
}

TEST(SlotPairController, MessagesSurviveAVisitorRoundTripAndMoveThePair) {
    ControlWorld w;
    // 0 counts as a set time. At clock 4000 the 1,000 ticks are long past, so the step posts
    // updates and no flag message, which the copying loop below could not recreate.
    w.pair()->pair_time = 0;
    w.pair()->set_target(1, 3);
    w.clock = 4000;
    w.step();
    ASSERT_EQ(w.sink.pending(), 4);  // phase, side and two updates
    MessageSink replay;
    for (int32_t i = 0; i < w.sink.pending(); ++i) {
        // visit serves both directions and so is not const, but with the tape in writing mode it
        // reads the message out.
        auto* original = const_cast<WorldMessage*>(w.sink.at(i));
        Tape tape;
        tape.mode = 1;
        original->visit(&tape);
        tape.mode = 0;
        WorldMessage* copy = nullptr;
        // Each copy starts from its default values, so whatever it carries when applied has come
        // through the tape.
        if (dynamic_cast<SlotPhaseMessage*>(original)) copy = make_message<SlotPhaseMessage>();
        if (dynamic_cast<SlotSideMessage*>(original)) copy = make_message<SlotSideMessage>();
        if (dynamic_cast<SlotUpdateMessage*>(original)) copy = make_message<SlotUpdateMessage>();
        ASSERT_NE(copy, nullptr);
        copy->visit(&tape);
        replay.post(copy);
    }
    // Drops the originals, so that only the copies can have moved the pair.
    w.sink.clear();
    replay.apply_all(4000, &w.world);
    const SlotPair* p = w.pair();
    EXPECT_EQ(p->phase(0), 1);
    EXPECT_EQ(p->phase(1), 1);
    EXPECT_EQ(p->time(0), 4000);
    EXPECT_EQ(p->side_c(0), 2);
    EXPECT_EQ(p->side_c(1), 1);
    EXPECT_EQ(p->mode(1), 2);
    EXPECT_EQ(p->target(0), 3);
    // The next step sees the new state: slot 1 is now in phase 1 with side_c 1.
    w.step();
    EXPECT_TRUE(w.posted<SlotSideMessage>().empty()) << "the sides already hold";
}

TEST(ParticipantEntry, CopySharesNamesFixesTheTextAndSkipsAnAbsentPart) {
    auto from = std::make_unique<ParticipantEntry>();
    auto to = std::make_unique<ParticipantEntry>();
    // Zeroing gives null names and has_optional 0, so the first copy below runs without the
    // optional part.
    std::memset(static_cast<void*>(from.get()), 0, sizeof(ParticipantEntry));
    std::memset(static_cast<void*>(to.get()), 0, sizeof(ParticipantEntry));
    NameHandle* bat = StringPool::instance().intern("participant_copy_bat");
    NameHandle* old = StringPool::instance().intern("participant_copy_old");
    from->leading[0] = 7, from->leading[435] = 9;
    from->number = -3;
    from->text = "another text";
    from->optional_part[32] = 5;  // absent: not copied
    from->fields[323] = 4;
    from->group_entity = 2, from->entity = 11;
    // The entry takes a reference of its own next to the one the test holds from interning;
    // release_names later gives back the entry's share.
    from->names[1] = name_add_ref(bat);
    to->names[1] = name_add_ref(old);
    to->optional_part[32] = 8;
    // Later checks are relative to these counts, so they do not depend on how many references the
    // pool started with.
    const int32_t bat_refs = bat->count.load(), old_refs = old->count.load();

    ParticipantEntry::copy(to.get(), *from);
    EXPECT_EQ(to->leading[0], 7);
    EXPECT_EQ(to->leading[435], 9);
    EXPECT_EQ(to->number, -3);
    // The copy does not take the source's text: whatever that was, the target points at the fixed
    // kText.
    EXPECT_STREQ(to->text, ParticipantEntry::kText);
    EXPECT_EQ(to->optional_part[32], 8) << "an absent optional part is left as it was";
    EXPECT_EQ(to->fields[323], 4);
    EXPECT_EQ(to->group_entity, 2);
    EXPECT_EQ(to->entity, 11);
    EXPECT_EQ(to->names[1], bat);
    EXPECT_EQ(bat->count.load(), bat_refs + 1) << "the copy shares the name";
    EXPECT_EQ(old->count.load(), old_refs - 1) << "the overwritten name is released";

    from->has_optional = 1;
    ParticipantEntry::copy(to.get(), *from);
    EXPECT_EQ(to->optional_part[32], 5);
    EXPECT_EQ(bat->count.load(), bat_refs + 1) << "the same name again: no extra reference";
    // Copying an entry onto itself must not lose the name, which could happen if the old reference
    // were released before the new one was taken.
    ParticipantEntry::copy(to.get(), *to);
    EXPECT_EQ(to->names[1], bat);

    to->release_names();
    from->release_names();
    EXPECT_EQ(to->names[1], nullptr);
    // bat_refs covered the test's reference and the one in from, and the copy added one for to.
    // Releasing both entries leaves bat_refs + 1 - 2, and the test's own reference goes last.
    EXPECT_EQ(bat->count.load(), bat_refs - 1);
    name_release(bat);
    name_release(old);
}

// The controller as scripts drive it: references set from script values, a step on the test's
// world, and the posted messages applied through the sink.
class SlotPairControllerScript : public ScriptFixture {
protected:
    // Scripts hold plain pointers into this world, so it has to outlive the Lua objects bound to
    // it; TearDown sees to that order.
    std::unique_ptr<ControlWorld> w = std::make_unique<ControlWorld>();
    void SetUp() override {
        // Has to come first, since the pushes below use the Lua state L.
        ScriptFixture::SetUp();
        auto global = [this](LuaBoundClass& c, void* object, const char* name) {
            LuaBinding::push_object(L, &c.descriptor, object);
            lua_setglobal(L, name);
        };
        global(g_entity_world_class, &w->world, "world");
        global(g_component_table_class, w->estimates, "estimates");
        global(g_component_table_class, w->positions, "positions");
        global(g_component_table_class, w->velocities, "velocities");
        global(g_event_ring_class, &w->ring, "ring");
        global(g_match_progress_class, w->progress.get(), "progress");
        global(g_field_geometry_class, &w->field, "field");
        // The script's controller takes the tables, ring, progress and field from w, but its
        // context, clock, timing and rules are new script objects. Changing w->clock or
        // w->rules_cfg therefore has no effect on c; tests must change the script's own values.
        run(R"(
            c = SlotPairController()
            ctx = MatchContext(); ctx:set_flag("pair_control", true)
            clock = Int64Value(4000)
            timing = SideGapParams(); timing.p20 = 1
            session = MatchSession(); rules = session.state; side = SideRules(); lists = ParticipantLists()
            c.context = ctx; c.entity_records = estimates; c.event_ring = ring; c.clock = clock
            c.match_state = rules; c.progress = progress; c.field_shape = field
            c.positions = positions; c.velocities = velocities; c.rules = side; c.timing = timing
            c.participants = lists
            sink = MessageSink()
        )");
    }
    void TearDown() override {
        // Drops the controller and references to w's objects, then collects, while both the Lua
        // state and w still exist.
        run("c = nil; sink = nil; world = nil; estimates = nil; positions = nil; velocities = nil; ring = nil");
        collect();
        ScriptFixture::TearDown();
    }
};

TEST_F(SlotPairControllerScript, StepsTheWorldAndItsMessagesMoveThePair) {
    w->pair()->pair_time = 0;
    w->pair()->set_target(1, 3);
    EXPECT_EQ(number("c:instance_size()"), 128);
    EXPECT_TRUE(truth("c.context:flag('pair_control') and c.timing.p20 == 1 and c.field_shape.span == 20"))
        << "members push the objects they refer to";
    run("c:step(sink, false, world)");
    EXPECT_EQ(number("sink:pending()"), 4) << "phase, side and two slot updates";
    EXPECT_EQ(w->pair()->phase(0), 0);
    run("sink:apply_all(4000, world)");
    EXPECT_EQ(number("sink:pending()"), 0);
    EXPECT_EQ(w->pair()->phase(0), 1);
    EXPECT_EQ(w->pair()->side_c(0), 2);
    EXPECT_EQ(w->pair()->mode(1), 2);
    EXPECT_EQ(w->pair()->target(0), 3);
    // The script's clock is the one read: one tick before the delay from a new pair time.
    w->pair()->pair_time = 3000;
    // Phases and sides already hold after the apply, so just the updates can still be due, at 3000
    // + 1000 = 4000. Slot 1 is already in mode 2, which leaves one message: slot 0 going from
    // target 3 to 5.
    w->pair()->set_target(1, 5);
    run("clock = Int64Value(3999); c.clock = clock; c:step(sink, false, world)");
    EXPECT_EQ(number("sink:pending()"), 0);
    run("clock = Int64Value(4000); c.clock = clock; c:step(sink, false, world)");
    EXPECT_EQ(number("sink:pending()"), 1) << "the full step: slot 0 takes the larger target";
}

TEST_F(SlotPairControllerScript, ListsRulesAndArgumentErrors) {
    w->pair()->set_target(1, 2);
    // List 2 is the one searched here, and the last argument is the entity, 6 in slot 1.
    run("rules.list_by_entity = 1; assert(lists:add(2, 0, 6)); c:step(sink, true, world)");
    EXPECT_EQ(number("sink:pending()"), 4) << "a list hit runs the quiet step: phase, side, two updates";
    // The match state's pair rules without strict stop the step.
    run("sink:clear(); rules.pair_rules = true; c:step(sink, true, world)");
    EXPECT_EQ(number("sink:pending()"), 0);
    EXPECT_TRUE(truth("c.match_state.pair_rules and not c.match_state.pair_rules_strict"));
    EXPECT_NE(run_error("c.match_state = side").find("MatchState"), std::string::npos);
    // Turned off again so that the next empty sink is due to the pair control flag alone.
    run("rules.pair_rules = false");
    run("sink:clear(); ctx:set_flag('pair_control', false); c:step(sink, true, world)");
    EXPECT_EQ(number("sink:pending()"), 0);
    // Entity 6 already takes one place in list 2, so three more fill it. A further add returns
    // false, while a list number other than 1 or 2 raises an error.
    run("for i = 1, 3 do lists:add(2, 0, 1) end");
    EXPECT_FALSE(truth("lists:add(2, 0, 1)")) << "four participants a list";
    EXPECT_EQ(number("lists:count(2)"), 4);
    EXPECT_NE(run_error("lists:add(3, 0, 1)").find("list 1 or 2"), std::string::npos);
    EXPECT_NE(run_error("c.context = timing").find("MatchContext"), std::string::npos);
    EXPECT_NE(run_error("c:step(ctx, false, world)").find("MessageSink"), std::string::npos);
    run("c.rules = nil; side.preferred_side = 2");
    EXPECT_TRUE(truth("c.rules == nil and side.preferred_side == 2"));
}

// The handed-on references take any bound object, give back the value they were set to, keep
// it alive and hand its native object to the controller.
TEST_F(SlotPairControllerScript, HandedOnReferencesKeepTheirValues) {
    EXPECT_TRUE(truth("c.aux_a == nil and c.aux_d == nil"));
    // Nothing else in the script refers to the SideRules object put in aux_b, so it survives the
    // collections below only if the controller keeps it alive.
    run("c.aux_a = timing; c.aux_b = SideRules(); c.aux_b.side_key = 7; c.aux_d = ctx");
    collect();
    // In Lua an object with a finalizer is freed only in the cycle after its finalizer ran, so a
    // second pass brings out a reference that was not held.
    collect();
    EXPECT_TRUE(truth("rawequal(c.aux_a, timing) and c.aux_b.side_key == 7 and rawequal(c.aux_d, ctx) and c.aux_c == nil"));
    // Leaves both values on the stack, c at -2 and timing at -1. The native pointers stay usable
    // after the pop because the globals still hold the objects.
    run("return c, timing", 2);
    const auto* native = static_cast<const SlotPairController*>(
        LuaBinding::to_native(L, &g_slot_pair_controller_class.descriptor, -2, nullptr));
    const void* timing = LuaBinding::to_native(L, &g_side_gap_params_class.descriptor, -1, nullptr);
    lua_pop(L, 2);
    EXPECT_EQ(native->aux_a, timing);
    EXPECT_NE(native->aux_b, nullptr);
    run("c.aux_a = nil");
    EXPECT_TRUE(truth("c.aux_a == nil"));
    // Assigning nil has to clear the native pointer as well as the value that the script reads
    // back.
    EXPECT_EQ(native->aux_a, nullptr);
    EXPECT_NE(run_error("c.aux_c = 5").find("bound object"), std::string::npos);
    // A second controller's slots are its own.
    run("d = SlotPairController(); d.aux_a = side");
    EXPECT_TRUE(truth("rawequal(d.aux_a, side) and c.aux_a == nil"));
    run("d = nil");
    collect();
}

}  // namespace
