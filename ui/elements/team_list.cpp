// The team list: rows, fills, selection with scrolling, availability for the rows in view and
// the drawing of the text rows.
#include "ui/elements/team_list.h"

#include <algorithm>
#include <cmath>

#include "ui/core/ui_context.h"
#include "ui/widgets/ui_scroll_bar.h"
#include "vector/draw_list_2d.h"

namespace {
constexpr int32_t kStyleMarkedRow = 109;
constexpr int32_t kStyleRowText = 110;
constexpr int32_t kStyleSelectedText = 111;
// Reserved at the left of a row when show_leading_icon is set; the text then starts 48 further
// right, before cell_padding.
constexpr float kIconColumnWidth = 48.0f;
constexpr float kIconLift = 2.0f;
}  // namespace

TeamListRow::TeamListRow() : label(name_add_ref(g_empty_name)), locked(0), team(nullptr) {}
// Delegating first gives label a name to assign over and starts `locked` at 0, which the
// assignment doesn't copy. A copied row is therefore unlocked until something tests its team
// again.
TeamListRow::TeamListRow(const TeamListRow& other) : TeamListRow() { *this = other; }
TeamListRow& TeamListRow::operator=(const TeamListRow& other) {
    if (&other != this) {
        name_assign(label, other.label);
        team = other.team;
    }
    return *this;
}
TeamListRow::~TeamListRow() { name_release_and_clear(label); }

// With no environment both services stay null: append() then leaves rows unlocked and update()
// tests nothing.
UiTeamList::UiTeamList(UiEnvironment* environment) : UiListView(environment, 2048, 1024) {
    rows.reserve(kTeamListReserve);
    if (environment) {
        availability = static_cast<TeamAvailability*>(environment->find(kEnvTeamAvailability));
        game_state = static_cast<GameState*>(environment->find(kEnvGameState));
    }
}

void UiTeamList::append(const TeamRecord* team, bool test_availability) {
    rows.emplace_back();
    TeamListRow& r = rows.back();
    r.team = team;
    // `locked` stays 0 when the caller skips the test or there is no service.
    if (test_availability && availability) r.locked = availability->is_available(team_availability_key(*team)) ? 0 : 1;
    invalidate();
}

bool UiTeamList::add_team(const TeamGridSource& source, int32_t id) {
    const TeamRecord* team = source_team(source, id);
    if (!team) return false;
    append(team, true);
    return true;
}

void UiTeamList::common_ending() {
    clamp_team_selection(*this);
    forget_drawing();
}

void UiTeamList::fill_from_ids(const TeamGridSource& source, int32_t a, int32_t b) {
    clear_rows();
    // An id that resolves to no team adds no row, so a row's index can be lower than its id's
    // place in the group.
    for (int32_t id : source_team_group(source, a, b)) add_team(source, id);
    invalidate();
}

// Without a database or a filter the list ends up empty and the result is 0. A preferred team that
// is absent or not found leaves the selection to common_ending().
int32_t UiTeamList::fill_matching(const TeamGridSource& source) {
    clear_rows();
    if (source.database && source.filter) {
        for (const TeamRecord* t : source_matching_teams(source)) append(t, true);
        const int32_t preferred = source.preferred.present ? team_row_index(rows, source.preferred.value, true) : -1;
        if (preferred >= 0) select(preferred);
    }
    common_ending();
    return item_count();
}

int32_t UiTeamList::fill_from_database(const void* context, const TeamPlayerDatabase& db,
                                       const std::vector<TeamStoreRecord>& records,
                                       const std::map<int32_t, int32_t>* id_map, TeamRuleCheck* rules,
                                       const TeamFilter& filter, bool has_preferred, int32_t preferred) {
    clear_rows();
    std::vector<const TeamRecord*> teams;
    db.team_list(teams, true, false);
    // Rows are added without an availability test, so they start unlocked and update() sets
    // `locked` once they are in view.
    for (const TeamRecord* t : teams)
        if (team_filter_matches_in_database(*t, filter, context, records, id_map, rules)) append(t, false);
    // Sorting comes before selecting because the selection is a row index; sorting afterwards
    // would leave it on a different team.
    sort_rows();
    if (has_preferred) select_team(preferred);
    common_ending();
    return item_count();
}

void UiTeamList::fill_from_list(const std::vector<const TeamRecord*>& teams) {
    clear_rows();
    for (const TeamRecord* t : teams)
        if (t) append(t, false);
    clamp_team_selection(*this);
    invalidate();
}

// The result says whether the team has a row, not whether the selection changed. An unknown id
// leaves the selection alone.
bool UiTeamList::select_team(int32_t id) {
    const int32_t i = team_row_index(rows, id, false);
    if (i < 0) return false;
    select(i);
    return true;
}

bool UiTeamList::move(int32_t delta) {
    const int32_t c = item_count();
    const int64_t moved = int64_t{selected} + delta;  // any int32 selection and delta
    // Stepping past either end lands on the opposite end, whatever the overshoot. With 5 rows, 4 +
    // 1 gives row 0, 3 + 4 also gives row 0, and 0 - 1 gives row 4.
    const int32_t target = moved >= c ? 0 : (moved < 0 ? c - 1 : static_cast<int32_t>(moved));
    return select(target);
}

bool UiTeamList::contains_any(const TeamIdList& ids) const { return team_rows_contain_any(rows, ids); }

bool UiTeamList::select(int32_t index) {
    const bool changed = UiScrollList::select(index);
    const int32_t c = item_count();
    const int64_t v = visible_row_count();  // a script sets it to any int32
    if (index >= 0 && c > 0) {
        // Scrolls just far enough to show the row. With 10 rows in view from row 0, selecting row
        // 12 gives 12 + 1 - 10 = 3, so rows 3 to 12 show.
        if (index == 0) first_visible_row = 0;
        else if (index >= first_visible_row + v) first_visible_row = static_cast<int32_t>(std::min<int64_t>(index + 1 - v, INT32_MAX));
        else if (index < first_visible_row) first_visible_row = index;
        if (scroll_bar) scroll_bar->set_range(first_visible_row, static_cast<int32_t>(std::clamp<int64_t>(c - v + 1, INT32_MIN, INT32_MAX)), 1, false);
    } else {
        // A negative index or an empty list puts the view back at the top.
        first_visible_row = 0;
    }
    invalidate();
    return changed;
}

void UiTeamList::update(float dt) {
    UiListView::update(dt);
    if (game_state) highlight_state = game_state->highlight_state;
    if (selected < 0 || !availability) return;
    // The end is cut to the row count: from row 3 with 10 in view and 8 rows, the loop tests rows
    // 3 to 7.
    const int32_t end = static_cast<int32_t>(std::min<int64_t>(int64_t{first_visible_row} + visible_row_count(), item_count()));
    for (int32_t i = std::max(0, first_visible_row); i < end; ++i) {
        TeamListRow& r = rows[static_cast<size_t>(i)];
        if (!r.team) continue;
        const uint8_t locked = availability->is_available(team_availability_key(*r.team)) ? 0 : 1;
        // Invalidates only when a lock flips, so unchanged availability asks for no redraw.
        if (locked != r.locked) {
            r.locked = locked;
            invalidate();
        }
    }
}

void UiTeamList::draw_content(UiContext* ctx, ScissorStack* scissor, DrawBuffer* buffer) {
    if (!draw_list || !ctx) return;
    draw_list->clear();
    const float x = absolute_x(), top = std::floor(absolute_y());
    const float w = width(), h = height();
    draw_list->clip[0] = 0;
    draw_list->clip[1] = ui_trunc_int(top);
    draw_list->clip[2] = 1920;
    draw_list->clip[3] = ui_trunc_int(h);
    draw_list->clip_enabled = 1;
    highlight_element = -1;
    const float alpha = world_alpha(), size = world_scale();
    const float r = row_height;
    // Centres the text in the row, rounded down: a row of 40 with text 25 high gives floor(7.5) =
    // 7.
    const float drop = std::floor((r - ctx->text_block_height("A", kTeamListFont, size)) * kCentreRatio);
    // In any other mode the factor is 0: the selected row gets no highlight and falls through to
    // the marked or stripe fill, and a marked row's fill has zero alpha.
    const float mode_factor =
        highlight_mode == kHighlightPulse ? 1.0f : (highlight_mode == kHighlightSteady ? kCentreRatio : 0.0f);
    const float lead = show_leading_icon ? kIconColumnWidth : 0.0f;
    const float bottom = top + h;
    float y = update_scroll(top, h, r);
    const int32_t c = item_count();
    bool synced = false;
    int32_t i = 0;
    // A row that would cross the bottom edge is not drawn: with a height of 100 and rows of 40
    // starting at the top, two rows fit. A row cut by the top edge is still drawn.
    for (; i < c && y + r <= bottom; ++i, y += r) {
        if (y + r <= top) continue;
        // The scroll bar follows the first row that starts at or below the top edge, once per
        // draw, not a row partly scrolled off.
        if (!synced && y >= top) {
            sync_scrollbar(i);
            synced = true;
        }
        const bool sel = i == selected;
        if (sel && mode_factor > 0.0f) {
            draw_highlight(ctx, x, y, w, r, alpha, 0.0f, highlight_state);
            if (show_leading_icon && highlight_mode == kHighlightPulse)
                ctx->draw_input56_icon(draw_list, x, y + r * 0.5f - kIconLift, lead, r, alpha);
        } else if (i == marked) {
            fill_rect_centred(ctx, x, y, w, r, alpha * mode_factor, ui_style_colour(ctx, kStyleMarkedRow));
        } else {
            const Colour32 stripe = (i % 2 == 0) ? stripe_colour_even : stripe_colour_odd;
            ctx->fill_rect(draw_list, x, y, w, r, stripe, alpha * stripe_alpha, 0, 0.0f, 0.5f, 0.5f);
        }
        const TeamListRow& row = rows[static_cast<size_t>(i)];
        const char* name = row.team ? team_display_name(*row.team) : "";
        ctx->draw_text(nullptr, draw_list, name, kTeamListFont, size,
                       ui_colour_of(ui_style_colour(ctx, sel ? kStyleSelectedText : kStyleRowText)),
                       x + lead + cell_padding, y + drop, alpha, scissor);
    }
    // Empty rows fill the rest of the view, the stripe parity continuing.
    const FillerRows fill = filler_rows(ctx, y, top, bottom, r);
    y = fill.y;
    // Counts the filler rows already passed so that i % 2 keeps alternating from the last real
    // row.
    i += fill.passed;
    // The y + r != y test ends the loop when the row height is zero or too small to change y as a
    // float.
    for (int32_t k = 0; y + r <= bottom && y < fill.bottom && k < fill.most && y + r != y; y += r, ++i, ++k) {
        const Colour32 stripe = (i % 2 == 0) ? stripe_colour_even : stripe_colour_odd;
        ctx->fill_rect(draw_list, x, y, w, r, stripe, alpha * stripe_alpha, 0, 0.0f, 0.5f, 0.5f);
    }
    draw_list->flush("team_list", scissor, buffer);
}
