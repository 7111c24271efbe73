// The skill-table script library, the SkillDefinition class and the three skill-class
// enumerations.
#include <cstring>

#include "game/data/defs/script_args.h"
#include "game/data/defs/skill_table.h"
#include "game/data/tags/data_script.h"

// Exposes the global skill table to Lua as the SkillTable module, with read access to its
// definitions. The library functions check their arguments, call the table and push the result as
// a definition, an enumeration value or an array. Fixed-size fields go through their own push
// functions, while the arrays inside a definition are reached through methods that check the
// indices. The specs at the end tie these functions to the class objects and register them.
extern LuaBoundClass g_player_skills_class;

LuaBoundClass g_skill_definition_class;
LuaBoundClass g_skill_class_a_enum;
LuaBoundClass g_skill_class_b_enum;
LuaBoundClass g_skill_class_c_enum;

namespace {

// Hands over the address of the table's own entry, so the descriptor's push works on the live
// record.
int push_definition(lua_State* L, const SkillDefinition& d) {
    return g_skill_definition_class.descriptor.push(L, &g_skill_definition_class.descriptor, &d);
}
const SkillDefinition* definition_self(lua_State* L) {
    return lua_self<SkillDefinition>(L, g_skill_definition_class);
}

int load(lua_State* L) {
    g_skill_table.load(check_device_map(L, 1));
    return 0;
}
int get(lua_State* L) {
    // The narrowing to a byte wraps before the lookup: 300 becomes 44 and gives entry 44, while -1
    // becomes 255, which is past the table and gives entry 0.
    const int32_t id = static_cast<int32_t>(static_cast<uint8_t>(luaL_checkinteger(L, 1)));
    return push_definition(L, g_skill_table.entry(id));
}
int all(lua_State* L) {
    lua_createtable(L, SkillTable::kEntries, 0);
    for (int32_t i = 0; i < SkillTable::kEntries; ++i) {
        push_definition(L, g_skill_table.entries[i]);
        // Lua arrays start at 1, so the entry for id 0 lands at index 1 and the one for id 73 at
        // index 74.
        lua_rawseti(L, -2, i + 1);
    }
    return 1;
}
int effect(lua_State* L) {
    LuaBinding::to_native(L, &g_player_skills_class.descriptor, 1, nullptr);
    // The limit 71 is exclusive, so the value that class_c uses for none is refused here.
    const int32_t c = check_enum_arg(L, 2, g_skill_class_c_enum, 71, "skill class out of range (0 to 70)");
    return LuaBinding::push_enum_value(L, &g_skill_class_a_enum.descriptor, SkillTable::effect_of(c));
}
int pick_level(lua_State* L) {
    const int32_t kind = check_player_kind_arg(L, 1);
    const int32_t n = lua_check_position(L, 2);
    // Positions 0 to 3 match the four named SkillClassB values. The table's 4, for a value at or
    // above the sum of the weights, is the number class_b uses for none.
    return LuaBinding::push_enum_value(L, &g_skill_class_b_enum.descriptor, g_skill_table.pick_level(kind, n));
}

int extra(lua_State* L) {
    const SkillDefinition* d = definition_self(L);
    // The index is 0-based, unlike Lua positions, and the check keeps it inside the six extras,
    // since the accessor itself does not test it.
    lua_pushinteger(L, d->extra(check_int_range(L, 2, 0, 5, "extra index out of range (0 to 5)")));
    return 1;
}
int level_value(lua_State* L) {
    const SkillDefinition* d = definition_self(L);
    // Level and rating are both 0-based, and both must be checked before the lookup, which indexes
    // a 5 by 39 array directly.
    const int32_t level = check_int_range(L, 2, 0, 4, "level out of range (0 to 4)");
    lua_pushinteger(L, d->level_value(level, check_rating_arg(L, 3)));
    return 1;
}

int push_name20(lua_State* L, const void* field) {
    const char* s = static_cast<const char*>(field);
    // The length is bounded at 20 because a name that fills its field has no terminating zero.
    lua_pushlstring(L, s, strnlen(s, SkillDefinition::kNameBytes));
    return 1;
}
int push_int8(lua_State* L, const void* field) {
    // Read as a signed byte, so a stored 0xFF reaches the script as -1, not 255.
    lua_pushinteger(L, *static_cast<const int8_t*>(field));
    return 1;
}
// The extras and level arrays are not listed as members; scripts reach them through the extra and
// level_value methods, which carry the range checks.
void members(LuaClassBuilder& b) {
    b.field_readonly("id", &SkillDefinition::id)
        .add_value_field_readonly<g_skill_class_a_enum>("class_a", offsetof(SkillDefinition, class_a))
        .add_value_field_readonly<g_skill_class_b_enum>("class_b", offsetof(SkillDefinition, class_b))
        .add_value_field_readonly<g_skill_class_c_enum>("class_c", offsetof(SkillDefinition, class_c))
        .add_member("name", &SkillDefinition::name, nullptr, push_name20)
        .add_member("alt_name", &SkillDefinition::alt_name, nullptr, push_name20)
        .add_member("bias", &SkillDefinition::bias, nullptr, push_int8);
}
// A definition built by a script starts with its classes at none. Plain zeroing would make it
// Technique, Basic and Class00.
void construct_definition(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    static_cast<SkillDefinition*>(object)->init_default();
}
void init_definition(uintptr_t, void* object) { static_cast<SkillDefinition*>(object)->init_default(); }

// The none values 3, 4 and 71 have no entry in these three lists.
const LuaEnumValue kClassA[] = {{"Technique", 0}, {"Temperament", 1}, {"Fitness", 2}};
const LuaEnumValue kClassB[] = {{"Basic", 0}, {"Advanced", 1}, {"Expert", 2}, {"Elite", 3}};
const LuaEnumValue kClassC[] = {
    {"Class00", 0}, {"Class01", 1}, {"Class02", 2}, {"Class03", 3}, {"Class04", 4}, {"Class05", 5},
    {"Class06", 6}, {"Class07", 7}, {"Class08", 8}, {"Class09", 9}, {"Class10", 10}, {"Class11", 11},
    {"Class12", 12}, {"Class13", 13}, {"Class14", 14}, {"Class15", 15}, {"Class16", 16}, {"Class17", 17},
    {"Class18", 18}, {"Class19", 19}, {"Class20", 20}, {"Class21", 21}, {"Class22", 22}, {"Class23", 23},
    {"Class24", 24}, {"Class25", 25}, {"Class26", 26}, {"Class27", 27}, {"Class28", 28}, {"Class29", 29},
    {"Class30", 30}, {"Class31", 31}, {"Class32", 32}, {"Class33", 33}, {"Class34", 34}, {"Class35", 35},
    {"Class36", 36}, {"Class37", 37}, {"Class38", 38}, {"Class39", 39}, {"Class40", 40}, {"Class41", 41},
    {"Class42", 42}, {"Class43", 43}, {"Class44", 44}, {"Class45", 45}, {"Class46", 46}, {"Class47", 47},
    {"Class48", 48}, {"Class49", 49}, {"Class50", 50}, {"Class51", 51}, {"Class52", 52}, {"Class53", 53},
    {"Class54", 54}, {"Class55", 55}, {"Class56", 56}, {"Class57", 57}, {"Class58", 58}, {"Class59", 59},
    {"Class60", 60}, {"Class61", 61}, {"Class62", 62}, {"Class63", 63}, {"Class64", 64}, {"Class65", 65},
    {"Class66", 66}, {"Class67", 67}, {"Class68", 68}, {"Class69", 69}, {"Class70", 70}
};
// Keeps the list in step with the limit of 71 that effect checks its argument against.
static_assert(sizeof(kClassC) / sizeof(kClassC[0]) == 71);

// The enumeration's default is its first value, Technique, which differs from the none that
// init_default stores in a definition's class_a.
const LuaClassSpec kClassASpec{.name = "SkillClassA", .bound = &g_skill_class_a_enum, .storage = kLuaStorageEnum,
                               .alignment = 1, .enum_values = kClassA, .enum_default = &kClassA[0]};
const LuaClassSpec kClassBSpec{.name = "SkillClassB", .bound = &g_skill_class_b_enum, .storage = kLuaStorageEnum,
                               .alignment = 1, .enum_values = kClassB, .enum_default = &kClassB[0]};
const LuaClassSpec kClassCSpec{.name = "SkillClassC", .bound = &g_skill_class_c_enum, .storage = kLuaStorageEnum,
                               .alignment = 1, .enum_values = kClassC, .enum_default = &kClassC[0]};

const LuaMethod kDefinitionMethods[] = {{"extra", extra}, {"level_value", level_value}};
const LuaMethod kLibrary[] = {{"load", load}, {"get", get}, {"all", all}, {"effect", effect}, {"pick_level", pick_level}};
// Id 0 is also the entry that lookups fall back to when an id is outside the table.
const LuaConstant kLibraryConstants[] = {{"NO_SKILL", 0}};
// The classes the library and its methods rely on: the skill enumerations for fields and results,
// the rating and player kind enumerations for arguments, and the player skills class for the first
// argument of effect.
LuaBoundClass* const kPrerequisites[] = {&g_skill_class_a_enum, &g_skill_class_b_enum, &g_skill_class_c_enum,
                                         &g_rating_index_enum, &g_player_kind_enum, &g_player_skills_class};

const LuaClassSpec kSkillDefinitionSpec = lua_value_class<SkillDefinition>(
    {.name = "SkillDefinition",
     .bound = &g_skill_definition_class,
     .alignment = 1,
     .construct = construct_definition,
     .init_default = init_definition,
     .methods = kDefinitionMethods,
     .members = members,
     .module = "SkillTable",
     .module_functions = kLibrary,
     .module_constants = kLibraryConstants,
     .prerequisites = kPrerequisites});

LUA_REGISTER_CLASS(kClassASpec);
LUA_REGISTER_CLASS(kClassBSpec);
LUA_REGISTER_CLASS(kClassCSpec);
LUA_REGISTER_CLASS(kSkillDefinitionSpec);

}  // namespace
