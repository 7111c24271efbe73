#pragma once
// The values of a definition set (entries and extras), the player ratings a side's statistics
// keep, and the saved forms of both: each value type's own layout, and the maps as three members
// of a record (count, keys in slot order, values).
#include <cstddef>
#include <cstdint>

#include "game/ai/pair_stats/pair_stats.h"
#include "game/data/defs/match_progress.h"
#include "records/layouts/schema_blob.h"

// The level of a definition entry (one byte).
enum class DefinitionLevel : uint8_t { kLow = 0, kNormal = 1, kHigh = 2 };

struct DefinitionEntry {
    float fa, fb;
    float fc, fd;
    char label[8];  // zero-padded; eight characters leave no terminator
    uint8_t mark;
    uint8_t spare[3];
    float span;
    int32_t number;
    int32_t number_b;
    uint8_t level;  // a DefinitionLevel
    uint8_t flag_a;
    uint8_t flag_b;
    uint8_t flag_c;

    DefinitionEntry& set_defaults();
    // The fields a definition comparison looks at (flag_a and flag_c are not among them); a NaN
    // on either side of a float counts as equal.
    bool same_as(const DefinitionEntry& o) const;

    static constexpr const char* kLayout = "DefinitionEntry";
    static RecordLayout* declare_schema(RecordDatabase& db);
    static void write_schema(const DefinitionEntry& e, RecordDatabase& db, ByteBuffer& buffer, uint32_t position);
    // The caller sets the defaults first; missing members keep their fields.
    static void read_schema(DefinitionEntry& e, RecordDatabase& db, const RecordBlob& blob, uint32_t position);
};
static_assert(sizeof(DefinitionEntry) == 44 && offsetof(DefinitionEntry, label) == 16 &&
              offsetof(DefinitionEntry, mark) == 24 && offsetof(DefinitionEntry, span) == 28 &&
              offsetof(DefinitionEntry, number_b) == 36 && offsetof(DefinitionEntry, level) == 40 &&
              offsetof(DefinitionEntry, flag_c) == 43);

struct DefinitionExtra {
    float fa, fb, fc, fd;
    int32_t number;
    char label[8];  // zero-terminated
    uint8_t mark;
    uint8_t pad[3];

    DefinitionExtra& set_defaults();  // everything 0
    bool same_as(const DefinitionExtra& o) const;

    static constexpr const char* kLayout = "DefinitionExtra";
    static RecordLayout* declare_schema(RecordDatabase& db);
    static void write_schema(const DefinitionExtra& e, RecordDatabase& db, ByteBuffer& buffer, uint32_t position);
    static void read_schema(DefinitionExtra& e, RecordDatabase& db, const RecordBlob& blob, uint32_t position);
};
static_assert(sizeof(DefinitionExtra) == 32 && offsetof(DefinitionExtra, number) == 16 &&
              offsetof(DefinitionExtra, label) == 20 && offsetof(DefinitionExtra, mark) == 28);

constexpr int32_t kDefinitionEntryLimit = 13;
constexpr int32_t kDefinitionExtraLimit = 2;
// The set: its class identity word, then the entry map and the extra map.
static_assert(sizeof(IntHashMap816) == 816 + 24 && sizeof(IntHashMap108) == 136 &&
              offsetof(DefinitionSet, values) == 8 && offsetof(DefinitionSet, extras) == 848 &&
              sizeof(DefinitionSet) == 984);
static_assert(17 * (4 + sizeof(DefinitionEntry)) == 816 && 3 * (4 + sizeof(DefinitionExtra)) == 108);

struct PlayerRating {
    float ra, rb, rc, rd;
    uint8_t rbyte;
    uint8_t pad;
    uint16_t rword;

    PlayerRating& set_defaults();  // ra 100, the rest 0

    static constexpr const char* kLayout = "PlayerRating";
    static RecordLayout* declare_schema(RecordDatabase& db);
    static void write_schema(const PlayerRating& r, RecordDatabase& db, ByteBuffer& buffer, uint32_t position);
    static void read_schema(PlayerRating& r, RecordDatabase& db, const RecordBlob& blob, uint32_t position);
};
static_assert(sizeof(PlayerRating) == 20 && offsetof(PlayerRating, rword) == 18);

constexpr int32_t kPlayerRatingLimit = 35;
// 46 slots of {int32 player id, PlayerRating}; the same header as every fixed-area map.
using PlayerRatingMap = IntAreaMap<1104, 4>;
static_assert(46 * (4 + sizeof(PlayerRating)) == 1104 && sizeof(PlayerRatingMap) == 1128);

namespace player_ratings {
// An empty map reserved for 35 players.
void construct(PlayerRatingMap& map);
// The rating of a player, or null.
PlayerRating* find(PlayerRatingMap& map, int32_t id);
// Stores the rating under the id (a new entry when absent); false when the map is full.
bool set(PlayerRatingMap& map, int32_t id, const PlayerRating& rating);
}  // namespace player_ratings

// One side's statistics: its pair statistics followed by its players' ratings.
struct SideStatsBlock {
    PairStats tally_pairs;
    PlayerRatingMap player_ratings;
};
// The pair statistics here are 292,944 bytes (16-byte aligned), so the block is 294,080.
static_assert(offsetof(SideStatsBlock, player_ratings) == sizeof(PairStats) && sizeof(PairStats) == 292944 &&
              sizeof(SideStatsBlock) == 294080);

namespace definition_set {
// The value of an entry or extra, or null.
DefinitionEntry* find_entry(DefinitionSet& set, int32_t key);
DefinitionExtra* find_extra(DefinitionSet& set, int32_t key);
// Stores a value under a key; false (nothing stored) when the key is new and the map is full.
bool set_entry(DefinitionSet& set, int32_t key, const DefinitionEntry& value);
bool set_extra(DefinitionSet& set, int32_t key, const DefinitionExtra& value);
// Two truths: every entry (extra) of a has one of the same key and equal fields in b.
struct Comparison {
    bool entries;
    bool extras;
};
Comparison compare(const DefinitionSet& a, const DefinitionSet& b);
}  // namespace definition_set

// The maps as members of a record whose object is the DefinitionSet (or the SideStatsBlock),
// under base name N: N + the count suffix (16 bits), N + the key suffix (the keys in slot order)
// and N + the element suffix (the values). A read empties the map first and reads at most the
// map's limit of pairs, whatever count was stored.
namespace definition_set_schema {
void declare_entries(SchemaContext& ctx, const char* name);
void write_entries(SchemaContext& ctx, const char* name);
void read_entries(SchemaContext& ctx, const char* name);
void declare_extras(SchemaContext& ctx, const char* name);
void write_extras(SchemaContext& ctx, const char* name);
void read_extras(SchemaContext& ctx, const char* name);
}  // namespace definition_set_schema

namespace side_stats_schema {
void declare_ratings(SchemaContext& ctx, const char* name);
void write_ratings(SchemaContext& ctx, const char* name);
void read_ratings(SchemaContext& ctx, const char* name);
}  // namespace side_stats_schema
