// The optional, name, two-float, tick and entity member shapes, read and written from scripts.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

#include "script/binding/value_classes.h"
#include "tests/support/script_fixture.h"

namespace {

// The registrations below hand over just the value's offset of an optional, so the binding has to
// locate the presence byte relative to it. Keep each presence byte directly behind its value when
// adding or moving fields.
struct Shapes {
    float opt_float;
    uint8_t opt_float_present;
    NameHandle* opt_name;
    uint8_t opt_name_present;
    Float2ValueA vec;
    Float2ValueA opt_vec;
    uint8_t opt_vec_present;
    int64_t tick;
    int64_t opt_tick;
    uint8_t opt_tick_present;
    uint8_t entity;
    char text[8];
};

LuaBoundClass g_shapes_class;

// Shapes() with parentheses zeroes the whole object before the two assignments, so a new object
// starts with its presence bytes at 0 and a null name.
void construct_shapes(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    auto* s = new (object) Shapes();
    // Real floats beside a zero presence byte: reading s.ov as nil then shows that the byte
    // decides, not the value.
    s->opt_vec = {3.0f, 4.0f};
    // 127 reads back as a number and 128 as nil, so a fresh object starts without an entity.
    s->entity = 128;
}
// The object's memory is not freed here; the one thing it holds beyond its own bytes is the name
// reference.
void destruct_shapes(LuaClassDescriptor*, void* object) {
    auto* s = static_cast<Shapes*>(object);
    // The test is on the pointer, since an object whose name was never assigned still has null
    // here.
    if (s->opt_name) name_release(s->opt_name);
}
void shapes_members(LuaClassBuilder& b) {
    b.add_optional_float("of", offsetof(Shapes, opt_float))
        .add_optional_name("on", offsetof(Shapes, opt_name))
        .add_vec2_field("v", offsetof(Shapes, vec))
        .add_optional_vec2_readonly("ov", offsetof(Shapes, opt_vec))
        .add_tick_field("t", offsetof(Shapes, tick))
        .add_optional_tick("ot", offsetof(Shapes, opt_tick))
        .add_optional_tick_readonly("rot", offsetof(Shapes, opt_tick))
        .add_entity_field("e", offsetof(Shapes, entity))
        .add_fixed_text<8>("txt", offsetof(Shapes, text));
}
const LuaClassSpec kShapesSpec{.name = "MemberShapes",
                               .bound = &g_shapes_class,
                               .storage = kLuaStorageObject,
                               .alignment = 8,
                               .size_of = lua_size_of<Shapes>,
                               .construct = construct_shapes,
                               .destruct = destruct_shapes,
                               .members = shapes_members};
LUA_REGISTER_CLASS(kShapesSpec);

class MemberShapes : public ScriptFixture {};

TEST_F(MemberShapes, EachShapeReadsBackWhatWasAssigned) {
    struct Case {
        const char* assign;
        const char* read;
        const char* expected;
    };
    // An empty assign reads the fresh object. The vector row gives 1 + 10 * 2 = 21, so swapped
    // components would show as 12. The large tick is 2^53 + 1, which a Lua number cannot hold
    // exactly, hence the string on the way in and tostring on the way out.
    const Case cases[] = {
        {"", "s.of", "nil"},
        {"s.of = 1.5", "s.of", "1.5"},
        {"s.of = 1.5; s.of = nil", "s.of", "nil"},
        {"s.of = 0", "s.of", "0"},  // present zero is not absent
        {"", "s.on", "nil"},
        {"s.on = 'walk'", "s.on", "walk"},
        {"s.on = 'walk'; s.on = nil", "s.on", "nil"},
        {"s.v = Float2ValueA(1, 2)", "s.v.x + 10 * s.v.y", "21"},
        {"", "s.ov", "nil"},  // stored floats, but no presence byte
        {"", "s.t:to_number()", "0"},
        {"s.t = 5", "s.t:to_number()", "5"},
        {"s.t = Int64Value('9007199254740993')", "tostring(s.t)", "9007199254740993"},
        {"", "s.ot", "nil"},
        {"s.ot = 7", "s.rot:to_number()", "7"},
        {"s.ot = 7; s.ot = nil", "s.rot", "nil"},
        {"", "s.e", "nil"},
        {"s.e = 5", "s.e", "5"},
        {"s.e = 127", "s.e", "127"},
        {"s.e = 128", "s.e", "nil"},
        {"s.e = -1", "s.e", "nil"},
        {"s.e = 5; s.e = nil", "s.e", "nil"},
        {"", "s.txt", ""},
        {"s.txt = 'abc'", "s.txt", "abc"},
        {"s.txt = 'abcdefghij'", "s.txt", "abcdefg"},          // cut to 7, the zero stays
        {"s.txt = 'abcdefg'; s.txt = 'xy'", "s.txt", "xy"},    // the rest is zero-filled
    };
    for (const Case& c : cases) {
        // A new object per row keeps a value or presence byte of one row from reaching the next.
        run(std::string("s = MemberShapes() ") + c.assign);
        EXPECT_EQ(text(c.read), c.expected) << c.assign << " -> " << c.read;
    }
}

TEST_F(MemberShapes, ReadOnlyShapesAndWrongValuesRaiseErrors) {
    run("s = MemberShapes()");
    EXPECT_FALSE(run_error("s.rot = 3").empty());
    EXPECT_FALSE(run_error("s.ov = Float2ValueA(1, 2)").empty());
    EXPECT_FALSE(run_error("s.of = 'x'").empty());
    EXPECT_FALSE(run_error("s.e = 'x'").empty());
    EXPECT_FALSE(run_error("s.v = 3").empty());
    EXPECT_FALSE(run_error("s.txt = {}").empty());
}

// Reading a fixed text stops at N bytes when no zero byte ends it (bytes written from outside).
TEST_F(MemberShapes, FixedTextWithoutZeroReadsAllBytes) {
    Shapes shapes{};
    // Fills all eight bytes, leaving no terminator, so the push has to stop by length.
    std::memcpy(shapes.text, "12345678", 8);
    push_fixed_text_member<8>(L, shapes.text);
    EXPECT_STREQ(lua_tostring(L, -1), "12345678");
    lua_pop(L, 1);
    lua_pushstring(L, "abcdefgh");
    set_fixed_text_member<8>(L, -1, shapes.text);
    lua_pop(L, 1);
    // Comparing with an explicit length of 8 includes the last byte: 'h' is dropped and a zero
    // takes its place.
    EXPECT_EQ(std::string(shapes.text, 8), std::string("abcdefg\0", 8));
}

}  // namespace
