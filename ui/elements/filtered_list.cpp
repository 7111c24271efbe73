// The filtered list: the filter, loading from the catalogue, cell filling, the sort, grid moves
// and the tile drawing.
#include "ui/elements/filtered_list.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "game/records/documents/stored_document.h"
#include "game/state/catalogue/graph_catalogue.h"
#include "script/binding/named_resource_service.h"
#include "script/binding/text_match.h"
#include "script/modules/availability_filter.h"
#include "ui/core/ui_skin_pieces.h"
#include "ui/elements/tile_grid.h"
#include "ui/widgets/ui_widget_constants.h"
#include "vector/draw_list_2d.h"

namespace {
// Fills a grid of tiles from the catalogue or from script tables, filters and selects among them,
// and draws the visible ones. Both loads empty the rows, test each candidate with passes_filter
// and let fill_row fetch the picture and the cell values; only the catalogue load sorts. Rows keep
// bare pointers to entries that live in the catalogue or in a script document, so the script
// references that pin those must outlast the rows. The draw list is reused until it is invalidated
// or the atlas changes, and is marked valid only when the visible pictures have loaded.
constexpr uint8_t kSpecialCodes[] = {41, 42, 43, 44, 45, 46, 48, 49};
constexpr uint8_t kSlotCode = 53;
constexpr uint8_t kEntryCode = ColumnRecord15::kDefaultCode;

// The entry's name as a terminated text (entries keep theirs in a fixed field).
std::string entry_name(const GraphSlot& e) { return std::string(e.name, strnlen(e.name, sizeof e.name)); }
// strnlen stops at the field's size, so a text that fills the whole field without a terminator is
// still read within its bounds.
std::string entry_second_name(const GraphSlot& e) { return std::string(e.text, strnlen(e.text, sizeof e.text)); }
// The shown name of a row or candidate: its entry's, else its code's.
std::string shown_name(const GraphSlot* e, uint8_t code) {
    return e ? entry_name(*e) : std::string(ChoiceCodes::default_name(code));
}
bool name_empty(const NameHandle* n) { return !n || n->length() == 0; }
// Tests only the bit of value 2: a flag of 3 counts as flagged, a flag of 1 doesn't, and neither
// does a missing entry.
bool entry_flagged(const GraphSlot* e) { return e && (e->flag & 2u) != 0; }
// The two numbers of an entry's detail record (its graph's first two integer parameters).
int32_t detail_a(const GraphSlot* e) { return e && e->graph ? e->graph->get_int_param(0) : 0; }
// Like detail_a, gives 0 when there is no entry or the entry has no graph, so a 0 in the cell can
// also mean that nothing is there.
int32_t detail_b(const GraphSlot* e) { return e && e->graph ? e->graph->get_int_param(1) : 0; }

NameHandle* intern_text(const std::string& s) { return StringPool::instance().intern(s.c_str(), static_cast<uint32_t>(s.size())); }
// Returns a reference the caller must release, also on the fallback path, where the empty name
// gets an extra reference for that reason.
NameHandle* intern_int(int32_t v) {
    char text[32];
    const int n = std::snprintf(text, sizeof text, kIntegerFormat, v);
    return n > 0 ? StringPool::instance().intern(text, static_cast<uint32_t>(n)) : name_add_ref(g_empty_name);
}
// Takes over the caller's reference: the row keeps what it needs and the passed one is released
// here. Use it for freshly interned names only; a name the row itself owns goes straight to
// set_cell_text.
void set_cell(ColumnRecord15& row, int32_t id, NameHandle* owned) {
    row.set_cell_text(id, owned);
    name_release(owned);
}
}  // namespace

// The codes run from 41 to 49 without 47. passes_filter drops candidates with these codes unless
// the filter's include_special is on.
bool is_special_code(uint8_t code) {
    return std::find(std::begin(kSpecialCodes), std::end(kSpecialCodes), code) != std::end(kSpecialCodes);
}

// ---- filter

UiListFilter::UiListFilter() : name_include(name_add_ref(g_empty_name)), name_exclude(name_add_ref(g_empty_name)) {}
// Takes an own reference to both names, since each filter releases its two names when it is
// destroyed.
UiListFilter::UiListFilter(const UiListFilter& o)
    : name_include(name_add_ref(o.name_include)), name_exclude(name_add_ref(o.name_exclude)),
      flagged_only(o.flagged_only), exclude_flagged(o.exclude_flagged), group_b_only(o.group_b_only),
      group_a_only(o.group_a_only), include_special(o.include_special) {}
UiListFilter& UiListFilter::operator=(const UiListFilter& o) {
    set(o);
    return *this;
}
UiListFilter::~UiListFilter() {
    name_release_and_clear(name_include);
    name_release_and_clear(name_exclude);
}
void UiListFilter::set(const UiListFilter& o) {
    // Assigning a filter to itself must do nothing, so that no name is replaced by itself.
    if (this == &o) return;
    name_assign(name_include, o.name_include);
    name_assign(name_exclude, o.name_exclude);
    flagged_only = o.flagged_only, exclude_flagged = o.exclude_flagged, group_b_only = o.group_b_only;
    group_a_only = o.group_a_only, include_special = o.include_special;
}

// ---- list

UiFilteredList::UiFilteredList(UiEnvironment* environment) : UiListView(environment, 2048, 1024) {
    ui_select_style_variant(style_variant, 0);
}

UiFilteredList::~UiFilteredList() {
    // Rows go before the catalogue reference because their entry pointers can lead into the
    // catalogue that the reference keeps alive. dispose keeps the same order.
    clear_rows();
    release_catalogue();
}

void UiFilteredList::dispose() {
    clear_rows();
    release_catalogue();
    UiListView::dispose();
}

// Keeps the script's catalogue value alive while rows point into it. The earlier reference is
// released first, so the list holds one at a time.
void UiFilteredList::pin_catalogue(lua_State* L, int arg) {
    LuaBinding::release_ref(L, &catalogue_ref);
    LuaBinding::store_ref(L, arg, &catalogue_ref);
}

void UiFilteredList::release_catalogue() { LuaBinding::release_ref(script_calling_state(), &catalogue_ref); }

// All columns share one width, so the argument is ignored. With a width of 1000, offsets of 20 and
// 30 and 5 tiles per row, a tile is (1000 - 50) / 5 = 190 wide; fewer than one tile per row gives
// 0 instead of a division by zero.
float UiFilteredList::column_width(int32_t) {
    if (tiles_per_row < 1) return 0.0f;
    return (width() - static_cast<float>(left_offset) - static_cast<float>(right_offset)) /
           static_cast<float>(tiles_per_row);
}

// The returned name is borrowed from the row, or is the shared empty name for a row or column out
// of range, so the caller must not release it.
NameHandle* UiFilteredList::cell_text(int32_t row, int32_t column_id) {
    if (row < 0 || row >= item_count() || column_id < 0 || column_id >= ColumnRecord15::kCells) return g_empty_name;
    return rows[static_cast<size_t>(row)].cell_text[column_id];
}

void UiFilteredList::clear_rows() {
    // Last row first, as the rows were built; the documents go after the rows pointing into them.
    while (!rows.empty()) rows.pop_back();
    for (int32_t& ref : document_refs) LuaBinding::release_ref(script_calling_state(), &ref);
    document_refs.clear();
}

const GraphSlot* UiFilteredList::candidate_entry(const FilterCandidate& c, IdTable& catalogue) {
    // A candidate that isn't present or has the id -1 has no entry; it is then shown by its code's
    // default name.
    if (!c.present || c.id == -1) return nullptr;
    return catalogue.find(c.id);
}

// Every active condition must hold for the candidate to pass. The name tests use the shown name,
// so a candidate without an entry is matched by its code's default name, and an empty include or
// exclude name switches that test off.
bool UiFilteredList::passes_filter(const FilterCandidate& c, const UiListFilter& f, IdTable& k) {
    const GraphSlot* entry = candidate_entry(c, k);
    const bool include = !name_empty(f.name_include), exclude = !name_empty(f.name_exclude);
    if (include || exclude) {
        const std::string shown = shown_name(entry, c.code);
        if (include && !text_matches(shown.c_str(), f.name_include)) return false;
        if (exclude && text_matches(shown.c_str(), f.name_exclude)) return false;
    }
    const bool group_a = k.named.has_tag(c.code);
    const bool group_b = k.named.record_tags_lack_bit(c.code) == 0;
    if (UiListFilter::on(f.flagged_only) && !entry_flagged(entry)) return false;
    // This flag removes more than flagged entries: a candidate whose code is in group a is dropped
    // too. Together with group_a_only it therefore lets nothing through.
    if (UiListFilter::on(f.exclude_flagged) && (group_a || entry_flagged(entry))) return false;
    if (UiListFilter::on(f.group_b_only) && (group_a || !group_b)) return false;
    if (UiListFilter::on(f.group_a_only) && !group_a) return false;
    if (is_special_code(c.code) && !UiListFilter::on(f.include_special)) return false;
    return true;
}

void UiFilteredList::collect_candidates(IdTable& k, const UiListFilter& f, bool include_all, DynArray12& out) {
    out.init(-1);
    // The collector is told what to include, so the two filter flags are passed inverted. It only
    // narrows the set; callers still run passes_filter on each candidate, and they release the
    // array when done.
    GraphChoices::collect(k, out, !UiListFilter::on(f.flagged_only), true, !UiListFilter::on(f.exclude_flagged),
                          include_all);
}

void UiFilteredList::fill_row(const std::vector<int32_t>& ids, ColumnRecord15& row, NamedResourceService* r) {
    const GraphSlot* e = row.entry;
    char picture_name[261];
    if (row.code == kSlotCode || row.code == kEntryCode) {
        std::snprintf(picture_name, sizeof picture_name, kDefaultPictureFormat, kDefaultPictureName);
    } else {
        std::snprintf(picture_name, sizeof picture_name, kCodePictureFormat, ChoiceCodes::text_of(row.code));
    }
    // A row can be filled more than once, so the picture it already holds is released before a new
    // one is acquired. Without a resource service the row has no picture.
    named_resource_release(row.picture);
    row.picture = r ? r->acquire(picture_name) : nullptr;

    for (const int32_t id : ids) {
        // The ids come from the view's columns and index the row's fixed cell arrays, so one
        // outside 0 to kCells - 1 is skipped.
        if (id < 0 || id >= ColumnRecord15::kCells) continue;
        const int32_t column = find_column(id);
        // Text is wrapped to the column less its padding. An id with no column in the view gets
        // the unbounded width.
        const float width = column >= 0 ? column_width(column) - cell_padding * kPaddingFactor : kUnboundedTextWidth;
        auto wrapped = [&](const std::string& text) {
            const std::string shown = text.empty() ? std::string(kNoNameText) : text;
            return intern_text(context ? context->wrap_text(shown.c_str(), kTileTextFont, 1.0f, 2, width) : shown);
        };
        // Stores a number twice, raw in cell_value and as text in the cell, so that the two can't
        // drift apart.
        auto value = [&](int32_t v) {
            row.cell_value[id] = v;
            set_cell(row, id, intern_int(v));
        };
        switch (id) {
        case 0: value(e ? e->id : row.code); break;
        case 1: set_cell(row, id, wrapped(shown_name(e, row.code))); break;
        case 2: set_cell(row, id, wrapped(e ? entry_second_name(*e) : std::string(ChoiceCodes::default_name(row.code)))); break;
        case 3:
        case 7: value(detail_a(e)); break;
        case 8: value(detail_b(e)); break;
        case 9: {
            // Scripts may store any number: the scaled value is kept inside the int32 range.
            const double v = static_cast<double>(row.stars_a) * kStarsScale;
            // NaN is handled first because clamp would let it through, and converting NaN or an
            // out-of-range double to int32 is undefined. A scaled value of 3e9 is stored as
            // 2147483647. Only the number is set here, not the cell's text.
            row.cell_value[id] = std::isnan(v) ? 0 : static_cast<int32_t>(std::clamp(v, -2147483648.0, 2147483647.0));
            break;
        }
        case 10: value(e ? e->graphic_id : -1); break;
        case 11: value(row.number_a); break;
        case 12: value(row.number_b); break;
        // The row already owns this name, so set_cell_text is called directly; set_cell would
        // release a reference that the row still needs.
        case 13: row.set_cell_text(id, row.name_a); break;
        case 14: row.set_cell_text(id, row.name_b); break;
        default: break;
        }
    }
}

void UiFilteredList::load_entries(IdTable& k, NamedResourceService* r, const AvailabilityFilter* availability,
                                  const UiListFilter& f, bool include_all, int32_t select_id) {
    DynArray12 candidates;
    // The candidates are gathered before the old rows are cleared, and rows are then reserved for
    // all of them, so appending doesn't move rows already built.
    collect_candidates(k, f, include_all, candidates);
    clear_rows();
    rows.reserve(static_cast<size_t>(candidates.count));
    std::vector<int32_t> ids;
    collect_ids(ids);
    for (int32_t i = 0; i < candidates.count; ++i) {
        const FilterCandidate& c = candidates.as<FilterCandidate>(i);
        if (!passes_filter(c, f, k)) continue;
        ColumnRecord15& row = rows.emplace_back();
        row.entry = candidate_entry(c, k);
        row.code = c.code;
        // Only group b codes can be locked. Such a row is locked when group 0 isn't available, and
        // also when no availability filter was passed.
        if (k.named.record_tags_lack_bit(c.code) == 0) row.locked = !(availability && availability->group_available(0));
        // Comes after entry and code are set, because the picture name and most of the cells are
        // worked out from them.
        fill_row(ids, row, r);
    }
    sort_rows();
    // The selection is a row index, so it is looked up after the sort. -1 asks for no particular
    // entry.
    if (select_id != -1) select_by_id(select_id);
    refresh_selection();
    invalidate();
    candidates.release();
}

namespace {
// The value under `key` of the table at `t` pushed, checked against the type; a script error
// names the key and the type otherwise.
void push_checked(lua_State* L, int t, const char* key, int type, const char* what) {
    // On success the value stays on the stack and the caller pops it. The type must match exactly,
    // so a numeric string is refused where a number is expected.
    lua_getfield(L, t, key);
    if (lua_type(L, -1) != type) luaL_error(L, "load_from_tables: '%s' must be %s", key, what);
}
int32_t integer_at_top(lua_State* L, const char* key) {
    const lua_Number v = lua_tonumber(L, -1);
    // NaN fails the first test because it differs from itself, and the infinities fail the range
    // tests, so the cast below only sees whole numbers that fit. 2.5 and 3000000000 both raise the
    // error.
    if (v != std::floor(v) || v < -2147483648.0 || v > 2147483647.0)
        luaL_error(L, "load_from_tables: '%s' must be a 32-bit integer", key);
    return static_cast<int32_t>(v);
}
int32_t checked_integer(lua_State* L, int t, const char* key) {
    push_checked(L, t, key, LUA_TNUMBER, "an integer");
    const int32_t v = integer_at_top(L, key);
    lua_pop(L, 1);
    return v;
}
float checked_number(lua_State* L, int t, const char* key) {
    push_checked(L, t, key, LUA_TNUMBER, "a number");
    const float v = static_cast<float>(lua_tonumber(L, -1));
    lua_pop(L, 1);
    return v;
}
// The returned reference belongs to the caller. The name is interned before the pop, while the
// stack still keeps the Lua string alive.
NameHandle* checked_name(lua_State* L, int t, const char* key) {
    push_checked(L, t, key, LUA_TSTRING, "a string");
    size_t n = 0;
    const char* s = lua_tolstring(L, -1, &n);
    NameHandle* name = StringPool::instance().intern(s, static_cast<uint32_t>(n));
    lua_pop(L, 1);
    return name;
}
}  // namespace

void UiFilteredList::load_from_tables(lua_State* L, int arg, const UiListFilter& f, int32_t select_id,
                                      NamedResourceService* r, IdTable& k) {
    // A relative index would point elsewhere as soon as the loop pushes values, so it is made
    // absolute first.
    arg = lua_absindex_compat(L, arg);
    luaL_checktype(L, arg, LUA_TTABLE);
    clear_rows();
    std::vector<int32_t> ids;
    ids.reserve(ColumnRecord15::kCells);
    collect_ids(ids);
    // Each element starts from this stack height; the settop at the end of the loop drops whatever
    // the element pushed, whether it became a row or not.
    const int top = lua_gettop(L);
    const int n = static_cast<int>(lua_objlen(L, arg));
    for (int i = 1; i <= n; ++i) {
        lua_rawgeti(L, arg, i);
        const int t = lua_gettop(L);
        if (!lua_istable(L, t)) luaL_error(L, "load_from_tables: element %d must be a table", i);
        lua_getfield(L, t, "document");  // held on the stack while the element is read
        const int d_index = lua_gettop(L);
        StoredDocument* d = stored_document_test(L, d_index);
        if (!d) luaL_error(L, "load_from_tables: 'document' of element %d must be a StoredDocument", i);
        const int32_t n_b = checked_integer(L, t, "number_b");
        d->push_object(L);
        const int o = lua_gettop(L);
        if (!lua_istable(L, o)) luaL_error(L, "load_from_tables: the document of element %d has no values table", i);
        // Every value is read before anything is kept, so an error leaves no name behind.
        const float stars = checked_number(L, o, "stars_a");
        const float number_c = checked_number(L, o, "number_c");
        // The two names are only checked at this point and stay on the stack until the pop below;
        // they are read as names once the row is known to be wanted.
        push_checked(L, o, "name_a", LUA_TSTRING, "a string");
        push_checked(L, o, "name_b", LUA_TSTRING, "a string");
        const int32_t number_a = checked_integer(L, o, "number_a");
        const int32_t number_d = checked_integer(L, o, "number_d");
        lua_pop(L, 2);
        // A document is filtered as a candidate with the entry code. passes_filter looks its id up
        // in the catalogue, so the name and flag tested come from there, while the row shows the
        // document's own entry.
        const FilterCandidate c{d->entry.id, true, kEntryCode};
        if (passes_filter(c, f, k) && d->has_details()) {
            ColumnRecord15& row = rows.emplace_back();
            row.stars_a = stars;
            row.number_c = number_c;
            row.entry = &d->entry;
            NameHandle* a = checked_name(L, o, "name_a");
            NameHandle* b = checked_name(L, o, "name_b");
            name_assign(row.name_a, a);
            name_assign(row.name_b, b);
            // The row's members took their own references in name_assign, so the two temporary
            // ones are given back.
            name_release(a);
            name_release(b);
            row.number_a = number_a;
            row.number_b = n_b;
            // These cells are set even when the view has no column for them. fill_row then writes
            // the ids the view does have, so its value replaces one set here for the same id.
            set_cell(row, 1, intern_text(entry_name(d->entry)));
            row.set_cell_text(14, row.name_b);
            set_cell(row, 10, intern_int(number_d));
            set_cell(row, 11, intern_int(number_a));
            fill_row(ids, row, r);
            int32_t ref = -1;
            // The row points at the entry inside the document, so the document is pinned before
            // the stack drops it. clear_rows releases these references after the rows are gone.
            LuaBinding::store_ref(L, d_index, &ref);
            document_refs.push_back(ref);
        }
        lua_settop(L, top);
    }
    if (select_id != -1) {
        for (size_t i = 0; i < rows.size(); ++i) {
            // Matches the entry's graphic_id, whereas load_entries matches its id through
            // select_by_id. The first match wins, and the rows are in the order of the table
            // because this load doesn't sort.
            if (rows[i].entry && rows[i].entry->graphic_id == select_id) {
                select(static_cast<int32_t>(i));
                break;
            }
        }
    }
    refresh_selection();
    invalidate();
}

// Runs the same collection and the same filter as load_entries, so it gives the number of rows
// such a load would build without touching the current ones.
int32_t UiFilteredList::count_matching(IdTable& k, const UiListFilter& f, bool include_all) {
    DynArray12 candidates;
    collect_candidates(k, f, include_all, candidates);
    int32_t n = 0;
    for (int32_t i = 0; i < candidates.count; ++i) n += passes_filter(candidates.as<FilterCandidate>(i), f, k) ? 1 : 0;
    candidates.release();
    return n;
}

void UiFilteredList::sort_rows() {
    // Rows of an entry (code 54) first in ascending entry id; the others are equivalent.
    std::sort(rows.begin(), rows.end(), [](const ColumnRecord15& x, const ColumnRecord15& y) {
        // Ids 7 and 3 with the entry code and one row with code 41 sort to 3, 7, 41. Two rows
        // without the entry code compare false both ways, as std::sort requires of equivalent
        // elements, and their relative order isn't kept.
        return x.code == kEntryCode && (y.code != kEntryCode || x.entry_id() < y.entry_id());
    });
}

bool UiFilteredList::move_selection_grid(int32_t delta, bool within_line) {
    if (item_count() <= 0) return false;
    const GridMove m = grid_move(item_count(), selected, tiles_per_row, delta, within_line);
    if (!m.valid) return false;
    // grid_move can ask for the selection to start from row 0, which has to be in place before
    // select moves to the target.
    if (m.reset) selected = 0;
    return select(m.target);
}

void UiFilteredList::select_by_id(int32_t id) {
    // Rows without an entry are skipped. If no row has the id, the selection stays as it is.
    for (size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].entry && rows[i].entry->id == id) {
            select(static_cast<int32_t>(i));
            return;
        }
    }
}

ColumnRecord15* UiFilteredList::selected_row() {
    // Points into the row storage, so it must not be kept across a load or clear_rows.
    return selected >= 0 && selected < item_count() ? &rows[static_cast<size_t>(selected)] : nullptr;
}

// ---- drawing

void UiFilteredList::draw_content(UiContext* ctx, ScissorStack* scissor, DrawBuffer* buffer) {
    if (!draw_list || !ctx) return;
    // A valid cache is drawn again without visiting the rows. A changed atlas forces a rebuild
    // even then.
    if (is_cache_valid() && !ctx->atlas_changed) {
        draw_list->flush(scissor, buffer);
        return;
    }
    draw_list->clear();
    draw_list->clip[0] = 0;
    draw_list->clip[1] = ui_trunc_int(absolute_y());
    draw_list->clip[2] = 1920;
    draw_list->clip[3] = ui_trunc_int(height());
    draw_list->clip_enabled = 1;
    draw_tiles(ctx, scissor);
    draw_list->flush(scissor, buffer);
}

void UiFilteredList::draw_tiles(UiContext* ctx, ScissorStack* scissor) {
    const float g = static_cast<float>(tile_gap);
    const float x0 = absolute_x() + static_cast<float>(left_offset) + g;
    const float y0 = absolute_y() + static_cast<float>(top_offset) + g;
    const float alpha = world_alpha(), scale = world_scale();
    const float tw = column_width(0), th = row_height;
    // The gap is taken off on both sides of a tile, so neighbouring boxes are two gaps apart: a
    // 190 wide tile with a gap of 5 draws a 180 wide box.
    const float iw = tw - 2.0f * g, ih = th - 2.0f * g;
    const TileRange range = tile_range(first_line, tiles_per_row, visible_row_count(), item_count());
    bool complete = true;
    for_each_tile(range, tiles_per_row, x0, y0, tw, th, [&](int32_t i, float x, float y, int32_t c, int32_t l) {
        const ColumnRecord15& row = rows[static_cast<size_t>(i)];
        const bool lit = i == selected;
        const uint32_t fill = ui_style_colour(ctx, style_variant.colour_ids[lit ? 0 : 1]);
        const uint32_t text_colour = ui_style_colour(ctx, style_variant.colour_ids[lit ? 4 : 3]);
        // Gives a chequered pattern: a tile with an entry is shaded when line plus column is even,
        // so (0,0) and (1,1) are shaded and (0,1) isn't. A tile without an entry always uses the
        // plain colour.
        const uint32_t picture_colour = row.entry && (l + c) % 2 == 0 ? kTileShade : kTileColour;
        ctx->draw_list_item_piece_g(draw_list, x, y, iw, ih, alpha);
        ctx->fill_rect(draw_list, x, y, iw, ih, ui_colour_of(fill), alpha, 0, 0.0f, 0.5f, 0.5f);

        char name[261];
        // The buffer holds 260 characters and the terminator; a longer name is cut.
        std::snprintf(name, sizeof name, kTileTextFormat, shown_name(row.entry, row.code).c_str());
        const std::string text = ctx->wrap_text(name, kTileTextFont, scale, 3, iw * kTileTextWidthFactor);
        const float w = ctx->measure_text(text.c_str(), kTileTextFont, scale);
        // The height of the text block is its line count times the font height: two line breaks
        // make three lines. The text is drawn that much above the tile's bottom, so a longer name
        // grows upwards.
        const float block = scale == 0.0f ? 0.0f
                                          : static_cast<float>(1 + std::count(text.begin(), text.end(), '\n')) *
                                                ctx->set_font_size(kTileTextFont, scale);
        // Centred by the measured width: in a 180 wide box a text 80 wide starts 90 - 40 = 50 from
        // the left.
        ctx->draw_text(nullptr, draw_list, text.c_str(), kTileTextFont, scale, ui_colour_of(text_colour),
                       x + iw * 0.5f - w * 0.5f, y + ih - block - kTileTextBottomGap, alpha, scissor);

        if (row.picture) {
            if (row.picture->is_loaded()) {
                const Colour32 pc = ui_colour_of(picture_colour);
                // The colour's own alpha is moved into the quad's alpha, with the tint left at
                // 255, so it counts once: a colour alpha of 51 at tile alpha 0.5 gives 0.1.
                draw_list->add_quad(row.picture->texture_resource(), x, y, iw, ih - kTilePictureInset,
                                    UvRect{0, 0, 1, 1}, 0, 0.0f, Colour32{pc.r, pc.g, pc.b, 255},
                                    alpha * static_cast<float>(pc.a) / 255.0f, row.locked ? 1 : 0, 0, 0.5f, 0.5f);
            } else {
                complete = false;  // drawn again once the picture has loaded
            }
        }
        UiSkin::draw_box(kTileBoxPiece, draw_list, *ctx, ui_colour_of(kTileColour), x, y, iw, ih, alpha, 0.0f, 3);
    });
    if (complete) {
        // Both flags are set only when no visible picture was still loading; otherwise the next
        // draw builds the tiles again and picks up the pictures that have arrived.
        cache_valid = 1;
        cache_valid_b = 1;
    }
}
