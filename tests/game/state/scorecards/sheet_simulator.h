#pragma once
// A test helper that plays a match ball by ball from an Lcg31 seed and fills a MatchSheet with
// it, together with the match state of the two sides (team sheets and player records). The
// figures it keeps obey the scorecard rules: runs off the bat go to the batter and the bowler,
// byes and leg byes to the extras only, wides and no-balls to the extras and the bowler (a wide
// is no ball faced, a no-ball is), and every legal ball is a delivery of the bowler.
#include <algorithm>
#include <cstdint>

#include "game/records/match_state.h"
#include "game/state/scorecards/match_sheet.h"
#include "geometry/random.h"

namespace sheet_sim {

// Player ids of side s (1 or 2), sheet index k: s * 100 + k + 1.
inline int32_t player_id(int32_t side, int32_t k) { return side * 100 + k + 1; }

// Eleven listed players per side; the keeper is index 1, the opening bowlers indices 10 and 9.
inline void make_sides(MatchState& state) {
    for (int32_t side = 1; side <= 2; ++side) {
        SideTeamState& t = state.side_blocks[side - 1].team;
        t.clear();
        t.sheet.count = 11;
        for (int32_t k = 0; k < 11; ++k) {
            t.sheet.players[k] = player_id(side, k);
            SidePlayer* p = t.add_player(player_id(side, k), 5000 + side * 100 + k);
            for (int32_t a = 0; a < 9; ++a) p->attributes[a] = static_cast<uint8_t>((k * 7 + a * 3) % 50);
        }
        t.sheet.role_players[0] = player_id(side, 0);
        t.sheet.role_players[1] = player_id(side, 1);
        t.sheet.role_players[2] = player_id(side, 10);
        t.sheet.role_players[3] = player_id(side, 9);
        state.sides[side - 1].team_id = 40 + side;
    }
}

struct Options {
    int32_t seed = 1;
    int32_t overs = 20;              // over limit of every innings (the rules)
    int32_t innings_per_side = 1;
    int32_t stop_after_balls = -1;   // stop the match after this many balls (-1: play it out)
};

// One innings being played: the part's records are kept by sheet index.
struct InningsPlay {
    MatchSheetPart* part;
    int32_t bat_side;
    int32_t striker = 0, non_striker = 1, next_in = 2, wickets = 0, legal = 0;
    uint32_t runs = 0;
    bool finished = false;

    BattingLine& batter(int32_t k) { return part->batters[k]; }
    BowlingLine& bowler(int32_t k) { return part->bowlers[k]; }
};

struct Result {
    uint32_t totals[4] = {};
    int32_t balls = 0;
    int32_t innings_played = 0;
};

// The fielding side's bowlers by sheet index: the two openers, then indices 8 to 2 (the keeper,
// index 1, never bowls).
inline int32_t bowler_for_over(int32_t over) {
    static const int32_t kRota[] = {10, 9, 8, 7, 6};
    return kRota[over % 5];
}

inline Result play(MatchState& state, MatchSheet& sheet, const Options& o) {
    make_sides(state);
    MatchRules& rules = state.config.rules;
    rules.innings_per_side = static_cast<uint8_t>(o.innings_per_side);
    rules.balls_per_over = 6;
    rules.wickets = 10;
    rules.days = 1;
    rules.overs_per_day = 90;
    for (OverLimitPair& p : rules.over_limits) p = {static_cast<uint16_t>(o.overs), static_cast<uint16_t>(o.overs)};
    sheet.init();
    Result result;
    int32_t lcg = o.seed;
    const int32_t slots = std::min(2 * o.innings_per_side, 4);
    for (int32_t j = 0; j < slots; ++j) {
        InningsPlay ip{&sheet.parts[j], j % 2 == 0 ? 1 : 2};
        const int32_t field_side = 3 - ip.bat_side;
        ip.part->flags = static_cast<uint8_t>(ip.bat_side == 1 ? MatchSheetPart::kSide1Batted : MatchSheetPart::kSide2Batted);
        for (int32_t k = 0; k < 11; ++k) ip.batter(k).player_id = player_id(ip.bat_side, k);
        for (int32_t k = 0; k < 11; ++k) ip.bowler(k).player_id = player_id(field_side, k);
        ip.batter(0).dismissal_kind = kNotOutBatted;
        ip.batter(1).dismissal_kind = kNotOutBatted;
        ++result.innings_played;
        while (!ip.finished) {
            if (o.stop_after_balls >= 0 && result.balls >= o.stop_after_balls) return result;
            const int32_t over = ip.legal / 6;
            BowlingLine& bw = ip.bowler(bowler_for_over(over));
            BattingLine& bt = ip.batter(ip.striker);
            ++result.balls;
            const int32_t r = lcg31_next_below(lcg, 100);
            bool legal = true;
            int32_t ran = 0;
            if (r < 4) {  // a wide
                legal = false;
                ++ip.part->extras.wides;
                ++bw.wides;
                ++bw.runs_conceded;
                ++ip.runs;
            } else if (r < 7) {  // a no-ball, with runs off the bat
                legal = false;
                ran = lcg31_next_below(lcg, 3);
                ++ip.part->extras.no_balls;
                ++bw.no_balls;
                bw.runs_conceded = static_cast<uint16_t>(bw.runs_conceded + 1 + ran);
                bt.runs = static_cast<uint16_t>(bt.runs + ran);
                ++bt.balls_faced;
                ip.runs += 1 + static_cast<uint32_t>(ran);
            } else if (r < 10) {  // byes or leg byes
                ran = 1 + lcg31_next_below(lcg, 2);
                if (r < 9)
                    ip.part->extras.byes = static_cast<uint16_t>(ip.part->extras.byes + ran);
                else
                    ip.part->extras.leg_byes = static_cast<uint16_t>(ip.part->extras.leg_byes + ran);
                ++bt.balls_faced;
                ip.runs += static_cast<uint32_t>(ran);
            } else if (r < 16) {  // a wicket
                ++bt.balls_faced;
                bt.dismissal_kind = static_cast<uint8_t>(2 + lcg31_next_below(lcg, 6));  // 2 to 7
                bt.bowler_index = static_cast<uint8_t>(bowler_for_over(over));
                bt.fielder_index = static_cast<uint8_t>(lcg31_next_below(lcg, 11));
                bt.score_mark = static_cast<uint16_t>(ip.runs);
                if (bt.dismissal_kind != kDismissalNoBowler) ++bw.wickets;
                ++ip.wickets;
                if (ip.wickets >= 10) {
                    ip.finished = true;
                } else {
                    ip.striker = ip.next_in++;
                    ip.batter(ip.striker).dismissal_kind = kNotOutBatted;
                }
            } else {  // runs off the bat
                static const int32_t kRuns[] = {0, 0, 0, 1, 1, 1, 2, 3, 4, 6};
                ran = kRuns[lcg31_next_below(lcg, 10)];
                bt.runs = static_cast<uint16_t>(bt.runs + ran);
                ++bt.balls_faced;
                bw.runs_conceded = static_cast<uint16_t>(bw.runs_conceded + ran);
                ip.runs += static_cast<uint32_t>(ran);
            }
            if (legal) {
                ++bw.deliveries;
                ++ip.legal;
            }
            if (ran % 2 == 1) std::swap(ip.striker, ip.non_striker);
            if (legal && ip.legal % 6 == 0) std::swap(ip.striker, ip.non_striker);
            if (ip.legal >= 6 * o.overs) ip.finished = true;
            // The side batting last stops once it has passed the other side's total.
            if (j == slots - 1 && j > 0) {
                uint32_t other = 0, own = ip.runs;
                for (int32_t q = 0; q < j; ++q) {
                    if ((q % 2 == 0 ? 1 : 2) == ip.bat_side)
                        own += result.totals[q];
                    else
                        other += result.totals[q];
                }
                if (own > other) ip.finished = true;
            }
            result.totals[j] = ip.runs;
        }
    }
    return result;
}

}  // namespace sheet_sim
