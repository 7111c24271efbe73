// Scripts reach rules presets through the RulesPreset class (every field a member, the
// operations methods, three static code converters) and RulesPresetHolder, a heap object that
// owns one preset.
#include <cstddef>
#include <cstring>

#include "game/bindings/rules_enums.h"
#include "game/bindings/rules_preset.h"
#include "game/bindings/setup_enums.h"
#include "game/records/match_rules_script.h"
#include "script/binding/lua_class.h"

// Connects the script runtime to rules presets, their entry lists and the object that owns one
// preset. A script call lands in a small function that takes the preset from argument 1, converts
// further arguments through the descriptor of their class, calls the C++ object and pushes what it
// answers. Field access takes another path: the member table describes fields by offset or member
// pointer, and a few have their own push or set functions. Each class spec ties these tables to
// one of the LuaBoundClass globals below, whose descriptor the conversions then use.
extern LuaBoundClass g_packed_date_class;

// These three have external linkage, unlike the rest of the code below, so other files can convert
// and push the same classes through their descriptors.
LuaBoundClass g_rules_preset_class;
LuaBoundClass g_rules_preset_holder_class;
LuaBoundClass g_config_entry_list_class;

namespace {

// Methods that act on a preset fetch it here from the script's first argument. The three code
// converters do not, as they work on a code or number alone.
RulesPreset* self(lua_State* L) { return lua_self<RulesPreset>(L, g_rules_preset_class); }

// ---- the entry list ------------------------------------------------------------------------

void entry_list_members(LuaClassBuilder& b) { b.field_readonly("count", &CountedArray3080::count); }
// No construct, destruct or methods entry is given: a script gets a list by reading a preset's
// entries member and sees only its count, which it cannot write.
const LuaClassSpec kConfigEntryListSpec{.name = "ConfigEntryList",
                                        .bound = &g_config_entry_list_class,
                                        .alignment = 4,
                                        .size_of = lua_size_of<CountedArray3080>,
                                        .members = entry_list_members};
LUA_REGISTER_CLASS(kConfigEntryListSpec);

// The whole list is converted: the script's list is copied over the field.
int set_entries(lua_State* L, int arg, void* field) {
    // The argument is converted through the list class, so the result is used as a
    // CountedArray3080 without a further check of its type.
    auto* src = static_cast<CountedArray3080*>(
        g_config_entry_list_class.descriptor.to_native(L, &g_config_entry_list_class.descriptor, arg, nullptr));
    // A null conversion leaves the field as it was. Otherwise the copy goes through assign, so the
    // field keeps its own storage and does not refer to the script's list.
    if (src) static_cast<CountedArray3080*>(field)->assign(*src);
    return 0;
}
int push_entries(lua_State* L, const void* field) {
    // The field's address is also the list's address, which is what the descriptor's push is
    // given.
    return g_config_entry_list_class.descriptor.push(L, &g_config_entry_list_class.descriptor, field);
}

int push_index_plus1(lua_State* L, const void* field) {
    int32_t v;
    // The field arrives as an untyped address, so its four bytes are copied into a local instead
    // of being read through a cast pointer.
    std::memcpy(&v, field, 4);
    // Scripts count from 1, so a stored index of 0 reads as 1, and a stored -1 reads as 0. The
    // value is widened before the addition.
    lua_pushinteger(L, static_cast<lua_Integer>(v) + 1);
    return 1;
}

// ---- methods -------------------------------------------------------------------------------

int preset_verify(lua_State* L) {
    self(L);
    return 0;
}
int preset_restamp(lua_State* L) {
    self(L)->restamp();
    return 0;
}
int preset_rules(lua_State* L) {
    // The address handed over is that of the rules inside the preset, not of a local copy. The
    // method table lists this function under two names, so a change here affects both.
    return g_match_rules_class.descriptor.push(L, &g_match_rules_class.descriptor, &self(L)->rules);
}
// Takes the receiving preset as argument 1 and the source preset as argument 2. The source is only
// read, and the script gets the boolean that assign returns.
int preset_set(lua_State* L) {
    RulesPreset* p = self(L);
    const RulesPreset* other =
        static_cast<RulesPreset*>(LuaBinding::to_native(L, &g_rules_preset_class.descriptor, 2, nullptr));
    lua_pushboolean(L, p->assign(*other));
    return 1;
}
int preset_set_rules(lua_State* L) {
    RulesPreset* p = self(L);
    const auto* rules = static_cast<MatchRules*>(LuaBinding::to_native(L, &g_match_rules_class.descriptor, 2, nullptr));
    // The new rules go through assign_rules and are not copied straight into the rules member, so
    // whatever the preset does on such a change stays in one place.
    p->assign_rules(*rules);
    return 0;
}
// Reads a rules code from the given argument. The converter writes the byte through its last
// parameter and its return value is not used; c starts at 0 so that it has a defined value
// whatever the converter does.
uint8_t code_arg(lua_State* L, int arg) {
    uint8_t c = 0;
    g_rules_code_key_enum.descriptor.to_native(L, &g_rules_code_key_enum.descriptor, arg, &c);
    return c;
}
int preset_select_code(lua_State* L) {
    RulesPreset* p = self(L);
    // The code is argument 2 because argument 1 is the preset; the converters below read theirs
    // from argument 1.
    p->select_code(code_arg(L, 2));
    return 0;
}
int preset_code_text(lua_State* L) {
    NameHandle* text = RulesPreset::code_text(code_arg(L, 1));
    // The length is passed explicitly, so a zero byte inside the text would not cut it short. Lua
    // makes its own copy here, which is why the handle can be released on the next line but not
    // before.
    lua_pushlstring(L, text->c_str(), text->length());
    name_release(text);
    return 1;
}
int preset_code_number(lua_State* L) {
    lua_pushnumber(L, RulesPreset::code_number(code_arg(L, 1)));
    return 1;
}
int preset_code_from_number(lua_State* L) {
    // A value that is neither a number nor text convertible to one raises a script error here. The
    // double is narrowed to float, so digits beyond float precision are lost before the lookup.
    const auto x = static_cast<float>(luaL_checknumber(L, 1));
    // The result is narrowed to one byte because the enum class is pushed from the address of a
    // byte, the same form code_arg reads.
    const auto code = static_cast<uint8_t>(RulesPreset::code_from_number(x));
    return g_rules_code_key_enum.descriptor.push(L, &g_rules_code_key_enum.descriptor, &code);
}

// Instance methods and converters share this table. The converters read their input from argument
// 1, so a script calls them with a dot; a colon call would put the object in that place.
const LuaMethod kPresetMethods[] = {
    {"verify", preset_verify},
    {"restamp", preset_restamp},
    {"match_rules", preset_rules},
    {"rules", preset_rules},
    {"set", preset_set},
    {"set_rules", preset_set_rules},
    {"select_code", preset_select_code},
    {"code_text", preset_code_text},
    {"code_number", preset_code_number},
    {"code_from_number", preset_code_from_number},
};

// ---- members, in registration order ---------------------------------------------------------

#define ENUM_MEMBER(name, enum_class) .add_value_field<enum_class>(#name, offsetof(RulesPreset, name))
// The macro turns the field name into both the script name and the offset, so renaming a field
// also renames what scripts see. It expands to a chained call, so nothing may end the statement
// between entries. The code and selected_index members pass nullptr as setter, leaving select_code
// as the script's way to choose a code; selected_index shows code_index plus one.
void preset_members(LuaClassBuilder& b) {
    b.add_fixed_text<32>("text_g1", offsetof(RulesPreset, text_g1))
        .add_fixed_text<32>("text_g2", offsetof(RulesPreset, text_g2))
        ENUM_MEMBER(pref_a1, g_preset_choice6_enum)
        ENUM_MEMBER(pref_a2, g_preset_choice6_enum)
        ENUM_MEMBER(pref_b1, g_preset_choice3b_enum)
        ENUM_MEMBER(pref_b2, g_preset_choice3b_enum)
        ENUM_MEMBER(pref_c1, g_preset_choice5b_enum)
        ENUM_MEMBER(pref_c2, g_preset_choice5b_enum)
        ENUM_MEMBER(pref_d1, g_preset_choice4_enum)
        ENUM_MEMBER(pref_d2, g_preset_choice4_enum)
        ENUM_MEMBER(pref_e1, g_preset_choice3c_enum)
        ENUM_MEMBER(pref_e2, g_preset_choice3c_enum)
        .field("match_seed", &RulesPreset::match_seed)
        .add_fixed_text<33, 32>("match_uid", offsetof(RulesPreset, match_uid))
        .field("id_1", &RulesPreset::id_1)
        .field("id_2", &RulesPreset::id_2)
        ENUM_MEMBER(code67_n, g_enum67_enum)
        ENUM_MEMBER(code67_s, g_enum67_enum)
        ENUM_MEMBER(choice_s, g_setting_enum_s3_enum)
        .field("value_u2", &RulesPreset::value_u2)
        .add_bool_field("flag_3", offsetof(RulesPreset, flag_3))
        .add_bool_field("flag_4", offsetof(RulesPreset, flag_4))
        .add_bool_field("flag_5", offsetof(RulesPreset, flag_5))
        ENUM_MEMBER(choice_i, g_preset_choice3a_enum)
        ENUM_MEMBER(choice_b, g_preset_choice8_enum)
        ENUM_MEMBER(choice_f, g_preset_empty_choice_enum)
        ENUM_MEMBER(choice_g, g_preset_choice2a_enum)
        ENUM_MEMBER(choice_a2, g_preset_choice14_enum)
        ENUM_MEMBER(choice_e, g_preset_choice1_enum)
        .add_member("entries", &RulesPreset::entries, set_entries, push_entries)
        ENUM_MEMBER(choice_t, g_setting_enum_t_enum)
        ENUM_MEMBER(choice_r, g_setting_enum_r_enum)
        ENUM_MEMBER(choice_c, g_setting_enum_c_enum)
        ENUM_MEMBER(choice_r2, g_fixed_text_enum)
        .field("value_u1", &RulesPreset::value_u1)
        ENUM_MEMBER(option_l, g_preset_choice5c_enum)
        ENUM_MEMBER(option_c, g_setting_enum_c2_enum)
        ENUM_MEMBER(choice_a1, g_choice_list30_enum)
        .add_bool_field("flag_1", offsetof(RulesPreset, flag_1))
        ENUM_MEMBER(option_o, g_setting_enum_o_enum)
        ENUM_MEMBER(option_s, g_setting_enum_s_enum)
        .add_bool_field("flag_2", offsetof(RulesPreset, flag_2))
        ENUM_MEMBER(choice_w, g_preset_choice2b_enum)
        .add_value_field<g_packed_date_class>("date", offsetof(RulesPreset, date))
        .add_member("code", &RulesPreset::code, nullptr, push_value_member<g_rules_code_key_enum>)
        .add_member("selected_index", &RulesPreset::code_index, nullptr, push_index_plus1);
}
#undef ENUM_MEMBER

// The binding supplies the memory, so the preset is built in place and nothing is allocated here.
void preset_construct(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) { new (object) RulesPreset(); }
// Clean-up goes through the preset's own destroy method. The memory is not freed here, since
// construct did not obtain it either.
void preset_destroy(LuaClassDescriptor*, void* object) { static_cast<RulesPreset*>(object)->destroy(); }

// Names each class that the preset's members and methods convert through. A new member of another
// bound class needs its class added here as well.
LuaBoundClass* const kPresetPrerequisites[] = {
    &g_match_rules_class,        &g_rules_code_key_enum,     &g_packed_date_class,       &g_config_entry_list_class,
    &g_enum67_enum,              &g_preset_choice6_enum,     &g_preset_choice3b_enum,    &g_preset_choice5b_enum,
    &g_preset_choice4_enum,      &g_preset_choice3c_enum,    &g_setting_enum_s3_enum,    &g_preset_choice3a_enum,
    &g_preset_choice8_enum,      &g_preset_empty_choice_enum, &g_preset_choice2a_enum,   &g_preset_choice14_enum,
    &g_preset_choice1_enum,      &g_setting_enum_t_enum,     &g_setting_enum_r_enum,     &g_setting_enum_c_enum,
    &g_fixed_text_enum,          &g_preset_choice5c_enum,    &g_setting_enum_c2_enum,    &g_choice_list30_enum,
    &g_setting_enum_o_enum,      &g_setting_enum_s_enum,     &g_preset_choice2b_enum};

const LuaClassSpec kRulesPresetSpec{.name = "RulesPreset",
                                    .bound = &g_rules_preset_class,
                                    .alignment = 4,
                                    .size_of = lua_size_of<RulesPreset>,
                                    .construct = preset_construct,
                                    .destruct = preset_destroy,
                                    .methods = kPresetMethods,
                                    .members = preset_members,
                                    .prerequisites = kPresetPrerequisites};
LUA_REGISTER_CLASS(kRulesPresetSpec);

// ---- the holder ----------------------------------------------------------------------------

// The member's field is the holder itself (its preset follows the class identity).
int push_held_preset(lua_State* L, const void* field) {
    const RulesPreset* p = &static_cast<const RulesPresetHolder*>(field)->preset;
    // The pointer leads into the holder, so the preset lives no longer than the holder does.
    return g_rules_preset_class.descriptor.push(L, &g_rules_preset_class.descriptor, p);
}
// Offset 0 makes the push function receive the start of the holder, and that function then steps
// to the preset itself. Giving the preset's offset here would apply it twice.
void holder_members(LuaClassBuilder& b) { b.add_member("preset", 0, nullptr, push_held_preset); }

void holder_construct(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    // The clearing has to come before the constructor; done afterwards it would wipe the values
    // the constructor sets.
    std::memset(object, 0, sizeof(RulesPresetHolder));
    new (object) RulesPresetHolder();
}

LuaBoundClass* const kHolderPrerequisites[] = {&g_rules_preset_class};
// Unlike the preset, the holder is aligned to 8 and is ended by the generic destructor helper.
const LuaClassSpec kRulesPresetHolderSpec{.name = "RulesPresetHolder",
                                          .bound = &g_rules_preset_holder_class,
                                          .alignment = 8,
                                          .size_of = lua_size_of<RulesPresetHolder>,
                                          .construct = holder_construct,
                                          .destruct = lua_destruct<RulesPresetHolder>,
                                          .members = holder_members,
                                          .prerequisites = kHolderPrerequisites};
LUA_REGISTER_CLASS(kRulesPresetHolderSpec);

}  // namespace
