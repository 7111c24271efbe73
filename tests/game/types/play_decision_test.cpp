// The play decision over a seeded match session with injected totals and candidates.
#include "game/types/play_decision.h"

#include "tests/game/types/match_decision_fixture.h"

namespace {

class PlayDecisionTest : public MatchDecisionFixture {
protected:
    static constexpr int32_t kPlayer = 21;
    InningsStats& innings_stats() { return stats().innings[0]; }

    void SetUp() override {
        MatchDecisionFixture::SetUp();
        innings.innings_index = 0;
        innings.play_limits[0] = 3;
        innings.play_limits[1] = 3;
        progress().striker_id = kPlayer;
        progress().non_striker_id = 22;
        progress().batting_side = 2;  // side 1: his record is in the first block
        InjectedAnswers::total_a = 10;
        InjectedAnswers::total_b = 0;
        InjectedAnswers::candidates[0] = InjectedAnswers::candidates[1] = 0;
        set_count(kPlayer, 4);
        state().config.intent_mode = 2;
    }
    void set_count(int32_t id, uint16_t count) {
        PlayerInningsStats* p = innings_stats().player_or_add(id);
        ASSERT_NE(p, nullptr);
        p->stat_02 = count;
    }
    void set_player(uint8_t flag, uint8_t cls) {
        SidePlayer* p = state().side_blocks[0].team.add_player(kPlayer, 0);
        ASSERT_NE(p, nullptr);
        p->attributes[0] = flag;
        p->attributes[1] = cls;
    }
    // History of n balls; ball k's second and third bytes as given.
    void set_history(int32_t n, int32_t k, uint8_t second, uint8_t third) {
        auto& h = innings_stats().ball_records;
        h.count = n;
        for (int32_t i = 0; i < n; ++i) h.entries[i].ball_byte_1 = 1, h.entries[i].w_count = 0;
        h.entries[k].ball_byte_1 = second;
        h.entries[k].w_count = third;
        innings.history_position = k;
    }
    // A progress seed whose draw lies above (or below) the limit, with the innings seed word 0.
    void draw(bool below, float limit) { progress().random_seed = seed_with_unit(below, limit); }
    bool evaluate(float a = 10.0f) { return PlayDecision::evaluate(state(), stats(), progress(), innings, a); }
};

TEST_F(PlayDecisionTest, FixedRulesComeFirst) {
    innings.play_limits[1] = 0;
    EXPECT_FALSE(evaluate());  // l = 0
    auto& stops = innings_stats().dismissals;
    stops.entries[0].batter_id = kPlayer;
    stops.entries[0].byte_2 = 2;
    stops.count = 1;
    EXPECT_TRUE(evaluate());  // a stop count of 2, before the limit
    stops.entries[0].byte_2 = 1;
    EXPECT_FALSE(evaluate());
    InjectedAnswers::total_a = 4;  // f = g
    EXPECT_TRUE(evaluate());
    // A player missing from the map counts 0: d = f.
    progress().striker_id = 77;
    InjectedAnswers::total_a = 0;
    EXPECT_TRUE(evaluate());
    // The first limit in mode 1.
    progress().striker_id = kPlayer;
    InjectedAnswers::total_a = 10;
    progress().byte_word = 1;
    innings.play_limits[0] = 0;
    innings.play_limits[1] = 5;
    EXPECT_FALSE(evaluate());
}

TEST_F(PlayDecisionTest, LowClassDrawAboveEveryThresholdNegatesTheHistoryFlag) {
    set_player(0, 2);
    draw(false, play_decision::kDrawThresholds[7]);  // n counts 0
    set_history(5, 3, 1, 1);  // late
    innings.play_limits[1] = 1;
    EXPECT_FALSE(evaluate());
    set_history(5, 3, 1, 0);
    EXPECT_TRUE(evaluate());
    // A small argument with l >= 2 and not late is true at once.
    innings.play_limits[1] = 2;
    EXPECT_TRUE(evaluate(0.0f));
    // A draw below the first threshold: n = 0 too; between the third and fourth: n = 3 > l = 2.
    set_history(5, 3, 1, 0);
    for (int32_t s = 1;; ++s) {
        int32_t t = s;
        const float m = lcg31_next_unit(t);
        if (m > play_decision::kDrawThresholds[2] && m < play_decision::kDrawThresholds[3]) {
            progress().random_seed = s;
            break;
        }
    }
    EXPECT_FALSE(evaluate());
    // A history position outside the history is not late.
    innings.history_position = 40;
    innings.play_limits[1] = 3;
    EXPECT_TRUE(evaluate());
}

TEST_F(PlayDecisionTest, HighClassLooksBackOverThePartnersBalls) {
    set_player(1, 3);
    innings.play_limits[1] = 4;  // t = 3: records k and k - 2
    set_history(8, 6, 1, 0);
    EXPECT_FALSE(evaluate());  // l < 5 with the flag set
    innings.play_limits[1] = 5;
    draw(true, play_decision::kDrawC);
    EXPECT_TRUE(evaluate());  // m < Kc with nothing in the history
    innings_stats().ball_records.entries[4].ball_byte_1 = 0;  // record k - 2
    draw(false, play_decision::kDrawA);
    EXPECT_FALSE(evaluate());  // any0: m < Ka needed
    innings_stats().ball_records.entries[4].ball_byte_1 = 1;
    innings_stats().ball_records.entries[2].ball_byte_1 = 0;  // k - 4 is not examined
    draw(true, play_decision::kDrawC);
    EXPECT_TRUE(evaluate());
    // Without the flag: need 2, t = 2, m against Kb.
    state().side_blocks[0].team.clear_compact_records();
    set_player(0, 4);
    innings.play_limits[1] = 2;
    draw(false, play_decision::kDrawB);
    EXPECT_FALSE(evaluate());
}

TEST_F(PlayDecisionTest, LowConfigurationUsesTotalsAndCandidates) {
    state().config.intent_mode = 1;
    set_history(5, 3, 1, 0);
    innings.play_limits[1] = 1;
    // d = 10 - 4 = 6; E = 38 > d; (38 + 1) / 20 = 1 <= l.
    InjectedAnswers::total_b = 38;
    draw(true, play_decision::kG1);
    EXPECT_TRUE(evaluate());
    InjectedAnswers::total_b = 39;  // (39 + 1) / 20 = 2 > l
    EXPECT_FALSE(evaluate());
    // A strong other candidate (f - his count 0 >= (E + 1) / 2 with E = 39 - 30): true unless late.
    innings_stats().value_a = 30;
    InjectedAnswers::candidates[0] = 30;
    InjectedAnswers::candidates[1] = 22;  // the second player does not count
    EXPECT_TRUE(evaluate());
    set_history(5, 3, 0, 0);  // late: the second byte 0 at k > 1
    EXPECT_FALSE(evaluate());
    // Mine and the ratio: g / f = 0.4 is not above 0.5.
    set_history(5, 3, 1, 0);
    InjectedAnswers::candidates[0] = kPlayer;
    EXPECT_FALSE(evaluate());
    set_count(kPlayer, 6);  // d = 4, ratio 0.6
    EXPECT_TRUE(evaluate());
}

}  // namespace
