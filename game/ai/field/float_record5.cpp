/*
 * Describes FloatRecord5 to Lua, with its floats bound by byte offset and its code as an ordinary
 * field.
 */
#include "game/ai/field/float_record5.h"

#include "script/binding/lua_class.h"


namespace {

void float_record5_members(LuaClassBuilder& b) {
    // Name i belongs to element i: value_3 is element 2, at byte 8.
    static const char* const kNames[5] = {"value_1", "value_2", "value_3", "value_4", "value_5"};
    for (int i = 0; i < 5; ++i)
        b.add_float_field(kNames[i], static_cast<int32_t>(offsetof(FloatRecord5, values) + sizeof(float) * i));
    b.field("code", &FloatRecord5::code);
}

}  // namespace

// Constant-initialised, so it is ready when the registration in another file runs at start-up.
constinit const LuaClassSpec kFloatRecord5Spec{.name = "FloatRecord5",
                                               .bound = &g_float_record5_class,
                                               .alignment = 4,
                                               .size_of = lua_size_of<FloatRecord5>,
                                               .construct = lua_construct_default<FloatRecord5>,
                                               .value_size = sizeof(FloatRecord5),
                                               .members = float_record5_members,
                                               .size_method = true};
