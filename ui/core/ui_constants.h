#pragma once
// The interface's script enumerations (style ids, extra style ids, sprites, fonts, a three-value
// choice, flip modes, wrap modes, text alignment) and the script classes of the style variant and
// the sprite description.
#include <cstdint>

#include "script/binding/lua_class.h"

constexpr int32_t kUiFontCount = 78;

// The value of an enumeration argument (its value object, 1 or 4 bytes wide, or an integer).
int32_t ui_enum_value(lua_State* L, int arg, LuaBoundClass& bound);

// An int32 member of an enumeration: values outside [0, Limit) are script errors. With Limit 0
// any value of the enumeration is taken.
template <LuaBoundClass& C, int32_t Limit>
int ui_set_enum_int_member(lua_State* L, int arg, void* field) {
    const int32_t v = ui_enum_value(L, arg, C);
    if (Limit > 0 && (v < 0 || v >= Limit)) return luaL_error(L, "enumeration value %d outside 0-%d", v, Limit - 1);
    *static_cast<int32_t*>(field) = v;
    return 0;
}

template <LuaBoundClass& C>
int ui_push_enum_int_member(lua_State* L, const void* field) {
    return LuaBinding::push_enum_value(L, &C.descriptor, *static_cast<const int32_t*>(field));
}

// The same over a one-byte field.
template <LuaBoundClass& C, int32_t Limit>
int ui_set_enum_byte_member(lua_State* L, int arg, void* field) {
    const int32_t v = ui_enum_value(L, arg, C);
    if (Limit > 0 && (v < 0 || v >= Limit)) return luaL_error(L, "enumeration value %d outside 0-%d", v, Limit - 1);
    *static_cast<uint8_t*>(field) = static_cast<uint8_t>(v);
    return 0;
}

template <LuaBoundClass& C>
int ui_push_enum_byte_member(lua_State* L, const void* field) {
    return LuaBinding::push_enum_value(L, &C.descriptor, *static_cast<const uint8_t*>(field));
}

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
// Placement along one axis: 0 start, 1 centre, 3 end.
extern LuaBoundClass g_ui_alignment_enum;
// A member holding a UiAlignment value (4 bytes), set and pushed through the enumeration.
inline LuaClassBuilder& add_value_field_c(LuaClassBuilder& builder, int32_t offset, const char* name) {
    return builder.add_value_field<g_ui_alignment_enum>(name, offset);
}
extern LuaBoundClass g_ui_style_variant_class;
extern LuaBoundClass g_ui_sprite_desc_class;
// Runs every class above first.
extern LuaBoundClass g_ui_constants_class;
