// The versus panel's content draw: the accent colours of the colour variant, the band and its
// marker, the two name plates, the detail boxes, line texts and badges, and the centre strip with
// its row of options.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "online/player_service.h"
#include "platform/text/text_table.h"
#include "script/binding/named_resource_service.h"
#include "ui/core/ui_skin_names.h"
#include "ui/core/ui_skin_pieces.h"
#include "ui/elements/versus_panel.h"
#include "ui/widgets/ui_widget_constants.h"
#include "vector/draw_list_2d.h"

namespace {
// The skinned box of one option cell.
constexpr int32_t kOptionBoxKind = 27;
// Copies the bytes as they lie instead of shifting channels out, so the word must already have the
// byte layout of Colour32, and Colour32 may not be larger than the four bytes of the word.
Colour32 colour_of(uint32_t word) {
    Colour32 c;
    std::memcpy(&c, &word, sizeof c);
    return c;
}
// An empty string counts as one line and "a\nb" as two, so a block height computed from this is
// never zero lines. The text must not be null.
int32_t lines_of(const char* text) { return 1 + static_cast<int32_t>(std::count(text, text + std::strlen(text), '\n')); }
}  // namespace

// Returns before touching the cache when there is no context yet, so a later call with the same
// variant still loads the colours. The styles are read once per change of variant, not per draw.
void UiVersusPanel::apply_variant(int32_t variant) {
    if (variant == cached_variant || !context) return;
    cached_variant = variant;
    // A negative variant is read as variant 0, giving styles 469 and 475; variant 2 gives 471 and
    // 477.
    const int32_t d = variant >= 0 ? variant : 0;
    // Variants outside 0-2 take the no-colour value, never a style past the table.
    accent_colour = d <= 2 ? context->style[kVersusAccentStyle + d] : kUiNoStyleColour;
    accent_colour_locked = d <= 2 ? context->style[kVersusLockedStyle + d] : kUiNoStyleColour;
    idle_title_colour = kVersusIdleTitleColour;
    option_colour = kVersusOptionColour;
    invalidate();
}

// Numbers 1 to 4 print as they are; -1, 0, 5 and the like print as "--". The output is cut to
// size, so the caller's buffer sets the limit.
void UiVersusPanel::badge_text(int32_t n, char* out, size_t size) {
    if (n >= 1 && n <= 4) std::snprintf(out, size, kVersusBadgeFormat, n);
    else std::snprintf(out, size, "%s", kVersusBadgeOtherText);
}

// Four styles in a row serve the numbers 1 to 4, for example 3 gives 392 + 3 - 1 = 394. The rest
// share 396, the same split as in badge_text.
int32_t UiVersusPanel::badge_style(int32_t n) { return n >= 1 && n <= 4 ? kVersusBadgeStyle + n - 1 : kVersusBadgeOtherStyle; }

// With badges {2, -1, 3, 4} the left side has no row-1 number, but its row 0 is 2 and the right
// row 1 is 4, so the left badge shows and reads "--". That keeps the two sides level.
bool UiVersusPanel::row1_badge_shown(bool left) const {
    const int32_t own0 = badges[left ? 0 : 2], own1 = badges[left ? 1 : 3], other1 = badges[left ? 3 : 1];
    return own1 != -1 || (other1 != -1 && own0 != -1);
}

// Either replays the recorded draw list or clears and records it again, then flushes it. Recording
// also writes layout fields (plate and detail edges, marker, strip width) that later steps read
// back, so the order of the blocks matters.
void UiVersusPanel::draw_content(UiContext* ctx, ScissorStack* scissor, DrawBuffer* buffer) {
    if (!draw_list) return;
    PlayerServiceRecord* record = player_service ? player_service->current_record() : nullptr;
    // Must run before the cache test: a changed variant invalidates the panel, and the new colours
    // are then recorded in this same draw. Without a player record variant 0 is used.
    apply_variant(record ? record->nested.colour_variant : 0);
    // The recorded quads hold texture coordinates taken from the atlas, so a changed atlas forces
    // a new recording even when the panel itself has not changed.
    if (is_cache_valid() && !ctx->atlas_changed) {
        draw_list->flush(scissor, buffer);
        return;
    }
    draw_list->clear();
    TextureResource* atlas = ctx->atlas_texture ? ctx->atlas_texture->texture_resource() : nullptr;
    const float h = height(), w = width();
    const float ax = ui_floor(absolute_x());
    const float wp = w - kCellPadding, m = margin, L = plate_height, off = text_offset, W = reference_width;
    // Left and right content edges. With margin 10, width 1920 and ax 0 they are 20 and 1900, and
    // for a height of 1080 the plates start at y 780.
    const float x0 = ax + 2.0f * m, xr = ax + wp, yb = h * plate_top_ratio;
    const float A = parent ? parent->world_alpha() * alpha : alpha;
    auto pw = [&](int32_t s) { return (ctx->atlas_rect(s).right - ctx->atlas_rect(s).left) * kAtlasPixelScale; };
    auto ph = [&](int32_t s) { return (ctx->atlas_rect(s).bottom - ctx->atlas_rect(s).top) * kAtlasPixelScale; };
    // Gives the width that keeps a piece's proportions at the wanted height, and 0 for a piece
    // without height, which avoids a division by zero.
    auto fit = [&](int32_t s, float height_px) {
        const UiAtlasRect r = ctx->atlas_rect(s);
        const float span = r.bottom - r.top;
        return span != 0.0f ? height_px * (r.right - r.left) / span : 0.0f;
    };
    auto piece = [&](int32_t s, float x, float y, float pw_, float ph_, uint32_t tint, float a, bool flipped) {
        const UiAtlasRect r = ctx->atlas_rect(s);
        UvRect uv{r.left, r.top, r.right, r.bottom};
        // Swapping the horizontal texture coordinates mirrors the picture in place; x and the
        // width stay the same. The right side reuses the left side's art this way.
        if (flipped) std::swap(uv.u0, uv.u1);
        draw_list->add_quad(atlas, x, y, pw_, ph_, uv, 3, 0.0f, colour_of(tint), a, 0, 0, 0.5f, 0.5f);
    };
    auto text_at = [&](const char* t, int32_t slot, uint32_t colour, float x, float y, float a) {
        ctx->draw_text(nullptr, draw_list, t, slot, 1.0f, colour_of(colour), x, y, a, nullptr);
    };
    const uint32_t text_style = ctx->style[kVersusTextStyle];
    const float cap = fit(694, L);

    if (show_header) {
        // The band fills the space between the band top and the plate top: with the default ratios
        // and a height of 1080 it runs from 260 to 780.
        const float top = h * band_top_ratio, bh = h * plate_top_ratio - top;
        const float bx = x0 + kBandInset, bw = wp - 2.0f * m - 2.0f * kBandInset;
        // The middle piece keeps its own width and the two outer pieces share what is left, so the
        // three together are exactly bw wide.
        const float side = (bw - pw(713)) * 0.5f;
        if (show_band) {
            piece(712, bx, top, side, bh, kInkColour, 1.0f, false);
            piece(713, bx + side, top, pw(713), bh, kInkColour, 1.0f, false);
            piece(714, bx + side + pw(713), top, side, bh, kInkColour, 1.0f, false);
        }
        if (show_marker) {
            // Marker example: a panel 1920 wide at ax 0 has bw 1640 and bx 140, so the marker is
            // 328 wide and starts at 796, centred on 960.
            marker_width = bw * kMarkerFraction;
            marker_x = bx + (bw - marker_width) * 0.5f;
            piece(706, marker_x, top, marker_width, bh, kInkColour, 1.0f, false);
        }
        for (int s = 0; s < 2; ++s) {
            const bool left = s == 0;
            std::string t = (left ? left_name : right_name)->c_str();
            float tw = ctx->measure_text(t.c_str(), 14, 1.0f);
            const float th = static_cast<float>(lines_of(t.c_str())) * ctx->set_font_size(14, 1.0f);
            // Room for a name between the plate's cap and the centre strip. The strip is laid out
            // further down, so its width here comes from the previous recording and is 0 at first.
            const float limit = W * 0.5f - 100.0f - cap - x0 - centre_strip_width * 0.5f;
            if (tw > limit) {
                t = ctx->wrap_text(t.c_str(), 14, 1.0f, 3, limit);
                tw = ctx->measure_text(t.c_str(), 14, 1.0f);
            }
            const float cx = left ? x0 + off : xr - off;
            const float px = left ? x0 + 100.0f : xr - cap - 100.0f;
            // Makes both plates meet at half the reference width: the left body starts at x0 + 100
            // + cap and this length ends it at W / 2, while the right body starts at W / 2 and
            // ends at its cap.
            const float mid = left ? W * 0.5f - 100.0f - cap - x0 : px - W * 0.5f;
            const float mx = left ? px + cap : W * 0.5f;
            piece(694, px, yb, cap, L, kVersusIdleTitleColour, 1.0f, !left);
            piece(695, mx, yb, mid, L, kVersusIdleTitleColour, 1.0f, !left);
            piece(697, px, yb + L, cap, ph(697), kInkColour, 1.0f, !left);
            piece(698, mx, yb + L, mid, ph(697), kInkColour, 1.0f, !left);
            piece(707, px, yb, cap, 2.0f * ph(707), kInkColour, kGlowAlpha, !left);
            piece(708, mx, yb, mid, 2.0f * ph(707), kInkColour, kGlowAlpha, !left);
            // Keeps the outer edges of the plates; the row-0 badges below are anchored to them.
            if (left) left_plate_x = px;
            else right_plate_end = px + cap;
            plate_top = yb;
            text_at(t.c_str(), 14, text_style, cx - tw * 0.5f, yb + (L - th) * 0.5f, A);
        }
        if (show_details) {
            // The detail boxes sit directly under the plates and start one plate cap further in.
            // Their outer edges are stored for the row-1 badges.
            const float cap2 = fit(710, L), y1 = yb + L;
            for (int s = 0; s < 2; ++s) {
                const bool left = s == 0;
                const char* d = (left ? left_detail : right_detail)->c_str();
                const float tw = ctx->measure_text(d, 16, 1.0f);
                const float th = static_cast<float>(lines_of(d)) * ctx->set_font_size(16, 1.0f);
                const float cx = left ? x0 + off : xr - off;
                const float bx = left ? x0 + cap + 100.0f : xr - cap2 - cap - 100.0f;
                const float mid = left ? W * 0.5f - 100.0f - 2.0f * cap2 - x0 : bx - W * 0.5f;
                piece(710, bx, y1, cap2, L, kInkColour, 1.0f, !left);
                piece(711, left ? bx + cap2 : W * 0.5f, y1, mid, L, kInkColour, 1.0f, !left);
                if (left) left_detail_x = bx;
                else right_detail_end = bx + cap2;
                if (show_detail_texts) text_at(d, 16, kInkColour, cx - tw * 0.5f, y1 + (L - th) * 0.5f, A);
            }
            // The three line texts share the top of the detail row. They follow show_details but
            // not show_detail_texts, which only switches the text inside the boxes.
            const float ly = yb + L;
            const float lw = ctx->measure_text(left_line->c_str(), 16, 1.0f);
            const float cw = ctx->measure_text(centre_line->c_str(), 16, 1.0f);
            const float rw = ctx->measure_text(right_line->c_str(), 16, 1.0f);
            text_at(left_line->c_str(), 16, kInkColour, x0 + off - lw * 0.5f, ly, A);
            text_at(centre_line->c_str(), 16, kInkColour, x0 + (wp - 2.0f * m - cw) * 0.5f, ly, A);
            text_at(right_line->c_str(), 16, kInkColour, xr - off - rw * 0.5f, ly, A);
            if (!hide_badges) {
                const float l14 = ctx->set_font_size(14, 1.0f), l16 = ctx->set_font_size(16, 1.0f);
                auto badge = [&](float x, float y, bool left, int row) {
                    const int32_t n = badges[(left ? 0 : 2) + row];
                    // Only a row-1 badge can be left out; a row-0 badge without a number still
                    // draws as "--".
                    if (row == 1 && n == -1 && !row1_badge_shown(left)) return;
                    char text[16];
                    badge_text(n, text, sizeof text);
                    const uint32_t c = ctx->style[badge_style(n)];
                    const float tw = ctx->measure_text(text, 16, 1.0f);
                    const float a = fit(694, 1.5f * l14);
                    const int32_t p1 = row == 0 ? 694 : 700;
                    const float bcap = row == 0 ? a : (a != 0.0f ? pw(700) / a * l16 * 1.5f : 0.0f);
                    // Makes cap plus body equal a + tw in both rows, so their edges line up
                    // despite different caps. With a 10, tw 30 and a row-1 cap of 8, row 0 has 10
                    // + 30 and row 1 has 8 + 32.
                    const float bmid = row == 0 ? tw : a + tw - bcap;
                    const float bh = row == 0 ? 1.5f * l14 : 1.5f * l16;
                    const float total = 2.0f * bcap + bmid;
                    // A left badge grows leftwards until its last cap starts at x; a right badge
                    // has its first cap end at x and grows rightwards. Both overlap the plate or
                    // box edge by one cap.
                    const float start = left ? x - bcap - bmid : x - bcap;
                    // The right side draws the end pieces in swapped order and flipped, which
                    // mirrors the whole badge. The pieces numbered three higher form the strip
                    // beneath it.
                    const int32_t first = left ? p1 : p1 + 2, last = left ? p1 + 2 : p1;
                    piece(first, start, y, bcap, bh, c, 1.0f, !left);
                    piece(p1 + 1, start + bcap, y, bmid, bh, c, 1.0f, !left);
                    piece(last, start + bcap + bmid, y, bcap, bh, c, 1.0f, !left);
                    piece(first + 3, start, y + bh, bcap, ph(p1 + 3), c, 1.0f, !left);
                    piece(p1 + 4, start + bcap, y + bh, bmid, ph(p1 + 3), c, 1.0f, !left);
                    piece(last + 3, start + bcap + bmid, y + bh, bcap, ph(p1 + 3), c, 1.0f, !left);
                    // The shine covers the badge except for one piece width at the inner end. With
                    // g 4 and total 50, the left one spans 0 to 46 and the right one 4 to 50.
                    const float g = pw(707), gh = 2.0f * ph(707);
                    if (left) {
                        piece(707, start, y, g, gh, kInkColour, kEdgeAlpha, false);
                        piece(708, start + g, y, total - 3.0f * g, gh, kInkColour, kEdgeAlpha, false);
                        piece(709, start + total - 2.0f * g, y, g, gh, kInkColour, kEdgeAlpha, false);
                    } else {
                        piece(709, start + g, y, g, gh, kInkColour, kEdgeAlpha, true);
                        piece(708, start + 2.0f * g, y, total - 3.0f * g, gh, kInkColour, kEdgeAlpha, true);
                        piece(707, start + total - g, y, g, gh, kInkColour, kEdgeAlpha, true);
                    }
                    // Taking 0.4 of the spare height instead of half puts the number slightly
                    // above the middle.
                    text_at(text, 14, kInkColour, start + (total - tw) * 0.5f, y + (bh - l14) * kBadgeTextDrop, 1.0f);
                };
                // These anchors were written by the plate and detail loops above in this same
                // recording, so the badges have to come after both.
                badge(left_plate_x, plate_top, true, 0);
                badge(right_plate_end, plate_top, false, 0);
                badge(left_detail_x, plate_top + L, true, 1);
                badge(right_detail_end, plate_top + L, false, 1);
            }
        }
    }

    // Centre strip and options.
    const bool active = (selection_enabled && no_selection) || title_highlight;
    // The title is lit while selection is enabled but no option is chosen, or when title_highlight
    // asks for it.
    const uint32_t strip_tint = active ? accent_colour : idle_title_colour;
    const char* t = title ? title->c_str() : "";
    const float tw = ctx->measure_text(t, 14, 1.0f);
    const float th = static_cast<float>(lines_of(t)) * ctx->set_font_size(14, 1.0f);
    const float sh = 1.5f * th, iw = wp - 2.0f * m - 200.0f;
    // For a panel 1920 wide at ax 0, iw is 1680 and mw 560, so the strip's middle runs from 680 to
    // 1240, centred on 960.
    const float cap_l = fit(719, sh), cap_r = fit(721, sh), mw = iw * kCentreStripFraction;
    const float sx = x0 + 100.0f + mw - cap_l, sy = yb - 2.0f, sph = sh + kStripExtraHeight;
    // The strip's measures are taken outside this test because the options row uses them too and
    // is drawn even with the header off.
    if (show_header) {
        centre_strip_width = 2.0f * cap_l + mw;
        piece(719, sx, sy, cap_l, sph, strip_tint, 1.0f, false);
        piece(720, sx + cap_l, sy, mw, sph, strip_tint, 1.0f, false);
        piece(721, sx + cap_l + mw, sy, cap_r, sph, strip_tint, 1.0f, false);
        piece(707, sx, sy, cap_l, 2.0f * ph(707), kInkColour, kGlowAlpha, false);
        piece(708, sx + cap_l, sy, mw, 2.0f * ph(707), kInkColour, kGlowAlpha, false);
        piece(709, sx + cap_l + mw, sy, cap_r, 2.0f * ph(707), kInkColour, kGlowAlpha, false);
        text_at(t, 14, active && !choice_locked ? kInkColour : text_style, sx + cap_l + (mw - tw) * 0.5f,
                yb + (sh - th) * 0.5f, A);
    }
    const int32_t n = static_cast<int32_t>(options.size());
    if (n >= 1) {
        const float oy = h * kOptionsRowRatio, width_total = mw + 2.0f * cap_l;
        const float l16 = ctx->set_font_size(16, 1.0f), ch = 1.5f * l16;
        // The gaps are taken from each cell's own width: a row 600 wide with three options gives
        // 200 - 20 = 180 per cell, and the cells start 190 apart. A single option gets the full
        // width.
        const float cw = width_total / static_cast<float>(n) - static_cast<float>(n - 1) * 10.0f;
        const float eh = ph(707) < 0.0f ? 2.0f : 2.0f * ph(707);
        for (int32_t i = 0; i < n; ++i) {
            const float xi = sx + static_cast<float>(i) * (cw + 10.0f);
            // The lookup may give no entry or an empty one; the option then keeps its box and has
            // no label.
            NameHandle** looked = text_lookup(options[static_cast<size_t>(i)].key);
            const std::string text = looked && *looked ? (*looked)->c_str() : "";
            const float otw = ctx->measure_text(text.c_str(), 16, 1.0f);
            // While no_selection is set no cell counts as selected, even though selected_index
            // keeps its value for when the choice returns.
            const bool selected = selection_enabled && !no_selection && i == selected_index;
            const uint32_t fill = selected ? (choice_locked ? accent_colour_locked : accent_colour) : option_colour;
            UiSkin::draw_box(kOptionBoxKind, draw_list, *ctx, colour_of(fill), xi, oy, cw, ch, 1.0f, 0.0f, 3);
            UiSkin::draw_box_overlay(draw_list, *ctx, xi, oy, cw, ch, 1.0f);
            piece(707, xi, oy, 10.0f, eh, 0xFFFFFFFFu, kEdgeAlpha, false);
            // The two ends take 10 each and kCellPadding is 20, so the three shine pieces add up
            // to the cell width.
            piece(708, xi + 10.0f, oy, cw - kCellPadding, eh, 0xFFFFFFFFu, kEdgeAlpha, false);
            piece(709, xi + 10.0f + cw - kCellPadding, oy, 10.0f, eh, 0xFFFFFFFFu, kEdgeAlpha, false);
            uint32_t colour = text_style;
            float a = 1.0f;
            // Locking the choice dims the other options to 0.2 and leaves the chosen one at full
            // alpha in the normal text colour; unlocked, the chosen one is written in the ink
            // colour.
            if (selected && !choice_locked) colour = kInkColour;
            else if (!selected && choice_locked) a = kDimAlpha;
            text_at(text.c_str(), 16, colour, xi + (cw - otw) * 0.5f, oy + (ch - l16) * 0.5f, a);
        }
    }
    draw_list->flush(scissor, buffer);
}
