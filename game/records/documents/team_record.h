#pragma once
// The stored description of one team: two ids, its information block with the name, up to ten
// alternatives a match side chooses among, up to ten small entries, its companion record's id,
// its squad, up to eight line-ups with a line-up index per match format, a document link and a
// word of flags. A plain value whose lists keep their elements inline; capacities are fixed.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "game/data/defs/fixed_area_map.h"
#include "game/records/graphic_header.h"
#include "game/records/team_sheet.h"

// A named entry of the information block as it lies at the start of a leading-list entry: a
// text of up to 68 bytes (zero-terminated when shorter), the entry's id, its code and its
// custom-text flag.
struct TeamNamedEntry {
    char text[68];
    int32_t id;
    uint8_t code;
    uint8_t custom_text;
};
static_assert(offsetof(TeamNamedEntry, id) == 68 && offsetof(TeamNamedEntry, code) == 72 &&
              offsetof(TeamNamedEntry, custom_text) == 73);

// An entry of the information block's leading list (filled by the engine's team code).
struct TeamInfoEntry {
    int32_t words[34];

    TeamNamedEntry named() const {
        TeamNamedEntry e;
        std::memcpy(&e, words, sizeof e);
        return e;
    }
};
static_assert(sizeof(TeamInfoEntry) >= sizeof(TeamNamedEntry));

// Team information: also the team part of a side's live team state.
struct TeamInfo {
    static constexpr int32_t kNameSize = 93;
    FixedList<TeamInfoEntry, 7> entries;  // the constructor leaves the entries as they are
    char name[kNameSize];                 // zero-terminated
    int32_t word_a;
    uint32_t word_b;
    uint8_t byte_a;
    int64_t value64;
    uint8_t byte_b;
    int32_t word_c;
    uint8_t byte_c;
    uint8_t byte_d;
    uint8_t variant_flag;
    uint8_t name_lock;

    TeamInfo() {
        entries.init();
        std::memset(name, 0, sizeof name);
        word_a = 0;
        word_b = 0xFFFF00FFu;
        byte_a = 0;
        value64 = -1;
        byte_b = 255;
        word_c = 0;
        byte_c = byte_d = variant_flag = name_lock = 0;
    }
    // The leading list by count (unless the same block), then every member from the name on.
    void assign(const TeamInfo& src) {
        if (&src == this) return;
        const int32_t n = src.entries.count < 0 ? 0 : (src.entries.count > 7 ? 7 : src.entries.count);
        entries.count = n;
        for (int32_t i = 0; i < n; ++i) entries.entries[i] = src.entries.entries[i];
        std::memcpy(name, src.name, sizeof name);
        word_a = src.word_a;
        word_b = src.word_b;
        byte_a = src.byte_a;
        value64 = src.value64;
        byte_b = src.byte_b;
        word_c = src.word_c;
        byte_c = src.byte_c;
        byte_d = src.byte_d;
        variant_flag = src.variant_flag;
        name_lock = src.name_lock;
    }
    // Clears what the block does not hold (list entries past the count, the name's bytes after
    // its end, the padding between members) so that its image holds defined bytes only.
    void clear_unheld() {
        entries.clear_unheld();
        const size_t length = strnlen(name, sizeof name);
        std::memset(name + length, 0, sizeof name - length);
        const MemberSpan members[] = {
            {offsetof(TeamInfo, entries), sizeof entries},  {offsetof(TeamInfo, name), sizeof name},
            {offsetof(TeamInfo, word_a), sizeof word_a},    {offsetof(TeamInfo, word_b), sizeof word_b},
            {offsetof(TeamInfo, byte_a), sizeof byte_a},    {offsetof(TeamInfo, value64), sizeof value64},
            {offsetof(TeamInfo, byte_b), sizeof byte_b},    {offsetof(TeamInfo, word_c), sizeof word_c},
            {offsetof(TeamInfo, byte_c), sizeof byte_c},    {offsetof(TeamInfo, byte_d), sizeof byte_d},
            {offsetof(TeamInfo, variant_flag), sizeof variant_flag}, {offsetof(TeamInfo, name_lock), sizeof name_lock}};
        zero_padding(this, sizeof *this, members, sizeof members / sizeof members[0]);
    }
};

// An alternative of the team (its third word is what a clear resets).
struct TeamChoiceEntry {
    int32_t words[276];
};
static_assert(sizeof(TeamChoiceEntry) == 1104);
struct TeamEntry36 {
    int32_t words[9];
};
static_assert(sizeof(TeamEntry36) == 36);

struct TeamRecord {
    static constexpr int32_t kChoices = 10;
    static constexpr int32_t kEntries36 = 10;
    static constexpr int32_t kSquad = 35;
    static constexpr int32_t kSheets = 8;
    static constexpr int32_t kFormats = 4;
    static constexpr uint16_t kFlagNameReplaced = 1u << 9;

    int32_t id0;
    int32_t id1;
    TeamInfo info;
    uint8_t reserved8[8];
    uint8_t selection_state;
    FixedList<TeamChoiceEntry, kChoices> choices;
    uint8_t default_choice;
    FixedList<TeamEntry36, kEntries36> entries36;
    int32_t companion_id;  // 0: none
    FixedList<int32_t, kSquad> squad;
    FixedList<TeamSheet, kSheets> sheets;
    int8_t format_sheet[kFormats];  // line-up index per match format, -1 none
    GraphicHeader link;
    int32_t word_a;
    int32_t word_b;
    uint16_t flags;
    uint8_t byte_tail;

    TeamRecord() {
        id0 = id1 = 0;
        std::memset(reserved8, 0, sizeof reserved8);
        selection_state = 0;
        choices.init();
        default_choice = 0;
        entries36.init();
        companion_id = 0;
        squad.init();
        sheets.init();
        for (int8_t& f : format_sheet) f = -1;
        link.init();
        word_a = 0;
        word_b = 0xEFFFF;
        flags = 0;
        byte_tail = 0;
    }

    // Used counts clamped to the capacities, so a damaged count never reaches past a list.
    static int32_t used(int32_t count, int32_t capacity) { return count < 0 ? 0 : (count > capacity ? capacity : count); }
    int32_t sheet_count() const { return used(sheets.count, kSheets); }
    int32_t squad_count() const { return used(squad.count, kSquad); }
    int32_t choice_count() const { return used(choices.count, kChoices); }
    bool in_squad(int32_t id) const {
        for (int32_t i = 0; i < squad_count(); ++i)
            if (squad.entries[i] == id) return true;
        return false;
    }

    // Clears what the record does not hold: the entries of every list past its count (and a used
    // line-up's players past its own), the name's bytes after its end and the padding between
    // members. A saved image of the record (the career's) then holds defined bytes only, the same
    // for the same record whatever memory it was built in.
    void clear_unheld() {
        info.clear_unheld();
        choices.clear_unheld();
        entries36.clear_unheld();
        squad.clear_unheld();
        sheets.clear_unheld();
        for (int32_t i = 0; i < sheet_count(); ++i) {
            TeamSheet& sheet = sheets.entries[i];
            const int32_t held = used(sheet.count, TeamSheet::kCapacity);
            std::memset(sheet.players + held, 0, sizeof(int32_t) * static_cast<size_t>(TeamSheet::kCapacity - held));
        }
        const MemberSpan members[] = {{offsetof(TeamRecord, id0), sizeof id0},
                                      {offsetof(TeamRecord, id1), sizeof id1},
                                      {offsetof(TeamRecord, info), sizeof info},
                                      {offsetof(TeamRecord, reserved8), sizeof reserved8},
                                      {offsetof(TeamRecord, selection_state), sizeof selection_state},
                                      {offsetof(TeamRecord, choices), sizeof choices},
                                      {offsetof(TeamRecord, default_choice), sizeof default_choice},
                                      {offsetof(TeamRecord, entries36), sizeof entries36},
                                      {offsetof(TeamRecord, companion_id), sizeof companion_id},
                                      {offsetof(TeamRecord, squad), sizeof squad},
                                      {offsetof(TeamRecord, sheets), sizeof sheets},
                                      {offsetof(TeamRecord, format_sheet), sizeof format_sheet},
                                      {offsetof(TeamRecord, link), sizeof link},
                                      {offsetof(TeamRecord, word_a), sizeof word_a},
                                      {offsetof(TeamRecord, word_b), sizeof word_b},
                                      {offsetof(TeamRecord, flags), sizeof flags},
                                      {offsetof(TeamRecord, byte_tail), sizeof byte_tail}};
        zero_padding(this, sizeof *this, members, sizeof members / sizeof members[0]);
    }

    // Empties the line-ups, squad, small entries, alternatives and the information block's list;
    // ids, name and link stay.
    void clear() {
        for (int32_t i = sheet_count() - 1; i >= 0; --i) sheets.entries[i].count = 0;
        sheets.count = 0;
        squad.count = 0;
        for (int32_t i = used(entries36.count, kEntries36) - 1; i >= 0; --i) entries36.entries[i].words[0] = 0;
        entries36.count = 0;
        for (int32_t i = choice_count() - 1; i >= 0; --i) choices.entries[i].words[2] = 0;
        choices.count = 0;
        info.entries.count = 0;
    }
};
