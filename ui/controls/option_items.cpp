// The choice and value rows of option menus: title fitting and placement, arrows and input icon,
// the choice row's pointer answers, and their script classes.
#include "ui/controls/option_items.h"

#include <cmath>

#include "ui/controls/card_lists.h"
#include "ui/core/ui_constants.h"
#include "ui/widgets/ui_list_item_kinds.h"
#include "ui/widgets/ui_widget_constants.h"
#include "vector/draw_list_2d.h"

LuaBoundClass g_ui_choice_item_class;
LuaBoundClass g_ui_value_item_class;

namespace oi = option_items;

namespace {
// Passed negated to the fitting call, so the sizes tried run downwards: 2.0, 1.95, 1.9 and so on
// towards kMinSize.
constexpr float kFitStep = 0.05f;

float line_height(const UiItemRow& row, int32_t slot, float size) { return row.context->set_font_size(slot, size); }

// Both arrows come from one sprite; the mirrored flag flips it for the opposite direction.
void arrow(const UiItemRow& row, bool mirrored, float x, float y, float aw, float ah) {
    row.context->draw_sprite(row.list, oi::kArrowSprite, mirrored ? kFlipMirrorX : kFlipNone, x, y, aw, ah, 0.0f,
                             oi::kArrowColour, row.alpha, 0);
}

// Anchors the icon at the middle of a box that starts at left, is box_w wide and spans the row's
// height. Both callers pass the row indent as box_w.
void icon_box(const UiOptionTextItem& item, const UiItemRow& row, float left, float box_w) {
    row.context->draw_icon_anchored(left, oi::kCentre, box_w, row.y, oi::kCentre, row.h, row.list, row.alpha, item.icon,
                                    row.scale);
}
}  // namespace

// The size written through the pointer belongs with the returned text: callers must measure and
// draw with it, not with the row's scale.
std::string option_fit_title(UiContext* ctx, const char* title, int32_t slot, float width, float start, float* size) {
    if (ctx->first_fitting_size(title, slot, width, start, oi::kMinSize, -kFitStep, size)) return title;
    *size = oi::kMinSize;
    std::string wrapped = ctx->wrap_text(title, slot, oi::kMinSize, static_cast<int32_t>(TextWrapMode::Wrap), width);
    // Finds the second line break and cuts there, so at most two lines remain: "A\nB\nC" becomes
    // "A\nB". With fewer than two breaks second is npos and the text is kept whole.
    const size_t first = wrapped.find('\n');
    const size_t second = first == std::string::npos ? first : wrapped.find('\n', first + 1);
    if (second != std::string::npos) wrapped.resize(second);
    return wrapped;
}

// value_text starts with a counted reference to the shared empty name instead of null, so
// value_mode can ask for its length at once. The destructor gives back whichever name is held by
// then.
UiOptionTextItem::UiOptionTextItem()
    : value_text(name_add_ref(g_empty_name)), icon(ui_input_code_icon(56)) {}

UiOptionTextItem::~UiOptionTextItem() { name_release_and_clear(value_text); }

void UiOptionTextItem::arrow_size(const UiItemRow& row, float* aw, float* ah) {
    const UiAtlasRect r = row.context->atlas[oi::kArrowSprite];
    *aw = (r.right - r.left) * kAtlasPixelScale * row.scale;
    *ah = (r.bottom - r.top) * kAtlasPixelScale * row.scale;
}

// --- choice

bool UiChoiceItem::draw(const UiItemRow& row, bool highlighted) {
    const float i = indent(row), it = text_indent(row);
    float size = row.scale;
    // Fitting starts at twice the row's scale, so a short title can be drawn larger than the scale
    // itself. The size that comes back is used for both measuring and drawing.
    const std::string t = option_fit_title(row.context, name->c_str(), font, (row.x + row.w) - i, 2.0f * row.scale, &size);
    const float tw = row.context->measure_text(t.c_str(), font, size);
    float tx;
    // Centring takes precedence over right alignment when both flags are set. With row.x 100,
    // row.w 400, a title 100 wide and an indent of 20, the centred title starts at 250 and the
    // right-aligned one at 380.
    if (centre_title) tx = row.x + row.w * oi::kCentre - tw * oi::kCentre;
    else if (right_title) tx = row.x + row.w - tw - i;
    else tx = row.x + it;
    row.context->draw_text(row.target, row.list, t.c_str(), font, size, text_colour(row.context, highlighted),
                           std::floor(tx), row.y + oi::kTextY, row.alpha, nullptr);
    return true;
}

// Gives the positions shared by draw_overlay and handle_input, so the arrows are pressed where
// they are drawn; change the layout here, not in one of them. In value mode both lie near the
// right edge. Otherwise the base is placed left of the title: X 300 and an arrow width of 20 give
// 300 - 8 - 40 = 252.
void UiChoiceItem::anchors(const UiItemRow& row, float* x_anchor, float* base) const {
    const float i = indent(row);
    float aw, ah;
    arrow_size(row, &aw, &ah);
    float X;
    if (value_mode()) X = row.x + row.w - i;
    else if (centre_title)
        X = std::floor(row.x + row.w * oi::kCentre -
                       row.context->measure_text(name->c_str(), oi::kMeasureFont, row.scale) * oi::kCentre);
    else X = row.x + i;
    *x_anchor = X;
    *base = value_mode() ? X + oi::kSpan : std::floor(X - oi::kArrowGap - 2.0f * aw);
}

// The two offsets shift the arrows separately and affect drawing only; handle_input tests the
// unshifted positions.
void UiChoiceItem::draw_overlay(const UiItemRow& row, float offset_a, float offset_b, bool) {
    const float i = indent(row);
    float X, B, aw, ah;
    anchors(row, &X, &B);
    arrow_size(row, &aw, &ah);
    if (shows_arrows) {
        const float ay = std::floor(row.y + row.h * oi::kCentre - ah * oi::kCentre);
        arrow(row, false, B + offset_a, ay, aw, ah);
        // The mirrored arrow starts kSpan short of the first one's right edge: base 252 and width
        // 20 put it at 266.
        arrow(row, true, B - oi::kSpan + aw + offset_b, ay, aw, ah);
    }
    // With arrows shown the icon moves to the row's left edge. Otherwise it takes the anchor in
    // value mode, or the indent-wide space just before the title.
    if (offers_action) icon_box(*this, row, shows_arrows ? row.x : (value_mode() ? X : X - i), i);
}

// Returns the number of values left on the script stack: one table for an answer, or 0 when the
// pointer is not over this row, flag2 is clear or the row offers nothing to press.
int32_t UiChoiceItem::handle_input(lua_State* L, const PointerEventState* event, uint8_t*, bool over_this,
                                   const UiItemRow& row) {
    if (!over_this || !event->flag2) return 0;
    if (shows_arrows) {
        float X, B, aw, ah;
        anchors(row, &X, &B);
        arrow_size(row, &aw, &ah);
        // R repeats the mirrored arrow's position from draw_overlay and must follow it. Only x is
        // compared, since over_this already covers the row. Each range reaches kHit beyond the
        // outer edge: with base 252 and width 20, left covers 242 to 272 and right 266 to 296.
        const float R = B - oi::kSpan + aw, px = event->x;
        const bool left = px >= B - oi::kHit && px <= B + aw;
        const bool right = px >= R && px <= R + aw + oi::kHit;
        if (left || right) {
            lua_createtable(L, 0, 10);
            lua_pushboolean(L, left);
            lua_setfield(L, -2, oi::kLeftKey);
            lua_pushboolean(L, right);
            lua_setfield(L, -2, oi::kRightKey);
            return 1;
        }
    }
    // Reached when no arrow was hit. The position is not compared with the icon's box, so a press
    // anywhere else on the row answers with the icon key.
    if (offers_action) {
        lua_createtable(L, 0, 10);
        lua_pushboolean(L, 1);
        lua_setfield(L, -2, oi::kIconKey);
        return 1;
    }
    return 0;
}

// --- value

void UiValueItem::set_value(const char* text) {
    // With flag_f set, "Hard" is stored as "< Hard >". The format is applied here and not when
    // drawing, so changing the flag later leaves the stored text as it is.
    const std::string v = flag_f ? ui_format_one(oi::kValueFormat, text) : std::string(text ? text : "");
    // The new name is obtained before the old one is released, so setting the same text again does
    // not let go of the name in between.
    NameHandle* n = StringPool::instance().intern(v.c_str());
    name_release(value_text);
    value_text = n;
}

bool UiValueItem::draw(const UiItemRow& row, bool highlighted) {
    UiContext* ctx = row.context;
    const float i = indent(row), it = text_indent(row);
    const Colour32 colour = text_colour(ctx, highlighted);
    // The title line is centred at 30% of the row's height and the value line at 70%. For row.y
    // 100, height 100 and a line height of 20, the title is drawn at 120 and the value at 160.
    const float y1 = std::floor(row.y + row.h * oi::kLabelY - line_height(row, font, row.scale) * oi::kCentre);
    const float tw = ctx->measure_text(name->c_str(), font, row.scale);
    float tx;
    if (centre_title) tx = std::floor(row.x + row.w * oi::kCentre - tw * oi::kCentre);
    else if (right_title) tx = std::floor(row.x + row.w - tw - i);
    else tx = row.x + it;
    const std::string title =
        ctx->wrap_text(name->c_str(), oi::kMeasureFont, row.scale, 1, row.w - it * oi::kWrapInset);
    // Only the first wrapped line is drawn, as the value needs the space below. Without a line
    // break cut is npos and substr returns the whole title.
    const size_t cut = title.find('\n');
    ctx->draw_text(row.target, row.list, title.substr(0, cut).c_str(), font, row.scale, colour, tx, y1, row.alpha, nullptr);
    if (!value_mode()) return true;
    float s2 = row.scale;
    // The width offered to the value is what remains to the right of the title, although it is
    // drawn on its own line. With row.x 100, row.w 400, indent 20 and a title from 120 to 220,
    // that is 480 - 230 = 250.
    const std::string v = option_fit_title(ctx, value_text->c_str(), font, (row.x + row.w) - i - (tx + tw + oi::kBarYOff),
                                           2.0f * row.scale, &s2);
    const float pw = ctx->measure_text(v.c_str(), font, s2);
    const float y2 = std::floor(row.y + row.h * oi::kValueLine - line_height(row, font, s2) * oi::kCentre);
    float vx;
    if (centre_title) vx = row.x + row.w * oi::kCentre - pw * oi::kCentre;
    else if (right_title) vx = row.x + row.w - pw - i;
    else vx = row.x + it;
    ctx->draw_text(row.target, row.list, v.c_str(), font, s2, colour, std::floor(vx), y2, row.alpha, nullptr);
    return true;
}

// The arrows start from the row's left edge, or from the centred title when there is no value. For
// X 100 and an arrow width of 20 they stand at 106 and 120, before the offsets.
void UiValueItem::draw_overlay(const UiItemRow& row, float offset_a, float offset_b, bool) {
    const float i = indent(row);
    float aw, ah;
    arrow_size(row, &aw, &ah);
    float X = row.x;
    if (!value_mode() && centre_title)
        X = std::floor(row.x + row.w * oi::kCentre -
                       row.context->measure_text(name->c_str(), oi::kMeasureFont, row.scale) * oi::kCentre);
    const float B = X + oi::kSpan;
    if (shows_arrows) {
        const float ay = std::floor(row.y + row.h * oi::kValueLine - ah * oi::kCentre);
        arrow(row, false, B + offset_a, ay, aw, ah);
        arrow(row, true, B - oi::kSpan + aw + offset_b, ay, aw, ah);
    }
    if (!offers_action) return;
    float left;
    // Arrows decide the icon's place first, so icon_right has an effect only on a row without
    // them.
    if (shows_arrows) left = row.x;
    else if (icon_right) {
        float metrics[2] = {0, 0};
        row.context->icon_metrics(metrics, icon);
        left = X + row.w - metrics[0] - i;
    } else left = value_mode() ? X : X - i;
    icon_box(*this, row, left, i);
}

// --- script classes

namespace {

// The fields are registered per concrete class because the offsets are taken from T. flag_name
// lets the same flag_f byte appear under a different script name in each class.
template <typename T>
void shared_members(LuaClassBuilder& b, const char* flag_name) {
    b.add_uint8_field("icon", offsetof(T, icon))
        .add_bool_field(flag_name, offsetof(T, flag_f))
        .add_bool_field("value_wide", offsetof(T, value_wide))
        .add_bool_field("centre_title", offsetof(T, centre_title))
        .add_bool_field("half_indent", offsetof(T, half_indent))
        .add_bool_field("half_text_indent", offsetof(T, half_text_indent))
        .add_bool_field("right_title", offsetof(T, right_title));
}
void choice_members(LuaClassBuilder& b) { shared_members<UiChoiceItem>(b, "flag_f"); }
void value_members(LuaClassBuilder& b) {
    shared_members<UiValueItem>(b, "format_value");
    b.add_bool_field("icon_right", offsetof(UiValueItem, icon_right));
}

UiValueItem* value_self(lua_State* L) {
    auto* item = static_cast<UiValueItem*>(LuaBinding::to_native(L, &g_ui_value_item_class.descriptor, 1, nullptr));
    if (!item) luaL_argerror(L, 1, "UiValueItem expected");
    return item;
}
// Returns the text as stored, with any formatting. Assigning it back while flag_f is set wraps it
// a second time.
int get_value(lua_State* L) {
    lua_pushstring(L, value_self(L)->value_text->c_str());
    return 1;
}
int set_value(lua_State* L) {
    UiValueItem* item = value_self(L);
    item->set_value(luaL_checkstring(L, 2));
    return 0;
}
constexpr LuaProperty kValueProperties[] = {{"value", get_value, set_value}};

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
const LuaClassSpec kChoiceSpec = ui_item_kind_spec<UiChoiceItem, g_ui_choice_item_class>("UiChoiceItem", choice_members);
const LuaClassSpec kValueSpec =
    ui_item_kind_spec<UiValueItem, g_ui_value_item_class>("UiValueItem", value_members, {}, kValueProperties);
#pragma GCC diagnostic pop
LUA_REGISTER_CLASS(kChoiceSpec);
LUA_REGISTER_CLASS(kValueSpec);

}  // namespace
