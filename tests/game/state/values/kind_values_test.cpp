// Kind values (script access and their saved member) and the optional value with a tag.
#include "game/state/values/kind_values.h"

#include <gtest/gtest.h>

#include "records/layouts/counted_arrays.h"
#include "records/record_database.h"
#include "tests/game/records/blob_reshape.h"
#include "tests/support/script_fixture.h"

namespace {

constexpr const char* kRoot = "KindHolder";
struct Holder {
    KindValues4 v;
};
void declare_holder(SchemaContext& ctx) { KindValues4::declare_member(ctx, "values"); }
void write_holder(SchemaContext& ctx) {
    KindValues4::write_member(ctx, static_cast<const Holder*>(ctx.object)->v, "values");
}
void read_holder(SchemaContext& ctx) { KindValues4::read_member(ctx, static_cast<Holder*>(ctx.object)->v, "values"); }
const SchemaRecordType kHolder{kRoot, declare_holder, write_holder, read_holder};

// Stores the low byte first, matching the little-endian count in the saved blob. Exactly two bytes
// change, so the bytes after the count stay as saved.
void put_u16(std::vector<uint8_t>& b, long pos, uint16_t v) {
    b[size_t(pos)] = uint8_t(v);
    b[size_t(pos) + 1] = uint8_t(v >> 8);
}

// A saved count limits how many elements a load writes. The destination is pre-filled with 7, so a
// stored 2 gives 10, -20, 7, 7 and a stored 0 leaves all four sevens. A stored 9 is more than the
// array holds and loads just the four elements.
TEST(KindValuesMember, RoundTripAndStoredCounts) {
    Holder src{{{10, -20, 30, -40}}};
    const std::vector<uint8_t> bytes = blob_test::save(kHolder, &src);
    const long count_pos = blob_test::root_field_pos(bytes, kRoot, "values_used");
    ASSERT_GT(count_pos, 0);
    EXPECT_EQ(bytes[size_t(count_pos)], 4);
    struct Case {
        uint16_t stored;
        KindValues4 expect;
    } cases[] = {{4, {{10, -20, 30, -40}}}, {2, {{10, -20, 7, 7}}}, {0, {{7, 7, 7, 7}}}, {9, {{10, -20, 30, -40}}}};
    for (const Case& c : cases) {
        // Each case patches a fresh copy, so one stored count can't leak into the next.
        std::vector<uint8_t> b = bytes;
        put_u16(b, count_pos, c.stored);
        Holder dst{{{7, 7, 7, 7}}};
        ASSERT_EQ(blob_test::load(kHolder, &dst, b).status, SchemaLoadStatus::Loaded);
        for (int k = 0; k < 4; ++k) EXPECT_EQ(dst.v.values[k], c.expect.values[k]) << c.stored << " " << k;
    }
    // Stored as 16-bit elements: read and sign-extended.
    const auto narrow = blob_test::reshape(bytes, kRoot, {{kRoot, "values_items", false, builtin_index(BuiltinLayout::Int16)}});
    Holder dst{{{0, 0, 0, 0}}};
    blob_test::load(kHolder, &dst, narrow);
    EXPECT_EQ(dst.v.values[1], -20);
    EXPECT_EQ(dst.v.values[3], -40);
    // Without the member nothing changes.
    const auto dropped = blob_test::reshape(bytes, kRoot, {{kRoot, "values_items", true}});
    // Starts from values that differ from the saved ones: 1 + 4 stays 5, whereas loaded data would
    // give 10 + -40 = -30.
    Holder kept{{{1, 2, 3, 4}}};
    blob_test::load(kHolder, &kept, dropped);
    EXPECT_EQ(kept.v.values[0] + kept.v.values[3], 5);
}

using KindValuesScript = ScriptFixture;

TEST_F(KindValuesScript, GetAndSetByKind) {
    run("v = KindValues4(); v:set(ValueKind.Bonus, 5); v:set(3, -2)");
    // Both writes are checked in one number: 5 * 100 + (-2) = 498. It also ties the names to
    // slots, since Bonus must be 1 and Limit must be 3.
    EXPECT_EQ(number("v:get(1) * 100 + v:get(ValueKind.Limit)"), 498);
    EXPECT_EQ(number("v:get(ValueKind.Base)"), 0);
    EXPECT_EQ(number("v:instance_size()"), 16);
    // Valid kinds end at 3, so 4 is the first one past the end. An out-of-range kind has to raise
    // a script error on get and on set alike.
    for (const char* bad : {"v:get(4)", "v:set(-1, 1)", "v:get(TagNumber.Seam)"})
        EXPECT_FALSE(run_error(bad).empty()) << bad;
}

TEST_F(KindValuesScript, OptionalValueReadsNilUntilSetAndTagDefaults) {
    run("o = OptionalValueTag()");
    EXPECT_TRUE(truth("o.value == nil"));
    EXPECT_TRUE(truth("o.tag == TagNumber.Seam"));  // tag 54
    EXPECT_EQ(number("o:instance_size()"), 12);
    run("o.value = 0");
    EXPECT_TRUE(truth("o.value == 0"));  // a stored 0 is present
    run("o.value = -9; o.tag = TagNumber.Spin");
    EXPECT_EQ(number("o.value"), -9);
    EXPECT_TRUE(truth("o.tag == TagNumber.Spin"));
    run("o.value = nil");
    EXPECT_TRUE(truth("o.value == nil"));
    // The highest tag accepted; with the two failures below it fixes the range at 0 to 127.
    run("o.tag = 127");
    EXPECT_FALSE(run_error("o.tag = 128").empty());
    EXPECT_FALSE(run_error("o.tag = -1").empty());
    EXPECT_FALSE(run_error("o.value = 'x'").empty());
}

}  // namespace
