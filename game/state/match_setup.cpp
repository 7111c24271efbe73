// The match setup's filling of the match-progress record.
#include "game/state/match_setup.h"

#include <cstring>

#include "game/data/defs/match_progress.h"
#include "game/records/match_state.h"

// Fills a match-progress record from the two sides' setup and the match state, starting from a
// blank record. It copies the state's word pairs, then plays through the innings order. Each pass
// overwrites the batting, fielding and player fields, so they end with the values of the final
// pass, while the track total adds up over the passes.
void MatchProgress::setup(const MatchSetupTeams&, const MatchSetupSides& sides, const MatchState& state,
                          MatchProgress* p, const MatchStats*) {
    MatchProgress::clear(p);
    // The zeroing has to come before construct, because it would wipe whatever construct sets.
    std::memset(static_cast<void*>(p), 0, sizeof(MatchProgress));
    MatchProgress::construct(p);
    p->prepared = 1;
    p->setup_flag = 1;
    p->direction = -1;
    p->side_one_pair[0] = static_cast<uint32_t>(state.sides[0].words[0]);
    p->side_one_pair[1] = static_cast<uint32_t>(state.sides[0].words[1]);
    p->side_two_pair[0] = static_cast<uint32_t>(state.sides[1].words[0]);
    p->side_two_pair[1] = static_cast<uint32_t>(state.sides[1].words[1]);
    // Innings alternate between the sides, the first side batting first; at most four.
    int32_t left[2] = {sides.side[0].innings, sides.side[1].innings};
    for (int32_t n = 0, batting = 0; n < 4 && (left[0] > 0 || left[1] > 0); ++n, batting ^= 1) {
        // A side without innings left passes its turn to the other, which the loop condition
        // guarantees has some: {2, 0} gives side 0 twice, {2, 1} gives 0, 1, 0.
        if (left[batting] <= 0) batting ^= 1;
        --left[batting];
        const MatchSetupSide& bat = sides.side[batting];
        const MatchSetupSide& field = sides.side[batting ^ 1];
        p->batting_side = static_cast<uint8_t>(batting + 1);
        p->fielding_side_word = static_cast<uint32_t>(state.sides[batting ^ 1].words[2]);
        p->fielder_id = field.fielder_id;
        p->setup_word = field.setup_word;
        // The first two players of the batting order that it accepts (ids above 0).
        int32_t found[2] = {0, 0};
        // The bound of 11 is the array's size, whatever batting_count says. An order of 0, 7, 0, 9
        // yields 7 and 9; a missing player stays 0.
        for (int32_t k = 0, taken = 0; k < bat.batting_count && k < 11 && taken < 2; ++k)
            if (bat.batting_order[k] > 0) found[taken++] = bat.batting_order[k];
        p->lead_player_id = found[0];
        p->partner_player_id = found[1];
        p->focus_player_id = found[1];
        p->tracks.total += bat.tracks;
    }
}
