#pragma once
// One side of the running match as the scorecards and the set-up read it: the loaded team, the
// line-up the side plays with, and the player maps (full records and the compact records the
// scorecards name players by).
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "game/data/defs/fixed_area_map.h"
#include "game/records/documents/doc_records.h"
#include "game/records/documents/team_record.h"
#include "game/records/team_sheet.h"

// A player record of a side's player map: nine attribute bytes and two ids.
struct SidePlayer {
    int32_t primary_id;
    int32_t secondary_id;
    uint8_t attributes[9];
    uint8_t pad[3];
    // The id the scorecards name him by: the primary id, else the secondary one.
    int32_t id() const { return primary_id != 0 ? primary_id : secondary_id; }
};
static_assert(sizeof(SidePlayer) == 20);

// A side's slot reference (three bytes; reset to zero).
struct SlotRef {
    uint8_t bytes[3];
    void reset() { bytes[0] = bytes[1] = bytes[2] = 0; }
};

// An entry of a side's compact record map: the id the player is named by (the key) and his
// record.
struct SideCompactRecord {
    int32_t id;
    SidePlayer player;
};
static_assert(sizeof(SideCompactRecord) == 24);

// An entry of a side's player record map: the player id (the key) and his record.
struct SidePlayerRecord {
    int32_t id;
    int32_t pad;
    PlayerCardRecord record;
};

// One side of the running match: the loaded team (its information, squad and ids, filled by the
// team service), the line-up the side plays with and the compact player map the scorecards read.
struct SideTeamState {
    static constexpr int32_t kSquadCapacity = 35;
    static constexpr int32_t kRecordLimit = 35;  // 46 slots
    static constexpr int32_t kRecordSlots = 46;
    using PlayerRecordMap = IntAreaMap<kRecordSlots * sizeof(SidePlayerRecord)>;
    using CompactRecordMap = IntAreaMap<kRecordSlots * sizeof(SideCompactRecord), 4>;
    TeamInfo info;
    SlotRef slot_refs[48];
    FixedList<int32_t, kSquadCapacity> squad;
    PlayerRecordMap player_records;  // the records of the players the side uses, by id
    TeamSheet sheet;
    int32_t companion_id;  // the loaded team's companion record, 0 none
    TeamCompanionRecord companion;  // a copy of that record (empty without one)
    int32_t team_id;
    int32_t second_team_id;
    CompactRecordMap compact_records;  // by the id each player is named by

    // The empty state (also what a release leaves before the state is built again).
    void clear() {
        info = TeamInfo();
        for (SlotRef& r : slot_refs) r.reset();
        squad.init();
        player_records.init(sizeof(SidePlayerRecord));
        player_records.reserve(kRecordLimit);
        sheet.init();
        companion_id = team_id = second_team_id = 0;
        companion.init();
        compact_records.init(sizeof(SideCompactRecord));
        compact_records.reserve(kRecordLimit);
    }
    // Empties the lists: the sheet, squad, both player maps (left without slots, the lists inside
    // the player records emptied) and the information block's list. A released state is cleared
    // before it is filled again.
    void release() {
        clear_player_records();
        player_records.destroy();
        compact_records.destroy();
        sheet.count = 0;
        squad.count = 0;
        info.entries.count = 0;
        companion.release();
    }
    void assign(const SideTeamState& src) {
        if (&src == this) return;
        info.assign(src.info);
        for (int32_t i = 0; i < 48; ++i) slot_refs[i] = src.slot_refs[i];
        squad.count = squad_count_of(src);
        for (int32_t i = 0; i < squad.count; ++i) squad.entries[i] = src.squad.entries[i];
        std::memcpy(static_cast<void*>(&player_records), &src.player_records, sizeof player_records);
        std::memcpy(static_cast<void*>(&compact_records), &src.compact_records, sizeof compact_records);
        sheet.assign(src.sheet);
        companion_id = src.companion_id;
        companion = src.companion;
        team_id = src.team_id;
        second_team_id = src.second_team_id;
    }
    SideTeamState() { clear(); }
    SideTeamState(const SideTeamState& src) : SideTeamState() { assign(src); }
    SideTeamState& operator=(const SideTeamState& src) {
        assign(src);
        return *this;
    }
    static int32_t squad_count_of(const SideTeamState& s) {
        return s.squad.count < 0 ? 0 : (s.squad.count > kSquadCapacity ? kSquadCapacity : s.squad.count);
    }
    bool in_squad(int32_t id) const {
        for (int32_t i = 0; i < squad_count_of(*this); ++i)
            if (squad.entries[i] == id) return true;
        return false;
    }
    // Entry limit n with its slots (max(n + 1, n * 100 / 75)), live records carried over; false
    // (nothing changed) when those slots do not fit the map's area or n is below the count.
    bool reserve_player_records(int32_t n) {
        if (n < player_records.count || (n > 0 && int_hash_capacity_for(n) > kRecordSlots)) return false;
        return player_records.reserve(n);
    }
    // Entry limit n of the compact map, as for the player records.
    bool reserve_compact_records(int32_t n) {
        if (n < compact_records.count || (n > 0 && int_hash_capacity_for(n) > kRecordSlots)) return false;
        return compact_records.reserve(n);
    }
    void clear_compact_records() { compact_records.clear(); }
    // Every record's lists emptied, then every slot empty (slots kept).
    void clear_player_records() {
        for (int32_t i = 0; i < player_records.capacity; ++i)
            if (player_records.is_live(i)) reinterpret_cast<SidePlayerRecord*>(player_records.slot(i))->record.clear_entries();
        player_records.clear();
    }
    const PlayerCardRecord* find_player_record(int32_t id) const {
        if (id == -1 || player_records.capacity == 0) return nullptr;
        const int32_t s = player_records.find(static_cast<uint32_t>(id));
        return s < player_records.capacity ? &reinterpret_cast<const SidePlayerRecord*>(player_records.slot(s))->record
                                           : nullptr;
    }
    // The record of an id, a new empty one when the id has none; null for id -1 and when the map
    // is at its limit.
    PlayerCardRecord* add_player_record(int32_t id) {
        if (PlayerCardRecord* p = const_cast<PlayerCardRecord*>(find_player_record(id))) return p;
        if (id == -1 || player_records.count >= player_records.limit) return nullptr;
        bool found = false;
        auto* e = reinterpret_cast<SidePlayerRecord*>(player_records.slot(player_records.find_or_insert(static_cast<uint32_t>(id), &found)));
        e->pad = 0;
        e->record.init();
        return &e->record;
    }

    // The compact record of the id a player is named by, or null (always for 0 and -1).
    const SidePlayer* find_player(int32_t id) const {
        if (id == 0 || id == -1 || compact_records.capacity == 0) return nullptr;
        const int32_t s = compact_records.find(static_cast<uint32_t>(id));
        return s < compact_records.capacity ? &reinterpret_cast<const SideCompactRecord*>(compact_records.slot(s))->player
                                            : nullptr;
    }
    // The compact record of a player named by his primary id (else the secondary one), emptied
    // and given both ids; null for a player without an id and when the map is at its limit.
    SidePlayer* add_player(int32_t primary_id, int32_t secondary_id) {
        const int32_t id = primary_id != 0 ? primary_id : secondary_id;
        if (id == 0 || id == -1 || compact_records.capacity == 0) return nullptr;
        SidePlayer* p = const_cast<SidePlayer*>(find_player(id));
        if (!p) {
            if (compact_records.count >= compact_records.limit) return nullptr;
            bool found = false;
            auto* e = reinterpret_cast<SideCompactRecord*>(
                compact_records.slot(compact_records.find_or_insert(static_cast<uint32_t>(id), &found)));
            p = &e->player;
        }
        *p = {};
        p->primary_id = primary_id;
        p->secondary_id = secondary_id;
        return p;
    }
    int32_t compact_count() const { return compact_records.count; }
    // The team-sheet index of a player id (linear search of the listed ids), or -1.
    int32_t index_of(int32_t id) const {
        const int32_t n = sheet.count < 0 ? 0 : (sheet.count > TeamSheet::kCapacity ? TeamSheet::kCapacity : sheet.count);
        for (int32_t i = 0; i < n; ++i)
            if (sheet.players[i] == id) return i;
        return -1;
    }
    // The id at a team-sheet index; 0 for -1 and for indices the sheet does not list.
    int32_t id_at(int32_t index) const {
        return (index >= 0 && index < sheet.count && index < TeamSheet::kCapacity) ? sheet.players[index] : 0;
    }
    int32_t keeper_id() const { return sheet.role_players[1]; }
};
