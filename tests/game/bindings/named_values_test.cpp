// Named value lists: the identifier test and the script views.
#include <gtest/gtest.h>

#include "game/bindings/named_values.h"
#include "tests/support/script_fixture.h"

namespace {

uint64_t make_id(uint64_t group_a, uint64_t middle, uint64_t flag, uint64_t sequence, uint64_t group_b) {
    return group_a | (middle << 6) | (flag << 12) | (sequence << 13) | (group_b << 20);
}

TEST(NamedValueListIds, AcceptsItsOwnIdOrTheOneBeforeInSequence) {
    NamedValueList list;
    list.id = make_id(5, 3, 1, 40, 0xABCDE);
    struct Case {
        uint64_t given;
        bool accepted;
    };
    const Case cases[] = {
        {make_id(5, 3, 1, 40, 0xABCDE), true},
        {make_id(5, 3, 1, 39, 0xABCDE), true},   // one below
        {make_id(5, 3, 1, 41, 0xABCDE), false},  // one above
        {make_id(5, 60, 1, 39, 0xABCDE), true},  // bits 6-11 are not compared
        {make_id(4, 3, 1, 39, 0xABCDE), false},
        {make_id(5, 3, 0, 39, 0xABCDE), false},
        {make_id(5, 3, 1, 39, 0xABCDF), false},
        {make_id(5, 3, 1, 38, 0xABCDE), false},
    };
    for (const Case& c : cases) EXPECT_EQ(list.accepts_id(c.given), c.accepted) << std::hex << c.given;
    list.id = make_id(5, 3, 1, 0, 1);
    EXPECT_FALSE(list.accepts_id(make_id(5, 3, 1, 127, 1)));  // 127 + 1 does not wrap to 0
}

class NamedValues : public ScriptFixture {};

TEST_F(NamedValues, ListsAddCopyAndViewTheirEntries) {
    run("l = NamedValueList() empty = l.values l:add('speed', 1.5) l:add(string.rep('q', 70), 2) l:add('third', 3) "
        "c = l:copy() c:add('x', 1) names = {} for i, v in l:items() do names[i] = v.name end");
    EXPECT_EQ(number("l.count"), 2);  // a third add is ignored
    EXPECT_EQ(text("next(empty)"), "nil");
    EXPECT_EQ(number("l.values.speed"), 1.5);
    EXPECT_EQ(text("names[2]"), std::string(63, 'q'));
    run("c2 = NamedValueList() c2:add('other', 9) l:assign(c2)");
    EXPECT_EQ(number("l.count"), 1);
    EXPECT_EQ(number("l.values.other"), 9);
    EXPECT_EQ(text("c.values.speed"), "1.5");  // the copy is independent
    run("s = TrialSlot() s.values = c2 s.is_valid = 1");
    EXPECT_TRUE(truth("s.is_valid and s.values.count == 1"));
    EXPECT_FALSE(run_error("l:assign(3)").empty());
}

}  // namespace
