/*
 * Saves and loads an Owner record whose members go through the NestedMembers helpers, and checks
 * what arrives when the stored data is complete, reordered, reduced or of another type. The
 * declare, write and read callbacks form one schema type, which the blob_test functions run. Since
 * callbacks have no return value, globals carry the sizes out to the tests and carry the record
 * count and the fallback word in. A test must therefore set those inputs before a load and look at
 * the results before the next save or load replaces them. The last two tests turn to
 * MatchRulesEntry, first its setters and then its stored form.
 */
#include "game/records/nested_members.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/game/records/blob_reshape.h"

namespace {

using blob_test::Edit;
constexpr const char* kRoot = "NestedOwner";

// A record holding two rules records, a day-plan list and a 32-bit word.
struct Owner {
    MatchRules rules[2];
    CountedArray3080 list;
    uint32_t word;
    Owner() {
        // The word has no initial value of its own, so it is set here along with the list. A
        // reader that leaves a member alone then leaves a known value behind.
        list.init();
        word = 0;
    }
};

int32_t g_read_rules = 2;  // how many rules records the reader asks for
// Null means that there is no fallback, and a word absent from the blob then leaves the field as
// it was.
const uint32_t* g_word_default = nullptr;
// Byte counts reported by the last callback: slot 0 for the rules, slot 1 for the list, slot 2 for
// the word. Writing fills only the first two.
uint32_t g_results[3];

// The member names given here are the keys by which write and read find their fields, so the three
// callbacks have to agree on them.
void declare(SchemaContext& ctx) {
    SchemaBlob::declare_nested(ctx, "rules", match_rules_schema::kLayout, match_rules_schema::declare, 2);
    NestedMembers::declare_pair_member(*ctx.layout, *ctx.db, "list");
    RecordField::add_by_type_name_b(*ctx.layout, *ctx.db, "word", 1);
}
void write(SchemaContext& ctx) {
    auto* o = static_cast<Owner*>(ctx.object);
    g_results[0] = NestedMembers::write_element_array_g(*ctx.layout, *ctx.db, *ctx.buffer, ctx.base, o->rules, "rules", 2);
    g_results[1] = NestedMembers::write_pair_member(*ctx.layout, *ctx.db, *ctx.buffer, ctx.base, o->list, "list");
    RecordField::write_u32_array(*ctx.layout, *ctx.db, *ctx.buffer, ctx.base, &o->word, "word", 1);
}
void read(SchemaContext& ctx) {
    // The calls below dereference the layout, so nothing can be read without one. The results then
    // still hold the values of the previous callback.
    if (!ctx.layout) return;
    auto* o = static_cast<Owner*>(ctx.object);
    g_results[0] =
        NestedMembers::read_element_array_g(*ctx.layout, *ctx.db, *ctx.blob, ctx.base, o->rules, "rules", g_read_rules);
    g_results[1] = NestedMembers::read_pair_member(*ctx.layout, *ctx.db, *ctx.blob, ctx.base, o->list, "list");
    // The word is carried as a 32-bit pattern, so 0xA1B2C3D4 comes back bit for bit although the
    // function is named for floats.
    g_results[2] =
        NestedMembers::read_float_or_default(*ctx.layout, *ctx.db, *ctx.blob, ctx.base, &o->word, "word", g_word_default);
}
const SchemaRecordType kOwnerType{kRoot, declare, write, read};

// The two rules records get different wickets, so a reader that mixed up or repeated an element
// would be noticed.
Owner sample() {
    Owner o;
    o.rules[0].wickets = 4;
    o.rules[1].wickets = 9;
    o.rules[1].set_name("second");
    o.list.count = 2;
    o.list.days[0].start_hour = 7;
    o.list.days[1].length = 5;
    o.list.days[2].start_hour = 99;  // beyond the count: never written
    o.word = 0xA1B2C3D4u;
    return o;
}

TEST(NestedMembers, RoundTripInEitherOrder) {
    const Owner src = sample();
    const auto native = blob_test::save(kOwnerType, &src);
    ASSERT_FALSE(native.empty());
    // This is the size reported by the writer, and it has to be checked before the first load
    // overwrites it.
    EXPECT_EQ(g_results[0], 2 * sizeof(MatchRules));  // two records of the rules layout (184 bytes each)
    for (const auto& bytes : {native, blob_test::other_order(native, kRoot)}) {
        Owner back;
        // The count is shared by all tests and one of them sets it to 0, so it is set here and
        // does not depend on the order in which tests run.
        g_read_rules = 2;
        blob_test::load(kOwnerType, &back, bytes);
        EXPECT_EQ(g_results[0], 2 * sizeof(MatchRules));
        EXPECT_EQ(back.rules[0].wickets, 4);
        EXPECT_EQ(back.rules[1].wickets, 9);
        EXPECT_STREQ(back.rules[1].name, "second");
        EXPECT_EQ(back.list.count, 2);
        EXPECT_EQ(back.list.days[0].start_hour, 7);
        EXPECT_EQ(back.list.days[1].length, 5);
        EXPECT_EQ(back.word, 0xA1B2C3D4u);
        EXPECT_EQ(g_results[2], 4u);
    }
    // The third element slot of the stored list holds no bytes of the unused day plan.
    const long third = blob_test::field_pos(native, {{kRoot, "list"}, {NestedMembers::kEntryListTypeName, "sets_items"}});
    // A position that is not positive must stop the test here, since a negative one would turn
    // into a huge offset in the cast below.
    ASSERT_GT(third, 0);
    // Two used plans precede the slot. The sample put a start_hour of 99 there, so a writer that
    // ignored the count would leave a byte other than zero.
    const size_t at = size_t(third) + 2 * sizeof(DayPlan);
    for (size_t i = 0; i < sizeof(DayPlan); ++i) ASSERT_EQ(native[at + i], 0) << i;
}

TEST(NestedMembers, RulesArrayReadsNothingForNoRecordsOrAMissingMember) {
    const Owner src = sample();
    const auto native = blob_test::save(kOwnerType, &src);
    Owner back;
    back.rules[0].wickets = 1;
    g_read_rules = 0;
    blob_test::load(kOwnerType, &back, native);
    EXPECT_EQ(g_results[0], 0u);
    EXPECT_EQ(back.rules[0].wickets, 1);
    // Back to two records, so that the zero result below can only come from the dropped member.
    g_read_rules = 2;
    blob_test::load(kOwnerType, &back, blob_test::reshape(native, kRoot, {{kRoot, "rules", true}}));
    EXPECT_EQ(g_results[0], 0u);
    EXPECT_EQ(back.rules[0].wickets, 1);
}

TEST(NestedMembers, ListMemberMissingOrWithoutItsWrapperType) {
    const Owner src = sample();
    const auto native = blob_test::save(kOwnerType, &src);
    Owner back;
    back.list.count = 1;
    back.list.days[0].start_hour = 3;
    blob_test::load(kOwnerType, &back, blob_test::reshape(native, kRoot, {{kRoot, "list", true}}));
    EXPECT_EQ(g_results[1], 0u);
    EXPECT_EQ(back.list.count, 1);
    // A blob whose owner holds the member under another nested type: the stored size, nothing read.
    const SchemaRecordType other{kRoot,
                                 [](SchemaContext& ctx) {
                                     SchemaBlob::declare_nested(ctx, "list", "SomethingElse", [](SchemaContext& inner) {
                                         RecordField::add_u8(*inner.layout, *inner.db, "x", 6);
                                     });
                                 },
                                 [](SchemaContext&) {}, read};
    Owner unused;
    const auto foreign = blob_test::save(other, &unused);
    blob_test::load(kOwnerType, &back, foreign);
    EXPECT_EQ(g_results[1], 6u);
    EXPECT_EQ(back.list.count, 1);
    EXPECT_EQ(back.list.days[0].start_hour, 3);
}

TEST(NestedMembers, WordWithFallback) {
    const Owner src = sample();
    const auto native = blob_test::save(kOwnerType, &src);
    const auto dropped = blob_test::reshape(native, kRoot, {{kRoot, "word", true}});
    Owner back;
    back.word = 17;
    g_word_default = nullptr;
    blob_test::load(kOwnerType, &back, dropped);
    EXPECT_EQ(g_results[2], 0u);
    EXPECT_EQ(back.word, 17u);
    const uint32_t one = 0x3F800000u;
    // The global points at a local variable here, so it must be null again before the test ends.
    // Otherwise a later load would read through a dangling pointer.
    g_word_default = &one;
    blob_test::load(kOwnerType, &back, dropped);
    EXPECT_EQ(back.word, 0x3F800000u);
    g_word_default = nullptr;
    // A two-byte stored word is zero-extended.
    Owner narrow_src;
    // All 16 bits are set so that sign extension would show: it would give 0xFFFFFFFF instead of
    // 65535.
    narrow_src.word = 0xFFFF;
    const auto narrow =
        blob_test::reshape(blob_test::save(kOwnerType, &narrow_src), kRoot, {{kRoot, "word", false, 65005, 0}}, true);
    blob_test::load(kOwnerType, &back, narrow);
    EXPECT_EQ(back.word, 65535u);
}

TEST(NestedMembers, WrapperDeclaredOnceForTwoOwners) {
    RecordDatabase db;
    db.init();
    bool existed = false;
    RecordLayout* a = db.find_or_create_layout("OwnerA", &existed);
    RecordLayout* b = db.find_or_create_layout("OwnerB", &existed);
    NestedMembers::declare_pair_member(*a, db, "list");
    // Counted after the first declaration, so the wrapper type is already included. The second
    // owner must add its field without adding another layout.
    const int32_t layouts = db.program_layout_count();
    NestedMembers::declare_pair_member(*b, db, "list");
    EXPECT_EQ(db.program_layout_count(), layouts);
    EXPECT_EQ(a->field_count(), 1);
    EXPECT_EQ(b->field_count(), 1);
    EXPECT_EQ(a->size, b->size);
    db.destroy();
}

// ---- restriction entries -------------------------------------------------------------------

TEST(MatchRulesEntry, InitAndRangeSetters) {
    MatchRulesEntry e;
    e.init();
    EXPECT_EQ(e.max_count, 3);
    EXPECT_EQ(e.mode, 1);
    EXPECT_EQ(e.first, 1);
    EXPECT_EQ(e.last, 1);
    EXPECT_EQ(e.length, 1);
    e.set_first(11);
    e.set_length(5);
    EXPECT_EQ(e.last, 1);  // mode 1: last is left alone
    // Switching to mode 2 works out last at once from the values already there: 11 + 5 - 1 = 15.
    e.set_mode(2);
    EXPECT_EQ(e.last, 15);
    e.set_last(40);
    EXPECT_EQ(e.last, 40);
    // The length is 5 already, yet setting it again recomputes last and replaces the 40 set by
    // hand.
    e.set_length(5);
    EXPECT_EQ(e.last, 15);
    // last is first + length - 1 in 16 bits, so it wraps: 0 + 0 - 1 gives 65535, and 65535 + 2 - 1
    // gives 0.
    const struct {
        uint16_t first, length, last;
    } cases[] = {{3, 0, 2}, {0, 0, 65535}, {65535, 2, 0}};
    for (const auto& c : cases) {
        MatchRulesEntry f;
        f.init();
        // Written directly and not through the setters, so that set_mode alone produces last.
        f.first = c.first;
        f.length = c.length;
        f.set_mode(2);
        EXPECT_EQ(f.last, c.last) << c.first << "+" << c.length;
    }
}

TEST(MatchRulesEntry, StoredEntryReadsWithoutTheSetters) {
    MatchRules src;
    src.periods[0] = MatchRulesEntry{};
    src.periods[0].init();
    src.periods[0].mode = 2;
    src.periods[0].first = 11;
    src.periods[0].length = 5;
    src.periods[0].last = 90;  // not first + length - 1: kept as stored
    src.periods[0].max_count = 7;
    const auto native = blob_test::save(match_rules_schema::kType, &src);
    for (bool big : {false, true}) {
        MatchRules back;
        // An empty edit list leaves the members as they are, so only the byte order differs
        // between the two passes.
        blob_test::load(match_rules_schema::kType, &back, blob_test::reshape(native, "MatchRules", {}, big));
        EXPECT_EQ(back.periods[0].last, 90);
        EXPECT_EQ(back.periods[0].first, 11);
        EXPECT_EQ(back.periods[0].max_count, 7);
        EXPECT_EQ(back.periods[0].mode, 2);
    }
    MatchRules back;
    blob_test::load(match_rules_schema::kType, &back,
                    blob_test::reshape(native, "MatchRules",
                                       {{"MatchRulesEntry", "entry_mode", true},
                                        {"MatchRulesEntry", "entry_first", true},
                                        {"MatchRulesEntry", "entry_max", true}}));
    // Members absent from a stored entry get fixed values, and these differ: the mode becomes 1,
    // the first over and the maximum become 0. The last over is still stored and stays 90.
    EXPECT_EQ(back.periods[0].mode, 1);
    EXPECT_EQ(back.periods[0].first, 0);  // not the initial 1
    EXPECT_EQ(back.periods[0].max_count, 0);
    EXPECT_EQ(back.periods[0].last, 90);
    // A blob without the entry type leaves the entry as it was.
    MatchRulesEntry e;
    e.init();
    RecordDatabase db;
    db.init();
    // The database knows no types and the blob has no data, so the reader has to give up at the
    // type lookup, before it touches the null pointer.
    const RecordBlob empty{nullptr, 0};
    NestedMembers::read_nested_member_f(e, db, empty, 0);
    EXPECT_EQ(e.max_count, 3);
    EXPECT_EQ(e.mode, 1);
    db.destroy();
}

}  // namespace
