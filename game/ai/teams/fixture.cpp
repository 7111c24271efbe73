// The choice of a fixture's two teams.
#include "game/ai/teams/fixture.h"

#include <memory>

#include "game/ai/match_ai/match_ai.h"
#include "geometry/random.h"
#include "platform/services/service_registry.h"

int32_t default_team_id(uint8_t team_set, uint8_t side) {
    // Any side other than 1 counts as the second side.
    if (team_set == 1) return side == 1 ? 178 : 180;
    return side == 1 ? 71 : 70;
}

namespace {
bool has_lineups(const TeamRecord* t) { return t && t->sheets.count != 0; }
}  // namespace

// Every team is looked up as the store finds it (its custom teams, then the built-in ones), so a
// saved career's own team can be chosen; the fallback teams are found the same way.
void Fixture::pick_default_teams(const ProfileRecord& ids, const TeamSource& source, Fixture& f) {
    // Folds every nonzero team set to 1, since the value also indexes the two-entry default id
    // arrays.
    const int32_t set = f.team_set != 0 ? 1 : 0;
    const int32_t f0 = default_team_id(static_cast<uint8_t>(set), 1);
    const int32_t s0 = default_team_id(static_cast<uint8_t>(set), 2);
    // The own-team path returns before the requested team, the season and the line-up check are
    // considered, and leaves requested_side untouched. The opponent is the fixed fallback of the
    // other side.
    if (f.use_own_team) {
        const TeamRecord* own = source.find(ids.own_team_id);
        if (f.own_team_first) {
            f.first_team = own;
            f.second_team = source.find(s0);
        } else {
            f.second_team = own;
            f.first_team = source.find(f0);
        }
        return;
    }
    const bool requested = f.requested_team_id_present != 0;
    const int32_t id = f.requested_team_id;
    bool chosen = false;
    if (requested) {
        // Ids known as a first team in either set keep the first side, whatever set is active.
        // This test runs before the second-side one, so an id found in both lists plays first.
        if (id == ids.first_defaults[0] || id == ids.first_defaults[1] || id == 71 || id == 178) {
            chosen = true;
        } else if (id == ids.second_defaults[0] || id == ids.second_defaults[1] || id == 70 || id == 180) {
            chosen = false;
        } else {
            // An id in neither list has no natural side, so a clock-seeded draw decides it.
            int32_t coin = lcg31_clock_seed();
            chosen = lcg31_next_unit(coin) > kLengthRatioScale;
        }
        f.requested_side = chosen ? 1 : 2;
        f.requested_side_present = 1;
    }
    // Both presence flags and both pointers must be set before the schedule is used.
    const bool seasonal = f.season_present && f.season && f.scheduled_match_present && f.scheduled_match;

    const int32_t first_id = chosen ? id : ids.first_defaults[set];
    // The scheduled team takes precedence over the requested or default id. A team that is missing
    // or has no sheets is dropped and replaced by the fixed fallback, which is not itself checked
    // for line-ups.
    f.first_team = seasonal ? f.season->team_by_index(f.scheduled_match->first_index, 0xFFFF) : nullptr;
    if (!f.first_team) f.first_team = source.find(first_id);
    if (!has_lineups(f.first_team)) f.first_team = nullptr;
    if (!f.first_team) f.first_team = source.find(f0);

    // A requested id of 0 falls through to the profile's default here. Requesting 180 with set 0,
    // when no first default equals it, gives second_id 180 and requested_side 2.
    const int32_t second_id = (requested && !chosen && id != 0) ? id : ids.second_defaults[set];
    f.second_team = seasonal ? f.season->team_by_index(f.scheduled_match->second_index, 0) : nullptr;
    if (!f.second_team) f.second_team = source.find(second_id);
    if (!has_lineups(f.second_team)) f.second_team = nullptr;
    // Compares records, not ids, after both lookups. If the requested match would pit a team
    // against itself, the first slot keeps it, the side becomes 1, and clearing the second slot
    // lets the fallback below fill it.
    if (requested && f.second_team && f.second_team == f.first_team) {
        f.second_team = nullptr;
        f.requested_side = 1;
        f.requested_side_present = 1;
    }
    if (!f.second_team) f.second_team = source.find(s0);
}

void Fixture::pick_default_teams(const ServiceRegistry& services, const TeamSource& source, Fixture& f) {
    const auto* user = services.get<UserProfile>(UserProfile::kServiceName);
    if (user && user->data) {
        pick_default_teams(user->data->record, source, f);
        return;
    }
    // make_unique value-initialises the record, so its ids are those the type starts with. It is
    // needed only during the call and is freed on return.
    const auto none = std::make_unique<ProfileRecord>();
    pick_default_teams(*none, source, f);
}
