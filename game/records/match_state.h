#pragma once
// The match-state part of a match session: the match configuration (its rules first), when it
// was created, the squads and the two measures the match AI compares, the table of the
// participating teams, the keyed graphics the match uses, the two side blocks with each side's
// loaded team and graphics, the scene record with the encoded setup graph, the id map and texts,
// the aux record and the graphic selection. Every list and map keeps its elements inline, so a
// member-wise copy is complete once the graphic sets have pointed their items at their own
// payloads again.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "game/bindings/buffer_block.h"
#include "game/data/defs/fixed_area_map.h"
#include "game/data/defs/player_skills.h"
#include "game/data/defs/table50.h"
#include "game/data/tags/mask128.h"
#include "game/records/buffer_set_record.h"
#include "game/records/documents/doc_records.h"
#include "game/records/documents/team_record.h"
#include "game/records/match_config.h"
#include "game/records/match_record.h"
#include "game/records/side_team_state.h"
#include "host/os/time.h"
#include "online/web/rating.h"
#include "vector/graphics/graphic_sets.h"

class VectorScene;
struct RecordDatabase;
struct RecordBlob;
struct ByteBuffer;
struct RecordLayout;

struct MatchStateSide {
    int32_t team_id;
    int32_t words[5];  // words[0] and words[1] are the pair the match setup copies
};
static_assert(sizeof(MatchStateSide) == 24);

// A squad player's entry: his batting style (0 to 4).
struct MatchPlayerEntry {
    uint8_t batting_style;
};
// The stored rating form of a player: 39 base values, 39 trait modifiers, the three curve
// rating indices and the seven trait pairs.
using PlayerRatingBlock = PlayerSkillsSource;

// A squad player's record: it begins with his batting and bowling skills; the team ratings read
// his six condition bytes (0 to 100, which every rating update shifts), his rating block and the
// four inputs of the curve ratings.
struct MatchPlayerRecord {
    uint8_t batting_skills[13];
    uint8_t bowling_skills[9];
    uint8_t secondary[6];
    PlayerRatingBlock rating_block;
    uint8_t curve_input[4];  // the column of curve key 14, then the inputs of keys 15 to 17
};
static_assert(sizeof(MatchPlayerRecord) == 127 && offsetof(MatchPlayerRecord, rating_block) == 28);
struct MatchSquadPlayer {
    int32_t id;
    MatchPlayerEntry entry;
    MatchPlayerRecord record;
    uint8_t secondary_applied;  // the rating update has added the trait and form modifiers
    uint8_t pad[3];
};
static_assert(sizeof(MatchSquadPlayer) == 136);

// An entry of a side's rating map: a player id and his match-time skills.
struct SideRatingEntry {
    int32_t player_id;
    PlayerSkills skills;
};
static_assert(sizeof(SideRatingEntry) == 60);
// The side rating map: reserved for 13 players (17 slots, 1,020 bytes of its area) and growing
// by doubling within an area of 46 slots, so that it rates a whole squad of 35.
inline constexpr int32_t kSideRatingReserve = 13;
using SideRatingMap = IntAreaMap<46 * sizeof(SideRatingEntry)>;

// A side's squad as the ratings and the match AI read it: every player of the side's squad list.
struct MatchSquad {
    static constexpr int32_t kCapacity = SideTeamState::kSquadCapacity;
    int32_t count;
    int32_t captain_id;
    MatchSquadPlayer players[kCapacity];
    SideRatingMap ratings;

    // Empty squad and rating map.
    void clear() {
        count = 0;
        captain_id = 0;
        for (MatchSquadPlayer& p : players) p = {};
        ratings.init(static_cast<int32_t>(sizeof(SideRatingEntry)));
        ratings.reserve(kSideRatingReserve);
        ratings.grow_step = -1;
    }
    // The skills of a player in the rating map, or null.
    const PlayerSkills* find_skills(int32_t id) const {
        const int32_t s = ratings.find(static_cast<uint32_t>(id));
        return s < ratings.capacity ? &reinterpret_cast<const SideRatingEntry*>(ratings.slot(s))->skills : nullptr;
    }
    MatchSquadPlayer* find(int32_t id) {
        return const_cast<MatchSquadPlayer*>(static_cast<const MatchSquad*>(this)->find(id));
    }
    const MatchSquadPlayer* find(int32_t id) const {
        for (int32_t i = 0; i < count && i < kCapacity; ++i)
            if (players[i].id == id) return &players[i];
        return nullptr;
    }
    // Appends a player; null when the squad is full.
    MatchSquadPlayer* add(int32_t id) {
        if (count >= kCapacity) return nullptr;
        MatchSquadPlayer* p = &players[count++];
        *p = {};
        p->id = id;
        return p;
    }
};

static_assert(int_hash_capacity_for(MatchSquad::kCapacity) * sizeof(SideRatingEntry) <= SideRatingMap::kAreaBytes,
              "the side rating map grows to a whole squad");

// One participating team of the match: its names, settings and the user that owns it.
struct ProfileRecord;
struct TeamTableEntry {
    uint8_t head[1048];
    char short_name[33];      // 32 characters and a terminator
    uint8_t identity_key[16]; // the owning user's identity key; zero without an owner identity
    char name[128];           // at most 127 characters, zero-filled
    uint8_t identity_vectors[64];
    double number_a;
    double number_b;
    int32_t count_c;
    void* owner_tables;            // the owner's short tables
    ProfileRecord* owner_record;   // the owner's profile record
    int32_t owner_index;           // -1 without identity
    int32_t index;
    uint8_t team_side;
    uint8_t in_use;
    uint8_t flag;
};
static_assert(sizeof(TeamTableEntry) == 1352);
static_assert(offsetof(TeamTableEntry, short_name) == 1048 && offsetof(TeamTableEntry, identity_key) == 1081 &&
              offsetof(TeamTableEntry, name) == 1097 && offsetof(TeamTableEntry, identity_vectors) == 1225 &&
              offsetof(TeamTableEntry, number_a) == 1296 && offsetof(TeamTableEntry, count_c) == 1312 &&
              offsetof(TeamTableEntry, owner_tables) == 1320 && offsetof(TeamTableEntry, owner_index) == 1336 &&
              offsetof(TeamTableEntry, team_side) == 1344 && offsetof(TeamTableEntry, flag) == 1346);

// The match's team table: a count, then the entries (one per participating team).
struct TeamTable {
    static constexpr int32_t kCapacity = 4;
    int32_t count;
    TeamTableEntry entries[kCapacity];

    // A new zeroed entry at the end of the table; null when the table is full.
    TeamTableEntry* claim_entry() {
        if (count < 0 || count >= kCapacity) return nullptr;
        TeamTableEntry* e = &entries[count++];
        *e = {};
        return e;
    }
};

// The graphic selection of a match state, copied as one unit.
struct GraphicSelection {
    int32_t graphic_id;  // 0 none
    uint8_t bytes[4];
    uint8_t extra;
    void init() {
        graphic_id = 0;
        bytes[0] = 0xFF, bytes[1] = 0x00, bytes[2] = 0xFF, bytes[3] = 0xFF;
        extra = 0;
    }
};

// A counted list of 48-byte records of a side block (up to 100).
struct SideRecord48 {
    uint8_t bytes[48];
};
struct SideRecordList {
    static constexpr int32_t kCapacity = 100;
    int32_t count;
    int32_t capacity;
    int32_t reserved[2];
    SideRecord48 records[kCapacity];
    void init() {
        count = 0;
        capacity = kCapacity;
        reserved[0] = reserved[1] = 0;
    }
};

// One side of the live match: its keyed graphics, a few small values, its own maps and lists,
// the side's loaded team, a label, two factors and a mode byte.
struct MatchSideBlock {
    struct SmallValues {
        uint8_t a[16];
        uint8_t b[16];
        int64_t wide;
        int16_t narrow;
        uint8_t byte;
    };
    GraphicSet666 graphics;
    SmallValues small_values;
    IntAreaMap<1020> entries60;   // 60-byte entries, reserved for 13
    IntAreaMap<1600> entries100;  // 100-byte entries, reserved for 12
    SideRecordList records48;
    uint8_t tail56[56];
    IdMap7088 ids;  // {key, value}, reserved for 665
    SideTeamState team;
    char label33[33];
    IntAreaMap<368> ids35;  // 8-byte entries, reserved for 35
    float factor_a;
    float factor_b;
    uint8_t mode;

    MatchSideBlock() { init(); }
    MatchSideBlock(const MatchSideBlock&) = delete;
    MatchSideBlock& operator=(const MatchSideBlock&) = delete;

    // The constructed block: every map empty and reserved, the team empty, factors 1, mode 2.
    void init();
    // Member-wise copy; the graphic items are pointed at this block's own payloads.
    void assign(const MatchSideBlock& src);
    // The block's lookup by key: the record of the loaded team's player with that id, or null.
    const PlayerCardRecord* find(int32_t key) const { return team.find_player_record(key); }
};

// A block of the aux record: five values, two bytes, a list of up to five values and a map over
// a fixed 2,208-byte area.
struct Block2292 {
    static constexpr int32_t kListCapacity = 5;
    static constexpr int32_t kMapLimit = 207;  // 276 slots of 8 bytes fill the area
    int32_t values[5];
    uint8_t bytes[2];
    struct {
        int32_t count;
        int32_t capacity;
        int32_t reserved[2];
        int32_t values[kListCapacity];
    } list;
    IntAreaMap<2208> map;

    void init();
    void assign(const Block2292& src);
};

// The match state's aux record.
struct AuxBlock {
    uint8_t lead;      // 69
    int32_t ids[6];    // each -1
    uint8_t bytes[7];  // 0, 0, 0, 0, 0, 0, 255
    Table50 table;
    uint32_t word;     // 0x0101081D
    uint16_t half;     // 12
    Block2292 blocks[2];

    void init();
    void assign(const AuxBlock& src);
};

// The two side-team operations the side balance uses: a count of a side's team and the scaling
// of a team by a ratio. The default counts the squad and leaves the team as it is, until the
// team code that owns the scaling supplies its own.
class SideTeamBalance {
public:
    virtual ~SideTeamBalance() = default;
    virtual uint32_t count(const SideTeamState& team) const;
    virtual void scale(SideTeamState& team, float ratio) const;
};

// The slot pair rules of the match: whether the pair rules apply, whether strictly, and whether
// the participant lists are matched by entity rather than by the progress's focus.
struct PairRules {
    uint8_t pair_rules = 0;
    uint8_t pair_rules_strict = 0;
    int32_t list_by_entity = 0;
};

// The map of graphic values: {graphic id, value} in a 16-byte area, one entry.
using IntHashMap16 = IntAreaMap<16>;

struct MatchState {
    MatchConfig config;
    int64_t created;  // Unix seconds
    MatchStateSide sides[2];
    MatchSquad squads[2];
    float measures[2];  // the two match measures (0 to 1); both low marks the match as uncertain
    TeamTable team_table;
    GraphicSet2 graphics2;
    IntHashMap16 graphic_values;  // graphic id -> the scene object's value word
    MatchSideBlock side_blocks[2];  // side codes 1 and 2
    BufferBlock buffer_block;  // the 25-graphic set, the record's id map (copied whole by the set-up), the entries
    BufferSetRecord buffer_set;
    // An object of the script class installed in g_match_state_bound_class, which scripts set and
    // read; not owned, not saved.
    void* bound_object;
    uint8_t option_bytes[7];
    char text26[26];
    AuxBlock aux_block;
    uint32_t index_value;
    GraphicSelection graphic_selection;
    char text32[32];
    // The players the skill rating updates after the match (not saved with the state).
    RatedPlayerTable rated_players;
    Mask128 situation_tags{};  // the situation's RecordTagC set, against which tag records are drawn
    PairRules pair_rules{};

    static constexpr int32_t kTeamKeyBytes = 32;

    MatchState() {
        clear();
        created = host::file_time_to_unix_seconds(host::file_time_now());
        config.stamp = created;
    }
    MatchState(const MatchState&) = delete;
    MatchState& operator=(const MatchState&) = delete;

    // Returns every member but the configuration and the creation time to its constructed value
    // (before reconstruction and at destruction); the state stays usable.
    void clear();
    void assign(const MatchState& src);

    // The side block of a side code (1 or 2); null for other codes.
    MatchSideBlock* side_block(int32_t code) { return (code == 1 || code == 2) ? &side_blocks[code - 1] : nullptr; }
    const MatchSideBlock* side_block(int32_t code) const {
        return (code == 1 || code == 2) ? &side_blocks[code - 1] : nullptr;
    }
    // The loaded team of a side code (1 or 2); null for other codes.
    SideTeamState* side_team(int32_t code) { return (code == 1 || code == 2) ? &side_blocks[code - 1].team : nullptr; }
    const SideTeamState* side_team(int32_t code) const {
        return (code == 1 || code == 2) ? &side_blocks[code - 1].team : nullptr;
    }
    // The side team state of a side byte: side 1's for 1, side 2's for any other value.
    SideTeamState& side_team_state(uint8_t side) { return side_blocks[side == 1 ? 0 : 1].team; }
    const SideTeamState& side_team_state(uint8_t side) const { return side_blocks[side == 1 ? 0 : 1].team; }
    // The option byte at an index (callers pass 0 to 6; other indices read 0).
    uint8_t option_byte(int8_t i) const { return (i >= 0 && i < 7) ? option_bytes[i] : 0; }
    // A fixed mapping of kinds: 0 -> 1, 1 -> 3, 2 -> 0, 3 -> 2, 4 -> 4, any other -> 5.
    static uint8_t kind_code(int32_t kind) {
        static constexpr uint8_t kCodes[5] = {1, 3, 0, 2, 4};
        return (kind >= 0 && kind < 5) ? kCodes[kind] : 5;
    }
    // The 32-byte key of the n-th team-table entry of a side (from 0), else the blank key.
    const char* team_entry_key(uint8_t side, int32_t n) const;
    // The side byte of the first entry whose key matches (the first 8 bytes in transport mode 3,
    // else all 32); 0 when none does.
    uint8_t team_entry_side(const char* key) const;

    // Builds the state from a match record: its configuration, both sides' team ids and sheets.
    void setup_from_record(const MatchRecord& record) {
        config.assign(record.setup.config);
        const MatchSide* sides_in[2] = {&record.side1, &record.side2};
        for (int i = 0; i < 2; ++i) {
            sides[i].team_id = sides_in[i]->team_id;
            side_blocks[i].team.sheet.assign(sides_in[i]->sheet);
        }
    }

    // Fills each side's squad from its side block's loaded team: the players of the team's squad
    // list in order. A squad list longer than the rating map takes keeps every line-up player and
    // the others in order until it is full. The players' records start empty and no captain is
    // named (the team data holds neither rating blocks nor captains); the ratings map starts
    // empty, for the match start to fill.
    void fill_squads();

    // Scales the team with the smaller count by larger / smaller; equal counts change nothing.
    // Returns the ratio applied (1 when none).
    float balance_sides(const SideTeamBalance& ops);
    float balance_sides();
    // Stores the selection and refreshes it from the scene.
    void set_graphic_selection(VectorScene& scene, const GraphicSelection& selection);
    // Takes the selected graphic from the scene: its value word into the graphic values (when
    // the map has room) and its item into the two-entry graphic set (when the set has room).
    void refresh_graphic_selection(VectorScene& scene);

    // The saved form: the configuration, the scene record, both side blocks, the id map with its
    // texts, the team table, the aux record, the index value, the selection and text32. Option
    // bytes, text26 and the graphic sets are not saved.
    static RecordLayout* declare_schema(RecordDatabase& db);
    static void write_schema(const MatchState& state, RecordDatabase& db, ByteBuffer& buffer, uint32_t base);
    static void read_schema(MatchState& state, RecordDatabase& db, const RecordBlob& blob, uint32_t base);

    // 1 when side 1's loaded team holds a player record of the id, else 2 when side 2's does,
    // else 0.
    int32_t find_in_sides(int32_t id) const {
        if (side_blocks[0].team.find_player_record(id)) return 1;
        if (side_blocks[1].team.find_player_record(id)) return 2;
        return 0;
    }
    // The item stored under the key in side block 1, else in side block 2; null in neither.
    const PlayerCardRecord* find_in_side_blocks(int32_t key) const {
        const PlayerCardRecord* p = side_blocks[0].find(key);
        return p ? p : side_blocks[1].find(key);
    }
    const MatchSquadPlayer* find_player(int32_t id) const {
        const MatchSquadPlayer* p = squads[0].find(id);
        return p ? p : squads[1].find(id);
    }
    const MatchPlayerEntry* find_player_entry(int32_t id) const {
        const MatchSquadPlayer* p = find_player(id);
        return p ? &p->entry : nullptr;
    }
    const MatchPlayerRecord* find_player_record(int32_t id) const {
        const MatchSquadPlayer* p = find_player(id);
        return p ? &p->record : nullptr;
    }
    MatchPlayerRecord* find_player_record(int32_t id) {
        return const_cast<MatchPlayerRecord*>(static_cast<const MatchState*>(this)->find_player_record(id));
    }
    // The two match measures; the first also receives a byte it may write.
    float measure_first(uint8_t* flag) const {
        if (flag) *flag = 0;
        return measures[0];
    }
    float measure_second() const { return measures[1]; }
};

// The saved form of a match state as a schema record type (root layout "MatchState").
struct SchemaRecordType;
namespace match_state_schema {
extern const SchemaRecordType kType;
}  // namespace match_state_schema

// The script class of a match state's bound object, installed by the module that owns the class
// (none: scripts may only clear the member).
struct LuaBoundClass;
extern LuaBoundClass* g_match_state_bound_class;
