/*
 * Pins the byte layout and the state rules of the plan records, first from C++ and then through
 * the script classes. The C++ tests start records with init or reset, change fields directly and
 * check what reset, clear, assign and the comparisons leave behind. A time of -1 and an owner of 0
 * mean empty here, and each list carries a count that has to stay within its fixed capacity. The
 * script tests read new objects, or write through a native pointer into an object held by a Lua
 * global and read the values back as Lua expressions.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "game/sim/plan/owner_plan.h"
#include "script/binding/lua_class.h"
#include "tests/support/read_at.h"
#include "tests/support/script_fixture.h"

namespace {

TEST(MemberPlanState, InitLaysOutTheEmptyRecordAtItsBytePositions) {
    auto c = std::make_unique<Component38080>();
    // Fills the storage with a non-zero pattern first, so a field that init leaves untouched shows
    // up as 0x5A bytes instead of passing as zero.
    std::memset(static_cast<void*>(c.get()), 0x5A, sizeof *c);
    Component38080::init(c.get());
    // The offsets follow from the sizes: a plan list is 16 + 5 * 208 = 1056 bytes, so ten of them
    // after the 16 byte header end at 10576, where the current plan starts. That one ends at
    // 11632, where the member list begins. Ten members of 2224 bytes from 11648 end at 33888, the
    // current member.
    const void* p = c.get();
    // {offset, capacity} of each list, counts 0.
    const struct {
        size_t offset;
        int32_t capacity;
    } lists[] = {{0, 10}, {16, 5}, {16 + 9 * 1056, 5}, {10576, 5}, {11632, 10}, {36128, 20}};
    for (const auto& l : lists) {
        EXPECT_EQ(read_at<int32_t>(p, l.offset), 0) << l.offset;
        EXPECT_EQ(read_at<int32_t>(p, l.offset + 4), l.capacity) << l.offset;
    }
    EXPECT_EQ(read_at<int32_t>(p, 36112), -1);             // selected
    EXPECT_EQ(read_at<uint64_t>(p, 38064), 0u);            // owner
    EXPECT_EQ(read_at<int64_t>(p, 33888), -1);             // current member time
    EXPECT_EQ(read_at<float>(p, 33888 + 20), 1.0f);        // facing z
    EXPECT_EQ(read_at<int32_t>(p, 33888 + 104 + 4), 128);  // candidate key capacity
    // The matched keys start 1040 bytes after the candidate keys at 104, since 128 pointers of 8
    // bytes take 1024 and the list's header the other 16. Reading member 1 rather than member 0
    // also checks the stride of 2224.
    EXPECT_EQ(read_at<int32_t>(p, 11648 + 2224 + 1144 + 4), 128);  // member 1's matched key capacity

    auto s = std::make_unique<MemberSlot>();
    std::memset(static_cast<void*>(s.get()), 0x5A, sizeof *s);
    MemberSlot::init(s.get());
    EXPECT_EQ(read_at<uint64_t>(s.get(), 0), 0u);
    EXPECT_EQ(read_at<uint8_t>(s.get(), 8), 0);
    EXPECT_EQ(read_at<int64_t>(s.get(), 16), -1);
    // The slot's plan list follows its member: 16 + 2224 = 2240. With 1056 bytes for the list the
    // slot ends at 3296, the size the script test expects.
    EXPECT_EQ(read_at<int32_t>(s.get(), 2240), 0);
    EXPECT_EQ(read_at<int32_t>(s.get(), 2244), 5);
}

// Checks the empty target, the padding of a choice list up to its capacity, and the order of two
// targets by time.
TEST(MemberPlanState, TargetsAndChoicesHaveTheirEmptyForms) {
    PlanTarget t;
    std::memset(&t, 0x33, sizeof t);
    PlanTarget::reset(&t);
    EXPECT_EQ(read_at<int64_t>(&t, 0), 0);
    EXPECT_EQ(read_at<int64_t>(&t, 8), -1);
    EXPECT_EQ(read_at<int64_t>(&t, 40), -1);
    for (size_t b : {16u, 32u, 48u, 83u}) EXPECT_EQ(reinterpret_cast<const uint8_t*>(&t)[b], 0) << b;

    PlanChoiceList list;
    std::memset(&list, 0x33, sizeof list);
    // With a count of 2, fill_defaults has to write choices 2 to 4 only. The pattern in choice 1
    // shows that it starts at the count and not at the front.
    list.count = 2;
    list.fill_defaults();
    EXPECT_EQ(list.count, 5);
    EXPECT_EQ(read_at<int32_t>(&list, 16 + 2 * 208 + 192), 5);      // kind of an appended choice
    EXPECT_EQ(read_at<int32_t>(&list, 16 + 1 * 208 + 192), 0x33333333);  // the counted ones stay
    EXPECT_EQ(read_at<int64_t>(&list, 16 + 4 * 208 + 96 + 8), -1);  // its second target's time

    PlanTarget a, b;
    PlanTarget::reset(&a), PlanTarget::reset(&b);
    a.time = 10, b.time = 5;
    EXPECT_TRUE(PlanTarget::later_first(a, b));
    EXPECT_FALSE(PlanTarget::later_first(b, a));
    // A target is not before itself. The order must be strict like this for a standard sort to
    // accept it as a comparison.
    EXPECT_FALSE(PlanTarget::later_first(a, a));
}

TEST(MemberPlanState, ResetEmptiesTheListsButKeepsTheOwner) {
    auto c = std::make_unique<Component38080>();
    Component38080::init(c.get());
    c->owner = 77;
    c->plans.count = 2;
    c->plans.lists[1].count = 3;
    // Choice 4 lies past the list's count of 3, so a reset that walked only the counted choices
    // would leave this kind at 1.
    c->plans.lists[1].choices[4].kind = 1;
    c->members.count = 1;
    c->members.entries[0].candidate_keys.count = 4;
    c->current_member.time = 9;
    c->current_member.candidate_keys.count = 1;
    c->candidates.count = 7;
    c->selected = 0;
    // Unlike init, which zeroes the owner, reset empties the plan data of a record that still
    // belongs to the same owner.
    Component38080::reset(c.get());
    EXPECT_EQ(c->owner, 77u);
    EXPECT_EQ(c->plans.count, 0);
    EXPECT_EQ(c->plans.lists[1].count, 0);
    EXPECT_EQ(c->plans.lists[1].choices[4].kind, kPlanChoiceUnset);  // every choice of a used list
    EXPECT_EQ(c->members.entries[0].candidate_keys.count, 0);
    EXPECT_EQ(c->current_member.time, -1);
    EXPECT_EQ(c->current_member.candidate_keys.count, 0);
    EXPECT_EQ(c->candidates.count, 0);
    EXPECT_EQ(c->selected, -1);
}

TEST(MemberPlanState, OwnerTestNeedsKeysATimeAndTheSameSetOwner) {
    // Each row after the first breaks one condition or more. Equal keys are not enough when both
    // are 0, because 0 means that no owner is set. The last row differs only in bit 63, so a
    // comparison cut to the lower bits would wrongly match.
    const struct {
        const char* name;
        int32_t keys;
        int64_t time;
        uint64_t owner, asked;
        bool want;
    } cases[] = {
        {"owned", 1, 5, 0x1234, 0x1234, true},
        {"other owner", 1, 5, 0x1234, 0x1235, false},
        {"no keys", 0, 5, 0x1234, 0x1234, false},
        {"no time", 1, -1, 0x1234, 0x1234, false},
        {"owner 0 asked 0", 1, 5, 0, 0, false},
        {"owner 0", 1, 5, 0, 0x1234, false},
        {"upper bit", 1, 5, 0x8000000000001234ull, 0x1234, false},
    };
    auto c = std::make_unique<Component38080>();
    auto s = std::make_unique<MemberSlot>();
    Component38080::init(c.get());
    MemberSlot::init(s.get());
    for (const auto& k : cases) {
        // Both record types go through the same table, which holds them to one ownership rule. The
        // two records are reused, so each pass sets every field that the test depends on.
        for (PlanMember* m : {&c->current_member, &s->current_member}) m->candidate_keys.count = k.keys, m->time = k.time;
        c->owner = s->owner = k.owner;
        EXPECT_EQ(Component38080::is_owner(*c, k.asked), k.want) << k.name;
        EXPECT_EQ(MemberSlot::is_owner(*s, k.asked), k.want) << k.name;
    }
    // Slot reset empties the member and the owner but keeps the plan list.
    s->plan.count = 3;
    // The last row left the slot with a non-zero owner and time 5, so the checks below see values
    // that reset really changed.
    s->flag = 1;
    MemberSlot::reset(s.get());
    EXPECT_EQ(s->owner, 0u);
    EXPECT_EQ(s->flag, 0);
    EXPECT_EQ(s->current_member.time, -1);
    EXPECT_EQ(s->plan.count, 3);
    // Clear goes further than reset: it empties the plan list too, whose count of 3 has just
    // survived.
    MemberSlot::clear(s.get());
    EXPECT_EQ(s->plan.count, 0);
}

// Equality covers only part of a member: the position is left out, and the extra value counts only
// when it is present.
TEST(MemberPlanState, MemberEqualityComparesTimeTagsStateAndExtra) {
    auto a = std::make_unique<PlanMember>();
    auto b = std::make_unique<PlanMember>();
    const struct {
        const char* name;
        void (*change)(PlanMember*);
        bool equal;
    } cases[] = {
        {"fresh", [](PlanMember*) {}, true},
        {"position ignored", [](PlanMember* m) { m->position[0] = 4.0f; }, true},
        {"absent extras with other values", [](PlanMember* m) { m->extra = 9.0f; }, true},
        {"time", [](PlanMember* m) { m->time = 3; }, false},
        {"tags upper word", [](PlanMember* m) { m->tags.words[1] = 1; }, false},
        {"state", [](PlanMember* m) { m->state = 3; }, false},
        {"extra on one side", [](PlanMember* m) { m->extra_present = 1; }, false},
    };
    for (const auto& k : cases) {
        // Both members start afresh for each row, so a change made by one row cannot decide the
        // result of the next.
        PlanMember::init(a.get()), PlanMember::init(b.get());
        k.change(b.get());
        EXPECT_EQ(PlanMember::equals(*a, *b), k.equal) << k.name;
    }
    PlanMember::init(a.get()), PlanMember::init(b.get());
    // With the extra present on both sides its value decides. 1.5 and 1.25 are exact as floats, so
    // rounding plays no part in either result.
    a->extra_present = b->extra_present = 1;
    a->extra = 1.5f, b->extra = 1.5f;
    EXPECT_TRUE(PlanMember::equals(*a, *b));
    b->extra = 1.25f;
    EXPECT_FALSE(PlanMember::equals(*a, *b));
}

// Goes through a normal copy, then a source whose counts are too large, then a record assigned to
// itself.
TEST(MemberPlanState, AssignCopiesUsedPartsAndIgnoresItself) {
    auto src = std::make_unique<Component38080>();
    auto dst = std::make_unique<Component38080>();
    Component38080::init(src.get()), Component38080::init(dst.get());
    NameHandle* const name = reinterpret_cast<NameHandle*>(src.get());  // only copied, never read
    src->plans.count = 1;
    src->plans.lists[0].count = 2;
    src->plans.lists[0].choices[1].kind = 2;
    src->members.count = 1;
    PlanMember& m = src->members.entries[0];
    m.time = 40, m.candidate_keys.count = 1, m.candidate_keys.names[0] = name, m.extra = 3.0f;  // extra absent
    src->current_member.extra = 2.0f, src->current_member.extra_present = 1;
    src->candidates.count = 1;
    src->candidates.entries[0].key = 99;
    src->selected = 0;
    src->owner = 5;
    // Gives the destination a value of its own, so the check after the copy can tell a skipped
    // extra (8) from a copied one (3) and from a cleared one (0).
    dst->members.entries[0].extra = 8.0f;
    Component38080::assign(dst.get(), *src);
    EXPECT_EQ(dst->plans.count, 1);
    EXPECT_EQ(dst->plans.lists[0].count, 2);
    EXPECT_EQ(dst->plans.lists[0].choices[1].kind, 2);
    EXPECT_EQ(dst->members.entries[0].time, 40);
    EXPECT_EQ(dst->members.entries[0].candidate_keys.names[0], name);
    EXPECT_EQ(dst->members.entries[0].extra, 8.0f);  // an absent value is not copied
    EXPECT_EQ(dst->current_member.extra, 2.0f);
    EXPECT_EQ(dst->candidates.entries[0].key, 99);
    EXPECT_EQ(dst->selected, 0);
    EXPECT_EQ(dst->owner, 5u);

    // Counts past the capacities (bytes from a frame) are bounded before any copy.
    src->members.count = 1000, src->candidates.count = 21, src->plans.lists[0].count = 6;
    // The bound also applies to the key lists nested in a member: 4000 becomes 128, just as 1000
    // members become 10. Without it the copy would run past the arrays of both records.
    src->members.entries[0].matched_keys.count = 4000;
    Component38080::assign(dst.get(), *src);
    EXPECT_EQ(dst->members.count, 10);
    EXPECT_EQ(dst->candidates.count, 20);
    EXPECT_EQ(dst->plans.lists[0].count, 5);
    EXPECT_EQ(dst->members.entries[0].matched_keys.count, 128);

    auto before = std::make_unique<Component38080>();
    // Takes a raw byte snapshot instead of using assign, so the comparison covers the whole
    // record, including unused entries, and does not rely on the function under test.
    std::memcpy(static_cast<void*>(before.get()), dst.get(), sizeof *dst);
    Component38080::assign(dst.get(), *dst);
    EXPECT_EQ(std::memcmp(before.get(), dst.get(), sizeof *dst), 0);
}

using MemberPlanScript = ScriptFixture;

// Reads new objects through their script classes, so the expected values are the empty forms: -1,
// nil, false and lists of length 0.
TEST_F(MemberPlanScript, ClassesReadTheirRecords) {
    EXPECT_EQ(number("Component38080():instance_size()"), 38080);
    EXPECT_EQ(number("MemberSlot():instance_size()"), 3296);
    EXPECT_EQ(number("PlanChoice():instance_size()"), 208);
    EXPECT_EQ(number("Component38080().selected"), -1);
    EXPECT_EQ(number("Component38080().current_member.time:to_number()"), -1);
    EXPECT_EQ(number("#Component38080().members"), 0);
    EXPECT_EQ(number("#Component38080():candidates()"), 0);
    EXPECT_FALSE(truth("Component38080():is_owner(0)"));
    EXPECT_FALSE(truth("MemberSlot():is_owner(nil)"));
    EXPECT_FALSE(truth("MemberSlot().flag"));
    EXPECT_TRUE(truth("Component38080():current_choice_1() == nil"));
    EXPECT_TRUE(truth("PlanChoice().first == nil"));  // key 0 reads nil
    // A missing kind sorts after a real one, and the order is strict: Collect comes before
    // Intercept but not before itself.
    EXPECT_TRUE(truth("ActionDefs.kind_before(ActionKind.Collect, nil)"));
    EXPECT_TRUE(truth("ActionDefs.kind_before(ActionKind.Collect, ActionKind.Intercept)"));
    EXPECT_FALSE(truth("ActionDefs.kind_before(ActionKind.Collect, ActionKind.Collect)"));
    // The last argument has the wrong class, and the error must name the class that was expected.
    EXPECT_NE(run_error("ActionDefs.check_plan_call({}, Float4ValueA(), Float4ValueA(), 1, ActionDef(), MemberSlot())")
                  .find("Component38080"),
              std::string::npos);
    // The same call with the right class, which ties the error above to the last argument alone.
    run("ActionDefs.check_plan_call({}, Float4ValueA(), Float4ValueA(), 1, ActionDef(), Component38080())");
}

TEST_F(MemberPlanScript, CurrentChoicesCandidatesAndMembersComeFromTheRecord) {
    run("plan = Component38080()");
    lua_getglobal(L, "plan");
    auto* c = static_cast<Component38080*>(LuaBinding::to_native(L, &g_component38080_class.descriptor, -1, nullptr));
    // Popping only balances the stack. The global still refers to the object, so it is not
    // collected while the test writes through the pointer.
    lua_pop(L, 1);
    ASSERT_NE(c, nullptr);
    // The list starts with a count of 0, so all five choices get the unset kind 5 before choice 2
    // is changed.
    c->current_plan.fill_defaults();
    c->current_plan.choices[2].kind = 1;
    c->current_plan.choices[2].second.key = 42;
    c->candidates.count = 2;
    c->candidates.entries[1].key = 7;
    c->members.count = 1;
    c->members.entries[0].time = 123;
    c->owner = 9;
    // The ownership test needs at least one candidate key and a time. Without these two lines
    // is_owner(9) would be false even though the owner matches.
    c->current_member.candidate_keys.count = 1;
    c->current_member.time = 4;
    EXPECT_TRUE(truth("plan:current_choice_1() == nil"));  // kind 5
    EXPECT_TRUE(truth("plan:current_choice_2().kind == ActionKind.Intercept"));
    EXPECT_FALSE(truth("plan:current_choice_2().kind == ActionKind.Approach"));
    EXPECT_TRUE(truth("plan:current_choice_2().first == nil"));
    // The 2 in the method name is the C++ index, as key 42 was stored in choices[2].
    EXPECT_EQ(number("plan:current_choice_2().second.key:to_number()"), 42);
    EXPECT_EQ(number("#plan:candidates()"), 2);
    // Lists count from 1 in Lua, so index 2 reads entries[1], and members[1] below reads
    // entries[0].
    EXPECT_EQ(number("plan:candidates()[2].key:to_number()"), 7);
    EXPECT_EQ(number("plan.members[1].time:to_number()"), 123);
    EXPECT_TRUE(truth("plan:is_owner(9)"));
    EXPECT_FALSE(truth("plan:is_owner(8)"));
}

}  // namespace
