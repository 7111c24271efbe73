/*
 * Offers scripts a record of one optional boolean and four optional integers as named members. For
 * the boolean, nil stands for absence in both directions: writing nil clears the value and its
 * present byte together, and reading gives nil while that byte is clear. A new record is zeroed,
 * so its boolean starts absent.
 */
#include "game/ai/teams/optional_settings.h"

#include "script/binding/lua_class.h"
#include "script/binding/member_kinds.h"


namespace {

// Absent and false stay distinct: false stores {0, 1} and reads back as false, nil stores {0, 0}
// and reads back as nil. Other values follow Lua truth, so the number 0 stores true.
int set_optional_bool(lua_State* L, int arg, void* field) {
    auto* v = static_cast<OptionalBool*>(field);
    if (lua_isnoneornil(L, arg)) {
        *v = OptionalBool{0, 0};
        return 0;
    }
    *v = OptionalBool{static_cast<uint8_t>(lua_toboolean(L, arg) ? 1 : 0), 1};
    return 0;
}
int push_optional_bool(lua_State* L, const void* field) {
    const auto* v = static_cast<const OptionalBool*>(field);
    if (!v->present) lua_pushnil(L);
    else lua_pushboolean(L, v->value);
    return 1;
}
void optional_settings_members(LuaClassBuilder& b) {
    b.add_member("enabled", &OptionalSettings::flag, set_optional_bool, push_optional_bool);
    static const char* const kNumberNames[4] = {"first", "second", "third", "fourth"};
    // Name i belongs to numbers[i]: "third" is i = 2, two elements past the start of the array.
    for (int32_t i = 0; i < 4; ++i)
        member_kinds::add_optional_int_b(b, static_cast<int32_t>(offsetof(OptionalSettings, numbers) + sizeof(OptionalInt32) * i),
                                         kNumberNames[i]);
}
void zero_settings(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) { *static_cast<OptionalSettings*>(object) = {}; }

}  // namespace

constinit const LuaClassSpec kOptionalSettingsSpec{.name = "OptionalSettings",
                                                   .bound = &g_optional_settings_class,
                                                   .alignment = 4,
                                                   .size_of = lua_size_of<OptionalSettings>,
                                                   .construct = zero_settings,
                                                   .value_size = sizeof(OptionalSettings),
                                                   .members = optional_settings_members,
                                                   .size_method = true};
