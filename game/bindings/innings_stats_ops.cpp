// The operations on an innings statistics block that its script methods call, a player's tally
// additions, and the copy of a block into one part of a match sheet.
#include <algorithm>

#include "game/bindings/innings_stats.h"
#include "game/records/match_record.h"
#include "game/state/scorecards/match_sheet.h"

// Adds amount to one counter of the tally kept under key, starting a zeroed tally when the key is
// new. A kind outside 0 to kTallyKinds - 1 is ignored.
void PlayerInningsStats::add_to_tally(int32_t kind, uint16_t amount, int32_t key) {
    if (kind < 0 || kind >= kTallyKinds) return;
    KeyedTally* t = tally(key);
    if (!t) {
        // A new key is dropped silently when the map is full or has no slots, or when it equals
        // empty_key, so these checks have to run before the insert.
        if (tallies.count >= tallies.limit || tallies.capacity <= 0 || key == tallies.empty_key) return;
        bool found = false;
        const int32_t s = tallies.find_or_insert(static_cast<uint32_t>(key), &found);
        // The key fills the first 4 bytes of a slot and the counters follow it.
        t = reinterpret_cast<KeyedTally*>(tallies.slot(s) + 4);
        *t = {};
    }
    // The sum is cut to 16 bits: 65530 plus 10 leaves 4.
    t->counters[kind] = static_cast<uint16_t>(t->counters[kind] + amount);
}

// Shifts the parts towards target and marks the block adjusted, even when the totals already
// agree. With total 240 and target 250, part_8 grows by 10. With total 250 and target 240, d wraps
// to 65526, and subtracting that raises part_offset by 10.
void InningsStats::adjust_parts_total(uint16_t target) {
    parts_adjusted = 1;
    const uint16_t total = parts_total();
    const uint16_t d = static_cast<uint16_t>(target - total);
    if (total < target)
        part_8 = static_cast<uint16_t>(part_8 + d);
    else
        part_offset = static_cast<uint16_t>(part_offset - d);
}

int32_t InningsStats::count_kind7_events() const {
    int32_t n = 0;
    for (int32_t i = 0; i < events.count; ++i) n += events.entries[i].kind == 7;
    return n;
}

// Returns the first event with the key, so later events under the same key are not reached; null
// when there is none.
const InningsEvent* InningsStats::find_event(int32_t key) const {
    for (int32_t i = 0; i < events.count; ++i)
        if (events.entries[i].key == key) return &events.entries[i];
    return nullptr;
}
InningsEvent* InningsStats::find_event(int32_t key) {
    return const_cast<InningsEvent*>(static_cast<const InningsStats*>(this)->find_event(key));
}

// True means the id is in the set afterwards, whether it was there or has just been added; false
// means no slot was left.
bool InningsStats::add_to_id_set(int32_t id) {
    for (int32_t i = 0; i < id_set.count; ++i)
        if (id_set.entries[i] == id) return true;
    int32_t* slot = id_set.push_back();
    if (!slot) return false;
    *slot = id;
    return true;
}

// Puts b in a's place, and a in b's place if b is also in the line-up.
void InningsStats::swap_in_lineup(int32_t side, int32_t a, int32_t b) {
    if (a == b || side < 1 || side > 2) return;
    int32_t* block = lineups.blocks[side - 1];
    int32_t* at_a = std::find(block, block + 12, a);
    if (at_a == block + 12) return;  // a is not in the line-up: nothing to replace
    // Both places are looked up before either is written; after the first write, a search for b
    // could stop at a's old place.
    int32_t* at_b = std::find(block, block + 12, b);
    *at_a = b;
    if (at_b != block + 12) *at_b = a;
}

// Overwrites the first n ids only; the places after them keep what they held.
void InningsStats::set_lineup_from_sheet(int32_t side, const TeamSheet& sheet) {
    if (side < 1 || side > 2) return;
    const int32_t n = std::clamp(sheet.count, 0, TeamSheet::kCapacity);
    for (int32_t k = 0; k < n; ++k) lineups.blocks[side - 1][k] = sheet.players[k];
}

// Gives up to four consecutive blocks the same two line-ups; the array must hold at least the
// clamped n.
void InningsStats::assign_lists(InningsStats* blocks, const TeamSheet& first, const TeamSheet& second, int32_t n) {
    n = std::clamp(n, 0, 4);
    for (int32_t i = 0; i < n; ++i) {
        blocks[i].set_lineup_from_sheet(1, first);
        blocks[i].set_lineup_from_sheet(2, second);
    }
}

// Starts a pair unless the latest one has the same two ids in either order. Only the latest is
// compared, so a pair that comes back after another gets a second record.
bool InningsStats::add_pair(int32_t a, int32_t b) {
    if (pairs.count > 0) {
        const PairRecord& last = pairs.entries[pairs.count - 1];
        if ((last.id_a == a && last.id_b == b) || (last.id_a == b && last.id_b == a)) return true;
    }
    PairRecord* p = pairs.push_back();
    if (!p) return false;
    *p = {a, b, 0, 0, 0, 0};
    return true;
}

// Only the latest pair is credited; an id that is not in it is ignored.
void InningsStats::add_to_pair_member(int32_t id, int32_t amount) {
    if (pairs.count <= 0) return;
    PairRecord& last = pairs.entries[pairs.count - 1];
    if (last.id_a == id)
        last.tally_a += amount;
    else if (last.id_b == id)
        last.tally_b += amount;
}

void InningsStats::add_to_last_pair_total(int32_t amount) {
    if (pairs.count > 0) pairs.entries[pairs.count - 1].pair_total += amount;
}

bool InningsStats::lineup_has_gap() const {
    for (const auto& block : lineups.blocks)
        for (int32_t id : block)
            if (id == 0) return true;
    return false;
}

namespace {
// Both id arrays passed to fill_sheet_part must hold 12 entries, as the search reads up to that
// many.
int32_t position_of(const int32_t* ids, int32_t id) {
    for (int32_t k = 0; k < 12; ++k)
        if (ids[k] == id) return k;
    return -1;
}
}  // namespace

void InningsStats::fill_sheet_part(MatchSheetPart& part, uint8_t kind, const int32_t* batting_ids,
                                   const int32_t* bowling_ids) const {
    // Bit 3: filled; bits 1 and 2: the side that batted; bit 0: closed.
    uint8_t f = static_cast<uint8_t>(part.flags | 8u);
    // With flags at 0, kind 1 and flag_a set give 8 + 2 + 1 = 11. Another kind than 1 or 2 clears
    // both side bits; bits 4 to 7 keep their values.
    f = static_cast<uint8_t>(kind == 1 ? f | 2u : f & ~2u);
    f = static_cast<uint8_t>(kind == 2 ? f | 4u : f & ~4u);
    f = static_cast<uint8_t>(flag_a ? f | 1u : f & ~1u);
    part.flags = f;
    part.extras.byes = part_4;
    part.extras.leg_byes = part_5;
    part.extras.no_balls = part_6;
    part.extras.wides = part_7;
    part.part_8 = part_8;
    part.part_offset = part_offset;
    part.value_d = value_d;
    part.sum_a = sum_a;
    part.sum_b = sum_b;
    // Skipped when the part's id list is this block's own, since setting its count to 0 would
    // empty the source before the copy.
    if (static_cast<const void*>(&part.sheet_ids) != static_cast<const void*>(&id_set)) {
        part.sheet_ids.count = 0;
        const int32_t n = std::clamp(id_set.count, 0, kIdCapacity);
        std::copy(id_set.entries, id_set.entries + n, part.sheet_ids.entries);
        part.sheet_ids.count = n;
    }
    part.ids = lineups;
    for (int32_t s = 0; s < players.capacity; ++s) {
        if (!players.is_live(s)) continue;
        const PlayerStatsEntry& e = *players.entry(s);
        const PlayerInningsStats& p = e.stats;
        // The two searches are independent, so a player found in both lists fills a batting and a
        // bowling line.
        if (const int32_t i = position_of(batting_ids, e.key); i >= 0) {
            BattingLine& b = part.batters[i];
            b.player_id = e.key;
            b.runs = p.stat_01;
            b.balls_faced = p.stat_02;
            b.dismissal_kind = p.stat_20 != 0 ? 1 : 0;
        }
        if (const int32_t j = position_of(bowling_ids, e.key); j >= 0) {
            BowlingLine& b = part.bowlers[j];
            b.player_id = e.key;
            b.deliveries = p.stat_06;
            b.runs_conceded = p.stat_07;
            b.wickets = p.w_count;
            b.wides = static_cast<uint8_t>(p.stat_12);
            b.no_balls = static_cast<uint8_t>(p.stat_11);
            b.carried[0] = static_cast<uint8_t>(p.stat_13);
            b.carried[1] = static_cast<uint8_t>(p.stat_09);
        }
    }
    auto bowler_position = [&](int32_t id) -> uint8_t {
        // Id 0 is ruled out first, because it could otherwise match an empty place in the list;
        // 255 stands for no position.
        const int32_t k = id == 0 ? -1 : position_of(bowling_ids, id);
        return k < 0 ? 255 : static_cast<uint8_t>(k);
    };
    // Runs after the players, so an event's kind replaces the 0 or 1 set from stat_20. With
    // several events for one batter, the last one stays.
    for (int32_t n = 0; n < events.count; ++n) {
        const InningsEvent& e = events.entries[n];
        const int32_t i = position_of(batting_ids, e.key);
        if (i < 0) continue;  // no batting entry to take the event's details
        BattingLine& b = part.batters[i];
        b.dismissal_kind = e.kind;
        b.bowler_index = bowler_position(e.value_1);
        b.fielder_index = bowler_position(e.value_2);
        b.score_mark = e.score_mark;
    }
}
