// The match sheet's over counters from the match configuration, innings state and statistics.
#include "game/state/scorecards/sheet_computation.h"

#include <algorithm>

#include "game/data/defs/innings_state.h"
#include "game/data/defs/match_stats.h"
#include "game/records/match_config.h"

void compute_match_sheet(MatchSheet& sheet, const MatchConfig& config, const InningsState& batting,
                         const MatchStats& stats) {
    const MatchRules& rules = config.rules;
    const int32_t slots = std::min<int32_t>(2 * rules.innings_per_side, 4);
    for (int32_t i = 0; i < slots; ++i) {
        const InningsStats& block = stats.innings[i];
        MatchSheetPart& part = sheet.parts[i];
        // The innings under way counts its completed overs live; the others as recorded.
        const int32_t bowled = i == batting.innings_index ? std::max<int32_t>(batting.over_count, 0) : block.overs_bowled;
        const int32_t lost = block.lost_overs_a + block.lost_overs_b;
        part.counters[0] = static_cast<uint16_t>(std::min(bowled, 0xFFFF));
        part.counters[1] = static_cast<uint16_t>(std::min(lost, 0xFFFF));
        part.counters[2] = i % 2 == 0 ? rules.limit_first(i / 2) : rules.limit_second(i / 2);
    }
    if (rules.innings_per_side >= 1) sheet.flags |= MatchSheet::kValid;
}

void copy_match_sheet(MatchSheet& destination, const MatchSheet& source) {
    if (&destination != &source) destination = source;
}
