#pragma once
// The engine's team availability: every team may be chosen unless its availability key is locked.
// Scripts lock and unlock keys (the user's progress decides which); the team lists and grids grey
// out the teams whose keys are locked.
#include <cstdint>
#include <set>

#include "game/ai/team_player_database.h"
#include "script/binding/lua_class.h"

class TeamLocks final : public TeamAvailability {
public:
    static constexpr const char* kServiceName = kTeamAvailabilityName;

    bool is_available(int32_t key) override { return locked_.count(key) == 0; }
    void lock(int32_t key) { locked_.insert(key); }
    void unlock(int32_t key) { locked_.erase(key); }
    int32_t locked_count() const { return static_cast<int32_t>(locked_.size()); }

private:
    std::set<int32_t> locked_;
};

extern LuaBoundClass g_team_locks_class;
