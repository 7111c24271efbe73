// Scripted value records and enumeration helpers.
#include <gtest/gtest.h>

#include <vector>

#include "game/state/visitor.h"
#include "script/hosting/add_amount_command.h"
#include "script/hosting/bound_records.h"
#include "platform/services/service_registry.h"
#include "script/hosting/entity_world.h"
#include "records/record_database.h"
#include "tests/records/record_test_support.h"
#include "tests/support/script_fixture.h"

namespace {

class BoundRecords : public ScriptFixture {};

TEST_F(BoundRecords, ClampedValueScalesAndClamps) {
    run("v = ClampedValue() v.factor = 1 v.scaled = 2");
    EXPECT_EQ(number("v.scaled"), (1.0 + kClampMax) * 2.0);  // stored unchanged, read scaled
    // Steps of 100 overshoot in both directions, so the stored value stops at 0 and then at
    // kClampMax. The reads still apply the factor on top.
    run("v:advance(-100)");
    EXPECT_EQ(number("v.scaled"), 0.0);
    run("v:advance(100)");
    EXPECT_EQ(number("v.scaled"), (1.0 + kClampMax) * kClampMax);
    // Each reset loads its own preset into the stored value. The reads into a and b have to sit
    // between the resets, or the second would hide the first.
    run("v.first_preset = 0.5 v.second_preset = 0.25 v:reset_first() a = v.scaled v:reset_second() b = v.scaled");
    EXPECT_EQ(number("a"), (1.0 + kClampMax) * 0.5);
    EXPECT_EQ(number("b"), (1.0 + kClampMax) * 0.25);
}

TEST_F(BoundRecords, ParseFoldsUpperCaseLettersOnly) {
    // Independent vectors of the signed FNV-1a: "" and "a".
    EXPECT_EQ(enum5_fold_hash("", 0), 0x811c9dc5u);
    // The expected value is the hash of lower-case "a", so the letter is folded before it is
    // hashed.
    EXPECT_EQ(enum5_fold_hash("A", 1), 0xe40c292cu);
    // The byte 0xC4 is not folded and enters the hash as a negative char. The xor gives
    // 0x7EE36201, where an unsigned byte would give 0x811C9D01.
    EXPECT_EQ(enum5_fold_hash("\xC4", 1), (0x811c9dc5u ^ 0xFFFFFFC4u) * 16777619u);  // sign-extended
    struct Case {
        const char* text;
        int32_t value;
    };
    // 5 is the answer for text that matches no name. The whole length counts, so the trailing
    // space in "medium " is enough to miss.
    for (const Case& c : {Case{"medium", 2}, Case{"MeDiUm", 2}, Case{"FULL", 4}, Case{"nonE", 0}, Case{"medium ", 5},
                          Case{"", 5}})
        EXPECT_EQ(enum5_parse(c.text, std::strlen(c.text)), c.value) << c.text;
    EXPECT_EQ(text("Enum5Names.parse('HIGH') == Enum5.high"), "true");
    EXPECT_EQ(text("Enum3Names.name_of(Enum3.backward)"), "backward");
}

TEST_F(BoundRecords, PlainRecordsStartFromTheirDefaults) {
    EXPECT_EQ(number("FloatPair():instance_size()"), 16);  // the value itself is 8 bytes
    // One sum checks both sizes: 1 + 10 * 16 = 161.
    EXPECT_EQ(number("Choice6Box():instance_size() + 10 * IntBox16():instance_size()"), 161);
    // Both fields start at 1, so a0 is 2. The reset takes a from 3 back to 1, and the sum is 3.
    run("p = FloatPair() a0 = p.a + p.b p.a = 3 p:reset()");
    EXPECT_EQ(number("a0 + p.a"), 3.0);
    // Only u.second is changed before the copy, so t must show that change in the middle and the
    // default on both sides.
    run("t = ChoiceTriple() u = ChoiceTriple() u.second = Choice6.choice_f t:copy(u)");
    EXPECT_TRUE(truth("t.first == Choice6.choice_b and t.second == Choice6.choice_f and t.third == Choice6.choice_b"));
    EXPECT_FALSE(truth("Choice6Box().value == Choice6.choice_f"));  // 6: no value
    // The untouched v1 counts as 0, so the sum is -4 + 2 + 0 = -2.
    run("b = IntBox16() b:set(-4) n = FloatNine() n.v9 = 2");
    EXPECT_EQ(number("b.value + n.v9 + n.v1"), -2);
    // Copying from a record of another type raises a script error.
    EXPECT_FALSE(run_error("u:copy(b)").empty());
}

TEST_F(BoundRecords, NewDualEnumTableAnswersNoneEverywhere) {
    run("d = DualEnumTable31()");
    for (const char* read : {"d:first_at(DualEnumIndex31.index_0)", "d:second_at(DualEnumIndex31.index_30)"}) {
        // The second argument asks for one result to stay on the stack. The conversion below reads
        // it at index -1, and the pop then restores the stack.
        run(std::string("return ") + read, 1);
        // Starting at -1 keeps a conversion that writes nothing from passing as 9.
        int32_t value = -1;
        g_enum9_class.descriptor.to_native(L, &g_enum9_class.descriptor, -1, &value);
        lua_pop(L, 1);
        EXPECT_EQ(value, 9) << read;  // one past the last Enum9 value: none
    }
    EXPECT_EQ(number("d:instance_size()"), 288);
    // The same defaults are checked on a table built in C++: index 30 is the last of the 31
    // entries in a list.
    DualEnumTable31 t;
    EXPECT_EQ(t.lists[1].entries[30], 9);
    EXPECT_EQ(t.lists[0].count, 31);
}

TEST_F(BoundRecords, FixedNameKeepsThirtyOneCharacters) {
    run("n = FixedName32() n.text = string.rep('z', 40)");
    EXPECT_EQ(text("n.text"), std::string(31, 'z'));
    // A shorter text after a long one must read back without any of the earlier z characters.
    run("n.text = 'ab'");
    EXPECT_EQ(text("n.text"), "ab");
}

}  // namespace

namespace {

// Keeps what a visited object reports, in call order, and changes nothing: the ranged value is
// returned as it came and the 64-bit one is only read through its pointer.
struct RecordingVisitor : Visitor {
    std::vector<std::pair<uint64_t, uint64_t>> seen;  // value, range or maximum
    int32_t visit_ranged(int32_t value, int32_t range, void*) override {
        seen.push_back({static_cast<uint64_t>(value), static_cast<uint64_t>(range)});
        return value;
    }
    void visit_u64(uint64_t* value, uint64_t maximum) override { seen.push_back({*value, maximum}); }
};

TEST(BoundRecordSchemas, ReadersTakeDefaultsForMissingFieldsAndZeroPastTheEnd) {
    records_test::ScopedDatabase d;
    // The sevens match neither the default 1 nor the stored 3, so an untouched pair can be told
    // from one that was read.
    FloatPair pair{7.0f, 7.0f};
    ChoiceTriple triple;
    // 3.0f stored in the other byte order (0x40400000 read big end first), then a byte 5.
    const uint8_t bytes[] = {0x40, 0x40, 0x00, 0x00, 5, 0x00, 0x00};
    // This setting makes the reader treat the blob as being in the other byte order, so the first
    // four bytes come out as 3.0.
    d.db.native_order = 0;
    const RecordBlob blob{bytes, sizeof bytes};
    float_pair_read_schema(&pair, d.db, blob, 0);  // no layout: unchanged
    read_byte_triple(&triple, d.db, blob, 0);
    EXPECT_EQ(pair.a, 7.0f);
    EXPECT_EQ(triple.values[0], 1);

    // The layout names only "a", which leaves "b" to take its default.
    RecordLayout* fp = d->create_layout(kFloatPairLayoutName);
    RecordField::add_float(*fp, d.db, "a", 1);
    float_pair_read_schema(&pair, d.db, blob, 0);
    EXPECT_EQ(pair.a, 3.0f);
    EXPECT_EQ(pair.b, 1.0f);  // missing
    // Offset 4 of 7 leaves too little for a four-byte float. The field is present in the layout,
    // so it becomes 0 and not the default 1.
    float_pair_read_schema(&pair, d.db, blob, 4);  // 3 bytes left: the word reads 0
    EXPECT_EQ(pair.a, 0.0f);

    // "first" and "third" are one byte each and lie next to each other. From offset 4 they read
    // bytes 4 and 5, which hold 5 and 0.
    RecordLayout* ct = d->create_layout(kChoiceTripleLayoutName);
    RecordField::add_u8(*ct, d.db, "first", 1);
    RecordField::add_u8(*ct, d.db, "third", 1);
    read_byte_triple(&triple, d.db, blob, 4);
    EXPECT_EQ(triple.values[0], 5);
    EXPECT_EQ(triple.values[1], 2);  // missing
    EXPECT_EQ(triple.values[2], 0);
    // From offset 6, "first" takes the last byte and "third" would need byte 7, one past the end.
    read_byte_triple(&triple, d.db, blob, 6);
    EXPECT_EQ(triple.values[2], 0);  // past the end
}

// The indices start at -1, which is no argument position, so a call that never happened cannot
// look like a correct one.
struct SetupSeen {
    int calls = 0;
    int table_a = -1, table_f = -1;
    EntityWorld* world = nullptr;
} g_setup_seen;
// Takes the place of the real setup call. Table arguments arrive as stack indices, while the world
// arrives as a native pointer.
void record_setup(lua_State*, int a, ScriptBoundObject*, ScriptBoundObject*, int, ScriptBoundObject*, int f,
                  EntityWorld* world, ScriptBoundObject*) {
    ++g_setup_seen.calls;
    g_setup_seen.table_a = a;
    g_setup_seen.table_f = f;
    g_setup_seen.world = world;
}

TEST_F(BoundRecords, SceneSetupChecksEveryArgumentBeforeTheCall) {
    ServiceRegistry services;
    EntityWorld world;
    LuaBinding::push_object(L, &g_service_registry_class.descriptor, &services);
    lua_setglobal(L, "services");
    LuaBinding::push_object(L, &g_entity_world_class.descriptor, &world);
    lua_setglobal(L, "world");
    g_scene_setup_call = record_setup;
    g_setup_seen = {};
    // The tables are the fourth and sixth arguments, hence the indices 4 and 6 below. The object
    // arguments given as nil are accepted.
    run("SceneSetup.run(services, nil, nil, {}, nil, {}, world, nil)");
    EXPECT_EQ(g_setup_seen.calls, 1);
    EXPECT_EQ(g_setup_seen.table_a, 4);
    EXPECT_EQ(g_setup_seen.table_f, 6);
    EXPECT_EQ(g_setup_seen.world, &world);
    // Each of these three calls has one wrong argument: a number for the world, a world for the
    // services, and a number where an object or nil is expected. The call count must stay at 1.
    EXPECT_FALSE(run_error("SceneSetup.run(services, nil, nil, {}, nil, {}, 3, nil)").empty());
    EXPECT_FALSE(run_error("SceneSetup.run(world, nil, nil, {}, nil, {}, world, nil)").empty());
    EXPECT_FALSE(run_error("SceneSetup.run(services, 5, nil, {}, nil, {}, world, nil)").empty());
    EXPECT_EQ(g_setup_seen.calls, 1);
    // The hook is global, so it is cleared to keep later tests from reaching the recorder.
    g_scene_setup_call = nullptr;
}

class AmountCommands : public ScriptFixture {};

TEST_F(AmountCommands, AddsAQuantisedAmountWithinTheClamp) {
    EntityWorld world;
    auto* value = static_cast<float*>(world.add_table(NameArg(kAmountTableName), 4, 4, 4)->insert(3));
    *value = 1.0f;
    LuaBinding::push_object(L, &g_entity_world_class.descriptor, &world);
    lua_setglobal(L, "world");
    // The command with entity -1 is applied too and must leave the value alone, so only the 0.5
    // from c is added to 1.0.
    run("c = AddAmountCommand(3, 0.5) c:apply(world) none = AddAmountCommand(-1, 1) none:apply(world)");
    EXPECT_NEAR(*value, 1.5f, 1e-4f);
    EXPECT_NEAR(number("c.amount"), 0.5, 1e-4);
    EXPECT_EQ(text("none.entity"), "nil");
    // Three steps of 5 would take 1.5 to 16.5, so the result shows the upper clamp. The three
    // negative steps then reach the lower one at 0.
    run("big = AddAmountCommand(3, 5) for i = 1, 3 do big:apply(world) end");
    EXPECT_EQ(*value, kClampMax);
    run("neg = AddAmountCommand(3, -5) for i = 1, 3 do neg:apply(world) end");
    EXPECT_EQ(*value, 0.0f);
    // The native command stays valid after the pop because the global c still refers to it.
    lua_getglobal(L, "c");
    auto* c = static_cast<AddAmountCommand*>(LuaBinding::to_native(L, &g_add_amount_command_class.descriptor, -1, nullptr));
    lua_pop(L, 1);
    RecordingVisitor v;
    c->visit(&v);
    // (5 - -5) / 0.01 = 1000 buckets, visited with the maximum 1001.
    ASSERT_EQ(v.seen.size(), 2u);
    EXPECT_EQ(v.seen[0], (std::pair<uint64_t, uint64_t>{3, 129}));
    EXPECT_EQ(v.seen[1].second, 1001u);
    // The visitor sees the quantised bucket, not the float amount.
    EXPECT_EQ(v.seen[1].first, c->bucket);
}

}  // namespace
