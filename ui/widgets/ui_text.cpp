// The text node's text setting, fitting, wrapping, copying, sizing, drawing and script class.
#include "ui/widgets/ui_text.h"

#include <algorithm>
#include <cstring>

#include "ui/controls/text_batch_entry.h"
#include "ui/core/ui_constants.h"
#include "ui/widgets/ui_widget_constants.h"
#include "vector/draw_list_2d.h"

// Keeps one text as a reference-counted name together with the lines laid out from it, draws those
// lines through a cached draw list, and binds the node to Lua. The fitting and wrapping calls
// first compute a string and then hand it to set_text, which swaps the name and lays the lines out
// again; copy_from takes over finished lines instead. Layout and measuring need the context, so a
// node without one stores a new text but keeps its old lines. The C++ setters invalidate the node,
// and the next draw_content rebuilds the draw list before flushing it.
LuaBoundClass g_ui_text_class;
extern LuaBoundClass g_colour32_class;

UiText::UiText(UiEnvironment* environment) : UiNode(environment, 8, 256), text(name_add_ref(g_empty_name)) {}

// Gives back the one reference the node holds. Both constructors start with a reference to
// g_empty_name, so text is not null even before the first set_text.
UiText::~UiText() { name_release(text); }

// Compares the characters before interning, so repeating the current text costs no pool lookup.
// Null counts as the empty text.
void UiText::set_text(const char* characters, float scale) {
    if (!characters) characters = "";
    if (std::strcmp(characters, text->c_str()) == 0) return;
    // intern hands over a reference; the other overload takes its own for the node, so this one is
    // released afterwards.
    NameHandle* n = StringPool::instance().intern(characters);
    set_text(n, scale);
    name_release(n);
}

void UiText::set_text(NameHandle* name, float scale) {
    if (!name) name = g_empty_name;
    // A text that is not well-formed UTF-8 is refused: the shown text stays.
    if (!utf8_is_valid(name->c_str(), name->length())) return;
    // The handle and the length are compared first, so the characters are read only for names of
    // equal length. An equal text returns before the layout, even if scale, font or wrap_mode
    // differ from those of the last layout.
    if (name == text || (name->length() == text->length() && std::strcmp(name->c_str(), text->c_str()) == 0)) return;
    // Read before the lines are replaced: a node without an explicit width answers with its widest
    // current line, so the new text is laid out against the extent of the old one.
    const float w = width();
    // The new reference is taken before the old one is dropped, so text does not point at a
    // released name at any step.
    NameHandle* old = text;
    text = name_add_ref(name);
    name_release(old);
    if (context) {
        ui_layout_text_lines(*context, lines, text->c_str(), font, scale, wrap_mode, w, kTextLineHeight);
        ++layouts;
    }
    invalidate();
}

void UiText::set_text_fit_width(NameHandle* name, NameHandle* alternative, float start, float minimum,
                                float alt_minimum, float max_width) {
    // A null name is ignored here, whereas set_text treats null as the empty text.
    if (!context || !name) return;
    const float s = world_scale();
    // Goes in as the starting size and comes back as the size that fit_font_size settled on for
    // the returned string.
    float size = start;
    const std::string chosen = context->fit_font_size(&size, font, max_width, name->c_str(),
                                                      alternative ? alternative->c_str() : "", start, minimum, alt_minimum);
    set_text(chosen.c_str(), s);
    // The size can change while the chosen string stays the same. set_text then returns early
    // without invalidating, so the node has to be invalidated here.
    if (scale != size) {
        scale = size;
        invalidate();
    }
}

// The limit is the explicit width or, without one, the widest line the node holds at the moment of
// the call.
void UiText::set_text_fit(NameHandle* name, NameHandle* alternative, float start, float minimum, float alt_minimum) {
    set_text_fit_width(name, alternative, start, minimum, alt_minimum, width());
}

// The mode applies to this call alone. The wrap_mode member is left as it is and is still used
// when set_text lays out the already wrapped string.
void UiText::set_text_wrapped(const char* characters, int32_t mode) {
    if (!context) return;
    const float w = width(), s = world_scale();
    const std::string wrapped = context->wrap_text(characters ? characters : "", font, s, mode, w);
    set_text(wrapped.c_str(), s);
}

// Built from the laid-out lines and not from the stored name, so it shows the line breaks of the
// layout. Separators go between lines, not after the last: lines "a" and "b" give "a\nb", and no
// lines give an empty name. The caller owns the returned reference and must release it, as
// get_text does.
NameHandle* UiText::joined_text() const {
    PathString out;
    out.init();
    for (size_t i = 0; i < lines.lines.size(); ++i) {
        if (i > 0) out.append(&kTextLineSeparator, 1);
        out.append(lines.lines[i].text.c_str());
    }
    return StringPool::instance().intern(out.data);
}

// Takes over the finished lines, so no context is needed and layouts does not count up. The name
// is shared, with a reference of its own for this node.
void UiText::copy_from(const UiText& other) {
    // The node's placement first.
    copy_layout_from(other);
    if (&other != this) {
        lines = other.lines;
        if (other.text != text) {
            NameHandle* old = text;
            text = name_add_ref(other.text);
            name_release(old);
        }
    }
    wrap_mode = other.wrap_mode;
    valign = other.valign;
    halign = other.halign;
    font = other.font;
    colour = other.colour;
    custom_colour = other.custom_colour;
    has_alpha_override = other.has_alpha_override;
    // The value matters only while the flag is set. Otherwise this node keeps its old number,
    // which neither drawing nor the script getter reads.
    if (has_alpha_override) alpha_override = other.alpha_override;
    text_scale = other.text_scale;
    user_value = other.user_value;
    use_custom_colour = other.use_custom_colour;
    user_flag_a = other.user_flag_a;
    fit_to_box = other.fit_to_box;
    user_flag_b = other.user_flag_b;
    invalidate();
}

// Has no visible effect while use_custom_colour is set, because draw_content then skips the style
// lookup.
void UiText::set_colour(int32_t style_id) {
    colour = style_id;
    invalidate();
}

void UiText::set_alignment(int32_t h, int32_t v) {
    if (h == halign && v == valign) return;
    halign = h;
    valign = v;
    invalidate();
}

// Affects drawing only and leaves the lines as laid out. draw_content ignores it while fit_to_box
// is set.
void UiText::set_text_scale(float value) {
    if (value == text_scale) return;
    text_scale = value;
    invalidate();
}

// An explicit width above zero wins; zero or a negative value means the widest line at the world
// scale.
float UiText::width() {
    const float w = base_width();
    if (w > 0.0f) return w;
    return lines.max_width(world_scale());
}

float UiText::height() {
    const float h = base_height();
    if (h > 0.0f) return h;
    if (!context) return 0.0f;
    // An empty node is still as high as one line of its font at scale 1, which set_font_size
    // returns.
    if (lines.lines.empty()) return context->set_font_size(font, 1.0f);
    return lines.total_height(*context, font, 1.0f);
}

// Rebuilds the draw list only after an invalidation or an atlas change; otherwise the recorded
// list is flushed again.
void UiText::draw_content(UiContext* ctx, ScissorStack* scissor, DrawBuffer* buffer) {
    if (!draw_list) return;
    if ((!is_cache_valid() || ctx->atlas_changed) && !lines.lines.empty()) {
        draw_list->clear();
        const float x = absolute_x(), y = absolute_y(), w = width(), h = height();
        Colour32 tint = custom_colour;
        // With use_custom_colour the lookup is skipped and tint stays custom_colour. Otherwise a
        // false result leaves the text undrawn, yet the cache is still marked valid, so the lookup
        // is not repeated every frame.
        const bool drawn = use_custom_colour || ui_widget_tint(*ctx, colour, custom_colour, &tint);
        float s;
        if (fit_to_box) {
            // The lines are measured at scale 1, so box size over line size is the scale that
            // fits. A box of 100 by 20 with lines of 200 by 25 gives 0.5 across and 0.8 down, so s
            // is 0.5. The limit of 1 keeps small texts from growing.
            const float mw = lines.max_width(1.0f), th = lines.total_height(*ctx, font, 1.0f);
            const float sx = mw > 0.0f ? w / mw : 0.0f;
            // Guards the division: lines without height give scale 0, just as lines without width
            // do through sx.
            s = th > 0.0f ? std::max(0.0f, std::min({h / th, sx, 1.0f})) : std::max(0.0f, std::min({0.0f, sx, 1.0f}));
        } else {
            s = world_scale();
        }
        const float th2 = lines.total_height(*ctx, font, s);
        // Lines taller than the node shrink evenly: height 20 against 40 halves s. text_scale
        // takes no part in this test, since it is multiplied in afterwards.
        if (h < th2 && th2 > 0.0f) s = s * h / th2;
        const float final_scale = fit_to_box ? s : s * text_scale;
        // The override replaces the world alpha and is not multiplied with it.
        const float opacity = has_alpha_override ? alpha_override : world_alpha();
        if (drawn)
            lines.draw(nullptr, *ctx, draw_list, x, y, w, h, font, final_scale, tint, opacity, valign, halign, scissor);
        cache_valid = 1;
        cache_valid_b = 1;
    }
    draw_list->flush(scissor, buffer);
}

namespace {

// luaL_argerror does not return, so callers can use the result without a null check.
UiText* text_self(lua_State* L) {
    auto* t = static_cast<UiText*>(LuaBinding::to_native(L, &g_ui_text_class.descriptor, 1, nullptr));
    if (!t) luaL_argerror(L, 1, "UiText expected");
    return t;
}

float num(lua_State* L, int i) { return static_cast<float>(luaL_checknumber(L, i)); }

int text_line_count(lua_State* L) {
    lua_pushinteger(L, static_cast<lua_Integer>(text_self(L)->lines.lines.size()));
    return 1;
}
// lua_pushstring copies the characters, so the name can be released straight after. It serves as
// both the get_text method and the text property.
int get_text(lua_State* L) {
    NameHandle* n = text_self(L)->joined_text();
    lua_pushstring(L, n->c_str());
    name_release(n);
    return 1;
}
int text_copy_from(lua_State* L) {
    UiText* t = text_self(L);
    auto* other = static_cast<UiText*>(LuaBinding::to_native(L, &g_ui_text_class.descriptor, 2, nullptr));
    if (!other) return luaL_argerror(L, 2, "UiText expected");
    t->copy_from(*other);
    return 0;
}
int text_set_colour(lua_State* L) {
    UiText* t = text_self(L);
    t->set_colour(ui_enum_value(L, 2, g_ui_style_id_enum));
    return 0;
}
int text_set_alignment(lua_State* L) {
    UiText* t = text_self(L);
    t->set_alignment(ui_enum_value(L, 2, g_text_align_enum), ui_enum_value(L, 3, g_text_align_enum));
    return 0;
}
// This and the next two calls differ only in the layout scale: the world scale, the node's
// text_scale or the third argument. Repeating the same characters through another of them does not
// lay the text out again.
int text_set_text(lua_State* L) {
    UiText* t = text_self(L);
    t->set_text(luaL_checkstring(L, 2), t->world_scale());
    return 0;
}
int text_set_text_scaled(lua_State* L) {
    UiText* t = text_self(L);
    t->set_text(luaL_checkstring(L, 2), t->text_scale);
    return 0;
}
int text_set_text_at(lua_State* L) {
    UiText* t = text_self(L);
    t->set_text(luaL_checkstring(L, 2), num(L, 3));
    return 0;
}
// fit_text(text, alternative, start, minimum, alternative minimum [, max width])
// Every argument is read before the two texts are interned: a refused call keeps no name.
int fit_common(lua_State* L, bool with_width) {
    UiText* t = text_self(L);
    const char* text = luaL_checkstring(L, 2);
    const char* alternative = luaL_optstring(L, 3, "");
    const float start = num(L, 4), minimum = num(L, 5), alt_minimum = num(L, 6);
    const float width = with_width ? num(L, 7) : 0.0f;
    NameHandle* n = StringPool::instance().intern(text);
    NameHandle* alt = StringPool::instance().intern(alternative);
    if (with_width) t->set_text_fit_width(n, alt, start, minimum, alt_minimum, width);
    else t->set_text_fit(n, alt, start, minimum, alt_minimum);
    name_release(n);
    name_release(alt);
    return 0;
}
int text_fit_text(lua_State* L) { return fit_common(L, false); }
int text_fit_text_to(lua_State* L) { return fit_common(L, true); }
int text_set_text_wrapped(lua_State* L) {
    text_self(L)->set_text_wrapped(luaL_checkstring(L, 2), static_cast<int32_t>(TextWrapMode::KeepTail));
    return 0;
}
int text_set_text_clipped(lua_State* L) {
    text_self(L)->set_text_wrapped(luaL_checkstring(L, 2), static_cast<int32_t>(TextWrapMode::Truncate));
    return 0;
}
// The width of the lines as scaled by world and text scale, whatever the explicit width: 120 at
// world scale 0.5 and text_scale 2 gives 120. The shrinking done by fit_to_box or a low height is
// not reflected.
int text_width_property(lua_State* L) {
    UiText* t = text_self(L);
    lua_pushnumber(L, t->lines.max_width(1.0f) * t->world_scale() * t->text_scale);
    return 1;
}
int text_height_property(lua_State* L) {
    UiText* t = text_self(L);
    lua_pushnumber(L, t->context ? t->lines.total_height(*t->context, t->font, t->world_scale()) : 0.0f);
    return 1;
}
int text_scale_get(lua_State* L) {
    lua_pushnumber(L, text_self(L)->text_scale);
    return 1;
}
int text_scale_set(lua_State* L) {
    UiText* t = text_self(L);
    t->set_text_scale(num(L, 2));
    return 0;
}
// Pushes nothing while no override is set. An override of 0 is a real value and makes the text
// fully transparent, so it must stay distinct from none.
int alpha_override_get(lua_State* L) {
    UiText* t = text_self(L);
    if (!t->has_alpha_override) return 0;
    lua_pushnumber(L, t->alpha_override);
    return 1;
}
// Nil switches the override off and keeps the stored number; a number sets both value and flag.
int alpha_override_set(lua_State* L) {
    UiText* t = text_self(L);
    if (lua_isnil(L, 2)) {
        t->has_alpha_override = 0;
        return 0;
    }
    t->alpha_override = num(L, 2);
    t->has_alpha_override = 1;
    return 0;
}

constexpr LuaMethod kTextMethods[] = {{"line_count", text_line_count},     {"get_text", get_text},
                                      {"copy_from", text_copy_from},       {"set_colour", text_set_colour},
                                      {"set_alignment", text_set_alignment}, {"set_text", text_set_text},
                                      {"set_text_scaled", text_set_text_scaled}, {"set_text_at", text_set_text_at},
                                      {"fit_text_to", text_fit_text_to},   {"fit_text", text_fit_text},
                                      {"set_text_wrapped", text_set_text_wrapped},
                                      {"set_text_clipped", text_set_text_clipped}};
// Entries with a null third value have no setter: text_width, text_height and text are worked out
// from the lines.
constexpr LuaProperty kTextProperties[] = {{"text_width", text_width_property, nullptr},
                                           {"text_height", text_height_property, nullptr},
                                           {"text", get_text, nullptr},
                                           {"text_scale", text_scale_get, text_scale_set},
                                           {"alpha_override", alpha_override_get, alpha_override_set}};

// Scripts can set halign and valign one by one here, or both at once through set_alignment.
void text_members(LuaClassBuilder& b) {
    b.add_member("halign", &UiText::halign, ui_set_enum_int_member<g_text_align_enum, 5>,
                 ui_push_enum_int_member<g_text_align_enum>)
        .add_member("valign", &UiText::valign, ui_set_enum_int_member<g_text_align_enum, 5>,
                    ui_push_enum_int_member<g_text_align_enum>)
        .add_bool_field("user_flag_a", offsetof(UiText, user_flag_a))
        .add_member("font", &UiText::font, ui_set_enum_int_member<g_ui_font_id_enum, kUiFontCount>,
                    ui_push_enum_int_member<g_ui_font_id_enum>);
    add_style_id_field(b, "colour", offsetof(UiText, colour));
    b.add_value_field<g_colour32_class>("custom_colour", offsetof(UiText, custom_colour))
        .field("user_value", &UiText::user_value)
        .add_bool_field("fit_to_box", offsetof(UiText, fit_to_box))
        .add_bool_field("use_custom_colour", offsetof(UiText, use_custom_colour))
        .add_bool_field("user_flag_b", offsetof(UiText, user_flag_b))
        .add_member("wrap_mode", &UiText::wrap_mode, ui_set_enum_int_member<g_text_wrap_mode_enum, 4>,
                    ui_push_enum_int_member<g_text_wrap_mode_enum>);
}

// The member table refers to other bound classes, for instance g_colour32_class for custom_colour.
LuaBoundClass* const kTextPrerequisites[] = {&g_ui_constants_class, &g_colour32_class};

const LuaClassSpec kTextSpec{.name = "UiText",
                             .bound = &g_ui_text_class,
                             .base = &g_ui_node_class,
                             .storage = kLuaStorageFrameworkRef,
                             .alignment = 8,
                             .size_of = lua_size_of<UiText>,
                             .bound_part_offset = lua_bound_part_offset<UiText>(),
                             .push = ui_node_push_callback,
                             .construct = ui_construct_from_environment<UiText>,
                             .ctor_arg_count = 1,
                             .identity = LuaTypeIdentity::kFromInstance,
                             .read_identity = ui_class_identity<UiText>,
                             .methods = kTextMethods,
                             .properties = kTextProperties,
                             .members = text_members,
                             .prerequisites = kTextPrerequisites};
LUA_REGISTER_CLASS(kTextSpec);

}  // namespace
