// The innings scorecard: construction and copy, the totals and bounds of an innings, the checks
// that a scorecard is consistent, and the operations that start innings and edit their lines and
// orders.
#include "game/state/scorecards/innings.h"

#include <algorithm>

#include "game/records/match_config.h"
#include "game/records/side_team_state.h"
#include "script/binding/engine_services.h"

// Scores live in two maps keyed by team-sheet index, one per batter and one per bowler, and the
// totals are summed from those lines on demand, so an edited line needs no second update.
// Operations that take a match state turn a player id into an index through the side team found by
// this lookup: the batting side's own team, or the other one, side 3 minus it. The checks weigh
// batting lines against bowling lines, with bounds that depend on the earlier innings slots.
// Starting an innings empties it before the side and orders are filled in.
constinit InningsSideTeamLookup g_innings_side_team_lookup = nullptr;

namespace {

constexpr int32_t kEmptyIndex = -1;

// Capacity 0 is the state release() leaves, where clearing alone would give no room for lines, so
// the map is set up again. The batting entry size serves both maps because both entry types are 20
// bytes.
void empty_map(InningsLineMap& m) {
    if (m.capacity() == 0) {
        m.init(-1, 0, sizeof(BattingLineEntry));
        m.reserve(kLineLimit);
    } else {
        m.clear();
    }
}

// Without the lookup no side has a team: reported once, and the operations find no players.
const SideTeamState* side_team(const MatchState& state, int32_t side) {
    if (!g_innings_side_team_lookup) {
        engine_report_missing_operation("match side team lookup", "Innings");
        return nullptr;
    }
    return g_innings_side_team_lookup(state, side);
}
const SideTeamState* batting_team(const Innings& in, const MatchState& state) {
    return side_team(state, in.batting_side);
}
// The sides are 1 and 2, so 3 minus the batting side is the other one. An innings not started
// gives 3, for which the lookup has no team.
const SideTeamState* fielding_team(const Innings& in, const MatchState& state) {
    return side_team(state, 3 - in.batting_side);
}

int32_t bpo_of(const MatchConfig& config) { return config.rules.balls_per_over; }

// Quotients by a rules count that may be 0 in a damaged save: 0 then.
float float_quotient(int32_t n, int32_t d) { return d == 0 ? 0.0f : static_cast<float>(n) / static_cast<float>(d); }

// Visits live slots in slot order, which is not the batting or bowling order. The caller must name
// the entry type that belongs to the map. The const_cast lets the same walk serve totals and
// edits, so a callback given a const map can still change its lines.
template <typename Entry, typename Fn>
void for_each_line(const InningsLineMap& m, Fn fn) {
    for (int32_t s = 0; s < m.capacity(); ++s)
        if (m.is_live(s)) fn(*reinterpret_cast<Entry*>(const_cast<unsigned char*>(m.slot(s))));
}

uint32_t balls_faced_total(const Innings& in) {
    uint32_t b = 0;
    for_each_line<BattingLineEntry>(in.batting_lines, [&](BattingLineEntry& e) { b += e.value.balls_faced; });
    return b;
}

// Bowling points: the nine attribute bytes through the points table, times the factor.
constexpr int32_t kBowlingPointsFactor = 4;
// Nine bytes of at most 255 give at most 2295, or 9180 after the factor, so the sum can't
// overflow.
int32_t bowling_points(const SidePlayer& p) {
    int32_t sum = 0;
    for (uint8_t a : p.attributes) sum += a;  // the points table maps every byte to itself
    return sum * kBowlingPointsFactor;
}

}  // namespace

// Higher points come first and equal points fall to the lower secondary_id: with sums of 300 and
// 280 the points are 1200 and 1120, so the first player leads whatever the ids. Two players equal
// in both are not before each other, which the insertion sort relies on to stop.
bool bowling_preference_before(const SidePlayer& a, const SidePlayer& b) {
    const int32_t pa = bowling_points(a), pb = bowling_points(b);
    if (pa != pb) return pa > pb;
    return a.secondary_id < b.secondary_id;
}

// ---- construction and copy -----------------------------------------------------------------

void Innings::init() {
    batting_lines.init(-1, 0, sizeof(BattingLineEntry));
    batting_lines.reserve(kLineLimit);
    bowling_lines.init(-1, 0, sizeof(BowlingLineEntry));
    bowling_lines.reserve(kLineLimit);
    batting_side = 0;
    std::fill(std::begin(batting_order), std::end(batting_order), kEmptyIndex);
    std::fill(std::begin(bowling_order), std::end(bowling_order), kEmptyIndex);
    closed = 0;
    extras = {};
}

// Copying is explicit because the copy constructor and assignment are deleted. The map headers are
// copied too, so a released source leaves this scorecard without line capacity as well.
void Innings::assign(const Innings& src) {
    if (&src == this) return;
    batting_side = src.batting_side;
    copy_inline_map(batting_lines, src.batting_lines);
    copy_inline_map(bowling_lines, src.bowling_lines);
    std::memcpy(batting_order, src.batting_order, sizeof batting_order);
    std::memcpy(bowling_order, src.bowling_order, sizeof bowling_order);
    closed = src.closed;
    extras = src.extras;
}

// After this the maps take lines again only once init(), empty() or clear_scores() has given them
// capacity, or assign() has copied a map that has it.
void Innings::release() {
    for (InningsLineMap* m : {&batting_lines, &bowling_lines}) {
        m->clear();
        m->fields.capacity = 0;
        m->fields.limit = 0;
    }
}

void Innings::empty() {
    batting_side = 0;
    extras = {};
    empty_map(batting_lines);
    empty_map(bowling_lines);
    closed = 0;
    std::fill(std::begin(batting_order), std::end(batting_order), kEmptyIndex);
    std::fill(std::begin(bowling_order), std::end(bowling_order), kEmptyIndex);
}

const BattingLine* Innings::batting_line_at(int32_t index) const {
    const int32_t s = batting_lines.find(index);
    // A missing key comes back as a slot at or beyond the capacity, so this comparison is the test
    // for "found".
    return s < batting_lines.capacity() ? &batting_entry(s)->value : nullptr;
}
const BowlingLine* Innings::bowling_line_at(int32_t index) const {
    const int32_t s = bowling_lines.find(index);
    return s < bowling_lines.capacity() ? &bowling_entry(s)->value : nullptr;
}

// Pointers returned here lead into the record itself, so emptying or assigning the innings
// invalidates what they show. A new line is all zero, its player_id included; a caller that needs
// the id there has to write it.
BattingLine* Innings::batting_line_at_index(int32_t index) {
    bool found = false;
    const int32_t s = batting_lines.find_or_insert(&index, &found);
    if (s < 0) return nullptr;
    BattingLineEntry* e = batting_entry(s);
    if (!found) {
        e->key = index;
        e->value = {};
    }
    return &e->value;
}
BowlingLine* Innings::bowling_line_at_index(int32_t index) {
    bool found = false;
    const int32_t s = bowling_lines.find_or_insert(&index, &found);
    if (s < 0) return nullptr;
    BowlingLineEntry* e = bowling_entry(s);
    if (!found) {
        e->key = index;
        e->value = {};
    }
    return &e->value;
}

// ---- totals and bounds ---------------------------------------------------------------------

uint32_t Innings::batting_total(const Innings* innings, int32_t i) {
    uint32_t t = innings[i].extras.sum();
    for_each_line<BattingLineEntry>(innings[i].batting_lines, [&](BattingLineEntry& e) { t += e.value.runs; });
    return t;
}

// runs_conceded already holds wides and no-balls, so they are taken back out of the extras. With
// 156 conceded, 4 byes, 3 wides and 3 no-balls this is 156 + 10 - 3 - 3 = 160, which matches 150
// batted runs plus 10 extras.
uint32_t Innings::bowling_total(const Innings* innings, int32_t i) {
    const Innings& in = innings[i];
    uint32_t t = in.extras.sum();
    for_each_line<BowlingLineEntry>(in.bowling_lines, [&](BowlingLineEntry& e) { t += e.value.runs_conceded; });
    return t - in.extras.wides - in.extras.no_balls;
}

uint32_t Innings::deliveries_total(const Innings* innings, int32_t i) {
    uint32_t d = 0;
    for_each_line<BowlingLineEntry>(innings[i].bowling_lines, [&](BowlingLineEntry& e) { d += e.value.deliveries; });
    return d;
}

// Overs used by earlier innings are summed as fractions and cut to a whole number only at the end:
// at 6 balls an over, 100 and 45 balls give 16.67 + 7.5, passed on as 24.
int32_t Innings::allowed_overs(const Innings* innings, const MatchConfig& config, int32_t i) {
    const int32_t bpo = bpo_of(config);
    float used = 0.0f;
    // This and max_deliveries call each other, but only for slots below i, so the recursion ends
    // at slot 0, where nothing has been used.
    for (int32_t j = 0; j < i; ++j) used += float_quotient(max_deliveries(innings, j, config), bpo);
    return config.rules.overs_limit(i, static_cast<int32_t>(used));
}

// Balls faced include no-balls, which are not legal deliveries, so their total is an upper bound.
// With 20 overs of 6 allowed, 118 balls faced give 118, and 130 give 120.
int32_t Innings::max_deliveries(const Innings* innings, int32_t i, const MatchConfig& config) {
    const int32_t limit = bpo_of(config) * allowed_overs(innings, config, i);
    return std::min(limit, static_cast<int32_t>(balls_faced_total(innings[i])));
}

// Taking the no-balls off the balls faced gives the lower bound: 118 faced with 5 no-balls gives
// 113. More no-balls than balls faced gives 0 rather than a negative bound.
int32_t Innings::min_deliveries(const Innings* innings, int32_t i, const MatchConfig& config) {
    const int32_t limit = bpo_of(config) * allowed_overs(innings, config, i);
    const int32_t legal = static_cast<int32_t>(balls_faced_total(innings[i])) - innings[i].extras.no_balls;
    return std::min(limit, std::max(0, legal));
}

float Innings::max_overs(const Innings* innings, int32_t i, const MatchConfig& config) {
    return float_quotient(max_deliveries(innings, i, config), bpo_of(config));
}

// The result is a decimal fraction, not overs-and-balls notation: 27 deliveries at 6 an over give
// 4.5.
float Innings::overs_bowled(const Innings* innings, int32_t i, const MatchConfig& config) {
    return float_quotient(static_cast<int32_t>(deliveries_total(innings, i)), bpo_of(config));
}

bool Innings::has_content(const Innings* innings, int32_t i) {
    // Callers pass no rules here, so a default configuration is built on the first call and kept
    // for the life of the program.
    static const MatchConfig* const kDefault = new MatchConfig();
    const InningsExtras& x = innings[i].extras;
    return bowling_total(innings, i) > 0 || deliveries_total(innings, i) > 0 || batting_total(innings, i) > 0 ||
           max_deliveries(innings, i, *kDefault) > 0 || x.byes || x.leg_byes || x.wides || x.no_balls;
}

uint32_t Innings::side_runs_through(const Innings* innings, int32_t side, int32_t i) {
    uint32_t t = 0;
    // Slot i itself is counted, and an i above 3 reads no further than the last slot.
    for (int32_t j = 0; j <= i && j < 4; ++j)
        if (innings[j].batting_side == side) t += bowling_total(innings, j) + innings[j].extras.sum();
    return t;
}

// ---- checks --------------------------------------------------------------------------------

namespace {

InningsCheck check_played(const Innings* innings, const MatchConfig& config, int32_t i) {
    const uint32_t bowling = Innings::bowling_total(innings, i);
    const uint32_t batting = Innings::batting_total(innings, i);
    const int32_t d = static_cast<int32_t>(Innings::deliveries_total(innings, i));
    const bool in_range =
        d >= Innings::min_deliveries(innings, i, config) && d <= Innings::max_deliveries(innings, i, config);
    // The totals are compared first, so an innings that fails both tests is reported as differing
    // totals.
    if (batting != bowling) return kInningsTotalsDiffer;
    return in_range ? kInningsOk : kInningsDeliveriesOutOfRange;
}

}  // namespace

bool Innings::validate(const Innings* innings, const MatchConfig& config, int32_t i, InningsCheck* code) {
    *code = kInningsOk;
    if (innings[i].batting_side == 0) {
        // Only the first innings has to exist; a later slot that never started is valid.
        if (i > 0) return true;
        *code = kInningsMissing;
        return false;
    }
    *code = check_played(innings, config, i);
    return *code == kInningsOk;
}

// Stops at the first failing slot. index is written only on failure, so callers must not read it
// after a true result.
bool Innings::validate_all(const Innings* innings, const MatchConfig& config, InningsCheck* code, int32_t* index) {
    for (int32_t i = 0; i < 4; ++i) {
        *code = kInningsOk;
        if (innings[i].batting_side == 0) {
            if (i == 0) {
                *code = kInningsMissing;
                *index = 0;
                return false;
            }
            continue;
        }
        *code = check_played(innings, config, i);
        if (*code != kInningsOk) {
            *index = i;
            return false;
        }
    }
    *code = kInningsOk;
    return true;
}

// ---- starting innings ----------------------------------------------------------------------

void Innings::begin(Innings& innings, uint8_t side, const MatchState& state) {
    // Emptying resets the side and both orders, so it has to come before they are set. The team
    // lookups below then read the side just stored.
    innings.empty();
    innings.batting_side = side;
    if (side == 0) return;
    const SideTeamState* bat = batting_team(innings, state);
    const SideTeamState* field = fielding_team(innings, state);
    // A sheet lists at most 12 players: the order takes at most 12 positions.
    const int32_t n = bat ? std::min(bat->sheet.count, kBattingPositions) : 0;
    for (int32_t k = 0; k < n; ++k) innings.batting_order[k] = k;
    if (field) set_bowling_order(innings, *field);
}

// Positions 0 and 1 go to role players 2 and 3, and the remaining eligible players follow by
// bowling preference. Positions left over keep their old content, so begin() calls this on an
// emptied innings.
void Innings::set_bowling_order(Innings& innings, const SideTeamState& fielding) {
    const TeamSheet& t = fielding.sheet;
    // The clamp keeps a bad count from running past the sheet or the picked array.
    const int32_t n = std::clamp(t.count, 0, TeamSheet::kCapacity);
    const SidePlayer* picked[TeamSheet::kCapacity];
    int32_t count = 0;
    for (int32_t k = 0; k < n; ++k) {
        const int32_t id = t.players[k];
        // Roles 2 and 3 are placed separately below, so sorting them in as well would list them
        // twice. Role 1 gets no position from this function.
        if (id == t.role_players[1] || id == t.role_players[2] || id == t.role_players[3]) continue;
        if (id == t.players[TeamSheet::kCapacity - 1]) continue;  // the twelfth player never bowls
        if (const SidePlayer* p = fielding.find_player(id)) picked[count++] = p;
    }
    // At most twelve records: an insertion sort.
    for (int32_t a = 1; a < count; ++a) {
        const SidePlayer* p = picked[a];
        int32_t b = a;
        for (; b > 0 && bowling_preference_before(*p, *picked[b - 1]); --b) picked[b] = picked[b - 1];
        picked[b] = p;
    }
    innings.bowling_order[0] = fielding.index_of(t.role_players[2]);
    innings.bowling_order[1] = fielding.index_of(t.role_players[3]);
    // Eight positions remain after the first two. Eleven listed players less three distinct role
    // players fill them exactly; further ones are dropped.
    for (int32_t k = 0; k < count && 2 + k < kBowlingPositions; ++k)
        innings.bowling_order[2 + k] = fielding.index_of(picked[k]->id());
}

// Slots before i stay as they are. Restarting slot 2 with side 1 starts slot 2 for side 1 and slot
// 3 for side 2, while restarting slot 1 starts only that slot and leaves 2 and 3 empty. Side 0
// leaves everything from i on empty.
void Innings::restart_from(Innings* innings, int32_t i, uint8_t side, const MatchState& state) {
    if (i < 0 || i > 3) return;
    for (int32_t j = i; j < 4; ++j) innings[j].empty();
    begin(innings[i], side, state);
    if (i % 2 == 0) begin(innings[i + 1], side == 0 ? 0 : static_cast<uint8_t>(3 - side), state);
}

// The batting side, both orders and the closed flag survive, so the innings stays started.
void Innings::clear_scores(Innings& innings) {
    innings.extras = {};
    empty_map(innings.batting_lines);
    empty_map(innings.bowling_lines);
}

// ---- lines and orders ----------------------------------------------------------------------

BattingLine* Innings::batting_line_for(Innings& innings, int32_t id, const MatchState& state) {
    // Asking for a line creates it when the player is on the sheet but has none yet;
    // batting_line_at is the lookup that leaves the map alone.
    const SideTeamState* bat = batting_team(innings, state);
    const int32_t index = bat ? bat->index_of(id) : -1;
    return index < 0 ? nullptr : innings.batting_line_at_index(index);
}

BowlingLine* Innings::bowling_line_for(Innings& innings, int32_t id, const MatchState& state) {
    const SideTeamState* field = fielding_team(innings, state);
    const int32_t index = field ? field->index_of(id) : -1;
    return index < 0 ? nullptr : innings.bowling_line_at_index(index);
}

const SidePlayer* Innings::batting_player(const Innings& innings, int32_t id, const MatchState& state) {
    const SideTeamState* bat = batting_team(innings, state);
    return bat ? bat->find_player(id) : nullptr;
}

const SidePlayer* Innings::fielding_player(const Innings& innings, int32_t id, const MatchState& state) {
    const SideTeamState* field = fielding_team(innings, state);
    return field ? field->find_player(id) : nullptr;
}

void Innings::batting_ids(const Innings& innings, int32_t out[12], const MatchState& state) {
    const SideTeamState* bat = batting_team(innings, state);
    for (int32_t k = 0; k < kBattingPositions; ++k) out[k] = bat ? bat->id_at(innings.batting_order[k]) : 0;
}

// Without a fielding team the list is ten zero ids. Leaving out the keeper closes the gap, so
// later ids no longer stand at their position in the bowling order.
void Innings::bowling_ids(const Innings& innings, BowlingIdList* out, const MatchState& state, bool leave_out_keeper) {
    out->count = 0;
    const SideTeamState* field = fielding_team(innings, state);
    for (int32_t k = 0; k < kBowlingPositions; ++k) {
        const int32_t id = field ? field->id_at(innings.bowling_order[k]) : 0;
        if (leave_out_keeper && field && id == field->keeper_id()) continue;
        out->ids[out->count++] = id;
    }
}

namespace {

// Swaps rather than shifts: moving 3 to position 1 in 0, 1, 2, 3 gives 0, 3, 2, 1. An index not
// yet in the order replaces the one at that position, which then drops out. A position outside the
// order changes nothing.
void move_in_order(int32_t* order, int32_t n, int32_t index, int32_t position) {
    if (position < 0 || position >= n) return;
    for (int32_t k = 0; k < n; ++k) {
        if (order[k] == index) {
            order[k] = order[position];
            break;
        }
    }
    order[position] = index;
}

}  // namespace

void Innings::move_in_batting_order(Innings& innings, int32_t id, int32_t position, const MatchState& state) {
    const SideTeamState* bat = batting_team(innings, state);
    move_in_order(innings.batting_order, kBattingPositions, bat ? bat->index_of(id) : -1, position);
}

void Innings::move_in_bowling_order(Innings& innings, int32_t id, int32_t position, const MatchState& state) {
    const SideTeamState* field = fielding_team(innings, state);
    move_in_order(innings.bowling_order, kBowlingPositions, field ? field->index_of(id) : -1, position);
}

void Innings::recount_bowler_wickets(Innings& innings, const MatchState& state) {
    // Every count restarts from zero, including those of bowlers no dismissal names, so repeated
    // calls give the same result.
    for_each_line<BowlingLineEntry>(innings.bowling_lines, [](BowlingLineEntry& e) { e.value.wickets = 0; });
    const SideTeamState* field = fielding_team(innings, state);
    const int32_t listed = field ? std::clamp(field->sheet.count, 0, TeamSheet::kCapacity) : 0;
    // Collect first: crediting a bowler may insert into the bowling map while the batting map is walked.
    uint8_t bowlers[kLineSlots];
    int32_t n = 0;
    for_each_line<BattingLineEntry>(innings.batting_lines, [&](BattingLineEntry& e) {
        const uint8_t kind = e.value.dismissal_kind;
        // Kinds 0 and 1 are not out and kind 7 credits nobody, so those lines add no wicket.
        if (kind > kNotOutBatted && kind != kDismissalNoBowler && n < kLineSlots) bowlers[n++] = e.value.bowler_index;
    });
    for (int32_t k = 0; k < n; ++k) {
        if (bowlers[k] >= listed) continue;  // names no player of the fielding sheet
        // A credited bowler without a line gets a new one here, with one wicket and no deliveries.
        if (BowlingLine* l = innings.bowling_line_at_index(bowlers[k])) ++l->wickets;
    }
}

// A batter who has a line but has faced nothing, for example only wides, does not count.
bool Innings::any_ball_faced(const Innings& innings) {
    bool any = false;
    for_each_line<BattingLineEntry>(innings.batting_lines, [&](BattingLineEntry& e) { any |= e.value.balls_faced != 0; });
    return any;
}
