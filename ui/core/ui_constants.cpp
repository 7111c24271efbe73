/*
 * Describes the interface's enumerations, style variant and sprite description to Lua, and turns
 * script arguments back into native integers. A spec joins a script name, a global LuaBoundClass
 * and its tables, and the two object classes name as prerequisites the classes their fields refer
 * to. Writes to enumeration fields go through a setter template to ui_enum_value, which takes a
 * plain number or an enumeration object and leaves range limits to the setter. The bound functions
 * work on the native object behind the Lua value and leave variant selection and description
 * copying to ui_select_style_variant and ui_sprite_desc_copy.
 */
#include "ui/core/ui_constants.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <new>

#include "platform/text/ui_values.h"
#include "ui/core/ui_context.h"
#include "ui/core/ui_skin_names.h"

LuaBoundClass g_ui_style_id_enum;
LuaBoundClass g_ui_extra_style_id_enum;
LuaBoundClass g_ui_sprite_id_enum;
LuaBoundClass g_ui_font_id_enum;
LuaBoundClass g_ui_choice_enum;
LuaBoundClass g_sprite_flip_mode_enum;
LuaBoundClass g_text_wrap_mode_enum;
LuaBoundClass g_text_align_enum;
LuaBoundClass g_ui_alignment_enum;
LuaBoundClass g_ui_style_variant_class;
LuaBoundClass g_ui_sprite_desc_class;
LuaBoundClass g_ui_constants_class;
extern LuaBoundClass g_colour32_class;
extern LuaBoundClass g_ui_blend_class;
extern LuaBoundClass g_quad_shape_class;
extern LuaBoundClass g_ui_context_class;

namespace {

// The font slots are named by number: Font0 to Font77.
struct FontNames {
    // "Font77" with its terminator takes 7 of the 8 bytes. Four-digit slots would not fit:
    // snprintf would cut "Font1000" to "Font100" and so produce a duplicate name.
    char text[kUiFontCount][8];
    LuaEnumValue values[kUiFontCount];
    FontNames() {
        for (int32_t i = 0; i < kUiFontCount; ++i) {
            std::snprintf(text[i], sizeof(text[i]), "Font%d", static_cast<int>(i));
            values[i] = {text[i], i};
        }
    }
};
// The values point into this object's own text array, so the object has to stay in place while the
// names are in use; a copy would still point at the text of the original.
const FontNames s_font_names;

const LuaEnumValue kChoices[] = {{"None", 0}, {"First", 1}, {"Second", 2}};
const LuaEnumValue kFlipModes[] = {{"None", 0}, {"MirrorX", 1}, {"MirrorY", 2}, {"MirrorXY", 3}};
const LuaEnumValue kWrapModes[] = {{"NoWrap", 0}, {"Wrap", 1}, {"KeepTail", 2}, {"Truncate", 3}};
const LuaEnumValue kAligns[] = {{"Left", 0}, {"Centre", 1}, {"Right", 2}, {"Top", 3}, {"Bottom", 4}};
// The numbering has a gap at 2, so a value here is not an index into this table: End is the third
// entry but has the value 3.
const LuaEnumValue kAlignments[] = {{"Start", 0}, {"Centre", 1}, {"End", 3}};

// values has to be a real array with at least one entry, since its first entry becomes the
// default. The alignment of 4 also tells ui_enum_value to read the value object as an int32.
#define UI_ENUM_CLASS(class_name, script_name, bound_class, values)                                             \
    const LuaClassSpec class_name{.name = script_name, .bound = &bound_class, .storage = kLuaStorageEnum,       \
                                 .alignment = 4, .enum_values = values, .enum_default = &(values)[0]};          \
    LUA_REGISTER_CLASS(class_name);
// The second class takes its script name from kUiExtraStyleTable, the constant load_style also
// uses as the key of the extra colours' sub-table, so changing it renames both.
UI_ENUM_CLASS(kStyleIdSpec, "UiStyleId", g_ui_style_id_enum, kUiStyleNames)
UI_ENUM_CLASS(kExtraStyleIdSpec, kUiExtraStyleTable, g_ui_extra_style_id_enum, kUiExtraStyleNames)
UI_ENUM_CLASS(kSpriteIdSpec, "UiSpriteId", g_ui_sprite_id_enum, kUiAtlasNames)
UI_ENUM_CLASS(kFontIdSpec, "UiFontId", g_ui_font_id_enum, s_font_names.values)
UI_ENUM_CLASS(kChoiceSpec, "UiChoice", g_ui_choice_enum, kChoices)
UI_ENUM_CLASS(kFlipModeSpec, "SpriteFlipMode", g_sprite_flip_mode_enum, kFlipModes)
UI_ENUM_CLASS(kWrapModeSpec, "TextWrapMode", g_text_wrap_mode_enum, kWrapModes)
UI_ENUM_CLASS(kAlignSpec, "TextAlign", g_text_align_enum, kAligns)
UI_ENUM_CLASS(kAlignmentSpec, "UiAlignment", g_ui_alignment_enum, kAlignments)
#undef UI_ENUM_CLASS

// --- style variant --------------------------------------------------------------------------

UiStyleVariant* variant_self(lua_State* L) {
    auto* v = lua_self<UiStyleVariant>(L, g_ui_style_variant_class);
    // luaL_argerror does not return, so the callers can use the result without a null check.
    if (!v) luaL_argerror(L, 1, "UiStyleVariant expected");
    return v;
}

void construct_variant(lua_State* L, LuaClassDescriptor*, void* object, uintptr_t, int first) {
    auto* v = new (object) UiStyleVariant();
    // ui_select_style_variant returns early when the number is already current. Starting from -1
    // makes the default argument 0 count as a change, so the colour ids get filled in.
    v->variant = -1;
    ui_select_style_variant(*v, lua_opt_int32(L, first, 0));
}

int variant_set(lua_State* L) {
    UiStyleVariant* v = variant_self(L);
    ui_select_style_variant(*v, lua_check_int32(L, 2));
    return 0;
}

// K is fixed at compile time because UiStyleVariant::colour indexes colour_ids without checking
// it. The context argument supplies the style table, so the result follows the skin loaded at the
// time of the call.
template <int K>
int variant_colour(lua_State* L) {
    UiStyleVariant* v = variant_self(L);
    auto* context = static_cast<UiContext*>(LuaBinding::to_native(L, &g_ui_context_class.descriptor, 2, nullptr));
    if (!context) return luaL_argerror(L, 2, "UiContext expected");
    const uint32_t colour = v->colour(*context, K);
    // A colour value of its own (the class's push would refer to this frame's local).
    void* out = LuaBinding::new_value(L, &g_colour32_class.descriptor, sizeof(Colour32), 0);
    // The four bytes are copied as they lie in memory, so the channel order of the style table is
    // kept.
    std::memcpy(out, &colour, sizeof(Colour32));
    return 1;
}

int variant_number(lua_State* L) {
    lua_pushinteger(L, variant_self(L)->variant);
    return 1;
}

constexpr LuaMethod kVariantMethods[] = {{"set_variant", variant_set},
                                         {"colour_0", variant_colour<0>},
                                         {"colour_1", variant_colour<1>},
                                         {"colour_2", variant_colour<2>},
                                         {"colour_3", variant_colour<3>},
                                         {"colour_4", variant_colour<4>}};
// The null setter makes the number read-only; it changes through set_variant, which derives the
// colour ids along with it.
constexpr LuaProperty kVariantProperties[] = {{"variant", variant_number, nullptr}};

void variant_members(LuaClassBuilder& b) {
    // The ids lie side by side as int32, so id_2 is 8 bytes past the start of colour_ids. An id
    // written by a script stays until set_variant receives a different number, because selecting
    // the current one again changes nothing.
    static const char* const kNames[5] = {"id_0", "id_1", "id_2", "id_3", "id_4"};
    for (int32_t k = 0; k < 5; ++k)
        add_style_id_field(b, kNames[k], static_cast<int32_t>(offsetof(UiStyleVariant, colour_ids) + 4 * k));
}

// The id fields are set and pushed through this enumeration's descriptor, so its class has to be
// registered before this one.
LuaBoundClass* const kVariantPrerequisites[] = {&g_ui_style_id_enum};

const LuaClassSpec kVariantSpec{.name = "UiStyleVariant",
                                .bound = &g_ui_style_variant_class,
                                .storage = kLuaStorageObject,
                                .alignment = 4,
                                .size_of = lua_size_of<UiStyleVariant>,
                                .construct = construct_variant,
                                .ctor_arg_count = 1,
                                .destruct = lua_destruct<UiStyleVariant>,
                                .methods = kVariantMethods,
                                .properties = kVariantProperties,
                                .members = variant_members,
                                .prerequisites = kVariantPrerequisites};
LUA_REGISTER_CLASS(kVariantSpec);

// --- sprite description ---------------------------------------------------------------------

void construct_sprite_desc(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) { new (object) UiSpriteDesc(); }

// Copies through ui_sprite_desc_copy and not by plain assignment, so a target with an inline rect
// keeps it when the source has none.
int sprite_desc_assign(lua_State* L) {
    auto* d = lua_self<UiSpriteDesc>(L, g_ui_sprite_desc_class);
    auto* other = static_cast<UiSpriteDesc*>(LuaBinding::to_native(L, &g_ui_sprite_desc_class.descriptor, 2, nullptr));
    if (!d || !other) return luaL_error(L, "assign: two UiSpriteDesc values expected");
    ui_sprite_desc_copy(d, *other);
    return 0;
}

constexpr LuaMethod kSpriteDescMethods[] = {{"assign", sprite_desc_assign}};

void sprite_desc_members(LuaClassBuilder& b) {
    // The limits are exclusive and may lie one past the named values. sprite accepts kUiAtlasCount
    // itself, for which draw_sprite_desc draws nothing unless an inline rect is set; flip accepts
    // 4, which ui_flip_rect treats as no flip.
    b.add_value_field<g_colour32_class>("colour", offsetof(UiSpriteDesc, colour))
        .add_vec2_field("pivot", offsetof(UiSpriteDesc, pivot))
        .field("x", &UiSpriteDesc::x)
        .field("y", &UiSpriteDesc::y)
        .field("width", &UiSpriteDesc::width)
        .field("height", &UiSpriteDesc::height)
        .field("shape_param", &UiSpriteDesc::shape_param)
        .field("alpha", &UiSpriteDesc::alpha)
        .add_member("sprite", &UiSpriteDesc::atlas_index, ui_set_enum_int_member<g_ui_sprite_id_enum, kUiAtlasCount + 1>,
                    ui_push_enum_int_member<g_ui_sprite_id_enum>)
        .add_member("flip", &UiSpriteDesc::flip, ui_set_enum_int_member<g_sprite_flip_mode_enum, 5>,
                    ui_push_enum_int_member<g_sprite_flip_mode_enum>)
        .add_member("blend", &UiSpriteDesc::blend, ui_set_enum_int_member<g_ui_blend_class, 3>,
                    ui_push_enum_int_member<g_ui_blend_class>)
        .add_member("shape", &UiSpriteDesc::shape, ui_set_enum_int_member<g_quad_shape_class, 8>,
                    ui_push_enum_int_member<g_quad_shape_class>);
}

// Each class here is used by a field of sprite_desc_members; a field of a further class needs its
// entry here too.
LuaBoundClass* const kSpriteDescPrerequisites[] = {&g_colour32_class, &g_ui_sprite_id_enum, &g_sprite_flip_mode_enum,
                                                   &g_ui_blend_class, &g_quad_shape_class};

const LuaClassSpec kSpriteDescSpec{.name = "UiSpriteDesc",
                                   .bound = &g_ui_sprite_desc_class,
                                   .storage = kLuaStorageObject,
                                   .alignment = 4,
                                   .size_of = lua_size_of<UiSpriteDesc>,
                                   .construct = construct_sprite_desc,
                                   .destruct = lua_destruct<UiSpriteDesc>,
                                   .methods = kSpriteDescMethods,
                                   .members = sprite_desc_members,
                                   .prerequisites = kSpriteDescPrerequisites};
LUA_REGISTER_CLASS(kSpriteDescSpec);

// Everything of this unit in order, as one registration other classes can run first.
LuaBoundClass* const kConstantsPrerequisites[] = {
    &g_ui_style_id_enum,     &g_ui_extra_style_id_enum, &g_ui_sprite_id_enum,  &g_ui_font_id_enum,
    &g_ui_choice_enum,       &g_sprite_flip_mode_enum,  &g_text_wrap_mode_enum, &g_text_align_enum,
    &g_ui_style_variant_class, &g_ui_sprite_desc_class};
// Abstract storage and no members: the class exists for its prerequisites, so naming it as a
// prerequisite brings in the whole list.
const LuaClassSpec kConstantsSpec{.name = "UiConstants",
                                  .bound = &g_ui_constants_class,
                                  .storage = kLuaStorageAbstract,
                                  .prerequisites = kConstantsPrerequisites};
LUA_REGISTER_CLASS(kConstantsSpec);

}  // namespace

int32_t ui_enum_value(lua_State* L, int arg, LuaBoundClass& bound) {
    // Any integer the int32 range holds; past it no value of any enumeration.
    if (lua_type(L, arg) == LUA_TNUMBER) return lua_check_int32(L, arg);
    // A numeric string also arrives here, because lua_type reports it as a string; it is not
    // converted to a number.
    const void* p = LuaBinding::to_native(L, &bound.descriptor, arg, nullptr);
    if (!p) return luaL_argerror(L, arg, "enumeration value expected");
    // The alignment given in the class spec decides the width read. A one-byte value is unsigned,
    // so a stored 200 comes back as 200 and not as -56.
    return bound.descriptor.alignment == 1 ? *static_cast<const uint8_t*>(p) : *static_cast<const int32_t*>(p);
}

LuaClassBuilder& add_style_id_field(LuaClassBuilder& builder, const char* name, int32_t offset) {
    // The limit lets kUiStyleCount itself through, one past the last style; UiStyleVariant::colour
    // answers that id with kUiNoStyleColour.
    return builder.add_member(name, offset, ui_set_enum_int_member<g_ui_style_id_enum, kUiStyleCount + 1>,
                              ui_push_enum_int_member<g_ui_style_id_enum>);
}
