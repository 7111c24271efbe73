// The stat rows panel's pages, levels, drawing and script classes, with UiIntQuad and the
// UiStyleKinds table.
#include "ui/controls/ui_stat_rows_panel.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "game/ai/team_player_database.h"
#include "platform/text/text_table.h"
#include "script/binding/named_resource_service.h"
#include "ui/core/ui_constants.h"
#include "ui/core/ui_context.h"
#include "ui/widgets/ui_scroll_list.h"
#include "ui/widgets/ui_widget_constants.h"
#include "vector/draw_list_2d.h"

// Turns a player's statistics into rows on three pages and draws one page at a time.
// build_from_stats takes the printed number from the caller's array but the bar from the record,
// using the level functions to find how far the value is into its current level. draw_rows then
// works from the stored rows and the placement, page and clip fields set beforehand. Rows own
// references to their names, which last until the destructor.
LuaBoundClass g_ui_stat_rows_panel_class;
LuaBoundClass g_ui_int_quad_class;

// Ids run without gaps to 22, then by twos to 30, and this order is the row order within each
// page. An initialiser shorter than the table size would be padded with zeros and show statistic 0
// again. Ids must stay below 39 to index the record.
const uint8_t kStatRowIds[kStatRowTableSize] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13,
                                                14, 15, 16, 17, 18, 19, 20, 21, 22, 24, 26, 28, 30};

namespace {

constexpr float kBarScale = 1.0f;  // the bar of a whole level
constexpr const char* kPositiveFormat = "%d";
constexpr const char* kNoValueFormat = "-";
constexpr float kTextSize = 1.0f;
constexpr float kLabelOffset = 24.0f;
constexpr float kLabelLineFactor = 0.8f;
constexpr float kTrackLeft = 0.45f, kTrackWidth = 0.35f, kTrackHeight = 6.0f, kTrackTop = 12.0f, kFillInset = 1.0f;
constexpr Colour32 kTrackColour{40, 40, 40, 255};
constexpr int32_t kNoStyle = kUiStyleCount;

Colour32 style_colour(const UiContext* ctx, int32_t id) { return ui_colour_of(ui_style_colour(ctx, id)); }

// The label key of a statistic: its own wording, another for kind-5 players, and a third for
// players whose first attribute byte exceeds the second.
NameHandle* label_text(int32_t s, uint8_t a, uint8_t b, bool kind5) {
    // The two suffixes combine: statistic 5 for a kind-5 player with a above b gives
    // STAT_ROW_5_K5_HI. Even the longest int needs only 27 bytes with the terminator.
    char key[48];
    std::snprintf(key, sizeof key, "STAT_ROW_%d%s%s", s, kind5 ? "_K5" : "", a > b ? "_HI" : "");
    // The lookup can give no entry or an entry with no name; both fall back to the empty name.
    // Either way a reference is added, which the row takes over.
    NameHandle** text = text_lookup(NameArg(key));
    return name_add_ref(text && *text ? *text : g_empty_name);
}

}  // namespace

// Statistic 3 needs 13 for its first level, 23 for the second and 33 for the third.
float stat_row_threshold(int32_t level, int32_t s) { return static_cast<float>(10 * (level + 1) + s); }

int32_t stat_row_level(float v, int32_t s) {
    float sum = 0.0f;
    for (int32_t k = 0; k < kStatRowLevels; ++k) {
        // For statistic 0 the running sums are 10, 30, 60 and so on up to 1200. A value of 25 is
        // level 1, while exactly 30 is already level 2 because the sum must exceed the value.
        sum += stat_row_threshold(k, s);
        if (sum > v) return k;
    }
    return kStatRowLevels;
}

UiStatRowsPanel::~UiStatRowsPanel() {
    for (int32_t p = kStatRowPages - 1; p >= 0; --p)
        for (auto it = pages[p].rbegin(); it != pages[p].rend(); ++it) {
            // StatRow has no destructor, so emptying the vectors alone would not give these
            // references back.
            name_release(it->label);
            name_release(it->value);
        }
    own_tweens.clear();
    named_resource_release(image);
    delete owned_object;
}

void UiStatRowsPanel::update(float dt) {
    // The count is read before the update, so the step in which the last tween ends still causes a
    // redraw.
    if (tweens.count() > 0) {
        tweens.update(dt);
        invalidate();
    }
    update_children(dt);
    own_tweens.update(dt);
}

void UiStatRowsPanel::dispose() {
    invalidate();
    own_tweens.clear();
    named_resource_release(image);
    // Cleared, like owned_object below, so that the destructor does not release the same object a
    // second time. The rows are left alone here.
    image = nullptr;
    delete owned_object;
    owned_object = nullptr;
    UiNode::dispose();
}

void UiStatRowsPanel::apply_style(UiEnvironment* environment) {
    mode = 2;
    // A borrowed pointer: neither dispose nor the destructor releases it.
    style_source = environment ? environment->find(kStatRowStyleSourceName) : nullptr;
}

void UiStatRowsPanel::add_row(const StatRow& row) {
    StatRow copy = row;
    // The copy shares its name handles with the caller's row, so the panel takes its own
    // references and the caller keeps the ones it had.
    name_add_ref(copy.label);
    name_add_ref(copy.value);
    pages[0].push_back(copy);
}

bool UiStatRowsPanel::build_from_stats(const TeamPlayerDatabase& source, const StatRowsRecord& record,
                                       const float* values, size_t count) {
    const PlayerEntry* player = source.find_player(record.player_id);
    // Tested before any row is built, so an unknown player leaves the pages as they were.
    if (!player) return false;
    const bool kind5 = player->kind == 5;
    const uint8_t a = player->detail_pair[0], b = player->detail_pair[1];
    for (const uint8_t s : kStatRowIds) {
        StatRow row{label_text(s, a, b, kind5), nullptr, 0.0f, 0.0f, 0, 0};
        const size_t at = static_cast<size_t>(kStatRowValueBase + s);
        // A null or short array counts as 0 for the missing statistic. Statistic 4, for instance,
        // needs count to be at least 268.
        const float raw = values && at < count ? values[at] : 0.0f;
        // Truncation drops the fraction, so 0.9 becomes 0 and is shown as a dash, as are negative
        // numbers.
        const int32_t n = static_cast<int32_t>(raw);
        char text[32];
        std::snprintf(text, sizeof text, n > 0 ? kPositiveFormat : kNoValueFormat, n);
        // No reference is added here although the destructor releases the name once: the handle
        // from intern serves as the row's reference.
        row.value = StringPool::instance().intern(text);
        const float v = record.values[kStatRowRecordBase + s];
        const int32_t k = stat_row_level(v, s);
        // At level 15 there is no further threshold to measure against, so both bar values keep
        // their initial 0.
        if (k < kStatRowLevels) {
            float lo = 0.0f;
            for (int32_t j = 0; j < k; ++j) lo += stat_row_threshold(j, s);
            const float f = kBarScale / stat_row_threshold(k, s);
            // Progress within the level. For statistic 0 and v = 25, k is 1, lo is 10 and the
            // threshold is 20, so the bar is 15 / 20 = 0.75.
            row.bar = f * (v - lo);
            // The same progress, limited by the printed number: with n = 8 the example above gives
            // 8 / 20 = 0.4.
            row.bar_capped = f * std::min(v - lo, static_cast<float>(n));
        }
        // The plain copy carries both references into the vector; the local row releases nothing
        // when it goes out of scope.
        pages[stat_row_page(s)].push_back(row);
    }
    return true;
}

void UiStatRowsPanel::draw_rows(DrawBuffer* buffer, ScissorStack* scissor, UiContext* ctx, float x, float y,
                                float width) {
    if (!draw_list || !ctx) return;
    draw_list->clear();
    // Tested after the clear, so a bad page index leaves an empty list instead of the previous
    // page's drawing.
    if (page_index < 0 || page_index >= kStatRowPages) return;
    if (mode != 1) {
        draw_list->clip_enabled = 1;
        for (int32_t k = 0; k < 4; ++k) draw_list->clip[k] = ui_trunc_int(clip_rect[k]);
    }
    const float a = world_alpha();
    const float w = width - kStatRowMargin;
    const Colour32 text_colour = style_colour(ctx, kStatRowTextStyle);
    float top = y;
    int32_t i = 0;
    for (const StatRow& r : pages[page_index]) {
        // Backgrounds use row_left and row_width, while the texts and bar use x and width. The row
        // counter also advances for rows without a background, so the striping of later rows does
        // not shift.
        if (!r.no_background)
            ctx->fill_rect(draw_list, row_left, top, row_width, kStatRowHeight,
                           style_colour(ctx, i % 2 == 0 ? kStatRowStyleEven : kStatRowStyleOdd), a, 0, 0.0f, 0.5f, 0.5f);
        const char* label = r.label ? r.label->c_str() : "";
        const char* value = r.value ? r.value->c_str() : "";
        const int32_t slot = r.bold ? kStatRowBoldFont : kStatRowFont;
        const float lines = static_cast<float>(std::count(label, label + std::strlen(label), '\n') + 1);
        // Extra lines push the text upward. If the font size comes back as 20, one line starts 8
        // below the row top and two lines start 8 above it.
        const float label_top = top + kLabelOffset - lines * ctx->set_font_size(slot, kTextSize) * kLabelLineFactor;
        ctx->draw_text(nullptr, draw_list, label, slot, kTextSize, text_colour, x, label_top, a, scissor);
        if (!hide_bars) {
            // With a width of 412, w is 400: the track starts at x + 180 and is 140 wide. The fill
            // is inset by 1 on each side, so a bar of 0.5 is 69 wide and 4 high.
            const float tx = x + w * kTrackLeft, tw = w * kTrackWidth, ty = top + kTrackTop;
            ctx->fill_rect(draw_list, tx, ty, tw, kTrackHeight, kTrackColour, a, 0, 0.0f, 0.5f, 0.5f);
            ctx->fill_rect(draw_list, tx + kFillInset, ty + kFillInset, (tw - 2.0f * kFillInset) * r.bar,
                           kTrackHeight - 2.0f * kFillInset, style_colour(ctx, kStatRowBarStyle), a, 0, 0.0f, 0.5f, 0.5f);
        }
        // Measured in the same font the value is drawn with, even on bold rows, so its right edge
        // falls 12 short of the given width.
        const float vw = ctx->measure_text(value, kStatRowFont, kTextSize);
        ctx->draw_text(nullptr, draw_list, value, kStatRowFont, kTextSize, text_colour, x + w - vw, label_top, a, scissor);
        top += kStatRowHeight;
        ++i;
    }
    draw_list->flush("UiStatRowsPanel", scissor, buffer);
}

int32_t ui_kind_style(int32_t table, int32_t kind) {
    // The variant style table's column each kind table reads.
    static constexpr int32_t kColumns[5] = {2, 1, 0, 3, 4};
    // The bounds test protects the column array from a bad table number.
    if (table < 0 || table >= 5) return kNoStyle;
    // Table 0 with kind -3 asks for column 2, kind 0.
    return ui_variant_style_id(kColumns[table], kind < 0 ? 0 : kind);
}

// --- script classes

namespace {

const LuaClassSpec kPanelSpec{.name = "UiStatRowsPanel",
                              .bound = &g_ui_stat_rows_panel_class,
                              .base = &g_ui_node_class,
                              .storage = kLuaStorageFrameworkRef,
                              .alignment = 8,
                              .size_of = lua_size_of<UiStatRowsPanel>,
                              .bound_part_offset = lua_bound_part_offset<UiStatRowsPanel>(),
                              .push = ui_node_push_callback,
                              .identity = LuaTypeIdentity::kFromInstance,
                              .read_identity = ui_class_identity<UiStatRowsPanel>};
LUA_REGISTER_CLASS(kPanelSpec);

void quad_members(LuaClassBuilder& b) {
    b.field("value1", &UiIntQuad::value1)
        .field("value2", &UiIntQuad::value2)
        .field("value3", &UiIntQuad::value3)
        .field("value4", &UiIntQuad::value4);
}
const LuaClassSpec kQuadSpec{.name = "UiIntQuad",
                             .bound = &g_ui_int_quad_class,
                             .storage = kLuaStorageObject,
                             .alignment = 4,
                             .size_of = lua_size_of<UiIntQuad>,
                             .construct = lua_construct_default<UiIntQuad>,
                             .destruct = lua_destruct<UiIntQuad>,
                             .members = quad_members};
LUA_REGISTER_CLASS(kQuadSpec);

int kinds_zero(lua_State* L) {
    // The result is discarded: the answer is 0 whatever environment is passed.
    LuaBinding::to_native(L, &g_ui_environment_class.descriptor, 1, nullptr);
    lua_pushinteger(L, 0);
    return 1;
}
// The table number is a template argument because a Lua function entry carries no extra data; each
// instantiation is a separate function for one table.
template <int32_t Table>
int kinds_style(lua_State* L) {
    const int32_t kind = lua_check_int32(L, 1);
    return LuaBinding::push_enum_value(L, &g_ui_style_id_enum.descriptor, ui_kind_style(Table, kind));
}
constexpr LuaMethod kKindFunctions[] = {{"zero", kinds_zero},
                                        {"kind_style_a", kinds_style<0>},
                                        {"kind_style_b", kinds_style<1>},
                                        {"kind_style_c", kinds_style<2>},
                                        {"kind_style_d", kinds_style<3>},
                                        {"kind_style_e", kinds_style<4>}};
LuaBoundClass* const kKindPrerequisites[] = {&g_ui_style_id_enum, &g_ui_environment_class};
// A module of free functions with no instances, hence no bound class.
const LuaClassSpec kKindsSpec{.name = "UiStyleKinds",
                              .bound = nullptr,
                              .module = "UiStyleKinds",
                              .module_functions = kKindFunctions,
                              .prerequisites = kKindPrerequisites};
LUA_REGISTER_CLASS(kKindsSpec);

}  // namespace
