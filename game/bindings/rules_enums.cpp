// The enumerations of the match settings. Values are 0 to count - 1 in ascending order; where the
// default is not the first value it is set explicitly before the table is closed.
#include "game/bindings/rules_enums.h"

#include "game/bindings/enum_tables.h"

// Builds the enumeration classes that scripts use for match settings and registers them. Each
// class has a bound object here, a constant spec that points to it and a registration line that
// takes the spec. Nearly all specs come from choice_enum, which cuts a prefix out of one shared
// table of 30 values, so a change to that table reaches them all. The bound objects stand first
// because initialisation within a file runs in order and the registrations write to them.
LuaBoundClass g_choice_list30_enum;
LuaBoundClass g_fixed_text_enum;
LuaBoundClass g_preset_choice5a_enum;
LuaBoundClass g_preset_choice1_enum;
LuaBoundClass g_preset_choice3a_enum;
LuaBoundClass g_preset_choice14_enum;
LuaBoundClass g_preset_choice8_enum;
LuaBoundClass g_preset_empty_choice_enum;
LuaBoundClass g_preset_choice2a_enum;
LuaBoundClass g_preset_choice6_enum;
LuaBoundClass g_preset_choice4_enum;
LuaBoundClass g_preset_choice3b_enum;
LuaBoundClass g_preset_choice5b_enum;
LuaBoundClass g_preset_choice5c_enum;
LuaBoundClass g_preset_choice3c_enum;
LuaBoundClass g_preset_choice2b_enum;
// This one and the three quad choices are bound with four-byte conversions; the others in this
// file use one byte.
LuaBoundClass g_choice_list16_enum;
LuaBoundClass g_quad_choice_a_enum;
LuaBoundClass g_quad_choice_b_enum;
LuaBoundClass g_quad_choice_c_enum;
LuaBoundClass g_setting_enum_c2_enum;
LuaBoundClass g_setting_enum_s3_enum;
LuaBoundClass g_setting_enum_t_enum;
LuaBoundClass g_setting_enum_r_enum;
LuaBoundClass g_setting_enum_c_enum;
LuaBoundClass g_setting_enum_o_enum;
LuaBoundClass g_setting_enum_s_enum;

namespace {

// The name arrays are template arguments of the value tables below, so they have to be
// compile-time constants declared ahead of them.
constexpr EnumNameArray<30> kNames30 = make_enum_names<30>("Choice");
constexpr EnumNameArray<16> kNames16 = make_enum_names<16>("Choice");
// The specs keep a span into this table and a pointer to the default entry instead of copies, so
// it needs static storage.
constexpr auto kValues30 = make_enum_values<30, kNames30>();
// Used by ChoiceList16 alone, whose spec is written out by hand because choice_enum always takes
// its values from the 30-value table.
constexpr auto kValues16 = make_enum_values<16, kNames16>();

int fixed_text(lua_State* L) {
    uint8_t v = 0;
    // Writes through a bare pointer, so v has to match the class's width: one byte, as its spec
    // names value1_to_native.
    g_fixed_text_enum.descriptor.to_native(L, &g_fixed_text_enum.descriptor, 1, &v);
    lua_pushstring(L, kFixedEnumText);
    return 1;
}
// FixedTextEnum has no value list; its spec supplies this method table instead.
const LuaMethod kFixedTextMethods[] = {{"text", fixed_text}};

// One enumeration of `count` values (a prefix of the 30 names), one or four bytes wide; a
// default index below 0 leaves the default to the first value (none for an empty enumeration).
constexpr LuaClassSpec choice_enum(const char* name, LuaBoundClass* bound, int32_t count, int32_t default_index,
                                   int32_t width = 1) {
    // A width of 1 selects the one-byte converters and any other width the four-byte ones, so pass
    // only 1 or 4. Nothing here checks the numbers: count must lie in 0 to 30 and default_index
    // below count. For example, count 6 with default 3 spans the first six entries, values 0 to 5,
    // and points the default at the entry for 3.
    return LuaClassSpec{.name = name,
                        .bound = bound,
                        .storage = kLuaStorageEnum,
                        .alignment = width,
                        .to_native = width == 1 ? value1_to_native : value4_to_native,
                        .push = width == 1 ? value1_push : value4_push,
                        .enum_values = std::span<const LuaEnumValue>(kValues30.data(), static_cast<size_t>(count)),
                        .enum_default = default_index >= 0 ? &kValues30[static_cast<size_t>(default_index)] : nullptr};
}

const LuaClassSpec kChoiceList30Spec = choice_enum("ChoiceList30", &g_choice_list30_enum, 30, -1);
LUA_REGISTER_CLASS(kChoiceList30Spec);

// The fifteen preset enumerations, in their registration order.
const LuaClassSpec kFixedTextSpec{.name = "FixedTextEnum",
                                  .bound = &g_fixed_text_enum,
                                  .storage = kLuaStorageEnum,
                                  .alignment = 1,
                                  .to_native = value1_to_native,
                                  .push = value1_push,
                                  .methods = kFixedTextMethods};
const LuaClassSpec kChoice5ASpec = choice_enum("PresetChoice5A", &g_preset_choice5a_enum, 5, -1);
const LuaClassSpec kChoice1Spec = choice_enum("PresetChoice1", &g_preset_choice1_enum, 1, -1);
const LuaClassSpec kChoice3ASpec = choice_enum("PresetChoice3A", &g_preset_choice3a_enum, 3, -1);
const LuaClassSpec kChoice14Spec = choice_enum("PresetChoice14", &g_preset_choice14_enum, 14, -1);
// Index 0 is not the same as -1: it stores a pointer to the first entry, where -1 stores null and
// leaves the choice to the binding.
const LuaClassSpec kChoice8Spec = choice_enum("PresetChoice8", &g_preset_choice8_enum, 8, 0);
// An empty span with a null default. An index of 0 or more would name a default that the
// enumeration does not contain.
const LuaClassSpec kEmptyChoiceSpec = choice_enum("PresetEmptyChoice", &g_preset_empty_choice_enum, 0, -1);
const LuaClassSpec kChoice2ASpec = choice_enum("PresetChoice2A", &g_preset_choice2a_enum, 2, -1);
const LuaClassSpec kChoice6Spec = choice_enum("PresetChoice6", &g_preset_choice6_enum, 6, 3);
// Values 0 to 3 with 2 as the default, the third entry.
const LuaClassSpec kChoice4Spec = choice_enum("PresetChoice4", &g_preset_choice4_enum, 4, 2);
const LuaClassSpec kChoice3BSpec = choice_enum("PresetChoice3B", &g_preset_choice3b_enum, 3, 0);
const LuaClassSpec kChoice5BSpec = choice_enum("PresetChoice5B", &g_preset_choice5b_enum, 5, 0);
const LuaClassSpec kChoice5CSpec = choice_enum("PresetChoice5C", &g_preset_choice5c_enum, 5, -1);
// The middle one of the values 0, 1 and 2 is the default.
const LuaClassSpec kChoice3CSpec = choice_enum("PresetChoice3C", &g_preset_choice3c_enum, 3, 1);
const LuaClassSpec kChoice2BSpec = choice_enum("PresetChoice2B", &g_preset_choice2b_enum, 2, -1);
// Registration follows the order of these lines, so moving or inserting one shifts the classes
// after it. Each spec is defined above its line because the registration reads it.
LUA_REGISTER_CLASS(kFixedTextSpec);
LUA_REGISTER_CLASS(kChoice5ASpec);
LUA_REGISTER_CLASS(kChoice1Spec);
LUA_REGISTER_CLASS(kChoice3ASpec);
LUA_REGISTER_CLASS(kChoice14Spec);
LUA_REGISTER_CLASS(kChoice8Spec);
LUA_REGISTER_CLASS(kEmptyChoiceSpec);
LUA_REGISTER_CLASS(kChoice2ASpec);
LUA_REGISTER_CLASS(kChoice6Spec);
LUA_REGISTER_CLASS(kChoice4Spec);
LUA_REGISTER_CLASS(kChoice3BSpec);
LUA_REGISTER_CLASS(kChoice5BSpec);
LUA_REGISTER_CLASS(kChoice5CSpec);
LUA_REGISTER_CLASS(kChoice3CSpec);
LUA_REGISTER_CLASS(kChoice2BSpec);

// Four-byte enumerations for scripts; the three four-value ones share their value names.
const LuaClassSpec kChoiceList16Spec{.name = "ChoiceList16",
                                     .bound = &g_choice_list16_enum,
                                     .storage = kLuaStorageEnum,
                                     .alignment = 4,
                                     .to_native = value4_to_native,
                                     .push = value4_push,
                                     .enum_values = kValues16};
// The last argument, 4, sets the alignment and selects the four-byte converters. The values are
// still the first four of the shared 30, so these classes differ only in name and bound object.
const LuaClassSpec kQuadASpec = choice_enum("QuadChoiceA", &g_quad_choice_a_enum, 4, -1, 4);
const LuaClassSpec kQuadBSpec = choice_enum("QuadChoiceB", &g_quad_choice_b_enum, 4, -1, 4);
const LuaClassSpec kQuadCSpec = choice_enum("QuadChoiceC", &g_quad_choice_c_enum, 4, -1, 4);
LUA_REGISTER_CLASS(kChoiceList16Spec);
LUA_REGISTER_CLASS(kQuadASpec);
LUA_REGISTER_CLASS(kQuadBSpec);
LUA_REGISTER_CLASS(kQuadCSpec);

// The settings enumerations of the preset's other one-byte fields (their value counts cover the
// fields' defaults).
const LuaClassSpec kSettingC2Spec = choice_enum("SettingEnumC2", &g_setting_enum_c2_enum, 4, -1);
const LuaClassSpec kSettingS3Spec = choice_enum("SettingEnumS3", &g_setting_enum_s3_enum, 3, -1);
const LuaClassSpec kSettingTSpec = choice_enum("SettingEnumT", &g_setting_enum_t_enum, 4, -1);
const LuaClassSpec kSettingRSpec = choice_enum("SettingEnumR", &g_setting_enum_r_enum, 4, -1);
// Eight values, 0 to 7, where the others in this group have three or four.
const LuaClassSpec kSettingCSpec = choice_enum("SettingEnumC", &g_setting_enum_c_enum, 8, -1);
const LuaClassSpec kSettingOSpec = choice_enum("SettingEnumO", &g_setting_enum_o_enum, 4, -1);
const LuaClassSpec kSettingSSpec = choice_enum("SettingEnumS", &g_setting_enum_s_enum, 4, -1);
LUA_REGISTER_CLASS(kSettingC2Spec);
LUA_REGISTER_CLASS(kSettingS3Spec);
LUA_REGISTER_CLASS(kSettingTSpec);
LUA_REGISTER_CLASS(kSettingRSpec);
LUA_REGISTER_CLASS(kSettingCSpec);
LUA_REGISTER_CLASS(kSettingOSpec);
LUA_REGISTER_CLASS(kSettingSSpec);

}  // namespace
