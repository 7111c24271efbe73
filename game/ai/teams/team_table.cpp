// The match state's team table.
#include "game/ai/teams/team_table.h"

#include <cstring>

#include "game/ai/teams/user_profile.h"
#include "game/records/match_state.h"

namespace {
// Clears all 16 bytes first so the key is fully defined when the user has no identity. add_entry
// and find_by_key both build keys here, which keeps stored and searched keys comparable.
void key_of(const UserProfile& user, uint8_t out[16]) {
    std::memset(out, 0, 16);
    if (user.identity) user.identity->identity_key(out);
}
}  // namespace

// Four vectors (0, 0, 0, 1) of little-endian floats.
const uint8_t kDefaultIdentityVectors[64] = {
#define V 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0x3F
    V, V, V, V
#undef V
};

void TeamTables::add_entry(MatchState& state, uint8_t side, UserProfile* owner, const char* name, int32_t index,
                           const char short_name[33], bool flag, Optional<double> a, Optional<double> b,
                           Optional<int32_t> c) {
    TeamTableEntry* e = state.team_table.claim_entry();
    if (!e) return;
    e->index = index;
    e->flag = flag ? 1 : 0;
    e->in_use = 1;
    e->team_side = side;
    // Clearing the field and copying at most one byte less than its size keeps the name terminated
    // when it is too long.
    std::memset(e->name, 0, sizeof e->name);
    if (name) std::strncpy(e->name, name, sizeof e->name - 1);
    // The caller may pass this entry's own short name; it is then already in place, and memcpy
    // must not be given overlapping buffers.
    if (short_name && short_name != e->short_name) std::memcpy(e->short_name, short_name, sizeof e->short_name);
    e->count_c = c.present ? c.value : 1;
    e->number_a = a.present ? a.value : kTeamNumberADefault;
    e->number_b = b.present ? b.value : kTeamNumberBDefault;
    e->owner_index = -1;
    if (!owner) return;
    UserIdentity* id = owner->identity;
    std::memcpy(e->identity_vectors, id ? id->vectors : kDefaultIdentityVectors, sizeof e->identity_vectors);
    e->owner_index = id ? id->identity_index() : -1;
    UserProfileData* data = owner->data;
    // These pointers refer into the owner's data, which must outlive their use through the entry.
    e->owner_tables = data ? data->short_tables : nullptr;
    e->owner_record = data ? &data->record : nullptr;
    key_of(*owner, e->identity_key);
    // Passes the address of the number inside this entry, so it comes after number_b has been set.
    if (data) data->bind_value(kTeamNumberBName, &e->number_b, sizeof e->number_b);
}

uint8_t TeamTables::find_by_key(const MatchState& state, const UserProfile& user) {
    uint8_t key[16];
    key_of(user, key);
    uint64_t k[2];
    std::memcpy(k, key, 16);
    // A negative count is treated as an empty table, and the loop also stops at the capacity.
    const int32_t n = state.team_table.count < 0 ? 0 : state.team_table.count;
    for (int32_t i = 0; i < n && i < TeamTable::kCapacity; ++i) {
        uint64_t e[2];
        std::memcpy(e, state.team_table.entries[i].identity_key, 16);
        if (e[0] == k[0] && e[1] == k[1]) return state.team_table.entries[i].team_side;
    }
    return 0;
}
