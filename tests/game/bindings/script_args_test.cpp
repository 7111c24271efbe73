// Script argument utilities, the dual list rebuild and range wrapping.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "game/bindings/script_args.h"
#include "game/bindings/wrap_range.h"
#include "script/binding/value_classes.h"
#include "script/modules/clip_player.h"
#include "tests/support/script_fixture.h"

namespace {

TEST(RangeWrapping, Examples) {
    struct Case {
        float low, high, x, expected;
    };
    // The span is half-open: x equal to high comes back as low, so 10 in 0..10 gives 0. An x
    // outside moves by whole spans: 8 in 5..7 is 3 past low, 3 mod 2 leaves 1, and 5 + 1 = 6. An
    // empty span (2, 2) returns its single bound instead of dividing by zero.
    const Case cases[] = {{0, 10, 25, 5}, {0, 10, -3, 7}, {0, 10, 10, 0}, {0, 10, -10, 0},
                          {2, 2, 7, 2},   {5, 7, 8, 6},   {0, 10, 3e12f, 3e12f - 3e12f}};
    for (const Case& c : cases) EXPECT_EQ(wrap_to_range(c.x, FloatRange{c.low, c.high}), c.expected) << c.x;
    EXPECT_EQ(wrap_to_range(1.0f, FloatRange{std::nanf(""), 4.0f}), 4.0f);  // an unordered span gives high
    // Clamping keeps both ends, so the limit 10 is itself a possible result. Wrapping treats the
    // limit as exclusive, which turns 12 into 2.
    EXPECT_EQ(clamp_or_wrap(12, 10, false), 10);
    EXPECT_EQ(clamp_or_wrap(-1, 10, false), 0);
    EXPECT_EQ(clamp_or_wrap(12, 10, true), 2);
}

TEST(DualKeyListsRebuild, CopiesBothListsIntoSlots) {
    auto source = std::make_unique<DualPointLists>();
    std::memset(source.get(), 0, sizeof *source);
    source->lists[0].count = 64;
    // Element [2][3] is float 2 * 4 + 3 = 11 of the item, which puts it at byte 44. The check on
    // slots[63][44] below reads this same float back from its copy.
    for (int i = 0; i < 64; ++i) source->lists[0].items[i].v[2][3] = float(i);
    source->lists[1].count = 1;
    source->lists[1].items[0].v[0][0] = 7.0f;
    auto d = std::make_unique<DualKeyLists>();
    // Filling with 0xEE makes bytes that the rebuild leaves alone recognisable, and proves that
    // counts and capacities are set without relying on earlier contents.
    std::memset(d.get(), 0xEE, sizeof *d);
    d->assign_from(*source);
    EXPECT_EQ(d->outer.count, 2);
    EXPECT_EQ(d->outer.capacity, 2);
    EXPECT_EQ(d->outer.lists[0].count, 64);
    EXPECT_EQ(d->outer.lists[0].capacity, 64);
    EXPECT_EQ(d->outer.lists[1].count, 1);
    float last;
    std::memcpy(&last, &d->outer.lists[0].slots[63][44], 4);
    EXPECT_EQ(last, 63.0f);
    EXPECT_EQ(d->outer.lists[0].slots[5][48], 0xEE);  // the slot's last 16 bytes are kept
    source->lists[0].count = 0;
    source->lists[1].count = 0;
    // Rebuilding from empty lists resets the inner counts, while the outer list still holds its
    // two entries.
    d->assign_from(*source);
    EXPECT_EQ(d->outer.lists[0].count + d->outer.lists[1].count, 0);
    EXPECT_EQ(d->outer.count, 2);
}

class ScriptArgs : public ScriptFixture {};

// Returns four values to the script: whether the field was found, its text, whether the name is
// pinned, and whether the result is the very handle passed as default.
int get_name(lua_State* L) {
    NameHandle* fallback = StringPool::instance().intern("fallback");
    NameHandle* out = nullptr;
    const bool found = ScriptTable::get_name_field(LuaStackRef{L, 1}, "label", &out, &fallback);
    lua_pushboolean(L, found);
    lua_pushstring(L, out->c_str());
    lua_pushboolean(L, out->pinned());
    lua_pushboolean(L, out == fallback);
    // Released last, because out may be this same handle and is still read and compared above.
    name_release(fallback);
    return 4;
}

TEST_F(ScriptArgs, NameFieldWithDefault) {
    lua_register(L, "get_name", get_name);
    // The four calls cover a missing field, an empty string, a number that is converted to text,
    // and a field supplied by an __index function, so the lookup has to honour metatables.
    run("a = {get_name({})} b = {get_name({label = ''})} c = {get_name({label = 12})} "
        "d = {get_name(setmetatable({}, {__index = function() return 'meta' end}))}");
    EXPECT_TRUE(truth("a[1] == false and a[2] == 'fallback' and a[4] == true"));
    EXPECT_TRUE(truth("b[1] == true and b[2] == '' and b[3] == true"));
    EXPECT_TRUE(truth("c[1] == true and c[2] == '12'"));
    EXPECT_TRUE(truth("d[2] == 'meta'"));
    // A value of the wrong type raises an error; it does not fall back to the default.
    EXPECT_FALSE(run_error("get_name({label = {}})").empty());
}

int read_args(lua_State* L) {
    ControllerCallArgs args{};
    void* six = read_call_args_6(L, &args, &g_int64_value_class.descriptor, &g_float4_value_class.descriptor);
    lua_pushinteger(L, args.value1);
    lua_pushstring(L, args.name3->c_str());
    lua_pushstring(L, args.name4->c_str());
    // The sixth argument is both returned and stored, and rest must start at stack index 7, the
    // first argument not yet consumed.
    lua_pushboolean(L, six == args.arg6 && args.rest.index == 7 && args.rest.state == L);
    lua_pushnumber(L, static_cast<Float4ValueA*>(six)->z);
    // The reader hands over both names with a reference that the caller must drop. Lua has already
    // copied their text by now.
    name_release(args.name3);
    name_release(args.name4);
    return 5;
}

TEST_F(ScriptArgs, ControllerArgumentsAreReadInOrder) {
    lua_register(L, "read_args", read_args);
    lua_getglobal(L, "ClipLibrary");
    const bool has_library_class = !lua_isnil(L, -1);
    lua_pop(L, 1);
    ASSERT_TRUE(has_library_class);
    // Static storage keeps the address held by the script object valid until the Lua state is
    // gone.
    alignas(16) static unsigned char library[64];
    LuaBinding::push_object(L, &g_clip_library_class.descriptor, library);
    lua_setglobal(L, "lib");
    run("r = {read_args(3.0, lib, 'third', 'fourth', Int64Value(5), Float4ValueA(0, 0, 9, 0), {})}");
    EXPECT_TRUE(truth("r[1] == 3 and r[2] == 'third' and r[3] == 'fourth' and r[4] == true and r[5] == 9"));
    // Argument 1 is checked before argument 2, 2 before 3, and so on.
    EXPECT_NE(run_error("read_args('x', nil)").find("#1"), std::string::npos);
    EXPECT_NE(run_error("read_args(1, nil, 5)").find("#2"), std::string::npos);
    // A plain number is not accepted where an Int64Value is required. Argument 6 is wrong too, but
    // the error names the first mismatch.
    EXPECT_NE(run_error("read_args(1, lib, 'a', 'b', 5, 6)").find("#5"), std::string::npos);
}

}  // namespace
