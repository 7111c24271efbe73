// The text node's text setting, fitting, drawing and script class.
#include "ui/widgets/ui_text.h"

#include <cstring>

#include "ui/core/ui_constants.h"
#include "ui/widgets/ui_scroll_list.h"
#include "vector/draw_list_2d.h"

LuaBoundClass g_ui_text_class;
extern LuaBoundClass g_colour32_class;

UiText::UiText(UiEnvironment* environment) : UiNode(environment, 8, 256), text(name_add_ref(g_empty_name)) {}

UiText::~UiText() { name_release(text); }

void UiText::set_text(NameHandle* name, float scale) {
    if (!name) name = g_empty_name;
    if (name == text || (name->length() == text->length() && std::strcmp(name->c_str(), text->c_str()) == 0)) return;
    NameHandle* old = text;
    text = name_add_ref(name);
    name_release(old);
    if (context) {
        ui_layout_text_lines(*context, lines, text->c_str(), font, scale * size_factor,
                             static_cast<int32_t>(TextWrapMode::Wrap), width(), -1.0f);
        ++layouts;
    }
    invalidate();
}

void UiText::set_text_fit(NameHandle* name, NameHandle* alternative, float start, float minimum, float alt_minimum) {
    if (!context || !name) return;
    float size = start;
    const std::string chosen = context->fit_font_size(&size, font, width(), name->c_str(),
                                                      alternative ? alternative->c_str() : "", start, minimum, alt_minimum);
    NameHandle* n = StringPool::instance().intern(chosen.c_str());
    set_text(n, world_scale());
    name_release(n);
    if (scale != size) {
        scale = size;
        invalidate();
    }
}

void UiText::draw_content(UiContext* ctx, ScissorStack* scissor, DrawBuffer* buffer) {
    if (!draw_list) return;
    if (!is_cache_valid() || ctx->atlas_changed) {
        draw_list->clear();
        lines.draw(nullptr, *ctx, draw_list, absolute_x(), absolute_y(), width(), height(), font,
                   world_scale() * size_factor, colour, world_alpha(), align_y, align_x, scissor);
        cache_valid = 1;
        cache_valid_b = 1;
    }
    draw_list->flush(scissor, buffer);
}

namespace {

UiText* text_self(lua_State* L) {
    auto* t = static_cast<UiText*>(LuaBinding::to_native(L, &g_ui_text_class.descriptor, 1, nullptr));
    if (!t) luaL_argerror(L, 1, "UiText expected");
    return t;
}

// text:set_text(string, [scale])
int text_set_text(lua_State* L) {
    UiText* t = text_self(L);
    NameHandle* n = StringPool::instance().intern(luaL_checkstring(L, 2));
    t->set_text(n, static_cast<float>(luaL_optnumber(L, 3, t->world_scale())));
    name_release(n);
    return 0;
}

// text:set_text_fit(string, alternative, start, minimum, alternative minimum)
int text_set_text_fit(lua_State* L) {
    UiText* t = text_self(L);
    NameHandle* n = StringPool::instance().intern(luaL_checkstring(L, 2));
    NameHandle* alt = StringPool::instance().intern(luaL_optstring(L, 3, ""));
    t->set_text_fit(n, alt, static_cast<float>(luaL_checknumber(L, 4)), static_cast<float>(luaL_checknumber(L, 5)),
                    static_cast<float>(luaL_checknumber(L, 6)));
    name_release(n);
    name_release(alt);
    return 0;
}

int get_text(lua_State* L) {
    lua_pushstring(L, text_self(L)->text->c_str());
    return 1;
}

constexpr LuaMethod kTextMethods[] = {{"set_text", text_set_text}, {"set_text_fit", text_set_text_fit}};
constexpr LuaProperty kTextProperties[] = {{"text", get_text, nullptr}};

void text_members(LuaClassBuilder& b) {
    b.add_member("align_x", offsetof(UiText, align_x), ui_set_enum_int_member<g_text_align_enum, 5>,
                 ui_push_enum_int_member<g_text_align_enum>)
        .add_member("align_y", offsetof(UiText, align_y), ui_set_enum_int_member<g_text_align_enum, 5>,
                    ui_push_enum_int_member<g_text_align_enum>)
        .add_member("font", offsetof(UiText, font), ui_set_enum_int_member<g_ui_font_id_enum, kUiFontCount>,
                    ui_push_enum_int_member<g_ui_font_id_enum>)
        .add_value_field<g_colour32_class>("colour", offsetof(UiText, colour))
        .add_float_field("size_factor", offsetof(UiText, size_factor));
}

void construct_text(lua_State* L, LuaClassDescriptor*, void* object, uintptr_t, int first) {
    auto* env = static_cast<UiEnvironment*>(LuaBinding::to_native(L, &g_ui_environment_class.descriptor, first, nullptr));
    (new (object) UiText(env))->adopt_script_reference();
}

uintptr_t read_text_identity() {
    UiText probe;
    return *reinterpret_cast<const uintptr_t*>(&probe);
}

LuaBoundClass* const kTextPrerequisites[] = {&g_ui_constants_class, &g_colour32_class};

const LuaClassSpec kTextSpec{.name = "UiText",
                             .bound = &g_ui_text_class,
                             .base = &g_ui_node_class,
                             .storage = kLuaStorageFrameworkRef,
                             .alignment = 8,
                             .size_of = lua_size_of<UiText>,
                             .bound_part_offset = lua_bound_part_offset<UiText>(),
                             .push = ui_node_push_callback,
                             .construct = construct_text,
                             .ctor_arg_count = 1,
                             .identity = LuaTypeIdentity::kFromInstance,
                             .read_identity = read_text_identity,
                             .methods = kTextMethods,
                             .properties = kTextProperties,
                             .members = text_members,
                             .prerequisites = kTextPrerequisites};
LUA_REGISTER_CLASS(kTextSpec);

}  // namespace
