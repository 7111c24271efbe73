// Aligned and width-fitted text drawing.
#include "ui/controls/ui_aligned_text.h"

#include "ui/controls/ui_layout_constants.h"

using namespace ui_factors;

namespace {
// Room is the box size less the text size and turns negative when the text is larger. With
// alignment 3, a box of 100 and a text of 130 give -30, so the far edges still meet.
float aligned_offset(int32_t alignment, float room) {
    if (alignment == 1 || alignment == 2) return room * kCentreRatio;
    if (alignment == 3) return room;
    return 0.0f;
}
}  // namespace

void ui_draw_text_aligned(const UiTargetSize* target, UiContext* ctx, DrawList2D* list, const char* text, float x,
                          float y, float w, float h, int32_t slot, float size, const Colour32* colour, float alpha,
                          int32_t v_align, int32_t h_align, float pivot_x, float pivot_y, float size_out[2]) {
    const char* t = text ? text : "";
    const float tw = ctx->measure_text(t, slot, size);
    const float th = ctx->text_block_height(t, slot, size);
    // The size is reported before the early return, so the caller gets it even when nothing is
    // drawn.
    if (size_out) {
        size_out[0] = tw;
        size_out[1] = th;
    }
    // Written as negated comparisons, the test also stops on NaN.
    if (!(tw > 0.0f) || !(th > 0.0f)) return;
    const float ox = aligned_offset(h_align, w - tw), oy = aligned_offset(v_align, h - th);
    const Colour32 c = colour ? *colour : Colour32{255, 255, 255, 255};
    // The pivot shifts by a share of the box, not of the text: pivot_x 0.5 with w 100 moves it 50
    // left.
    ctx->draw_text(target, list, t, slot, size, c, x + ox - w * pivot_x, y + oy - h * pivot_y, alpha, nullptr);
}

void ui_draw_text_fit_width(const UiTargetSize* target, UiContext* ctx, DrawList2D* list, const char* text, float x,
                            float y, float w, float h, int32_t slot, const Colour32* colour, float alpha,
                            int32_t v_align, int32_t h_align, float pivot_x, float pivot_y, float size_out[2]) {
    const float natural = ctx->measure_text(text ? text : "", slot, kUnit);
    // Text is only ever shrunk: a natural width of 200 in a box of 100 gives size 0.5, while
    // narrower text keeps kUnit.
    const float size = natural > w && natural > 0.0f ? w / natural : kUnit;
    ui_draw_text_aligned(target, ctx, list, text, x, y, w, h, slot, size, colour, alpha, v_align, h_align, pivot_x,
                         pivot_y, size_out);
}
