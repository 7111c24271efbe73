// The attribute panel: the attribute's texts and modifier lines, the player's aspect rows and
// the script class.
#include "ui/controls/attribute_panel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "game/ai/player_ratings.h"
#include "game/ai/team_player_database.h"
#include "game/ai/team_player_database_script.h"
#include "platform/text/text_table.h"
#include "ui/core/ui_constants.h"
#include "ui/widgets/ui_widget_constants.h"
#include "vector/draw_list_2d.h"

LuaBoundClass g_ui_attribute_panel_class;
extern LuaBoundClass g_player_entry_class;  // the player record class, registered with the skill card

namespace ap = attribute_panel;

// The size of m picks the sprite: 3 gives 598, 4 gives 599, 10 gives 600. From 16 on the sign
// counts too, 602 for gains and 601 for losses. Any negative value also asks for mirroring.
int32_t attribute_arrow_sprite(int32_t m, bool* mirrored) {
    const int32_t a = m < 0 ? -m : m;
    *mirrored = m < 0;
    if (a < 4) return 598;
    if (a < 10) return 599;
    if (a < 16) return 600;
    return m > 0 ? 602 : 601;
}

namespace {
// The keyed text of a key; a key the table lacks shows as itself.
std::string keyed(const std::string& key) {
    // The lookup is made just for a key the table has; a null result or an empty handle still
    // falls back to the key.
    if (!text_find(NameArg(key.c_str()))) return key;
    NameHandle** t = text_lookup(NameArg(key.c_str()));
    return t && *t ? std::string((*t)->c_str()) : key;
}
// Formats with a single %s can be used too, since printf ignores surplus arguments. Results longer
// than 260 characters are cut.
std::string format2(const char* format, const std::string& a, const std::string& b = std::string()) {
    char buffer[261];
    std::snprintf(buffer, sizeof buffer, format, a.c_str(), b.c_str());
    return buffer;
}
// Joins stem and number into a key and looks it up: "ui_aspect_" with 3 asks for "ui_aspect_3".
std::string indexed_name(const char* stem, int32_t i) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%s%d", stem, i);
    return keyed(buffer);
}
// Rating names; ratings 13 to 21 carry the panel's name options.
std::string rating_name(int32_t r, uint8_t style, bool flag_a, bool flag_b) {
    // Rating 15 with style 2 and the first flag set asks for "ui_rating_15_2a"; rating 12 asks for
    // "ui_rating_12" whatever the options are.
    if (r < 13 || r > 21) return indexed_name("ui_rating_", r);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "ui_rating_%d_%d%s%s", r, style, flag_a ? "a" : "", flag_b ? "b" : "");
    return keyed(buffer);
}
// The caller owns the returned reference: set_player stores it in a row and clear_rows releases
// it.
NameHandle* intern(const std::string& s) { return StringPool::instance().intern(s.c_str()); }
}  // namespace

UiAttributePanel::UiAttributePanel() { init(); }

UiAttributePanel::UiAttributePanel(UiEnvironment* environment) : UiScrollList(environment, 256, 2048) { init(); }

void UiAttributePanel::init() {
    attribute.init_default();
    // Takes its own reference to the empty name, so overall_text can be read before any player is
    // set and the later release is balanced.
    overall_text = name_add_ref(g_empty_name);
    row_height = 38.0f;
    NameHandle* n = StringPool::instance().intern(ap::kNodeName);
    name_release(name);
    // The node takes over the reference from intern, so it is not released here.
    name = n;
}

UiAttributePanel::~UiAttributePanel() {
    clear_rows();
    name_release_and_clear(overall_text);
}

// Releases both texts of each filled row. Setting the count to 0 afterwards keeps draw_content
// from reading the released handles.
void UiAttributePanel::clear_rows() {
    for (int32_t i = row_count; i-- > 0;) {
        name_release_and_clear(rows[i].value_text);
        name_release_and_clear(rows[i].label);
    }
    row_count = 0;
}

void UiAttributePanel::set_attribute(uint8_t index, int32_t lvl, bool note) {
    // An index past the table falls back to entry 0. The entry is copied, so the panel does not
    // follow later changes to the table.
    attribute = g_skill_table.entries[index < SkillTable::kEntries ? index : 0];
    // Clamping keeps the level a valid index for attribute.levels in draw_content. The script
    // method rejects such levels with an error before they get here.
    level = std::clamp(lvl, 0, ap::kLevels - 1);
    show_note = note ? 1 : 0;
    // Makes sure the cached drawing is not used again with the old attribute.
    invalidate();
}

void UiAttributePanel::set_player(const PlayerEntry& p) {
    // Has to come first: the loop below overwrites the row handles without releasing them.
    clear_rows();
    // The entry carries its seven aspect ratings; the overall weighs them by the player's role.
    const float overall = rating_model::overall_rating_value(p.category_values, p.role);
    char buffer[16];
    // The text shows the clamped value with its fraction cut off, not rounded, so 79.9 reads 79.
    std::snprintf(buffer, sizeof buffer, "%d", ui_trunc_int(std::clamp(overall, 0.0f, ap::kOverallMax)));
    name_release(overall_text);
    overall_text = StringPool::instance().intern(buffer);
    for (int32_t i = 0; i < 7; ++i) {
        const float r = p.category_values[i];
        std::snprintf(buffer, sizeof buffer, "%d", ui_trunc_int(r));
        rows[i] = {intern(indexed_name("ui_aspect_", i)), StringPool::instance().intern(buffer), r * ap::kFillScale};
        // Raised once the row is complete, so the count never covers a row without its two texts.
        row_count = i + 1;
    }
}

void UiAttributePanel::draw_content(UiContext* ctx, ScissorStack* scissor, DrawBuffer* buffer) {
    if (!draw_list || !ctx) return;
    // When the cached drawing can be reused there is nothing to rebuild. Otherwise the call is
    // paired with end_cached_draw at the end.
    if (begin_cached_draw(ctx, scissor, buffer)) return;
    draw_list->clear();
    const float x = absolute_x(), y = absolute_y(), w = width(), h = height();
    const float a = world_alpha(), s = world_scale();
    const float rot = rotation + (parent ? parent->world_rotation() : 0.0f);
    // Counts lines in text that is already wrapped: one newline means two lines, and an empty
    // string still counts as one. It also sets the context's font size, which returns the line
    // height.
    const auto block_height = [&](const std::string& t, int32_t slot, float size) {
        return size == 0.0f ? 0.0f : static_cast<float>(ui_count_newlines(t.c_str()) + 1) * ctx->set_font_size(slot, size);
    };
    const auto text = [&](const std::string& t, int32_t slot, float size, float tx, float ty, Colour32 c) {
        ctx->draw_text(nullptr, draw_list, t.c_str(), slot, size, c, tx, ty, a, nullptr);
    };
    // The running top of the next block. It starts at the panel's top, so the note moves up there
    // when no attribute is shown.
    float c = y;
    // Id 0 shows no attribute; the note and the player rows are drawn all the same.
    if (attribute.id != 0) {
        // The name may fill its array without a terminating zero, so the length is bounded by the
        // array's size.
        const std::string code(attribute.name, strnlen(attribute.name, sizeof attribute.name));
        const std::string title_name = indexed_name("ui_attr_title_", attribute.class_a);
        const float ts = s * ap::kTitleSize, ss = s * ap::kSubtitleSize;
        // The formatted string is itself looked up as a key. If the table lacks it, the formatted
        // string is shown as it is.
        const std::string title = ctx->wrap_text(keyed(format2(ap::kTitleFormat, code, title_name)).c_str(), ap::kTitleFont,
                                                 ts, 2, w * ap::kTitleWrap);
        text(title, ap::kTitleFont, ts, x + ap::kInset, y + ap::kInset, ap::kTextColour);
        const std::string sub = ctx->wrap_text(
            keyed(format2(ap::kSubtitleFormat, indexed_name("ui_attr_subtitle_", attribute.class_b))).c_str(),
            ap::kTitleFont, ss, 2, w * ap::kSubtitleWrap);
        // Right-aligned: the measured width is subtracted from the right edge, with room left for
        // an arrow's width.
        text(sub, ap::kTitleFont, ss, x + ap::kInset + w - ctx->measure_text(sub.c_str(), ap::kTitleFont, ss) - ap::kArrowSize,
             y + ap::kInset, ap::kTextColour);
        const float title_h = block_height(title, ap::kTitleFont, ts);
        const std::string desc = ctx->wrap_text(keyed(format2(ap::kDescriptionFormat, code, title_name)).c_str(),
                                                ap::kRowFont, s, 1, w - ap::kArrowSize);
        text(desc, ap::kRowFont, s, x + ap::kInset, y + ap::kInset + title_h + ap::kInset, ap::kTextColour);
        // Moves past the title and the description by their wrapped heights, so longer texts push
        // the modifier lines down.
        c = y + title_h + ap::kInset + block_height(desc, ap::kRowFont, s) + ap::kLineGap;
        for (int32_t r = 0; r < SkillDefinition::kRatings; ++r) {
            const int32_t m = attribute.levels[level][r];
            // A rating the attribute does not change at this level gets no line and takes no
            // space.
            if (m == 0) continue;
            const std::string line = ctx->wrap_text(
                keyed(format2(ap::kSubtitleFormat, rating_name(r, name_style, name_flag_a, name_flag_b))).c_str(),
                ap::kRowFont, s, 2, w * ap::kCentre);
            text(line, ap::kRowFont, s, x + ap::kInset, c + ap::kInset, ap::kTextColour);
            bool mirrored = false;
            const int32_t sprite = attribute_arrow_sprite(m, &mirrored);
            ctx->draw_sprite_ex(draw_list, sprite, mirrored ? kFlipMirrorY : kFlipNone, x + w - ap::kArrowRight, c,
                                ap::kArrowSize, ap::kArrowSize, rot, ap::kTextColour, a, false, 0, 0.0f, 0);
            // A name wrapped onto two lines moves the next line and its arrow down by both.
            c += block_height(line, ap::kRowFont, s) + ap::kPad;
        }
    }
    // The note follows the last modifier line. The running top need not move on, because the
    // player rows are placed from the bottom edge.
    if (show_note) {
        const std::string note = ctx->wrap_text(keyed(ap::kNoteKey).c_str(), ap::kRowFont, s, 1, w - ap::kArrowSize);
        text(note, ap::kRowFont, s, x + ap::kInset, c + ap::kInset, ap::kNoteColour);
    }
    // One fixed sample is measured for all rows, so their texts sit at the same height whatever
    // they contain.
    const float sample = block_height(ap::kSampleText, ap::kRowFont, s);
    // The rows are stacked against the bottom edge: with seven rows the first starts seven row
    // heights above it.
    float top = y + h - static_cast<float>(row_count) * ap::kArrowSize;
    for (int32_t i = 0; i < row_count; ++i, top += ap::kArrowSize) {
        // Row and track swap the two style colours from row to row, so a track always differs from
        // the row behind it.
        const bool even = i % 2 == 0;
        ctx->fill_rect(draw_list, x, top, w, ap::kArrowSize, ui_colour_of(ui_style_colour(ctx, even ? 106 : 105)), a, 0,
                       0.0f, 0.5f, 0.5f);
        const float ly = top + ap::kInset - ap::kCentre * sample;
        text(rows[i].label->c_str(), ap::kRowFont, s, x + ap::kNameX, ly, ap::kTextColour);
        const float track_x = x + w * ap::kCentre + ap::kTrackX;
        ctx->fill_rect(draw_list, track_x, top + ap::kTrackX, w * ap::kTrackWidth, ap::kNameX,
                       ui_colour_of(ui_style_colour(ctx, even ? 105 : 106)), a, 0, 0.0f, 0.5f, 0.5f);
        // A fill of 1 ends kPad short of the track's full width.
        ctx->fill_rect(draw_list, track_x, top + 2 * ap::kTrackX, (w * ap::kTrackWidth - ap::kPad) * rows[i].fill, ap::kPad,
                       ui_colour_of(ui_style_colour(ctx, 177)), a, 0, 0.0f, 0.5f, 0.5f);
        const char* v = rows[i].value_text->c_str();
        // The measured width is subtracted so that all values end at the same distance from the
        // right edge.
        text(v, ap::kRowFont, s, x + w - ap::kNameX - ctx->measure_text(v, ap::kRowFont, s), ly, ap::kTextColour);
    }
    end_cached_draw(true, scissor, buffer);
}

// --- script class

namespace {

UiAttributePanel* panel(lua_State* L) { return lua_self<UiAttributePanel>(L, g_ui_attribute_panel_class); }

// set_attribute(index, [level], [note]): a level outside 0 to 4 is a script error.
int panel_set_attribute(lua_State* L) {
    UiAttributePanel* p = panel(L);
    const auto index = static_cast<uint8_t>(luaL_checkinteger(L, 2));
    int32_t lvl = 0;
    if (!lua_isnoneornil(L, 3)) {
        const lua_Integer v = luaL_checkinteger(L, 3);
        // Compared as a full lua_Integer before the narrowing cast, so a huge value cannot wrap
        // into the valid range.
        if (v < 0 || v >= ap::kLevels) return luaL_argerror(L, 3, "level 0 to 4 expected");
        lvl = static_cast<int32_t>(v);
    }
    // Lua counts just nil and false as false, so passing 0 turns the note on.
    const bool note = !lua_isnoneornil(L, 4) && lua_toboolean(L, 4);
    p->set_attribute(index, lvl, note);
    return 0;
}

// Stores the options that rating_name applies to ratings 13 to 21 at the next rebuild of the
// drawing. A style outside 0 to 255 is refused; missing flags read as false.
int panel_set_name_options(lua_State* L) {
    UiAttributePanel* p = panel(L);
    p->name_style = static_cast<uint8_t>(lua_check_integer(L, 2, 0, UINT8_MAX));
    p->name_flag_a = lua_toboolean(L, 3) ? 1 : 0;
    p->name_flag_b = lua_toboolean(L, 4) ? 1 : 0;
    return 0;
}

int panel_set_player(lua_State* L) {
    UiAttributePanel* p = panel(L);
    auto* entry = static_cast<PlayerEntry*>(LuaBinding::to_native(L, &g_player_entry_class.descriptor, 2, nullptr));
    if (!entry) return luaL_argerror(L, 2, "PlayerEntry expected");
    // The entry is used only during this call. The panel keeps texts and fill fractions made from
    // it, not the entry itself.
    p->set_player(*entry);
    return 0;
}

int panel_overall_text(lua_State* L) {
    // Lua makes its own copy of the string, so a later set_player may release the handle.
    lua_pushstring(L, panel(L)->overall_text->c_str());
    return 1;
}

constexpr LuaMethod kMethods[] = {{"set_attribute", panel_set_attribute},
                                  {"set_name_options", panel_set_name_options},
                                  {"set_player", panel_set_player}};
// No setter is given, so scripts can read the text but not assign it.
constexpr LuaProperty kProperties[] = {{"overall_text", panel_overall_text, nullptr}};

// panel_set_player converts its argument through this class's descriptor, so the class has to be
// registered before the panel.
LuaBoundClass* const kPrerequisites[] = {&g_player_entry_class};
const LuaClassSpec kSpec{.name = "UiAttributePanel",
                         .bound = &g_ui_attribute_panel_class,
                         .base = &g_ui_scroll_list_class,
                         .storage = kLuaStorageFrameworkRef,
                         .alignment = 16,
                         .size_of = lua_size_of<UiAttributePanel>,
                         .bound_part_offset = lua_bound_part_offset<UiAttributePanel>(),
                         .push = ui_node_push_callback,
                         .construct = ui_construct_from_environment<UiAttributePanel>,
                         .ctor_arg_count = 1,
                         .identity = LuaTypeIdentity::kFromInstance,
                         .read_identity = ui_class_identity<UiAttributePanel>,
                         .methods = kMethods,
                         .properties = kProperties,
                         .prerequisites = kPrerequisites};
LUA_REGISTER_CLASS(kSpec);

}  // namespace
