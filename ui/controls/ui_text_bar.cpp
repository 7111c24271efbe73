// The text bar's runs, drawing and script class.
#include "ui/controls/ui_text_bar.h"

#include <cmath>
#include <cstring>

#include "ui/core/ui_constants.h"
#include "ui/core/ui_skin_pieces.h"
#include "vector/draw_list_2d.h"

// Keeps two lists of text entries and draws them, over a background, into a retained draw list
// that Lua scripts fill through the functions at the end. Each entry owns one name reference from
// the moment it is made until clear() gives it back. draw_content records the list again only when
// the cache is invalid or the atlas changed, yet flushes it on each draw. Adding, clearing or
// switching a flag therefore needs an invalidation before it shows.
LuaBoundClass g_ui_text_bar_class;

namespace {
constexpr float kInset = 10.0f;
constexpr float kPad = 4.0f;
constexpr float kRightStep = -6.0f;
constexpr Colour32 kTextColour{255, 255, 255, 255};

// Takes the colour's bytes straight from the style word in memory order; memcpy does this without
// breaking the aliasing rules. The id is used as an index with no range check.
Colour32 style_colour(const UiContext* ctx, int32_t id) {
    const uint32_t word = ctx->style[id];
    Colour32 c;
    std::memcpy(&c, &word, sizeof c);
    return c;
}

// The reference put into e.text passes to the caller with the entry. BarText has no destructor, so
// copying or dropping one leaves the reference count alone.
BarText make_entry(const char* text, int32_t font) {
    BarText e{nullptr, font};
    name_handle_from_text(NameArg(text), &e.text);
    return e;
}
}  // namespace

// The vectors would free only their own storage; the name references have to be released by hand.
UiTextBar::~UiTextBar() { clear(); }

void UiTextBar::add_left(const char* text, int32_t font) { left_texts.push_back(make_entry(text, font)); }
void UiTextBar::add_right(const char* text, int32_t font) { right_texts.push_back(make_entry(text, font)); }

void UiTextBar::clear() {
    // References go back before the vectors are emptied, since the handles can't be reached
    // afterwards.
    for (BarText& e : left_texts) name_release(e.text);
    for (BarText& e : right_texts) name_release(e.text);
    left_texts.clear();
    right_texts.clear();
}

void UiTextBar::draw_content(UiContext* ctx, ScissorStack* scissor, DrawBuffer* buffer) {
    if (!draw_list) return;
    if (!is_cache_valid() || ctx->atlas_changed) {
        const float x = absolute_x(), y = std::floor(absolute_y()), h = height(), w = width();
        // Own alpha times the parent's accumulated alpha, so 0.5 under a parent at 0.5 draws at
        // 0.25. A node without a parent uses 1; scale works the same way.
        const float a = alpha * (parent ? parent->world_alpha() : 1.0f);
        const float s = scale * (parent ? parent->world_scale() : 1.0f);
        draw_list->clear();
        if (alternate_background) ui_draw_alt_background(draw_list, *ctx, x, y, w, h, a);
        else
            ui_draw_skin_piece(kBackgroundPiece, draw_list, *ctx, style_colour(ctx, kBackgroundStyle), x, y, w, h, a,
                               0.0f, 3);
        const Colour32 c = style_text_colour ? style_colour(ctx, kTextStyle) : kTextColour;
        // Height of a text: the value set_font_size returns for its font, times its line count.
        // Two newlines make three lines, so 12 gives 36; an empty text counts as one line. A scale
        // of 0 gives 0 and leaves the font size unset.
        const auto block = [&](const BarText& e) {
            if (s == 0.0f) return 0.0f;
            int32_t lines = 1;
            for (const char* p = e.text->c_str(); *p; ++p) lines += *p == '\n';
            return ctx->set_font_size(e.font_slot, s) * static_cast<float>(lines);
        };
        float X = x + kInset;
        for (const BarText& e : left_texts) {
            const float k = block(e);
            // The block is placed by its top, so its height is taken off the bottom edge: y 100, h
            // 40 and k 12 give 124, ending kPad above the edge at 140.
            ctx->draw_text(nullptr, draw_list, e.text->c_str(), e.font_slot, s, c, X, y + h - k - kPad, a, nullptr);
            X += ctx->measure_text(e.text->c_str(), e.font_slot, s) + kPad;
        }
        X = x + w - kInset;
        for (const BarText& e : right_texts) {
            const float tw = ctx->measure_text(e.text->c_str(), e.font_slot, s);
            const float k = block(e);
            // X is the text's left edge, so the pen moves before drawing. With x 0 and w 200 it
            // starts at 190; a text 30 wide goes to 154 and ends at 184, and a next one 20 wide
            // goes to 128.
            X += kRightStep - tw;
            ctx->draw_text(nullptr, draw_list, e.text->c_str(), e.font_slot, s, c, X, y + h - k - kPad, a, nullptr);
        }
        cache_valid = 1;
        cache_valid_b = 1;
    }
    draw_list->flush(scissor, buffer);
}

namespace {

UiTextBar* bar_self(lua_State* L) {
    auto* b = static_cast<UiTextBar*>(LuaBinding::to_native(L, &g_ui_text_bar_class.descriptor, 1, nullptr));
    // luaL_argerror does not return, so callers may use the result without a null test.
    if (!b) luaL_argerror(L, 1, "UiTextBar expected");
    return b;
}

int bar_clear(lua_State* L) {
    bar_self(L)->clear();
    return 0;
}
int bar_add_left(lua_State* L) {
    UiTextBar* b = bar_self(L);
    const char* text = luaL_checkstring(L, 2);
    // The font argument is evaluated before add_left runs, so a script error raised there leaves
    // the bar unchanged.
    b->add_left(text, ui_enum_value(L, 3, g_ui_font_id_enum));
    return 0;
}
int bar_add_right(lua_State* L) {
    UiTextBar* b = bar_self(L);
    const char* text = luaL_checkstring(L, 2);
    b->add_right(text, ui_enum_value(L, 3, g_ui_font_id_enum));
    return 0;
}

constexpr LuaMethod kBarMethods[] = {{"clear", bar_clear}, {"add_left", bar_add_left}, {"add_right", bar_add_right}};

void bar_members(LuaClassBuilder& b) {
    b.add_bool_field("alternate_background", offsetof(UiTextBar, alternate_background))
        .add_bool_field("style_text_colour", offsetof(UiTextBar, style_text_colour));
}

LuaBoundClass* const kBarPrerequisites[] = {&g_ui_constants_class};

const LuaClassSpec kBarSpec{.name = "UiTextBar",
                            .bound = &g_ui_text_bar_class,
                            .base = &g_ui_node_class,
                            .storage = kLuaStorageFrameworkRef,
                            .alignment = 8,
                            .size_of = lua_size_of<UiTextBar>,
                            .bound_part_offset = lua_bound_part_offset<UiTextBar>(),
                            .push = ui_node_push_callback,
                            .construct = ui_construct_from_environment<UiTextBar>,
                            .ctor_arg_count = 1,
                            .identity = LuaTypeIdentity::kFromInstance,
                            .read_identity = ui_class_identity<UiTextBar>,
                            .methods = kBarMethods,
                            .members = bar_members,
                            .prerequisites = kBarPrerequisites};
LUA_REGISTER_CLASS(kBarSpec);

}  // namespace
