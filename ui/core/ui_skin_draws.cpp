// The skin's composite pieces: the capped bar, the moving highlight, frames and outlines built
// from atlas corners and edges, the filled column, and the two text lines of list items. Each is
// a fixed recipe over numbered atlas rectangles; pieces are sized by their rectangles' pixel size.
#include <cmath>
#include <cstring>

#include "ui/core/ui_context.h"
#include "ui/core/ui_skin_pieces.h"

namespace {

// Builds composite skin graphics by working out positions for numbered atlas sprites and appending
// them to the caller's draw list. The frames and the three-part bar fill a table of Piece values,
// which draw_pieces draws in order in one colour; the moving highlights add a single quad whose
// texture window slides. List-item text takes two stages: draw_list_item_texts fits and wraps the
// strings and computes the layout, then passes a filled UiItemTextLines to
// draw_list_item_text_lines, which does the drawing. The first stage writes back into the caller's
// strings and wrapped flag.
constexpr Colour32 kWhite{255, 255, 255, 255};

// Style words already hold their bytes in Colour32's own memory order, so they are copied whole,
// unlike the ARGB words that need their bytes rearranged.
Colour32 colour_of(uint32_t value) {
    Colour32 c;
    std::memcpy(&c, &value, sizeof c);
    return c;
}

// One atlas piece: rectangle, flip, position and size.
struct Piece {
    // The index is a plain atlas index, not a skin piece number, so no base is added to it.
    int32_t index, flip;
    float x, y, w, h;
};

// The array's length sets the count, so adding a row to a table is enough to have it drawn. Rows
// are painted in table order, later ones over earlier ones.
template <size_t N>
int32_t draw_pieces(const UiContext& ctx, DrawList2D* list, const Piece (&pieces)[N], Colour32 colour, float alpha) {
    int32_t last = -1;
    for (const Piece& p : pieces)
        last = ctx.draw_sprite(list, p.index, p.flip, p.x, p.y, p.w, p.h, 0.0f, colour, alpha, 0);
    // Only the last piece's result comes back; the results of the pieces before it are
    // overwritten.
    return last;
}

}  // namespace

int32_t ui_draw_highlight_sweep(const UiHighlightSweep& sweep, DrawList2D* list, float x, float y, float alpha, float w,
                                float h, TextureResource* texture, float alpha_scale) {
    const float left = sweep.start + (sweep.end - sweep.start) * sweep.phase;
    const UvRect uv{left, sweep.uv_top, left + (1.0f - sweep.end), sweep.uv_bottom};
    return list->add_quad(texture, x, y, w, h, uv, 0, 0.0f, kWhite, alpha * alpha_scale, 0, 0, 0.5f, 0.5f);
}

// Draws the background, then the fill over it, then the optional end caps. A width or height of 0
// or less takes the size of sprite 114. The result is the index of the last element in the list,
// whichever parts were drawn.
int32_t UiContext::draw_capped_bar(DrawList2D* list, float x, float y, float width, float height, float alpha,
                                   float fraction, int32_t background_id, int32_t fill_id, bool caps,
                                   float left_offset, float right_offset) const {
    // Ids past the table keep the default like ids of 0 and below.
    const Colour32 background =
        background_id > 0 && background_id < kUiStyleCount ? colour_of(style[background_id]) : kUiBarBackground;
    const Colour32 fill = fill_id > 0 && fill_id < kUiStyleCount ? colour_of(style[fill_id]) : kUiBarFill;
    const float w = width > 0.0f ? width : piece_width(114);
    const float h = height > 0.0f ? height : piece_height(114);
    const float pad = kUiIconPadding, inset = kUiBarInset;
    ui_draw_skin_piece(24, list, *this, background, x, y, w + pad, h + pad, alpha, 0.0f, 3);
    // The fill ends on a whole unit: a width of 200 at fraction 0.333 gives 66. The fraction is
    // not clamped here, so the caller keeps it between 0 and 1.
    const float f = std::floor(w * fraction);
    ui_draw_skin_piece(25, list, *this, fill, x + inset, y + inset, f, h - inset, alpha, 0.0f, 3);
    if (caps) {
        const float cw = piece_width(5), ch = piece_height(5);
        // The background is h + pad high, so the cap is centred on that height rather than on h.
        const float top = std::floor(y + (h + pad) * 0.5f - ch * 0.5f);
        // The caps keep the default fill colour even when fill_id picks another. Without offsets
        // each cap stands one pad clear of the background, which spans x to x + w + pad; that is
        // why the right cap starts at x + w + 2 * pad.
        draw_sprite(list, 5, kFlipNone, std::floor(x - pad - cw + left_offset), top, cw, ch, 0.0f, kUiBarFill, alpha, 0);
        draw_sprite(list, 5, kFlipMirrorX, std::floor(x + w + 2 * pad + right_offset), top, cw, ch, 0.0f, kUiBarFill,
                    alpha, 0);
    }
    return list->element_count() - 1;
}

// Draws a border that lies inside the rectangle, from one corner sprite, one horizontal edge and
// one vertical edge, mirrored for the opposite sides.
int32_t UiContext::draw_list_item_piece_a(DrawList2D* list, float x, float y, float alpha, float w, float h) const {
    const float w34 = piece_width(34), h34 = piece_height(34), h38 = piece_height(38), w37 = piece_width(37);
    const Piece pieces[] = {{34, kFlipNone, x, y, w34, h34},
                            {38, kFlipNone, x + w34, y, w - 2 * w34, h38},
                            {34, kFlipMirrorX, x + w - w34, y, w34, h34},
                            {34, kFlipMirrorY, x, y + h - h34, w34, h34},
                            {38, kFlipMirrorY, x + w34, y + h - h38, w - w34, h38},
                            {37, kFlipNone, x, y + h34, w37, h - 2 * h34},
                            {37, kFlipMirrorX, x + w - w37, y + h34, w37, h - h34}};
    return draw_pieces(*this, list, pieces, kUiPieceColourA, alpha);
}

// Draws a column from the top of the rectangle down to a fraction of its height, ending in sprite
// 13. A negative fraction asks for the default one; 0 is a real value and gives a column of no
// height.
int32_t UiContext::draw_list_item_piece_b(DrawList2D* list, float x, float y, float alpha, float w, float h,
                                          float fraction) const {
    const float l = std::floor(h * (fraction < 0.0f ? kUiColumnDefaultFraction : fraction));
    const float t = piece_height(13);
    // The end piece keeps its own height while the column is longer than it. With h 100, fraction
    // 0.6 and an end piece 16 high, the body takes 44 and the end runs from y + 44 to y + 60. A
    // column of 16 or less is the end piece alone, squeezed to fit.
    if (l - t > 0.0f) {
        draw_sprite(list, 14, kFlipNone, x, y, w, l - t, 0.0f, kUiPieceColourA, alpha, 0);
        return draw_sprite(list, 13, kFlipNone, x, y + l - t, w, t, 0.0f, kUiPieceColourA, alpha, 0);
    }
    return draw_sprite(list, 13, kFlipNone, x, y, w, l, 0.0f, kUiPieceColourA, alpha, 0);
}

// Draws a frame around the outside of the rectangle: the edges touch its sides and nothing covers
// its inside. Callers need to leave room for the sprite sizes beyond x, y, w and h.
int32_t UiContext::draw_list_item_piece_d(DrawList2D* list, float x, float y, float alpha, float w, float h,
                                          Colour32 colour) const {
    const float w21 = piece_width(21), h21 = piece_height(21), w22 = piece_width(22), h23 = piece_height(23);
    const Piece pieces[] = {{21, kFlipNone, x - w21, y - h21, w21, h21},   {23, kFlipNone, x, y - h23, w, h23},
                            {21, kFlipMirrorX, x + w, y - h21, w21, h21},  {21, kFlipMirrorY, x - w21, y + h, w21, h21},
                            {21, kFlipMirrorXY, x + w, y + h, w21, h21},   {23, kFlipMirrorY, x, y + h, w, h23},
                            {22, kFlipNone, x - w22, y, w22, h},           {22, kFlipMirrorX, x + w, y, w22, h}};
    return draw_pieces(*this, list, pieces, colour, alpha);
}

int32_t UiContext::draw_three_part_bar(DrawList2D* list, float x, float y, float w, float h, Colour32 colour,
                                       float alpha, int32_t left, int32_t middle, int32_t right) const {
    // A sprite number outside the atlas has no width (and draws nothing).
    auto cap = [&](int32_t n) {
        if (n < 0 || n >= kUiAtlasCount) return 0.0f;
        // Each cap is limited to half the bar so the two cannot overlap. Caps 16 wide on a bar of
        // 20 shrink to 10 each and leave the middle a width of 0.
        return std::fmin((atlas[n].right - atlas[n].left) * kAtlasPixelScale, w * 0.5f);
    };
    // The middle piece starts where the left cap ends, so a left number outside the atlas lets it
    // begin at x itself.
    const float lw = cap(left), rw = cap(right);
    const Piece pieces[] = {{left, kFlipNone, x, y, lw, h},
                            {middle, kFlipNone, x + lw, y, w - lw - rw, h},
                            {right, kFlipNone, x + w - rw, y, rw, h}};
    return draw_pieces(*this, list, pieces, colour, alpha);
}

// Like ui_draw_highlight_sweep, but the window's width is 1 minus the distance travelled. With
// pan_start 0, pan_end 0.25 and pan_phase 0.5 it covers 0.125 to 0.875.
int32_t UiContext::draw_list_item_highlight(const UiPanImage& pan, DrawList2D* list, float x, float y, float alpha,
                                            float w, float h, TextureResource* texture, float factor) const {
    const float u0 = pan.pan_start + (pan.pan_end - pan.pan_start) * pan.pan_phase;
    const UvRect uv{u0, pan.pan_v0, u0 + 1.0f - pan.pan_end + pan.pan_start, pan.pan_v1};
    return list->add_quad(texture, x, y, w, h, uv, 0, 0.0f, kWhite, alpha * factor, 0, 0, 0.5f, 0.5f);
}

// Surrounds the rectangle from the outside with one corner and two edge sprites. The corner sprite
// is drawn unflipped at the bottom left, the horizontal edge at the bottom and the vertical edge
// at the left; the other sides are mirrored from these.
int32_t UiContext::draw_sprite_frame(DrawList2D* list, float x, float y, float w, float h, Colour32 colour,
                                     float alpha, int32_t corner, int32_t vertical, int32_t horizontal) const {
    // One bad index rejects the whole frame before any size is looked up, so a partial frame is
    // never added.
    if (corner < 0 || corner >= kUiAtlasCount || vertical < 0 || vertical >= kUiAtlasCount || horizontal < 0 ||
        horizontal >= kUiAtlasCount)
        return -1;
    const float wc = piece_width(corner), hc = piece_height(corner), wv = piece_width(vertical);
    const float he = piece_height(horizontal);
    const Piece pieces[] = {{corner, kFlipMirrorY, x - wc, y - hc, wc, hc},
                            {horizontal, kFlipMirrorY, x, y - he, w, he},
                            {corner, kFlipMirrorXY, x + w, y - hc, wc, hc},
                            {corner, kFlipNone, x - wc, y + h, wc, hc},
                            {horizontal, kFlipNone, x, y + h, w, he},
                            {corner, kFlipMirrorX, x + w, y + h, wc, hc},
                            {vertical, kFlipNone, x - wv, y, wv, h},
                            {vertical, kFlipMirrorX, x + w, y, wv, h}};
    return draw_pieces(*this, list, pieces, colour, alpha);
}

// The sprite numbers are passed as corner, vertical, horizontal. Alpha comes before the size here
// but after the colour in draw_sprite_frame.
int32_t UiContext::draw_frame_set_a(DrawList2D* list, float x, float y, float alpha, float w, float h,
                                    Colour32 colour) const {
    return draw_sprite_frame(list, x, y, w, h, colour, alpha, 31, 32, 33);
}

int32_t UiContext::draw_frame_set_b(DrawList2D* list, float x, float y, float alpha, float w, float h,
                                    Colour32 colour) const {
    return draw_sprite_frame(list, x, y, w, h, colour, alpha, 26, 27, 28);
}

// Draws the outline inside the rectangle, t thick. The side strips take the full height and the
// top and bottom fit between them, so a translucent colour does not blend twice at the corners:
// for w 100 and t 2 they are 96 wide from x + 2. This needs w and h of at least 2 * t.
int32_t UiContext::draw_rect_outline(DrawList2D* list, float x, float y, float alpha, float w, float h, float t,
                                     Colour32 colour) const {
    fill_rect(list, x, y, t, h, colour, alpha, 0, 0.0f, 0.5f, 0.5f);
    fill_rect(list, x + w - t, y, t, h, colour, alpha, 0, 0.0f, 0.5f, 0.5f);
    fill_rect(list, x + t, y, w - 2 * t, t, colour, alpha, 0, 0.0f, 0.5f, 0.5f);
    return fill_rect(list, x + t, y + h - t, w - 2 * t, t, colour, alpha, 0, 0.0f, 0.5f, 0.5f);
}

// --- list-item texts ----------------------------------------------------------------------------

void UiContext::draw_list_item_text_lines(const UiTargetSize* target, DrawList2D* list, const UiItemTextLines& item) {
    const int32_t v = item.variant;
    const bool styled = v >= 0 && v <= 2;
    // Variant 1 reads style 479 when inactive and 482 when active. Any variant outside 0 to 2
    // falls back to white for both.
    const Colour32 normal = styled ? colour_of(style[478 + v]) : kWhite;
    const Colour32 active = styled ? colour_of(style[481 + v]) : kWhite;
    const char* title = item.title ? item.title : "";
    draw_text(target, list, title, kUiItemTitleFont, item.title_size, item.active ? active : normal,
              item.x + item.inset, item.title_top, item.alpha, nullptr);
    // An inactive item shows its title only; the secondary text and the underline belong to the
    // active state.
    if (!item.active) return;
    if (item.secondary_height > 0.0f) {
        // Mode 7 stacks the secondary text below the title; the other modes measure up from the
        // box's bottom. With box_top 100, height 200, margin 10 and a text 40 high, it starts at
        // 250.
        const float y = item.layout_mode == 7
                            ? item.title_top + item.title_line_height + item.bottom_margin
                            : item.box_top + item.box_height - item.bottom_margin - item.secondary_height;
        draw_text(target, list, item.secondary ? item.secondary : "", kUiItemSecondaryFont, item.secondary_size,
                  active, item.x + item.inset, y, item.alpha * item.secondary_alpha, nullptr);
    }
    if (!item.underline) return;
    const float y = item.title_top + item.title_line_height * item.underline_position;
    const float s = item.bar_scale;
    const float bar_h = piece_height(39) * s, w40 = piece_width(40) * s, w42 = piece_width(42) * s;
    // The first underline section is as wide as the title at its drawn size plus padding, so it
    // follows a title that was shrunk to fit.
    const float head = measure_text(title, kUiItemTitleFont, item.title_size) + kUiIconPadding;
    // What the insets, the title section and sprite 40 leave of the item, scaled by bar_fill. An
    // item 400 wide with insets of 10, sprite 40 at 20 and head 160 leaves 200, and a bar_fill of
    // 0.5 makes that 100.
    const float rest = std::floor((item.item_width - 2 * item.inset - w40 - head) * item.bar_fill);
    float pen = item.x + item.inset;
    draw_sprite(list, 39, kFlipNone, pen, y, head, bar_h, 0.0f, kUiPieceColourA, item.bar_alpha, 0);
    pen += head;
    draw_sprite(list, 40, kFlipNone, pen, y, w40, bar_h, 0.0f, kUiPieceColourA, item.bar_alpha, 0);
    pen += w40;
    // With secondary text the line simply stops after this section; without it the section is
    // shortened to make room for the end sprite 42.
    if (item.secondary_height != 0.0f) {
        draw_sprite(list, 41, kFlipNone, pen, y, rest, bar_h, 0.0f, kUiPieceColourA, item.bar_alpha, 0);
        return;
    }
    const float body = rest + kUiItemUnderlineAdjust - w42;
    draw_sprite(list, 41, kFlipNone, pen, y, body, bar_h, 0.0f, kUiPieceColourA, item.bar_alpha, 0);
    draw_sprite(list, 42, kFlipNone, pen + body, y, w42, piece_height(42) * s, 0.0f, kUiPieceColourA, item.bar_alpha,
                0);
}

// Computes sizes and positions for both texts, then draws them. Without a title nothing is drawn,
// not even the secondary text.
void UiContext::draw_list_item_texts(const UiTargetSize* target, DrawList2D* list, const UiItemTexts& item) {
    if (!item.title) return;
    // The fit lowers st from start_size until the title is narrower than the space, and its
    // returned text replaces the caller's title. Later calls therefore start from the stored text.
    float st = item.start_size;
    *item.title = fit_font_size(&st, kUiItemTitleFont, item.item_width - kUiItemTitleMargin, item.title->c_str(), "",
                                item.start_size, kUiItemFitLowerBound, kUiItemFitLowerBound);
    // This has to follow the fit, which leaves the font at whichever size it measured last; h1 is
    // the line height at the chosen size.
    const float h1 = set_font_size(kUiItemTitleFont, st);

    float ss = 0.0f, h2 = 0.0f, gap = 0.0f;
    if (item.secondary) {
        std::string& secondary = *item.secondary;
        // Outside layout mode 1 the secondary text is word-wrapped once and kept wrapped.
        if (item.layout_mode != 1 && item.wrapped && !*item.wrapped) {
            // The wrapped flag stops already wrapped text from being broken again on each draw. A
            // caller that replaces the secondary text has to clear the flag to get the new text
            // wrapped; a null flag means no wrapping.
            secondary = wrap_text(secondary.c_str(), kUiItemSecondaryFont, 1.0f, static_cast<int32_t>(TextWrapMode::Wrap),
                                  item.secondary_width - kUiItemTitleMargin);
            *item.wrapped = true;
        }
        const float w2 = std::floor(item.secondary_width - kUiItemSecondaryMargin);
        ss = item.start_size;
        // Only the size is taken from this fit; the returned text is dropped and the secondary
        // string stays as it was.
        if (item.layout_mode == 1)
            fit_font_size(&ss, kUiItemSecondaryFont, w2, secondary.c_str(), "", item.start_size, kUiItemFitLowerBound,
                          kUiItemFitLowerBound);
        h2 = text_block_height(secondary.c_str(), kUiItemSecondaryFont, ss);
        // An empty string still measures as one line, so its height is set to 0 here. That zero
        // later tells the drawing stage that there is no secondary text.
        if (!secondary.empty()) gap = item.gap;
        else h2 = 0.0f;
    }

    float top = item.layout_mode == 7 ? item.box_top + item.bottom_margin * kUiItemMode7Factor
                                      : item.box_top + item.box_height - item.bottom_margin - h1;
    // An anchor of 1 leaves the title in place and 0 lifts it by the full secondary height and
    // gap. Outside mode 7, with box_top 0, height 200, margin 10, h1 30, h2 40 and gap 6, the
    // title moves from 160 to 114 and ends at 144, one gap above the secondary text at 150.
    top += (item.secondary_anchor - 1.0f) * (h2 + gap);

    // This holds borrowed pointers into the item's strings, so those must not change until the
    // draw call below returns.
    UiItemTextLines lines;
    lines.title = item.title->c_str();
    lines.title_size = st;
    lines.active = item.active;
    lines.x = item.x;
    // The inset uses the starting size, not the fitted one, so titles shrunk by different amounts
    // still line up at the left.
    lines.inset = item.start_size * kUiItemInsetFactor + item.title_offset;
    lines.title_top = top;
    lines.alpha = item.alpha;
    lines.secondary_height = h2;
    lines.title_line_height = h1;
    lines.bottom_margin = item.bottom_margin;
    lines.secondary_alpha = item.secondary_alpha;
    lines.secondary = item.secondary ? item.secondary->c_str() : "";
    lines.secondary_size = ss;
    lines.underline = item.underline;
    lines.bar_scale = item.start_size;
    lines.underline_position = item.underline_position;
    lines.item_width = item.item_width;
    lines.layout_mode = item.layout_mode;
    lines.box_top = item.box_top;
    lines.box_height = item.box_height;
    lines.bar_fill = item.bar_fill;
    lines.bar_alpha = item.alpha;
    lines.variant = item.variant;
    draw_list_item_text_lines(target, list, lines);
}
