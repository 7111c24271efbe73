/*
 * Finds which match-rules period the next over of an innings falls in and offers that lookup to
 * scripts. The innings' over limit, less the two sums in its statistics block, gives the share
 * still to play, and that share scales the length of a started period before its span is tested.
 * The script function resolves its three arguments, runs the same lookup and hands back nil or two
 * results. Nothing is kept between calls.
 */
#include "game/types/rules_periods.h"

#include <cmath>

#include "game/data/defs/innings_state.h"
#include "game/data/defs/match_stats.h"
#include "game/records/match_config.h"
#include "game/records/match_rules.h"
#include "game/records/match_rules_script.h"
#include "script/binding/lua_class.h"

extern LuaBoundClass g_match_stats_class;

namespace {
constexpr int32_t kStatsInnings = 4;  // statistics blocks of a match
}  // namespace

// Limits are stored in pairs: innings / 2 picks the pair and the remainder picks the half, so
// innings 3 reads overs_second of pair 1.
uint16_t innings_unit_total(const MatchStats&, const MatchConfig& config, int32_t innings) {
    if (innings < 0 || innings >= 2 * MatchRules::kPairCount) return 0;
    const OverLimitPair& pair = config.rules.over_limits[innings / 2];
    return innings % 2 == 0 ? pair.overs_first : pair.overs_second;
}

// Periods are tried in table order and the first match wins, so order decides when spans overlap.
// The result points into config and lives no longer than it does. units_left may be null and is
// written on a match alone.
const MatchRulesEntry* find_active_period(const MatchConfig& config, const InningsState& batting,
                                          const MatchStats& stats, int32_t* units_left) {
    const int32_t i = batting.innings_index;
    const int32_t next = batting.over_count + 1;
    if (i < 0 || i > 2 * config.rules.innings_per_side || i >= kStatsInnings) return nullptr;
    const uint16_t total = innings_unit_total(stats, config, i);
    if (total == 0) return nullptr;  // no share to scale by
    const InningsStats& block = stats.innings[i];
    const uint16_t left = static_cast<uint16_t>(total - block.sum_a - block.sum_b);
    const float f = static_cast<float>(left) / static_cast<float>(total);
    // Capping the count at the table size keeps a larger configured count from running past
    // periods.
    const int32_t n = config.rules.period_count < MatchRules::kPeriodCount ? config.rules.period_count
                                                                            : MatchRules::kPeriodCount;
    for (int32_t k = 0; k < n; ++k) {
        const int32_t start = batting.period_start[k];
        // A start of 0 marks a period that has not begun; real starts count overs from 1, like
        // next.
        if (start == 0) continue;
        const double scaled = static_cast<double>(config.rules.periods[k].length) * static_cast<double>(f);
        // Rounding up keeps a part unit as a whole one. With 25 of 50 units left, f is 0.5 and a
        // length of 5 gives 2.5, so span is 3; started at 11 it covers overs 11 to 13, and next 12
        // leaves 2.
        const int32_t span = static_cast<uint16_t>(static_cast<int64_t>(std::ceil(scaled)));
        if (start <= next && next < start + span) {
            if (units_left) *units_left = start + span - next;
            return &config.rules.periods[k];
        }
    }
    return nullptr;
}

namespace {

// rules_periods.active_period(config, batting record, statistics) -> entry, units left | nil
int active_period(lua_State* L) {
    const auto* config = static_cast<const MatchConfig*>(LuaBinding::to_native(L, &g_match_config_class.descriptor, 1, nullptr));
    const auto* batting =
        static_cast<const InningsState*>(LuaBinding::to_native(L, &g_innings_state_class.descriptor, 2, nullptr));
    const auto* stats = static_cast<const MatchStats*>(LuaBinding::to_native(L, &g_match_stats_class.descriptor, 3, nullptr));
    int32_t left = 0;
    const MatchRulesEntry* entry = find_active_period(*config, *batting, *stats, &left);
    if (!entry) {
        lua_pushnil(L);
        return 1;
    }
    // Push order sets the result order: the entry first, then the units left.
    g_match_rules_entry_class.descriptor.push(L, &g_match_rules_entry_class.descriptor, entry);
    lua_pushinteger(L, left);
    return 2;
}

const LuaMethod kFunctions[] = {{"active_period", active_period}};
const LuaClassSpec kRulesPeriodsSpec{.name = "rules_periods",
                                     .bound = nullptr,
                                     .module = "rules_periods",
                                     .module_functions = kFunctions};
LUA_REGISTER_CLASS(kRulesPeriodsSpec);

}  // namespace
