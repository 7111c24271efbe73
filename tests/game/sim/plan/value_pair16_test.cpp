// The list of eight value pairs as scripts see it.
#include "game/sim/plan/value_pair16.h"

#include <gtest/gtest.h>

#include "tests/support/script_fixture.h"

namespace {

class ValuePairListScript : public ScriptFixture {};

TEST_F(ValuePairListScript, FreshListYieldsEightUnsetPairs) {
    ValuePair16List8 list;
    list.construct();
    EXPECT_EQ(list.count, 8);
    EXPECT_EQ(list.capacity, 8);
    EXPECT_EQ(list.items[7].second, -1);
    run("l = ValuePair16List8() assert(l:instance_size() == 144) n = 0 ok = true "
        "for i, p in l:iterate() do n = n + 1 ok = ok and p.first:to_number() == -1 and p.second:to_number() == -1 end");
    EXPECT_EQ(number("n"), 8);
    run("assert(ok)");
}

}  // namespace
