// ActionSpec values, their class functions and draws; the action event's construction checks,
// its stream through a recording visitor and its application to a world.
#include "game/types/action_record.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "game/state/visitor.h"
#include "game/types/action_slot.h"
#include "geometry/random.h"
#include "script/hosting/entity_world.h"
#include "tests/support/script_fixture.h"

namespace {

// These tests drive action specs and action events from native code and from scripts, so both
// views of a value can be compared. Most run a line of script, fetch the resulting global as a
// native object through the two helpers and check its fields or bytes. The draw tests work from a
// seed alone, stepping the generator by hand to predict what each call returns and leaves behind.
// The event tests then follow an event through construction, a write and a read by one visitor,
// and its application to a world, where it overwrites a component and appends a table to a script
// list.
class ActionSpecScript : public ScriptFixture {
protected:
    // Returns a copy, so a test has to call this again after a script changes the value. A failed
    // conversion yields a default spec instead of a null pointer.
    ActionSpec stored(const char* global) {
        lua_getglobal(L, global);
        auto* s = static_cast<ActionSpec*>(LuaBinding::to_native(L, &g_action_spec_class.descriptor, -1, nullptr));
        lua_pop(L, 1);
        return s ? *s : ActionSpec{};
    }
    // Unlike stored(), this hands out the object itself, or null when the global is not an event.
    // The global must keep referring to the value while the pointer is in use, since the stack
    // slot is already popped.
    ActionEvent* event(const char* global) {
        lua_getglobal(L, global);
        auto* e = static_cast<ActionEvent*>(LuaBinding::to_native(L, &g_action_event_class.descriptor, -1, nullptr));
        lua_pop(L, 1);
        return e;
    }
};

TEST_F(ActionSpecScript, DefaultConstructorAndReset) {
    run("a = ActionSpec(ActionSpecKind.kind_5, 400, ActionGroup.strike, ActionSide.batting, true)");
    ActionSpec a = stored("a");
    EXPECT_EQ(a.kind, 5);
    EXPECT_EQ(a.amount, 355);
    EXPECT_EQ(a.group, 1);
    EXPECT_EQ(a.side, 0);
    EXPECT_EQ(a.enabled, 1);
    run("ActionSpec.reset(a)");
    a = stored("a");
    // The fields run kind, group, side, amount, enabled, then three bytes. Reset therefore leaves
    // side at 2, which is neither of the values 0 and 1 used elsewhere, and memcmp also requires
    // the last three bytes to be zero.
    const ActionSpec expected{0, 0, 2, 0, 1, {0, 0, 0}};
    EXPECT_EQ(std::memcmp(&a, &expected, sizeof a), 0);
    EXPECT_TRUE(truth("a.kind == ActionSpecKind.kind_0 and a.group == ActionGroup.none and a.enabled == true"));
    run("b = ActionSpec(ActionSpecKind.kind_29, -4, ActionGroup.fielding, ActionSide.fields, nil)");
    EXPECT_EQ(stored("b").amount, -4);  // the constructor clamps only from above
    EXPECT_EQ(stored("b").enabled, 0);
}

TEST_F(ActionSpecScript, CategoriesAndLabels) {
    // Kinds 0 to 29 map to their last digit, as 17 to 7 and 29 to 9. Kinds outside that range fall
    // back to category 2, so 31 gives 2 and not 1, and 30 gives 2 and not 0.
    const std::pair<int, int> categories[] = {{17, 7}, {12, 2}, {31, 2}, {2, 2}, {29, 9}, {0, 0}, {-1, 2}, {30, 2}};
    for (auto [kind, category] : categories)
        EXPECT_EQ(ActionSpec::kind_category(kind), category) << kind;
    EXPECT_TRUE(truth("ActionSpec.kind_category(ActionSpecKind.kind_17) == ActionCategory.category_7"));
    EXPECT_TRUE(truth("ActionSpec.kind_label(30) == nil and type(ActionSpec.kind_label(ActionSpecKind.kind_0)) == 'string'"));
    std::vector<std::string> labels;
    for (int k = 0; k < 30; ++k) labels.push_back(ActionSpec::kind_label(k));
    // std::unique only drops equal neighbours, so the labels must be sorted before it can prove
    // that no two are the same.
    std::sort(labels.begin(), labels.end());
    EXPECT_EQ(std::unique(labels.begin(), labels.end()), labels.end());  // thirty distinct labels
}

TEST(ActionSpecDraws, AmountsAndKindsFollowTheGroupAndStepTheState) {
    for (int32_t seed : {1, 77, 123456789}) {
        int32_t s = seed;
        const int32_t next = lcg31_step(seed);
        // Group 1 draws from 7 to 20: the state is stepped first, and the remainder by 14 of the
        // new state is added to 7.
        EXPECT_EQ(ActionSpec::random_amount(1, &s), 7 + next % 14);
        EXPECT_EQ(s, next);
        // Each call may overwrite the state, so the seed is put back before the next check.
        s = seed;
        EXPECT_EQ(ActionSpec::random_amount(2, &s), 70 + next % 40);
        s = seed;
        EXPECT_EQ(ActionSpec::random_amount(3, &s), 0);
        EXPECT_EQ(s, seed);  // no step
        s = seed;
        EXPECT_EQ(ActionSpec::random_kind(3, &s), 20 + next % 10);
        s = seed;
        EXPECT_EQ(ActionSpec::random_kind(0, &s), 0);
        EXPECT_EQ(s, next);  // steps all the same
    }
    // Here the state runs on from draw to draw. Group 2 has the ten kinds from 10 to 19, as group
    // 3 above has 20 to 29.
    int32_t s = 5;
    for (int i = 0; i < 200; ++i) {
        const int32_t k = ActionSpec::random_kind(2, &s);
        ASSERT_GE(k, 10);
        ASSERT_LE(k, 19);
    }
}

TEST_F(ActionSpecScript, ScriptDrawsUseTheGenerator) {
    run("g = Lcg31(99); n = ActionSpec.random_amount(ActionGroup.running, g); k = ActionSpec.random_kind(ActionGroup.strike, g)");
    int32_t s = 99;
    // The script made both draws from one generator, so the native calls must share one state and
    // keep the order, amount first and kind second. Swapping them would give each draw the other's
    // step.
    const int32_t amount = ActionSpec::random_amount(2, &s);
    const int32_t kind = ActionSpec::random_kind(1, &s);
    EXPECT_EQ(number("n"), amount);
    EXPECT_TRUE(truth("k == ActionSpecKind.kind_" + std::to_string(kind)));
}

TEST_F(ActionSpecScript, EventConstructionChecksItsArguments) {
    // The arguments are entity, kind, amount, group, side and flag. A nil entity is stored as 128,
    // and 500 is cut to 355.
    run("e = ActionEvent(nil, ActionSpecKind.kind_3, 500, ActionGroup.strike, 0, true)");
    ActionEvent* e = event("e");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->entity, 128);
    EXPECT_EQ(e->amount, 355);
    EXPECT_EQ(e->kind, 3);
    EXPECT_EQ(e->group, 1);
    EXPECT_EQ(e->flag, 1);
    EXPECT_TRUE(truth("e.entity == nil and e.amount == 355 and e.group == ActionGroup.strike and e.side == 0"));
    // An entity number past the valid range, here 200, is accepted and reads back as nil.
    run("f = ActionEvent(200, 4, 3, 0, 1, false)");
    EXPECT_TRUE(truth("f.entity == nil"));
    // The three calls fail on side 2, amount -1 and kind 30 in turn. An event is stricter than a
    // spec, whose constructor keeps an amount of -4.
    EXPECT_FALSE(run_error("ActionEvent(1, 3, 5, 1, 2, true)").empty());
    EXPECT_FALSE(run_error("ActionEvent(1, 3, -1, 1, 0, true)").empty());
    EXPECT_FALSE(run_error("ActionEvent(1, 30, 5, 1, 0, true)").empty());
    EXPECT_FALSE(run_error("e.amount = 3").empty());
}

// One visitor serves both directions: writing collects value and range pairs, and reading hands
// the values back in the same order. Reading ignores the range, and at() throws if more values are
// asked for than were recorded.
struct RangedVisitor : Visitor {
    std::vector<std::pair<int32_t, int32_t>> seen;
    size_t next = 0;
    int32_t visit_ranged(int32_t value, int32_t range, void*) override {
        if (writing()) {
            seen.push_back({value, range});
            return value;
        }
        return seen.at(next++).first;
    }
    void visit_u64(uint64_t*, uint64_t) override { ADD_FAILURE() << "no 64-bit values in an action event"; }
};

TEST(ActionEventVisit, RangesAndRoundTrip) {
    for (uint8_t entity : {uint8_t{7}, uint8_t{128}}) {
        ActionEvent e;
        e.entity = entity;
        e.kind = 29;
        e.amount = 355;
        e.group = 3;
        e.side = 1;
        e.flag = 1;
        RangedVisitor w;
        w.mode = 1;
        e.visit(&w);
        // Ranges are exclusive upper bounds, so 355 needs 356, and an entity needs 129 to leave
        // room for 128, which means none.
        const std::vector<std::pair<int32_t, int32_t>> expected = {{entity, 129}, {29, 30}, {355, 356},
                                                                   {3, 4},        {1, 2},   {1, 2}};
        EXPECT_EQ(w.seen, expected);
        ActionEvent back;
        // Only the mode changes: next is still 0, so the read starts at the first recorded pair.
        w.mode = 0;
        back.visit(&w);
        EXPECT_EQ(back.entity, entity);
        EXPECT_EQ(back.kind, 29);
        EXPECT_EQ(back.amount, 355);
        EXPECT_EQ(back.group, 3);
        EXPECT_EQ(back.side, 1);
        EXPECT_EQ(back.flag, 1);
    }
    // A negative entity read back is none.
    RangedVisitor r;
    r.seen = {{-1, 129}, {0, 30}, {0, 356}, {0, 4}, {0, 2}, {0, 2}};
    ActionEvent e;
    // Starting from 5 shows that the 128 below comes from the visit and not from the default. The
    // visitor keeps its default mode, which has to be reading.
    e.entity = 5;
    e.visit(&r);
    EXPECT_EQ(e.entity, 128);
}

TEST_F(ActionSpecScript, ApplyWritesTheComponentAndAppendsDescriptions) {
    EntityWorld world;
    ComponentTable* t = world.add_table(NameArg(kActionSpecTableName), 4, sizeof(ActionSpec), 8);
    ASSERT_NE(t, nullptr);
    auto* element = static_cast<ActionSpec*>(t->insert(3));
    ASSERT_NE(element, nullptr);
    ActionEvent e;
    e.entity = 3;
    e.kind = 12;
    e.amount = 40;
    e.group = 2;
    e.side = 1;
    e.flag = 1;
    run("list = {}");
    lua_getglobal(L, "list");
    const int list = lua_gettop(L);
    const EventOrigin source{};
    const int top = lua_gettop(L);
    e.apply(source, &world, L, list);
    // Copied out because the second apply writes to the same element, and a pointer would only
    // show the later state.
    const ActionSpec after_first = *static_cast<ActionSpec*>(world.find_table(NameArg(kActionSpecTableName))->element(3));
    e.apply(source, &world, L, list);
    // apply must leave the script stack as it found it, although it appends a table each time.
    EXPECT_EQ(lua_gettop(L), top);
    lua_pop(L, 1);
    const ActionSpec expected{12, 2, 1, 40, 1, {0, 0, 0}};
    EXPECT_EQ(std::memcmp(&after_first, &expected, sizeof expected), 0);
    EXPECT_EQ(std::memcmp(world.find_table(NameArg(kActionSpecTableName))->element(3), &expected, sizeof expected), 0);
    EXPECT_EQ(number("#list"), 2);
    EXPECT_TRUE(truth("list[2].event == 'spec_action' and list[2].entity == 3 and list[2].amount == 40"));
    EXPECT_TRUE(truth("list[1].kind == ActionSpecKind.kind_12 and list[1].group == ActionGroup.running"));
    EXPECT_TRUE(truth("list[1].flag == true and list[1].side == 1 and list[1].source == nil"));

    // No table, or no element: no write, the description still appended.
    ActionEvent other;
    other.entity = 9;
    lua_getglobal(L, "list");
    // The list may also be given by a relative index.
    other.apply({}, &world, L, -1);
    other.apply({}, nullptr, L, -1);
    lua_pop(L, 1);
    EXPECT_EQ(number("#list"), 4);
    EXPECT_TRUE(truth("list[3].entity == 9"));

    // The source is pushed through its class.
    run("src = ActionSlot(); src:set_owner(6)");
    lua_getglobal(L, "src");
    const EventOrigin slot_source{LuaBinding::to_native(L, &g_action_slot_class.descriptor, -1, nullptr),
                                  &g_action_slot_class.descriptor};
    lua_pop(L, 1);
    lua_getglobal(L, "list");
    other.apply(slot_source, &world, L, -1);
    lua_pop(L, 1);
    EXPECT_EQ(number("list[5].source.owner"), 6);
}

}  // namespace

namespace {

TEST(ActionEventObject, BasePartAndTypeOperations) {
    ActionEvent e;
    EXPECT_EQ(e.self, &e);
    EXPECT_EQ(e.handle, -1);
    EXPECT_EQ(e.sequence, 0);
    EXPECT_EQ(e.detail_word, 0u);
    EXPECT_EQ(e.origin_word, 0u);
    EXPECT_EQ(e.entity, 128);
    NameHandle* n = e.type_name();
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->length(), 15u);
    NameHandle* again = e.type_name();
    // Both calls return the same handle but each adds a reference, hence the two releases below.
    EXPECT_EQ(again, n);  // the one interned name, a reference each time
    name_release(again);
    name_release(n);
    EXPECT_EQ(e.class_slot(), g_action_event_class.slot);
}

}  // namespace
