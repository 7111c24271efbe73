// Members of the 8-byte tick value type added through the class builder.
#include <gtest/gtest.h>

#include <cstddef>

#include "script/binding/value_classes.h"
#include "tests/support/script_fixture.h"

namespace {

struct Timed {
    int64_t start;
    int64_t stop;
};

LuaBoundClass g_timed_class;
int32_t g_member_count_after_replace = -1;

void timed_members(LuaClassBuilder& b) {
    b.add_value8_field("start", offsetof(Timed, start)).add_value8_field("stop", offsetof(Timed, start));
    const int32_t before = b.descriptor->members.count();
    // The same name again replaces the entry: its offset now points at the second field.
    b.add_value8_field("stop", offsetof(Timed, stop));
    g_member_count_after_replace = b.descriptor->members.count() - before;
}
void construct_timed(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) { *static_cast<Timed*>(object) = {-1, -1}; }

const LuaClassSpec kTimedSpec{.name = "Value8Timed",
                              .bound = &g_timed_class,
                              .storage = kLuaStorageObject,
                              .alignment = 8,
                              .size_of = lua_size_of<Timed>,
                              .construct = construct_timed,
                              .members = timed_members};
LUA_REGISTER_CLASS(kTimedSpec);

class Value8Member : public ScriptFixture {};

TEST_F(Value8Member, ReadsWritesAndReplaces) {
    EXPECT_EQ(g_member_count_after_replace, 0);
    run("t = Value8Timed() t.start = Int64Value(5000000000) t.stop = Int64Value(-7)");
    EXPECT_EQ(text("t.start"), "5000000000");
    EXPECT_EQ(text("t.stop"), "-7");
    // The member pushes a TickTime, which compares by value with the other 64-bit classes.
    EXPECT_TRUE(truth("getmetatable(t.start) == TickTime and t.start == Int64Value(5000000000)"));
    EXPECT_TRUE(truth("t.stop < Int64Value(0) and PackedId64(-7) == t.stop and t.start ~= t.stop"));
    run("return t", 1);
    const auto* timed = static_cast<Timed*>(LuaBinding::to_native(L, &g_timed_class.descriptor, -1, nullptr));
    lua_pop(L, 1);
    EXPECT_EQ(timed->start, 5000000000ll);
    EXPECT_EQ(timed->stop, -7);
    // A value of another class is a type error naming the tick type; the field keeps its value.
    EXPECT_NE(run_error("t.start = Float2ValueA()").find("TickTime expected, got Float2ValueA"), std::string::npos);
    EXPECT_EQ(timed->start, 5000000000ll);
}

}  // namespace
