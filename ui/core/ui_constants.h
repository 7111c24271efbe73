#pragma once
// The interface's script enumerations (style ids, extra style ids, sprites, fonts, a three-value
// choice, flip modes, wrap modes, text alignment) and the script classes of the style variant and
// the sprite description.
#include <cstdint>

#include "script/binding/lua_class.h"

constexpr int32_t kUiFontCount = 78;

// A read-write int32 member of type UiStyleId; a member already under the name is replaced.
LuaClassBuilder& add_style_id_field(LuaClassBuilder& builder, const char* name, int32_t offset);

extern LuaBoundClass g_ui_style_id_enum;
extern LuaBoundClass g_ui_extra_style_id_enum;
extern LuaBoundClass g_ui_sprite_id_enum;
extern LuaBoundClass g_ui_font_id_enum;
extern LuaBoundClass g_ui_choice_enum;
extern LuaBoundClass g_sprite_flip_mode_enum;
extern LuaBoundClass g_text_wrap_mode_enum;
extern LuaBoundClass g_text_align_enum;
extern LuaBoundClass g_ui_style_variant_class;
extern LuaBoundClass g_ui_sprite_desc_class;
// Runs every class above first.
extern LuaBoundClass g_ui_constants_class;
