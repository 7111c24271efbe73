// The default match routines of the match AI's decisions.
#include "game/types/match_decision_services.h"

#include "game/ai/match_ai/match_ai.h"
#include "game/bindings/delivery_log.h"
#include "game/data/defs/innings_state.h"
#include "game/data/defs/match_stats.h"

namespace {

bool never_blocked(const InningsState&, const MatchState&) { return false; }
// A non-null source must point to a MatchStats, because the cast from a void pointer cannot check
// it; null gives a total of 0.
int32_t stats_side_total(const void* source, int32_t side, int32_t innings_index) {
    return source ? static_cast<const MatchStats*>(source)->side_total(side, innings_index) : 0;
}
int32_t no_total(const void*, int32_t) { return 0; }
bool outside_region(const void*, const float*, bool) { return false; }
int32_t innings_deliveries(const MatchStats& stats, const MatchState&, int32_t innings_index) {
    // Only indexes 0 to 3 reach the array; -1 or 4 answers 0.
    if (innings_index < 0 || innings_index >= 4) return 0;
    return stats.innings[innings_index].deliveries;
}
// Both slots are written, so the caller reads defined ids even without a candidate.
void no_candidates(const MatchState&, const MatchStats&, const MatchProgress&, int32_t out_ids[2]) {
    out_ids[0] = out_ids[1] = 0;
}

// The entries are positional and must keep the member order of MatchDecisionServices.
// innings_deliveries stands twice because it serves both total_a and total_b.
constexpr MatchDecisionServices kDefaults{never_blocked,     MatchAi::batting_intent, DeliveryLog::sum_recent,
                                          stats_side_total,  no_total,                outside_region,
                                          innings_deliveries, innings_deliveries,     no_candidates};
MatchDecisionServices g_services = kDefaults;

}  // namespace

MatchDecisionServices& match_decision_services() { return g_services; }
// Assigns in place, so references obtained earlier from match_decision_services see the restored
// defaults.
void reset_match_decision_services() { g_services = kDefaults; }
