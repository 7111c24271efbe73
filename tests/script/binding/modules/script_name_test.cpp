// ScriptName values hold their own reference to the name.
#include <gtest/gtest.h>

#include "script/binding/modules/script_name.h"
#include "tests/support/script_fixture.h"

namespace {

class ScriptNameTest : public ScriptFixture {};

TEST_F(ScriptNameTest, AValueHoldsAReferenceUntilCollected) {
    Name held("watched", 7);
    // The baseline is read after held already owns its reference, so the later checks count just
    // what the script value adds.
    const int32_t before = held.get()->count.load();
    push_script_name(L, held.get());
    lua_setglobal(L, "name");
    EXPECT_EQ(text("name"), "watched");
    EXPECT_EQ(text("name:text()"), "watched");
    EXPECT_EQ(held.get()->count.load(), before + 1);
    // Clearing the global only makes the value unreachable; its reference comes back when the
    // collector runs.
    run("name = nil");
    collect();
    EXPECT_EQ(held.get()->count.load(), before) << "the collected value gives its reference back";
}

}  // namespace
