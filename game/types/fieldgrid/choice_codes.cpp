// The field-choice code enumerations.
#include "game/types/fieldgrid/choice_codes.h"

// Gives scripts four enumerations of small integer codes. CODE_ENUM builds a spec from a value
// table and its class object and registers it, so a table, its LuaBoundClass and its script name
// meet in one macro line.
LuaBoundClass g_area_code_enum;
LuaBoundClass g_band_code_enum;
LuaBoundClass g_variant_code_enum;
LuaBoundClass g_style_code_enum;

namespace {

const LuaEnumValue kAreaCodes[] = {{"area_0", 0}, {"area_1", 1}, {"area_2", 2}, {"area_3", 3}, {"area_4", 4},
                                   {"area_5", 5}, {"area_6", 6}, {"area_7", 7}, {"area_8", 8}};
const LuaEnumValue kBandCodes[] = {{"band_0", 0}, {"band_1", 1}, {"band_2", 2}, {"band_3", 3}};
const LuaEnumValue kVariantCodes[] = {{"variant_0", 0}, {"variant_1", 1}};
const LuaEnumValue kStyleCodes[] = {{"style_0", 0}, {"style_1", 1}, {"style_2", 2}, {"style_3", 3}, {"style_4", 4}};

// The default is given as the table itself, which decays to a pointer to its first entry. That
// entry has code 0 in all four tables, so reordering a table would change its default.
#define CODE_ENUM(desc, text, cls, values)                                                                 \
    const LuaClassSpec desc{.name = text, .bound = &cls, .storage = kLuaStorageEnum, .alignment = 1, \
                            .enum_values = values, .enum_default = values};                          \
    LUA_REGISTER_CLASS(desc)
CODE_ENUM(kAreaCodeSpec, "AreaCode", g_area_code_enum, kAreaCodes);
CODE_ENUM(kBandCodeSpec, "BandCode", g_band_code_enum, kBandCodes);
CODE_ENUM(kVariantCodeSpec, "VariantCode", g_variant_code_enum, kVariantCodes);
CODE_ENUM(kStyleCodeSpec, "StyleCode", g_style_code_enum, kStyleCodes);
#undef CODE_ENUM

}  // namespace
