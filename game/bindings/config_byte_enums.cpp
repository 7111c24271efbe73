// The match record's one-byte settings take their enumeration classes from here: the parameter
// slot ids for setting04, the 67-value codes for setting05 and, for the scene header's five
// bytes, the item kind and the one-, four-, five- and six-value setup enumerations.
#include "game/records/config_byte_enums.h"

#include "game/bindings/setup_enums.h"

extern LuaBoundClass g_param_slot_id_enum;

namespace {

const bool kInstalled = [] {
    g_config_byte_enums.setting04 = &g_param_slot_id_enum;
    g_config_byte_enums.setting05 = &g_enum67_enum;
    LuaBoundClass* const scene[ConfigByteEnums::kSceneBytes] = {&g_setup_item_type_enum, &g_setup_enum1_enum,
                                                                &g_setup_enum4_enum, &g_setup_enum5_enum,
                                                                &g_setup_enum6_enum};
    for (int32_t i = 0; i < ConfigByteEnums::kSceneBytes; ++i) g_config_byte_enums.scene[i] = scene[i];
    return true;
}();

}  // namespace
