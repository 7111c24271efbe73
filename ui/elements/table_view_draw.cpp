// The table view's drawing: row backgrounds, the title row, each cell's decoration by column id
// followed by its text, the column-cursor arrows and the stripes below the last item.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "script/binding/named_resource_service.h"
#include "ui/elements/option_list.h"
#include "ui/elements/table_view.h"
#include "ui/widgets/ui_widget_constants.h"
#include "vector/draw_list_2d.h"

namespace {

// Rebuilds the table's quad list when its cache is out of date, and otherwise replays the recorded
// one. A rebuild walks the items down from the scroll position, paints a background for each one
// in view and hands data rows to the cell pass. That pass moves a pen from column to column,
// drawing the decoration chosen by column id and then the cell text. It reports images still
// loading through images_pending_, in which case the outer pass does not mark the cache valid. It
// also writes back into the rows, storing cycled and shortened texts.
constexpr int32_t kArrowSprite = 5;
constexpr int32_t kStarEmptyA = 97, kStarFullA = 98, kStarEmptyB = 99, kStarFullB = 100;
constexpr int32_t kTickSprite = 132;
constexpr int32_t kPlainBadgeSprite = 238;
constexpr int32_t kBadgeSizeSprite = 356;
constexpr int32_t kFlagSprite = 375;
constexpr int32_t kMarkerSprite = 740;
constexpr int32_t kTextStyle = 110;
constexpr int32_t kSelectedTextStyle = 111;

// The element of a counter in a list of k (k >= 1), also for a counter that went negative.
int32_t cycle_index(int32_t counter, int32_t k) { return ((counter % k) + k) % k; }

// Sprite indices come from scripts: only atlas indices 0-833 draw.
bool drawable(int32_t s) { return s >= 0 && s < kTableNoSprite; }

struct Px {
    float w, h;
};
Px px(const UiContext& ctx, int32_t s) { return {ctx.piece_width(s), ctx.piece_height(s)}; }

}  // namespace

// Needs both a draw list and a context, and draws nothing without them. Both the cached and the
// rebuilt path end in a flush, so the list must stay intact between calls: it is cleared only at
// the start of a rebuild.
void UiTableView::draw_content(UiContext* ctx, ScissorStack* scissor, DrawBuffer* buffer) {
    if (!draw_list || !ctx) return;
    // An atlas change forces a rebuild even while the cache is still valid.
    if (is_cache_valid() && !ctx->atlas_changed) {
        draw_list->flush(scissor, buffer);
        return;
    }
    draw_list->clear();
    highlight_element = -1;
    const float x = absolute_x(), y = std::floor(absolute_y());
    // With a fixed width the smaller of the two widths counts, and the clip, the stripes and the
    // right edge used for last_visible_column all follow from it.
    const float W = fixed_width ? std::min(width(), view_width) : width(), H = height();
    const float alpha = world_alpha(), scale = world_scale(), rh = row_height;
    draw_list->clip[0] = ui_trunc_int(std::max(x, 0.0f));
    draw_list->clip[1] = ui_trunc_int(y);
    draw_list->clip[2] = ui_trunc_int(W);
    draw_list->clip[3] = ui_trunc_int(H);
    draw_list->clip_enabled = 1;

    // Cell layouts add two more row heights to the selected item. With a row height of 40 it is
    // 120 tall, while every other item stays at 40.
    const int32_t extra = cell_layouts.empty() ? 0 : 2;
    const int32_t n = item_count();
    const bool titled = has_title();
    const float lh = ctx->set_font_size(kTableTextFont, scale);
    // Text offset that centres a line in the row, rounded down to a whole unit: a row of 40 and a
    // line of 25 give 7.5, so 7.
    const float ty = std::floor((rh - lh) * 0.5f);
    const Colour32 normal_text = ui_colour_of(ui_style_colour(ctx, kTextStyle));
    const Colour32 normal_icon = ui_colour_of(variant_colour_c);
    // The colour depends on the parity of the item index and not on the screen position, so an
    // item keeps its stripe while the list scrolls.
    auto stripe = [&](int32_t k, float top, float h) {
        const Colour32 c = (k % 2 == 0) ? stripe_colour_even : stripe_colour_odd;
        ctx->fill_rect(draw_list, x, top, W, h, c, alpha * stripe_alpha, 0, 0.0f, 0.5f, 0.5f);
    };

    // Cleared before the rows are drawn, because any row of this rebuild may set it again.
    images_pending_ = false;
    const float top = update_scroll(y, H, rh);
    float m = top;
    int32_t i = 0;
    if (top < y + H) {
        bool synced = false;
        for (; i < n && m < y + H; ++i) {
            const bool sel = i == selected;
            const float ih = sel ? static_cast<float>(extra + 1) * rh : rh;
            const float bottom = m + ih;
            // Items wholly above the view are not drawn, but their height must still be added or
            // everything below them would move up.
            if (bottom <= y) {
                m = bottom;
                continue;
            }
            // The scrollbar follows the first item whose top edge lies inside the view. An item
            // cut by the upper edge is drawn but passed over here, so the next one is used.
            if (!synced && m >= y) {
                sync_scrollbar(i);
                synced = true;
            }
            // The marked row takes the selection's text and icon colours even when it is not
            // selected, but neither row does while selection_colours is off.
            const bool coloured = (sel || i == marked) && selection_colours;
            const Colour32 text_colour =
                coloured ? ui_colour_of(use_custom_row_colour ? ui_style_colour(ctx, kSelectedTextStyle) : variant_colour_d)
                         : normal_text;
            const Colour32 icon_colour = coloured ? ui_colour_of(variant_colour_spare) : normal_icon;
            const bool lit = sel && highlight_factor() > 0.0f;
            const float full = static_cast<float>(extra + 1) * rh;
            // Backgrounds: the selected (or marked) row in the focus colour, the others striped.
            if (lit && selection_colours) {
                // The full selected-row painting is used only while no row is marked (-1); with a
                // marked row present the selected one gets the other variant.
                if (marked == -1) paint_selected_row(ctx, extra, nullptr, extra, x, m, m + rh, W, full, alpha, scale, i);
                else paint_selected_row_b(ctx, extra, x, m, W, full, alpha);
                // The layout cells start one row height down, leaving the item's first line to the
                // ordinary columns.
                if (!cell_layouts.empty()) draw_item_cells(nullptr, ctx, x, m + rh, W, alpha, scale, i);
            } else if (i == marked && selection_colours) {
                paint_selected_row(ctx, extra, nullptr, extra, x, m, m + rh, W, full, alpha, scale, i);
            } else {
                // A selected item that is not lit can also end up here, so the stripe takes the
                // item's own height ih and not a single row's.
                stripe(i, m, ih);
            }
            float cx = x;
            // The pen goes in by address: whatever the lead part does to cx decides where the
            // title or the first column starts.
            paint_row_lead(ctx, lit, &cx, m, full, x, alpha);
            // With a title, item 0 is the title and item i shows data row i - 1, so item 3 shows
            // row 2. If row_at gives no row, the item keeps only its background and lead.
            if (i == 0 && titled) {
                ctx->draw_text(nullptr, draw_list, title()->c_str(), kTableTextFont, scale, text_colour, cx, m + ty,
                               alpha, scissor);
            } else if (UiTableRow* row = row_at(titled ? i - 1 : i)) {
                draw_row_cells(ctx, *row, i, cx, m, x + W, lit, lit || i == marked, text_colour, icon_colour, alpha,
                               scale);
            }
            m = bottom;
        }
    }
    // Stripes continue below the last item, keeping its parity.
    if (i >= n) {
        // Reached only when the items ran out before the view did; otherwise the last item drawn
        // already touches the lower edge.
        const FillerRows fill = filler_rows(ctx, m, y, y + H, rh);
        m = fill.y;
        // Adding fill.passed to the index keeps the even and odd colours in step. The test m + rh
        // != m ends the loop when a step is lost to float rounding, as with m = 16777216 and rh =
        // 1, and fill.most limits the number of stripes in any case.
        for (int32_t k = i + fill.passed, drawn = 0; m < fill.bottom && drawn < fill.most && m + rh != m && rh > 0.0f;
             ++k, ++drawn, m += rh)
            stripe(k, m, rh);
    }
    paint_overlay(ctx, x, y, std::min(static_cast<float>(n) * rh, H), alpha);
    // While an image is still loading the flags are not set here, since a cached list would go on
    // showing the cell without it.
    if (!images_pending_) {
        cache_valid = 1;
        cache_valid_b = 1;
    }
    draw_list->flush(scissor, buffer);
}

// Draws one data row from the pen position cx at top edge m. Cells past view_right are still
// issued and left to the clip rectangle; that edge only decides last_visible_column.
void UiTableView::draw_row_cells(UiContext* ctx, UiTableRow& row, int32_t item, float cx, float m, float view_right,
                                 bool lit, bool highlighted, Colour32 text_colour, Colour32 icon_colour, float alpha,
                                 float scale) {
    const float rh = row_height;
    const Px badge = px(*ctx, kBadgeSizeSprite);
    // Scales the badge to 10 less than the row height: a row of 40 and a sprite 60 high give 0.5,
    // so a badge 30 high with 5 above it. A sprite without height would divide by zero, so rh
    // stands in.
    const float bs = badge.h > 0.0f ? (rh - 10.0f) / badge.h : rh;
    const float by = std::floor((rh - badge.h * bs) * 0.5f);
    const float lh = ctx->set_font_size(kTableTextFont, scale);
    const float ty = std::floor((rh - lh) * 0.5f);
    const Colour32 plain = ui_colour_of(kPlainIconColour);
    // With band colours on, a player row's badges take the colour of the player's rating band.
    const Colour32 badge_colour = band_colours && row.player
                                      ? band_colour(player_overall_rating(*row.player))
                                      : ui_colour_of(highlighted && selection_colours ? variant_colour_spare : variant_colour_c);
    const int32_t column_total = static_cast<int32_t>(columns.size());
    // Centres a sprite at its own size in the cell. Indices that cannot be drawn are dropped here,
    // so callers may pass a script's value unchecked.
    auto centred = [&](int32_t s, float cw, Colour32 colour, float a) {
        if (!drawable(s)) return;
        const Px p = px(*ctx, s);
        ctx->draw_sprite(draw_list, s, 0, std::floor(cx + (cw - p.w) * 0.5f), std::floor(m + (rh - p.h) * 0.5f), p.w,
                         p.h, 0.0f, colour, a, 0);
    };
    // Lays the same quad down twice. It does not test the index, so callers must check drawable
    // first.
    auto badge_at = [&](int32_t s, float cw, float top, float a, Colour32 colour) {
        const float bx = cx + (cw - px(*ctx, s).w) * 0.5f;
        for (int k = 0; k < 2; ++k)
            ctx->draw_sprite(draw_list, s, 0, bx, top, badge.w * bs, badge.h * bs, 0.0f, colour, a, 0);
    };
    auto star = [&](int32_t s, float sx, float sy, float fill) {
        UiAtlasRect uv = ctx->atlas_rect(s);
        float w = kStarSize;
        // A partly filled star loses the same share of its texture and of its width, so it is cut
        // off and not squeezed: a fill of 0.5 shows the left half at normal proportions.
        if (fill < 1.0f) {
            uv.right = uv.left + (uv.right - uv.left) * fill;
            w = std::floor(kStarSize * fill);
        }
        ctx->draw_font_quad(draw_list, uv, sx, sy, w, kStarSize, 0.0f, plain, alpha);
    };

    // The second limit holds even when more columns are defined, as j also indexes the row's
    // per-cell arrays.
    for (int32_t j = 0; j < column_total && j < kTableCells; ++j) {
        const ColumnSpec& column = columns[static_cast<size_t>(j)];
        // Scrolled-out columns do not advance the pen, so the following ones close up to the left,
        // next to any pinned columns.
        if (!column.pinned && j < first_scrolled_column) continue;
        const float cw = column_width(j), right = cx + cw;
        if (right <= view_right) last_visible_column = j;
        float text_alpha = alpha;
        const int32_t s = row.cell_icon[static_cast<size_t>(j)];
        switch (column.id) {
        case 0:
            if (drawable(s)) badge_at(s, cw, m + by, alpha, badge_colour);
            break;
        case 1: {
            const int32_t k = static_cast<int32_t>(row.frames.size());
            if (k >= 1) {
                // A single frame stands still at full row alpha; two or more step with the pulse
                // count and take their alpha from frame_level.
                const int32_t f = k > 1 ? cycle_index(frame_pulse.pulse_count, k) : 0;
                centred(row.frames[static_cast<size_t>(f)], cw, ui_colour_of(variant_colour_c),
                        k > 1 ? alpha * frame_level : alpha);
            }
            break;
        }
        case 2:
            if (row.row_value > 0) {
                char text[16];
                // A positive 32-bit value has at most 10 digits, so 16 bytes always hold it. Zero
                // and negative values leave the cell without a number.
                std::snprintf(text, sizeof text, "%d", row.row_value);
                const float tw = ctx->measure_text(text, kTableTextFont, scale);
                ctx->draw_text(nullptr, draw_list, text, kTableTextFont, scale, text_colour, cx + cw * 0.5f - tw * 0.5f,
                               m + ty, alpha, nullptr);
            }
            break;
        case 3:
        case 4: centred(row.icon, cw, plain, alpha); break;
        case 5: {
            const float sy = std::floor(m + (rh - kStarSize) * 0.5f), sx = std::floor(cx + (cw - kStarRowWidth) * 0.5f);
            for (int32_t k = 0; k < 5; ++k) {
                const float kx = sx + static_cast<float>(k) * kStarSize;
                ctx->draw_sprite(draw_list, kStarEmptyA, 0, kx, sy, kStarSize, kStarSize, 0.0f, plain, alpha, 0);
                // For stars_a = 3.5, stars 0 to 2 are full, star 3 gets a fill of 0.5 and star 4
                // stays empty. The B pair is drawn over the A pair at the same place, so the order
                // of these four draws matters.
                if (row.stars_a > static_cast<float>(k)) star(kStarFullA, kx, sy, std::min(row.stars_a - k, 1.0f));
                ctx->draw_sprite(draw_list, kStarEmptyB, 0, kx, sy, kStarSize, kStarSize, 0.0f, plain, alpha, 0);
                if (row.stars_b > static_cast<float>(k)) star(kStarFullB, kx, sy, std::min(row.stars_b - k, 1.0f));
            }
            break;
        }
        case 6:
            if (row.show_tick)
                ctx->draw_sprite(draw_list, kTickSprite, 0, std::floor(cx + cw * 0.5f - kTickHalf),
                                 std::floor(m + rh * 0.5f - kTickHalf), kTickSize, kTickSize, 0.0f, icon_colour, alpha, 0);
            break;
        case 7:
            if (row.show_flag_icon != 0) centred(kFlagSprite, cw, icon_colour, alpha);
            break;
        case 8: centred(s, cw, icon_colour, alpha); break;
        case 9:
        case 10: {
            const std::vector<Name>& texts = column.id == 9 ? row.texts_a : row.texts_b;
            const int32_t k = static_cast<int32_t>(texts.size());
            // The entry whose turn it is goes into cell_text, where the common text code below
            // picks it up. This happens on each rebuild, so a long entry is shortened anew every
            // time.
            if (k >= 1) row.cell_text[static_cast<size_t>(j)] = texts[static_cast<size_t>(cycle_index(cycle_counter, k))];
            if (k >= 2) {
                // Only lists of two or more fade. Alpha climbs from 0 at the start of the period
                // and falls back to 0 at kCyclePeriod, so the text changes while it is invisible.
                const float t = cycle_timer;
                if (t < kCycleFade) text_alpha = alpha * t * kCycleFadeSlope;
                else if (t > kCycleFadeOut) text_alpha = alpha * (kCyclePeriod - t) * kCycleFadeSlope;
            }
            break;
        }
        case 17: {
            const float fs = scale * kMarkerScale;
            const float lh3 = ctx->text_block_height("", kTableMarkerFont, fs);
            const float side = lh3 * kMarkerScale, gap = lh3 * kMarkerGap, centre = m + rh * 0.5f;
            float mx = std::floor(cx + column.width * 0.5f - side - kMarkerOffset);
            for (int32_t k = 0; k < row.marker_count && k < kTableMarkerCapacity; ++k) {
                mx += gap;
                const int32_t v = row.markers[static_cast<size_t>(k)];
                const bool known = v >= 0 && v <= 3;
                // Values 2 and 3 share their colours, styles 304 and 307, and differ only by text.
                // A value outside 0 to 3 gets style 0 and no text, which also keeps the index into
                // kMarkerTexts in range.
                const int32_t square = known ? 302 + std::min(v, 2) : 0, ink = known ? 305 + std::min(v, 2) : 0;
                ctx->draw_sprite(draw_list, kMarkerSprite, 0, mx, centre - lh3 * kMarkerRise, side, side, 0.0f,
                                 ui_colour_of(ui_style_colour(ctx, square)), alpha, 0);
                if (known) {
                    const char* text = kMarkerTexts[v];
                    const float tw = ctx->measure_text(text, kTableMarkerFont, fs);
                    ctx->draw_text(nullptr, draw_list, text, kTableMarkerFont, fs, ui_colour_of(ui_style_colour(ctx, ink)),
                                   std::floor(mx + side * 0.5f - tw * 0.5f), centre - lh3 * 0.5f, alpha, nullptr);
                }
                mx += side;
            }
            break;
        }
        case 19: {
            // The badge counts as frame 0, hence the extra one. With two frames k is 3, and the
            // pulses show the badge, frames[0], frames[1] and then the badge again.
            const int32_t k = static_cast<int32_t>(row.frames.size()) + 1;
            const int32_t f = k > 1 ? cycle_index(frame_pulse.pulse_count, k) : 0;
            const float a = k > 1 ? alpha * frame_level : alpha;
            // Without a drawable badge the row's frames are not shown either, but the cell text
            // still is.
            if (!drawable(s)) break;
            const Px p = px(*ctx, s);
            const float bx = std::floor(cx + (cw - p.w) * 0.5f), cy = std::floor(m + (rh - p.h) * 0.5f);
            const Colour32 colour = s == kPlainBadgeSprite ? plain : badge_colour;
            if (f == 0) {
                badge_at(s, cw, cy + by, a, colour);
            } else if (const int32_t frame = row.frames[static_cast<size_t>(f - 1)]; drawable(frame)) {
                ctx->draw_sprite(draw_list, frame, 0, bx, m + by, p.w * bs, p.h * bs, 0.0f, colour, alpha, 0);
            }
            break;
        }
        case 16:
            if (NamedResourceHandle* image = team_image(row.id)) {
                if (image->is_loaded()) {
                    // Each side is limited on its own, so an image that exceeds just one limit
                    // changes its proportions.
                    const float gw = std::min(static_cast<float>(image->width()), kImageMaxWidth);
                    const float gh = std::min(static_cast<float>(image->height()), kImageMaxHeight);
                    draw_list->add_quad(image->texture_resource(), std::floor(cx + column.width * 0.5f - gw * 0.5f),
                                        std::floor(m + rh * 0.5f - gh * 0.5f), gw, gh, UvRect{0, 0, 1, 1}, 0, 0.0f,
                                        plain, alpha, 0, 0, 0.5f, 0.5f);
                } else {
                    images_pending_ = true;  // drawn again once the graphic is ready
                }
            }
            break;
        default: break;  // 11 to 15 and 18: the cell text only
        }

        // The cell text, shortened once when it is wider than its column.
        Name& text = row.cell_text[static_cast<size_t>(j)];
        if (text.get() && text.get()->length() > 0) {
            float tw = ctx->measure_text(text.get()->c_str(), kTableTextFont, scale);
            if (tw > cw) {
                const std::string cut =
                    ctx->wrap_text(text.get()->c_str(), kTableTextFont, scale, 3, cw - cell_padding - wrap_margin);
                // The shortened text replaces the row's own, so later rebuilds find it already
                // cut. The full text is gone from the row, and a wider column will not bring it
                // back.
                text = Name(cut.c_str());
                tw = ctx->measure_text(text.get()->c_str(), kTableTextFont, scale);
            }
            float tx = cx;
            switch (column.align) {
            case 0: tx = cx + cell_padding; break;
            case 1:
            case 2: tx = cx + std::floor((cw - tw) * 0.5f); break;
            case 3: tx = cx + std::floor(cw - tw) - cell_padding; break;
            default: break;
            }
            ctx->draw_text(nullptr, draw_list, text.get()->c_str(), kTableTextFont, scale, text_colour, tx, m + ty,
                           text_alpha, nullptr);
        }

        // Column-cursor arrows on the lit row's cursor column.
        if (lit && j == cursor_column && show_column_cursor) {
            const Px a = px(*ctx, kArrowSprite);
            const float aw = a.w * arrow_scale, ah = a.h * arrow_scale, ay = std::floor(m + (rh - ah) * 0.5f);
            const Colour32 arrow = ui_colour_of(kListTextColourAlt);
            if (j > 0) ctx->draw_sprite(draw_list, kArrowSprite, 0, cx + arrow_inset, ay, aw, ah, 0.0f, arrow, alpha, 0);
            if (j < column_total - 1)
                ctx->draw_sprite(draw_list, kArrowSprite, 1, right - arrow_inset - aw, ay, aw, ah, 0.0f, arrow, alpha, 0);
        }
        // The one place where the pen moves on. A column case must therefore leave with break: a
        // continue would put the next column on top of this one.
        cx = right;
    }
    if (row.flag_b) draw_flag_a = 1;
    if (row.flag_a) draw_flag_b = 1;
    (void)item;
}
