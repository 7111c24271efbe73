// The match statistics' queries of the match AI (the overs an innings allows and a side's runs)
// and the side statistics' initialisation at a match start.
#include "game/data/defs/match_stats.h"

#include "game/records/match_state.h"

int32_t MatchStats::innings_over_allowance(const MatchState& state, int32_t innings_index) const {
    if (innings_index < 0 || innings_index > 3) return 0;
    int32_t used = 0;
    for (int32_t i = 0; i < innings_index; ++i) used += innings[i].overs_bowled;
    return state.config.rules.overs_limit(innings_index, used);
}

int32_t MatchStats::side_total(int32_t side, int32_t innings_index) const {
    int32_t runs = 0;
    for (int32_t i = 0; i <= innings_index && i < 4; ++i)
        if (innings[i].innings_side == side) runs += innings[i].total();
    return runs;
}

void MatchStats::init_sides(const SideTeamState& first, const SideTeamState& second) {
    PlayerFigures* figures[2] = {&figures_a, &figures_b};
    const SideTeamState* teams[2] = {&first, &second};
    for (int32_t side = 0; side < 2; ++side) {
        FixedList<int32_t, 22>& list = figures[side]->players;
        list.count = 0;
        const TeamSheet& sheet = teams[side]->sheet;
        const int32_t n = sheet.count < 0 ? 0 : (sheet.count > TeamSheet::kCapacity ? TeamSheet::kCapacity : sheet.count);
        for (int32_t i = 0; i < n; ++i)
            if (int32_t* slot = list.push_back()) *slot = sheet.players[i];
    }
    sides_initialised = 1;
}
