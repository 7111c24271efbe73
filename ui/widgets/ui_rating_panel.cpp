// The rating panel's values (from a player record or a script table), its drawing and its script
// class.
#include "ui/widgets/ui_rating_panel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "game/data/defs/player_rating_values.h"
#include "platform/text/text_table.h"
#include "script/binding/named_resource_service.h"
#include "ui/widgets/ui_widget_constants.h"
#include "vector/draw_list_2d.h"

// Stores three row ratings and an overall rating with its fraction, and turns them into a cached
// 2D draw list. The values come in through set_from_record or set_from_table, both bound as script
// methods, and both finish with invalidate. draw_content then lays the columns out from the right
// edge leftwards, records text, sprite and ring into draw_list and marks the cache valid. Later
// draws flush that same list until the cache is dropped or the atlas changes.
LuaBoundClass g_ui_rating_panel_class;
// The player record's class (set_from_record takes one).
extern LuaBoundClass g_player_record_class;

namespace {

// A keyed text, copied: the table's answer lives only until its next lookup.
std::string keyed(const char* key) {
    NameHandle** found = text_lookup(NameArg(key));
    // A key without a text yields the key itself, so callers get a printable string and need no
    // null test.
    return found && *found ? std::string((*found)->c_str(), (*found)->length()) : std::string(key);
}

// An empty text counts as one line and a text with one newline as two; draw_content multiplies
// this by the line height to centre texts vertically.
int32_t lines_of(const std::string& t) { return 1 + static_cast<int32_t>(std::count(t.begin(), t.end(), '\n')); }

}  // namespace

// The arc covers what is left up to the next whole rating: fraction 0 gives -360, 25 gives (25 -
// 100) * -3.6 = 270 and so -270, 75 gives -90. The result stays at -1 or below, and -1 is also the
// answer for 100, anything above it and negative input.
float ui_rating_sweep(int32_t fraction) {
    const float f = static_cast<float>(fraction);
    float v;
    if (f > kRatingFractionScale) v = 0.0f;
    else if (f < 0.0f) v = kRatingSweepNegative;
    else v = (f - kRatingFractionScale) * kRatingSweepFactor;
    return -std::max(v, 1.0f);
}

UiRatingPanel::UiRatingPanel(UiEnvironment* environment) : UiScrollList(environment, 256, 2048) {
    row_height = kRatingPanelRowHeight;
    NameHandle* n = StringPool::instance().intern(kRatingPanelNodeName);
    // The base constructor may have left a name here; it is released before the pointer is
    // overwritten, because the node keeps a single name.
    name_release(name);
    name = n;
    auto* service = environment ? static_cast<NamedResourceService*>(environment->find(kEnvTextureService)) : nullptr;
    // Without an environment or a texture service, resource stays null and the panel is still
    // constructed.
    if (service) resource = service->acquire(kRatingPanelResource);
}

UiRatingPanel::~UiRatingPanel() { named_resource_release(resource); }

void UiRatingPanel::dispose() {
    UiNode::dispose();
    named_resource_release(resource);
    // The destructor releases resource as well, so the pointer is cleared to keep a disposed panel
    // from giving the same handle back twice.
    resource = nullptr;
}

// Truncates toward zero: 87.25 is stored as 87 and 25, and -3.5 as -3 and -50, a fraction for
// which ui_rating_sweep returns -1. It does not invalidate, so a direct caller must do that for
// the change to be drawn.
void UiRatingPanel::set_overall(float value) {
    const float whole = std::trunc(value);
    overall = static_cast<int32_t>(whole);
    overall_fraction = static_cast<int32_t>(std::trunc((value - whole) * kRatingFractionScale));
}

void UiRatingPanel::set_from_record(const PlayerRecord& record) {
    const PlayerRatingValues values = player_rating_values(record);
    // Decimals are dropped, not rounded: 71.9 is stored as 71. Only the overall rating keeps its
    // fraction.
    for (int32_t k = 0; k < 3; ++k) rating[k] = static_cast<int32_t>(std::trunc(values.aggregates[k]));
    // A kind outside the weight table weighs nothing: the overall rating is then 0.
    set_overall(values.overall);
    invalidate();
}

void UiRatingPanel::set_from_table(lua_State* L, int index) {
    // The slots must stay in the order of kRatingTableFields. overall_fraction is not among them,
    // so the ring keeps the fraction of the last set_overall.
    int32_t* slots[4] = {&rating[0], &rating[1], &rating[2], &overall};
    int32_t read[4];
    bool present[4];
    // Every field is checked before any is stored, so a bad table changes nothing.
    for (int32_t i = 0; i < 4; ++i) {
        lua_getfield(L, index, kRatingTableFields[i]);
        present[i] = !lua_isnil(L, -1);
        if (present[i]) {
            // lua_isnumber also accepts a string that converts to a number. luaL_error does not
            // return, which ends the call before the storing loop.
            if (!lua_isnumber(L, -1)) luaL_error(L, "rating field '%s' is not a number", kRatingTableFields[i]);
            read[i] = lua_to_int32(L, -1, kRatingTableFields[i]);
        }
        // Removes the value pushed by lua_getfield, nil included, so a negative index still names
        // the same table on the next turn.
        lua_pop(L, 1);
    }
    // read[i] is uninitialised for a nil field, so present[i] has to be tested first.
    for (int32_t i = 0; i < 4; ++i)
        if (present[i]) *slots[i] = read[i];
    invalidate();
}

void UiRatingPanel::draw_content(UiContext* ctx, ScissorStack* scissor, DrawBuffer* buffer) {
    if (!draw_list) return;
    // The list holds sizes and texture coordinates taken from the atlas, so an atlas change forces
    // a rebuild even when the panel's own values are unchanged.
    if (is_cache_valid() && !ctx->atlas_changed) {
        apply_highlight_alpha();
        draw_list->flush(scissor, buffer);
        return;
    }
    const float c = kUiCentring;
    const float X = absolute_x(), Y = std::floor(absolute_y()), W = width(), H = height();
    const float A = world_alpha(), S = world_scale(), ts = S * text_scale, r = row_height;
    draw_list->clear();
    highlight_element = -1;
    // The scroll offset o goes into the row positions and into the sprite's centre, so the rows,
    // the overall rating and the caption move together.
    const float o = update_scroll(Y, H, r);
    const float y0 = std::floor(r * c - ctx->set_font_size(kRatingPanelFont, S) * c);
    // The sprite keeps its aspect ratio at a height of the box side.
    const UiAtlasRect& box = ctx->atlas[kRatingPanelSprite];
    const float nw = (box.right - box.left) * kAtlasPixelScale, nh = (box.bottom - box.top) * kAtlasPixelScale;
    const float b = r * kRatingBoxFactor;
    // With a row height of 38 the box side b is 76; a 120 x 60 sprite is then scaled by 76 / 60 to
    // 152 x 76. A sprite without height gets scale 0 instead of a division by zero.
    const float fit = nh > 0.0f ? b / nh : 0.0f;
    const float sh = nh * fit * kRatingSpriteFactor, sw = nw * fit * kRatingSpriteFactor;
    const std::string caption = keyed(kRatingCaptionKey);
    const float cw = ctx->measure_text(caption.c_str(), kRatingPanelFont, S);
    const float ch = S != 0.0f ? static_cast<float>(lines_of(caption)) * ctx->set_font_size(kRatingPanelFont, S) : 0.0f;
    // Right edge of the value column, found by taking caption, sprite and gaps off the panel's
    // right edge. For W = 600, sw = 76 and cw = 100 it is X + 404, and the row numbers end 8
    // further left, at X + 396.
    const float vr = X + W - sw - kRatingColumnGap - cw - kRatingCaptionGap;
    const Colour32 row_colour = ui_colour_of(ui_style_colour(ctx, 110));
    const std::string suffix = keyed(kRatingRowSuffixKey);
    for (int32_t i = 0; i < 3; ++i) {
        const float y = o + y0 + static_cast<float>(i) * r;
        char label[512];
        // The strings returned by keyed live until the end of this statement, so both pointers
        // hold during the call. A label too long for the buffer is cut, still terminated.
        std::snprintf(label, sizeof label, kRatingRowFormat, keyed(kRatingRowKeys[i]).c_str(), suffix.c_str());
        ctx->draw_text(nullptr, draw_list, label, kRatingPanelFont, ts, row_colour, X, y, A, scissor);
        char value[32];
        if (revealed) std::snprintf(value, sizeof value, "%d", rating[i]);
        else std::snprintf(value, sizeof value, "%s", kRatingPlaceholder);
        const float vw = ctx->measure_text(value, kRatingPanelFont, S);
        ctx->draw_text(nullptr, draw_list, value, kRatingPanelFont, ts, row_colour, vr - vw - kRatingValueGap, y, A, scissor);
    }
    // The hidden text comes from the text table and may have several lines, which is why bh below
    // counts them.
    const std::string big = revealed ? std::to_string(overall) : keyed(kRatingHiddenKey);
    const float bx = vr + kRatingColumnGap + sw * c, by = o + b * c;
    const Colour32 text_colour = ui_colour_of(kRatingTextColour);
    const float bw = ctx->measure_text(big.c_str(), kRatingPanelOverallFont, ts);
    const float bh = ts != 0.0f ? static_cast<float>(lines_of(big)) * ctx->set_font_size(kRatingPanelOverallFont, ts) : 0.0f;
    ctx->draw_text(nullptr, draw_list, big.c_str(), kRatingPanelOverallFont, ts, text_colour, bx - bw * c, by - bh * c, A,
                   scissor);
    ctx->draw_sprite(draw_list, kRatingPanelSprite, kFlipNone, bx - sw * c, by - sh * c, sw, sh, 0.0f, text_colour, A, 0);
    drawn_sweep = ui_rating_sweep(overall_fraction);
    const UiAtlasRect& ring = ctx->atlas[kRatingPanelRingSprite];
    draw_list->add_arc(ctx->atlas_texture ? ctx->atlas_texture->texture_resource() : nullptr, bx, by,
                       sw * kRatingRingFactor + kRatingRingOffset, sh * kRatingRingFactor + kRatingRingOffset, 0.0f,
                       drawn_sweep, UvRect{ring.left, ring.top, ring.right, ring.bottom},
                       ui_colour_of(ui_style_colour(ctx, 464)), A, 0);
    ctx->draw_text(nullptr, draw_list, caption.c_str(), kRatingPanelFont, ts, row_colour, bx + sw * c + kRatingColumnGap,
                   by - ch * c, A, scissor);
    // Set once everything is recorded, so the next draw can take the short path at the top.
    cache_valid = 1;
    draw_list->flush(scissor, buffer);
}

namespace {

UiRatingPanel* panel_self(lua_State* L) {
    auto* p = static_cast<UiRatingPanel*>(LuaBinding::to_native(L, &g_ui_rating_panel_class.descriptor, 1, nullptr));
    // luaL_argerror raises and does not return, so callers can use the result without a null test.
    if (!p) luaL_argerror(L, 1, "UiRatingPanel expected");
    return p;
}

int panel_set_from_table(lua_State* L) {
    UiRatingPanel* p = panel_self(L);
    // Anything but a table is rejected here, before set_from_table indexes it.
    luaL_checktype(L, 2, LUA_TTABLE);
    p->set_from_table(L, 2);
    return 0;
}
int panel_set_from_record(lua_State* L) {
    UiRatingPanel* p = panel_self(L);
    const auto* record =
        static_cast<const PlayerRecord*>(LuaBinding::to_native(L, &g_player_record_class.descriptor, 2, nullptr));
    if (!record) luaL_argerror(L, 2, "PlayerRecord expected");
    p->set_from_record(*record);
    return 0;
}
constexpr LuaMethod kPanelMethods[] = {{"set_from_record", panel_set_from_record},
                                       {"set_from_table", panel_set_from_table}};

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
void panel_members(LuaClassBuilder& b) {
    b.field("text_scale", &UiRatingPanel::text_scale).add_bool_field("revealed", offsetof(UiRatingPanel, revealed));
}
#pragma GCC diagnostic pop

const LuaClassSpec kRatingPanelSpec{.name = "UiRatingPanel",
                                    .bound = &g_ui_rating_panel_class,
                                    .base = &g_ui_scroll_list_class,
                                    .storage = kLuaStorageFrameworkRef,
                                    .alignment = 8,
                                    .size_of = lua_size_of<UiRatingPanel>,
                                    .bound_part_offset = lua_bound_part_offset<UiRatingPanel>(),
                                    .push = ui_node_push_callback,
                                    .construct = ui_construct_from_environment<UiRatingPanel>,
                                    .ctor_arg_count = 1,
                                    .identity = LuaTypeIdentity::kFromInstance,
                                    .read_identity = ui_class_identity<UiRatingPanel>,
                                    .methods = kPanelMethods,
                                    .members = panel_members};
LUA_REGISTER_CLASS(kRatingPanelSpec);

}  // namespace
