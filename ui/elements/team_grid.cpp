// The team grid: rows, fills, cursor, marks, sort, badge pass and drawing.
#include "ui/elements/team_grid.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "ui/core/ui_context.h"
#include "ui/core/ui_skin_pieces.h"
#include "ui/widgets/ui_scroll_bar.h"
#include "vector/draw_list_2d.h"

namespace {

// Drawing factors of a cell: the badge takes at most this share of the inner height, centred;
// the name wraps to a share of the cell's width; the badge's vertex alpha is scaled.
constexpr float kBadgeHeightFactor = 0.6f;
// The overlay frame over every cell: the skin's box piece, stretched (the tile lists' box).
constexpr int32_t kCellOverlayPiece = 1;
constexpr int32_t kCellOverlayMode = 3;
constexpr float kBadgeCentre = 0.5f;
constexpr float kBadgeAlphaScale = 1.0f;
constexpr float kNameWidthFraction = 0.9f;
constexpr float kNameCentreFraction = 0.5f;
constexpr float kNameSize = 0.8f;
constexpr float kValueSize = 1.0f;
constexpr float kLockMarkInset = 4.0f;
constexpr float kLockMarkScale = 1.0f;
constexpr int32_t kCellFont = 16;
constexpr int32_t kNameLines = 3;
constexpr Colour32 kLockMarkColour{255, 255, 255, 255};

// Nulling the slot with the release keeps a later release, or the grid's destructor, from giving
// the same reference back again.
void texture_release(NamedResourceHandle*& slot) {
    named_resource_release(slot);
    slot = nullptr;
}

}  // namespace

// --- ColumnRecord16

ColumnRecord16::ColumnRecord16() {
    // Every text handle starts on the shared empty name with its own reference, so the sorts can
    // dereference handles without null tests.
    for (int32_t i = 0; i < kCellTexts; ++i) {
        cell_text[i] = name_add_ref(g_empty_name);
        alt_text[i] = name_add_ref(g_empty_name);
        cell_colour[i] = 0;
    }
    caption = name_add_ref(g_empty_name);
    subcaption = name_add_ref(g_empty_name);
    badge = TeamBadge{};
    team = nullptr;
    badge_texture_alt = badge_texture = nullptr;
    value = stat_b = stat_c = stat_d = rating_a = rating_b = 0.0f;
    count_a = count_b = 0;
    marked = placeholder = unavailable = flag_a = flag_b = 0;
    team_use = nullptr;
}

// The default constructor runs first because the assignment releases what the target holds, and so
// needs valid handles and null pointers there.
ColumnRecord16::ColumnRecord16(const ColumnRecord16& other) : ColumnRecord16() { *this = other; }

ColumnRecord16& ColumnRecord16::operator=(const ColumnRecord16& other) {
    if (&other == this) return *this;
    // The new use is taken before the old one is dropped: if both rows share one team_use,
    // dropping first could end its last use.
    if (other.team_use) other.team_use->use();
    if (team_use) team_use->drop();
    team_use = other.team_use;
    team = other.team;
    value = other.value;
    stat_b = other.stat_b;
    stat_c = other.stat_c;
    stat_d = other.stat_d;
    rating_a = other.rating_a;
    rating_b = other.rating_b;
    count_a = other.count_a;
    count_b = other.count_b;
    name_assign(caption, other.caption);
    name_assign(subcaption, other.subcaption);
    for (int32_t i = 0; i < kCellTexts; ++i) {
        name_assign(cell_text[i], other.cell_text[i]);
        name_assign(alt_text[i], other.alt_text[i]);
        cell_colour[i] = other.cell_colour[i];
    }
    flag_a = other.flag_a;
    flag_b = other.flag_b;
    badge = other.badge;
    // New references are taken before the old ones are released, for the same reason as with
    // team_use: both rows may hold the same picture.
    NamedResourceHandle* a = texture_add_ref(other.badge_texture_alt);
    NamedResourceHandle* b = texture_add_ref(other.badge_texture);
    texture_release(badge_texture_alt);
    texture_release(badge_texture);
    badge_texture_alt = a;
    badge_texture = b;
    return *this;
}

void ColumnRecord16::reset_visuals() {
    badge = TeamBadge{};
    texture_release(badge_texture_alt);
    texture_release(badge_texture);
}

void ColumnRecord16::release() {
    // The badge description and pictures go first, then the use. team is cleared only together
    // with a team_use; the numbers and flag bytes keep their values, so a caller that reuses the
    // row must overwrite them.
    reset_visuals();
    if (team_use) {
        team_use->drop();
        team_use = nullptr;
        team = nullptr;
    }
    name_assign(subcaption, g_empty_name);
    name_assign(caption, g_empty_name);
    for (int32_t i = kCellTexts - 1; i >= 0; --i) {
        name_assign(alt_text[i], g_empty_name);
        name_assign(cell_text[i], g_empty_name);
    }
}

// --- UiTeamGrid

UiTeamGrid::UiTeamGrid(UiEnvironment* environment) : UiListView(environment, 2048, 1024) {
    // append_team and fill_placeholders stop at this capacity, so adding rows never reallocates
    // and references such as rows.back() stay valid while a row is filled in.
    rows.reserve(kTeamGridCapacity);
    if (environment) {
        renderer = static_cast<BadgeRenderer*>(environment->find(kEnvBadgeRenderer));
        resources = static_cast<NamedResourceService*>(environment->find(kEnvTextureService));
        availability = static_cast<TeamAvailability*>(environment->find(kEnvTeamAvailability));
        game_state = static_cast<GameState*>(environment->find(kEnvGameState));
    }
    columns.resize(static_cast<size_t>(cells_per_row));
    if (resources) trailing_texture = resources->acquire(kTeamGridTrailingPicture);
}

UiTeamGrid::~UiTeamGrid() {
    release_rows();
    texture_release(trailing_texture);
}

ColumnRecord16* UiTeamGrid::row_at(int32_t index) {
    // An index equal to the row count is the trailing tile's position, which has no row, so it
    // gives null like any other index out of range.
    if (index < 0 || index >= static_cast<int32_t>(rows.size())) return nullptr;
    return &rows[static_cast<size_t>(index)];
}

// The handle is lent without a reference of its own; a row or column out of range gets the empty
// name rather than null.
NameHandle* UiTeamGrid::cell_text(int32_t row, int32_t column_id) {
    ColumnRecord16* r = row_at(row);
    if (!r || column_id < 0 || column_id >= kCellTexts) return g_empty_name;
    return r->cell_text[column_id];
}

bool UiTeamGrid::availability_of(const TeamRecord& team) {
    // Without an availability service every team counts as available.
    return !availability || availability->is_available(team_availability_key(team));
}

bool UiTeamGrid::append_team(const TeamRecord* team) {
    if (!team) return false;
    if (rows.size() >= static_cast<size_t>(kTeamGridCapacity)) {
        // A refusal must reach the caller as false: the fills write statistics into rows.back()
        // after a true result and would otherwise overwrite the last accepted team's numbers.
        ++refused_rows;
        return false;
    }
    rows.emplace_back();
    ColumnRecord16& r = rows.back();
    r.team = team;
    r.badge = team_badge(*team);
    r.unavailable = availability_of(*team) ? 0 : 1;
    invalidate();
    return true;
}

void UiTeamGrid::add_stats(ColumnRecord16& row, TeamStatsSource* stats, int32_t entry) {
    if (!stats || !row.team) return;
    // The zeros stand if the source writes nothing. Without a source the row's numbers stay as
    // they are.
    float out[4] = {0, 0, 0, 0};
    stats->team_stats(*row.team, entry, out);
    row.value = out[0];
    row.stat_b = out[1];
    row.stat_c = out[2];
    row.stat_d = out[3];
}

void UiTeamGrid::release_rows() { rows.clear(); }

void UiTeamGrid::begin_fill() {
    if (renderer) renderer->clear_targets();
    release_rows();
}

void clamp_team_selection(UiListView& view) {
    // An empty grid ends with selection 0, whatever refresh_selection leaves.
    view.refresh_selection();
    if (view.item_count() == 0) view.selected = 0;
}

std::vector<int32_t> source_team_group(const TeamGridSource& source, int32_t a, int32_t b) {
    std::vector<int32_t> ids;
    if (source.database) source.database->team_group(ids, a, b);
    return ids;
}

std::vector<const TeamRecord*> source_matching_teams(const TeamGridSource& source) {
    // The caller must have checked database and filter for null, as fill_matching does.
    const TeamFilter& f = *source.filter;
    std::vector<const TeamRecord*> teams;
    // The first flag is query_flag_a inverted: unset or false passes true. With neither flag set
    // the call is the same as the fixed true, false of fill_from_database.
    source.database->team_list(teams, !(f.query_flag_a.present && f.query_flag_a.value),
                               f.query_flag_b.present && f.query_flag_b.value);
    std::erase_if(teams, [&](const TeamRecord* t) { return !team_filter_matches(*t, f, source.context); });
    return teams;
}

void UiTeamGrid::select_preferred(int32_t id, bool alternate_too) {
    const int32_t i = team_row_index(rows, id, alternate_too);
    // An id without a row leaves the selection alone.
    if (i >= 0) select(i);
}

bool UiTeamGrid::add_team(const TeamGridSource& source, int32_t id) {
    if (!append_team(source_team(source, id))) return false;
    scene = source.scene;
    if (placeholder_mode) {
        // The bound leaves out the row just appended. With rows A, P, P, where P is a placeholder,
        // adding B gives A, P, P, B; B is copied over the first P and the last row removed,
        // leaving A, B, P. Without a placeholder B stays at the end.
        for (size_t i = 0; i + 1 < rows.size(); ++i)
            if (rows[i].placeholder) {
                // The new team takes the first placeholder's place.
                rows[i].release();
                rows[i] = rows.back();
                // Assignment does not carry the placeholder and unavailable bytes, so both are set
                // by hand; without this the team would still count as a placeholder and be
                // replaced by the next one.
                rows[i].placeholder = 0;
                rows[i].unavailable = rows.back().unavailable;
                rows.pop_back();
                break;
            }
    }
    invalidate();
    return true;
}

void UiTeamGrid::fill_from_ids(const TeamGridSource& source, int32_t a, int32_t b) {
    begin_fill();
    for (int32_t id : source_team_group(source, a, b)) add_team(source, id);
    invalidate();
}

int32_t UiTeamGrid::fill_matching(const TeamGridSource& source) {
    begin_fill();
    if (source.database && source.filter) {
        for (const TeamRecord* t : source_matching_teams(source))
            if (append_team(t)) add_stats(rows.back(), source.stats, source.stats_entry);
        scene = source.scene;
    }
    // The selection is a row index, so the preferred team can be looked up only after sorting has
    // settled the order; the clamp comes last, once the rows and the selection are set.
    sort_rows();
    if (source.preferred.present) select_preferred(source.preferred.value, true);
    clamp_team_selection(*this);
    forget_drawing();
    invalidate();
    return item_count();
}

int32_t UiTeamGrid::fill_from_database(VectorScene* fill_scene, const void* context, const TeamPlayerDatabase& db,
                                       const std::vector<TeamStoreRecord>& records,
                                       const std::map<int32_t, int32_t>* id_map, TeamRuleCheck* rules,
                                       TeamStatsSource* stats, const TeamFilter& filter, bool has_preferred,
                                       int32_t preferred) {
    begin_fill();
    std::vector<const TeamRecord*> teams;
    // The filter's two query flags are not consulted by this fill; fill_matching is the one that
    // passes them on.
    db.team_list(teams, true, false);
    for (const TeamRecord* t : teams)
        if (team_filter_matches_in_database(*t, filter, context, records, id_map, rules) && append_team(t))
            add_stats(rows.back(), stats, 0);
    scene = fill_scene;
    sort_rows();
    if (has_preferred) select_preferred(preferred, false);
    clamp_team_selection(*this);
    forget_drawing();
    invalidate();
    return item_count();
}

int32_t UiTeamGrid::fill_from_database_b(VectorScene* fill_scene, const void* context, const TeamPlayerDatabase& db,
                                         TeamStatsSource* stats, const TeamSquads& squads, const TeamFilter& filter,
                                         bool has_preferred, int32_t preferred) {
    // The squads are turned into store records so that both fills share one path. With no rule
    // object passed, a filter that has a rule value lets no team through.
    return fill_from_database(fill_scene, context, db, squad_store_records(squads), nullptr, nullptr, stats, filter,
                              has_preferred, preferred);
}

void UiTeamGrid::fill_from_list(VectorScene* fill_scene, const std::vector<const TeamRecord*>& teams) {
    begin_fill();
    // The given order is kept, with no sorting, and append_team skips null entries.
    for (const TeamRecord* t : teams) append_team(t);
    scene = fill_scene;
    clamp_team_selection(*this);
    invalidate();
}

void UiTeamGrid::fill_from_squads(VectorScene* fill_scene, const TeamSquads& squads, const TeamFilter& filter,
                                  TeamStatsSource* stats, int32_t entry) {
    begin_fill();
    for (const TeamSquads::Entry& e : squads.teams)
        if (e.team && team_filter_matches_in_squads(*e.team, filter, squads) && append_team(e.team))
            add_stats(rows.back(), stats, entry);
    scene = fill_scene;
    sort_rows();
    clamp_team_selection(*this);
    invalidate();
}

void UiTeamGrid::fill_from_id_list(const TeamPlayerDatabase* db, const void* context, TeamStatsSource* stats,
                                   const TeamIdList& ids, const TeamFilter& filter) {
    begin_fill();
    for (int32_t i = 0; i < ids.used(); ++i) {
        const TeamRecord* t = find_team_by_id(db, ids.ids[i]);
        if (t && team_filter_matches(*t, filter, context) && append_team(t)) add_stats(rows.back(), stats, 0);
    }
    // The order of the ids stays unless a sort column has been chosen.
    if (sort_column >= 0) sort_rows();
    clamp_team_selection(*this);
    invalidate();
}

void UiTeamGrid::fill_placeholders() {
    release_rows();
    // Multiplying in 64 bits keeps large script values from overflowing before the capacity limits
    // them, and a negative count becomes 0. Five cells in four rows ask for 20 placeholders.
    const int32_t n = static_cast<int32_t>(
        std::min<int64_t>(kTeamGridCapacity, int64_t{std::max(0, cells_per_row)} * std::max(0, grid_rows)));
    for (int32_t i = 0; i < n; ++i) {
        rows.emplace_back();
        ColumnRecord16& r = rows.back();
        r.placeholder = 1;
        if (resources) r.badge_texture = resources->acquire(kTeamPlaceholderPicture);
    }
    // From now on add_team puts a new team in a placeholder's cell.
    placeholder_mode = 1;
}

void UiTeamGrid::refresh_selected(TeamStatsSource* stats, int32_t entry) {
    ColumnRecord16* r = selected_row();
    if (!r || !r->team) return;
    add_stats(*r, stats, entry);
    // reset_visuals also blanks the badge description, so it must come before the badge is read
    // again. The pictures are left empty, and textures_dirty makes the next update render them if
    // the row is on screen.
    r->reset_visuals();
    r->badge = team_badge(*r->team);
    r->unavailable = availability_of(*r->team) ? 0 : 1;
    textures_dirty = 1;
    invalidate();
}

void UiTeamGrid::render_textures(ColumnRecord16& row) {
    if (!renderer) return;
    // Both pictures are requested before the old ones go, so a handle that comes back unchanged
    // does not lose its last reference in between.
    NamedResourceHandle* alt = renderer->render_badge(row.badge, scene, kBadgeObjectNameAlt, kBadgeWidth, kBadgeHeight);
    NamedResourceHandle* main = renderer->render_badge(row.badge, scene, kBadgeObjectName, kBadgeWidth, kBadgeHeight);
    texture_release(row.badge_texture_alt);
    texture_release(row.badge_texture);
    row.badge_texture_alt = alt;
    row.badge_texture = main;
}

void UiTeamGrid::load_teams(const TeamPlayerDatabase& db, int32_t a, int32_t b) {
    begin_fill();
    // The badges come from the database's own graphics when it has a scene of them.
    if (db.graphics_scene) scene = db.graphics_scene;
    std::vector<int32_t> ids;
    db.team_group(ids, a, b);
    // Pictures are rendered at once for each row, without waiting for update, which covers visible
    // cells only.
    for (int32_t id : ids)
        if (append_team(find_team_by_id(&db, id))) render_textures(rows.back());
    invalidate();
}

void UiTeamGrid::update_selected_team(VectorScene* update_scene, TeamStatsSource* stats, int32_t entry) {
    ColumnRecord16* r = selected_row();
    if (!r || !r->team) return;
    add_stats(*r, stats, entry);
    r->badge = team_badge(*r->team);
    scene = update_scene;
    // Unlike refresh_selected, this renders straight away and from the scene just given, so scene
    // must be set first.
    render_textures(*r);
    invalidate();
}

bool UiTeamGrid::select(int32_t index) {
    // After the base class has taken the index, the rest scrolls just far enough to show its row.
    // With 4 cells a row, 3 visible rows and the first at 0, index 17 is in row 4 and the first
    // visible row becomes 4 + 1 - 3 = 2; index 5, in row 1, then moves it back to 1.
    const bool changed = UiScrollList::select(index);
    const int32_t c = item_count(), k = cells_per_row;
    if (index >= 0 && c > 0 && k > 0) {
        // In 64 bits, held to the int32 range: a script sets the visible rows to any int32.
        const int64_t v = visible_row_count();
        const int32_t last = (c - 1) / k;
        const int32_t r = index / k;
        if (r == 0) first_visible_row = 0;
        else if (r >= v + first_visible_row) first_visible_row = static_cast<int32_t>(std::min<int64_t>(r + 1 - v, INT32_MAX));
        else if (r < first_visible_row) first_visible_row = r;
        // The range is the number of possible first rows: 18 teams in rows of 4 make last 4, and
        // with 3 visible rows 4 - 3 + 2 = 3 allows rows 0, 1 and 2 on top.
        if (scroll_bar) scroll_bar->set_range(first_visible_row, static_cast<int32_t>(std::clamp<int64_t>(last - v + 2, INT32_MIN, INT32_MAX)), 1, false);
    } else {
        first_visible_row = 0;
    }
    // update renders visible cells only, and a move may bring rows on screen that still lack
    // pictures.
    textures_dirty = 1;
    invalidate();
    return changed;
}

namespace {

// How a field id orders rows: by its value word (ascending or larger first), by its text, or not
// at all (the tie-break alone).
enum class FieldOrder { kNone, kValueAscending, kValueDescending, kText };

// The id later indexes cell_text or cell_colour, so an id added to these cases must be below
// kCellTexts.
FieldOrder field_order(int32_t field) {
    switch (field) {
        case 0: case 5: case 7: case 13: return FieldOrder::kValueAscending;
        case 4: case 6: return FieldOrder::kValueDescending;
        case 2: case 3: case 8: case 9: return FieldOrder::kText;
        default: return FieldOrder::kNone;
    }
}

// The ascending tie-break: field-2 texts, field-3 texts, then the team id (unsigned). Equal texts
// in different handles go on to the next key, so the order stays strict and weak.
bool field_tie_break(const ColumnRecord16& a, const ColumnRecord16& b) {
    for (int32_t f : {2, 3}) {
        const NameHandle* x = a.cell_text[f];
        const NameHandle* y = b.cell_text[f];
        if (x == y) continue;
        const int32_t order = folded_compare(x->c_str(), y->c_str());
        if (order != 0) return order < 0;
    }
    return static_cast<uint32_t>(a.team_id()) < static_cast<uint32_t>(b.team_id());
}

}  // namespace

void UiTeamGrid::sort_by_field(int32_t field, bool descending) {
    const FieldOrder order = field_order(field);
    std::sort(rows.begin(), rows.end(), [order, field, descending](const ColumnRecord16& a, const ColumnRecord16& b) {
        if (order == FieldOrder::kText) {
            if (a.cell_text[field] != b.cell_text[field]) {
                const int32_t c = folded_compare(a.cell_text[field]->c_str(), b.cell_text[field]->c_str());
                if (c != 0) return descending ? c > 0 : c < 0;
            }
        } else if (order != FieldOrder::kNone) {
            const uint32_t x = a.cell_colour[field], y = b.cell_colour[field];
            if (x != y) {
                // descending turns each field's own direction round: field 4 puts larger values
                // first by default and smaller ones first when descending, field 0 the other way.
                // The tie-break is not affected and stays ascending.
                const bool larger_first = (order == FieldOrder::kValueDescending) != descending;
                return larger_first ? x > y : x < y;
            }
        }
        return field_tie_break(a, b);
    });
    invalidate();
}

void UiTeamGrid::sort_rows() {
    if (field_sort) {
        // Without a valid column the rows keep their present order.
        if (sort_column < 0 || sort_column >= static_cast<int32_t>(columns.size())) return;
        sort_by_field(columns[static_cast<size_t>(sort_column)].id, sort_descending != 0);
        return;
    }
    std::sort(rows.begin(), rows.end(), [](const ColumnRecord16& a, const ColumnRecord16& b) {
        // A row without a team sorts under the empty text, ahead of named teams.
        const char* na = a.team ? team_sort_name(*a.team) : "";
        const char* nb = b.team ? team_sort_name(*b.team) : "";
        if (na == nb) {
            if (a.value != b.value) return a.value < b.value;
            return a.team_id() < b.team_id();
        }
        return folded_compare(na, nb) < 0;
    });
}

void UiTeamGrid::set_grid(int32_t n, int32_t grid_row_count, float total_width) {
    // columns keeps one entry per cell of a row, and a negative count becomes none.
    columns.resize(static_cast<size_t>(std::max(0, n)));
    cells_per_row = std::max(0, n);
    grid_rows = grid_row_count;
    // A negative width changes the cell counts alone and leaves the stored width and the visible
    // rows as they were.
    if (total_width >= 0.0f) {
        spare_size = total_width;
        visible_rows = grid_row_count;
    }
}

float UiTeamGrid::column_width(int32_t) {
    const float k = static_cast<float>(std::max(1, cells_per_row));
    // A set total width is shared equally, 800 over 4 cells giving 200; a negative one means that
    // the grid's own width less its margins is shared instead.
    if (spare_size >= 0.0f) return cells_per_row > 0 ? spare_size / k : 0.0f;
    return (width() - margin_left - margin_right) / k;
}

bool UiTeamGrid::move(int32_t delta, bool linear) {
    // In 64 bits: the selection, the delta and the cells per row are any int32 a script gives.
    const int64_t c = item_count(), s = selected;
    if (c <= 0) return select(0);
    int64_t target;
    if (linear) {
        // With 10 teams, one step on from 9 gives 0 and one step back from 0 gives 9; the trailing
        // tile is not a target here.
        target = s + delta;
        if (target >= c) target = 0;
        else if (target < 0) target = c - 1;
    } else {
        const int64_t k = std::max(1, cells_per_row);
        // The row count is rounded up: 10 teams in rows of 4 make 3. Down from 7 reaches 11, past
        // the end, and stops on 9; down from 9, already in the last row, goes to 0. Up from 1
        // gives -3, and adding 12 gives 9.
        const int64_t grid = (c - 1 + k) / k;
        target = s + delta * k;
        if (target >= c) target = (s / k + 1 == grid) ? 0 : c - 1;
        else if (target < 0) target = std::min(target + k * grid, c - 1);
    }
    return select(static_cast<int32_t>(std::clamp<int64_t>(target, INT32_MIN, INT32_MAX)));
}

// Steps run round the indexes 0 to the team count: with 10 teams, one step on from 10, the
// trailing tile, returns to 0.
bool UiTeamGrid::move_columns(int32_t delta) {
    const int64_t positions = int64_t{item_count()} + 1;  // the teams and the trailing tile
    if (cells_per_row < 1) return false;
    // A non-negative remainder: a step back from the first tile lands on the trailing one.
    const int64_t target = ((int64_t{selected} + delta) % positions + positions) % positions;
    return select(static_cast<int32_t>(target));
}

bool UiTeamGrid::move_rows(int32_t delta) {
    const int64_t n = item_count(), c = cells_per_row, s = selected;
    if (c < 1) return false;
    // last is the first index of the row holding the trailing tile, and n is that tile itself.
    // With 10 teams in rows of 4, last is 8: up from 1 gives 9, down from 7 gives the trailing
    // tile, 10, and down from 9 gives 1.
    const int64_t col = s % c, last = n - n % c;
    int64_t target = s + int64_t{delta} * c;
    if (target < 0) target = std::min(last + col, n);
    if (target > n) {
        if (s - col >= last) target = col;  // from the last row to the same column of the top row
        else target = delta > 1 ? std::min(last + col, n) : n;
    }
    return select(static_cast<int32_t>(std::max<int64_t>(target, 0)));
}

bool UiTeamGrid::select_team(int32_t id) {
    const int32_t i = team_row_index(rows, id, false);
    if (i < 0) return false;
    select(i);
    return true;
}

int32_t UiTeamGrid::mark_selected() {
    ColumnRecord16* r = selected_row();
    if (!r) return 0;  // marks stay as they are without a valid selection
    // Clearing first leaves exactly one marked row.
    for (ColumnRecord16& row : rows) row.marked = 0;
    r->marked = 1;
    invalidate();
    return r->team_id();
}

int32_t UiTeamGrid::clear_marks() {
    ColumnRecord16* r = selected_row();
    // Without a selected row no mark is cleared and the result is 0.
    if (!r) return 0;
    for (ColumnRecord16& row : rows) row.marked = 0;
    return r->team_id();
}

bool UiTeamGrid::is_selected_marked() {
    ColumnRecord16* r = selected_row();
    return r && r->marked;
}

bool UiTeamGrid::has_several_marked() const {
    int32_t n = 0;
    for (const ColumnRecord16& row : rows)
        if (row.marked && ++n >= 2) return true;
    return false;
}

void UiTeamGrid::mark_team(int32_t id) {
    for (ColumnRecord16& row : rows)
        if (row.team && row.team_id() == id) {
            // Other marks stay, so repeated calls can mark several teams; only the first row with
            // the id is marked.
            row.marked = 1;
            return;
        }
}

bool UiTeamGrid::contains_any(const TeamIdList& ids) const { return team_rows_contain_any(rows, ids); }

void UiTeamGrid::update(float dt) {
    UiListView::update(dt);
    // A new change count makes the visible cells be checked and rendered again even if the grid
    // itself has not changed; otherwise update stops here unless textures_dirty is set.
    if (game_state && game_state->change_count != seen_change_count) {
        seen_change_count = game_state->change_count;
        textures_dirty = 1;
    } else if (!textures_dirty) {
        return;
    }
    const int32_t k = cells_per_row, v = visible_row_count(), c = item_count();
    // The visible cells counted in 64 bits (a script sets the cells per row and the visible rows)
    // and read only where rows are.
    const int64_t first = int64_t{first_visible_row} * k;
    // With first visible row 2, 4 cells a row, 3 visible rows and 18 teams, the cells run from 8
    // up to 18, the end of 20 being cut to the count. A negative selection makes the range empty.
    const int32_t begin = static_cast<int32_t>(std::clamp<int64_t>(first, 0, c));
    const int32_t end = selected < 0 ? begin : static_cast<int32_t>(std::clamp<int64_t>(first + int64_t{k} * v, begin, c));
    for (int32_t i = begin; i < end; ++i) {
        ColumnRecord16& r = rows[static_cast<size_t>(i)];
        if (!r.team) continue;
        const uint8_t u = availability_of(*r.team) ? 0 : 1;
        if (u != r.unavailable) {
            r.unavailable = u;
            invalidate();
        }
    }
    if (!textures_dirty) return;
    if (renderer)
        for (int32_t i = begin; i < end; ++i) {
            ColumnRecord16& r = rows[static_cast<size_t>(i)];
            if (!r.team) continue;
            NamedResourceHandle* alt = renderer->render_badge(r.badge, scene, kBadgeObjectNameAlt, kBadgeWidth, kBadgeHeight);
            NamedResourceHandle* main = renderer->render_badge(r.badge, scene, kBadgeObjectName, kBadgeWidth, kBadgeHeight);
            texture_release(r.badge_texture_alt);
            texture_release(r.badge_texture);
            r.badge_texture_alt = alt;
            r.badge_texture = main;
        }
    // Cleared even without a renderer, so the work is not repeated at each update.
    textures_dirty = 0;
}

void UiTeamGrid::draw_content(UiContext* ctx, ScissorStack* scissor, DrawBuffer* buffer) {
    if (!draw_list || !ctx) return;
    draw_list->clear();
    const float top = std::floor(absolute_y());
    draw_list->clip[0] = 0;
    draw_list->clip[1] = ui_trunc_int(top);
    draw_list->clip[2] = 1920;
    draw_list->clip[3] = ui_trunc_int(height());
    draw_list->clip_enabled = 1;
    // At least one cell per row, since k is a divisor below.
    const int32_t k = std::max(1, cells_per_row), v = visible_row_count(), c = item_count();
    const float x0 = absolute_x() + margin_left, y0 = absolute_y() + grid_top;
    const float pitch = column_width(0);
    const float h = row_height;
    const float w = pitch - 2.0f * cell_padding, hh = h - 2.0f * cell_padding;
    const float alpha = world_alpha();
    const float line = ctx->text_block_height("A", kCellFont, world_scale());
    // Cells counted in 64 bits, as the update counts them; rows read only where they are.
    const int64_t first = int64_t{first_visible_row} * k, room = int64_t{k} * v;
    // With a negative selection no team cell is drawn and the trailing tile takes the first cell.
    const int64_t end = selected < 0 ? first : std::min<int64_t>(c, first + room);
    const UiStyleVariant& styles = style_variant;
    texture_pending = 0;
    for (int32_t i = static_cast<int32_t>(std::clamp<int64_t>(first, 0, c)); i < end; ++i) {
        const ColumnRecord16& r = rows[static_cast<size_t>(i)];
        const int64_t slot = i - first;
        const float x = x0 + static_cast<float>(slot % k) * pitch + cell_padding;
        const float y = y0 + static_cast<float>(slot / k) * h + cell_padding;
        const bool sel = i == selected && highlight_selected;
        const int32_t background = sel ? styles.colour_ids[0] : styles.colour_ids[1];
        const int32_t text_style = sel ? styles.colour_ids[4] : styles.colour_ids[3];
        ctx->draw_list_item_piece_g(draw_list, x, y, w, hh, alpha);
        fill_rect_centred(ctx, x, y, w, hh, alpha, ui_style_colour(ctx, background));
        // Set again on each draw while a visible picture is still loading; until it has loaded,
        // its cell shows only the background and the frame.
        if (r.badge_texture && !r.badge_texture->is_loaded()) texture_pending = 1;
        if (r.badge_texture && r.badge_texture->is_loaded()) {
            // The badge is square: a cell of 200 by 200 gives a side of 120, and half of the spare
            // 80 goes to its left.
            const float s = std::min(w, hh * kBadgeHeightFactor);
            const int32_t e = draw_list->add_quad(r.badge_texture->texture_resource(), x + (w - s) * kBadgeCentre,
                                                  y + cell_padding, s, s, UvRect{0, 0, 1, 1}, 0, 0.0f,
                                                  Colour32{255, 255, 255, 255}, alpha * kBadgeAlphaScale,
                                                  r.unavailable ? 1 : 0, 0, 0.5f, 0.5f);
            (void)e;
            if (r.unavailable) {
                const float mw = ctx->piece_width(kLockMarkSprite) * kLockMarkScale;
                const float mh = ctx->piece_height(kLockMarkSprite) * kLockMarkScale;
                ctx->draw_sprite(draw_list, kLockMarkSprite, 0, x + w - kLockMarkInset - mw, y, mw, mh, 0.0f,
                                 kLockMarkColour, alpha, 0);
            }
            const char* name = r.team ? team_display_name(*r.team) : "";
            char buffer_text[261];
            std::snprintf(buffer_text, sizeof buffer_text, "%s", name);
            const std::string wrapped = ctx->wrap_text(buffer_text, kCellFont, kNameSize, kNameLines, w * kNameWidthFraction);
            const float name_y = y + hh - line - text_bottom;
            const float name_w = ctx->measure_text(wrapped.c_str(), kCellFont, kNameSize);
            ctx->draw_text(nullptr, draw_list, wrapped.c_str(), kCellFont, kNameSize,
                           ui_colour_of(ui_style_colour(ctx, text_style)),
                           x + w * kNameCentreFraction - name_w * 0.5f, name_y, alpha, scissor);
            // An exact 0 is hidden. The number is cut, not rounded: 72.9 shows 72, and 0.5 shows
            // 0.
            if (show_value && r.value != 0.0f) {
                char number[32];
                std::snprintf(number, sizeof number, "%d", static_cast<int32_t>(r.value));
                const float vw = ctx->measure_text(number, kCellFont, kValueSize);
                const float vh = ctx->text_block_height(number, kCellFont, kValueSize);
                ctx->draw_text(nullptr, draw_list, number, kCellFont, kValueSize,
                               ui_colour_of(ui_style_colour(ctx, text_style)), x + w - 2.0f * cell_padding - vw,
                               name_y - vh, alpha, scissor);
            }
        }
        // Every cell, loaded or not, ends with the shared overlay frame.
        ui_draw_skin_piece(kCellOverlayPiece, draw_list, *ctx, kUiSkinColour, x, y, w, hh, alpha, 0.0f, kCellOverlayMode);
    }
    // 18 teams with first 8 and room 12 give slot 10, column 2 of row 2. With 20 teams the slot is
    // 12, outside the room, so the tile waits until the grid scrolls.
    const int64_t slot = end - first;
    if (trailing_texture && (end == c || selected < 0) && slot < room) {
        // The trailing tile takes the cell after the last team tile while that cell is on
        // screen; its picture shows once it has loaded.
        const float x = x0 + static_cast<float>(slot % k) * pitch + cell_padding;
        const float y = y0 + static_cast<float>(slot / k) * h + cell_padding;
        // A selection equal to the team count is the trailing tile.
        const bool sel = end == selected && highlight_selected;
        fill_rect_centred(ctx, x, y, w, hh, alpha, ui_style_colour(ctx, sel ? styles.colour_ids[0] : styles.colour_ids[1]));
        if (trailing_texture->is_loaded()) {
            const float s = std::min(w, hh * kBadgeHeightFactor);
            (void)draw_list->add_quad(trailing_texture->texture_resource(), x + (w - s) * kBadgeCentre, y + (hh - s) * 0.5f, s,
                                s, UvRect{0, 0, 1, 1}, 0, 0.0f, Colour32{255, 255, 255, 255}, alpha, 0, 0, 0.5f, 0.5f);
        }
    }
    draw_list->flush("team_grid", scissor, buffer);
}
