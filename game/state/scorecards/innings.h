#pragma once
// The scorecard of one innings: the batting side, a batting line per batter and a bowling line per
// bowler (maps keyed by the player's index in his side's team sheet, held inside the record and
// never grown), the batting and bowling orders, a closed flag and the four extras. A match record
// holds four of them, one per innings slot: slots 0 and 1 are the first round, 2 and 3 the second.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "records/layouts/record_fields.h"
#include "script/binding/int_hash_map.h"

struct MatchConfig;
struct MatchState;
struct MatchRecord;
struct MatchSheet;
struct SidePlayer;
struct SideTeamState;

// The side team of side 1 or 2 in a match state (null for any other side). The scorecard
// operations that take a match state read its sides only through this; the match state's module,
// which builds on the scorecards, installs it at start-up.
using InningsSideTeamLookup = const SideTeamState* (*)(const MatchState& state, int32_t side);
extern InningsSideTeamLookup g_innings_side_team_lookup;

enum InningsCheck : uint8_t {
    kInningsOk = 0,
    kInningsTotalsDiffer = 1,
    kInningsDeliveriesOutOfRange = 2,
    kInningsMissing = 3,
};

struct InningsExtras {
    uint16_t byes;
    uint16_t leg_byes;
    uint16_t wides;      // charged to the bowlers
    uint16_t no_balls;   // charged to the bowlers
    // The four summed modulo 65536.
    uint32_t sum() const { return static_cast<uint16_t>(byes + leg_byes + wides + no_balls); }
};
static_assert(sizeof(InningsExtras) == 8);

// Dismissal kinds 0 and 1 are not out (1: batted and not out); 2 and above are out; kind 7 is a
// dismissal that no bowler is credited with.
constexpr uint8_t kNotOutBatted = 1;
constexpr uint8_t kDismissalNoBowler = 7;

// The value of a batting line, also a batter's record of a match sheet part.
struct BattingLine {
    int32_t player_id;
    uint16_t runs;
    uint16_t balls_faced;  // no-balls included, wides not
    uint16_t score_mark;
    uint8_t dismissal_kind;
    uint8_t bowler_index;   // fielding team-sheet index of the bowler credited
    uint8_t fielder_index;  // fielding team-sheet index of the fielder involved
    uint8_t carried[3];
};
static_assert(sizeof(BattingLine) == 16 && offsetof(BattingLine, score_mark) == 8 &&
              offsetof(BattingLine, dismissal_kind) == 10 && offsetof(BattingLine, fielder_index) == 12);

// The value of a bowling line, also a bowler's record of a match sheet part.
struct BowlingLine {
    int32_t player_id;
    uint16_t deliveries;     // legal balls bowled
    uint16_t runs_conceded;  // wides and no-balls included
    uint8_t wickets;
    uint8_t wides;
    uint8_t no_balls;
    uint8_t carried[2];
    uint8_t rest[3];
};
static_assert(sizeof(BowlingLine) == 16 && offsetof(BowlingLine, wickets) == 8 && offsetof(BowlingLine, carried) == 11);

// A line map slot: the team-sheet index, then the value.
struct BattingLineEntry {
    int32_t key;
    BattingLine value;
};
struct BowlingLineEntry {
    int32_t key;
    BowlingLine value;
};
static_assert(sizeof(BattingLineEntry) == 20 && sizeof(BowlingLineEntry) == 20);

constexpr int32_t kLineSlots = 16;
constexpr int32_t kLineLimit = 12;
// The slots lie in the map (no storage address), so a scorecard is one block that is copied and
// sent whole.
using InningsLineMap = InlineIntHashMap<kLineSlots * sizeof(BattingLineEntry), 8>;
static_assert(sizeof(InningsLineMap) == 344 && offsetof(InningsLineMap, fields) == 320);

// Copies a map with an inline area whole (slot area and header), so that the copy keeps the
// source's slot positions and points at its own area.
template <size_t N>
void copy_inline_map(IntHashMap<N>& dst, const IntHashMap<N>& src) {
    if (&dst == &src) return;
    std::memcpy(dst.inline_storage.bytes, src.inline_storage.bytes, N);
    dst.fields = src.fields;
    if (!src.entries) {
        dst.entries = nullptr;
    } else if (src.uses_inline_storage()) {
        dst.entries = dst.inline_storage.data();
    } else {
        // Maps of these records never leave their inline area (grow step 0); one that did is not
        // copied and the copy is left empty.
        dst.entries = nullptr;
        dst.fields.capacity = dst.fields.limit = dst.fields.count = 0;
    }
}
// The inline form holds no address: slot area and header are the whole map.
template <size_t N, size_t A>
void copy_inline_map(InlineIntHashMap<N, A>& dst, const InlineIntHashMap<N, A>& src) {
    if (&dst == &src) return;
    std::memcpy(dst.slots, src.slots, N);
    dst.fields = src.fields;
}

// Up to ten player ids of a bowling-id list.
struct BowlingIdList {
    int32_t count;
    int32_t ids[10];
};

struct Innings {
    static constexpr int32_t kBattingPositions = 12;
    static constexpr int32_t kBowlingPositions = 10;

    uint8_t batting_side;  // 1 or 2; 0: the innings has not started
    InningsLineMap batting_lines;
    InningsLineMap bowling_lines;
    int32_t batting_order[kBattingPositions];  // batting team-sheet indices, -1 empty
    int32_t bowling_order[kBowlingPositions];  // fielding team-sheet indices, -1 empty
    uint8_t closed;                            // ended before its overs or wickets ran out
    InningsExtras extras;

    Innings() { init(); }
    Innings(const Innings&) = delete;
    Innings& operator=(const Innings&) = delete;

    // Side 0, both maps empty and reserved for 12 lines, both orders -1, not closed, no extras.
    void init();
    void assign(const Innings& src);
    // Both maps cleared and left without capacity.
    void release();
    // Side 0, no extras, both maps empty, not closed, both orders -1 (the maps keep their room).
    void empty();

    BattingLineEntry* batting_entry(int32_t slot) const {
        return reinterpret_cast<BattingLineEntry*>(const_cast<unsigned char*>(batting_lines.slot(slot)));
    }
    BowlingLineEntry* bowling_entry(int32_t slot) const {
        return reinterpret_cast<BowlingLineEntry*>(const_cast<unsigned char*>(bowling_lines.slot(slot)));
    }
    // The line of a team-sheet index, or null.
    const BattingLine* batting_line_at(int32_t index) const;
    const BowlingLine* bowling_line_at(int32_t index) const;
    // The line of a team-sheet index, created zeroed when new (a thirteenth line is fatal).
    BattingLine* batting_line_at_index(int32_t index);
    BowlingLine* bowling_line_at_index(int32_t index);

    // ---- totals and bounds over the four innings of a match (slot i from 0 to 3) ----
    static uint32_t batting_total(const Innings* innings, int32_t i);
    static uint32_t bowling_total(const Innings* innings, int32_t i);
    static uint32_t deliveries_total(const Innings* innings, int32_t i);
    static int32_t allowed_overs(const Innings* innings, const MatchConfig& config, int32_t i);
    static int32_t max_deliveries(const Innings* innings, int32_t i, const MatchConfig& config);
    static int32_t min_deliveries(const Innings* innings, int32_t i, const MatchConfig& config);
    static float max_overs(const Innings* innings, int32_t i, const MatchConfig& config);
    static float overs_bowled(const Innings* innings, int32_t i, const MatchConfig& config);
    static bool has_content(const Innings* innings, int32_t i);
    static uint32_t side_runs_through(const Innings* innings, int32_t side, int32_t i);

    // ---- checks ----
    static bool validate_all(const Innings* innings, const MatchConfig& config, InningsCheck* code, int32_t* index);
    static bool validate(const Innings* innings, const MatchConfig& config, int32_t i, InningsCheck* code);

    // ---- starting innings and editing lines and orders ----
    static void begin(Innings& innings, uint8_t side, const MatchState& state);
    static void set_bowling_order(Innings& innings, const SideTeamState& fielding);
    static void restart_from(Innings* innings, int32_t i, uint8_t side, const MatchState& state);
    static void clear_scores(Innings& innings);
    static BattingLine* batting_line_for(Innings& innings, int32_t id, const MatchState& state);
    static BowlingLine* bowling_line_for(Innings& innings, int32_t id, const MatchState& state);
    static const SidePlayer* batting_player(const Innings& innings, int32_t id, const MatchState& state);
    static const SidePlayer* fielding_player(const Innings& innings, int32_t id, const MatchState& state);
    static void batting_ids(const Innings& innings, int32_t out[12], const MatchState& state);
    static void bowling_ids(const Innings& innings, BowlingIdList* out, const MatchState& state, bool leave_out_keeper);
    static void move_in_batting_order(Innings& innings, int32_t id, int32_t position, const MatchState& state);
    static void move_in_bowling_order(Innings& innings, int32_t id, int32_t position, const MatchState& state);
    static void recount_bowler_wickets(Innings& innings, const MatchState& state);
    static bool any_ball_faced(const Innings& innings);
    static void set_closed(Innings& innings, bool closed) { innings.closed = closed ? 1 : 0; }

    // Copies a match sheet into the four innings (2 x innings per side slots, at most 4).
    static void fill_from_sheet(Innings* innings, const MatchState& state, const MatchSheet& sheet);

    // ---- over the statistics rebuild ----
    static bool is_finished(const Innings* innings, int32_t i, const MatchRecord& record, const MatchState& state);
    static void clear_after_unfinished(Innings* innings, const MatchRecord& record, const MatchState& state);

    // ---- the saved form of the four innings of a match record ----
    static void declare_schema_array(SchemaContext& ctx, const NameArg& base_name);
    static void write_schema_array(SchemaContext& ctx, const Innings* innings, const NameArg& base_name);
    static void read_schema_array(SchemaContext& ctx, uint16_t stored_count, Innings* innings,
                                  const NameArg& base_name);
};
static_assert(offsetof(Innings, batting_lines) == 8 && offsetof(Innings, bowling_lines) == 352 &&
              offsetof(Innings, batting_order) == 696 && offsetof(Innings, bowling_order) == 744 &&
              offsetof(Innings, closed) == 784 && offsetof(Innings, extras) == 786 && sizeof(Innings) == 800);
