#pragma once
// The career database: the script-bound object that holds a whole career (its team records and
// several lists of fixed-size records, kept in one engine-heap block, and the blob it was last
// loaded from), with its teardown after its write worker. Beside them the pick board's view: the
// players and custom teams, gathered by a filter byte and found by id, and the rating of a player
// for a role. Team records, the competition's team entries and its team ids are here as well.
#include <cstdint>
#include <memory>
#include <vector>

#include "game/ai/player_ratings.h"
#include "game/ai/teams/persisted_object.h"
#include "game/data/defs/fixed_area_map.h"
#include "game/records/documents/doc_records.h"
#include "game/records/documents/team_record.h"
#include "game/records/saves/career_save.h"
#include "script/binding/instance_identity.h"

// An element of the competition's team list: the team and its pick value.
struct TeamEntry {
    TeamRecord team;
    int32_t pick_value;
};

// The competition's team entries a pick board takes turns among: a count, then the entries in
// order.
struct TeamEntryList {
    int32_t count;
    TeamEntry entries[50];
};

struct CompetitionTeams {
    int32_t count;
    uint32_t team_ids[50];
};

// The record kinds of the career's lists, each a block of 32-bit words.
template <int32_t Bytes>
struct CareerWords {
    static_assert(Bytes % 4 == 0);
    int32_t words[Bytes / 4];
};
// A list of records: a count, then the records.
template <typename T, int32_t N>
struct CareerList {
    static constexpr int32_t kCapacity = N;
    int32_t count;
    T records[N];
    // The records in use, at most the capacity (a damaged count never reaches past the list).
    int32_t used() const { return count < 0 ? 0 : count > N ? N : count; }
};

// A 2,740-byte career record: its entry list of 1,104-byte entries and one further word.
struct CareerRecord2740 {
    int32_t entry_count;
    int32_t head;
    CareerWords<1104> entries[2];
    int32_t further_word;
    uint8_t tail[520];
};
static_assert(sizeof(CareerRecord2740) == 2740);
// Resets a 2,740-byte record: the first word of each entry in use (from the last), the entry
// count and the further word.
void clear_entry_lists_2740(CareerRecord2740& record);

// A group record: a counted list of 1,984-byte items and a counted list of 316-byte items.
struct GroupRecord {
    int32_t first_count;
    CareerWords<1984> first[3];
    int32_t second_count;
    CareerWords<316> second[5];
    uint8_t tail[84];
    static void clear(GroupRecord& record);
};
static_assert(sizeof(GroupRecord) == 7624);

using TeamArray = CareerList<TeamRecord, 288>;
using GroupList = CareerList<GroupRecord, 25>;
namespace TeamArrayOps {
// TeamRecord::clear on each record from the last, then count 0.
void clear(TeamArray& array);
}
namespace GroupListOps {
void clear(GroupList& list);
}

// The career's parts, in order. The saved form writes them as its ten members: the teams, the
// 292-byte list, the two 2,256-byte (companion) lists, the 2,740-byte (player) list, the counted
// block with its second list, the 196-byte table with its day value, the 308-byte list, the group
// list with its values, and the struct items.
struct CareerParts {
    TeamArray teams;
    CareerList<CareerWords<292>, 128> list292;
    CareerList<CareerRecord2740, 4350> list2740;
    CareerList<CareerWords<2256>, 512> list2256_a;
    CareerList<CareerWords<2256>, 512> list2256_b;
    CareerList<CareerWords<48>, 100> counted;  // two small bytes after the first 32 of each entry
    CareerList<CareerWords<48>, 100> counted_second;
    CareerWords<196> table196[32];
    int32_t table196_value;
    CareerList<CareerWords<308>, 100> list308;
    GroupList groups;
    CareerList<int32_t, 25> group_values;
    int32_t group_value;
    CareerList<StructItemRecord, 154> further;  // the struct items (all 154 are saved)
};

// What the attribute panels read of the career's progress: the point total and the ascending level
// thresholds it is measured against, the career level from which each attribute slot opens, the
// least value a player of each role needs to take each attribute, and the accumulated value of
// each attribute (element kAttributeValueBase + attribute id).
struct CareerProgress {
    static constexpr int32_t kSlots = 7;
    static constexpr int32_t kRoles = 6;
    static constexpr int32_t kAttributes = 74;
    static constexpr int32_t kAttributeValueBase = 961;

    uint32_t points = 0;
    std::vector<uint32_t> level_thresholds;
    uint8_t slot_unlock_levels[kSlots] = {};
    uint8_t minimum_values[kRoles][kAttributes] = {};
    std::vector<float> values = std::vector<float>(kAttributeValueBase + kAttributes, 0.0f);

    // The number of thresholds not above the point total.
    int32_t levels_reached() const {
        int32_t n = 0;
        for (uint32_t t : level_thresholds)
            if (t <= points) ++n;
        return n;
    }
    uint8_t unlock_level(int32_t slot) const { return slot >= 0 && slot < kSlots ? slot_unlock_levels[slot] : 0; }
    // 0 for roles and ids outside the table.
    uint8_t minimum_value(int32_t role, int32_t id) const {
        return role >= 0 && role < kRoles && id >= 0 && id < kAttributes ? minimum_values[role][id] : 0;
    }
    float accumulated_value(int32_t id) const {
        const int64_t i = static_cast<int64_t>(kAttributeValueBase) + id;
        return id >= 0 && i < static_cast<int64_t>(values.size()) ? values[static_cast<size_t>(i)] : 0.0f;
    }
};

class CareerDatabase : public PersistedObjectBase {
public:
    // A database whose parts cannot be had is std::bad_alloc; the other form takes over parts
    // from allocate_parts(), so that its maker can deal with a refusal first (null parts are
    // std::bad_alloc there too).
    CareerDatabase();
    explicit CareerDatabase(CareerParts* parts);
    // The bound class's identity probe: a database with no parts, made and destroyed only to read
    // its first word (the 18 MB parts are not asked for at every start).
    explicit CareerDatabase(InstanceIdentityProbe);
    // The parts' block (zeroed, from the engine heap), or null when it cannot be had.
    static CareerParts* allocate_parts();
    ~CareerDatabase() override;

    ByteBuffer& saved_blob() override { return saved_; }
    // Keeps a copy of the blob, parses its layout table and reads the career state member by
    // member (a damaged blob changes nothing but the kept copy). False when the blob holds no
    // readable table or no career; a blob that ends before the career record its table states
    // (cut short) is refused whole, the career and its kept copy as they were.
    bool load_blob(const RecordBlob& blob);

    // The career's own teams, team companion records and players. A companion list element's
    // image begins with a `TeamCompanionRecord`, a player list element's with a `PlayerCardRecord`.
    // Each add copies the record to the end of its list (companions into the first list); false
    // when the list is full.
    bool add_team(const TeamRecord& team);
    bool add_companion(const TeamCompanionRecord& record);
    bool add_player(const PlayerCardRecord& record);
    // What the engine's team data takes of a career: every team with an id, every companion
    // record with an id (the first list, then the second) and every player with a local id, each
    // with its list counts held to their lists' room.
    void custom_records(std::vector<TeamRecord>& teams, std::vector<TeamCompanionRecord>& companions,
                        std::vector<PlayerCardRecord>& players) const;
    // The saved form of the career state, written on the worker and waited for; false when no
    // buffer or worker could be had.
    bool save(ByteBuffer& out) const;

    // Starts a write of the career into the buffer (root record at `base`, after the layout
    // table) on the saved form's worker and returns at once; false while one is outstanding.
    // The destructor waits for the worker before anything is cleared.
    bool write_schema(RecordDatabase& db, ByteBuffer& buffer, uint32_t base) { return form_->write_schema(db, buffer, base); }
    RecordLayout* declare_schema(RecordDatabase& db) const { return form_->declare_schema(db); }
    // True when no write is outstanding.
    bool poll_write() { return form_->poll_write(); }

    // Whether a database lives at that address (views of its lists check before every read).
    static bool is_live(const CareerDatabase* db);
    // The live database whose parts hold the record at that address (a record of one of its
    // lists), or null.
    static const CareerDatabase* holding(const void* record);

    CareerParts& parts() { return *parts_; }
    const CareerParts& parts() const { return *parts_; }

    std::vector<PlayerRecord> players;
    std::vector<TeamRecord> custom_teams;
    CareerProgress progress;

    // Every player whose category equals the filter byte (0xFF: every player).
    void gather_players(std::vector<const PlayerRecord*>& out, uint8_t filter) const {
        for (const PlayerRecord& p : players)
            if (filter == 0xFF || p.category == filter) out.push_back(&p);
    }
    // The player of that id or alternative id; null when there is none.
    const PlayerRecord* player_by_id(uint32_t id) const {
        for (const PlayerRecord& p : players)
            if (p.id == id || (p.alt_id != 0 && p.alt_id == id)) return &p;
        return nullptr;
    }
    // The rating of a player for a role: the player's overall rating, doubled in his own role.
    uint32_t role_rating(const PlayerRecord& p, uint8_t role) const {
        const uint32_t r = static_cast<uint32_t>(player_overall_rating(p));
        return role == p.kind ? 2 * r : r;
    }
    static void reset_team(TeamRecord& team) { team.selection_state = 0; }

private:
    CareerParts* parts_;
    std::unique_ptr<CareerSaveForm> form_;
    ByteBuffer saved_;
};
