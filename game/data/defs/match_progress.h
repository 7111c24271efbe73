#pragma once
// The live record of how a match is going: one contiguous block of fixed size without heap
// pointers, so that it can be zero-filled, copied whole and handed to the match systems as one
// component (which check its size). Construction sets the members listed with their values;
// the bytes it does not set are zero whenever the record was zero-filled first.
#include <cstddef>
#include <cstdint>

#include "game/bindings/delivery_log.h"
#include "game/bindings/entity_slot40.h"
#include "game/data/defs/fixed_area_map.h"
#include "game/records/match_record.h"
#include "game/records/saves/override_block.h"
#include "game/state/lineup11.h"
#include "script/modules/quantized_grid.h"

struct Innings;
struct MatchRecord;
struct MatchState;
struct MatchStats;

struct Vec4f {
    float x, y, z, w;
};

// Seven words about one recent event.
struct RecentId {
    int32_t words[7];
};
static_assert(sizeof(RecentId) == 28);

// Opaque extension data of the match systems; its constructor zeroes it.
struct ProgressExtension {
    uint8_t bytes[256];
    ProgressExtension* construct();
};

struct TrackItem {
    int64_t value;
    int64_t limit;  // 255 at construction
};
struct TrackSet7 {
    TrackItem first[7];
    TrackItem second[7];
    int32_t total;  // the running total the match setup adds to
    uint16_t word;
    uint8_t pad[2];
    TrackSet7* construct();
};
static_assert(sizeof(TrackSet7) == 232);

using IntHashMap816 = IntAreaMap<816>;  // 17 slots of 48 bytes
using IntHashMap108 = IntAreaMap<108>;  // 3 slots of 36 bytes
using IntHashMap104 = IntAreaMap<104>;  // 13 slots of 8 bytes
using ByteMap128 = ByteAreaMap<128>;    // 32 slots of 4 bytes

// A class with a virtual destructor: its first word identifies the class (written by construct).
struct DefinitionSet {
    const void* identity;
    IntHashMap816 values;
    IntHashMap108 extras;
    DefinitionSet* construct();
    void release();
    // A byte-for-byte copy of both maps (slot areas and headers); the set holds no pointers.
    void copy_from(const DefinitionSet& other);
    // Both maps emptied; their slots stay reserved.
    void clear();
};

struct CodeList64 {
    int32_t count;
    int32_t capacity;
    int64_t word;
    uint16_t entries[64];
    uint16_t tail_word;  // 0
    uint8_t pad[2];
    int32_t marker;  // -1
    int32_t value;   // 0
    uint8_t reserved[4];
    CodeList64* construct();
};
static_assert(sizeof(CodeList64) == 160);

struct CurveDefinitionBase {
    Vec4f vectors[5];
    float decay_a, decay_b, gain, offset;  // 0.99, 0.99, 1.0, 0
    int32_t reserved_a;                     // not set
    uint8_t zeroed_a[28];
    uint8_t reserved_b[8];  // not set
    int64_t words_a[2];
    uint8_t reserved_c[8];  // not set
    int64_t words_b[2];
    uint8_t reserved_d[16];  // not set
    uint8_t zeroed_b[32];
    uint8_t reserved_e[16];  // not set
    CurveDefinitionBase* construct();
};
static_assert(sizeof(CurveDefinitionBase) == 240);

struct CurveDefinition : CurveDefinitionBase {
    QuantizedGrid grid;
    CodeList64 codes;
    CurveDefinition* construct();
    void release() { codes.count = 0; }
};
static_assert(sizeof(CurveDefinition) == 19632);

struct CurveSet {
    CurveDefinition curves[10];
    int64_t word;
    IntHashMap104 curve_ids;
    CurveSet* construct();
    void release();
};

#pragma pack(push, 4)
struct IdEntry28 {
    int32_t id;  // -1 = empty
    uint8_t reserved_a[4];
    int64_t value;
    int32_t amount;
    uint8_t flag;
    uint8_t reserved_b[7];
    IdEntry28* construct();
};
struct IdEntryList50 {
    IdEntry28 entries[50];
    int64_t word;
    IdEntryList50* construct();
};
#pragma pack(pop)
static_assert(sizeof(IdEntry28) == 28 && sizeof(IdEntryList50) == 1408);

struct InningsState;
struct MatchProgress;

struct MatchProgress {
    static constexpr size_t kSize = 409120;

    FixedList<RecentId, 24> recent_ids;
    Lineup11 lineup;
    ProgressExtension extension;
    TrackSet7 tracks;
    uint32_t words_a[2];
    DefinitionSet definitions;
    CodeList64 codes;
    QuantizedGrid grid_a;
    QuantizedGrid grid_b;
    float bounds[3];  // +infinity
    uint8_t reserved_a[12];
    EntitySlot40 entity_slots[2];
    IdEntryList50 id_lists[26];
    uint8_t reserved_b[64];
    DeliveryLog deliveries;
    CurveSet curves;
    uint8_t reserved_c[64];
    FixedList<int32_t, 11> lineup_ids;
    uint8_t reserved_d[36];
    int64_t match_word;
    uint16_t short_word;
    uint8_t byte_word;
    uint8_t reserved_e[5];
    uint8_t zeroed[64];
    int64_t clock_word;
    int32_t random_seed;
    int32_t bowler_id;
    int32_t striker_id;
    int32_t non_striker_id;
    uint8_t chase_term_off;
    uint8_t setup_flag;  // 1 once the match setup has filled the record
    uint8_t pad_ids[2];
    uint8_t reserved_f[97892 - 1024 * (sizeof(DeliveryRecord) - 16)];  // per-ball working data of the match systems
    int32_t ints[2];
    uint8_t reserved_g[8];
    CurveDefinition curve;
    int64_t pair_words[2];
    uint32_t side_one_pair[2];
    uint32_t side_two_pair[2];
    int64_t setup_clock;
    float setup_value;
    PackedDate date;
    uint8_t pad_date[2];
    int32_t state_word;
    uint32_t fielding_side_word;
    int32_t fielder_id;
    uint32_t setup_word;
    int32_t partner_player_id;
    int32_t lead_player_id;
    int32_t spare_id;
    int32_t focus_player_id;
    uint8_t batting_side;  // 1 or 2; the other side is 3 minus it
    uint8_t progress_code;  // 0 for none
    uint8_t prepared;
    uint8_t spare_b;
    uint8_t target_off;
    // The two flags that say the match resumes after a whole day.
    uint8_t day_flags[2];
    uint8_t spare_c;
    int8_t direction;  // +1 or -1
    uint8_t spare_d;
    // The days of the match already played when it was resumed.
    int16_t day_counter;
    uint32_t progress_count;
    // The two day words that a resume clears.
    int16_t day_words[2];
    ByteMap128 side_entities;
    OverrideBlock overrides;
    uint8_t active;

    // Builds every member; does not zero-fill first.
    static MatchProgress* construct(MatchProgress* p);
    // The release (and the whole of destroying a record): counts to 0 and maps without slots;
    // entries keep their bytes.
    static void clear(MatchProgress* p);
    // Rebuilds the record of a saved match so that it can be resumed: replays the record's
    // innings into the statistics blocks, finds the current innings, the batters at the crease,
    // the bowlers and the day clock (game/state/scorecards/match_progress_setup.cpp).
    static void setup(const Innings* innings, const MatchRecord& record, const MatchState& state,
                      MatchProgress* progress, MatchStats* stats);
};
static_assert(sizeof(MatchProgress) == MatchProgress::kSize);
static_assert(offsetof(MatchProgress, batting_side) == 408676);
static_assert(offsetof(MatchProgress, active) == 409112);
static_assert(offsetof(MatchProgress, progress_code) == 408677 && offsetof(MatchProgress, day_flags) == 408681 &&
              offsetof(MatchProgress, day_counter) == 408686 && offsetof(MatchProgress, day_words) == 408692 &&
              offsetof(MatchProgress, side_entities) == 408696);
static_assert(offsetof(MatchProgress, progress_count) == offsetof(MatchProgress, direction) + 4);

// The sign of the progress of play at a count and a code (0 for none, else 1 or 2): the
// direction of play (a record without one counts as +1), turned for code 2; never 0. The count
// does not change the sign.
float progress_orientation(const MatchProgress& progress, uint32_t count, int32_t code);
