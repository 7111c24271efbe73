// The small gameplay records: defaults, entity and count members, copy and clear, the enumeration
// member, the named request's fill and folded name hash.
#include "game/types/gameplay_records.h"

#include <gtest/gtest.h>

#include "game/types/orders/order_quantizers.h"
#include "tests/support/script_fixture.h"

namespace {

// Fixed vectors check the folded name hash, and scripts then drive the record classes through
// their defaults, member rules, copying and clearing. Copies are made before the source is
// cleared, so a value still readable in the copy shows that it has its own storage. The last test
// begins a named request from a script and reads the fields natively, taking its expected hash and
// buckets from the same functions that the first test and the order quantizers supply.
TEST(FoldedNameHash, IndependentVectorsAndCaseFolding) {
    // This is the 32-bit FNV offset basis, the start value, which stays unchanged when there are
    // no bytes to mix in.
    EXPECT_EQ(folded_name_hash(nullptr, 0), 0x811c9dc5u);
    EXPECT_EQ(folded_name_hash("", 0), 0x811c9dc5u);
    EXPECT_EQ(folded_name_hash("a", 1), 0xe40c292cu);       // FNV-1a("a")
    EXPECT_EQ(folded_name_hash("foobar", 6), 0xbf9cf968u);  // FNV-1a("foobar")
    EXPECT_EQ(folded_name_hash("FooBAR", 6), 0xbf9cf968u);
    // The two characters differ only in bit 0x20, just as A and a do, so a fold that set this bit
    // without checking the range would make them equal.
    EXPECT_NE(folded_name_hash("[", 1), folded_name_hash("{", 1));  // only A-Z fold
}

class RecordsScript : public ScriptFixture {};

TEST_F(RecordsScript, DefaultsSizesAndEntityMembers) {
    run("p = EntityPair(); f = EntityFlags(); e = EntityEvent(); k = KeyedEntityRecord(); t = TagsHolder()");
    EXPECT_EQ(number("p:instance_size() + 0"), 2);
    EXPECT_EQ(number("f:instance_size()"), 5);
    EXPECT_EQ(number("e:instance_size()"), 24);
    EXPECT_EQ(number("k:instance_size()"), 48);
    EXPECT_EQ(number("t:instance_size()"), 16);
    EXPECT_TRUE(truth("p.entity_a == nil and p.entity_b == nil and f.entity == nil"));
    EXPECT_EQ(number("e.entity"), 0);  // an event starts at entity 0
    EXPECT_TRUE(truth("k.entity_a == 0 and k.owner:bits() == 0 and k.flag == false"));
    run("f.count = 255; p.entity_a = 7; p.entity_b = -2");
    // A value out of range raises an error and is not stored: count still reads 255 afterwards.
    EXPECT_NE(run_error("f.count = 300").find("count: integer from 0 to 255 expected, got 300"), std::string::npos);
    EXPECT_EQ(number("f.count"), 255);
    EXPECT_EQ(number("p.entity_a"), 7);
    // The -2 written above reads back as nil, since a negative entity means none.
    EXPECT_TRUE(truth("p.entity_b == nil"));
    run("q = EntityPair(); q:copy_from(p); p:clear()");
    EXPECT_EQ(number("q.entity_a"), 7);
    EXPECT_TRUE(truth("p.entity_a == nil"));
}

TEST_F(RecordsScript, EventKindAndClear) {
    run("e = EntityEvent(); e.kind = EntityEventKind.kind_3; e.value = 2.5; e.time = Int64Value(9); e.flag = true; e.entity = 4");
    EXPECT_TRUE(truth("e.kind == EntityEventKind.kind_3"));
    EXPECT_EQ(number("e.time:to_number()"), 9);
    run("c = EntityEvent(); c:copy_from(e)");
    EXPECT_EQ(number("c.value"), 2.5);
    EXPECT_EQ(number("c.entity"), 4);
    run("e:clear()");
    EXPECT_TRUE(truth("e.kind == EntityEventKind.none and e.flag == false and e.entity == 0 and e.value == 0"));
    // A plain integer is refused even where an enumeration member of that number exists.
    EXPECT_FALSE(run_error("e.kind = 3").empty());
    // copy_from accepts only a record of its own class.
    EXPECT_FALSE(run_error("e:copy_from(EntityPair())").empty());
}

TEST_F(RecordsScript, KeyedRecordAndTagsReset) {
    run("k = KeyedEntityRecord(); k.key_b = PackedKey64(5); k.count = -3; k.entity_b = 2\n"
        "t = TagsHolder(); local m = Mask128(); m:set(100); t.tags = m");
    // The key, the negative count and the entity are set in one script, and the copy below is
    // taken before clear wipes them.
    EXPECT_EQ(number("k.key_b:bits()"), 5);
    EXPECT_EQ(number("k.count"), -3);
    run("k2 = KeyedEntityRecord(); k2:copy_from(k); k:clear()");
    EXPECT_EQ(number("k2.entity_b"), 2);
    EXPECT_EQ(number("k.entity_b"), 0);  // clear zeroes every byte
    // Bit 100 lies in the upper 64 bits of the mask, so the reset is checked beyond the first
    // word.
    EXPECT_TRUE(truth("t.tags:has(100)"));
    run("t:reset()");
    EXPECT_FALSE(truth("t.tags:has(100)"));
}

TEST_F(RecordsScript, NamedRequestBeginFillsTheFields) {
    run("r = NamedRequest(); r:begin('Bowler', Int64Value(77), nil)");
    lua_getglobal(L, "r");
    // The global r still refers to the record after the pop, so this pointer also sees the second
    // begin below.
    auto* r = static_cast<NamedRequest*>(LuaBinding::to_native(L, &g_named_request_class.descriptor, -1, nullptr));
    lua_pop(L, 1);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->active, 1);
    EXPECT_EQ(r->time, 77);
    EXPECT_EQ(r->pending_time, -1);
    EXPECT_EQ(r->index, -1);
    // The hash comes from the folded name, while the name itself keeps its capital, as r.name
    // shows.
    EXPECT_EQ(static_cast<uint32_t>(r->name_hash), folded_name_hash("bowler", 6));
    // The nil third argument gives an origin of 0 and the default facing, both stored as quantizer
    // buckets.
    EXPECT_EQ(r->origin_buckets[0], ValueQuantizer::bucket_of(0.0f, g_order_position_quantizer));
    EXPECT_EQ(r->facing_bucket, ValueQuantizer::bucket_of(kDefaultFacing, g_order_facing_quantizer));
    EXPECT_EQ(text("r.name"), "Bowler");
    // A second begin replaces the first name: nil gives the hash of an empty name, and r.name
    // reads nil.
    run("r:begin(nil, Int64Value(1))");
    EXPECT_EQ(static_cast<uint32_t>(r->name_hash), 0x811c9dc5u);
    EXPECT_TRUE(truth("r.name == nil"));
    // The time must be an Int64Value, so a plain number fails, and so does a table given as the
    // name.
    EXPECT_FALSE(run_error("r:begin('x', 5)").empty());
    EXPECT_FALSE(run_error("r:begin({}, Int64Value(1))").empty());
}

}  // namespace
