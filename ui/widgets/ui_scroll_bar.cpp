// The scroll bar's range, paging, thumb drawing and script class (made from an environment).
#include "ui/widgets/ui_scroll_bar.h"

#include <algorithm>

#include "ui/controls/ui_tweens.h"
#include "ui/core/ui_constants.h"
#include "ui/widgets/ui_widget_constants.h"
#include "vector/draw_list_2d.h"

// Turns row counts into a thumb length and offset, and glides the thumb when the first row
// changes. set_range stores the position in rows; the next draw_content converts it into an
// absolute y and starts a tween if the position differs from the last one drawn. update then moves
// thumb_offset along and invalidates, so the thumb is rebuilt at each step. page_direction reads
// the same thumb_offset, so it answers for the thumb as last drawn or moved, not for the latest
// set_range.
LuaBoundClass g_ui_scroll_bar_class;
extern LuaBoundClass g_ui_easing_class;

void UiScrollBar::set_range(int32_t first, int32_t total, int32_t visible, bool jump_now) {
    if (total > visible) {
        steps = total - visible;
        const float track = height();
        // With 13 rows and 10 in view there are 3 steps, hence 4 thumb places: on a track of 100
        // the share is 0.25 and step_length 25, so the last place runs from 75 to 100.
        const float share = 1.0f / static_cast<float>(steps + 1);
        step_length = share * track;
        if (step_length < min_thumb_length) step_length = share * (track - (min_thumb_length - step_length));
        position = std::min(first, steps);
        jump = jump_now ? 1 : 0;
    } else {
        steps = 0;
        // -1 makes the next draw with steps adopt its position outright instead of gliding from an
        // old one.
        last_position = -1;
        tweens.clear();
    }
    invalidate();
}

int32_t UiScrollBar::page_direction(float coordinate) {
    if (steps == 0) return 0;
    const float centre = ui_floor(std::max(step_length, min_thumb_length) * kUiCentring + thumb_offset);
    return coordinate < centre ? -1 : 1;
}

void UiScrollBar::update(float dt) {
    if (tweens.count() > 0) {
        tweens.update(dt);
        invalidate();
    }
    update_children(dt);
}

void UiScrollBar::draw_content(UiContext* ctx, ScissorStack* scissor, DrawBuffer* buffer) {
    if (!draw_list) return;
    if (!is_cache_valid() || ctx->atlas_changed) {
        draw_list->clear();
        const float x = absolute_x(), y = absolute_y(), w = width();
        const float a = world_alpha();
        if (steps > 0) {
            const float target = static_cast<float>(position) * step_length + y;
            // A real change below tweens from drawn_offset, the place last painted, so a change
            // during a glide carries on from there.
            if (last_position == -1) last_position = position;
            if (position != last_position)
                add_tween(new FloatTween(&thumb_offset, drawn_offset, target, 0.0f, duration, ui_easing_kind(easing)));
            // Comes after the tween is added, so a change leaves thumb_offset to the tween unless
            // jump is set; jump holds until the next set_range.
            if (tweens.count() == 0 || jump) thumb_offset = target;
            drawn_offset = thumb_offset;
            last_position = position;
            Colour32 colour{};
            ui_widget_tint(*ctx, kScrollThumbStyle, colour, &colour);
            ctx->fill_rect(draw_list, x, thumb_offset, w, std::max(min_thumb_length, step_length), colour, a, 0, 0.0f,
                           kUiCentring, kUiCentring);
        }
        cache_valid = 1;
        cache_valid_b = 1;
    }
    draw_list->flush(scissor, buffer);
}

namespace {

void scroll_bar_members(LuaClassBuilder& b) {
    b.field("min_thumb_length", &UiScrollBar::min_thumb_length)
        .field("duration", &UiScrollBar::duration)
        .add_member("easing", &UiScrollBar::easing, ui_set_enum_int_member<g_ui_easing_class, 0>,
                    ui_push_enum_int_member<g_ui_easing_class>);
}

LuaBoundClass* const kScrollBarPrerequisites[] = {&g_ui_easing_class};

const LuaClassSpec kScrollBarSpec{.name = "UiScrollBar",
                                  .bound = &g_ui_scroll_bar_class,
                                  .base = &g_ui_node_class,
                                  .storage = kLuaStorageFrameworkRef,
                                  .alignment = 8,
                                  .size_of = lua_size_of<UiScrollBar>,
                                  .bound_part_offset = lua_bound_part_offset<UiScrollBar>(),
                                  .push = ui_node_push_callback,
                                  .construct = ui_construct_from_environment<UiScrollBar>,
                                  .ctor_arg_count = 1,
                                  .identity = LuaTypeIdentity::kFromInstance,
                                  .read_identity = ui_class_identity<UiScrollBar>,
                                  .members = scroll_bar_members,
                                  .prerequisites = kScrollBarPrerequisites};
LUA_REGISTER_CLASS(kScrollBarSpec);

}  // namespace
