#pragma once
// What the team lists read of a team record, written once: the fields by their interface names,
// the display name and sort name with the substitute-name rule, the folded name order, and the
// team lookup by id.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "game/ai/team_player_database.h"
#include "game/records/documents/team_record.h"

struct NameHandle;

// While on, teams whose keep-name byte is 0 may show the substitute name.
extern bool g_substitute_team_names;
// The text shown in place of a team's own name.
extern const char* const kSubstituteTeamName;

// The 12-byte badge description of a team: int32, uint32 and four bytes.
struct TeamBadge {
    int32_t shape = 0;
    uint32_t colours = 0xFFFF00FFu;
    uint8_t extra[4] = {};
};
static_assert(sizeof(TeamBadge) == 12 && offsetof(TeamBadge, colours) == 4 && offsetof(TeamBadge, extra) == 8);

inline int32_t team_id(const TeamRecord& t) { return t.id0; }
inline int32_t team_alternate_id(const TeamRecord& t) { return t.id1; }
// Whether the ids name the team: its id, or its alternate id when that is not 0.
inline bool team_listed(const TeamIdList& ids, const TeamRecord& t) {
    return ids.contains(team_id(t)) || (team_alternate_id(t) != 0 && ids.contains(team_alternate_id(t)));
}
inline const char* team_name(const TeamRecord& t) { return t.info.name; }
inline uint8_t team_keep_name(const TeamRecord& t) { return t.info.name_lock; }
// The flags byte is the high byte of the record's flag word; its bit 1 allows the substitute name.
inline uint8_t team_flags_byte(const TeamRecord& t) { return static_cast<uint8_t>(t.flags >> 8); }
inline uint8_t team_region(const TeamRecord& t) { return t.info.byte_c; }
inline uint8_t team_kind(const TeamRecord& t) { return t.info.byte_d; }
inline int32_t team_availability_key(const TeamRecord& t) { return t.id0; }
inline int32_t team_owner_key(const TeamRecord& t) { return t.word_a; }
inline TeamBadge team_badge(const TeamRecord& t) {
    TeamBadge b;
    b.shape = t.info.word_a;
    b.colours = t.info.word_b;
    b.extra[0] = t.info.byte_a;
    return b;
}
// The team key of the record stores: the alternate id, or the id when that is 0.
inline int32_t team_store_key(const TeamRecord& t) { return t.id1 != 0 ? t.id1 : t.id0; }

// The name a list shows: the substitute name while the setting is on, the keep-name byte is 0
// and bit 1 of the flags byte is set; else the team's own name.
const char* team_display_name(const TeamRecord& t);
// The name a list sorts by: the display rule without the flags-byte condition.
const char* team_sort_name(const TeamRecord& t);
// Byte order with A-Z folded to a-z; a prefix comes first. Negative, 0 or positive.
int32_t folded_compare(const char* a, const char* b);

// The display case the panels show names and formatted texts in (ASCII letters upper-cased).
std::string display_case(const std::string& text);

// The team of an id through the database's one lookup; null without a database.
inline const TeamRecord* find_team_by_id(const TeamPlayerDatabase* db, int32_t id) {
    return db ? db->find_team(id) : nullptr;
}

// The banner colour of an RGB triple: 0xFF000000 | b2 << 16 | b1 << 8 | b0.
inline uint32_t team_colour_word(const uint8_t rgb[3]) {
    return 0xFF000000u | static_cast<uint32_t>(rgb[2]) << 16 | static_cast<uint32_t>(rgb[1]) << 8 | rgb[0];
}
