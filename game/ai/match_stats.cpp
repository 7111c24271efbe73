// The match statistics' queries of the match AI: the overs an innings allows and a side's runs.
#include "game/ai/match_stats.h"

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
