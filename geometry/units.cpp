// Unit conversions for the interface (Units library) and the SettingTriple script object.
#include <cstdio>
#include <cstring>

#include "script/binding/lua_class.h"
#include "script/binding/name_handle.h"

LuaBoundClass g_setting_triple_class;

namespace {

constexpr float kCmToInches = 1.0f / 2.54f;
constexpr float kKgToPounds = 2.20462262f;
constexpr float kKmToMiles = 0.621371192f;
constexpr const char* kSuffixA = "cm";
constexpr const char* kSuffixB = "kg";
constexpr size_t kUnitTextCapacity = 261;

uint16_t check_u16(lua_State* L, int arg) { return static_cast<uint16_t>(static_cast<uint64_t>(luaL_checkinteger(L, arg))); }
float check_float(lua_State* L, int arg) { return static_cast<float>(luaL_checknumber(L, arg)); }

// The text goes through the string pool, as every engine-made text does, and out as a string.
int push_text(lua_State* L, const char* text) {
    NameHandle* name = StringPool::instance().intern(text);
    lua_pushlstring(L, name->c_str(), name->length());
    name_release(name);
    return 1;
}

int cm_to_inches(lua_State* L) {
    lua_pushnumber(L, check_float(L, 1) * kCmToInches);
    return 1;
}
int kg_to_pounds(lua_State* L) {
    lua_pushnumber(L, check_float(L, 1) * kKgToPounds);
    return 1;
}
int celsius_to_fahrenheit(lua_State* L) {
    lua_pushnumber(L, check_float(L, 1) * 1.8f + 32.0f);
    return 1;
}
int km_to_miles(lua_State* L) {
    lua_pushnumber(L, check_float(L, 1) * kKmToMiles);
    return 1;
}
int with_suffix(lua_State* L, const char* suffix) {
    char text[kUnitTextCapacity];
    std::snprintf(text, sizeof text, "%u %s", static_cast<unsigned>(check_u16(L, 1)), suffix);
    return push_text(L, text);
}
int format_with_suffix_a(lua_State* L) { return with_suffix(L, kSuffixA); }
int format_with_suffix_b(lua_State* L) { return with_suffix(L, kSuffixB); }
int format_feet_inches(lua_State* L) {
    const uint16_t v = static_cast<uint16_t>(static_cast<float>(check_u16(L, 1)) * kCmToInches + 0.5f);
    char text[kUnitTextCapacity];
    std::snprintf(text, sizeof text, "%u' %u\"", static_cast<unsigned>(v / 12), static_cast<unsigned>(v % 12));
    return push_text(L, text);
}
int format_stones_pounds(lua_State* L) {
    const uint16_t v = static_cast<uint16_t>(static_cast<float>(check_u16(L, 1)) * kKgToPounds + 0.5f);
    char text[kUnitTextCapacity];
    std::snprintf(text, sizeof text, "%u st %u lb", static_cast<unsigned>(v / 14), static_cast<unsigned>(v % 14));
    return push_text(L, text);
}

const LuaMethod kUnitFunctions[] = {{"cm_to_inches", cm_to_inches},
                                    {"kg_to_pounds", kg_to_pounds},
                                    {"celsius_to_fahrenheit", celsius_to_fahrenheit},
                                    {"km_to_miles", km_to_miles},
                                    {"format_with_suffix_a", format_with_suffix_a},
                                    {"format_with_suffix_b", format_with_suffix_b},
                                    {"format_feet_inches", format_feet_inches},
                                    {"format_stones_pounds", format_stones_pounds}};
const LuaClassSpec kUnitLibrarySpec{.name = "Units", .bound = nullptr, .module = "Units",
                                    .module_functions = kUnitFunctions};
LUA_REGISTER_CLASS(kUnitLibrarySpec);

// ---------------------------------------------------------------------------------------------

struct alignas(16) SettingTriple {
    uint8_t enabled;
    int32_t count;
    float amount;
};
static_assert(sizeof(SettingTriple) == 16 && offsetof(SettingTriple, count) == 4 && offsetof(SettingTriple, amount) == 8);

SettingTriple* triple_arg(lua_State* L) { return lua_self<SettingTriple>(L, g_setting_triple_class); }

void construct_nothing(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    std::memset(object, 0, sizeof(SettingTriple));
}
int triple_size(lua_State* L) {
    lua_pushinteger(L, static_cast<lua_Integer>(sizeof(SettingTriple)));
    return 1;
}
int triple_set(lua_State* L) {
    SettingTriple* t = triple_arg(L);
    const int32_t count = lua_check_int32(L, 3);
    const float amount = check_float(L, 4);
    // The flag is written as a 4-byte 0 or 1 over the flag and its padding.
    const uint32_t flag = lua_toboolean(L, 2) ? 1u : 0u;
    std::memcpy(&t->enabled, &flag, sizeof flag);
    t->count = count;
    t->amount = amount;
    return 0;
}
int triple_set_enabled(lua_State* L) {
    triple_arg(L)->enabled = lua_toboolean(L, 2) ? 1 : 0;
    return 0;
}
int triple_set_count(lua_State* L) {
    SettingTriple* t = triple_arg(L);
    t->count = lua_check_int32(L, 2);
    return 0;
}
int triple_set_amount(lua_State* L) {
    SettingTriple* t = triple_arg(L);
    t->amount = check_float(L, 2);
    return 0;
}
void triple_members(LuaClassBuilder& b) {
    b.add_bool_field_readonly("enabled", 0).add_int32_field_readonly("count", 4).add_float_field_readonly("amount", 8);
}
const LuaMethod kTripleMethods[] = {{"size", triple_size},
                                    {"set", lua_writes<triple_set>},
                                    {"set_enabled", lua_writes<triple_set_enabled>},
                                    {"set_count", lua_writes<triple_set_count>},
                                    {"set_amount", lua_writes<triple_set_amount>}};
const LuaClassSpec kTripleSpec{.name = "SettingTriple",
                               .bound = &g_setting_triple_class,
                               .storage = kLuaStorageObject,
                               .alignment = 16,
                               .size_of = lua_size_of<SettingTriple>,
                               .construct = construct_nothing,
                               .trivial = true,
                               .methods = kTripleMethods,
                               .members = triple_members};
LUA_REGISTER_CLASS(kTripleSpec);

}  // namespace
