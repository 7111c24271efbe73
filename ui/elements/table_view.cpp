// The table view's rows, cells from script tables, the sort, the selection reads and the squad
// statistics.
#include "ui/elements/table_view.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "game/ai/career_database.h"
#include "game/ai/team_player_database.h"
#include "game/records/documents/team_record.h"
#include "script/binding/lua_class.h"
#include "script/binding/named_resource_service.h"
#include "ui/elements/team_display.h"
#include "ui/elements/team_grid.h"

namespace {

// A name for the row's slots from the string at the stack index (checked).
Name checked_name(lua_State* L, int index, const char* key) {
    // The type test is strict: lua_tolstring would also accept a number and convert it in place,
    // so a number given as text is refused here first.
    if (lua_type(L, index) != LUA_TSTRING) luaL_error(L, "table cell key '%s': string expected", key);
    size_t length = 0;
    const char* text = lua_tolstring(L, index, &length);
    return Name(text, static_cast<uint32_t>(length));
}
int32_t checked_int(lua_State* L, int index, const char* key) {
    // A numeric string such as "12" is refused as well, since lua_type reports it as a string.
    if (lua_type(L, index) != LUA_TNUMBER) luaL_error(L, "table key '%s': integer expected", key);
    return lua_to_int32(L, index, key);
}
float checked_float(lua_State* L, int index, const char* key) {
    if (lua_type(L, index) != LUA_TNUMBER) luaL_error(L, "table key '%s': number expected", key);
    return static_cast<float>(lua_tonumber(L, index));
}
bool checked_bool(lua_State* L, int index, const char* key) {
    if (lua_type(L, index) != LUA_TBOOLEAN) luaL_error(L, "table key '%s': boolean expected", key);
    return lua_toboolean(L, index) != 0;
}
// lua_objlen ignores metamethods, and for an array with nil holes it may give any border, so a
// script array has to be dense to be read whole.
int32_t array_length(lua_State* L, int index) { return static_cast<int32_t>(lua_objlen(L, index)); }

std::vector<Name> checked_names(lua_State* L, int index, const char* key) {
    if (lua_type(L, index) != LUA_TTABLE) luaL_error(L, "table cell key '%s': array of strings expected", key);
    std::vector<Name> out;
    const int32_t n = array_length(L, index);
    // Lua arrays start at 1. A nil met before the reported length fails the string check and
    // raises the error instead of being skipped.
    for (int32_t i = 1; i <= n; ++i) {
        lua_rawgeti(L, index, i);
        out.push_back(checked_name(L, lua_gettop(L), key));
        lua_pop(L, 1);
    }
    return out;
}
std::vector<int32_t> checked_ints(lua_State* L, int index, const char* key, int32_t limit) {
    if (lua_type(L, index) != LUA_TTABLE) luaL_error(L, "table key '%s': array of integers expected", key);
    std::vector<int32_t> out;
    // Entries past `limit` are neither read nor type-checked; a limit of INT32_MAX takes the whole
    // array.
    const int32_t n = std::min(array_length(L, index), limit);
    for (int32_t i = 1; i <= n; ++i) {
        lua_rawgeti(L, index, i);
        out.push_back(checked_int(L, lua_gettop(L), key));
        lua_pop(L, 1);
    }
    return out;
}

// Pushes t[key] of the table at `table`; false (and nothing left on the stack) when absent or nil.
bool get_key(lua_State* L, int table, const char* key) {
    // On true the value stays on top of the stack and the caller must pop it. Each caller here
    // does so before the next key, which keeps the stack level.
    lua_getfield(L, table, key);
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        return false;
    }
    return true;
}

Name decimal_name(int32_t value) {
    // The longest int32, -2147483648, takes 11 characters and a terminator, so 16 bytes hold every
    // value and n is the full length.
    char text[16];
    const int n = std::snprintf(text, sizeof text, "%d", value);
    return Name(text, static_cast<uint32_t>(n));
}

// Plain ASCII arithmetic, so the order doesn't depend on the locale; bytes outside A-Z, UTF-8
// sequences included, pass through unchanged.
inline char fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Character order with A-Z folded to a-z; a text that ends first is smaller. Null is empty.
int folded_compare(const Name& a, const Name& b) {
    const char* x = a.c_str();
    const char* y = b.c_str();
    for (;; ++x, ++y) {
        // Compared as unsigned, so bytes from 0x80 up sort after ASCII where char is signed too.
        // "Ab" against "abc" matches twice, then 0 meets 'c' and gives -1.
        const unsigned char cx = static_cast<unsigned char>(fold(*x));
        const unsigned char cy = static_cast<unsigned char>(fold(*y));
        if (cx != cy) return cx < cy ? -1 : 1;
        if (cx == 0) return 0;
    }
}

}  // namespace

// The pulse is given the address of this view's own frame_level, which is declared before
// frame_pulse and so is initialised first.
UiTableView::UiTableView() : frame_pulse(&frame_level, kFramePulseRise, kFramePulseHold) {}

UiTableView::UiTableView(UiEnvironment* environment)
    : UiListView(environment, 2048, 2048), frame_pulse(&frame_level, kFramePulseRise, kFramePulseHold) {
    // Starting at 0.2 rather than 0 makes the first text cycle end after about 2.8 seconds instead
    // of kCyclePeriod's 3.
    cycle_timer = 0.2f;
    // Without an environment the renderer stays null, and request_team_images then records null
    // images.
    if (environment) renderer = static_cast<BadgeRenderer*>(environment->find(kEnvBadgeRenderer));
}

// Does not rely on dispose having run: release_images empties the cache as it releases, so a
// second pass finds nothing to release twice.
UiTableView::~UiTableView() {
    release_images();
    name_release_and_clear(title_);
}

void UiTableView::release_images() {
    for (UiTableImage& i : image_cache) named_resource_release(i.image);
    image_cache.clear();
}

// The title's reference is kept here and given up in the destructor.
void UiTableView::dispose() {
    release_images();
    UiListView::dispose();
}

// Null means either that the id was not cached or that its rendering gave nothing. The cache keeps
// its reference, so the handle is lent to the caller until release_images runs.
NamedResourceHandle* UiTableView::team_image(int32_t id) const {
    for (const UiTableImage& i : image_cache)
        if (i.id == id) return i.image;
    return nullptr;
}

void UiTableView::request_team_images(const TeamPlayerDatabase* teams, const TeamIdList& ids, VectorScene* scene) {
    for (int32_t k = 0; k < ids.used(); ++k) {
        const int32_t id = ids.ids[k];
        // Checked against the growing cache, so an id listed twice is rendered once.
        const bool cached = std::any_of(image_cache.begin(), image_cache.end(), [&](const UiTableImage& i) { return i.id == id; });
        if (cached || id == 0) continue;
        const TeamRecord* team = find_team_by_id(teams, id);
        // An unknown team leaves no cache entry, so a later request looks it up again.
        if (!team) continue;
        NamedResourceHandle* image =
            renderer ? renderer->render_badge(team_badge(*team), scene, kTeamImageTargetName, kTeamImageWidth,
                                              kTeamImageHeight)
                     : nullptr;
        // A null result is cached too, which stops the same team from being tried on each request;
        // release_images clears the entry and allows a new attempt.
        image_cache.push_back({image, id});
    }
}

// The pointer reaches into `rows`, so adding, sorting or clearing rows makes it stale.
UiTableRow* UiTableView::row_at(int32_t index) {
    return index >= 0 && index < static_cast<int32_t>(rows.size()) ? &rows[static_cast<size_t>(index)] : nullptr;
}
const UiTableRow* UiTableView::row_at(int32_t index) const {
    return index >= 0 && index < static_cast<int32_t>(rows.size()) ? &rows[static_cast<size_t>(index)] : nullptr;
}
// With a title, item 3 is rows[2], and item 0 becomes index -1, which row_at turns into null.
// Without one the two indices agree.
const UiTableRow* UiTableView::selected_data_row() const { return row_at(has_title() ? selected - 1 : selected); }

// A bad row, a bad column and an unset text all give the shared empty name, so callers need no
// separate case for them.
NameHandle* UiTableView::cell_text(int32_t row, int32_t column_id) {
    const UiTableRow* r = row_at(row);
    if (!r || column_id < 0 || column_id >= kTableCells) return g_empty_name;
    NameHandle* text = r->cell_text[static_cast<size_t>(column_id)].get();
    return text ? text : g_empty_name;
}

bool UiTableView::cell_icon_a(int32_t row, int32_t column_id) {
    const UiTableRow* r = row_at(row);
    if (!r) return false;
    // Column 14 reads flag_b and column 15 flag_a, the same pairing as in cell_icon_b. option_flag
    // turns this icon on for both columns whatever the row's flags say.
    if (column_id == 14) return option_flag || r->flag_b;
    if (column_id == 15) return option_flag || r->flag_a;
    return false;
}

bool UiTableView::cell_icon_b(int32_t row, int32_t column_id) {
    const UiTableRow* r = row_at(row);
    if (!r) return false;
    if (column_id == 14) return !r->flag_b;
    if (column_id == 15) return !r->flag_a;
    return false;
}

void UiTableView::update(float dt) {
    // Tweens and the frame pulse change what is drawn, so each asks for a redraw while it runs; an
    // idle table doesn't invalidate itself here.
    if (tweens.count() > 0) {
        tweens.update(dt);
        invalidate();
    }
    update_children(dt);
    if (highlight_mode == kHighlightPulse) pulse.update(dt);
    if (run_frame_pulse) {
        frame_pulse.update(dt);
        invalidate();
    }
    cycle_timer += dt;
    if (cycle_timer > kCyclePeriod) {
        ++cycle_counter;
        // The timer restarts from zero, dropping any overshoot: 2.9 plus a step of 0.3 gives one
        // new cycle and a timer of 0, not 0.2.
        cycle_timer = 0.0f;
    }
}

// max_group_count is a running maximum over group_counts, so the two have to be reset together.
void UiTableView::clear_statistics() {
    count_category_0 = count_category_4 = count_category_1_3 = count_category_5 = count_category_5_b = 0;
    max_group_count = count_band_81 = count_band_75 = count_band_65 = count_band_low = 0;
    std::fill(std::begin(count_group), std::end(count_group), 0);
    std::fill(std::begin(group_counts), std::end(group_counts), 0);
    top_category_0 = top_category_4 = top_category_5 = false;
}

// The statistics go with the rows because add_player_row counts into them. The image cache stays,
// so refilling the table needn't render the same teams again; clear_all drops that as well.
void UiTableView::clear_rows() {
    rows.clear();
    selected = -1;
    clear_statistics();
}

void UiTableView::clear_all() {
    clear_rows();
    release_images();
}

// Entry k + 1 of the script array fills cell k, and entries past kTableCells are ignored. Absent
// text and value keys leave the cell as it was.
void UiTableView::fill_cells(lua_State* L, int arg, UiTableRow& row) {
    luaL_checktype(L, arg, LUA_TTABLE);
    const int32_t n = std::min(array_length(L, arg), kTableCells);
    for (int32_t k = 0; k < n; ++k) {
        lua_rawgeti(L, arg, k + 1);
        const int cell = lua_gettop(L);
        if (lua_type(L, cell) != LUA_TTABLE) luaL_error(L, "table cell %d: table expected", k + 1);
        const size_t j = static_cast<size_t>(k);
        if (get_key(L, cell, "text")) {
            row.cell_text[j] = checked_name(L, -1, "text");
            lua_pop(L, 1);
        }
        if (get_key(L, cell, "value")) {
            row.cell_value[j] = checked_int(L, -1, "value");
            lua_pop(L, 1);
        }
        if (get_key(L, cell, "icon")) {
            row.cell_icon[j] = checked_int(L, -1, "icon");
            lua_pop(L, 1);
        } else {
            // An entry without an icon needs this explicitly, because the array starts at 0 and
            // not at kTableNoSprite.
            row.cell_icon[j] = kTableNoSprite;
        }
        // texts_b, texts_a and frames belong to the row, not the cell: when several cells give one
        // of them, the last cell wins.
        if (get_key(L, cell, "texts_b")) {
            row.texts_b = checked_names(L, lua_gettop(L), "texts_b");
            lua_pop(L, 1);
        }
        if (get_key(L, cell, "texts_a")) {
            row.texts_a = checked_names(L, lua_gettop(L), "texts_a");
            lua_pop(L, 1);
        }
        if (get_key(L, cell, "frames")) {
            row.frames = checked_ints(L, lua_gettop(L), "frames", INT32_MAX);
            run_frame_pulse = true;
            lua_pop(L, 1);
        }
        lua_pop(L, 1);
    }
}

void UiTableView::add_row(lua_State* L, int arg, int32_t id) {
    // The row is built in place before the script table is read. Growing the vector may move every
    // row, so no row pointer may be held across this call.
    rows.emplace_back();
    fill_cells(L, arg, rows.back());
    rows.back().id = id;
    invalidate();
}

// The record must not be null and has to outlive the row, which keeps the bare pointer. The number
// is written after the cells are filled, so it replaces any text the script gave in its eighth
// entry.
void UiTableView::add_career_record_a_row(lua_State* L, int arg, const CareerRecordA* record) {
    add_row(L, arg, record->id);
    rows.back().career_record_a = record;
    rows.back().cell_text[7] = decimal_name(record->number);
}

void UiTableView::add_career_record_b_row(lua_State* L, int arg, const CareerRecordB* record) {
    add_row(L, arg, record->id);
    rows.back().career_record_b = record;
    rows.back().cell_text[6] = decimal_name(record->number);
}

void UiTableView::add_player_row(lua_State* L, int arg, const PlayerRecord* player, int32_t squad_position,
                                 bool reserve_given, bool reserve) {
    add_row(L, arg, 0);
    // The row has already been added at this point, so a missing player still gives a visible row,
    // with id 0 and nothing counted.
    if (!player) return;
    if (counts_player(squad_position, reserve_given, reserve)) count_player(*player);
    UiTableRow& r = rows.back();
    r.player = *player;
    // Two different ids are in use: the row takes unique_id, which select_player searches for,
    // while cell 30 shows the record's `id`.
    r.id = player->unique_id;
    r.cell_text[30] = decimal_name(static_cast<int32_t>(player->id));
}

void UiTableView::count_player(const PlayerRecord& p) { count_player(p.kind, p.group, player_overall_rating(p)); }

void UiTableView::count_team(const TeamRecord& team, const CareerDatabase& career) {
    // Starts from zero, so counts gathered by add_player_row are replaced rather than added to.
    // The reserve rule of counts_player isn't applied here.
    clear_statistics();
    const int32_t n = team.squad_count();
    for (int32_t i = 0; i < n; ++i) {
        if (const PlayerRecord* p = career.player_by_id(static_cast<uint32_t>(team.squad.entries[i]))) count_player(*p);
    }
}

void UiTableView::select_player(int32_t unique_id) {
    for (size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].player && rows[i].player->unique_id == unique_id) {
            // The loop index counts data rows but select takes an item, so rows[4] is item 5 under
            // a title. With no match the selection stays as it is.
            select(static_cast<int32_t>(i) + (has_title() ? 1 : 0));
            return;
        }
    }
}

const PlayerRecord* UiTableView::selected_player() const {
    const UiTableRow* r = selected_data_row();
    // Points into the row's own copy of the record, so it must not be kept once rows are added,
    // sorted or cleared.
    return r && r->player ? &*r->player : nullptr;
}

// Tested from the highest band down, so the first match decides. The colours have one band more
// than count_player: a rating of 60 gets band_colour_51 but is counted in count_band_low.
Colour32 UiTableView::band_colour(int32_t rating) const {
    if (rating >= 81) return band_colour_81;
    if (rating >= 75) return band_colour_75;
    if (rating >= 65) return band_colour_65;
    if (rating >= 51) return band_colour_51;
    return band_colour_low;
}

void UiTableView::set_row_values(lua_State* L, int arg, int32_t row) {
    // Checked before the row is looked up, so a wrong argument raises an error even when the row
    // doesn't exist.
    luaL_checktype(L, arg, LUA_TTABLE);
    UiTableRow* r = row_at(row);
    if (!r) return;
    // The comma keeps the pop under the `if`; as a separate statement it would run without a
    // pushed value and unbalance the stack.
    if (get_key(L, arg, "stars_a")) r->stars_a = checked_float(L, -1, "stars_a"), lua_pop(L, 1);
    if (get_key(L, arg, "stars_b")) r->stars_b = checked_float(L, -1, "stars_b"), lua_pop(L, 1);
    if (get_key(L, arg, "id")) {
        r->id = checked_int(L, -1, "id");
        // Some values are mirrored into cell texts, here and for name_a, name_b and number_a, so
        // that cell_text and the text sort see them. Code that sets these fields elsewhere has to
        // update the cell too.
        r->cell_text[11] = decimal_name(r->id);
        lua_pop(L, 1);
    }
    if (get_key(L, arg, "name_a")) {
        r->name_a = checked_name(L, -1, "name_a");
        r->cell_text[14] = r->name_a;
        lua_pop(L, 1);
    }
    if (get_key(L, arg, "name_b")) {
        r->name_b = checked_name(L, -1, "name_b");
        r->cell_text[15] = r->name_b;
        lua_pop(L, 1);
    }
    if (get_key(L, arg, "number_a")) {
        r->number_a = checked_int(L, -1, "number_a");
        r->cell_text[12] = decimal_name(r->number_a);
        lua_pop(L, 1);
    }
    if (get_key(L, arg, "number_b")) r->number_b = checked_int(L, -1, "number_b"), lua_pop(L, 1);
    if (get_key(L, arg, "show_flag_icon")) r->show_flag_icon = checked_int(L, -1, "show_flag_icon"), lua_pop(L, 1);
    if (get_key(L, arg, "show_tick")) r->show_tick = checked_bool(L, -1, "show_tick"), lua_pop(L, 1);
    if (get_key(L, arg, "flag_a")) r->flag_a = checked_bool(L, -1, "flag_a"), lua_pop(L, 1);
    if (get_key(L, arg, "flag_b")) r->flag_b = checked_bool(L, -1, "flag_b"), lua_pop(L, 1);
    invalidate();
}

void UiTableView::set_row_value(int32_t value, int32_t row) {
    if (UiTableRow* r = row_at(row)) {
        r->row_value = value;
        invalidate();
    }
}

void UiTableView::set_markers(lua_State* L, int arg, int32_t row) {
    // The capacity limit makes the copy below fit the fixed array: seven values give five. Reading
    // comes before the row lookup, so a wrongly typed array raises an error for any row.
    const std::vector<int32_t> values = checked_ints(L, arg, "markers", kTableMarkerCapacity);
    UiTableRow* r = row_at(row);
    if (!r) return;
    // Slots past the count keep their old values, so readers must stop at marker_count.
    r->marker_count = static_cast<int32_t>(values.size());
    std::copy(values.begin(), values.end(), r->markers.begin());
    invalidate();
}

void UiTableView::set_width_limit(bool on, float limit) {
    fixed_width = on ? 1 : 0;
    // The limit is stored even when switched off, but visible_width ignores it then.
    view_width = limit;
    invalidate();
}

float UiTableView::visible_width() {
    const float w = width();
    // The limit can narrow the view but not widen it: a width of 1000 gives 600 under a limit of
    // 600, and stays 1000 under 1200.
    return fixed_width ? std::min(w, view_width) : w;
}

void UiTableView::reset_column_scroll() {
    for (size_t i = 0; i < columns.size(); ++i) {
        // Pinned columns at the front are passed over, so scrolling starts at the first column
        // that can move. If all are pinned, both indices keep their values.
        if (!columns[i].pinned) {
            home_column = first_scrolled_column = static_cast<int32_t>(i);
            invalidate();
            return;
        }
    }
}

int32_t UiTableView::selected_subject_id() const {
    const UiTableRow* r = row_at(selected);
    if (!r) return -1;
    // A player takes precedence over record A, and A over B. The player's `id` is returned, not
    // the unique id held as the row's id.
    if (r->player) return static_cast<int32_t>(r->player->id);
    if (r->career_record_a) return r->career_record_a->number;
    if (r->career_record_b) return r->career_record_b->number;
    return -1;
}

const CareerRecordA* UiTableView::selected_career_record_a() const {
    const UiTableRow* r = row_at(selected);
    // Null also when the row exists but was not added from such a record.
    return r ? r->career_record_a : nullptr;
}

const CareerRecordB* UiTableView::selected_career_record_b() const {
    const UiTableRow* r = row_at(selected);
    return r ? r->career_record_b : nullptr;
}

int32_t UiTableView::selected_row_value() const {
    const UiTableRow* r = selected_data_row();
    // -1 is also row_value's default, so no selection and a value that was not set look the same
    // to the caller.
    return r ? r->row_value : -1;
}

int32_t UiTableView::selected_row_id() const {
    const UiTableRow* r = selected_data_row();
    return r ? r->id : -1;
}

void UiTableView::select_item(int32_t item) {
    const int32_t count = static_cast<int32_t>(rows.size());
    // Zero and negative items leave the selection alone, while one past the end falls back to the
    // last index: with 10 rows, 25 selects 9.
    if (item <= 0) return;
    if (item < count) select(item);
    else if (count > 0) select(count - 1);
}

bool UiTableView::counts_player(int32_t squad_position, bool reserve_given, bool reserve) {
    // All three conditions are needed to leave a player out. A reserve at position 11 counts, and
    // so does anyone at 12 or more when no reserve flag was given.
    return !(reserve_given && reserve && squad_position >= 12);
}

void UiTableView::count_player(int32_t category, int32_t group, int32_t rating) {
    switch (category) {
        case 0: ++count_category_0; break;
        case 1: case 2: case 3: ++count_category_1_3; break;
        case 4: ++count_category_4; break;
        case 5: ++count_category_5; ++count_category_5_b; break;
        default: break;
    }
    // A group outside 0 to 4 would index past the arrays; such a player still counts by category
    // and rating.
    if (group >= 0 && group < 5) {
        ++group_counts[group];
        ++count_group[group];
        max_group_count = std::max(max_group_count, group_counts[group]);
    }
    if (rating >= 81) ++count_band_81;
    else if (rating >= 75) ++count_band_75;
    else if (rating >= 65) return void(++count_band_65);
    else return void(++count_band_low);
    if (category == 0) top_category_0 = true;
    else if (category == 4) top_category_4 = true;
    else if (category == 5) top_category_5 = true;
}

void UiTableView::sort() {
    const int32_t c = sort_column;
    // The sort column indexes both the columns and each row's cell arrays, so it has to fit both
    // bounds.
    if (c < 0 || c >= static_cast<int32_t>(columns.size()) || c >= kTableCells) return;
    const size_t j = static_cast<size_t>(c);
    const int32_t kind = columns[j].user_value;
    const bool desc = sort_descending != 0;
    // Every order ends on the row id, so each is a strict total order over distinct ids and a
    // strict weak order whatever the ids.
    auto by_id = [](const UiTableRow& x, const UiTableRow& y) { return x.id < y.id; };
    auto by_text = [&](const std::array<Name, kTableCells> UiTableRow::*field) {
        // Captures by value, so the comparator carries its own j, desc and field and doesn't
        // depend on by_text's parameter still existing.
        return [=](const UiTableRow& x, const UiTableRow& y) {
            const int order = folded_compare((x.*field)[j], (y.*field)[j]);
            // Descending tests order > 0 rather than negating the ascending result; a negation
            // would be true for equal texts and break the strict order std::sort requires. Ties go
            // by rising id in both directions.
            if (order != 0) return desc ? order > 0 : order < 0;
            return x.id < y.id;
        };
    };
    auto by_number = [&](const std::array<int32_t, kTableCells> UiTableRow::*field, bool larger_first) {
        return [=](const UiTableRow& x, const UiTableRow& y) {
            const int32_t a = (x.*field)[j], b = (y.*field)[j];
            if (a != b) return larger_first ? a > b : a < b;
            return x.id < y.id;
        };
    };
    switch (kind) {
        case 0: std::sort(rows.begin(), rows.end(), by_text(&UiTableRow::cell_text)); break;
        case 1: std::sort(rows.begin(), rows.end(), by_text(&UiTableRow::cell_text_b)); break;
        case 2: std::sort(rows.begin(), rows.end(), by_number(&UiTableRow::cell_icon, desc)); break;
        case 3: std::sort(rows.begin(), rows.end(), by_number(&UiTableRow::cell_value, desc)); break;
        // Same values as kind 3 with the direction turned round: when sort_descending is 0, values
        // 3 and 9 come out as 9, 3.
        case 4: std::sort(rows.begin(), rows.end(), by_number(&UiTableRow::cell_value, !desc)); break;
        // Any other kind sorts by id alone, ignores sort_descending and skips the marker pass.
        default: std::sort(rows.begin(), rows.end(), by_id); invalidate(); return;
    }
    // Marker pass: front rows whose sort-column text holds the marker move behind, each once.
    for (size_t moved = 0; moved < rows.size(); ++moved) {
        const Name& text = rows.front().cell_text[j];
        // Stops at the first front row without the marker, so marked rows further back stay where
        // the sort put them. cell_text is tested even when the sort used icons or values.
        if (!std::strstr(text.c_str(), kRowMarker)) break;
        // Rotating by one keeps the order of the moved rows: N/A (id 1), N/A (id 2), x becomes x,
        // N/A (id 1), N/A (id 2).
        std::rotate(rows.begin(), rows.begin() + 1, rows.end());
    }
    invalidate();
}
