#pragma once
// The match state's table of participating teams: filling an entry for a team (its names, its
// numbers and the user that owns it) and finding the side whose team a user owns.
#include <cstdint>

#include "script/binding/optional_value.h"

struct MatchState;
struct UserProfile;

// The defaults of an entry's two numbers, the name under which the second is bound into its
// owner's short tables, and the identity vectors of an owner without identity.
constexpr double kTeamNumberADefault = 1.0;
constexpr double kTeamNumberBDefault = 1500.0;
constexpr const char* kTeamNumberBName = "team_number_b";
extern const uint8_t kDefaultIdentityVectors[64];


namespace TeamTables {
// Claims a new entry at the end of the state's team table and fills it; nothing when the table
// is full.
void add_entry(MatchState& state, uint8_t side, UserProfile* owner, const char* name, int32_t index,
               const char short_name[33], bool flag, Optional<double> a, Optional<double> b, Optional<int32_t> c);
// The side of the first entry whose identity key is the user's (16 zero bytes for a user without
// identity), or 0.
uint8_t find_by_key(const MatchState& state, const UserProfile& user);
}  // namespace TeamTables
