// The progress bar, its capped-bar painter and its script class.
#include "ui/widgets/ui_progress_bar.h"

#include <algorithm>

#include "ui/controls/ui_tweens.h"
#include "ui/core/ui_constants.h"
#include "ui/widgets/ui_widget_constants.h"
#include "vector/draw_list_2d.h"

// Paints a track, a fill sized by progress and optional end pieces into a cached draw list, and
// exposes the bar to Lua. Setting progress invalidates the cache, and so does each update in which
// tweens are moving the end pieces; draw_content then repaints through the free painter function.
// A press is turned into a fraction of the same track length the painter uses. That fraction is
// just reported: the bar's own progress changes through set_progress.
LuaBoundClass g_ui_progress_bar_class;

namespace {

// There is no range check here or in natural_height: both are called with the constant
// kBarTrackSprite alone. A caller passing a script's id would have to check it first.
float natural_width(const UiContext& c, int32_t sprite) {
    return (c.atlas[sprite].right - c.atlas[sprite].left) * kAtlasPixelScale;
}
float natural_height(const UiContext& c, int32_t sprite) {
    return (c.atlas[sprite].bottom - c.atlas[sprite].top) * kAtlasPixelScale;
}
Colour32 bar_colour(const UiContext& c, int32_t id, int32_t fallback) {
    Colour32 out{};
    // Id 0 means "not set", matching the default of the bar's colour fields, so style 0 cannot be
    // chosen for a bar.
    const int32_t use = id > 0 && id < kUiStyleCount ? id : fallback;
    std::memcpy(&out, &c.style[use], sizeof out);
    return out;
}

}  // namespace

int32_t ui_draw_capped_bar(DrawList2D* list, const UiContext& c, float x, float y, float length, float thickness,
                           float alpha, float progress, int32_t back_colour, int32_t fill_colour, bool show_ends,
                           float start_offset, float end_offset) {
    const float L = length > 0.0f ? length : natural_width(c, kBarTrackSprite);
    const float T = thickness > 0.0f ? thickness : natural_height(c, kBarTrackSprite);
    // The track leaves room for the start piece. For x 100 and length 200 it runs from 104 to 304,
    // the end piece covers 304 to 308, and the total of 208 agrees with width().
    const float track_x = x + kBarEndInset;
    int32_t added = 0;
    c.fill_rect(list, track_x, y, L, T, bar_colour(c, back_colour, kBarTrackStyle), alpha, 0, 0.0f, kUiCentring,
                kUiCentring);
    ++added;
    // A full bar takes L unfloored, so that a track of 100.5 is covered to its end; at progress
    // 0.5 the same track gets a fill of 50. Negative progress gives a negative fill, which the
    // next test drops.
    const float fill = progress >= 1.0f ? L : ui_floor(L * progress);
    if (fill > 0.0f) {
        c.fill_rect(list, track_x, y, fill, T, bar_colour(c, fill_colour, kBarFillStyle), alpha, 0, 0.0f, kUiCentring,
                    kUiCentring);
        ++added;
    }
    if (show_ends) {
        const Colour32 white{255, 255, 255, 255};
        // The offsets apply to the end pieces alone, so a pulse moves them while the track and
        // fill stay where they are.
        c.draw_sprite(list, kBarStartSprite, 0, x + start_offset, y, kBarEndInset, T, 0.0f, white, alpha, 0);
        c.draw_sprite(list, kBarEndSprite, 0, track_x + L + end_offset, y, kBarEndInset, T, 0.0f, white, alpha, 0);
        added += 2;
    }
    return added;
}

// The value is stored as given, without clamping, and get_progress returns it unchanged; limiting
// the fill is left to the painter.
void UiProgressBar::set_progress(float value) {
    progress = value;
    invalidate();
}

float UiProgressBar::track_length() {
    if (length > 0.0f) return length;
    // Without a context there is no atlas to measure, so the bar is then just its end margins
    // wide.
    return context ? natural_width(*context, kBarTrackSprite) : 0.0f;
}

// Floors in the same way as the painter, so for progress from 0 up to 1 it matches the fill that
// is drawn.
float UiProgressBar::fill_width() { return ui_floor(track_length() * progress); }

// Two tweens are queued at once, the second delayed by the length of the first. For pulse_start
// the offset goes from its current value to -6 in 0.1 seconds, then back to 0 in the next 0.1.
void UiProgressBar::pulse(float* target, float to) {
    add_tween(new FloatTween(target, *target, to, 0.0f, kBarPulseSeconds, 0));
    add_tween(new FloatTween(target, to, 0.0f, kBarPulseSeconds, kBarPulseSeconds, 0));
}

void UiProgressBar::update(float dt) {
    // Tested before the tweens advance, so the step that finishes the last one still invalidates
    // and the final offset gets drawn.
    if (tweens.count() > 0) {
        tweens.update(dt);
        invalidate();
    }
    update_children(dt);
}

void UiProgressBar::draw_content(UiContext* ctx, ScissorStack* scissor, DrawBuffer* buffer) {
    if (!draw_list) return;
    if (!is_cache_valid() || ctx->atlas_changed) {
        draw_list->clear();
        ui_draw_capped_bar(draw_list, *ctx, absolute_x(), absolute_y(), length, thickness, world_alpha(), progress,
                           back_colour, fill_colour, show_ends != 0, start_offset, end_offset);
        cache_valid = 1;
        cache_valid_b = 1;
    }
    draw_list->flush(scissor, buffer);
}

int32_t UiProgressBar::on_pointer(lua_State* L, const PointerEventState* s) {
    // The return value is the number of Lua results pushed, so 0 means the event was not used.
    if (!hit_test(s->x, s->y) || !(s->flag0 || s->flag2)) return 0;
    const float d = s->x - (absolute_x() + kBarEndInset);
    // Measured along the track, so that a press past the track's end reports 1 (the node's width,
    // end margins included, would leave the last pixels short of it).
    const float w = track_length();
    // The order of the tests also guards the division: with w 0, any d takes one of the first two
    // branches. A press at x 154 on a bar at 100 gives d 50, and a track of 200 makes that 0.25.
    const float fraction = d <= 0.0f ? 0.0f : d >= w ? 1.0f : d / w;
    lua_createtable(L, 0, 2);
    lua_pushnumber(L, fraction);
    lua_setfield(L, -2, "value");
    lua_pushboolean(L, 1);
    lua_setfield(L, -2, "pressed");
    return 1;
}

namespace {

UiProgressBar* bar_self(lua_State* L) {
    auto* b = static_cast<UiProgressBar*>(LuaBinding::to_native(L, &g_ui_progress_bar_class.descriptor, 1, nullptr));
    if (!b) luaL_argerror(L, 1, "UiProgressBar expected");
    return b;
}

int bar_set_progress(lua_State* L) {
    UiProgressBar* b = bar_self(L);
    b->set_progress(static_cast<float>(luaL_checknumber(L, 2)));
    return 0;
}
int bar_get_progress(lua_State* L) {
    lua_pushnumber(L, bar_self(L)->progress);
    return 1;
}
int bar_pulse_start(lua_State* L) {
    bar_self(L)->pulse_start();
    return 0;
}
int bar_pulse_end(lua_State* L) {
    bar_self(L)->pulse_end();
    return 0;
}
int bar_fill_width(lua_State* L) {
    lua_pushnumber(L, bar_self(L)->fill_width());
    return 1;
}
int bar_metric(lua_State* L) {
    // Called just for its check of argument 1; the value reported is the same for every bar.
    bar_self(L);
    lua_pushnumber(L, kBarMetric);
    return 1;
}

constexpr LuaMethod kBarMethods[] = {{"set_progress", bar_set_progress}, {"get_progress", bar_get_progress},
                                     {"pulse_start", bar_pulse_start},   {"pulse_end", bar_pulse_end},
                                     {"fill_width", bar_fill_width},     {"bar_metric", bar_metric}};

// Progress is not among the fields, so scripts go through set_progress, which invalidates the
// cache.
void bar_members(LuaClassBuilder& b) {
    add_style_id_field(b, "back_colour", offsetof(UiProgressBar, back_colour));
    add_style_id_field(b, "fill_colour", offsetof(UiProgressBar, fill_colour));
    b.add_bool_field("show_ends", offsetof(UiProgressBar, show_ends))
        .field("length", &UiProgressBar::length)
        .field("thickness", &UiProgressBar::thickness);
}

LuaBoundClass* const kBarPrerequisites[] = {&g_ui_constants_class};

const LuaClassSpec kBarSpec{.name = "UiProgressBar",
                            .bound = &g_ui_progress_bar_class,
                            .base = &g_ui_node_class,
                            .storage = kLuaStorageFrameworkRef,
                            .alignment = 8,
                            .size_of = lua_size_of<UiProgressBar>,
                            .bound_part_offset = lua_bound_part_offset<UiProgressBar>(),
                            .push = ui_node_push_callback,
                            .construct = ui_construct_from_environment<UiProgressBar>,
                            .ctor_arg_count = 1,
                            .identity = LuaTypeIdentity::kFromInstance,
                            .read_identity = ui_class_identity<UiProgressBar>,
                            .methods = kBarMethods,
                            .members = bar_members,
                            .prerequisites = kBarPrerequisites};
LUA_REGISTER_CLASS(kBarSpec);

}  // namespace
