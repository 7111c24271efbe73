// The busy spinner's head, its eight pieces and its script class.
#include "ui/widgets/ui_spinner.h"

#include "script/binding/named_resource_service.h"
#include "ui/controls/ui_tweens.h"
#include "ui/widgets/ui_widget_constants.h"
#include "vector/draw_list_2d.h"

// Shows a ring of eight pieces, four straight and four diagonal, that stay in place while a bright
// head with a fading trail runs round them. A looping tween created with the node writes the
// phase, and a script drives it by calling advance, which also drops the cached drawing. On the
// next draw the phase is split into a head piece and a fraction, and these two give every piece
// its opacity. A spinner without a size of its own takes one from the atlas.
LuaBoundClass g_ui_spinner_class;

// Finds the step the phase lies in and how far into it the phase has got. A phase of 2.5 steps
// stops the loop with t at 3 steps and index 2, and the fraction is half a step times
// kSpinnerFraction. The comparison is strict, so a phase exactly on a boundary still belongs to
// the earlier piece. The index stays within 0 to 7.
void spinner_head(float phase, int32_t* index, float* fraction) {
    float t = kSpinnerStep;
    int32_t i = 0;
    // The loop keeps the phase within one cycle; the bound keeps a stray value from looping long.
    while (phase > t && i < 7) {
        t += kSpinnerStep;
        ++i;
    }
    *index = i;
    *fraction = (phase - (t - kSpinnerStep)) * kSpinnerFraction;
}

float spinner_piece_level(int32_t i, float f, int32_t k) {
    // d is how many places piece k lies behind the head, counted round the ring. With the head at
    // 1 and piece 6 the difference is -5, which wraps to 3, the last piece of the trail.
    int32_t d = i - k;
    if (d < 0) d += 8;
    // The head and the three pieces behind it dim as f grows. The other four stay at the resting
    // level whatever f is.
    switch (d) {
        case 0: return kSpinnerLevel0 - f * kSpinnerLevel3;
        case 1: return kSpinnerLevel1 - f * kSpinnerLevel3;
        case 2: return kSpinnerLevel2 - f * kSpinnerLevel3;
        case 3: return kSpinnerLevel3 - f * kSpinnerLevel4;
        default: return kSpinnerRestLevel;
    }
}

UiSpinner::UiSpinner(UiEnvironment* environment) : UiNode(environment, 8, 0) {
    // The tween writes directly into phase, the value draw_content reads, so no separate step has
    // to copy it over.
    add_tween(new LoopTween(&phase, 0.0f, kSpinnerLevel0, kSpinnerLevel0));
}

float UiSpinner::natural_side() {
    // The atlas is reached through the context, so without one there is no size to report.
    if (!context) return 0.0f;
    const UiAtlasRect& r = context->atlas[kSpinnerStraightPiece];
    const float s = world_scale();
    const float side = (r.bottom - r.top) * kAtlasPixelScale * kSpinnerSizeFactor;
    // A scale of 0 is treated as no scaling, and draw_content does the same with the pieces.
    return s != 0.0f ? side * s : side;
}

float UiSpinner::width() {
    const float w = UiNode::width();
    // The base class's width wins when it is positive. Zero or less falls back to the natural
    // side, and height decides the same way on its own, so a node with neither is square.
    return w > 0.0f ? w : natural_side();
}

float UiSpinner::height() {
    const float h = UiNode::height();
    return h > 0.0f ? h : natural_side();
}

void UiSpinner::advance(float dt) {
    for (int32_t i = 0; i < tweens.count(); ++i) tweens.at(i)->update(dt);
    // The phase moves with time, so without this the draw would replay the pieces at their old
    // levels.
    invalidate();
}

void UiSpinner::draw_content(UiContext* ctx, ScissorStack* scissor, DrawBuffer* buffer) {
    if (!draw_list) return;
    if (!is_cache_valid() || ctx->atlas_changed) {
        draw_list->clear();
        const float X = absolute_x(), Y = absolute_y(), W = width(), H = height();
        const float a = world_alpha(), s = world_scale();
        const float k = kUiCentring;
        const UiAtlasRect& e = ctx->atlas[kSpinnerStraightPiece];
        const UiAtlasRect& g = ctx->atlas[kSpinnerDiagonalPiece];
        float ew = (e.right - e.left) * kAtlasPixelScale, eh = (e.bottom - e.top) * kAtlasPixelScale;
        float dw = (g.right - g.left) * kAtlasPixelScale, dh = (g.bottom - g.top) * kAtlasPixelScale;
        float ox = diagonal_offset_x, oy = diagonal_offset_y;
        if (s != 0.0f) {
            ew *= s, eh *= s, dw *= s, dh *= s, ox *= s, oy *= s;
        }
        const float cx = X + W * k, cy = Y + H * k;
        int32_t i = 0;
        float f = 0.0f;
        spinner_head(phase, &i, &f);
        // The diagonal pieces keep the same distance from the centre on both sides. With cx = 50,
        // dw = 10 and ox = 4, the right one starts at 54 and the left one covers 36 to 46, each 4
        // away. yt and yb do the same vertically.
        const float xc = ui_floor(cx - ew * k), xr = ui_floor(cx + ox), xl = ui_floor(cx - dw - ox);
        const float yt = ui_floor(cy - dh - oy), yb = ui_floor(cy + oy);
        const float ym = ui_floor(ui_floor(cy - ew * k) - ew * k);
        const UvRect ue{e.left, e.top, e.right, e.bottom}, ug{g.left, g.top, g.right, g.bottom};
        TextureResource* atlas = ctx->atlas_texture ? ctx->atlas_texture->texture_resource() : nullptr;
        // The node's own opacity is multiplied in, so the whole ring fades with it.
        auto level = [&](int32_t piece) { return spinner_piece_level(i, f, piece) * a; };
        const Colour32 t = kSpinnerTint;
        // Pieces are numbered clockwise from the top: even numbers are straight and odd ones
        // diagonal. This order makes the head travel round the ring, so a piece's number must
        // match its place.
        draw_list->add_quad(atlas, xc, Y, ew, eh, ue, 3, 0.0f, t, level(0), 0, 0, k, k);
        draw_list->add_quad(atlas, xr, yt, dw, dh, ug, 3, 0.0f, t, level(1), 0, 0, k, k);
        // The side pieces, 2 and 6, reuse the straight sprite turned by kSpinnerSideAngle.
        draw_list->add_quad(atlas, ui_floor(ui_floor(cx + eh * k) + ew * k), ym, ew, eh, ue, 0, kSpinnerSideAngle, t,
                            level(2), 0, 0, k, k);
        // The other three diagonals are mirrored copies of the upper right one, so a single
        // diagonal sprite covers all four corners.
        ctx->draw_sprite(draw_list, kSpinnerDiagonalPiece, kFlipMirrorY, xr, yb, dw, dh, 0.0f, t, level(3), 0);
        // The bottom piece is placed from the node's lower edge and the top one from its upper
        // edge, so these two move apart with the height while the diagonals stay near the centre.
        ctx->draw_sprite(draw_list, kSpinnerStraightPiece, kFlipNone, xc, ui_floor(Y + H - eh), ew, eh, 0.0f, t,
                         level(4), 0);
        ctx->draw_sprite(draw_list, kSpinnerDiagonalPiece, kFlipMirrorXY, xl, yb, dw, dh, 0.0f, t, level(5), 0);
        draw_list->add_quad(atlas, ui_floor(X + ew * k), ym, ew, eh, ue, 0, kSpinnerSideAngle, t, level(6), 0, 0, k, k);
        ctx->draw_sprite(draw_list, kSpinnerDiagonalPiece, kFlipMirrorX, xl, yt, dw, dh, 0.0f, t, level(7), 0);
        cache_valid = 1;
    }
    draw_list->flush(scissor, buffer);
}

namespace {

int spinner_advance(lua_State* L) {
    auto* s = static_cast<UiSpinner*>(LuaBinding::to_native(L, &g_ui_spinner_class.descriptor, 1, nullptr));
    if (!s) return luaL_argerror(L, 1, "UiSpinner expected");
    s->advance(static_cast<float>(luaL_checknumber(L, 2)));
    return 0;
}

constexpr LuaMethod kSpinnerMethods[] = {{"advance", spinner_advance}};

// Both offsets are read when the ring is rebuilt, so a new value shows after the next advance.
void spinner_members(LuaClassBuilder& b) {
    b.field("diagonal_offset_x", &UiSpinner::diagonal_offset_x)
        .field("diagonal_offset_y", &UiSpinner::diagonal_offset_y);
}

const LuaClassSpec kSpinnerSpec{.name = "UiSpinner",
                                .bound = &g_ui_spinner_class,
                                .base = &g_ui_node_class,
                                .storage = kLuaStorageFrameworkRef,
                                .alignment = 8,
                                .size_of = lua_size_of<UiSpinner>,
                                .bound_part_offset = lua_bound_part_offset<UiSpinner>(),
                                .push = ui_node_push_callback,
                                .construct = ui_construct_from_environment<UiSpinner>,
                                .ctor_arg_count = 1,
                                .identity = LuaTypeIdentity::kFromInstance,
                                .read_identity = ui_class_identity<UiSpinner>,
                                .methods = kSpinnerMethods,
                                .members = spinner_members};
LUA_REGISTER_CLASS(kSpinnerSpec);

}  // namespace
