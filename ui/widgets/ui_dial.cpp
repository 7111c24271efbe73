// The dial's setters, its mode tweens, its three draw lists and its script class.
#include "ui/widgets/ui_dial.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "script/binding/named_resource_service.h"
#include "ui/controls/text_render_batch.h"
#include "ui/controls/ui_tweens.h"
#include "ui/core/ui_constants.h"
#include "ui/widgets/ui_widget_constants.h"
#include "vector/draw_list_2d.h"

// Keeps a dial's state and turns it into draw lists only when the cached picture is out of date.
// The setters here compare a new value with the stored one and call invalidate() once they have
// stored a change; mode and needle changes also start tweens on the alpha fields, which update()
// advances. draw_content() then has build() refill three lists: rings, hub, label and small
// sprites in one, the clipped fill in another, the arcs in a third. In build() the mode mostly
// picks which parts are drawn, and the tweened fields how strongly. The script functions at the
// end check their arguments before calling the setters.
LuaBoundClass g_ui_dial_class;
LuaBoundClass g_ui_dial_mode_enum;
extern LuaBoundClass g_colour32_class;

//                                    alpha  label needle chevron arrow marker fill range value
const DialModeTargets kDialModeTargets[kDialModeCount] = {{1, 0, 0, 0, 0, 0, 0, 0, 0},   // 0
                                                          {1, 0, 0, 0, 0, 0, 0, 0, 0},   // 1
                                                          {1, 1, 1, 0, 0, 0, 0, 0, 0},   // 2
                                                          {1, 1, 1, 0, 0, 0, 0, 0, 0},   // 3
                                                          {0, 1, 0, 1, 0, 0, 0, 1, 0},   // 4
                                                          {1, 1, 0, 1, 0, 0, 0, 1, 0},   // 5
                                                          {1, 1, 1, 1, 0, 0, 0, 1, 0},   // 6
                                                          {1, 1, 0, 0, 1, 0, 1, 0, 0},   // 7
                                                          {1, 1, 0, 1, 0, 1, 0, 1, 0},   // 8
                                                          {1, 1, 0, 0, 1, 0, 1, 0, 1},   // 9
                                                          {1, 1, 0, 0, 1, 0, 0, 0, 1},   // 10
                                                          {1, 1, 0, 0, 1, 0, 0, 0, 1},   // 11
                                                          {1, 1, 0, 1, 1, 0, 0, 0, 1},   // 12
                                                          {1, 1, 0, 1, 0, 1, 0, 1, 1}};  // 13

namespace {
// Copies the word's bytes straight into the colour, so the channel order is that of the word in
// memory; no channel is converted or scaled.
Colour32 colour_of(uint32_t word) {
    Colour32 c;
    std::memcpy(&c, &word, sizeof c);
    return c;
}
// Compares all the bytes, alpha included, so a change of alpha alone counts as a new colour in
// set_fill and set_range.
bool same_colour(Colour32 a, Colour32 b) { return std::memcmp(&a, &b, sizeof a) == 0; }
// Modes whose hub, label and arrows are drawn at half size. build() also relies on modes 2, 3, 5
// and 6 being listed here to centre their hub and label.
bool half_hub_mode(int32_t m) { return m == 2 || m == 3 || m == 5 || m == 6 || m == 7 || m == 9 || m == 10; }
}  // namespace

UiDial::UiDial(UiEnvironment* environment) : UiNode(environment, 1024, 32) {
    fill_list = std::make_unique<DrawList2D>(16, 0);
    arc_list = std::make_unique<DrawList2D>(16, 0);
    // The dial holds one reference to its label from here on; set_label swaps it and the
    // destructor gives it up.
    label = StringPool::instance().intern(kDialDefaultLabel);
    fill_colour = colour_of(kListTextColourAlt);
    range_colour = colour_of(kDialRangeColour);
}

UiDial::~UiDial() { name_release(label); }

void UiDial::dispose() {
    // A default-constructed dial has neither list, hence the null check. The lists are emptied,
    // not freed, so draw_content still finds them after a dispose.
    for (DrawList2D* l : {fill_list.get(), arc_list.get()}) {
        if (!l) continue;
        l->clear();
        if (l->text_batch) l->text_batch->clear();
    }
    UiNode::dispose();
}

void UiDial::update(float dt) {
    // The count is taken before the tweens advance, so the step that finishes the last tween still
    // invalidates and the final values get drawn.
    if (tweens.count() > 0) {
        tweens.update(dt);
        invalidate();
    }
    update_children(dt);
}

void UiDial::tween_field(float* field, float to, float duration) {
    // Starts from the field's present value, so a change made halfway through a fade carries on
    // from there: a needle at 0.4 that is told to hide goes from 0.4 to 0, without a jump to 1
    // first. The tween writes through the raw pointer, so the field must outlive it; the callers
    // pass members of this dial.
    auto* t = new FloatTween(field, *field, to, 0.0f, duration, 2);
    tweens.append(t);
    t->update(0.0f);
}

void UiDial::set_mode(int32_t new_mode) {
    // Setting the current mode again starts no tweens. A new dial is already in mode 0, so
    // set_mode(0) on it leaves the fields at their initial values.
    if (new_mode == mode) return;
    mode = new_mode;
    const float ws = world_scale(), wa = world_alpha();
    // The hub size switches at once, while the alphas take kDialTweenTime to follow.
    hub_scale = half_hub_mode(mode) ? 0.5f : 1.0f;
    // The order here must match that of v below, because fields and targets are paired by index
    // alone; swapping two entries in one array would fade the wrong parts.
    float* fields[8] = {&label_highlight, &needle_alpha, &chevron_alpha, &arrow_alpha,
                        &marker_alpha,    &fill_alpha,   &range_alpha,   &value_alpha};
    float targets[8];
    float scale_to = ws, alpha_to = wa;
    if (mode >= 0 && mode < kDialModeCount) {
        const DialModeTargets& t = kDialModeTargets[mode];
        // Mode 7, for example, gives 1 to label_highlight, arrow and fill and 0 to the other five,
        // so the needle, chevrons, markers, range and value arcs fade out while the arrow and fill
        // fade in.
        const float v[8] = {t.label_highlight, t.needle, t.chevron, t.arrow, t.marker, t.fill, t.range, t.value};
        std::copy(v, v + 8, targets);
        scale_to = 1.0f;
        alpha_to = t.alpha;
    } else {
        // A mode outside the table has no targets, so each field is aimed at the value it has now,
        // and scale and alpha at the world values read above.
        for (int i = 0; i < 8; ++i) targets[i] = *fields[i];
    }
    tween_scale(ws, scale_to, 0.0f, kDialTweenTime, 2);
    tween_alpha(wa, alpha_to, 0.0f, kDialTweenTime, 2);
    for (int i = 0; i < 8; ++i) tween_field(fields[i], targets[i], kDialTweenTime);
    invalidate();
}

void UiDial::set_needle(int32_t direction) {
    // Anything outside 0 to 3 becomes kDirectionNone before the comparison, so -1 and 9 count as
    // the same request and the second is ignored.
    const uint8_t value = direction >= 0 && direction < kDirectionNone ? static_cast<uint8_t>(direction) : kDirectionNone;
    if (value == needle_direction) return;
    needle_direction = value;
    // The chevrons keep the last real direction when the needle is cleared, so they go on pointing
    // the same way. Until a first direction is set they have none and build() draws no chevrons.
    if (value != kDirectionNone) chevron_direction = value;
    tween_field(&needle_alpha, value != kDirectionNone ? 1.0f : 0.0f, needle_time);
    invalidate();
}

void UiDial::set_marker(bool has_value, int32_t value) {
    // The two early returns cover "still no marker" and "same marker again". Clearing leaves
    // marker_side as it was, but showing the same side afterwards still passes, because has_marker
    // is 0 by then.
    if (!has_marker && !has_value) return;
    if (has_marker && has_value && marker_side == value) return;
    has_marker = has_value ? 1 : 0;
    if (has_value) marker_side = value;
    invalidate();
}

void UiDial::set_label(NameHandle* text) {
    // A null handle is ignored, so a label can be replaced but not removed through here. The new
    // reference is taken before the old one is released, and the caller keeps its own.
    if (!text || text == label) return;
    name_add_ref(text);
    name_release(label);
    label = text;
    invalidate();
}

void UiDial::set_fill(float level, Colour32 colour) {
    // Clamped before the comparison, so 1.5 on a full dial of the same colour changes nothing and
    // costs no redraw. build() uses the level as a fraction of the fill's height.
    level = std::clamp(level, 0.0f, 1.0f);
    if (level == fill_level && same_colour(colour, fill_colour)) return;
    fill_level = level;
    fill_colour = colour;
    invalidate();
}

void UiDial::set_value(float angle, bool has_weight, float weight) {
    // Degrees, held within 0 to 360 and not wrapped: 400 becomes 360, not 40.
    angle = std::clamp(angle, 0.0f, kDialFullTurn);
    if (angle == value_angle) return;
    value_angle = angle;
    value_weight = has_weight ? weight : 1.0f;
    invalidate();
}

void UiDial::set_centre_offset(float x, float y) {
    // Stored unscaled by the node; build() multiplies by the world scale, so an offset of 10 at
    // scale 0.5 moves the hub by 5. Only the hub and label of modes 7 to 13 use it.
    const float nx = x * kDialOffsetScaleX, ny = y * kDialOffsetScaleY;
    if (nx == centre_offset_x && ny == centre_offset_y) return;
    centre_offset_x = nx;
    centre_offset_y = ny;
    invalidate();
}

void UiDial::set_range(float start, float end, Colour32 colour) {
    // range_visible is part of the test so that setting an unchanged range after hide_range()
    // still brings it back.
    if (range_visible && start == range_start && end == range_end && same_colour(colour, range_colour)) return;
    range_start = start;
    range_end = end;
    range_colour = colour;
    range_visible = 1;
    invalidate();
}

void UiDial::build(UiContext* ctx) {
    TextureResource* atlas = ctx->atlas_texture ? ctx->atlas_texture->texture_resource() : nullptr;
    const float X = absolute_x(), Y = absolute_y();
    // Alpha and scale are this node's own times the parent's world values; without a parent the
    // node's own stand alone. Parts with a tweened field multiply it in on top: A of 0.8 and
    // range_alpha of 0.5 draw the range at 0.4.
    const float A = parent ? alpha * parent->world_alpha() : alpha;
    const float S = parent ? scale * parent->world_scale() : scale;
    auto uv = [&](int32_t n) {
        const UiAtlasRect r = ctx->atlas_rect(n);
        return UvRect{r.left, r.top, r.right, r.bottom};
    };
    // Drawn size of a sprite: its UV span times the atlas pixel scale and the world scale.
    auto sw = [&](int32_t n) { return (ctx->atlas_rect(n).right - ctx->atlas_rect(n).left) * kAtlasPixelScale * S; };
    auto sh = [&](int32_t n) { return (ctx->atlas_rect(n).bottom - ctx->atlas_rect(n).top) * kAtlasPixelScale * S; };
    // The node's position is the top left corner of the main ring, and the centre follows from
    // that ring's size. With X at 100 and a ring drawn 200 wide, CX is 200. Replacing the main
    // ring sprite by one of another size therefore moves every part.
    const float CX = X + 0.5f * sw(kDialMainRing), CY = Y + 0.5f * sh(kDialMainRing);
    const float ox = S * centre_offset_x, oy = S * centre_offset_y;
    auto ring = [&](DrawList2D* list, int32_t n, float start, float end, Colour32 colour, float a) {
        list->add_arc(atlas, CX, CY, sw(n), sh(n), start, end, uv(n), colour, a, 0);
    };
    // A sprite quad, flipped (1 horizontally, 2 vertically, 3 both) and turned about its centre.
    auto sprite = [&](int32_t n, int32_t flip, float x, float y, float w, float h, Colour32 colour, float a,
                      float angle) {
        // Unturned sprites go through the context, which takes the flip itself. A turned one is
        // built by hand below, so the flip has to be done by swapping UV edges, and both paths
        // must read the flip bits alike.
        if (angle == 0.0f) {
            ctx->draw_sprite(draw_list, n, flip, x, y, w, h, 0.0f, colour, a, 0);
            return;
        }
        UvRect r = uv(n);
        if (flip & 1) std::swap(r.u0, r.u1);
        if (flip & 2) std::swap(r.v0, r.v1);
        DrawElement2D* e = draw_list->append_element(atlas);
        // With no element to fill, this one sprite is left out and the rest of the dial is still
        // built.
        if (!e) return;
        e->set_rotated_quad(x, y, w, h, angle, r.u0, r.v0, r.u1, r.v1, colour.r, colour.g, colour.b,
                            ui_trunc_byte(a * 255.0f), 0.5f, 0.5f);
        e->alpha = colour.a;
        e->blend = 0;
        e->draw_flags = 0;
    };
    const Colour32 plain = kUiDefaultColour;

    // Arcs.
    if (range_visible) {
        const Colour32 value_colour = colour_of(ctx->style[kDialValueStyle]);
        if (mode == 4 || mode == 5 || mode == 8 || mode == 13) {
            ring(arc_list.get(), kDialFill, range_start, range_end, range_colour, A * range_alpha);
        }
        // The value arc is a band centred on value_angle: 180 with a half width of 15 runs from
        // 195 to 165. The weight is tested only for its sign, so 0.2 and 1.0 look the same and 0
        // or less makes the arc transparent. Mode 13 halves the band, 187.5 to 172.5, and does not
        // look at the weight.
        if (mode >= 10 && mode <= 12) {
            ring(arc_list.get(), kDialFill, value_angle + value_half_width, value_angle - value_half_width,
                 value_colour, value_weight > 0.0f ? A * value_alpha : 0.0f);
        } else if (mode == 13) {
            ring(arc_list.get(), kDialFill, value_angle + 0.5f * value_half_width, value_angle - 0.5f * value_half_width,
                 value_colour, A * value_alpha);
        }
    }
    // Fill through its clip window.
    if (mode == 7 || mode == 9) {
        const float w = sw(kDialFill), h = sh(kDialFill);
        fill_list->add_quad(atlas, CX - 0.5f * w, CY - 0.5f * h, w, h, uv(kDialFill), 0, 0.0f, fill_colour,
                            A * fill_alpha, 0, 0, 0.5f, 0.5f);
        fill_list->clip[0] = ui_trunc_int(CX - 0.5f * w);
        fill_list->clip[1] = ui_trunc_int(mode == 9 ? CY + 0.5f * h - fill_level * h + 1.0f : CY - 0.5f * h - 1.0f);
        fill_list->clip[2] = ui_trunc_int(w + 1.0f);
        fill_list->clip[3] = ui_trunc_int((h + kUiEdgeOverlap) * fill_level + 1.0f);
        fill_list->clip_enabled = 1;
    }
    const float fs = S * hub_scale * kDialLabelSize;
    const char* text = label ? label->c_str() : "";
    // The text is drawn twice in the same place: the base colour at full strength, then the
    // default colour at label_highlight. Tweening that one field thus blends the label from one
    // colour to the other.
    auto draw_label = [&](float x, float y) {
        ctx->draw_text(nullptr, draw_list, text, kDialLabelFont, fs, colour_of(kListTextColourAlt), x, y, A, nullptr);
        ctx->draw_text(nullptr, draw_list, text, kDialLabelFont, fs, plain, x, y, A * label_highlight, nullptr);
    };
    // The order of the calls sets the layering within draw_list: low ring, needle, main ring, then
    // hub and label, so the main ring and the hub cover parts of the needle.
    if (mode >= 1 && mode <= 6) {
        ring(draw_list, kDialRingLow, 0.0f, kDialFullTurn, plain, A);
        if (mode == 2 || mode == 3 || mode == 5 || mode == 6) {
            const float nw = sw(kDialNeedle), nh = sh(kDialNeedle), hw = sw(kDialHub) * hub_scale;
            const Colour32 c = colour_of(ctx->style[kDialNeedleStyle]);
            const float a = A * needle_alpha;
            // Directions 0 and 1 put the needle directly above and below the centre. 2 and 3 turn
            // it about its own middle, so the box is placed by its width, pulled in by half the
            // hub and pushed out by the overlap. With nw 60 and hw 20, the middle lies 22 left of
            // CX for 2 and 22 right of it for 3.
            switch (needle_direction) {
                case 0: sprite(kDialNeedle, 0, CX - 0.5f * nw, CY - nh, nw, nh, c, a, 0.0f); break;
                case 1: sprite(kDialNeedle, 0, CX - 0.5f * nw, CY, nw, nh, c, a, kDialRotation1); break;
                case 2:
                    sprite(kDialNeedle, 0, CX - nw + 0.5f * hw - kUiEdgeOverlap, CY - 0.5f * nh, nw, nh, c, a,
                           kDialRotation2);
                    break;
                case 3:
                    sprite(kDialNeedle, 0, CX - 0.5f * hw + kUiEdgeOverlap, CY - 0.5f * nh, nw, nh, c, a, kDialRotation3);
                    break;
                default: break;
            }
        }
        ring(draw_list, kDialMainRing, 0.0f, kDialFullTurn, plain, A);
        if (mode == 2 || mode == 3 || mode == 5 || mode == 6) {
            const float w = sw(kDialHub) * hub_scale, h = sh(kDialHub) * hub_scale;
            // hub_scale doubles as the one half needed for centring: set_mode leaves it at 0.5 in
            // the four modes that get here. At 1.0 the hub would sit a further half width to the
            // left and half height up, and the label likewise.
            sprite(kDialHub, 0, CX - hub_scale * w, CY - hub_scale * h, w, h, plain, A, 0.0f);
            const float tw = ctx->measure_text(text, kDialLabelFont, fs);
            const float th = ctx->text_block_height(text, kDialLabelFont, fs);
            draw_label(CX - hub_scale * tw, CY - hub_scale * th - 2.0f);
        }
    } else if (mode >= 7 && mode <= 13) {
        ring(draw_list, kDialRingHigh, 0.0f, kDialFullTurn, plain, A);
        ring(draw_list, kDialMainRing, 0.0f, kDialFullTurn, plain, A);
        const UiAtlasRect hr = ctx->atlas_rect(kDialHub);
        const float w = (hr.right - hr.left) * S * hub_scale * kDialHubScale;
        const float h = (hr.bottom - hr.top) * S * hub_scale * kDialHubScale;
        // Hub and label share the offset ox, oy, while the rings stay put, so the hub moves inside
        // a fixed frame.
        sprite(kDialHub, 0, CX - 0.5f * w + ox, CY - 0.5f * h + oy, w, h, plain, A, 0.0f);
        const float tw = ctx->measure_text(text, kDialLabelFont, fs);
        const float th = ctx->text_block_height(text, kDialLabelFont, fs);
        draw_label(CX - 0.5f * tw + ox, CY - 0.5f * th + oy - 2.0f);
    }
    // Arrows.
    {
        const float aw = hub_scale * sw(kDialArrow), ah = hub_scale * sh(kDialArrow);
        const float hh = 0.5f * hub_scale * sh(kDialHub);
        const float a = A * arrow_alpha;
        // The upper arrow's bottom edge touches the line hh above the centre. The lower one is
        // flipped vertically and leaves a gap of a quarter of its height: with ah 20 and hh 30
        // they span CY - 50 to CY - 30 and CY + 35 to CY + 55.
        auto upper = [&] { sprite(kDialArrow, 0, CX - 0.5f * aw, CY - ah - hh, aw, ah, plain, a, 0.0f); };
        auto lower = [&] { sprite(kDialArrow, 2, CX - 0.5f * aw, CY + hh + ah * kDialArrowGap, aw, ah, plain, a, 0.0f); };
        if (mode == 7 || mode == 9) {
            // Without the flip, mode 7 shows the lower arrow and mode 9 the upper; arrow_flip
            // exchanges them.
            if ((mode == 7 && arrow_flip) || (mode == 9 && !arrow_flip)) upper();
            else lower();
        } else if (mode == 12) {
            upper();
            lower();
        }
    }
    // Chevrons (world scale not applied).
    if (mode == 4 || mode == 5 || (mode == 8 && !has_marker)) {
        const UiAtlasRect r = ctx->atlas_rect(kDialChevron);
        const float cw = (r.right - r.left) * kDialHubScale, ch = (r.bottom - r.top) * kDialHubScale;
        const float a = A * chevron_alpha;
        // Each direction uses two copies of one sprite, mirrored to form a pair: above the centre
        // for 0, below for 1, left for 2 and right for 3. For 2 and 3 the lower copy starts one
        // pixel early, so it overlaps the upper one where they meet.
        switch (chevron_direction) {
            case 0:
                sprite(kDialChevron, 0, CX, CY - ch, cw, ch, plain, a, kDialRotation2);
                sprite(kDialChevron, 2, CX - cw, CY - ch, cw, ch, plain, a, kDialRotation2);
                break;
            case 1:
                sprite(kDialChevron, 0, CX - cw, CY, cw, ch, plain, a, kDialRotation3);
                sprite(kDialChevron, 2, CX, CY, cw, ch, plain, a, kDialRotation3);
                break;
            case 2:
                sprite(kDialChevron, 1, CX - cw, CY - 1.0f, cw, ch, plain, a, 0.0f);
                sprite(kDialChevron, 3, CX - cw, CY - ch, cw, ch, plain, a, 0.0f);
                break;
            case 3:
                sprite(kDialChevron, 0, CX, CY - 1.0f, cw, ch, plain, a, 0.0f);
                sprite(kDialChevron, 2, CX, CY - ch, cw, ch, plain, a, 0.0f);
                break;
            default: break;
        }
    }
    // Markers.
    if (has_marker) {
        const UiAtlasRect r = ctx->atlas_rect(kDialMarker);
        const float mw = (r.right - r.left) * kDialMarkerScale * S, mh = (r.bottom - r.top) * kDialMarkerScale * S;
        const float a = A * marker_alpha;
        const float y1 = CY - 0.5f * mh + 2.0f, y2 = CY - 0.5f * mh - 2.0f;
        // Only the sign of marker_side matters, and 0 counts as positive: 0 and 5 draw the same
        // pair. A negative side mirrors both sprites and swaps their places. The second sprite is
        // turned half round and set 4 pixels higher than the first.
        if (marker_side >= 0) {
            sprite(kDialMarker, 0, CX, y1, mw, mh, plain, a, 0.0f);
            sprite(kDialMarker, 0, CX - mw, y2, mw, mh, plain, a, kDialRotation1);
        } else {
            sprite(kDialMarker, 1, CX - mw, y1, mw, mh, plain, a, 0.0f);
            sprite(kDialMarker, 1, CX, y2, mw, mh, plain, a, kDialRotation1);
        }
    }
}

void UiDial::draw_content(UiContext* ctx, ScissorStack* scissor, DrawBuffer* buffer) {
    if (!draw_list || !fill_list || !arc_list) return;
    // The lists are rebuilt only when the cache is stale or the atlas has changed, since they hold
    // UVs taken from the atlas; otherwise last time's elements are flushed again.
    if (!is_cache_valid() || ctx->atlas_changed) {
        draw_list->clear();
        fill_list->clear();
        arc_list->clear();
        // build() turns the clip on only in modes 7 and 9, so it is switched off first; otherwise
        // a window from an earlier mode could stay on.
        fill_list->clip_enabled = 0;
        build(ctx);
        cache_valid = 1;
        cache_valid_b = 1;
    }
    draw_list->flush(scissor, buffer);
    fill_list->flush(scissor, buffer);
    arc_list->flush(scissor, buffer);
}

// ---------------------------------------------------------------------------------------------
// Script class.
namespace {

UiDial* dial_self(lua_State* L) {
    auto* d = static_cast<UiDial*>(LuaBinding::to_native(L, &g_ui_dial_class.descriptor, 1, nullptr));
    // luaL_argerror does not return, so callers can use the result without a null check.
    if (!d) luaL_argerror(L, 1, "UiDial expected");
    return d;
}

// A direction argument: an integer or a value of the script's Direction4 enumeration (found by
// its class table, so the dial does not link the gameplay types); nil or absent is none, as is a
// number outside 0 to 3 (2^32 too, which no longer reads as direction 0).
int32_t direction_arg(lua_State* L, int arg) {
    if (lua_isnoneornil(L, arg)) return kDirectionNone;
    if (lua_type(L, arg) == LUA_TNUMBER) return lua_enum_number(L, arg, 0, kDirectionNone - 1, kDirectionNone);
    lua_getglobal(L, "Direction4");
    LuaClassDescriptor* d = LuaBinding::class_table_descriptor(L, -1);
    lua_pop(L, 1);
    // If the global has no class descriptor, the test is skipped and the argument error below is
    // raised instead.
    const void* p = d ? LuaBinding::test_native(L, d, arg) : nullptr;
    if (!p) return luaL_argerror(L, arg, "Direction4 expected");
    return *static_cast<const uint8_t*>(p);
}

Colour32 colour_arg(lua_State* L, int arg) {
    auto* c = static_cast<Colour32*>(LuaBinding::to_native(L, &g_colour32_class.descriptor, arg, nullptr));
    if (!c) luaL_argerror(L, arg, "Colour32 expected");
    return *c;
}

int dial_set_mode(lua_State* L) {
    UiDial* d = dial_self(L);
    d->set_mode(ui_enum_value(L, 2, g_ui_dial_mode_enum));
    return 0;
}
int dial_get_mode(lua_State* L) { return LuaBinding::push_enum_value(L, &g_ui_dial_mode_enum.descriptor, dial_self(L)->mode); }
int dial_set_needle(lua_State* L) {
    UiDial* d = dial_self(L);
    d->set_needle(direction_arg(L, 2));
    return 0;
}
int dial_set_marker(lua_State* L) {
    UiDial* d = dial_self(L);
    if (lua_isnoneornil(L, 2)) d->set_marker(false, 0);
    else d->set_marker(true, lua_check_int32(L, 2));
    return 0;
}
int dial_set_label(lua_State* L) {
    UiDial* d = dial_self(L);
    // The string is checked before the name is interned, so a bad argument raises its error while
    // no reference is held. set_label takes a reference of its own, which is why this one is
    // released afterwards.
    NameHandle* n = LuaBinding::intern_script_name(L, luaL_checkstring(L, 2));
    d->set_label(n);
    name_release(n);
    return 0;
}
int dial_set_fill(lua_State* L) {
    UiDial* d = dial_self(L);
    const float level = static_cast<float>(luaL_checknumber(L, 2));
    d->set_fill(level, colour_arg(L, 3));
    return 0;
}
int dial_set_value(lua_State* L) {
    UiDial* d = dial_self(L);
    // The arguments are read before the setter is called, so an error in either leaves the dial
    // unchanged.
    const float angle = static_cast<float>(luaL_checknumber(L, 2));
    if (lua_isnoneornil(L, 3)) d->set_value(angle, false, 0.0f);
    else d->set_value(angle, true, static_cast<float>(luaL_checknumber(L, 3)));
    return 0;
}
int dial_set_centre_offset(lua_State* L) {
    UiDial* d = dial_self(L);
    d->set_centre_offset(static_cast<float>(luaL_checknumber(L, 2)), static_cast<float>(luaL_checknumber(L, 3)));
    return 0;
}
int dial_set_range(lua_State* L) {
    UiDial* d = dial_self(L);
    const float start = static_cast<float>(luaL_checknumber(L, 2));
    const float end = static_cast<float>(luaL_checknumber(L, 3));
    d->set_range(start, end, colour_arg(L, 4));
    return 0;
}
int dial_hide_range(lua_State* L) {
    dial_self(L)->hide_range();
    return 0;
}
int dial_set_arrow_flip(lua_State* L) {
    UiDial* d = dial_self(L);
    // Lua truth applies: nil, false or no argument clears the flip, and any other value, 0
    // included, sets it.
    d->set_arrow_flip(lua_toboolean(L, 2) != 0);
    return 0;
}

constexpr LuaMethod kDialMethods[] = {{"set_mode", dial_set_mode},
                                      {"get_mode", dial_get_mode},
                                      {"set_needle", dial_set_needle},
                                      {"set_marker", dial_set_marker},
                                      {"set_label", dial_set_label},
                                      {"set_fill", dial_set_fill},
                                      {"set_value", dial_set_value},
                                      {"set_centre_offset", dial_set_centre_offset},
                                      {"set_range", dial_set_range},
                                      {"hide_range", dial_hide_range},
                                      {"set_arrow_flip", dial_set_arrow_flip}};

// Each value is an index into kDialModeTargets. A new mode needs an entry here, a row there and a
// higher kDialModeCount; both arrays take their size from that count, so a forgotten entry would
// be silently zero-filled.
constexpr LuaEnumValue kDialModes[kDialModeCount] = {
    {"dial_mode_0", 0},   {"dial_mode_1", 1},   {"dial_mode_2", 2},  {"dial_mode_3", 3},  {"dial_mode_4", 4},
    {"dial_mode_5", 5},   {"dial_mode_6", 6},   {"dial_mode_7", 7},  {"dial_mode_8", 8},  {"dial_mode_9", 9},
    {"dial_mode_10", 10}, {"dial_mode_11", 11}, {"dial_mode_12", 12}, {"dial_mode_13", 13}};
const LuaClassSpec kDialModeSpec{.name = "UiDialMode", .bound = &g_ui_dial_mode_enum, .storage = kLuaStorageEnum,
                                 .alignment = 4, .enum_values = kDialModes, .enum_default = &kDialModes[0]};
LUA_REGISTER_CLASS(kDialModeSpec);

// The classes the methods depend on: get_mode pushes a mode value, and set_fill and set_range read
// a Colour32. Direction4 is not listed, as direction_arg looks it up by name at call time.
LuaBoundClass* const kDialPrerequisites[] = {&g_ui_dial_mode_enum, &g_colour32_class};

const LuaClassSpec kDialSpec{.name = "UiDial",
                             .bound = &g_ui_dial_class,
                             .base = &g_ui_node_class,
                             .storage = kLuaStorageFrameworkRef,
                             .alignment = 8,
                             .size_of = lua_size_of<UiDial>,
                             .bound_part_offset = lua_bound_part_offset<UiDial>(),
                             .push = ui_node_push_callback,
                             .construct = ui_construct_from_environment<UiDial>,
                             .ctor_arg_count = 1,
                             .identity = LuaTypeIdentity::kFromInstance,
                             .read_identity = ui_class_identity<UiDial>,
                             .methods = kDialMethods,
                             .prerequisites = kDialPrerequisites};
LUA_REGISTER_CLASS(kDialSpec);

}  // namespace
