#pragma once
// The statistics block of one innings while a match runs: an entry per player of both sides with
// his batting and bowling figures, a record per over, the dismissals, the bowlers in order, both
// sides' player ids, the innings counters and the flags that say whether the innings is still in
// progress. The match code keeps it up to date ball by ball; a rebuild from a scorecard
// (InningsStats::build_from_innings, game/state/scorecards) replays a saved innings into it.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "game/data/defs/fixed_area_map.h"
#include "script/binding/int_hash_map.h"

struct Innings;
struct MatchRecord;
struct MatchState;

// One over: a first byte, then its runs and its wickets (kept by the match code).
struct OverRecord {
    uint8_t first;
    uint8_t over_runs;
    uint8_t over_wickets;
};
static_assert(sizeof(OverRecord) == 3);

using PlayerDetailMap = IntHashMap<16 * 16>;  // 16 slots of 16-byte entries, limit 12, never grown

// A player's entry of the block, keyed by his id: batting, then bowling figures, then a map the
// match code keeps.
struct PlayerInningsStats {
    int32_t id;
    int16_t runs;
    int16_t balls;  // balls faced
    uint8_t unused_a[4];
    int16_t dismissed;  // 1 when out
    int16_t deliveries;
    int16_t runs_conceded;
    uint8_t wickets;
    uint8_t byte_a;
    int16_t carried_b;  // the second carried bowling-line byte
    int16_t bowling_value;
    int16_t no_balls;
    int16_t wides;
    int16_t carried_a;  // the first carried bowling-line byte
    uint8_t bytes_b[6];
    int16_t overs_bowled;  // whole overs
    int32_t word;
    uint8_t byte_c;
    PlayerDetailMap details;

    // An empty entry of a player: zero figures, the detail map reserved for 12.
    void construct(int32_t player_id) {
        std::memset(static_cast<void*>(this), 0, sizeof *this);
        id = player_id;
        details.init(-1, 0, 16);
        details.reserve(12);
    }
};
static_assert(offsetof(PlayerInningsStats, runs) == 4 && offsetof(PlayerInningsStats, dismissed) == 12 &&
              offsetof(PlayerInningsStats, wickets) == 18 && offsetof(PlayerInningsStats, carried_a) == 28 &&
              offsetof(PlayerInningsStats, overs_bowled) == 36 && offsetof(PlayerInningsStats, details) == 48 &&
              sizeof(PlayerInningsStats) == 336);
// What the match AI reads of a player's entry: its id, runs and balls faced come first.
using PlayerLine = PlayerInningsStats;

struct DismissalRecord {
    int32_t batter_id;
    int32_t bowler_id;
    int32_t fielder_id;
    uint8_t bytes[2];
    uint16_t score_mark;
    uint8_t kind;
    uint8_t byte_b;
    uint8_t zero[2];
};
static_assert(sizeof(DismissalRecord) == 20 && offsetof(DismissalRecord, score_mark) == 14);

// Two blocks of 12 player ids, block k - 1 for side k, after an alignment and stride header.
struct SideIdBlocks {
    int32_t alignment;
    int32_t stride;
    int32_t blocks[2][12];
};
static_assert(sizeof(SideIdBlocks) == 104 && offsetof(SideIdBlocks, blocks) == 8);

struct StatsRecord24 {
    uint8_t bytes[16];
    int64_t value;
};

constexpr int32_t kPlayerStatsSlots = 34;
constexpr int32_t kPlayerStatsLimit = 26;
using PlayerStatsMap = IntHashMap<kPlayerStatsSlots * sizeof(PlayerInningsStats)>;

struct InningsStats {
    static constexpr int32_t kOverCapacity = 500;

    PlayerStatsMap players;
    int32_t over_record_count;
    int32_t over_record_capacity;
    int64_t over_reserved;
    OverRecord over_records[kOverCapacity];
    FixedList<DismissalRecord, 10> dismissals;
    int16_t counter_a;
    int16_t counters_b[4];
    FixedList<int32_t, 10> bowling_ids;  // the fielding side's bowlers in bowling order
    SideIdBlocks side_ids;
    FixedList<StatsRecord24, 11> records24;
    int32_t words[3];  // the first -1 when built empty, the third 1 once rebuilt
    int16_t deliveries;  // legal deliveries of the innings
    int16_t counter_2;
    int16_t counter_3;
    union {
        uint16_t overs;  // whole overs bowled
        uint16_t overs_bowled;
    };
    uint16_t lost_overs_a;  // the two counters the match AI reads with the overs
    uint16_t lost_overs_b;
    // The seven run counters from the runs off the bat to the wides, summed for the run total.
    union {
        uint16_t run_counters[7];
        struct {
            int16_t bat_runs;
            int16_t runs_counter_8;
            int16_t runs_counter_9;
            int16_t byes;
            int16_t leg_byes;
            int16_t no_balls;
            int16_t wides;
        };
    };
    uint16_t run_adjustment;
    int16_t counter_14;
    uint8_t byte_a;
    int16_t values[5];  // the first 1 when built empty
    union {
        uint8_t batting_side;
        uint8_t innings_side;
    };
    union {
        uint8_t wickets;
        uint8_t wickets_fallen;
    };
    uint8_t wickets_copy;
    uint8_t bytes_b[2];
    uint8_t byte_c;
    uint8_t closed;
    uint8_t in_progress;
    uint8_t built;
    uint8_t byte_d;
    int32_t final_word;

    // The empty block: no players (room for 26), empty lists, zero ids, the defaults above.
    void construct() {
        std::memset(static_cast<void*>(this), 0, sizeof *this);
        players.init(-1, 0, sizeof(PlayerInningsStats));
        players.reserve(kPlayerStatsLimit);
        over_record_capacity = kOverCapacity;
        dismissals.init();
        bowling_ids.init();
        side_ids.alignment = 4;
        side_ids.stride = 48;
        records24.init();
        words[0] = -1;
        values[0] = 1;
    }
    void reset() { construct(); }
    // Empties the player map (each entry's detail map first) and the lists.
    void clear() {
        for (int32_t s = 0; s < players.capacity(); ++s) {
            if (!players.is_live(s)) continue;
            PlayerDetailMap& d = entry(s)->details;
            d.clear();
            d.fields.capacity = d.fields.limit = 0;
        }
        players.clear();
        over_record_count = 0;
        dismissals.count = 0;
        bowling_ids.count = 0;
        records24.count = 0;
    }
    // Member-wise copy; the maps keep their slot positions and point at their own areas.
    void assign(const InningsStats& src);
    // Points the maps back at this block's own areas after a whole-block byte copy.
    void rebind();

    PlayerInningsStats* entry(int32_t slot) const { return reinterpret_cast<PlayerInningsStats*>(players.slot(slot)); }
    const PlayerInningsStats* find_line(int32_t player_id) const {
        const int32_t s = players.find(player_id);
        return s < players.capacity() ? entry(s) : nullptr;
    }
    // The player's entry, added empty when missing; null for the empty key -1 and for a 27th player.
    PlayerInningsStats* line_for(int32_t player_id) {
        bool found = false;
        const int32_t s = players.find_or_insert(&player_id, &found);
        if (s < 0) return nullptr;
        PlayerInningsStats* e = entry(s);
        if (!found) e->construct(player_id);
        return e;
    }
    // The record of over index i, or null outside the records held.
    const OverRecord* over_record(int32_t i) const {
        return (i >= 0 && i < over_record_count && i < kOverCapacity) ? &over_records[i] : nullptr;
    }
    // The seven run counters summed modulo 65536.
    uint16_t run_sum() const {
        uint16_t sum = 0;
        for (uint16_t c : run_counters) sum = static_cast<uint16_t>(sum + c);
        return sum;
    }
    // The innings total: the run sum less the adjustment, unless the adjustment exceeds it.
    uint16_t total() const {
        const uint16_t sum = run_sum();
        return run_adjustment > sum ? sum : static_cast<uint16_t>(sum - run_adjustment);
    }

    // Rebuilds the block from slot i of a match record's innings (game/state/scorecards).
    static void build_from_innings(const Innings& innings, InningsStats& block, int32_t i, const MatchRecord& record,
                                   const MatchState& state);
};
static_assert(offsetof(InningsStats, over_record_count) == sizeof(PlayerStatsMap));

inline void InningsStats::rebind() {
    if (players.entries) players.entries = players.inline_storage.data();
    for (int32_t s = 0; s < players.capacity(); ++s) {
        PlayerDetailMap& d = entry(s)->details;
        if (d.entries) d.entries = d.inline_storage.data();
    }
}

inline void InningsStats::assign(const InningsStats& src) {
    if (&src == this) return;
    std::memcpy(players.inline_storage.bytes, src.players.inline_storage.bytes, sizeof players.inline_storage.bytes);
    players.fields = src.players.fields;
    players.entries = src.players.entries ? players.inline_storage.data() : nullptr;
    for (int32_t s = 0; s < players.capacity(); ++s) {
        PlayerDetailMap& d = entry(s)->details;
        if (d.entries) d.entries = d.inline_storage.data();
    }
    over_record_count = src.over_record_count;
    std::memcpy(over_records, src.over_records, sizeof(OverRecord) * static_cast<size_t>(src.over_record_count));
    dismissals.count = src.dismissals.count;
    std::memcpy(dismissals.entries, src.dismissals.entries, sizeof(DismissalRecord) * static_cast<size_t>(src.dismissals.count));
    bowling_ids.count = src.bowling_ids.count;
    std::memcpy(bowling_ids.entries, src.bowling_ids.entries, sizeof(int32_t) * static_cast<size_t>(src.bowling_ids.count));
    records24.count = src.records24.count;
    std::memcpy(records24.entries, src.records24.entries, sizeof(StatsRecord24) * static_cast<size_t>(src.records24.count));
    counter_a = src.counter_a;
    std::memcpy(counters_b, src.counters_b, sizeof counters_b);
    side_ids = src.side_ids;
    // Every scalar from the three words to the final word.
    const size_t from = offsetof(InningsStats, words);
    std::memcpy(reinterpret_cast<unsigned char*>(this) + from, reinterpret_cast<const unsigned char*>(&src) + from,
                sizeof(InningsStats) - from);
}
