// The countdown bar's values, drawing and script class.
#include "ui/elements/ui_countdown_bar.h"

#include <algorithm>
#include <cstdio>

#include "ui/core/ui_constants.h"
#include "ui/widgets/ui_widget_constants.h"
#include "vector/draw_list_2d.h"

// Draws a horizontal bar whose filled width follows remaining over total, with an optional line of
// text above it. The setters and tick change the stored values and invalidate the node;
// draw_content rebuilds the draw list when that cache is stale or the atlas has changed, and
// otherwise flushes the geometry it recorded before. Recording waits for has_value, which set_time
// and start raise, so a bar that was given no time yet stays empty. The Lua functions at the end
// forward to the same methods.
LuaBoundClass g_ui_countdown_bar_class;

// The two forms treat the value differently. In clock form 75 gives t / 60 = 1 and t % 60 = 15, so
// "01:15". In plain form 4.2 becomes 5.2 and "%.0f" rounds that to "5".
std::string countdown_text(float remaining, bool clock) {
    char text[48];
    if (clock) {
        const int32_t t = ui_trunc_int(remaining);
        const int32_t seconds = std::min(t % 60, 59);
        // Only the minutes are capped, and the seconds run on: 6005 gives 100 minutes, cut to 99,
        // and 5 seconds, so "99:05".
        const int32_t minutes = std::min(t / 60, kClockMaxMinutes);
        std::snprintf(text, sizeof text, "%02d:%02d", minutes, seconds);
    } else {
        std::snprintf(text, sizeof text, "%.0f", static_cast<double>(remaining) + 1.0);
    }
    return text;
}

float countdown_fraction(float remaining, float total) {
    // Written as a negated comparison so that a NaN total also returns here and the division below
    // has a positive divisor.
    if (!(total > 0.0f)) return 0.0f;
    const float f = remaining / total;
    // A negative or NaN quotient fails the test and gives 0. 30 of 120 gives 0.25, and 150 of 120
    // is cut to 1.
    return f > 0.0f ? std::min(f, 1.0f) : 0.0f;
}

void UiCountdownBar::set_time(float new_remaining, float new_total) {
    remaining = new_remaining > 0.0f ? new_remaining : 0.0f;
    // The total is stored unchecked, because countdown_fraction copes with 0 or less.
    total = new_total;
    has_value = 1;
    invalidate();
}

// Both values become equal, so a positive time starts with a full bar. With 0 or less the bar is
// empty and expired at once.
void UiCountdownBar::start(float new_total) {
    remaining = total = new_total;
    has_value = 1;
    invalidate();
}

void UiCountdownBar::tick(float elapsed) {
    // A bar that has run out returns before invalidate, so further ticks cause no redraw.
    if (!(remaining > 0.0f)) return;
    remaining = std::max(remaining - elapsed, 0.0f);
    invalidate();
}

void UiCountdownBar::draw_content(UiContext* ctx, ScissorStack* scissor, DrawBuffer* buffer) {
    if (!draw_list) return;
    if (has_value && (!is_cache_valid() || ctx->atlas_changed)) {
        draw_list->clear();
        const float x = absolute_x(), y = absolute_y();
        const float a = world_alpha(), s = world_scale();
        // Stays 0 when the text is hidden, which moves the bar up to the node's top edge.
        float text_height = 0.0f;
        if (show_text) {
            const std::string text = countdown_text(remaining, clock_format != 0);
            // The same size has to go into measure_text and draw_text, or the centring below would
            // be off.
            const float size = clock_format ? s * kClockTextScale : s;
            const float w = ctx->measure_text(text.c_str(), kCountdownFont, size);
            if (size != 0.0f) text_height = ctx->text_block_height(text.c_str(), kCountdownFont, size);
            // Half the spare width goes to each side: a 60 wide text over a 300 wide bar starts at
            // x + 120. A text wider than the bar overhangs both ends equally.
            ctx->draw_text(nullptr, draw_list, text.c_str(), kCountdownFont, size, ui_colour_word(kListTextColourAlt),
                           x + (bar_width - w) * 0.5f, y, a, nullptr);
        }
        const float bar_y = y + text_height;
        // The background covers the full width and comes first, since the filled part is painted
        // over it.
        ctx->fill_rect(draw_list, x, bar_y, bar_width, bar_height, kUiDefaultColour, a, 0, 0.0f, 0.5f, 0.5f);
        Colour32 fill{};
        // 30 of 120 on a bar 300 wide fills 75.
        const float filled = countdown_fraction(remaining, total) * bar_width;
        if (filled > 0.0f && ui_widget_tint(*ctx, fill_style, kUiDefaultColour, &fill))
            ctx->fill_rect(draw_list, x, bar_y, filled, bar_height, fill, a, 0, 0.0f, 0.5f, 0.5f);
        cache_valid = 1;
        cache_valid_b = 1;
    }
    // Runs on each draw, whether or not the geometry was rebuilt.
    draw_list->flush("UiCountdownBar", scissor, buffer);
}

namespace {

UiCountdownBar& bar_self(lua_State* L) {
    auto* b = lua_self<UiCountdownBar>(L, g_ui_countdown_bar_class);
    // luaL_argerror raises a Lua error and does not return, so the dereference below is reached
    // only with an object.
    if (!b) luaL_argerror(L, 1, "UiCountdownBar expected");
    return *b;
}

float number_arg(lua_State* L, int arg) { return static_cast<float>(luaL_checknumber(L, arg)); }

int bar_set_time(lua_State* L) {
    UiCountdownBar& b = bar_self(L);
    // Both numbers are read before the bar is touched, so a bad second one raises its error with
    // the old time intact.
    const float r = number_arg(L, 2), t = number_arg(L, 3);
    b.set_time(r, t);
    return 0;
}
int bar_start(lua_State* L) {
    UiCountdownBar& b = bar_self(L);
    b.start(number_arg(L, 2));
    return 0;
}
int bar_is_expired(lua_State* L) {
    lua_pushboolean(L, bar_self(L).is_expired());
    return 1;
}
int bar_set_show_text(lua_State* L) {
    bar_self(L).show_text = lua_toboolean(L, 2) ? 1 : 0;
    return 0;
}
int bar_set_fill_style(lua_State* L) {
    UiCountdownBar& b = bar_self(L);
    b.fill_style = ui_enum_value(L, 2, g_ui_style_id_enum);
    return 0;
}
int bar_set_extra_flag(lua_State* L) {
    bar_self(L).extra_flag = lua_toboolean(L, 2) ? 1 : 0;
    return 0;
}
int bar_tick(lua_State* L) {
    UiCountdownBar& b = bar_self(L);
    b.tick(number_arg(L, 2));
    return 0;
}

constexpr LuaMethod kBarMethods[] = {{"set_time", bar_set_time},           {"start", bar_start},
                                     {"is_expired", bar_is_expired},       {"set_show_text", bar_set_show_text},
                                     {"set_fill_style", bar_set_fill_style}, {"set_extra_flag", bar_set_extra_flag},
                                     {"tick", bar_tick}};

void bar_members(LuaClassBuilder& b) {
    b.add_bool_field("clock_format", offsetof(UiCountdownBar, clock_format))
        .field("bar_width", &UiCountdownBar::bar_width)
        .field("bar_height", &UiCountdownBar::bar_height);
}

LuaBoundClass* const kBarPrerequisites[] = {&g_ui_constants_class};

const LuaClassSpec kBarSpec{.name = "UiCountdownBar",
                            .bound = &g_ui_countdown_bar_class,
                            .base = &g_ui_node_class,
                            .storage = kLuaStorageFrameworkRef,
                            .alignment = 8,
                            .size_of = lua_size_of<UiCountdownBar>,
                            .bound_part_offset = lua_bound_part_offset<UiCountdownBar>(),
                            .push = ui_node_push_callback,
                            .construct = ui_construct_from_environment<UiCountdownBar>,
                            .ctor_arg_count = 1,
                            .identity = LuaTypeIdentity::kFromInstance,
                            .read_identity = ui_class_identity<UiCountdownBar>,
                            .methods = kBarMethods,
                            .members = bar_members,
                            .prerequisites = kBarPrerequisites};
LUA_REGISTER_CLASS(kBarSpec);

}  // namespace
