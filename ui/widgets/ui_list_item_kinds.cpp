// The list item kinds' drawing and input, and their script classes: one registration form for
// every kind, each kind's entry giving only its name, its members and its methods.
#include "ui/widgets/ui_list_item_kinds.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/text/text_table.h"
#include "ui/core/text_line_list.h"
#include "ui/core/ui_constants.h"
#include "ui/widgets/ui_scroll_list.h"

// Draws the different sorts of row in an item list and turns pointer input on the two value rows
// into reports for scripts. Each draw works from the rectangle, text scale, alpha and inset in
// UiItemRow and appends to the list's draw list, so the order of calls inside a draw decides what
// lies on top. Labels and swatches share one text placement routine; sliders and steppers share
// the track mapping, which reports a value without storing it in the item. Selection arrows and
// icons have a separate overlay call, which keeps their moving offsets out of the base drawing.
// The registration at the end binds script names to members.
LuaBoundClass g_ui_label_item_class;
LuaBoundClass g_ui_colour_swatch_item_class;
LuaBoundClass g_ui_icon_label_item_class;
LuaBoundClass g_ui_divider_item_class;
LuaBoundClass g_ui_header_item_class;
LuaBoundClass g_ui_slider_item_class;
LuaBoundClass g_ui_stepper_item_class;
LuaBoundClass g_ui_header_kind_enum;
LuaBoundClass g_colour_rgb_class;

namespace {

// The height is what set_font_size returns, so asking for it also sets the slot to the row's
// scale.
float line_height(const UiItemRow& row, int32_t slot) { return row.context->set_font_size(slot, row.scale); }
float text_width(const UiItemRow& row, const char* text, int32_t slot) { return row.context->measure_text(text, slot, row.scale); }
void text(const UiItemRow& row, const char* t, int32_t slot, Colour32 colour, float x, float y, float alpha) {
    row.context->draw_text(row.target, row.list, t, slot, row.scale, colour, x, y, alpha, nullptr);
}
// Guards the atlas index. The two size helpers below index the atlas without this test, so a
// sprite number that comes from a script has to pass it first.
bool valid_sprite(int32_t sprite) { return sprite >= 0 && sprite < kUiAtlasCount; }
float sprite_w(const UiContext* ctx, int32_t sprite, float pixels) {
    return (ctx->atlas[sprite].right - ctx->atlas[sprite].left) * pixels;
}
float sprite_h(const UiContext* ctx, int32_t sprite, float pixels) {
    return (ctx->atlas[sprite].bottom - ctx->atlas[sprite].top) * pixels;
}
// An atlas sprite as a shape-3 quad (no cut), pivot at its centre.
void sprite_quad(const UiItemRow& row, int32_t sprite, int32_t flip, float x, float y, float w, float h, Colour32 colour,
                 float alpha) {
    // An invalid sprite number is skipped silently, which lets an item go without a sprite.
    if (valid_sprite(sprite)) row.context->draw_sprite(row.list, sprite, flip, x, y, w, h, 0.0f, colour, alpha, 0);
}
void bar(const UiItemRow& row, float x, float y, float w, float h, Colour32 colour, float alpha) {
    row.context->fill_rect(row.list, x, y, w, h, colour, alpha, 0, 0.0f, 0.5f, 0.5f);
}
Colour32 style(const UiItemRow& row, int32_t id) { return ui_colour_of(ui_style_colour(row.context, id)); }
// Counts the last line, which has no newline of its own: an empty string gives 1 and one newline
// gives 2.
int32_t lines_of(const std::string& t) { return ui_count_newlines(t.c_str()) + 1; }

constexpr int32_t kArrowSprite = 5;

}  // namespace

// Places the name by its flags, with centring taking priority over right alignment, and returns
// the inset used so that a caller can line up further parts with it. For a row at x 100, 400 wide,
// with inset 44 and a text of 80, the text starts at 144 on the left, 260 centred or 376 on the
// right.
float ui_draw_aligned_text(const UiListItem& item, const UiTextPlacement& place, const UiItemRow& row, bool highlighted) {
    // The halved inset applies to both edges, so it moves left and right aligned text but not
    // centred text.
    const float i = place.half_inset ? row.inset * 0.5f : row.inset;
    const Colour32 c = item.text_colour(row.context, highlighted);
    const float ty = std::floor(row.y + row.h * 0.5f - line_height(row, item.font) * 0.5f);
    float tx = std::floor(row.x + i);
    const float t = text_width(row, item.name->c_str(), item.font);
    if (place.centre_text) tx = std::floor(row.x + row.w * 0.5f - t * 0.5f);
    else if (place.align_right) tx = std::floor(row.x + row.w - t - i);
    text(row, item.name->c_str(), item.font, c, tx, ty, row.alpha);
    return i;
}

float ui_track_value(float pointer_x, float track_left, float track_length, float maximum) {
    const float d = pointer_x - track_left;
    float f;
    // The two outer cases clamp the pointer to the track and also keep a track of zero length from
    // being divided by. For a track at 100, 200 long, with a maximum of 10, a pointer at 150 gives
    // 0.25 and so 2.5.
    if (d <= 0.0f) f = 0.0f;
    else if (d >= track_length) f = 1.0f;
    else f = d / track_length;
    return f * maximum;
}

int32_t ui_track_input(lua_State* L, const PointerEventState* event, uint8_t* custom_pointer, float track_left,
                       float track_length, float maximum) {
    // With neither flag set there is nothing to report, and the custom pointer is switched off so
    // that it does not outlast the interaction.
    if (!event->flag0 && !event->flag2) {
        *custom_pointer = 0;
        return 0;
    }
    *custom_pointer = event->flag0 ? 1 : 0;
    // The new value reaches the script only in this table; the item keeps its old value until the
    // script writes it. The 10 merely reserves space for fields.
    lua_createtable(L, 0, 10);
    lua_pushnumber(L, ui_track_value(event->x, track_left, track_length, maximum));
    lua_setfield(L, -2, "value");
    lua_pushboolean(L, 1);
    lua_setfield(L, -2, "changed");
    return 1;
}

bool UiLabelItem::draw(const UiItemRow& row, bool highlighted) {
    ui_draw_aligned_text(*this, place, row, highlighted);
    return true;
}

bool UiColourSwatchItem::draw(const UiItemRow& row, bool highlighted) {
    // The text's inset is reused as the swatch's right margin, so half_inset moves both.
    const float i = ui_draw_aligned_text(*this, place, row, highlighted);
    const float side = row.h * kSwatchFraction;
    const float sx = row.x + row.w - side - i, sy = row.y + row.h * 0.5f - side * 0.5f;
    // The untinted sprite goes first and the tinted one over it at the same place, so swapping the
    // two calls would put the item's colour underneath.
    sprite_quad(row, 125, 0, sx, sy, side, side, kUiDefaultColour, row.alpha);
    sprite_quad(row, 124, 0, sx, sy, side, side, Colour32{swatch.r, swatch.g, swatch.b, 255}, row.alpha);
    return true;
}

UiIconLabelItem::~UiIconLabelItem() {
    // Only this kind's own names are released here; the base destructor releases name and detail.
    name_release(prefix);
    name_release(suffix);
}

bool UiIconLabelItem::draw(const UiItemRow& row, bool) {
    const float ty = row.y + std::floor(row.h * 0.5f - line_height(row, 5) * 0.5f);
    // The cursor walks from left to right over the parts that are present. Starting at 144, a
    // prefix of 50 puts the sprite at 194, and a sprite 32 wide puts the suffix at 226. An empty
    // prefix or an invalid sprite takes up no width.
    float cursor = std::floor(row.x + row.inset);
    if (prefix->length() != 0) {
        text(row, prefix->c_str(), 5, kUiDefaultColour, cursor, ty, row.alpha);
        cursor += text_width(row, prefix->c_str(), 5);
    }
    float sw = 0.0f;
    // The test must stand before the size helpers, which read the atlas at this index.
    if (valid_sprite(sprite)) {
        sw = sprite_w(row.context, sprite, kAtlasPixelScale);
        const float sh = sprite_h(row.context, sprite, kAtlasPixelScale);
        sprite_quad(row, sprite, 0, cursor, std::floor(row.y + row.h * 0.5f - sh * 0.5f), sw, sh, kUiDefaultColour,
                    row.alpha);
    }
    if (suffix->length() != 0) text(row, suffix->c_str(), font, kUiDefaultColour, cursor + sw, ty, row.alpha);
    return true;
}

void UiIconLabelItem::draw_selected_overlay(const UiItemRow& row, float, float) {
    // The icon goes in the strip between the row's left edge and its inset, which the base drawing
    // leaves free.
    if (offers_action) row.context->draw_input56_icon(row.list, row.x, row.y, row.inset, row.h, row.alpha);
}

bool UiDividerItem::draw(const UiItemRow& row, bool) {
    // The line is 2 high and starts 1 above the middle: a row at y 100 with height 44 gets it from
    // 121 to 123. The inset is taken off at both ends, so a row 400 wide with inset 44 gets a line
    // of 312.
    bar(row, row.x + row.inset, std::floor(row.y + row.h * 0.5f - 1.0f), std::floor(row.w - 2.0f * row.inset), 2.0f,
        kUiDefaultColour, row.alpha);
    return true;
}

bool UiHeaderItem::draw(const UiItemRow& row, bool) {
    // The background fills the whole row and has to precede the text.
    bar(row, row.x, row.y, row.w, row.h, style(row, colour), row.alpha);
    const float ty = std::floor(std::floor(row.h * 0.5f - line_height(row, font) * 0.5f) + row.y);
    const float tx = centre ? std::floor(row.x + row.w * 0.5f - text_width(row, name->c_str(), font) * 0.5f)
                            : std::floor(row.x + row.inset * 0.5f);
    // Uses a fixed style in place of text_colour, so the enabled flag, the highlight and the
    // custom colour do not affect this row.
    text(row, name->c_str(), font, style(row, 171), tx, ty, row.alpha);
    return true;
}

// --- slider

std::string UiSliderItem::value_text() const {
    // The result stays empty when no display flag is set, and snprintf cuts a long name to the
    // buffer instead of overrunning it.
    char buffer[256];
    buffer[0] = 0;
    if (show_value || value_with_name) {
        // A positive cap_value is shown as the total; otherwise the maximum is.
        const double den = cap_value > 0.0f ? cap_value : maximum;
        // A compare_value of -1 means that there is none. One equal to the value is left out of
        // the text as well, and a differing one takes priority over the form with the name.
        if (compare_value != -1.0f && compare_value != value)
            std::snprintf(buffer, sizeof buffer, kSliderFormatCompare, static_cast<double>(compare_value),
                          static_cast<double>(value), den);
        else if (value_with_name)
            std::snprintf(buffer, sizeof buffer, kSliderFormatNamed, name->c_str(), static_cast<double>(value), den);
        else
            std::snprintf(buffer, sizeof buffer, kSliderFormatPlain, static_cast<double>(value), den);
    } else if (show_percent) {
        const float m0 = use_minimum ? minimum : 0.0f;
        const float span = maximum - m0;
        // A range of zero width gives 0 instead of a division by zero. With a minimum of 20, a
        // maximum of 40 and a value of 30 the fraction is 0.5 and the text shows 50.
        const float fr = span != 0.0f ? (value - m0) / span : 0.0f;
        // Truncation would turn a product just below a whole number into the number beneath it, so
        // a small amount is added first.
        std::snprintf(buffer, sizeof buffer, kIntegerFormat, ui_trunc_int(fr * 100.0f + kPercentEpsilon));
    }
    return buffer;
}

float UiSliderItem::track_x(const UiItemRow& row, bool for_overlay) const {
    const float i = inset_of(row.inset), T = track_length();
    // The track is laid out from the right edge, and room for the value text is then taken off its
    // left side. With a row at x 100, 400 wide, an inset of 22 and a track of 200, x1 is 278, and
    // a slider without text gets its track at 275.
    const float x1 = row.x + row.w - i - T;
    const float room = compare_value != -1.0f ? kCompareTextRoom : kValueTextRoom;
    if (centre && !for_overlay) return row.x + row.w * 0.5f - T * 0.5f;
    // show_value is tested before show_percent, in the same order as in value_text, so the room
    // fits the text that is really shown.
    if (show_value) return std::floor(x1 - room - 3.0f);
    if (show_percent) return std::floor(x1 - kPercentTextRoom);
    return std::floor(x1 - 3.0f);
}

bool UiSliderItem::draw(const UiItemRow& row, bool highlighted) {
    const float i = inset_of(row.inset), T = track_length();
    const Colour32 c = text_colour(row.context, highlighted);
    // Dimming halves the alpha of the texts only; the track and its fills keep the row's alpha.
    const float a = row.alpha, a_text = dimmed ? a * 0.5f : a;
    const float ty = std::floor(row.y + row.h * 0.5f - line_height(row, font) * 0.5f);
    if (show_name) text(row, name->c_str(), font, c, std::floor(row.x + i), ty, a_text);
    const float m0 = use_minimum ? minimum : 0.0f;
    // A range of zero width fills nothing.
    const float r = maximum != m0 ? 1.0f / (maximum - m0) : 0.0f;
    const float fr = (value - m0) * r;
    const std::string v = value_text();
    const float tv = text_width(row, v.c_str(), font);
    // The state style colours the topmost fill, so highlighting shows on the bar as well as in the
    // text.
    const int32_t state_style = highlighted ? (centre ? 179 : 176) : (centre ? 177 : 174);
    const float tx = track_x(row, false);
    const float ty2 = std::floor(row.y + row.h * 0.5f - 10.0f);
    // The bars are painted from back to front: the track, the cap, then the value. The fills sit 3
    // inside the track so that its border stays visible.
    bar(row, tx, ty2, T, kTrackHeight, style(row, 172), a);
    bar(row, tx + 3.0f, ty2 + 3.0f, std::floor(track_width * cap_value * r), kFillHeight, style(row, 173), a);
    // With a marker the value is painted first and the marker's fill over it in the state colour.
    // For a range of 0 to 100, a track width of 200, a value of 60 and a marker of 40, the fills
    // are 120 and 80 wide, leaving 40 of the value's colour in sight. A marker above the value
    // covers it completely.
    if (compare_value != -1.0f) {
        bar(row, tx + 3.0f, ty2 + 3.0f, std::floor(track_width * fr), kFillHeight, style(row, 175), a);
        bar(row, tx + 3.0f, ty2 + 3.0f, std::floor(track_width * (compare_value - m0) * r), kFillHeight,
            style(row, state_style), a);
    } else {
        bar(row, tx + 3.0f, ty2 + 3.0f, std::floor(track_width * fr), kFillHeight, style(row, state_style), a);
    }
    // Centred sliders draw the text over the bar, so it must come after the fills. In the other
    // layout the text needs show_value or show_percent; value_with_name alone does not bring it
    // up.
    if (centre) text(row, v.c_str(), font, c, std::floor(row.x + row.w * 0.5f - tv * 0.5f), std::floor(ty + 2.0f), a_text);
    else if (show_value || show_percent) text(row, v.c_str(), font, c, std::floor(row.x + row.w - i - tv - 3.0f), ty, a_text);
    return true;
}

void UiSliderItem::draw_selected_overlay(const UiItemRow& row, float offset_a, float offset_b) {
    if (!shows_arrows) return;
    // The atlas size is multiplied by the row's scale, so the arrows grow with the text.
    const float aw = sprite_w(row.context, kArrowSprite, kAtlasPixelScale) * row.scale;
    const float ah = sprite_h(row.context, kArrowSprite, kAtlasPixelScale) * row.scale;
    const float tx = track_x(row, true);
    const float ay = std::floor(row.y + row.h * 0.5f - ah * 0.5f);
    // Each arrow has its own offset: a negative offset_a moves the left one away from the track,
    // and a positive offset_b does the same for the right one.
    sprite_quad(row, kArrowSprite, 0, std::floor(tx - kItemGap - aw + offset_a), ay, aw, ah, kUiDefaultColour, row.alpha);
    sprite_quad(row, kArrowSprite, kFlipMirrorX, std::floor(tx + track_length() + kItemGap + offset_b), ay, aw, ah,
                kUiDefaultColour, row.alpha);
}

int32_t UiSliderItem::handle_input(lua_State* L, const PointerEventState* event, uint8_t* custom_pointer, bool,
                                   const UiItemRow& row) {
    const float i = inset_of(row.inset), T = track_length();
    const float x1 = row.x + row.w - i - T;
    const float room = compare_value != -1.0f ? kCompareTextRoom : kValueTextRoom;
    // The last 3 skips the track's border, so that the value 0 lies where draw starts its fills.
    // With the row from track_x and no value text, left is 275 + 3 = 278; a pointer at 328 is then
    // a quarter along the track of 200 and reports 25 for a maximum of 100.
    const float left = std::floor(x1 - (show_value ? room : 0.0f) - 3.0f) + 3.0f;
    return ui_track_input(L, event, custom_pointer, left, T, maximum);
}

// --- stepper

UiStepperItem::~UiStepperItem() { name_release(bar_caption); }

float UiStepperItem::label_right(const UiItemRow& row) const {
    // Draw and the selected overlay both take the label's right edge from here, which keeps the
    // arrows around the label. For a row at x 0, 800 wide, with inset 22 and T at 210, the inner
    // floor gives 566 and the result is 776.
    const float T = track_width + kItemGap;
    return std::floor(std::floor(row.x + row.w - inset_of(row.inset) - T - 2.0f) + T);
}

bool UiStepperItem::draw(const UiItemRow& row, bool highlighted) {
    const float i = inset_of(row.inset);
    const Colour32 c = text_colour(row.context, highlighted);
    const float a = row.alpha, x = row.x, y = row.y, w = row.w, h = row.h;
    // Badge and its number.
    const float bw = sprite_w(row.context, 406, kBadgeAtlasPixels), bh = sprite_h(row.context, 406, kBadgeAtlasPixels);
    // The badge lies in the left inset area and is centred vertically; its number is then centred
    // on the badge's measured width.
    const float bx = std::floor(x + i * 0.75f), by = std::floor(y + (h - bh) * 0.5f);
    sprite_quad(row, 406, 0, bx, by, bw, bh, c, a);
    char number[32];
    std::snprintf(number, sizeof number, kIntegerFormat, ui_trunc_int(badge_number));
    // The height covers all lines of the text; a scale of zero gives a height of zero without
    // asking for the font.
    const float bn = row.scale == 0.0f ? 0.0f : static_cast<float>(lines_of(number)) * line_height(row, 10);
    text(row, number, 10, c, std::floor(bx + (bw - text_width(row, number, 10)) * 0.5f), std::floor(y + (h - bn) * 0.5f), a);
    // Name and detail lines in the text column.
    const float cx = std::floor(x + text_column + i);
    const struct {
        NameHandle* t;
        int32_t slot;
        float fraction;
    } blocks[2] = {{name, 1, kLineFraction}, {detail, 26, kDetailFraction}};
    // Each text is anchored by its fraction: that part of its first line's height lies at the same
    // part of the row's height. With a fraction of 0.25, a row of 100 and a line of 20, y0 is 20
    // below the row's top.
    for (const auto& block : blocks) {
        const float lh = line_height(row, block.slot);
        float y0 = std::floor(y + h * block.fraction - lh * block.fraction);
        TextLineList lines;
        // Lines wrap at three quarters of the row's width, so a long name or detail can take
        // several lines.
        ui_layout_text_lines(*row.context, lines, block.t->c_str(), block.slot, row.scale, 1, w * 0.75f, -1.0f);
        for (const TextLine& line : lines.lines) {
            // A negative line height means the line has none of its own, and the slot's height
            // stands in.
            const float e = line.height < 0.0f ? lh : line.height;
            // Text is centred in its line: a line of 30 with a font height of 20 moves it down by
            // 5. An empty line draws nothing but still advances y0, which keeps blank lines in the
            // layout.
            if (!line.text.empty()) text(row, line.text.c_str(), block.slot, c, cx, y0 + (e - lh) * 0.5f, a);
            y0 += e;
        }
    }
    // The keyed label with value + 1, centred in the 100-pixel box ending at the label's right end.
    NameHandle** key = text_lookup(NameArg(kStepperLabelKey));
    char label[256];
    // Both the lookup result and the name it points to can be null, and then the key itself serves
    // as the label. The value counts from 0 and the label from 1, so a value of 0 is shown as 1.
    std::snprintf(label, sizeof label, kStepperLabelFormat, key && *key ? (*key)->c_str() : kStepperLabelKey,
                  ui_trunc_int(value + 1.0f));
    const float bl = row.scale == 0.0f ? 0.0f : static_cast<float>(lines_of(label)) * line_height(row, 25);
    const float ly = std::floor(y + h - sprite_h(row.context, kArrowSprite, 1.0f) * kLabelDrop * row.scale);
    const float xr = label_right(row);
    // The box's centre lies 50 left of its right end. With xr at 776 a label of 40 starts at 706
    // and ends at 746.
    text(row, label, 25, c, xr - 50.0f - text_width(row, label, 25) * 0.5f, ly, a);
    // The caption governs the whole group: without one, no bar is drawn whatever bar_fraction
    // holds.
    if (bar_caption->length() != 0) {
        // The bar is centred on the middle of the label's text height, so the two stay level when
        // the label has several lines.
        const float bh2 = h * kLineFraction, bw2 = w * 0.25f, by2 = ly + bl * 0.5f - bh2 * 0.5f;
        bar(row, cx, by2, bw2, bh2, ui_colour_of(kListTextColourAlt), a);
        // The fill covers the left part of the background bar and must follow it. bar_fraction is
        // used as it stands, so 0 to 1 keeps the fill within the bar.
        bar(row, cx, by2, bw2 * bar_fraction, bh2, ui_colour_of(kBarFillColour), a);
        text(row, bar_caption->c_str(), 25, c, cx + bw2 + i, ly, a);
    }
    return true;
}

void UiStepperItem::draw_selected_overlay(const UiItemRow& row, float offset_a, float offset_b) {
    const float xr = label_right(row);
    if (shows_arrows) {
        const float aw = sprite_w(row.context, kArrowSprite, kAtlasPixelScale) * row.scale;
        const float ah = sprite_h(row.context, kArrowSprite, kAtlasPixelScale) * row.scale;
        const float ay = std::floor(row.y + row.h - ah * kArrowDrop);
        // The arrows stand just outside the 100-wide box that draw centres the label in, so a
        // change to that width has to be made in both places.
        sprite_quad(row, kArrowSprite, 0, xr - 100.0f - aw + offset_a, ay, aw, ah, kUiDefaultColour, row.alpha);
        sprite_quad(row, kArrowSprite, kFlipMirrorX, xr + offset_b, ay, aw, ah, kUiDefaultColour, row.alpha);
    }
    // The action icon does not depend on the arrows, and a row can show either, both or neither.
    if (offers_action) {
        const float i = inset_of(row.inset);
        row.context->draw_input56_icon(row.list, std::floor(row.x + row.w - i - kEdgeGap), row.y, i, row.h, row.alpha);
    }
}

int32_t UiStepperItem::handle_input(lua_State* L, const PointerEventState* event, uint8_t* custom_pointer, bool,
                                    const UiItemRow& row) {
    const float T = track_width + kItemGap;
    // The floored expression is the one label_right starts from, so a change to the layout must be
    // made in both. For a row at x 0, 800 wide, with inset 22 and T at 210, left is 568; a pointer
    // at 673 is halfway and reports 4 for a maximum of 8.
    const float left = std::floor(row.x + row.w - inset_of(row.inset) - T - 2.0f) + 2.0f;
    return ui_track_input(L, event, custom_pointer, left, T, maximum);
}

// --- script classes

LuaBoundClass* const kUiItemKindPrerequisites[3] = {&g_ui_constants_class, &g_ui_header_kind_enum, &g_colour_rgb_class};

namespace {

template <typename T, LuaBoundClass& C>
T* kind_self(lua_State* L) {
    auto* item = static_cast<T*>(LuaBinding::to_native(L, &C.descriptor, 1, nullptr));
    // luaL_argerror does not return, so callers can use the result without a null test.
    if (!item) luaL_argerror(L, 1, "list item kind expected");
    return item;
}

template <typename Owner, UiTextPlacement Owner::*Place>
void placement_members(LuaClassBuilder& b) {
    const auto base = reinterpret_cast<size_t>(&(static_cast<Owner*>(nullptr)->*Place));
    // The flags live in a struct inside the item but are registered as fields of the item itself,
    // so each offset is the struct's place in the owner plus the flag's place in the struct.
    b.add_bool_field("centre_text", static_cast<int32_t>(base + offsetof(UiTextPlacement, centre_text)))
        .add_bool_field("half_inset", static_cast<int32_t>(base + offsetof(UiTextPlacement, half_inset)))
        .add_bool_field("align_right", static_cast<int32_t>(base + offsetof(UiTextPlacement, align_right)));
}

// UiLabelItem
int label_get_value(lua_State* L) {
    // The value is a number for scripts to keep with the row; the label's draw does not read it.
    lua_pushinteger(L, kind_self<UiLabelItem, g_ui_label_item_class>(L)->value);
    return 1;
}
int label_set_value(lua_State* L) {
    kind_self<UiLabelItem, g_ui_label_item_class>(L)->value = lua_check_int32(L, 2);
    return 0;
}
constexpr LuaProperty kLabelProperties[] = {{"value", label_get_value, label_set_value}};
void label_members(LuaClassBuilder& b) { placement_members<UiLabelItem, &UiLabelItem::place>(b); }

// UiColourSwatchItem
int swatch_get_value(lua_State* L) {
    UiColourSwatchItem* item = kind_self<UiColourSwatchItem, g_ui_colour_swatch_item_class>(L);
    return g_colour_rgb_class.descriptor.push(L, &g_colour_rgb_class.descriptor, &item->swatch);
}
int swatch_set_value(lua_State* L) {
    UiColourSwatchItem* item = kind_self<UiColourSwatchItem, g_ui_colour_swatch_item_class>(L);
    // The conversion gets the item's own swatch as its destination, so no separate assignment
    // follows.
    g_colour_rgb_class.descriptor.to_native(L, &g_colour_rgb_class.descriptor, 2, &item->swatch);
    return 0;
}
constexpr LuaProperty kSwatchProperties[] = {{"value", swatch_get_value, swatch_set_value}};
void swatch_members(LuaClassBuilder& b) {
    b.add_bool_field("flag_a", offsetof(UiColourSwatchItem, flag_a)).add_bool_field("flag_b", offsetof(UiColourSwatchItem, flag_b));
    placement_members<UiColourSwatchItem, &UiColourSwatchItem::place>(b);
}

// UiIconLabelItem:set_content{sprite = ..., prefix = ..., suffix = ...}: a missing sprite keeps
// the old one, a missing text clears it.
void read_text_key(lua_State* L, const char* key, NameHandle** slot) {
    // A missing key and one set to nil look the same to Lua, so both clear the text.
    lua_getfield(L, 2, key);
    if (lua_isnil(L, -1)) {
        // The slot goes back to a counted empty name and not to null, because draw asks for the
        // length without a null test and the destructor releases the slot.
        name_release(*slot);
        *slot = name_add_ref(g_empty_name);
    } else {
        LuaBinding::read_name_arg(L, -1, slot);
    }
    // Takes the fetched value off again so that the next key is read with a balanced stack.
    lua_pop(L, 1);
}
int icon_set_content(lua_State* L) {
    UiIconLabelItem* item = kind_self<UiIconLabelItem, g_ui_icon_label_item_class>(L);
    luaL_checktype(L, 2, LUA_TTABLE);
    lua_getfield(L, 2, "sprite");
    // lua_gettop gives the value's absolute index, which still points at it if the enum lookup
    // pushes values of its own.
    if (!lua_isnil(L, -1)) item->sprite = ui_enum_value(L, lua_gettop(L), g_ui_sprite_id_enum);
    lua_pop(L, 1);
    read_text_key(L, "prefix", &item->prefix);
    read_text_key(L, "suffix", &item->suffix);
    return 0;
}
constexpr LuaMethod kIconMethods[] = {{"set_content", icon_set_content}};
void no_members(LuaClassBuilder&) {}

// UiHeaderItem
void header_members(LuaClassBuilder& b) {
    // The 29 given to the header_kind setter equals the number of entries in kHeaderKinds, so
    // adding a kind means changing both.
    b.add_bool_field("centre", offsetof(UiHeaderItem, centre))
        .add_member("header_kind", &UiHeaderItem::header_kind, ui_set_enum_byte_member<g_ui_header_kind_enum, 29>,
                    ui_push_enum_byte_member<g_ui_header_kind_enum>);
    // The colour is a style number that draw looks up, not a colour value.
    add_style_id_field(b, "colour", offsetof(UiHeaderItem, colour));
}

// UiSliderItem and UiStepperItem: plain members, the shared names first.
template <typename T>
void number_row_members(LuaClassBuilder& b) {
    // One template serves both value rows, so each member named here has to exist in the slider
    // and the stepper alike.
    b.field("cap_value", &T::cap_value)
        .field("compare_value", &T::compare_value)
        .field("value", &T::value)
        .field("minimum", &T::minimum)
        .field("maximum", &T::maximum)
        .field("track_width", &T::track_width)
        .add_bool_field("half_inset", offsetof(T, half_inset))
        .add_bool_field("use_minimum", offsetof(T, use_minimum));
}
void slider_members(LuaClassBuilder& b) {
    number_row_members<UiSliderItem>(b);
    // The second group of names is bound to the same members as the first, so a value written
    // through bar_width is read back through track_width. Renaming a member means changing both
    // entries.
    b.add_bool_field("show_name", offsetof(UiSliderItem, show_name))
        .add_bool_field("show_value", offsetof(UiSliderItem, show_value))
        .add_bool_field("value_with_name", offsetof(UiSliderItem, value_with_name))
        .add_bool_field("centre", offsetof(UiSliderItem, centre))
        .add_bool_field("show_percent", offsetof(UiSliderItem, show_percent))
        // The option menus' names of the same members.
        .field("display_total", &UiSliderItem::cap_value)
        .field("marker", &UiSliderItem::compare_value)
        .field("bar_width", &UiSliderItem::track_width)
        .add_bool_field("show_title", offsetof(UiSliderItem, show_name))
        .add_bool_field("value_with_title", offsetof(UiSliderItem, value_with_name))
        .add_bool_field("centre_bar", offsetof(UiSliderItem, centre))
        .add_bool_field("from_minimum", offsetof(UiSliderItem, use_minimum));
}
void stepper_members(LuaClassBuilder& b) {
    number_row_members<UiStepperItem>(b);
    b.field("aux_value_a", &UiStepperItem::aux_value_a)
        .field("aux_value_b", &UiStepperItem::aux_value_b)
        .field("badge_number", &UiStepperItem::badge_number)
        .field("bar_fraction", &UiStepperItem::bar_fraction)
        .field("bar_caption", &UiStepperItem::bar_caption);
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
const LuaClassSpec kLabelSpec = ui_item_kind_spec<UiLabelItem, g_ui_label_item_class>("UiLabelItem", label_members, {}, kLabelProperties);
const LuaClassSpec kSwatchSpec =
    ui_item_kind_spec<UiColourSwatchItem, g_ui_colour_swatch_item_class>("UiColourSwatchItem", swatch_members, {}, kSwatchProperties);
const LuaClassSpec kIconLabelSpec =
    ui_item_kind_spec<UiIconLabelItem, g_ui_icon_label_item_class>("UiIconLabelItem", no_members, kIconMethods);
const LuaClassSpec kDividerSpec = ui_item_kind_spec<UiDividerItem, g_ui_divider_item_class>("UiDividerItem", no_members);
const LuaClassSpec kHeaderSpec = ui_item_kind_spec<UiHeaderItem, g_ui_header_item_class>("UiHeaderItem", header_members);
const LuaClassSpec kSliderSpec = ui_item_kind_spec<UiSliderItem, g_ui_slider_item_class>("UiSliderItem", slider_members);
const LuaClassSpec kStepperSpec = ui_item_kind_spec<UiStepperItem, g_ui_stepper_item_class>("UiStepperItem", stepper_members);
#pragma GCC diagnostic pop
LUA_REGISTER_CLASS(kLabelSpec);
LUA_REGISTER_CLASS(kSwatchSpec);
LUA_REGISTER_CLASS(kIconLabelSpec);
LUA_REGISTER_CLASS(kDividerSpec);
LUA_REGISTER_CLASS(kHeaderSpec);
LUA_REGISTER_CLASS(kSliderSpec);
LUA_REGISTER_CLASS(kStepperSpec);

// The 29 header kinds the scripts name rows by.
#define UI_HEADER_KIND(n) {"kind_" #n, n}
// The macro builds each script name from its number, so kind_7 has the value 7. The numbers must
// fit in a byte, since the header item's member is set through the byte setter.
constexpr LuaEnumValue kHeaderKinds[] = {
    UI_HEADER_KIND(0),  UI_HEADER_KIND(1),  UI_HEADER_KIND(2),  UI_HEADER_KIND(3),  UI_HEADER_KIND(4),
    UI_HEADER_KIND(5),  UI_HEADER_KIND(6),  UI_HEADER_KIND(7),  UI_HEADER_KIND(8),  UI_HEADER_KIND(9),
    UI_HEADER_KIND(10), UI_HEADER_KIND(11), UI_HEADER_KIND(12), UI_HEADER_KIND(13), UI_HEADER_KIND(14),
    UI_HEADER_KIND(15), UI_HEADER_KIND(16), UI_HEADER_KIND(17), UI_HEADER_KIND(18), UI_HEADER_KIND(19),
    UI_HEADER_KIND(20), UI_HEADER_KIND(21), UI_HEADER_KIND(22), UI_HEADER_KIND(23), UI_HEADER_KIND(24),
    UI_HEADER_KIND(25), UI_HEADER_KIND(26), UI_HEADER_KIND(27), UI_HEADER_KIND(28)};
#undef UI_HEADER_KIND
// The first entry, kind_0, is the default.
const LuaClassSpec kHeaderKindSpec{.name = "UiHeaderKind", .bound = &g_ui_header_kind_enum, .storage = kLuaStorageEnum,
                                   .alignment = 1, .enum_values = kHeaderKinds, .enum_default = &kHeaderKinds[0]};
LUA_REGISTER_CLASS(kHeaderKindSpec);

// ColourRgb(r, g, b): three bytes.
void construct_colour_rgb(lua_State* L, LuaClassDescriptor*, void* object, uintptr_t, int first) {
    // A component left out counts as 255, so ColourRgb(10) gives 10, 255, 255 and a call without
    // arguments gives white. A value that is not a number raises a Lua error.
    auto byte = [&](int k) { return static_cast<uint8_t>(luaL_optinteger(L, first + k, 255)); };
    *static_cast<ColourRgb*>(object) = {byte(0), byte(1), byte(2)};
}
void colour_rgb_members(LuaClassBuilder& b) {
    b.field("r", &ColourRgb::r).field("g", &ColourRgb::g).field("b", &ColourRgb::b);
}
const LuaClassSpec kColourRgbSpec = lua_value_class<ColourRgb>(
    {.name = "ColourRgb",
     .bound = &g_colour_rgb_class,
     .alignment = 1,
     .construct = construct_colour_rgb,
     .ctor_arg_count = 3,
     .members = colour_rgb_members});
LUA_REGISTER_CLASS(kColourRgbSpec);

}  // namespace
