// The statistics overview: its columns, verdict bands, level bar, drawing and script class.
#include "ui/elements/ui_stats_overview.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/text/text_table.h"
#include "script/binding/named_resource_service.h"
#include "ui/core/ui_constants.h"
#include "ui/widgets/ui_item_list.h"
#include "ui/widgets/ui_widget_constants.h"
#include "vector/draw_list_2d.h"

// Shows a statistics record as two columns of labelled rows, with a level bar as a further child.
// set_stats and set_level do not update children in place: they drop the old ones and build new
// ones, holding a reference to each in a member until drop, dispose or the destructor gives it
// back. Row texts are looked up by key as counted handles, which the helpers release once the row
// is added. draw_content draws the bar, the headings and the rows itself, and the script functions
// at the end check their arguments before calling these methods.
LuaBoundClass g_ui_stats_overview_class;

namespace {

constexpr const char* kLevelBarTextureName = "interface/stats/level_bar_texture";
constexpr const char* kLevelLabelKey = "LEVEL";
constexpr const char* kLeftHeadingKey = "STATS_OVERVIEW_HEADING_MAIN";
constexpr const char* kRightHeadingKey = "STATS_OVERVIEW_HEADING_SIDE";
// Ordered from best to worst to match stats_verdict_band: band n uses entry n - 1.
constexpr const char* kVerdictKeys[7] = {"STATS_VERDICT_EXCELLENT", "STATS_VERDICT_SOLID",    "STATS_VERDICT_GOOD",
                                         "STATS_VERDICT_FAIR",      "STATS_VERDICT_POOR",     "STATS_VERDICT_HOPELESS",
                                         "STATS_VERDICT_WOEFUL"};
// set_stats picks these by index, and entry 1 labels the score in both columns. Reordering them
// changes which label stands beside which number.
constexpr const char* kRowKeys[7] = {"STATS_ROW_A", "STATS_ROW_B", "STATS_ROW_C", "STATS_ROW_D",
                                     "STATS_ROW_E", "STATS_ROW_F", "STATS_ROW_G"};
constexpr const char* kSectionHeadingKeys[2] = {"STATS_SECTION_ONE", "STATS_SECTION_TWO"};
constexpr const char* kVerdictRowKey = "STATS_VERDICT";

// The keyed text of a key (the key itself when the table lacks it), one reference owned.
NameHandle* keyed(const NameArg& key) {
    // A null result falls back to the shared empty name. In both cases a reference is added, so
    // the caller has to release what it gets.
    NameHandle** text = text_lookup(key);
    return name_add_ref(text ? *text : g_empty_name);
}

// A 64-byte key field read up to its first zero or its end.
NameHandle* keyed_field(const char (&field)[64]) {
    // A key that fills all 64 bytes has no terminator, so the length is bounded and the copy
    // supplies the zero that c_str needs.
    const std::string key(field, strnlen(field, sizeof field));
    return keyed(NameArg(key.c_str()));
}

NameHandle* number_text(float value, const char* format) {
    // Large enough for any finite float in the formats used here: the largest has 39 digits, and
    // with sign, point and two decimals that makes 43 characters.
    char text[64];
    std::snprintf(text, sizeof text, format, static_cast<double>(value));
    return StringPool::instance().intern(text);
}

// Adds a row and gives back the references the row was built with.
void add(UiStatRowsPanel* column, NameHandle* label, NameHandle* value, float bar, uint8_t bold, uint8_t no_background) {
    // Callers must pass references they own, since both are released below. That is why blank
    // cells are given as name_add_ref(g_empty_name) and not as the bare global.
    column->add_row({label, value, bar, bar, bold, no_background});
    name_release(label);
    name_release(value);
}

// The number passes through float, which holds whole numbers exactly up to 16777216.
void add_number(UiStatRowsPanel* column, const char* key, int32_t value) {
    const float v = static_cast<float>(value);
    add(column, keyed(key), number_text(v, "%.0f"), v, 0, 0);
}

// Detaches the child before disposing of it, and gives up the caller's own reference last, so the
// object is still held while the first two steps run. Only the variable passed in is set to null.
void drop(UiNode* parent, UiNode*& child) {
    if (!child) return;
    parent->remove_child(child);
    child->dispose();
    child->release();
    child = nullptr;
}

}  // namespace

// The first matching test wins, so the tests must stay in falling order. A score of 200 is band 2,
// 0 is band 4, -150 is band 5 and -400 is band 6. The last limit is inclusive: -800 is still band
// 6, and -801 is band 7.
int32_t stats_verdict_band(int32_t s) {
    if (s > 200) return 1;
    if (s > 100) return 2;
    if (s > 0) return 3;
    if (s > -150) return 4;
    if (s > -400) return 5;
    if (s >= -800) return 6;
    return 7;
}

// --- level bar

UiLevelBar::UiLevelBar(UiEnvironment* environment, int32_t lvl, float left, float whole)
    : UiNode(environment, 128, 1024), level(lvl), remaining(left), span(whole) {
    own_tweens.init();
    // At the top level both labels show the same number. Elsewhere the sum is made in 64 bits and
    // capped, so a level of INT32_MAX does not overflow.
    next_level = lvl == kLevelMax ? kLevelMax : static_cast<int32_t>(std::min<int64_t>(int64_t{lvl} + 1, INT32_MAX));
    auto* service = environment ? static_cast<NamedResourceService*>(environment->find(kEnvTextureService)) : nullptr;
    if (service) texture = service->acquire(kLevelBarTextureName);
}

UiLevelBar::~UiLevelBar() {
    own_tweens.clear();
    named_resource_release(texture);
}

// Running node tweens invalidate the drawing, while own_tweens advances last and does not.
void UiLevelBar::update(float dt) {
    if (tweens.count() > 0) {
        tweens.update(dt);
        invalidate();
    }
    update_children(dt);
    own_tweens.update(dt);
}

void UiLevelBar::dispose() {
    own_tweens.clear();
    named_resource_release(texture);
    // Cleared so that the destructor, which releases the texture too, does not give the same
    // reference back twice.
    texture = nullptr;
    UiNode::dispose();
}

// The share of the span already covered: 250 remaining of 1000 gives 0.75. A zero, negative or NaN
// span gives 0, more remaining than the span also gives 0, and a negative remainder gives 1.
float UiLevelBar::fill_fraction() const {
    if (!(span > 0.0f)) return 0.0f;
    const float f = 1.0f - remaining / span;
    return f > 0.0f ? std::min(f, 1.0f) : 0.0f;
}

// Draws into the bar's own list and flushes it at once, at a place the caller supplies. The list
// is rebuilt on each call.
void UiLevelBar::draw_bar(UiContext* ctx, ScissorStack* scissor, DrawBuffer* buffer, float x, float y, float w, float h) {
    if (!draw_list) return;
    draw_list->clear();
    NameHandle* label = keyed(kLevelLabelKey);
    char left[96], right[96];
    std::snprintf(left, sizeof left, "%s %d", label->c_str(), level);
    std::snprintf(right, sizeof right, "%s %d", label->c_str(), next_level);
    // Released only after both texts are formatted, since c_str reads from the handle.
    name_release(label);
    ctx->set_font_size(kLevelBarFont, 1.0f);
    const float bw = w * kLevelBarWidthRatio;
    const float bx = x + w / 2 - bw / 2;
    // Midpoint of the area below the text band, less the centre offset. The texts add that offset
    // back, so they are centred on the same midpoint.
    const float by = y + kLevelBarTextBand + (h - kLevelBarTextBand) / 2 - kLevelBarCentreOffset;
    ctx->fill_rect(draw_list, bx, by, bw, kLevelBarThickness, ui_colour_word(kLevelBarBackColour), 0.75f, 0, 0.0f, 0.5f,
                   0.5f);
    Colour32 fill{};
    const float filled = bw * fill_fraction();
    // An empty bar or a style without a tint leaves just the background.
    if (filled > 0.0f && ui_widget_tint(*ctx, kLevelFillStyle, kUiDefaultColour, &fill))
        ctx->fill_rect(draw_list, bx, by, filled, kLevelBarThickness, fill, 1.0f, 0, 0.0f, 0.5f, 0.5f);
    const float line = ctx->set_font_size(kLevelTextFont, 1.0f);
    const float ty = by + kLevelBarCentreOffset - line * 0.5f;  // the texts hold no line feed
    Colour32 text{};
    if (ui_widget_tint(*ctx, kLevelTextStyle, kUiDefaultColour, &text)) {
        ctx->draw_text(nullptr, draw_list, left, kLevelTextFont, 1.0f, text, x, ty, 1.0f, nullptr);
        // The right text is measured so that it can end exactly at x + w.
        const float rw = ctx->measure_text(right, kLevelTextFont, 1.0f);
        ctx->draw_text(nullptr, draw_list, right, kLevelTextFont, 1.0f, text, x + w - rw, ty, 1.0f, nullptr);
    }
    draw_list->flush("UiLevelBar", scissor, buffer);
}

// --- overview

UiStatsOverview::~UiStatsOverview() {
    for (UiNode* n : {static_cast<UiNode*>(level_bar), static_cast<UiNode*>(left_column),
                      static_cast<UiNode*>(right_column)})
        if (n) n->release();
}

void UiStatsOverview::dispose() {
    // The base class goes first, while the references in the three members are still held.
    // Clearing the members afterwards keeps the destructor from releasing them again.
    UiNode::dispose();
    for (UiNode* n : {static_cast<UiNode*>(level_bar), static_cast<UiNode*>(left_column),
                      static_cast<UiNode*>(right_column)})
        if (n) n->release();
    level_bar = nullptr;
    left_column = right_column = nullptr;
}

// The new column is attached before it is returned, because set_stats reads its width, position
// and height straight away. The reference from its creation passes to the member the caller stores
// it in.
UiStatRowsPanel* UiStatsOverview::make_column(UiEnvironment* env, float row_x, float row_width, float x) {
    auto* column = new UiStatRowsPanel(env);
    column->apply_style(env);
    column->row_left = row_x;
    column->row_width = row_width;
    column->set_width(1.0f, 0.0f);
    column->set_height(kStatsColumnHeightRatio, kStatsHeightOffset);
    column->set_x(0.0f, x);
    column->set_y(kStatsColumnTopRatio, kStatsTopOffset);
    column->hide_bars = 1;
    add_child(column);
    return column;
}

void UiStatsOverview::set_stats(UiEnvironment* env, const StatsOverviewRecord& r) {
    // drop takes a reference to a UiNode pointer, so it gets copies and clears those. The members
    // still hold the old addresses until they are assigned below, and must not be read before
    // that.
    UiNode* old[2] = {left_column, right_column};
    drop(this, old[0]);
    drop(this, old[1]);
    left_column = make_column(env, left_row_x, left_row_width, 0.0f);
    // The right column starts where the left one ends plus the gap, so the left one has to be
    // built first.
    const float w = left_column->width();
    right_column = make_column(env, right_row_x, right_row_width, w + kStatsColumnGap);
    const float y = left_column->absolute_y(), h = left_column->height() + kStatsClipMargin;
    const float left_clip[4] = {left_row_x, y, left_row_width, h};
    std::copy(left_clip, left_clip + 4, left_column->clip_rect);
    const float right_clip[4] = {w + kStatsColumnGap + left_row_x, y, left_row_width, h};
    std::copy(right_clip, right_clip + 4, right_column->clip_rect);
    // Returning here, after the rebuild, means that an invalid record empties both columns while
    // their headings are still drawn.
    if (!r.valid) return;

    add_number(left_column, kRowKeys[0], r.count_a);
    add_number(left_column, kRowKeys[1], r.score);
    add_number(left_column, kRowKeys[2], r.count_c);
    // Two counts share this row.
    add_number(left_column, kRowKeys[3], r.count_b + r.count_d);
    add_number(left_column, kRowKeys[4], r.count_e);
    add(left_column, keyed(kRowKeys[5]), number_text(r.ratio, "%.2f"), r.ratio, 0, 0);
    add_number(left_column, kRowKeys[6], r.count_f);

    add_number(right_column, kRowKeys[1], r.score);
    // Section headings are bold rows with an empty value, each followed by the row it introduces.
    add(right_column, keyed(kSectionHeadingKeys[0]), name_add_ref(g_empty_name), 0.0f, 1, 0);
    const float first = static_cast<float>(r.first_section_count), second = static_cast<float>(r.second_section_count);
    add(right_column, keyed_field(r.first_section_key), number_text(first, "%.0f"), first, 0, 0);
    add(right_column, keyed(kSectionHeadingKeys[1]), name_add_ref(g_empty_name), 0.0f, 1, 0);
    add(right_column, keyed_field(r.second_section_key), number_text(second, "%.0f"), second, 0, 0);
    // Two blank rows without a background set the verdict apart from the sections.
    add(right_column, name_add_ref(g_empty_name), name_add_ref(g_empty_name), 0.0f, 0, 1);
    add(right_column, name_add_ref(g_empty_name), name_add_ref(g_empty_name), 0.0f, 0, 1);
    // A score of 150 is band 2, which takes entry 1, STATS_VERDICT_SOLID.
    add(right_column, keyed(kVerdictRowKey), keyed(kVerdictKeys[stats_verdict_band(r.score) - 1]), 0.0f, 1, 1);
}

void UiStatsOverview::set_level(UiEnvironment* env, int32_t level, float remaining, float span) {
    // As in set_stats, drop clears a copy, and the member is replaced on the line after it.
    UiNode* old = level_bar;
    drop(this, old);
    level_bar = new UiLevelBar(env, level, remaining, span);
    level_bar->set_width(1.0f, 0.0f);
    level_bar->set_height(kLevelBarHeightRatio, kStatsHeightOffset);
    level_bar->set_x(0.0f, 0.0f);
    level_bar->set_y(kLevelBarTopRatio, kStatsTopOffset);
    add_child(level_bar);
}

// Just stores the numbers. Columns that already exist keep the layout they were built with, so
// call this before set_stats.
void UiStatsOverview::set_column_layout(float left_x, float left_width, float right_x, float right_width) {
    left_row_x = left_x;
    left_row_width = left_width;
    right_row_x = right_x;
    right_row_width = right_width;
}

// The list is rebuilt on every call, without asking whether the cache is valid. The headings
// collect in draw_list and reach the buffer at the final flush, after the level bar has flushed
// its own.
void UiStatsOverview::draw_content(UiContext* ctx, ScissorStack* scissor, DrawBuffer* buffer) {
    if (!draw_list) return;
    draw_list->clear();
    const float s = world_scale();
    if (level_bar)
        level_bar->draw_bar(ctx, scissor, buffer, level_bar->absolute_x(), level_bar->absolute_y(), level_bar->width(),
                            level_bar->height());
    const std::pair<UiStatRowsPanel*, const char*> columns[] = {{left_column, kLeftHeadingKey},
                                                                {right_column, kRightHeadingKey}};
    for (const auto& [column, key] : columns) {
        if (!column) continue;
        const float x = column->absolute_x(), y = column->absolute_y(), cw = column->width();
        NameHandle* heading = keyed(key);
        // At scale 0 the measurement is skipped and the rows start at the column's top; otherwise
        // they start below the heading.
        const float hh = s == 0.0f ? 0.0f : ctx->text_block_height(heading->c_str(), kStatsHeadingFont, s);
        ctx->draw_text(nullptr, draw_list, heading->c_str(), kStatsHeadingFont, s, ui_colour_word(kListTextColourAlt), x, y,
                       1.0f, nullptr);
        name_release(heading);
        column->draw_rows(buffer, scissor, ctx, x, y + hh, cw);
    }
    cache_valid = 1;
    cache_valid_b = 1;
    draw_list->flush("UiStatsOverview", scissor, buffer);
}

// --- script class

namespace {

UiStatsOverview& overview_self(lua_State* L) {
    auto* o = lua_self<UiStatsOverview>(L, g_ui_stats_overview_class);
    // luaL_argerror does not return, so the dereference below is not reached with a null pointer.
    if (!o) luaL_argerror(L, 1, "UiStatsOverview expected");
    return *o;
}

UiEnvironment* env_arg(lua_State* L, int arg) {
    auto* env = static_cast<UiEnvironment*>(LuaBinding::to_native(L, &g_ui_environment_class.descriptor, arg, nullptr));
    if (!env) luaL_argerror(L, arg, "ServiceEnvironment expected");
    return env;
}

// A statistics record given as a table of its field names; absent fields read as 0 or empty.
StatsOverviewRecord record_arg(lua_State* L, int arg) {
    // arg has to be a positive stack index: the getfield calls push values, and a negative index
    // would then point elsewhere.
    luaL_checktype(L, arg, LUA_TTABLE);
    StatsOverviewRecord r{};
    auto text = [&](const char* name, char (&out)[64]) {
        lua_getfield(L, arg, name);
        size_t n = 0;
        // lua_isstring also accepts numbers, which are converted on the stack and leave the
        // table's field as it was. The bytes are copied before the pop, while the string is still
        // on the stack.
        const char* s = lua_isstring(L, -1) ? lua_tolstring(L, -1, &n) : nullptr;
        if (s) std::memcpy(out, s, std::min(n, sizeof out));  // a full-length key keeps no terminator
        lua_pop(L, 1);
    };
    auto integer = [&](const char* name) {
        lua_getfield(L, arg, name);
        const int32_t v = lua_field_int32(L, -1, arg, name);
        lua_pop(L, 1);
        return v;
    };
    text("second_section_key", r.second_section_key);
    text("first_section_key", r.first_section_key);
    lua_getfield(L, arg, "ratio");
    r.ratio = static_cast<float>(lua_tonumber(L, -1));
    lua_pop(L, 1);
    r.count_a = integer("count_a");
    r.score = integer("score");
    r.count_b = integer("count_b");
    r.count_c = integer("count_c");
    r.count_d = integer("count_d");
    r.count_e = integer("count_e");
    r.count_f = integer("count_f");
    r.first_section_count = integer("first_section_count");
    r.second_section_count = integer("second_section_count");
    lua_getfield(L, arg, "valid");
    // Lua counts 0 as true, so a record is invalid only when this field is absent, nil or false.
    r.valid = lua_toboolean(L, -1) ? 1 : 0;
    lua_pop(L, 1);
    return r;
}

int overview_set_stats(lua_State* L) {
    UiStatsOverview& o = overview_self(L);
    UiEnvironment* env = env_arg(L, 2);
    // The whole record is read before the overview is touched, so a bad argument raises its error
    // with the old columns still in place.
    const StatsOverviewRecord r = record_arg(L, 3);
    o.set_stats(env, r);
    return 0;
}

int overview_set_level(lua_State* L) {
    UiStatsOverview& o = overview_self(L);
    UiEnvironment* env = env_arg(L, 2);
    const auto level = lua_check_int32(L, 3);
    // The remaining and span arguments must be whole numbers; a fractional value raises an
    // argument error.
    const auto remaining = static_cast<float>(luaL_checkinteger(L, 4));
    const auto span = static_cast<float>(luaL_checkinteger(L, 5));
    o.set_level(env, level, remaining, span);
    return 0;
}

int overview_set_column_layout(lua_State* L) {
    UiStatsOverview& o = overview_self(L);
    float v[4];
    // Arguments 2 to 5 are left x, left width, right x and right width, in that order.
    for (int k = 0; k < 4; ++k) v[k] = static_cast<float>(luaL_checknumber(L, 2 + k));
    o.set_column_layout(v[0], v[1], v[2], v[3]);
    return 0;
}

constexpr LuaMethod kOverviewMethods[] = {{"set_stats", overview_set_stats},
                                          {"set_level", overview_set_level},
                                          {"set_column_layout", overview_set_column_layout}};

LuaBoundClass* const kOverviewPrerequisites[] = {&g_ui_constants_class};

// Scripts construct the overview from an environment alone; the bar and the columns come with the
// first set_level and set_stats calls.
const LuaClassSpec kOverviewSpec{.name = "UiStatsOverview",
                                 .bound = &g_ui_stats_overview_class,
                                 .base = &g_ui_node_class,
                                 .storage = kLuaStorageFrameworkRef,
                                 .alignment = 8,
                                 .size_of = lua_size_of<UiStatsOverview>,
                                 .bound_part_offset = lua_bound_part_offset<UiStatsOverview>(),
                                 .push = ui_node_push_callback,
                                 .construct = ui_construct_from_environment<UiStatsOverview>,
                                 .ctor_arg_count = 1,
                                 .identity = LuaTypeIdentity::kFromInstance,
                                 .read_identity = ui_class_identity<UiStatsOverview>,
                                 .methods = kOverviewMethods,
                                 .prerequisites = kOverviewPrerequisites};
LUA_REGISTER_CLASS(kOverviewSpec);

}  // namespace
