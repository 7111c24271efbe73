// The field setting's script class with its two enumerations (the batting hand it suits and the
// ten field categories it serves), and the script entry that fills the three position-class sets
// the field choice and the settings' counts read.
#include <bit>
#include <cstring>

#include "game/ai/pair_stats/pair_values_script.h"
#include "game/bindings/rules_enums.h"

LuaBoundClass g_batting_hand_enum;
LuaBoundClass g_field_setting_class;
LuaBoundClass g_field_category_enum;

namespace {

constexpr int32_t kSlots = 9;
constexpr int32_t kMaxNameLength = FieldSetting::kNameBytes - 1;
static_assert(kMaxNameLength == 24);

void push_code(lua_State* L, int32_t code) { LuaBinding::push_enum_value(L, &g_position_code_enum.descriptor, code); }
int32_t code_arg(lua_State* L, int arg) {
    return enum_or_int_arg(L, arg, g_position_code_enum, 65, "position code 0 to 64 expected");
}

// A tag: a FieldCategory value or an integer, used modulo 32.
uint32_t tag_arg(lua_State* L, int arg) {
    // Any 64-bit integer, modulo 32; NaN and what no 64-bit integer holds are refused.
    if (lua_type(L, arg) == LUA_TNUMBER) return static_cast<uint32_t>(static_cast<uint64_t>(lua_check_integer(L, arg))) & 31u;
    return *static_cast<const uint8_t*>(LuaBinding::to_native(L, &g_field_category_enum.descriptor, arg, nullptr)) & 31u;
}

FieldSetting* self(lua_State* L) { return lua_self<FieldSetting>(L, g_field_setting_class); }

int copy_from(lua_State* L) {
    FieldSetting* s = self(L);
    const auto* other = static_cast<const FieldSetting*>(LuaBinding::to_native(L, &g_field_setting_class.descriptor, 2, nullptr));
    if (other != s) *s = *other;
    return 0;
}

int has_tag(lua_State* L) {
    FieldSetting* s = self(L);
    lua_pushboolean(L, (s->categories >> tag_arg(L, 2)) & 1u);
    return 1;
}
int add_tag(lua_State* L) {
    FieldSetting* s = self(L);
    s->categories |= 1u << tag_arg(L, 2);
    return 0;
}
int remove_tag(lua_State* L) {
    FieldSetting* s = self(L);
    s->categories &= ~(1u << tag_arg(L, 2));
    return 0;
}
int tag_count(lua_State* L) {
    lua_pushinteger(L, std::popcount(self(L)->categories));
    return 1;
}
// The lowest tag; 0 when there is none (tag_count tells the two apart).
int first_tag(lua_State* L) {
    const uint32_t tags = self(L)->categories;
    return LuaBinding::push_enum_value(L, &g_field_category_enum.descriptor, tags ? std::countr_zero(tags) : 0);
}
int set_only_tag(lua_State* L) {
    FieldSetting* s = self(L);
    s->categories = 1u << tag_arg(L, 2);
    return 0;
}

// Positions 1-9: storing elsewhere changes nothing, looking up elsewhere gives nil.
int store(lua_State* L) {
    FieldSetting* s = self(L);
    const lua_Integer position = luaL_checkinteger(L, 2);
    const int32_t code = code_arg(L, 3);
    if (position >= 1 && position <= kSlots) s->positions[position - 1] = static_cast<uint8_t>(code);
    return 0;
}
int lookup(lua_State* L) {
    FieldSetting* s = self(L);
    const lua_Integer position = luaL_checkinteger(L, 2);
    if (position < 1 || position > kSlots) {
        lua_pushnil(L);
        return 1;
    }
    push_code(L, s->positions[position - 1]);
    return 1;
}
// 1-based position of the first slot holding the code, -1 when none.
int32_t first_slot_of(const FieldSetting& s, int32_t code) {
    for (int32_t i = 0; i < kSlots; ++i)
        if (s.positions[i] == code) return i;
    return -1;
}
int contains(lua_State* L) {
    FieldSetting* s = self(L);
    lua_pushboolean(L, first_slot_of(*s, code_arg(L, 2)) >= 0);
    return 1;
}
int index_of(lua_State* L) {
    FieldSetting* s = self(L);
    const int32_t i = first_slot_of(*s, code_arg(L, 2));
    if (i < 0) {
        lua_pushnil(L);
    } else {
        lua_pushinteger(L, i + 1);
    }
    return 1;
}

// Slots whose code lies in the second, the third and the first class set (codes of 64 and above
// lie in none).
int count_in_sets(lua_State* L) {
    FieldSetting* s = self(L);
    static constexpr int kOrder[3] = {1, 2, 0};
    for (int set : kOrder) {
        lua_Integer n = 0;
        for (uint8_t code : s->positions)
            if (code < 64 && ((g_position_class_masks[set] >> code) & 1u)) ++n;
        lua_pushinteger(L, n);
    }
    return 3;
}

// for i, code in setting:slots() do ... end
int slot_step(lua_State* L) {
    FieldSetting* s = self(L);
    const lua_Integer i = luaL_checkinteger(L, 2);
    if (i < 0 || i >= kSlots) {
        lua_pushnil(L);
        return 1;
    }
    lua_pushinteger(L, i + 1);
    push_code(L, s->positions[i]);
    return 2;
}
int slots(lua_State* L) {
    self(L);
    return lua_index_iteration(L, slot_step);
}
int slot_list(lua_State* L) {
    FieldSetting* s = self(L);
    lua_createtable(L, kSlots, 0);
    for (int32_t i = 0; i < kSlots; ++i) {
        push_code(L, s->positions[i]);
        lua_rawseti(L, -2, i + 1);
    }
    return 1;
}

// A one-byte member of an enumeration: the enumeration's value or an integer below `limit`.
template <LuaBoundClass& E, int32_t Limit>
int set_choice(lua_State* L, int arg, void* field) {
    *static_cast<uint8_t*>(field) = static_cast<uint8_t>(enum_or_int_arg(L, arg, E, Limit, "enumeration value expected"));
    return 0;
}
template <LuaBoundClass& E>
int push_choice(lua_State* L, const void* field) {
    return LuaBinding::push_enum_value(L, &E.descriptor, *static_cast<const uint8_t*>(field));
}

void construct_setting(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    static_cast<FieldSetting*>(object)->set_default();
}
void setting_members(LuaClassBuilder& b) {
    b.add_fixed_text<FieldSetting::kNameBytes, kMaxNameLength>("name", offsetof(FieldSetting, name))
        .add_member("band", &FieldSetting::hand, set_choice<g_batting_hand_enum, 2>,
                    push_choice<g_batting_hand_enum>)
        .add_member("mode", &FieldSetting::kind, set_choice<g_preset_choice5a_enum, 5>,
                    push_choice<g_preset_choice5a_enum>)
        .add_bool_field("option_a", offsetof(FieldSetting, spare))
        .add_bool_field("option_b", offsetof(FieldSetting, enabled));
}

// Registered in the order the class is built: the hand enumeration, the class, the categories.
const LuaEnumValue kHands[] = {{"Hand0", 0}, {"Hand1", 1}};
// The enumerations go by the names the preset's own definition gives them (Enum2A, Enum10); the
// names of what they mean in a field setting stay as second names.
const LuaClassSpec kHandSpec{.name = "Enum2A", .bound = &g_batting_hand_enum, .storage = kLuaStorageEnum,
                             .alignment = 1, .to_native = value1_to_native, .push = value1_push,
                             .enum_values = kHands, .enum_default = &kHands[0]};
LUA_REGISTER_CLASS(kHandSpec);
const LuaClassSpec kHandAlias{.name = "BattingHand", .bound = &g_batting_hand_enum, .shared = true};
LUA_REGISTER_CLASS(kHandAlias);

const LuaMethod kSettingMethods[] = {{"copy", copy_from},
                                     {"has_tag", has_tag},
                                     {"add_tag", add_tag},
                                     {"remove_tag", remove_tag},
                                     {"tag_count", tag_count},
                                     {"first_tag", first_tag},
                                     {"set_only_tag", set_only_tag},
                                     {"store", store},
                                     {"lookup", lookup},
                                     {"contains", contains},
                                     {"index_of", index_of},
                                     {"set", copy_from},
                                     {"count_in_sets", count_in_sets},
                                     {"slots", slots}};
const LuaProperty kSettingProperties[] = {{"slot_list", slot_list, nullptr}};
const LuaConstant kSettingConstants[] = {{"max_name_length", kMaxNameLength}};
LuaBoundClass* const kSettingPrerequisites[] = {&g_batting_hand_enum, &g_field_category_enum, &g_position_code_enum,
                                                &g_preset_choice5a_enum};
// An owned object: a library record is pushed as a reference, so scripts edit it in place.
const LuaClassSpec kSettingSpec{.name = "SlotPreset",
                                .bound = &g_field_setting_class,
                                .storage = kLuaStorageObject,
                                .alignment = 4,
                                .size_of = lua_size_of<FieldSetting>,
                                .construct = construct_setting,
                                .trivial = true,
                                .methods = kSettingMethods,
                                .properties = kSettingProperties,
                                .members = setting_members,
                                .prerequisites = kSettingPrerequisites,
                                .constants = kSettingConstants};
LUA_REGISTER_CLASS(kSettingSpec);
// The name the pair statistics' scripts knew the class by stays as a second name.
const LuaClassSpec kSettingAlias{.name = "FieldSetting", .bound = &g_field_setting_class, .shared = true};
LUA_REGISTER_CLASS(kSettingAlias);

const LuaEnumValue kCategories[] = {{"Category0", 0}, {"Category1", 1}, {"Category2", 2}, {"Category3", 3},
                                    {"Category4", 4}, {"Category5", 5}, {"Category6", 6}, {"Category7", 7},
                                    {"Category8", 8}, {"Category9", 9}};
const LuaClassSpec kCategorySpec{.name = "Enum10", .bound = &g_field_category_enum, .storage = kLuaStorageEnum,
                                 .alignment = 1, .to_native = value1_to_native, .push = value1_push,
                                 .enum_values = kCategories, .enum_default = &kCategories[0]};
LUA_REGISTER_CLASS(kCategorySpec);
const LuaClassSpec kCategoryAlias{.name = "FieldCategory", .bound = &g_field_category_enum, .shared = true};
LUA_REGISTER_CLASS(kCategoryAlias);

// ---- the position classes -----------------------------------------------------------------------

// Fills the three class sets from named sub-tables of the table at argument 1: each set is
// cleared, then code i (0-63) is in it when the sub-table holds a true value under the code's
// PositionCode value, or else under the integer i. A missing sub-table leaves its set empty.
int apply_class_sets(lua_State* L) {
    luaL_checktype(L, 1, LUA_TTABLE);
    static const char* const kNames[3] = {"class0", "class1", "class2"};
    uint64_t masks[3] = {0, 0, 0};
    for (int c = 0; c < 3; ++c) {
        lua_getfield(L, 1, kNames[c]);
        if (lua_isnil(L, -1)) {
            lua_pop(L, 1);
            continue;
        }
        if (!lua_istable(L, -1)) luaL_error(L, "%s: a table of position codes expected", kNames[c]);
        const int set = lua_gettop(L);
        for (int code = 0; code < 64; ++code) {
            push_code(L, code);
            lua_gettable(L, set);
            if (lua_isnil(L, -1)) {
                lua_pop(L, 1);
                lua_rawgeti(L, set, code);
            }
            if (lua_toboolean(L, -1)) masks[c] |= 1ull << code;
            lua_pop(L, 1);
        }
        lua_pop(L, 1);
    }
    std::memcpy(g_position_class_masks, masks, sizeof masks);
    return 0;
}

const LuaMethod kClassSetFunctions[] = {{"init", apply_class_sets}};
const LuaClassSpec kClassSetSpec{.name = "Enum65SetConfig", .bound = nullptr, .module = "Enum65SetConfig",
                                 .module_functions = kClassSetFunctions};
LUA_REGISTER_CLASS(kClassSetSpec);

const LuaMethod kPositionFunctions[] = {{"set_classes", apply_class_sets}};
const LuaClassSpec kPositionsSpec{.name = "FieldPositions", .bound = nullptr, .module = "FieldPositions",
                                  .module_functions = kPositionFunctions};
LUA_REGISTER_CLASS(kPositionsSpec);

}  // namespace
