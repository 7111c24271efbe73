// KindNames: the text of each kind and mode.
#include "game/types/kind_names.h"

#include <gtest/gtest.h>

#include "tests/support/script_fixture.h"

namespace {

class KindNamesScript : public ScriptFixture {
};

TEST_F(KindNamesScript, TextOfKindAndMode) {
    run("k = KindNames()");
    EXPECT_EQ(text("k:kind_name()"), "none");  // kind 1
    // The pointer reaches the same object the script holds, so a field written here is what the
    // next k:kind_name() call reads.
    KindNames* k = global<KindNames>("k", g_kind_names_class);
    ASSERT_NE(k, nullptr);
    // Each pair is a kind and its text length; -1 and 7 both expect four characters, as many as
    // the "none" of kind 1.
    const std::pair<int32_t, size_t> kinds[] = {{0, 7}, {2, 5}, {-1, 4}, {7, 4}};
    for (auto [kind, length] : kinds) {
        k->kind = kind;
        EXPECT_EQ(text("k:kind_name()").size(), length) << kind;
    }
    EXPECT_EQ(text("k:mode_name()").size(), 10u);
    k->mode = 1;
    EXPECT_EQ(text("k:mode_name()").size(), 16u);
}

}  // namespace
