#pragma once
// The statistics block of one innings while a match runs: an entry per player of both sides with
// his batting and bowling figures, a record per over, the innings events (dismissals), the
// fielding side's bowlers, both sides' line-ups, the partnership records, the innings counters and
// the flags that say whether the innings is still in progress. The match code keeps it up to date
// ball by ball; a rebuild from a scorecard (InningsStats::build_from_innings, game/state/scorecards)
// replays a saved innings into it. The operations scripts use and the script classes are in
// game/bindings/innings_stats*.cpp.
//
// Several fields carry two names: the scorecard names its rebuild and the match AI use, and the
// names scripts and the saved form use. Both name the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "game/data/defs/fixed_area_map.h"
#include "script/binding/int_hash_map.h"

struct ByteBuffer;
struct Innings;
struct RecordBlob;
struct RecordDatabase;
struct RecordLayout;
struct MatchRecord;
struct MatchSheetPart;
struct MatchState;
struct TeamSheet;

// One ball (or over) record: two bytes kept by the match code and its wickets.
struct BallRecord {
    union {
        uint8_t ball_byte_0;
        uint8_t first;
    };
    union {
        uint8_t ball_byte_1;
        uint8_t over_runs;
    };
    union {
        uint8_t w_count;
        uint8_t over_wickets;
    };
};
static_assert(sizeof(BallRecord) == 3);
using OverRecord = BallRecord;

// Six 16-bit counters kept per key in a player's tallies; TallyKind 0-5 selects one.
struct KeyedTally {
    uint16_t counters[6];
};
static_assert(sizeof(KeyedTally) == 12);
constexpr int32_t kTallyKinds = 6;
constexpr int32_t kTallyLimit = 12;

// 16 slots of {int32 key, KeyedTally}, limit 12, never grown.
using IntHashMap256 = IntAreaMap<256, 4>;
using PlayerDetailMap = IntHashMap256;

// The X-macro of a player's 21 counters, in field order: name, type, what the rebuild calls it.
#define PLAYER_INNINGS_FIELDS(X)   \
    X(stat_01, uint16_t, runs)     \
    X(stat_02, uint16_t, balls)    \
    X(stat_03, uint16_t, stat_03_) \
    X(stat_04, uint16_t, stat_04_) \
    X(stat_05, uint16_t, dismissed) \
    X(stat_06, uint16_t, deliveries) \
    X(stat_07, uint16_t, runs_conceded) \
    X(w_count, uint8_t, wickets)   \
    X(stat_09, uint16_t, carried_b) \
    X(stat_10, uint16_t, bowling_value) \
    X(stat_11, uint16_t, no_balls) \
    X(stat_12, uint16_t, wides)    \
    X(stat_13, uint16_t, carried_a) \
    X(stat_14, uint8_t, stat_14_)  \
    X(stat_15, uint8_t, stat_15_)  \
    X(stat_16, uint8_t, stat_16_)  \
    X(stat_17, uint8_t, stat_17_)  \
    X(stat_18, uint8_t, stat_18_)  \
    X(ball_count, uint16_t, overs_bowled) \
    X(stat_20, uint32_t, word)     \
    X(stat_21, uint8_t, byte_c)
constexpr int32_t kPlayerInningsFields = 21;

// A player's figures in one innings (324 bytes): 21 counters and the per-key tallies.
struct PlayerInningsStats {
#define PLAYER_INNINGS_FIELD(name, type, alias) \
    union {                                     \
        type name;                              \
        type alias;                             \
    };
    PLAYER_INNINGS_FIELDS(PLAYER_INNINGS_FIELD)
#undef PLAYER_INNINGS_FIELD
    IntHashMap256 tallies;

    // Zero counters and an empty tally map reserved for 12 keys.
    void construct() {
        std::memset(static_cast<void*>(this), 0, sizeof *this);
        tallies.init(static_cast<int32_t>(sizeof(int32_t) + sizeof(KeyedTally)));
        tallies.reserve(kTallyLimit);
    }
    // The tally map emptied and left without slots (what destroying a record does).
    void destroy() { tallies.destroy(); }
    // Adds to counter `kind` (0-5) of the key's tally with 16-bit wrap-around; a new key past the
    // twelfth, or a kind above 5, changes nothing.
    void add_to_tally(int32_t kind, uint16_t amount, int32_t key);
    // The tally of a key, or null.
    KeyedTally* tally(int32_t key) {
        const int32_t s = tallies.find(static_cast<uint32_t>(key));
        return s < tallies.capacity ? reinterpret_cast<KeyedTally*>(tallies.slot(s) + 4) : nullptr;
    }
};
static_assert(offsetof(PlayerInningsStats, stat_05) == 8 && offsetof(PlayerInningsStats, w_count) == 14 &&
              offsetof(PlayerInningsStats, stat_09) == 16 && offsetof(PlayerInningsStats, stat_13) == 24 &&
              offsetof(PlayerInningsStats, stat_14) == 26 && offsetof(PlayerInningsStats, ball_count) == 32 &&
              offsetof(PlayerInningsStats, stat_20) == 36 && offsetof(PlayerInningsStats, stat_21) == 40 &&
              offsetof(PlayerInningsStats, tallies) == 44 && sizeof(PlayerInningsStats) == 324 &&
              alignof(PlayerInningsStats) == 4);
// What the match AI reads of a player's entry.
using PlayerLine = PlayerInningsStats;

// A players map slot: the player id, then his figures.
struct PlayerStatsEntry {
    int32_t key;
    PlayerInningsStats stats;
};
static_assert(sizeof(PlayerStatsEntry) == 328);

constexpr int32_t kPlayerStatsSlots = 34;
constexpr int32_t kPlayerStatsLimit = 26;
// 34 slots of 328-byte entries, limit 26, never grown.
struct IntHashMap11152 : IntAreaMap<kPlayerStatsSlots * sizeof(PlayerStatsEntry), 4> {
    PlayerStatsEntry* entry(int32_t s) const {
        return reinterpret_cast<PlayerStatsEntry*>(const_cast<uint8_t*>(slot(s)));
    }
    // The figures of a key, or null (also when the map has no slots; nothing is probed then).
    PlayerInningsStats* find_value(const int32_t* key) const;
    // Empties every live entry's tally map (left without slots), then every slot.
    void clear_all();
};
static_assert(sizeof(IntHashMap11152) == 11152 + 24);
using PlayerStatsMap = IntHashMap11152;

// An innings event (a dismissal): the batter, two further players, two shorts, the kind, two bytes.
struct InningsEvent {
    union {
        int32_t key;
        int32_t batter_id;
    };
    union {
        int32_t value_1;
        int32_t bowler_id;
    };
    union {
        int32_t value_2;
        int32_t fielder_id;
    };
    int16_t short_1;
    union {
        int16_t short_2;
        uint16_t score_mark;
    };
    uint8_t kind;  // InningsEventKind, 0-7
    union {
        uint8_t byte_1;
        uint8_t byte_b;
    };
    uint8_t byte_2;
    uint8_t spare;
};
static_assert(sizeof(InningsEvent) == 20 && offsetof(InningsEvent, short_2) == 14 && offsetof(InningsEvent, kind) == 16);
using DismissalRecord = InningsEvent;

// A partnership record: the two batters, a tally for each, a count and a total.
struct PairRecord {
    int32_t id_a;
    int32_t id_b;
    int32_t tally_a;
    int32_t tally_b;
    int32_t pair_count;
    int32_t pair_total;
};
static_assert(sizeof(PairRecord) == 24);

// Two blocks of 12 player ids, block k - 1 for side k, after an alignment and stride header.
struct SideIdBlocks {
    int32_t alignment;
    int32_t stride;
    int32_t blocks[2][12];
};
static_assert(sizeof(SideIdBlocks) == 104 && offsetof(SideIdBlocks, blocks) == 8);

struct InningsStats {
    static constexpr int32_t kOverCapacity = 500;
    static constexpr int32_t kBallCapacity = 500;
    static constexpr int32_t kEventCapacity = 10;
    static constexpr int32_t kIdCapacity = 10;
    static constexpr int32_t kPairCapacity = 11;

    PlayerStatsMap players;
    union {
        FixedList<BallRecord, kBallCapacity> ball_records;
        struct {
            int32_t over_record_count;
            int32_t over_record_capacity;
            int64_t over_reserved;
            OverRecord over_records[kOverCapacity];
        };
    };
    union {
        FixedList<InningsEvent, kEventCapacity> events;
        FixedList<InningsEvent, kEventCapacity> dismissals;
    };
    uint8_t byte_counters[2];
    uint16_t word_counters[4];
    union {
        FixedList<int32_t, kIdCapacity> id_set;
        FixedList<int32_t, kIdCapacity> bowling_ids;  // the fielding side's bowlers in bowling order
    };
    union {
        SideIdBlocks lineups;
        SideIdBlocks side_ids;
    };
    FixedList<PairRecord, kPairCapacity> pairs;
    int32_t mark_ball_count;  // -1: no mark
    int32_t mark_w_count;
    uint32_t t_value;  // 1 once rebuilt from a scorecard
    union {
        uint16_t value_a;
        int16_t deliveries;  // legal deliveries of the innings
    };
    uint16_t value_b;
    uint16_t value_c;
    union {
        uint16_t ball_count;  // index of the current ball record
        uint16_t overs;       // whole overs bowled
        uint16_t overs_bowled;
    };
    union {
        uint16_t sum_a;
        uint16_t lost_overs_a;  // the two counters the match AI reads with the overs
    };
    union {
        uint16_t sum_b;
        uint16_t lost_overs_b;
    };
    // The eight parts of the innings total: runs off the bat to the wides, and an eighth.
    union {
        uint16_t parts[8];
        struct {
            uint16_t part_1, part_2, part_3, part_4, part_5, part_6, part_7, part_8;
        };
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
    uint16_t part_offset;
    uint8_t parts_adjusted;
    uint16_t factor;  // 1 when built empty
    uint16_t snap_value;
    uint16_t snap_w_count;
    uint16_t snap_ball_count;
    uint16_t value_d;
    union {
        uint8_t b_value;
        uint8_t batting_side;
        uint8_t innings_side;
    };
    union {
        uint8_t w_count;
        uint8_t wickets;
        uint8_t wickets_fallen;
    };
    union {
        uint8_t w_base;
        uint8_t wickets_copy;
    };
    uint8_t e_value;
    uint16_t stored_parts_total;
    union {
        uint8_t flag_a;
        uint8_t closed;
    };
    union {
        uint8_t flag_b;
        uint8_t in_progress;
    };
    union {
        uint8_t flag_c;  // read as a boolean
        uint8_t built;
    };
    uint8_t flag_d;
    uint8_t flag_e;
    int32_t final_word;

    // The empty block: no players (room for 26), empty lists, zero ids, the defaults above.
    void construct() {
        std::memset(static_cast<void*>(this), 0, sizeof *this);
        players.init(static_cast<int32_t>(sizeof(PlayerStatsEntry)));
        players.reserve(kPlayerStatsLimit);
        ball_records.init();
        events.init();
        id_set.init();
        lineups.alignment = 4;
        lineups.stride = 48;
        pairs.init();
        mark_ball_count = -1;
        factor = 1;
    }
    // Every list empty and the players map emptied and left without slots (until reserved again).
    void reset() {
        players.clear_all();
        pairs.count = 0;
        id_set.count = 0;
        events.count = 0;
        ball_records.count = 0;
        players.clear_all();
        players.capacity = players.limit = 0;
    }
    // Empties the player map (each entry's tally map first) and the lists; the map keeps its slots.
    void clear() {
        players.clear_all();
        ball_records.count = 0;
        events.count = 0;
        id_set.count = 0;
        pairs.count = 0;
    }
    // Member-wise copy (the maps hold no pointers, so the copy owns its maps).
    void assign(const InningsStats& src);
    // Nothing to rebind: the block holds no pointers and stays valid after a whole-block copy.
    void rebind() {}

    PlayerStatsEntry* entry(int32_t slot) const { return players.entry(slot); }
    const PlayerInningsStats* find_line(int32_t player_id) const { return players.find_value(&player_id); }
    PlayerInningsStats* player(int32_t player_id) const { return players.find_value(&player_id); }
    // The player's entry, added empty when missing; null for the empty key -1, for a 27th player
    // and after a reset (no slots).
    PlayerInningsStats* line_for(int32_t player_id) { return player_or_add(player_id); }
    PlayerInningsStats* player_or_add(int32_t player_id);
    // The record of over index i, or null outside the records held.
    const OverRecord* over_record(int32_t i) const {
        return (i >= 0 && i < ball_records.count && i < kBallCapacity) ? &ball_records.entries[i] : nullptr;
    }
    // Parts 1-8 summed modulo 65536.
    uint16_t run_sum() const {
        uint16_t sum = 0;
        for (uint16_t c : parts) sum = static_cast<uint16_t>(sum + c);
        return sum;
    }
    // The innings total: the part sum less the offset, unless the offset exceeds it.
    uint16_t parts_total() const {
        const uint16_t sum = run_sum();
        return sum < part_offset ? sum : static_cast<uint16_t>(sum - part_offset);
    }
    uint16_t total() const { return parts_total(); }

    // The operations of the script methods (game/bindings/innings_stats_ops.cpp). Positions are
    // 0-based; callers check them.
    void adjust_parts_total(uint16_t target);
    int32_t count_kind7_events() const;
    const InningsEvent* find_event(int32_t key) const;
    InningsEvent* find_event(int32_t key);
    // False when the set is full (the id is not taken).
    bool add_to_id_set(int32_t id);
    void swap_in_lineup(int32_t side, int32_t a, int32_t b);
    void set_lineup_from_sheet(int32_t side, const TeamSheet& sheet);
    // Copies both sheets' player lists (side 1 from the first, side 2 from the second) into each
    // of the first n blocks (at most four).
    static void assign_lists(InningsStats* blocks, const TeamSheet& first, const TeamSheet& second, int32_t n);
    // False when the list is full.
    bool add_pair(int32_t a, int32_t b);
    void add_to_pair_member(int32_t id, int32_t amount);
    void add_to_last_pair_total(int32_t amount);
    void set_snapshot(uint16_t value) {
        snap_w_count = w_count;
        snap_ball_count = ball_count;
        snap_value = value;
    }
    uint8_t b_complement() const { return b_value == 0 ? 0 : static_cast<uint8_t>(3 - b_value); }
    int32_t parts_4_to_7() const { return part_4 + part_5 + part_6 + part_7; }
    bool lineup_has_gap() const;
    // Copies the block into one part of a match sheet (kind: the batting side, 1 or 2).
    void fill_sheet_part(MatchSheetPart& part, uint8_t kind, const int32_t* batting_ids,
                         const int32_t* bowling_ids) const;

    // The saved form (game/bindings/innings_stats_schema.cpp): the block's layout, declared once per
    // database; the writer at a base position; the reader through the stored layouts.
    static RecordLayout* declare_schema(RecordDatabase& db);
    static void write_schema(const InningsStats& block, RecordDatabase& db, ByteBuffer& buffer, uint32_t base);
    static void read_schema(InningsStats& block, RecordDatabase& db, const RecordBlob& blob, uint32_t base);

    // Rebuilds the block from slot i of a match record's innings (game/state/scorecards).
    static void build_from_innings(const Innings& innings, InningsStats& block, int32_t i, const MatchRecord& record,
                                   const MatchState& state);
};
static_assert(offsetof(InningsStats, ball_records) == sizeof(PlayerStatsMap));
static_assert(offsetof(InningsStats, over_records) == offsetof(InningsStats, ball_records.entries));
static_assert(offsetof(InningsStats, part_offset) - offsetof(InningsStats, value_a) == 28 &&
              offsetof(InningsStats, factor) - offsetof(InningsStats, value_a) == 32 &&
              offsetof(InningsStats, stored_parts_total) - offsetof(InningsStats, b_value) == 4 &&
              offsetof(InningsStats, flag_a) - offsetof(InningsStats, b_value) == 6 &&
              offsetof(InningsStats, flag_e) - offsetof(InningsStats, b_value) == 10);

inline PlayerInningsStats* IntHashMap11152::find_value(const int32_t* key) const {
    if (capacity <= 0) return nullptr;
    const int32_t s = find(static_cast<uint32_t>(*key));
    return s < capacity ? &entry(s)->stats : nullptr;
}

inline void IntHashMap11152::clear_all() {
    for (int32_t s = 0; s < capacity; ++s)
        if (is_live(s)) entry(s)->stats.destroy();
    clear();
}

inline PlayerInningsStats* InningsStats::player_or_add(int32_t player_id) {
    if (PlayerInningsStats* p = players.find_value(&player_id)) return p;
    if (player_id == players.empty_key || players.capacity <= 0 || players.count >= players.limit) return nullptr;
    bool found = false;
    const int32_t s = players.find_or_insert(static_cast<uint32_t>(player_id), &found);
    PlayerStatsEntry* e = players.entry(s);
    e->key = player_id;
    e->stats.construct();
    return &e->stats;
}

inline void InningsStats::assign(const InningsStats& src) {
    if (&src == this) return;
    std::memcpy(static_cast<void*>(&players), &src.players, sizeof players);
    ball_records.count = src.ball_records.count;
    std::memcpy(ball_records.entries, src.ball_records.entries,
                sizeof(BallRecord) * static_cast<size_t>(src.ball_records.count));
    events.count = src.events.count;
    std::memcpy(events.entries, src.events.entries, sizeof(InningsEvent) * static_cast<size_t>(src.events.count));
    id_set.count = src.id_set.count;
    std::memcpy(id_set.entries, src.id_set.entries, sizeof(int32_t) * static_cast<size_t>(src.id_set.count));
    pairs.count = src.pairs.count;
    std::memcpy(pairs.entries, src.pairs.entries, sizeof(PairRecord) * static_cast<size_t>(src.pairs.count));
    std::memcpy(byte_counters, src.byte_counters, sizeof byte_counters);
    std::memcpy(word_counters, src.word_counters, sizeof word_counters);
    lineups = src.lineups;
    // Every scalar from the mark to the final word.
    const size_t from = offsetof(InningsStats, mark_ball_count);
    std::memcpy(reinterpret_cast<unsigned char*>(this) + from, reinterpret_cast<const unsigned char*>(&src) + from,
                sizeof(InningsStats) - from);
}
