// The option row's painting, its arrow hit boxes and its script class.
#include "ui/widgets/ui_option_item.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "platform/text/text_table.h"
#include "ui/core/ui_constants.h"
#include "ui/widgets/ui_list_item_kinds.h"
#include "ui/widgets/ui_scroll_list.h"
#include "ui/widgets/ui_widget_constants.h"

LuaBoundClass g_ui_option_item_class;

namespace {

constexpr float c = kUiCentring;

float sprite_w(const UiContext* ctx, int32_t sprite) { return (ctx->atlas[sprite].right - ctx->atlas[sprite].left) * kAtlasPixelScale; }
float sprite_h(const UiContext* ctx, int32_t sprite) { return (ctx->atlas[sprite].bottom - ctx->atlas[sprite].top) * kAtlasPixelScale; }

// The keyed text of option rows, copied: the table's answer lives only until its next lookup.
std::string keyed_text() {
    NameHandle** found = text_lookup(NameArg(kOptionKeyedText));
    return found && *found ? std::string((*found)->c_str(), (*found)->length()) : std::string(kOptionKeyedText);
}

float margin_of(const UiOptionItem& item, const UiItemRow& row) { return item.half_margin ? row.inset * c : row.inset; }

// The text shortened with the clipping wrap when wider than `room`.
std::string fitted(UiContext* ctx, const char* text, int32_t font, float size, float room, float cut_width) {
    if (ctx->measure_text(text, font, size) <= room) return text;
    return ctx->wrap_text(text, font, size, 3, cut_width);
}

}  // namespace

UiOptionItem::UiOptionItem()
    : alt_text(name_add_ref(g_empty_name)),
      input_icon(ui_input_code_icon(56)),
      value_(name_add_ref(g_empty_name)) {}

UiOptionItem::~UiOptionItem() {
    name_release(alt_text);
    name_release(value_);
}

void UiOptionItem::set_value(const char* text) {
    NameHandle* next;
    if (format_value) {
        char buffer[kOptionValueBuffer];
        std::snprintf(buffer, sizeof buffer, kOptionValueFormat, text);
        next = StringPool::instance().intern(buffer);
    } else {
        next = StringPool::instance().intern(text);
    }
    if (next == value_) {
        name_release(next);
        return;
    }
    name_release(value_);
    value_ = next;
}

bool UiOptionItem::value_shown() const { return !(hide_value || (value_ == g_empty_name && !show_empty_value)); }

float UiOptionItem::value_share(const UiItemRow& row, float size, float max_share) const {
    const std::string sizing = spare_flag ? keyed_text() : value_shown() ? value_->c_str() : alt_text->c_str();
    const float l = sizing.empty() ? min_value_width * c : row.context->measure_text(sizing.c_str(), font, size);
    if (!(row.w > 0.0f)) return kOptionMinShare;
    return std::clamp(std::max(l + value_padding, min_value_width) / row.w, kOptionMinShare, max_share);
}

bool UiOptionItem::draw(const UiItemRow& row, bool highlighted) {
    UiContext* ctx = row.context;
    const float s = row.scale * text_scale, u = margin_of(*this, row);
    const float alpha = dimmed ? row.alpha * c : row.alpha;
    const Colour32 colour = text_colour(ctx, highlighted);
    const float ty = std::floor(row.y + (row.h - ctx->set_font_size(font, s)) * c);
    const float r = value_share(row, s, kOptionMaxShare);
    const float value_w = r * row.w, label_column = (1.0f - r) * row.w;
    if (show_label) {
        const float room = row.w - (offers_action ? 32.0f * row.scale : 0.0f);
        const std::string label = fitted(ctx, name->c_str(), font, s, room, room - u - truncate_margin);
        const float lw = ctx->measure_text(label.c_str(), font, s);
        float x;
        if (alignment == kOptionAlignCentre) x = std::floor(row.x + (row.w - lw) * c);
        else if (alignment == kOptionAlignRight) x = row.x + row.w - lw - u;
        else x = row.x + (half_left_margin ? u * c : u);
        ctx->draw_text(row.target, row.list, label.c_str(), font, s, colour, x, ty, alpha, nullptr);
    }
    if (value_shown()) {
        const std::string v = fitted(ctx, value_->c_str(), font, s, label_column, label_column - u);
        const float vw = ctx->measure_text(v.c_str(), font, s);
        const float x = row.x + label_column + u + (value_w - 2.0f * u - vw) * c;
        ctx->draw_text(row.target, row.list, v.c_str(), font, s, colour, x, ty, alpha, nullptr);
    }
    return true;
}

void UiOptionItem::draw_overlay(const UiItemRow& row, float offset_a, float offset_b, bool highlighted) {
    UiContext* ctx = row.context;
    const float s = row.scale * text_scale, u = margin_of(*this, row);
    const float alpha = dimmed ? row.alpha * c : row.alpha;
    const float r = value_share(row, s, kOptionSelectorMaxShare), value_w = r * row.w;
    float x0 = row.x + (1.0f - r) * row.w;
    if (!value_shown() && alignment == kOptionAlignCentre)
        x0 = std::floor(row.x + (row.w - ctx->measure_text(name->c_str(), kOptionMeasureFont, s)) * c);
    const Colour32 arrow = ui_colour_of(highlighted ? kOptionArrowColour : kOptionArrowColourDim);
    if (shows_arrows) {
        const int32_t sprite = icon_arrows ? kOptionIconArrowSprite : kOptionArrowSprite;
        const float scale = icon_arrows ? 1.0f : row.scale;
        const float aw = sprite_w(ctx, sprite) * scale, ah = sprite_h(ctx, sprite) * scale;
        float left, right;
        if (icon_arrows) {
            left = row.x + arrow_offset;
            right = row.x + row.w - arrow_offset - aw;
        } else {
            left = x0 + aw;
            right = x0 + value_w - u * c - aw;
            if (highlighted) {
                left += offset_a;
                right += offset_b;
            }
        }
        const float ay = std::floor(row.y + (row.h - ah) * c);
        ctx->draw_sprite(row.list, sprite, kFlipMirrorX, left, ay, aw, ah, 0.0f, arrow, alpha, 0);
        ctx->draw_sprite(row.list, sprite, kFlipNone, right, ay, aw, ah, 0.0f, arrow, alpha, 0);
    }
    const Colour32 colour = text_colour(ctx, highlighted);
    const float ty = std::floor(row.y + (row.h - ctx->set_font_size(font, s)) * c);
    std::string shown;
    if (spare_flag) {
        const float kw = sprite_w(ctx, kOptionKeyedSprite) * row.scale, kh = sprite_h(ctx, kOptionKeyedSprite) * row.scale;
        ctx->draw_sprite(row.list, kOptionKeyedSprite, kFlipMirrorX, row.x + row.w - u * c - kw,
                         std::floor(row.y + (row.h - kh) * c), kw, kh, 0.0f, arrow, alpha, 0);
        shown = keyed_text();
    } else if (alt_text != g_empty_name) {
        shown = alt_text->c_str();
    }
    if (!shown.empty()) {
        const float l = ctx->measure_text(shown.c_str(), font, s);
        ctx->draw_text(row.target, row.list, shown.c_str(), font, s, colour, x0 + u + (value_w - 2.0f * u - l) * c, ty, alpha,
                       nullptr);
    }
}

void UiOptionItem::draw_selected_overlay(const UiItemRow& row, float, float) {
    if (!offers_action) return;
    const float u = margin_of(*this, row), side = 32.0f * row.scale;
    // The icon's right edge at the row's right end less the margin, centred on the row.
    row.context->draw_icon_anchored(row.x + row.w - u - side * c, 0.0f, 0.0f, row.y, row.h, c, row.list, row.alpha,
                                    input_icon, row.scale);
}

int32_t UiOptionItem::handle_input(lua_State* L, const PointerEventState* event, uint8_t*, bool over_this,
                                   const UiItemRow& row) {
    if (!over_this || !event->flag2) return 0;
    const float u = margin_of(*this, row), fs = row.scale;
    const bool at_end = show_empty_value || value_ != g_empty_name;
    float h;
    if (at_end) h = row.x + row.w - u;
    else if (alignment == kOptionAlignCentre)
        h = std::floor(row.x + (row.w - row.context->measure_text(name->c_str(), kOptionMeasureFont, fs * text_scale)) * c);
    else h = row.x + u;
    if (shows_arrows) {
        const float o = sprite_w(row.context, kOptionHitArrowSprite) * fs, t = kOptionArrowTolerance;
        const float r = at_end ? h + kOptionArrowOffset : std::floor(h - kOptionLabelArrowOffset - 2.0f * o);
        const float right0 = r - kOptionArrowOffset + o;
        const bool in_left = event->x >= r - t && event->x <= r + o;
        const bool in_right = event->x >= right0 && event->x <= right0 + o + t;
        if (in_left || in_right) {
            lua_createtable(L, 0, 10);
            lua_pushboolean(L, in_left);
            lua_setfield(L, -2, "left_pressed");
            lua_pushboolean(L, in_right);
            lua_setfield(L, -2, "right_pressed");
            return 1;
        }
    }
    if (!offers_action) return 0;
    lua_createtable(L, 0, 10);
    lua_pushboolean(L, 1);
    lua_setfield(L, -2, "icon_pressed");
    return 1;
}

// --- script class

namespace {

UiOptionItem* option_self(lua_State* L) {
    auto* item = static_cast<UiOptionItem*>(LuaBinding::to_native(L, &g_ui_option_item_class.descriptor, 1, nullptr));
    if (!item) luaL_argerror(L, 1, "UiOptionItem expected");
    return item;
}

int get_value_text(lua_State* L) {
    NameHandle* v = option_self(L)->value();
    lua_pushlstring(L, v->c_str(), v->length());
    return 1;
}
int set_value_text(lua_State* L) {
    UiOptionItem* item = option_self(L);
    item->set_value(luaL_checkstring(L, 2));
    return 0;
}
int get_alignment(lua_State* L) {
    lua_pushinteger(L, option_self(L)->alignment);
    return 1;
}
int set_alignment(lua_State* L) {
    UiOptionItem* item = option_self(L);
    item->alignment = lua_check_int32(L, 2);
    return 0;
}
// align_left / align_centre / align_right: reading tells whether the alignment is theirs, writing
// stores it whatever the value written.
template <int32_t A>
int get_align(lua_State* L) {
    lua_pushboolean(L, option_self(L)->alignment == A);
    return 1;
}
template <int32_t A>
int set_align(lua_State* L) {
    option_self(L)->alignment = A;
    return 0;
}
constexpr LuaProperty kOptionProperties[] = {
    {"value_text", get_value_text, set_value_text},
    {"alignment", get_alignment, set_alignment},
    {"align_left", get_align<kOptionAlignLeft>, set_align<kOptionAlignLeft>},
    {"align_centre", get_align<kOptionAlignCentre>, set_align<kOptionAlignCentre>},
    {"align_right", get_align<kOptionAlignRight>, set_align<kOptionAlignRight>}};

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
void option_members(LuaClassBuilder& b) {
    b.field("alt_text", &UiOptionItem::alt_text)
        .field("text_scale", &UiOptionItem::text_scale)
        .field("arrow_offset", &UiOptionItem::arrow_offset)
        .add_member("value_align", &UiOptionItem::value_align, ui_set_enum_int_member<g_text_align_enum, 5>,
                    ui_push_enum_int_member<g_text_align_enum>)
        .field("input_icon", &UiOptionItem::input_icon)
        .add_bool_field("format_value", offsetof(UiOptionItem, format_value))
        .add_bool_field("show_empty_value", offsetof(UiOptionItem, show_empty_value))
        .add_bool_field("hide_value", offsetof(UiOptionItem, hide_value))
        .add_bool_field("half_margin", offsetof(UiOptionItem, half_margin))
        .add_bool_field("half_left_margin", offsetof(UiOptionItem, half_left_margin))
        .add_bool_field("show_label", offsetof(UiOptionItem, show_label))
        .add_bool_field("icon_arrows", offsetof(UiOptionItem, icon_arrows))
        .add_bool_field("option_flag_a", offsetof(UiOptionItem, option_flag_a))
        .add_bool_field("option_flag_b", offsetof(UiOptionItem, option_flag_b));
}
const LuaClassSpec kOptionItemSpec =
    ui_item_kind_spec<UiOptionItem, g_ui_option_item_class>("UiOptionItem", option_members, {}, kOptionProperties);
#pragma GCC diagnostic pop
LUA_REGISTER_CLASS(kOptionItemSpec);

}  // namespace
