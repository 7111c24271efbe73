#pragma once
// Named values several widgets share: one name is one value wherever it is used.
#include <cstdint>

#include <cstring>

#include "platform/text/tween.h"
#include "platform/text/ui_values.h"
#include "script/binding/saturating_cast.h"
#include "ui/core/ui_context.h"
#include "ui/core/ui_node.h"
#include "vector/draw_list_2d.h"

// The widgets' constant table. The centring factor is the share of free space given to the left or
// top when content is centred (and the default pivot); the colour scale turns a colour component
// of 0-1 into its byte. The atlas scale (kAtlasPixelScale) lives with the context's painters.
constexpr float kUiCentring = 0.5f;
constexpr float kUiColourScale = 255.0f;
// The style id that means "no style colour: use the widget's own".
constexpr int32_t kUiNoStyle = kUiStyleCount;
// The atlas id that means "no sprite".
constexpr int32_t kUiNoSprite = kUiAtlasCount;
// The style colour of a scroll bar's thumb.
constexpr int32_t kScrollThumbStyle = 118;

// The untinted colour of sprites and plain texts.
constexpr Colour32 kUiDefaultColour{255, 255, 255, 255};
// List texts (32-bit colour words, red in the low byte).
constexpr uint32_t kListTextColour = 0xFF202020u;
constexpr uint32_t kListTextColourAlt = 0xFF606060u;

// A float truncated toward zero into the int32 range (NaN gives 0), for values scripts can set.
inline int32_t ui_trunc_int(float v) { return saturating_cast<int32_t>(v); }
// A float truncated into a byte, clamped to 0-255 (NaN gives 0).
inline uint8_t ui_trunc_byte(float v) { return saturating_cast<uint8_t>(v); }

// The easing kind a script-set value stands for (kUiEasingCount kinds): 0-11 as they are, anything else linear (0).
inline uint8_t ui_easing_kind(int32_t kind) {
    return kind >= 0 && kind < kUiEasingCount ? static_cast<uint8_t>(kind) : 0;
}

// A widget's tint: its own colour while the style id is "none", else the style table's value.
// False (draw nothing) for a style id outside the table that is not "none".
inline bool ui_widget_tint(const UiContext& context, int32_t style_id, Colour32 own, Colour32* out) {
    if (style_id == kUiNoStyle) {
        *out = own;
        return true;
    }
    if (style_id < 0 || style_id > kUiNoStyle) return false;
    std::memcpy(out, &context.style[style_id], sizeof *out);
    return true;
}

// The cached draw every widget follows: the geometry is rebuilt only while the node's cache is
// invalid or the atlas changed (clear, add the pieces, mark cached); the list is flushed every frame.
template <typename Rebuild>
void ui_cached_draw(UiNode& node, UiContext* context, ScissorStack* scissor, DrawBuffer* buffer, Rebuild&& rebuild) {
    if (!node.draw_list) return;
    if (!node.is_cache_valid() || context->atlas_changed) {
        node.draw_list->clear();
        rebuild(*node.draw_list);
        node.cache_valid = 1;
        node.cache_valid_b = 1;
    }
    node.draw_list->flush(scissor, buffer);
}

// Where a widget with a natural size draws itself: a node size already carries the world scale,
// the natural size (what width() and height() give for a node without a size) does not; the
// scaled box stays centred on its unscaled place.
struct UiScaledBox {
    float x, y, w, h;
};
inline UiScaledBox ui_scaled_natural_box(UiNode& node) {
    float x = node.absolute_x(), y = node.absolute_y();
    const float s = node.world_scale();
    const float node_w = node.UiNode::width(), node_h = node.UiNode::height();
    const float w = node_w > 0.0f && s != 0.0f ? node_w / s : node.width();
    const float h = node_h > 0.0f && s != 0.0f ? node_h / s : node.height();
    const float sw = node_w > 0.0f ? node_w : ui_floor(s * w);
    const float sh = node_h > 0.0f ? node_h : ui_floor(s * h);
    y = ui_floor(y - (sh - h) * kUiCentring);
    x = ui_floor(x - (sw - w) * kUiCentring);
    return {x, y, sw, sh};
}

// The own clip rectangle of a widget that keeps one (clip_x, clip_y, clip_width, clip_height and
// clip_enabled): set from numbers taken toward zero, which enables it, and given to the widget's
// draw list while enabled.
template <typename Widget>
void ui_set_own_clip(Widget& widget, float x, float y, float w, float h) {
    widget.clip_x = ui_trunc_int(x);
    widget.clip_y = ui_trunc_int(y);
    widget.clip_width = ui_trunc_int(w);
    widget.clip_height = ui_trunc_int(h);
    widget.clip_enabled = 1;
    widget.invalidate();
}
template <typename Widget>
void ui_apply_own_clip(const Widget& widget, DrawList2D& list) {
    if (!widget.clip_enabled) return;
    list.clip_enabled = 1;
    list.clip[0] = widget.clip_x;
    list.clip[1] = widget.clip_y;
    list.clip[2] = widget.clip_width;
    list.clip[3] = widget.clip_height;
}

// A 32-bit colour word (red in the low byte) as its four bytes.
inline Colour32 ui_colour_word(uint32_t word) {
    Colour32 c;
    std::memcpy(&c, &word, sizeof c);
    return c;
}
