// Triplet2 and its kind enumeration.
#include <gtest/gtest.h>

#include "script/binding/modules/triplet2.h"
#include "tests/support/script_fixture.h"

namespace {

class Triplet2Test : public ScriptFixture {};

TEST_F(Triplet2Test, KindAndValuesReadBack) {
    // Kind 3 must read as Third, and t.c.y is the second number of the third pair, so 6.
    Triplet2 t{3, {1, 2}, {3, 4}, {5, 6}};
    g_triplet2_class.descriptor.push(L, &g_triplet2_class.descriptor, &t);
    lua_setglobal(L, "t");
    EXPECT_TRUE(truth("t.kind == TripletKind.Third"));
    EXPECT_EQ(number("t.c.y"), 6);
    // Both tables must agree on the text reached by looking up 0 twice.
    EXPECT_EQ(text("TripletKind[TripletKind[0]]"), text("SwipeKind[SwipeKind[0]]")) << "value 0 shares its name";
}

}  // namespace
