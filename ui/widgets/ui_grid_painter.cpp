// Grid cell painting: the four colours of the style variant, then one tile painter whose four
// layouts differ only in the rows of a difference table (where the bottom strip is chosen, which
// text block, which corner label, frame or flat fill, when the overlay panel draws, whether the
// outside graphic and the top strip are drawn).
#include <algorithm>
#include <cmath>

#include "ui/core/ui_panel_element.h"
#include "ui/widgets/ui_grid_item.h"
#include "ui/widgets/ui_grid_view.h"
#include "ui/widgets/ui_scroll_list.h"
#include "ui/widgets/ui_widget_constants.h"
#include "vector/draw_list_2d.h"

namespace {

constexpr float kCaptionInsetX = 12.0f, kCaptionInsetY = 8.0f;
// The two caption heights are shares of the tile's height and kTopStripWidth a share of its width;
// the insets, gaps and offsets are lengths in the tile's own units.
constexpr float kTopCaptionHeight = 0.25f;
constexpr float kTextGap = 6.0f;
constexpr float kBottomCaptionInsetY = 36.0f, kBottomCaptionHeight = 0.2f;
constexpr float kLabelScaleInset = 12.0f, kLabelInsetY = 30.0f;
constexpr Colour32 kTintColour{255, 255, 255, 255};
constexpr float kTitleOffsetY = 10.0f;
constexpr float kHeaderLift = 40.0f;
constexpr float kTopStripWidth = 0.5f;
constexpr float kStripOffset = 2.0f;
constexpr float kDotRowFactor = 1.5f;
constexpr float kPanelDimLocked = 0.4f, kPanelDimUnlocked = 0.7f;
constexpr float kLockInsetX = 8.0f, kLockTextMargin = 20.0f;
constexpr float kPieceBParam = 0.05f;

// How the layouts differ from the frame layout (layout 0).
struct PainterDiff {
    // kStripAtSeven puts the strip above the background and the outline, kStripBeforeBackground
    // puts it under both.
    enum Strip : uint8_t { kStripAtSeven, kStripBeforeBackground, kStripNone } strip;
    enum Texts : uint8_t { kTextBlock, kTitleLine, kTextBlockLifted } texts;
    enum Corner : uint8_t { kCornerBottomLeft, kCornerTopLeft, kCornerNone } corner;
    bool flat_fill;  // the frame is replaced by a fill after the captions
    enum Overlay : uint8_t { kOverlayAtFourteen, kOverlayAfterStrip, kOverlayNone } overlay;
    bool outside_graphic;
    enum TopStrip : uint8_t { kTopNone, kTopAbove, kTopAboveLeft } top_strip;
};
// Indexed by the cell's layout value, so the rows must stay in the order of UiGridItemLayout.
constexpr PainterDiff kPainters[4] = {
    {PainterDiff::kStripAtSeven, PainterDiff::kTextBlock, PainterDiff::kCornerBottomLeft, false,
     PainterDiff::kOverlayAtFourteen, true, PainterDiff::kTopNone},
    {PainterDiff::kStripAtSeven, PainterDiff::kTextBlock, PainterDiff::kCornerTopLeft, false,
     PainterDiff::kOverlayAtFourteen, false, PainterDiff::kTopNone},
    {PainterDiff::kStripBeforeBackground, PainterDiff::kTitleLine, PainterDiff::kCornerNone, true,
     PainterDiff::kOverlayAfterStrip, true, PainterDiff::kTopAbove},
    {PainterDiff::kStripNone, PainterDiff::kTextBlockLifted, PainterDiff::kCornerNone, true, PainterDiff::kOverlayNone,
     true, PainterDiff::kTopAboveLeft},
};

// Lives for one draw call. paint fills the rectangle, the opacity a and the selected flag s before
// it calls the helpers, which all read them. The helpers are const but still change the cell
// through the reference: its title, subtitle and lock text can be replaced while painting.
struct Painter {
    UiGridItem& cell;
    const UiGridPaintInputs& in;
    UiContext* ctx;
    DrawList2D* list;
    float x, y, w, h, a;
    bool s;
    int32_t k;

    // Size of an atlas piece on screen, from its atlas edges times the pixel scale; py does the
    // same for the height.
    float px(int32_t n) const { return (ctx->atlas[n].right - ctx->atlas[n].left) * kAtlasPixelScale; }
    float py(int32_t n) const { return (ctx->atlas[n].bottom - ctx->atlas[n].top) * kAtlasPixelScale; }
    void sprite(int32_t n, float sx, float sy, float sw, float sh, Colour32 c, float alpha) const {
        ctx->draw_sprite(list, n, 0, sx, sy, sw, sh, 0.0f, c, alpha, 0);
    }
    Colour32 text_colour() const { return ui_colour_of(s ? cell.colour_text_selected : cell.colour_text); }
    void text(const char* t, int32_t slot, float size, Colour32 c, float tx, float ty) const {
        ctx->draw_text(in.target, list, t, slot, size, c, tx, ty, a, nullptr);
    }
    // A text scaled down to fit the box width, aligned in the box (0 start, 3 end).
    void fitted(const NameHandle* t, float bx, float by, float bw, float bh, int32_t align) const {
        if (t->length() == 0) return;
        const float size = ctx->fit_text_scale(16, bw, t->c_str(), 0.1f);
        const float tw = ctx->measure_text(t->c_str(), 16, size), lh = ctx->set_font_size(16, size);
        // Alignment 3 puts the text against the right and bottom edges of the box: a text 150 wide
        // in a box of 200 starts 50 in. Other values start at the top left.
        const float tx = align == 3 ? bx + bw - tw : bx;
        const float ty = align == 3 ? by + bh - lh : by;
        text(t->c_str(), 16, size, text_colour(), tx, ty);
    }

    void bottom_strip(int32_t b) const { ctx->draw_list_item_piece_f(list, x, y, w, h, b, a); }
    // 0 without the option, otherwise 1 for a tile of one row and 2 for a taller one.
    int32_t strip_choice() const {
        if (!in.option_bottom_strip) return 0;
        return cell.row_span > 1 ? 2 : 1;
    }
    void background() const {
        if (!cell.show_background) return;
        if (cell.shaped_background) {
            const UiAtlasRect r = ctx->atlas[359];
            const UvRect uv{r.left, r.top, r.right, r.bottom};
            // Both cut sizes are the width of atlas piece 52, so the cut keeps its size whatever
            // the tile's.
            list->add_shaped_quad(nullptr, x, y, w, h, uv, 4, px(52), px(52), kTintColour, a, 0);
        } else {
            sprite(359, x, y, w, h, kTintColour, a);
        }
    }
    // Variants 0 and 1 draw their outline whether or not the tile is selected; variant 2 draws its
    // own only when selected, and higher variants draw none.
    void selection_outline() const {
        const int32_t v = in.style_variant < 0 ? 0 : in.style_variant;
        if (v == 0 || v == 1) {
            ctx->draw_list_item_piece_g(list, x, y, w, h, a);
        } else if (v == 2 && s) {
            const Colour32 c = ui_colour_of(cell.colour_frame_selected);
            // These pieces lie outside the tile, around its edges. Widths are capped at half the
            // tile so that the left and right pieces take no more than its width together.
            const float g = px(625), hc = py(625), hm = py(627), tl = px(622);
            const float cw = std::min(g, w * 0.5f), ew = std::min(tl, w * 0.5f);
            sprite(628, x - cw, y - hc, cw, hc, c, a);
            sprite(622, x - ew, y, ew, h, c, a);
            sprite(625, x - cw, y + h, cw, hc, c, a);
            // A tile no wider than the corner piece gets just the three left pieces: with a corner
            // of 20 and a tile of 15 they are cut to 7.5 and the rest is skipped.
            if (w > g) {
                sprite(627, x, y - hm, w, hm, c, a);
                sprite(624, x, y + h, w, hm, c, a);
                sprite(629, x + w, y - hc, cw, hc, c, a);
                sprite(623, x + w, y, ew, h, c, a);
                sprite(626, x + w, y + h, cw, hc, c, a);
            }
        }
    }
    // The title block through the context's list-item texts: the title (font slot 14) fitted to
    // the tile, and unless the cell is single-line the subtitle (slot 16), wrapped once and kept
    // wrapped in the cell. The grid's text layout gives the title offset, the gap, the underline
    // position and the bottom margin; the pulses fade the second line and fill the underline.
    void text_block(float bx, float by) const {
        // Local copies, because the texts are passed by pointer and the subtitle may come back
        // changed. t points at these locals and must not outlive this call.
        std::string title = cell.title->c_str();
        std::string subtitle = cell.subtitle->c_str();
        bool wrapped = cell.subtitle_wrapped != 0;
        UiItemTexts t;
        t.title = &title;
        t.secondary = cell.single_line ? nullptr : &subtitle;
        t.wrapped = &wrapped;
        t.active = s;
        t.x = bx;
        t.box_top = by;
        t.alpha = a;
        t.item_width = w;
        t.box_height = h;
        t.layout_mode = k;
        t.secondary_width = w;
        t.title_offset = in.text_layout[0];
        t.gap = in.text_layout[1];
        t.underline_position = in.text_layout[2];
        t.bottom_margin = in.text_layout[3];
        // The text size follows the cell's scale, so the texts grow and shrink with the tile's
        // zoom.
        t.start_size = cell.scale;
        t.secondary_alpha = cell.pulse_delayed * cell.highlight;
        t.bar_fill = cell.pulse;
        t.underline = cell.text_option != 0;
        t.variant = in.style_variant;
        ctx->draw_list_item_texts(in.target, list, t);
        // The subtitle was wrapped during this call, so the wrapped text replaces the cell's own.
        // The flag stored below tells the next paint that the line breaks are already in it.
        if (wrapped && !cell.subtitle_wrapped) {
            NameHandle* n = StringPool::instance().intern(subtitle.c_str());
            name_release(cell.subtitle);
            cell.subtitle = n;
        }
        cell.subtitle_wrapped = wrapped ? 1 : 0;
    }
    // Nine pieces drawn inside the tile: corners keep their height, and the middle row takes what
    // is left between them. At width 100 with corners of 12 the centre column is 76 wide.
    void frame(Colour32 c) const {
        const float cl = std::min(px(620), w * 0.5f), el = std::min(px(614), w * 0.5f);
        const float ht = py(620), hb = py(617), hm = h - ht - hb;
        sprite(620, x, y, cl, ht, c, a);
        sprite(614, x, y + ht, el, hm, c, a);
        sprite(617, x, y + h - hb, cl, hb, c, a);
        // A tile no wider than the corner piece gets the left column alone. Up to twice that width
        // the corners are cut to half the tile and the centre column has no width.
        if (px(620) < w) {
            sprite(619, x + cl, y, w - 2 * cl, py(619), c, a);
            sprite(613, x + cl, y + ht, w - 2 * cl, hm, c, a);
            sprite(616, x + cl, y + h - hb, w - 2 * cl, hb, c, a);
            sprite(621, x + w - cl, y, cl, ht, c, a);
            sprite(615, x + w - el, y + ht, el, hm, c, a);
            sprite(618, x + w - cl, y + h - hb, cl, hb, c, a);
        }
    }
    void page_dots(float dy) const {
        const int32_t n = cell.page_count;
        if (n <= 0) return;
        const float dw = px(634) * cell.dot_scale, dh = py(634) * cell.dot_scale;
        // Dots are placed from the lower right. With dots of 10, a gap of 7 and three pages, each
        // slot is 17, so the row starts 17 * 3.5 = 59.5 from the right edge, and the dots' lower
        // edge is 17 * 1.5 - 7 - 10 = 8.5 above dy + h.
        const float y0 = dy + h - (cell.dot_gap + dh) * kDotRowFactor + cell.dot_gap;
        const float x0 = x + w - (cell.dot_gap + dw) * (static_cast<float>(n) + 0.5f);
        for (int32_t i = 0; i < n; ++i) {
            const bool current = i == cell.page_index;
            sprite(current ? 634 : 633, x0 + static_cast<float>(i) * (dw + cell.dot_gap), y0, dw, dh,
                   current ? ui_colour_of(cell.colour_frame_selected) : kTintColour, a);
        }
        // The button icon stands left of the first dot when there is another page to go to. dw
        // already includes dot_scale, so the icon is larger than a dot by that factor again.
        if (n >= 2)
            ctx->draw_icon(list, nullptr, ui_input_code_icon(26), x0 - dw * cell.dot_scale - cell.dot_gap, y0,
                           dw * cell.dot_scale, dh * cell.dot_scale, a);
    }
    // A selected tile uses its own opacity. An unselected one gets a fixed value in place of it,
    // lower when locked.
    float dimmed_opacity() const {
        if (s) return a;
        return cell.locked ? kPanelDimLocked : kPanelDimUnlocked;
    }
    // Height the title and subtitle take up, with a gap after each. Line heights of 20 and 16 give
    // floor(20 + 6 + 16) + 6 = 48, and a single-line cell floor(20 + 6) + 6 = 32. set_font_size is
    // called here for the line height it returns.
    float text_shift() const {
        const float lh14 = ctx->set_font_size(14, cell.scale);
        const float lh16 = cell.single_line ? 0.0f : ctx->set_font_size(16, cell.scale);
        return std::floor(lh14 + kTextGap + lh16) + kTextGap;
    }
    // Content kinds 1 to 5 start below the texts; the others use the whole tile.
    bool shifted() const { return k >= 1 && k <= 5; }
    bool content_full_pass() const {
        auto* p = cell.has_content_panel ? dynamic_cast<UiPanelElement*>(cell.content_panel) : nullptr;
        // With no panel element there is nothing to wait for, so the pass counts as complete.
        if (!p) return true;
        const float o = ((s || !cell.dim_unselected) ? a : dimmed_opacity()) * cell.alpha_factor;
        p->draw_underlay(list, x, y, w, h, o, s, cell.shaped_background);
        p->set_cell_width(in.target, ctx, w);
        // Kept in a variable rather than joined to the draw call, so the panel is still drawn when
        // its update reports that it is not ready.
        const bool u = p->update_in_cell(list, x, in.grid_y, w, h, s);
        // The panel moves down by the height of the texts and loses as much height, so its lower
        // edge stays on the tile's.
        const float t = cell.panel_below_texts && shifted() ? text_shift() : 0.0f;
        const bool d = cell.shaped_background ? p->draw_in_cell_shaped(list, x, y + t, w, h - t, o, s)
                                              : p->draw_in_cell(list, x, y + t, w, h - t, o, s);
        if (p->has_title()) {
            NameHandle* t2 = p->panel_title();
            // A panel with its own title replaces the cell's, and the cell takes its own
            // reference. The texts are already drawn at this point, so the new title shows from
            // the next paint.
            if (t2 && t2 != cell.title) {
                name_release(cell.title);
                cell.title = name_add_ref(t2);
            }
        }
        return u && d;
    }
    bool overlay_full_pass(bool r) const {
        auto* p = cell.has_overlay_panel ? dynamic_cast<UiPanelElement*>(cell.overlay_panel) : nullptr;
        // Without an overlay panel the result so far passes through unchanged.
        if (!p) return r;
        const float o = dimmed_opacity() * cell.alpha_factor;
        p->draw_underlay(list, x, y, w, h, o, s, cell.shaped_background);
        p->set_cell_width(in.target, ctx, w);
        const bool u = p->update_in_cell(list, x, in.grid_y, w, h, s);
        const bool d = cell.shaped_background ? p->draw_in_cell_shaped(list, x, y, w, h, o, s)
                                              : p->draw_in_cell(list, x, y, w, h, o, s);
        return u && d;
    }
    // Second pass over both panels. It runs whether or not the first pass was complete, and also
    // for the layout whose table row has no overlay pass. The locked flag is copied to each panel
    // just before it draws.
    void overlay_passes() const {
        if (auto* p = cell.has_content_panel ? dynamic_cast<UiPanelElement*>(cell.content_panel) : nullptr) {
            p->locked = cell.locked;
            // Unlike the first pass, this shift does not look at panel_below_texts.
            const float t = shifted() ? text_shift() : 0.0f;
            p->draw_overlay_in_cell(list, x, y + t, w, h - t, dimmed_opacity(), s);
        }
        if (auto* p = cell.has_overlay_panel ? dynamic_cast<UiPanelElement*>(cell.overlay_panel) : nullptr) {
            p->locked = cell.locked;
            p->draw_overlay_in_cell(list, x, y, w, h, dimmed_opacity(), s);
        }
    }
    void lock() const {
        if (!cell.locked || !cell.show_lock_icon) return;
        // Drawn at half size, though its place is worked out from the full width, so it stands
        // half its full width further in than the inset alone.
        sprite(129, x + w - kLockInsetX - px(129), y, px(129) * 0.5f, py(129) * 0.5f, kTintColour, a);
        if (cell.hide_lock_text || cell.lock_text->length() == 0) return;
        const std::string wrapped = ctx->wrap_text(cell.lock_text->c_str(), 16, cell.lock_text_size, static_cast<int32_t>(TextWrapMode::Wrap),
                                                   w - kLockTextMargin);
        // The wrapped text becomes the cell's lock text; the cell gives up its reference to the
        // old name and keeps the new one.
        NameHandle* n = StringPool::instance().intern(wrapped.c_str());
        name_release(cell.lock_text);
        cell.lock_text = n;
        text(n->c_str(), 21, cell.lock_text_size, ui_colour_of(ui_style_colour(ctx, 19)), x - kCaptionInsetX, y + py(129));
    }
    void top_strip(PainterDiff::TopStrip where) const {
        if (where == PainterDiff::kTopNone) return;
        // Starts 2 above the tile's top, and for the last layout also 2 to the left of it.
        const float sx = where == PainterDiff::kTopAboveLeft ? x - kStripOffset : x;
        sprite(439, sx, y - kStripOffset, w * kTopStripWidth, 2.0f * py(439), kTintColour, a);
    }

    // Draw order is stacking order here: whatever comes later covers what came before. The result
    // is false while a panel or the panning image is not ready.
    bool paint(const PainterDiff& d) {
        // Leaves before anything is drawn when the image is wanted but not ready. A missing
        // texture does not hold the tile back; the image is then just skipped.
        if (cell.show_pan_image && in.pan_texture && !in.pan_ready) return false;
        cell.rect(x, y, w, h);
        // World alpha is not read here, so the grid's own opacity counts only as far as in.opacity
        // carries it. The bar and wave effects do read it.
        a = in.opacity * cell.alpha_factor;
        s = in.selected || cell.always_selected;
        if (cell.fill_background) ctx->fill_rect(list, x, y, w, h, ui_colour_of(ui_style_colour(ctx, 472)), a, 0, 0.0f, 0.5f, 0.5f);
        if (cell.show_pan_image && in.pan_texture)
            ctx->draw_list_item_highlight(cell.pan_image, list, x, y, a, w, h, in.pan_texture, in.pan_opacity);
        // A strip put off by the content panel, drawn further down over the content and the frame.
        // 0 means none, so a choice of 0 that is put off draws nothing, while one that is not
        // still goes to bottom_strip.
        int32_t deferred = 0;
        auto choose_strip = [&] {
            const int32_t b = strip_choice();
            auto* p = cell.has_content_panel ? dynamic_cast<UiPanelElement*>(cell.content_panel) : nullptr;
            if (p && p->defers_bottom_strip()) deferred = b;
            else bottom_strip(b);
        };
        if (d.strip == PainterDiff::kStripBeforeBackground) choose_strip();
        background();
        selection_outline();
        if (d.strip == PainterDiff::kStripAtSeven) choose_strip();
        if (d.texts == PainterDiff::kTextBlock) text_block(x, y + cell.text_top);
        else if (d.texts == PainterDiff::kTextBlockLifted) text_block(x, y - kHeaderLift);
        else if (cell.title->length() != 0)
            text(cell.title->c_str(), 14, cell.scale, text_colour(), x + kCaptionInsetX, y + kTitleOffsetY + cell.caption_offset);
        fitted(cell.top_caption, x + kCaptionInsetX, y + kCaptionInsetY, w, h * kTopCaptionHeight, 0);
        // The box starts 6 left of the tile and the text is aligned to its end, so the text stops
        // 6 short of the right edge. At height 100 its lower edge is 100 - 36 + 20 = 84 below the
        // top.
        fitted(cell.bottom_caption, x - kTextGap, y + h - kBottomCaptionInsetY, w, h * kBottomCaptionHeight, 3);
        const Colour32 frame_colour = ui_colour_of(s ? cell.colour_frame_selected : cell.colour_frame);
        // Drawn after the texts and captions and before the panels, so it lies over the former and
        // under the latter.
        if (d.flat_fill) ctx->fill_rect(list, x, y, w, h, frame_colour, a, 0, 0.0f, 0.5f, 0.5f);
        if (cell.corner_label->length() != 0) {
            if (d.corner == PainterDiff::kCornerBottomLeft)
                text(cell.corner_label->c_str(), 14, cell.scale, text_colour(), x + cell.scale * kLabelScaleInset, y + h - kLabelInsetY);
            else if (d.corner == PainterDiff::kCornerTopLeft)
                text(cell.corner_label->c_str(), 21, cell.scale, kTintColour, x + kTextGap, y + kTextGap);
        }
        // Must come before the frame, which is laid over the content in the two framed layouts.
        bool r = content_full_pass();
        if (!d.flat_fill) frame(frame_colour);
        // The overlay waits for the content: while the content is incomplete its pass is skipped
        // and the result stays false.
        if (d.overlay == PainterDiff::kOverlayAtFourteen) r = r ? overlay_full_pass(r) : false;
        if (deferred) bottom_strip(deferred);
        if (in.option_piece_a && k != 1) ctx->draw_list_item_piece_a(list, x, y, a, w, h);
        if (in.option_piece_b) ctx->draw_list_item_piece_b(list, x, y, a, w, h, kPieceBParam);
        page_dots(y + cell.dots_top);
        overlay_passes();
        if (in.option_frame_bars) {
            if (s) {
                const Colour32 c = ui_colour_of(ui_style_colour(ctx, 2));
                // Two bars share the colour; the pulse changes the opacity of the first and the
                // second stays steady.
                ctx->draw_three_part_bar(list, x, y, w, h, c, a * in.bar_pulse, 31, 32, 33);
                ctx->draw_three_part_bar(list, x, y, w, h, c, a, 26, 27, 28);
            } else {
                ctx->draw_list_item_piece_d(list, x, y, a, w, h, ui_colour_of(ui_style_colour(ctx, 9)));
            }
        }
        if (in.option_piece_c) ctx->draw_list_item_piece_c(list, x, y, w, h, a);
        // Step 21's outside graphic is a hook of the game's drawing service; none is drawn here.
        top_strip(d.top_strip);
        // For the caption layout the overlay's full pass comes this late, over the strips and the
        // panels' second pass, and again only once the content is complete.
        if (d.overlay == PainterDiff::kOverlayAfterStrip && r) r = overlay_full_pass(r);
        lock();
        // Effects draw last, so the bar and the wave lie on top of the tile, lock icon included,
        // even while the content is still loading.
        for (int32_t i = 0; i < cell.tweens.count(); ++i) cell.tweens.at(i)->draw(ctx, list);
        return r;
    }
};

}  // namespace

// The four colours are set again on every draw, so values stored in those fields from elsewhere do
// not last. Variant 1 takes style entries 470, 473, 482 and 479, the last becoming 482 with
// same_text_colour. Variants above 2 use the no-style colour for all four.
bool UiGridItem::draw(const UiGridPaintInputs& in) {
    int32_t v = in.style_variant < 0 ? 0 : in.style_variant;
    if (v <= 2) {
        colour_frame_selected = ui_style_colour(in.context, 469 + v);
        colour_frame = ui_style_colour(in.context, 472 + v);
        colour_text_selected = ui_style_colour(in.context, 481 + v);
        colour_text = ui_style_colour(in.context, (same_text_colour ? 481 : 478) + v);
    } else {
        colour_frame_selected = colour_frame = colour_text_selected = colour_text = kUiNoStyleColour;
    }
    int32_t kind = content_kind;
    if (auto* p = has_content_panel ? dynamic_cast<UiPanelElement*>(content_panel) : nullptr) {
        const int32_t k = p->cell_content_kind();
        // The panel's own kind wins over the cell's unless it is negative.
        if (k >= 0) kind = k;
    }
    // An unknown layout draws nothing and returns true, so it does not count as still loading. The
    // check also guards the table index below.
    if (layout < 0 || layout > 3) return true;
    Painter painter{*this, in, in.context, in.list, 0, 0, 0, 0, 0, false, kind};
    return painter.paint(kPainters[layout]);
}
