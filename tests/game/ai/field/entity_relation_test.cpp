// Relation to the reference entity, flags from the match context, and the latch of two tables.
#include <gtest/gtest.h>

#include <cstring>

#include "game/ai/field/entity_relation.h"
#include "game/ai/field/field_kernels.h"
#include "game/ai/match_ai/match_ai.h"
#include "tests/game/ai/field/pair_fixture.h"

namespace {

using field_test::table_ref;

// Owns each table it makes and destroys them together, so callers keep plain pointers that are
// valid as long as this object lives.
struct Tables {
    std::vector<ComponentTable*> all;
    ComponentTable* make(int32_t alignment, int32_t stride, std::initializer_list<uint8_t> entities) {
        ComponentTable* t = ComponentTable::create(alignment, stride, 16);
        // Elements are zeroed on insertion, so a test sets only the bytes it cares about and an
        // untouched element reads as zero.
        for (uint8_t e : entities) std::memset(t->insert(e), 0, static_cast<size_t>(stride));
        all.push_back(t);
        return t;
    }
    ~Tables() {
        for (ComponentTable* t : all) ComponentTable::destroy(t);
    }
};

EntityList list_of(std::initializer_list<uint8_t> entities) {
    EntityList l = EntityList::make();
    for (uint8_t e : entities) l.push(e);
    return l;
}

TEST(EntityRelation, ReferenceItselfOthersAndTheSamePosition) {
    Tables t;
    ComponentTable* positions = t.make(4, 8, {1, 2, 3, 4});
    // Writes into an element that already exists; the entity must be among those the table was
    // made with.
    auto put = [&](uint8_t e, float x, float y) {
        auto* p = static_cast<float*>(positions->element(e));
        p[0] = x, p[1] = y;
    };
    put(1, 5.0f, 5.0f);   // the reference
    put(2, 2.0f, 1.0f);   // 3-4-5 away
    put(3, 5.0f, 5.0f);   // on the reference position
    put(4, 0.0f, 0.0f);   // not listed
    ComponentTable* previous = t.make(4, 16, {1, 2, 3, 4});
    static_cast<EntityRelation*>(previous->element(4))->distance = 99.0f;
    ComponentTable* output = t.make(4, 16, {1, 2, 3, 4});
    RelationReference ref{1, {}, {5.0f, 5.0f}};
    EntityList list = list_of({1, 2, 3, 7});  // 7 has no element
    ComponentRef in[4] = {{144, &list}, {12, &ref}, table_ref(positions), table_ref(previous)};
    ComponentRef out[1] = {table_ref(output)};
    entity_relation_kernel(0.0f, nullptr, in, nullptr, out);
    auto rel = [&](uint8_t e) { return *static_cast<EntityRelation*>(output->element(e)); };
    EXPECT_EQ(rel(1).is_reference, 1);
    EXPECT_EQ(rel(1).distance, 0.0f);
    EXPECT_EQ(rel(2).is_reference, 0);
    // From (2, 1) to the reference at (5, 5) is (3, 4), of length 5. The direction points toward
    // the reference and is scaled by kUnitFactor: 3 / 5 = 0.6 and 4 / 5 = 0.8.
    EXPECT_FLOAT_EQ(rel(2).distance, 5.0f);
    EXPECT_FLOAT_EQ(rel(2).direction[0], 0.6f * kUnitFactor);
    EXPECT_FLOAT_EQ(rel(2).direction[1], 0.8f * kUnitFactor);
    // Sharing the reference's position does not make an entity the reference: that goes by id. The
    // length is zero here, so the direction must come out as zero and not as a division by it.
    EXPECT_EQ(rel(3).is_reference, 0);
    EXPECT_EQ(rel(3).distance, 0.0f);
    EXPECT_EQ(rel(3).direction[0], 0.0f);
    EXPECT_EQ(rel(4).distance, 99.0f);  // unlisted: the previous value
}

struct FlagsFixture {
    // Must stay the first member: the table pointers below are initialised by calling make on it,
    // and members are initialised in order of declaration.
    Tables t;
    EntityList list = list_of({1, 2, 3});
    alignas(16) uint8_t phase[448] = {};
    MatchContext context{};
    ComponentTable* unused = t.make(4, 4, {});
    ComponentTable* groups = t.make(4, 4, {1, 2, 3});
    ComponentTable* previous = t.make(8, 32, {1, 2, 3});
    ComponentTable* output = t.make(8, 32, {1, 2, 3});
    FlagsFixture() {
        context.clear();
        // Entity 1 gets group 5, entity 2 group 6 and entity 3 group 0.
        for (uint8_t e : {1, 2, 3}) *static_cast<int32_t*>(groups->element(e)) = e == 3 ? 0 : 5 + (e == 2);
        // All ten low bits are set beforehand, so a flag carried over from the previous table
        // would show up where a test expects it clear.
        for (uint8_t e : {1, 2, 3}) static_cast<ContextFlags*>(previous->element(e))->words[0] = 0x3ff;
    }
    uint64_t bits(uint8_t e) { return static_cast<ContextFlags*>(output->element(e))->words[0]; }
    void run(int bad = -1) {
        ComponentRef in[6] = {{144, &list}, {448, phase}, {1540, &context}, table_ref(unused), table_ref(groups),
                              table_ref(previous)};
        if (bad >= 0) in[bad].size += 1;
        ComponentRef out[1] = {table_ref(output)};
        context_flags_kernel(0.0f, nullptr, in, nullptr, out);
    }
};

TEST(ContextFlags, GroupBitsAndSwitches) {
    struct Case {
        const char* what;
        double group_id;  // < -100: absent
        uint64_t want1, want2, want3;  // groups 5, 6 and 0
    } cases[] = {
        {"absent", -1000, 0, 0, 0},
        {"zero", 0, 0, 0, 0},
        {"group 5", 5, 1u << 2, 1u << 3, 1u << 3},
    };
    // Bit 2 means the entity's group equals the context's, bit 3 that it differs, and group 0
    // counts as different. A context group that is absent or zero sets neither bit.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FlagsFixture f;
        if (c.group_id > -100) f.context.set_number(field_keys::kGroupId, c.group_id);
        f.run();
        EXPECT_EQ(f.bits(1), c.want1);
        EXPECT_EQ(f.bits(2), c.want2);
        EXPECT_EQ(f.bits(3), c.want3);
    }
    FlagsFixture f;
    f.context.set_flag("context_switch_1", true);
    f.context.set_flag("context_switch_2", false);
    f.context.set_flag("context_switch_6", true);
    f.run();
    // Switch 1 lands on bit 4 and switch 6 on bit 9. Switch 2 is present but false, so bit 5 stays
    // clear, and without a group id bits 2 and 3 do too.
    EXPECT_EQ(f.bits(1), (1u << 4) | (1u << 9));
    EXPECT_EQ(ContextFlags::test(static_cast<ContextFlags*>(f.output->element(1))->words, 9), 1);
    EXPECT_EQ(ContextFlags::test(static_cast<ContextFlags*>(f.output->element(1))->words, 5), 0);
}

// With nobody listed, each element comes out as it was in the previous table, here with all ten
// low bits still set.
TEST(ContextFlags, EmptyListKeepsThePreviousTable) {
    FlagsFixture f;
    f.list = EntityList::make();
    f.run();
    for (uint8_t e : {1, 2, 3}) EXPECT_EQ(f.bits(e), 0x3ffu);
}

void run_bad_flags(int input) {
    FlagsFixture f;
    f.run(input);
}

TEST(ContextFlagsDeath, EverySizeIsChecked) {
    for (int input = 0; input < 6; ++input) {
        SCOPED_TRACE(input);
        // Each pass enlarges one of the six sizes by one, so each input has to be checked by
        // itself.
        EXPECT_DEATH(run_bad_flags(input), "");
    }
}

TEST(LatchPair, ListedEntitiesWithElementsAreCopied) {
    Tables t;
    ComponentTable* a = t.make(16, 16, {1, 2});
    ComponentTable* b = t.make(8, 8, {1, 2});
    ComponentTable* prev_a = t.make(16, 16, {1, 2, 4});
    ComponentTable* prev_b = t.make(8, 8, {1, 2, 4});
    ComponentTable* out_a = t.make(16, 16, {1, 2, 4});
    ComponentTable* out_b = t.make(8, 8, {1, 2, 4});
    std::memset(a->element(1), 0x11, 16);
    std::memset(a->element(2), 0x22, 16);
    std::memset(b->element(2), 0x33, 8);
    std::memset(prev_a->element(4), 0x44, 16);
    EntityList list = list_of({2, 4});  // 4 has no source element
    ComponentRef in[5] = {{144, &list}, table_ref(a), table_ref(b), table_ref(prev_a), table_ref(prev_b)};
    ComponentRef out[2] = {table_ref(out_a), table_ref(out_b)};
    latch_pair_kernel(0.0f, nullptr, in, nullptr, out);
    // Checks the last byte of each element, which shows that the whole stride was copied: 16 bytes
    // in the first table and 8 in the second.
    EXPECT_EQ(static_cast<uint8_t*>(out_a->element(2))[15], 0x22);
    EXPECT_EQ(static_cast<uint8_t*>(out_b->element(2))[7], 0x33);
    EXPECT_EQ(static_cast<uint8_t*>(out_a->element(1))[0], 0);  // not listed
    // Entity 4 is listed but has no source element, so it keeps the previous 0x44 and is not
    // cleared.
    EXPECT_EQ(static_cast<uint8_t*>(out_a->element(4))[0], 0x44);
}

}  // namespace

#include "script/binding/hash.h"
#include "script/binding/lua_class.h"
#include "tests/support/script_fixture.h"

extern LuaBoundClass g_context_flags_class;

namespace {

class EntityRelationScript : public ScriptFixture {};

// Bits 0, 2 and 9 set, bit 10 and a bit of the high half as well: neither of the last two may
// appear, and the names follow bit order.
TEST_F(EntityRelationScript, FlagsBecomeANamedTableAndNamesNumbers) {
    ContextFlags flags{};
    flags.words[0] = 0x1u | 0x4u | 0x200u | 0x400u | (uint64_t{1} << 33);
    g_context_flags_class.descriptor.push(L, &g_context_flags_class.descriptor, &flags);
    lua_setglobal(L, "flags");
    run(R"(
        t = flags:to_table()
        keys = 0
        for k, v in pairs(t) do keys = keys + 1 end
        numbers = {}
        ContextFlags.fill_flag_numbers(numbers)
        none = {}
        ContextFlags.fill_no_numbers(none)
    )");
    EXPECT_TRUE(truth("next(none) == nil"));
    // Clear flags get a key too, with the value false, so the table has ten keys however many bits
    // are set.
    EXPECT_EQ(number("keys"), 10);
    EXPECT_TRUE(truth("t.external_a == true and t.in_context_group == true and t.context_switch_6 == true"));
    EXPECT_TRUE(truth("t.external_b == false and t.in_other_group == false and t.context_switch_1 == false"));
    // The numbers are bit positions counted from one: bit 0 gives 1, bit 3 gives 4 and bit 9 gives
    // 10. They are not masks.
    EXPECT_EQ(number("numbers.external_a"), 1);
    EXPECT_EQ(number("numbers.in_other_group"), 4);
    EXPECT_EQ(number("numbers.context_switch_6"), 10);
    EXPECT_NE(run_error("ContextFlags.to_table({})"), "");
    EXPECT_NE(run_error("ContextFlags.fill_flag_numbers(3)"), "");
    EXPECT_TRUE(truth("ContextFlags():to_table().context_switch_3 == false"));
}

// The derived class starts from the base's members and class table; the caller adds its own.
TEST_F(EntityRelationScript, DerivedClassTakesTheBaseMembers) {
    // The two members sit at offsets 0 and 4, the same offsets that are registered for shared and
    // own below.
    struct Native {
        int32_t shared;
        float own;
    } native{41, 2.5f};
    // The base needs its member before the derived class begins registration, because that is when
    // the base's members are taken over.
    LuaClassBuilder(L, &g_aux_base_class.descriptor, nullptr).add_int32_field("shared", 0);
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    const int top = lua_gettop(L);
    AuxDerivedClass::begin_registration(L).add_float_field("own", 4);
    // begin_registration leaves exactly one value on the stack, the class table. The pop below
    // removes it together with the globals table pushed before.
    EXPECT_EQ(lua_gettop(L), top + 1);
    EXPECT_EQ(LuaBinding::class_table_descriptor(L, -1), &g_aux_derived_class.descriptor);
    lua_pop(L, 2);
    // The instance refers to native and does not copy it, so the script's assignments appear in
    // the C++ struct: 41 + 1 = 42 and 2.5 * 2 = 5.
    LuaBinding::new_reference_instance(L, &g_aux_derived_class.descriptor, &native);
    lua_setglobal(L, "d");
    run("d.shared = d.shared + 1; d.own = d.own * 2");
    EXPECT_EQ(native.shared, 42);
    EXPECT_EQ(native.own, 5.0f);
    EXPECT_EQ(g_aux_derived_class.descriptor.base, &g_aux_base_class.descriptor);
    EXPECT_TRUE(g_aux_derived_class.descriptor.is_a(&g_aux_base_class.descriptor));
    EXPECT_TRUE(truth("AuxDerivedClass ~= nil and getmetatable(d) == AuxDerivedClass"));
    // The base keeps only its own member.
    EXPECT_EQ(g_aux_base_class.descriptor.members.find_member(static_cast<int32_t>(hash_name32("own"))), nullptr);
}

TEST_F(EntityRelationScript, NewRelationReadsZero) {
    run("r = EntityRelation()");
    EXPECT_FALSE(truth("r.is_reference"));
    EXPECT_EQ(number("r.distance"), 0);
    EXPECT_EQ(number("r.direction.x"), 0);
    // The distance can be read by scripts but not assigned; trying to is a script error.
    EXPECT_NE(run_error("r.distance = 3"), "");
}

}  // namespace
