// The pick board.
#include "game/data/defs/pick_board.h"

#include <algorithm>

#include "script/binding/lcg31.h"

namespace pick_model {
// One category per round: 1 and 0 the pool team's players, 2 the linked teams' players, 3 to 9
// the tiers from that one down.
const int32_t kRoundCategory[kRounds] = {1, 0, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 9};
}  // namespace pick_model

using namespace pick_model;

// Keeps the three source pointers without owning them, so they must outlive the board. No team is
// drawn yet: drawn_ stays 0 until prepare runs, and until then collect_candidates and assign_pick
// return at once.
PickBoard::PickBoard(TeamEntryList* teams, CompetitionTeams* comp, CareerDatabase* db)
    : team_source(teams), competition(comp), database(db) {
    link_map.init(-1, 0, sizeof(TeamLinks));
    link_map.reserve(58);
    // Zero marks an empty place in both arrays: a turn that belongs to no team, and a turn with no
    // player.
    for (int32_t& v : turn_order) v = 0;
    for (int32_t& v : picks) v = 0;
    for (TierList& t : tiers_a) t.init();
    for (TierList& t : tiers_b) t.init();
    // An entry is 8 bytes, two int32 values: the team id at index 0 and its count at index 1.
    category_b_counts.init(-1, -1, 8);
    turn = 0;
    finished = false;
}

PickBoard::~PickBoard() {
    category_b_counts.release();
    for (TierList& t : tiers_a) t.release();
    for (TierList& t : tiers_b) t.release();
    link_map.clear();
    link_map.release();
}

// Teams go by two numbers here. turn_order and link_map use pick_value, while the linked team
// lists and category_b_counts use team.id0, so a lookup with the wrong one finds nothing or
// another team.
TeamEntry* PickBoard::entry_by_value(int32_t value) const {
    for (int32_t i = 0; i < team_source->count && i < 50; ++i)
        if (team_source->entries[i].pick_value == value) return &team_source->entries[i];
    return nullptr;
}

TeamEntry* PickBoard::entry_by_id(uint32_t id) const {
    for (int32_t i = 0; i < team_source->count && i < 50; ++i)
        if (static_cast<uint32_t>(team_source->entries[i].team.id0) == id) return &team_source->entries[i];
    return nullptr;
}

// The map reports a missing key as a slot at or past its capacity, which becomes null here.
// Callers treat null as a team without links.
const TeamLinks* PickBoard::links_of(int32_t team_value) const {
    const int32_t slot = link_map.find(team_value);
    return slot < link_map.capacity() ? reinterpret_cast<const TeamLinks*>(link_map.slot(slot)) : nullptr;
}

bool PickBoard::picked(uint32_t player) const {
    for (int32_t p : picks)
        if (p != 0 && static_cast<uint32_t>(p) == player) return true;
    return false;
}

bool PickBoard::in_squad(const TeamRecord& team, uint32_t player) const {
    for (int32_t i = 0; i < team.squad.count; ++i)
        if (static_cast<uint32_t>(team.squad.entries[i]) == player) return true;
    return false;
}

void PickBoard::prepare(uint8_t filter) {
    // Draw the teams.
    uint32_t ids[50];
    int32_t n = std::min<int32_t>(competition->count, 50);
    for (int32_t i = 0; i < n; ++i) ids[i] = competition->team_ids[i];
    int32_t state = lcg31_clock_seed();
    int32_t drawn[50];
    int32_t count = 0;
    while (n > 0) {
        // Draws without repeats: the chosen id is cut out and the rest close the gap. From {7, 9,
        // 12} with k = 1, id 9 is taken and {7, 12} remain. The seed comes from the clock, so the
        // order differs between runs.
        const int32_t k = lcg31_next_below(state, n);
        const uint32_t id = ids[k];
        std::copy(ids + k + 1, ids + n, ids + k);
        --n;
        const TeamEntry* e = entry_by_id(id);
        if (!e) continue;  // an id without a team entry takes no turns
        drawn[count++] = e->pick_value;
        bool found = false;
        const int32_t key = static_cast<int32_t>(id);
        // The count is set to 0 whether or not the team already had an entry, so counts from an
        // earlier draw do not carry over.
        const int32_t slot = category_b_counts.find_or_insert(&key, &found);
        if (slot >= 0) {
            reinterpret_cast<int32_t*>(category_b_counts.slot(slot))[0] = key;
            reinterpret_cast<int32_t*>(category_b_counts.slot(slot))[1] = 0;
        }
    }
    // Only as many teams as fill the 144 turns take part.
    drawn_ = std::min(count, kTurns / kRounds);
    // With fewer than 8 teams the tail stays 0. Six teams fill 6 * 18 = 108 turns, and auto_pick
    // passes over the other 36 without a pick.
    for (int32_t& v : turn_order) v = 0;
    for (int32_t r = 0; r < kRounds; ++r) {
        // Rounds 0 to 2 all run in draw order; from round 3 on, odd rounds run backwards. Teams A,
        // B, C pick as C, B, A in round 3 and as A, B, C in round 4.
        const bool reversed = r >= 3 && (r % 2) == 1;
        for (int32_t i = 0; i < drawn_; ++i) turn_order[r * drawn_ + i] = drawn[reversed ? drawn_ - 1 - i : i];
    }
    for (int32_t& p : picks) p = 0;
    turn = 0;
    finished = false;

    std::vector<const PlayerRecord*> players;
    database->gather_players(players, filter);
    rank_by_overall_rating(players.data(), static_cast<int32_t>(players.size()));
    // A tier is a twelfth of the ranked players, rounded down. For 600 players t is 50: ranks 0 to
    // 49 go to tier 3, ranks 300 to 349 to tier 9, and the rest get no tier. Fewer than 12 players
    // give 0, which would also be a division by zero below.
    const int32_t t = (static_cast<int32_t>(players.size()) / 6) / 2;
    if (t == 0) return;  // too few players to form tiers
    for (size_t i = 0; i < players.size(); ++i) {
        const int32_t tier = static_cast<int32_t>(i) / t;
        if (tier >= 7) break;
        const PlayerRecord* p = players[i];
        // The + 3 lines the tiers up with the category numbers 3 to 9 in kRoundCategory, so a
        // category can be used directly as a tier index. Category 32 players go to tiers_a, others
        // to tiers_b.
        TierList& list = p->category == 32 ? tiers_a[tier + 3] : tiers_b[tier + 3];
        // The alternative id wins when it is set. tier_of and picked compare plain ids, so a
        // player is recognised only under the id stored here. A full list takes no more players.
        if (uint32_t* slot = list.push_back()) *slot = p->alt_id ? p->alt_id : p->id;
    }
}

void PickBoard::collect_tier(int32_t tier, uint32_t team_id, std::vector<uint32_t>& out) const {
    for (int32_t i = 0; i < tiers_a[tier].count; ++i)
        if (!picked(tiers_a[tier].entries[i])) out.push_back(tiers_a[tier].entries[i]);
    // A team that already has three picks from tiers_b is offered tiers_a players only; with two
    // it still sees both lists.
    if (category_b_count(team_id) >= kMaxSecondCategory) return;
    for (int32_t i = 0; i < tiers_b[tier].count; ++i)
        if (!picked(tiers_b[tier].entries[i])) out.push_back(tiers_b[tier].entries[i]);
}

// The round is the turn divided by the number of teams. With 8 teams turn 17 is in round 2, so
// category 2; with 4 teams turn 72 would be round 18, past the table, and gives -1.
int32_t PickBoard::current_category() const {
    if (drawn_ <= 0) return -1;
    const int32_t round = turn / drawn_;
    return round < kRounds ? kRoundCategory[round] : -1;
}

// Appends to out without clearing it. An empty result is normal, for example when the pool team or
// the team's links are missing, and auto_pick then passes the turn.
void PickBoard::collect_candidates(int32_t i, std::vector<uint32_t>& out) const {
    if (drawn_ <= 0 || i < 0 || i >= kTurns) return;
    const int32_t v = turn_order[i];
    const TeamEntry* team = entry_by_value(v);
    const int32_t round = i / drawn_;
    if (!team || round >= kRounds) return;
    const int32_t c = kRoundCategory[round];
    const TeamEntry* pool = entry_by_id(kPoolTeam);
    const TeamLinks* links = links_of(v);
    auto linked_has = [&](uint32_t player) {
        if (!links) return false;
        for (int32_t k = 0; k < links->team_ids.count; ++k) {
            const TeamEntry* t = entry_by_id(links->team_ids.entries[k]);
            if (t && in_squad(t->team, player)) return true;
        }
        return false;
    };
    if (c == 0 || c == 1) {
        if (!pool) return;
        for (int32_t k = 0; k < pool->team.squad.count; ++k) {
            const uint32_t id = static_cast<uint32_t>(pool->team.squad.entries[k]);
            const PlayerRecord* p = database->player_by_id(id);
            if (!p || p->available != 1 || picked(id)) continue;
            // Categories 0 and 1 share this loop; 0 also requires that the player is in the squad
            // of a linked team.
            if (c == 0 && !linked_has(id)) continue;
            out.push_back(id);
        }
    } else if (c == 2) {
        if (!links) return;
        for (int32_t k = 0; k < links->team_ids.count; ++k) {
            const TeamEntry* t = entry_by_id(links->team_ids.entries[k]);
            if (!t) continue;
            for (int32_t s = 0; s < t->team.squad.count; ++s) {
                const uint32_t id = static_cast<uint32_t>(t->team.squad.entries[s]);
                const PlayerRecord* p = database->player_by_id(id);
                // Players without a tier are left out because assign_pick places a category 2 pick
                // by its tier and would return without advancing the turn.
                if (!p || p->category != 32 || tier_of(id) == kTiers || picked(id)) continue;
                if (pool && in_squad(pool->team, id)) continue;
                out.push_back(id);
            }
        }
    } else if (c >= 3 && c <= 9) {
        // Lower tiers stay open as well: round 5 has category 4, so it offers what is left in
        // tiers 4 to 9.
        for (int32_t tier = c; tier <= 9; ++tier) collect_tier(tier, static_cast<uint32_t>(team->team.id0), out);
    }
}

void PickBoard::count_role_picks(int32_t team_value, int32_t counts[6]) const {
    for (int32_t r = 0; r < 6; ++r) counts[r] = 0;
    for (int32_t i = 0; i < kTurns; ++i) {
        if (turn_order[i] != team_value || picks[i] == 0) continue;
        const PlayerRecord* p = database->player_by_id(static_cast<uint32_t>(picks[i]));
        if (p && p->kind < 6) ++counts[p->kind];
    }
}

void PickBoard::auto_pick() {
    if (turn >= kTurns) return;  // past the last turn there is nothing to pick
    const int32_t v = turn_order[turn];
    std::vector<uint32_t> candidates;
    const TeamEntry* team = v != 0 ? entry_by_value(v) : nullptr;
    if (team) collect_candidates(turn, candidates);
    // A squad of 35 or more, no team on the turn or no candidates all pass the turn with an empty
    // pick, so the board still moves on.
    if (!team || team->team.squad.count >= 35 || candidates.empty()) {
        picks[turn] = 0;
        ++turn;
        if (turn > kTurns - 1) finished = true;
        return;
    }
    int32_t counts[6];
    count_role_picks(v, counts);
    int32_t state = lcg31_clock_seed();
    float w[6];
    // The weight falls as a role fills up. Role 0 has a base of 5.0 with no picks, 2.0 with one
    // and 0.5 with four; testing the count first avoids dividing by zero. The noise stays below 1,
    // enough to change close choices.
    for (int32_t r = 0; r < 6; ++r) {
        const float noise = static_cast<float>(lcg31_advance(state) % 100) * kNeedNoise;
        const float n = static_cast<float>(counts[r]);
        float base;
        if (r == 0 || r == 4) base = counts[r] ? kNeedA / n : kNeedEmpty;
        else if (r == 5) base = counts[r] ? kNeedC / n : kNeedEmpty;
        else base = counts[r] ? kNeedB / n : 1.0f;
        w[r] = noise + base;
    }
    float best = 0.0f;
    uint32_t chosen = 0;
    for (uint32_t id : candidates) {
        const PlayerRecord* p = database->player_by_id(id);
        if (!p || p->kind >= 6) continue;
        const float score = static_cast<float>(database->role_rating(*p, p->kind)) * w[p->kind];
        // Strictly greater, so on equal scores the earlier candidate stays, and a score of 0 never
        // wins.
        if (score > best) {
            best = score;
            chosen = id;
        }
    }
    if (chosen == 0) {  // nobody scores: no pick on this turn
        picks[turn] = 0;
        ++turn;
        if (turn > kTurns - 1) finished = true;
        return;
    }
    assign_pick(chosen, static_cast<uint32_t>(team->team.id0));
}

bool PickBoard::on_tier_b(uint32_t player) const {
    const int32_t k = tier_of(player);
    if (k >= kTiers) return false;
    for (int32_t i = 0; i < tiers_b[k].count; ++i)
        if (tiers_b[k].entries[i] == player) return true;
    return false;
}

// The early returns leave turn where it is, so a refused pick does not use up the turn.
void PickBoard::assign_pick(uint32_t player, uint32_t team_id) {
    if (turn >= kTurns || drawn_ <= 0) return;
    const TeamEntry* team = entry_by_id(team_id);
    if (!team) return;
    const int32_t v = team->pick_value;
    const int32_t c = current_category();
    // A category 2 pick is stored ahead, in a later turn of the same team. A tier 4 player maps to
    // rounds 5 and 6: the team's turn in round 6 is taken if it is free, otherwise the one in
    // round 5. The current turn keeps no pick.
    if (c == 2) {
        const int32_t k = tier_of(player);
        int32_t r = -1;
        for (int32_t i = 0; i < kRounds; ++i)
            if (kRoundCategory[i] == k) {
                r = i;
                break;
            }
        if (r < 0 || r + 1 >= kRounds) return;  // the player's tier has no round: no pick
        int32_t in_r = -1, in_next = -1;
        for (int32_t i = 0; i < drawn_; ++i) {
            if (turn_order[r * drawn_ + i] == v) in_r = r * drawn_ + i;
            if (turn_order[(r + 1) * drawn_ + i] == v) in_next = (r + 1) * drawn_ + i;
        }
        const int32_t target = in_next >= 0 && picks[in_next] == 0 ? in_next : in_r;
        if (target < 0) return;
        picks[target] = static_cast<int32_t>(player);
    } else {
        picks[turn] = static_cast<int32_t>(player);
        if (c == 0) {
            for (int32_t i = drawn_; i < kTurns; ++i)
                if (turn_order[i] == v) {
                    turn_order[i] = 0;
                    break;
                }
        }
    }
    // Feeds the limit that collect_tier checks. A new entry has to be filled before it is raised.
    if (on_tier_b(player)) {
        const int32_t key = static_cast<int32_t>(team_id);
        bool found = false;
        const int32_t slot = category_b_counts.find_or_insert(&key, &found);
        if (slot >= 0) {
            int32_t* e = reinterpret_cast<int32_t*>(category_b_counts.slot(slot));
            if (!found) e[0] = key, e[1] = 0;
            e[1] += 1;
        }
    }
    // Moves on at least once, then jumps over turns that a category 2 pick already filled. The
    // bound is tested before picks[turn] is read, so the read stays inside the array.
    do {
        ++turn;
    } while (turn <= kTurns - 1 && picks[turn] != 0);
    if (turn > kTurns - 1) finished = true;
}

// Belongs after the last pick: collect_candidates reads the squads that this rewrites. Teams that
// took no turns are reset too.
void PickBoard::commit() {
    for (int32_t i = 0; i < team_source->count && i < 50; ++i) {
        TeamRecord& t = team_source->entries[i].team;
        CareerDatabase::reset_team(t);
        for (int32_t k = t.sheet_count() - 1; k >= 0; --k) t.sheets.entries[k].count = 0;
        t.sheets.count = 0;
    }
    for (int32_t i = 0; i < kTurns; ++i) {
        if (picks[i] == 0 || turn_order[i] == 0) continue;
        TeamEntry* e = entry_by_value(turn_order[i]);
        if (!e) continue;
        // Players join in turn order; when the squad gives no slot, the pick is dropped.
        if (int32_t* slot = e->team.squad.push_back()) *slot = picks[i];
    }
}

// Returns the lowest tier that holds the player in either list, or kTiers (11) for none, so
// callers must test the result before using it as an index.
int32_t PickBoard::tier_of(uint32_t player) const {
    for (int32_t k = 0; k < kTiers; ++k) {
        for (const TierList* list : {&tiers_a[k], &tiers_b[k]})
            for (int32_t i = 0; i < list->count; ++i)
                if (list->entries[i] == player) return k;
    }
    return kTiers;
}

// A team without an entry counts as 0, the same as one that has picked nobody from tiers_b.
int32_t PickBoard::category_b_count(uint32_t team_id) const {
    const int32_t slot = category_b_counts.find(static_cast<int32_t>(team_id));
    if (slot >= category_b_counts.capacity()) return 0;
    return reinterpret_cast<const int32_t*>(category_b_counts.slot(slot))[1];
}

int32_t PickBoard::first_turn_of_category3(int32_t n) const {
    for (int32_t r = 0; r < kRounds; ++r)
        if (kRoundCategory[r] == 3) return n + r * competition->count;
    return -1;
}

// Returns the first linked team, in list order, whose squad has the player; 0 means none.
uint32_t PickBoard::linked_team_of(int32_t team_value, uint32_t player) const {
    const TeamLinks* links = links_of(team_value);
    if (!links) return 0;
    for (int32_t k = 0; k < links->team_ids.count; ++k) {
        const TeamEntry* t = entry_by_id(links->team_ids.entries[k]);
        if (t && in_squad(t->team, player)) return links->team_ids.entries[k];
    }
    return 0;
}
