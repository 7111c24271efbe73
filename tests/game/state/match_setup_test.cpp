// The match setup's filling of the match-progress record.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "game/data/defs/match_progress.h"
#include "game/records/match_state.h"
#include "game/state/match_setup.h"

namespace {

// Memory from std::aligned_alloc has to go back through std::free; the default deleter would call
// delete on it, which is undefined.
struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};

// Puts one zero in each batting order, at a different slot, so that skipping it shows: side 0 must
// lead with 11 and partner 12, side 1 with 21 and 22.
MatchSetupSides two_sides(int32_t innings_a, int32_t innings_b) {
    MatchSetupSides s{};
    const int32_t order_a[] = {0, 11, 12, 13};
    const int32_t order_b[] = {21, 0, 22, 23};
    std::memcpy(s.side[0].batting_order, order_a, sizeof order_a);
    std::memcpy(s.side[1].batting_order, order_b, sizeof order_b);
    s.side[0].batting_count = s.side[1].batting_count = 4;
    s.side[0].fielder_id = 19;
    s.side[1].fielder_id = 29;
    s.side[0].setup_word = 100;
    s.side[1].setup_word = 200;
    s.side[0].innings = innings_a;
    s.side[1].innings = innings_b;
    s.side[0].tracks = 3;
    s.side[1].tracks = 5;
    return s;
}

TEST(MatchSetup, FillsTheProgressFromTheSidesAndTheState) {
    std::unique_ptr<MatchProgress, FreeDeleter> p(
        static_cast<MatchProgress*>(std::aligned_alloc(16, sizeof(MatchProgress))));
    // After this fill, a field that construction leaves unwritten holds 0xCD bytes instead of a
    // chance zero.
    std::memset(static_cast<void*>(p.get()), 0xCD, sizeof(MatchProgress));
    MatchProgress::construct(p.get());
    MatchState state;
    state.sides[0].words[0] = 1, state.sides[0].words[1] = 2, state.sides[0].words[2] = 3;
    state.sides[1].words[0] = 4, state.sides[1].words[1] = 5, state.sides[1].words[2] = 6;
    const MatchSetupTeams teams{{101, 102}};

    struct Case {
        int32_t innings_a, innings_b;
        uint8_t batting_side;
        int32_t lead, partner, fielder, tracks;
    };
    // The track total is each side's tracks times its innings: 2 x 3 + 2 x 5 = 16, and 2 x 3 + 0 x
    // 5 = 6. Equal innings give batting side 2, and the fielder comes from the side that does not
    // bat, hence 19.
    const Case cases[] = {{2, 2, 2, 21, 22, 19, 16}, {1, 1, 2, 21, 22, 19, 8}, {2, 0, 1, 11, 12, 29, 6}, {1, 0, 1, 11, 12, 29, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.innings_a * 10 + c.innings_b);
        // One record serves all the cases, so setup has to overwrite what the case before it left.
        MatchProgress::setup(teams, two_sides(c.innings_a, c.innings_b), state, p.get(), nullptr);
        EXPECT_EQ(p->prepared, 1);
        EXPECT_EQ(p->direction, -1);
        EXPECT_EQ(p->side_one_pair[1], 2u);
        EXPECT_EQ(p->side_two_pair[0], 4u);
        EXPECT_EQ(p->batting_side, c.batting_side);
        EXPECT_EQ(p->fielding_side_word, c.batting_side == 1 ? 6u : 3u);
        EXPECT_EQ(p->lead_player_id, c.lead);
        EXPECT_EQ(p->partner_player_id, c.partner);
        EXPECT_EQ(p->focus_player_id, c.partner);
        EXPECT_EQ(p->fielder_id, c.fielder);
        EXPECT_EQ(p->tracks.total, c.tracks);
        EXPECT_EQ(p->reserved_f[0], 0);  // zero-filled before construction
        EXPECT_EQ(p->active, 1);
    }
}

}  // namespace
