// The pair response rules over a seeded ring, member table and match context.
#include "game/types/pair_response.h"

#include <cmath>
#include <limits>

#include "game/types/event_ring.h"
#include "game/types/services/match_context.h"
#include "script/hosting/component_table.h"
#include "tests/game/types/match_decision_fixture.h"
#include "tests/support/script_fixture.h"

namespace {

constexpr int64_t kNow = 100000;

class PairRules : public MatchDecisionFixture {
protected:
    EventRing ring;
    MatchContext context;
    ComponentTable* members = nullptr;
    PairState pair{};
    PairRulesConfig config{};
    PairObjectRecord object{};
    PairOverride override_end{};
    PairPlayPhase phase{0};
    PairTargetRecord target{128, {0, 0}, 0};
    PairGoInputs go{};

    void SetUp() override {
        MatchDecisionFixture::SetUp();
        set_delays(5.0f, 6.0f);
        context.clear();
        context.set_number(pair_rules::kFirstRoleKey, 1);
        context.set_number(pair_rules::kSecondRoleKey, 2);
        members = ComponentTable::create(4, sizeof(PairMemberMotion), 8);
        member(1) = PairMemberMotion{0, 1, 1, 0, 3, 1, 2, 2};
        member(2) = PairMemberMotion{1, 1, 1, 0, 3, 1, 2, 2};
        config = PairRulesConfig{5.0f, 0.5f, 0.5f, 10.0f, {0.5f, 1.5f}, 0.25f, 1.0f, 0.2f, 0.0f};
        state().config.rules.innings_per_side = 1;
        go = PairGoInputs{&state().config, nullptr, &innings, nullptr, &target, nullptr, nullptr, &phase};
    }
    void TearDown() override {
        ComponentTable::destroy(members);
        MatchDecisionFixture::TearDown();
    }
    PairMemberMotion& member(uint8_t e) {
        auto* m = static_cast<PairMemberMotion*>(members->element(e));
        if (!m) m = static_cast<PairMemberMotion*>(members->insert(e));
        return *m;
    }
    void set_delays(float end1, float end2) {
        EventRing::init(&ring);
        ring.append({kNow, kNow + static_cast<int64_t>(end1 * 1000), kNow + static_cast<int64_t>(end2 * 1000)});
    }
    void set_states(int32_t a, int32_t b) {
        pair.first.state = a;
        pair.second.state = b;
    }
    PairResponse respond(int32_t before, const PairState* p) {
        return EventRing::choose_response(&context, p, members, ring, kNow, go, before, object, override_end, config, 0.0f);
    }
};

TEST(PairModes, ClassifiesTheMemberStates) {
    struct Case {
        int32_t a, b;
        bool idle, first, second;
    };
    const Case cases[] = {{0, 0, true, false, false}, {0, 1, false, true, false}, {1, 0, false, true, false},
                          {1, 1, false, true, false}, {2, 0, false, false, true}, {1, 2, false, false, true},
                          {0, 3, false, false, false}, {3, 3, false, false, false}};
    for (const Case& c : cases) {
        PairState p{};
        p.first.state = c.a;
        p.second.state = c.b;
        const PairModes m = pair_modes(&p);
        EXPECT_EQ(m.both_idle, c.idle) << c.a << c.b;
        EXPECT_EQ(m.first_mode, c.first) << c.a << c.b;
        EXPECT_EQ(m.second_mode, c.second) << c.a << c.b;
    }
    const PairModes none = pair_modes(nullptr);
    EXPECT_FALSE(none.both_idle || none.first_mode || none.second_mode);
}

class PairModesScript : public ScriptFixture {};
TEST_F(PairModesScript, PushesThreeBooleans) {
    run("p = PairState(); p.first_state = 1; a, b, c = pair_modes(p); x, y, z = pair_modes(nil)");
    EXPECT_TRUE(truth("a == false and b == true and c == false"));
    EXPECT_TRUE(truth("x == false and y == false and z == false"));
}

TEST_F(PairRules, IdlePairAdvancesOnlyPastTheLimit) {
    set_states(0, 0);
    member(1).time_to_ground = 2.0f;
    member(2).time_to_ground = 3.0f;  // t = 2
    member(2).one_more_limit = 1.0f;  // g = 1
    PairResponse r = respond(0, &pair);
    EXPECT_EQ(r.count, 1);
    EXPECT_FALSE(r.first_verdict || r.second_verdict);
    // The go decision with the new count 1: delays 5 and 6 above the floor, one innings and no
    // rate, no target: false; with the target's region it is true.
    EXPECT_FALSE(r.go);
    target = {1, {10, 0}, 1};
    InjectedAnswers::in_region = true;
    EXPECT_TRUE(respond(0, &pair).go);
    InjectedAnswers::in_region = false;
    member(1).time_to_ground = 1.0f;
    member(2).one_more_limit = 2.0f;
    r = respond(0, &pair);
    EXPECT_EQ(r.count, 0);
    EXPECT_FALSE(r.go);
    // Without a PairState there is no mode: the count stays.
    member(1).time_to_ground = 5.0f;
    EXPECT_EQ(respond(2, nullptr).count, 2);
}

TEST_F(PairRules, FirstModeBonusNaNAndPhaseForcing) {
    set_states(1, 1);
    member(1).time_to_ground = 1.8f;
    member(2).time_to_ground = 3.0f;
    member(2).one_more_limit = 2.0f;
    EXPECT_EQ(respond(1, &pair).count, 1);
    pair.first.called = 2;  // behind by one call: t + 0.5 > 2
    EXPECT_EQ(respond(1, &pair).count, 2);
    pair.first.called = 0;
    member(1).time_to_ground = std::numeric_limits<float>::quiet_NaN();
    member(2).time_to_ground = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(respond(1, &pair).count, 2);  // a NaN t advances
    // Phase 12 forces 1 before the mode rules, never below the count before.
    set_states(0, 0);
    member(1).time_to_ground = member(2).time_to_ground = 0.5f;
    phase.phase = 12;
    EXPECT_EQ(respond(0, &pair).count, 1);
    EXPECT_EQ(respond(3, &pair).count, 3);
    phase.phase = 0;
    pair.single_only = 1;
    EXPECT_EQ(respond(0, &pair).count, 1);
}

TEST_F(PairRules, SecondModeTwoMoreHoldAndOneMore) {
    set_states(2, 1);
    member(1).two_more_limit = 1.0f;
    member(1).turn_time = 1.5f;
    member(2).turn_time = 2.0f;  // turn 1.5 > 1
    PairResponse r = respond(0, &pair);
    EXPECT_EQ(r.count, 2);
    EXPECT_TRUE(r.go);  // a new count above 1 always goes
    // Hold: turn below the limit and t between the lower bound and hold_limit.
    member(1).turn_time = 0.5f;
    member(1).time_to_ground = 0.5f;
    member(2).time_to_ground = 0.9f;
    // Margins far above the threshold: the verdicts would be true without hold.
    set_delays(9.0f, 9.0f);
    r = respond(0, &pair);
    EXPECT_EQ(r.count, 1);
    EXPECT_TRUE(r.hold);
    EXPECT_FALSE(r.go || r.first_verdict || r.second_verdict);
    // t above hold_limit: one more, with verdicts.
    member(1).time_to_ground = 1.5f;
    member(2).time_to_ground = 1.5f;
    pair.first.target_end = 2;
    r = respond(0, &pair);
    EXPECT_EQ(r.count, 1);
    EXPECT_FALSE(r.hold);
}

TEST_F(PairRules, MissingRoleEntityKeepsTheStartValues) {
    set_states(2, 1);
    member(1).two_more_limit = 0.0f;
    context.set_number(pair_rules::kSecondRoleKey, -1);  // none
    PairResponse r = respond(0, &pair);
    EXPECT_EQ(r.count, 0);
    EXPECT_FALSE(r.go || r.hold || r.first_verdict || r.second_verdict);
    context.set_number(pair_rules::kSecondRoleKey, 5);  // no element
    EXPECT_EQ(respond(0, &pair).count, 0);
}

TEST_F(PairRules, VerdictEndChoiceAndMargins) {
    // Margins: delay at the far end minus the member's own time.
    pair.first.origin_end = 1;   // far end 2: delay 6 - 1 = 5
    pair.second.origin_end = 2;  // far end 1: delay 5 - 1 = 4
    EXPECT_FLOAT_EQ(EventRing::delay_margin(&pair, member(1), ring, kNow, config), 5.0f);
    EXPECT_FLOAT_EQ(EventRing::delay_margin(&pair, member(2), ring, kNow, config), 4.0f);
    config.margin_allowance = 0.5f;
    member(2).extra_time = 0.25f;
    EXPECT_FLOAT_EQ(EventRing::delay_margin(&pair, member(2), ring, kNow, config), 3.25f);
    EXPECT_FLOAT_EQ(lerp_clamped(config.margin_range, 2.0f), 1.5f);
    EXPECT_FLOAT_EQ(lerp_clamped(config.margin_range, -1.0f), 0.5f);
    config.margin_allowance = 0.0f;
    member(2).extra_time = 0.0f;

    // End 1 is chosen only when its delay is strictly smaller; the member making for it and near
    // the ground gives the other member its verdict.
    member(1).time_to_ground = 0.1f;
    member(2).time_to_ground = 0.1f;
    pair.first.target_end = 1;
    pair.second.target_end = 2;
    bool v1 = true, v2 = true;
    set_delays(6.0f, 6.0f);  // equal: end 2, the second member is near
    pair.first.origin_end = pair.second.origin_end = 1;
    EventRing::member_verdicts(config, 0.0f, config.margin_range, member(1), member(2), false, false, kNow, object, override_end,
                    ring, &pair, config.margin_gap, &v1, &v2);
    EXPECT_TRUE(v1);
    EXPECT_FALSE(v2);  // equal margins: not ahead by the gap, and the first is not near
    set_delays(5.9f, 6.0f);  // end 1: the first member is near
    EventRing::member_verdicts(config, 0.0f, config.margin_range, member(1), member(2), false, false, kNow, object, override_end,
                    ring, &pair, config.margin_gap, &v1, &v2);
    EXPECT_FALSE(v1);
    EXPECT_TRUE(v2);
    override_end.end = 2;  // the override wins
    EventRing::member_verdicts(config, 0.0f, config.margin_range, member(1), member(2), false, false, kNow, object, override_end,
                    ring, &pair, config.margin_gap, &v1, &v2);
    EXPECT_TRUE(v1);
    EventRing::member_verdicts(config, 0.0f, config.margin_range, member(1), member(2), true, false, kNow, object, override_end,
                    ring, &pair, config.margin_gap, &v1, &v2);
    EXPECT_FALSE(v1 || v2);  // go set: both false
}

TEST_F(PairRules, GoDecisionRulesInOrder) {
    EXPECT_TRUE(EventRing::go_decision(go, 0, 10.0f, 5.0f, 2, ring, kNow, 0.2f));
    phase.phase = 13;
    EXPECT_FALSE(EventRing::go_decision(go, 0, 10.0f, 5.0f, 2, ring, kNow, 0.2f));
    phase.phase = 0;
    set_delays(0.01f, 6.0f);  // below the lower bound
    EXPECT_FALSE(EventRing::go_decision(go, 0, 10.0f, 5.0f, 1, ring, kNow, 0.2f));
    set_delays(0.1f, 6.0f);  // below the floor
    EXPECT_TRUE(EventRing::go_decision(go, 0, 10.0f, 5.0f, 1, ring, kNow, 0.2f));
    set_delays(5.0f, 6.0f);

    // The chase rate of the final innings: innings 1 of a one-innings match, side 1 batted first.
    innings.innings_index = 1;
    innings.first_batting_side = 1;
    innings.over_count = 18;
    innings.over_deliveries = 3;
    state().config.rules.balls_per_over = 6;
    state().config.rules.over_limits[0].overs_first = 20;
    InjectedAnswers::totals[0] = 150;  // E: side 1
    InjectedAnswers::totals[1] = 120;  // C: side 2 (batting)
    InjectedAnswers::totals[2] = 0;
    // N = 150 - 120 + 1 = 31; R = 3 / 6 + 2 = 2.5; rate 12.4.
    EXPECT_TRUE(EventRing::go_decision(go, 0, 10.0f, 12.0f, 1, ring, kNow, 0.2f));
    EXPECT_FALSE(EventRing::go_decision(go, 0, 10.0f, 12.5f, 1, ring, kNow, 0.2f));
    EXPECT_FALSE(EventRing::go_decision(go, 1, 10.0f, 12.0f, 1, ring, kNow, 0.2f));  // only from count 0

    // Two innings per side and no rate: false.
    innings.innings_index = 0;
    state().config.rules.innings_per_side = 2;
    EXPECT_FALSE(EventRing::go_decision(go, 0, 10.0f, 0.0f, 1, ring, kNow, 0.2f));

    // The direction test: the target straight out from the entity's position.
    state().config.rules.innings_per_side = 1;
    ComponentTable* positions = ComponentTable::create(4, 16, 4);
    auto* e = static_cast<float*>(positions->insert(3));
    e[0] = 10.0f;
    e[1] = 0.0f;
    go.positions = positions;
    target = {3, {20.0f, 1.0f}, 1};  // about 5.7 degrees off the outward direction
    EXPECT_TRUE(EventRing::go_decision(go, 0, 10.0f, 99.0f, 1, ring, kNow, 0.2f));
    EXPECT_FALSE(EventRing::go_decision(go, 0, 5.0f, 99.0f, 1, ring, kNow, 0.2f));
    // Near the origin the stored direction is the reference.
    e[0] = 0.0f;
    e[2] = 0.0f;
    e[3] = 1.0f;
    target = {3, {0.5f, 5.0f}, 1};
    EXPECT_TRUE(EventRing::go_decision(go, 0, 10.0f, 99.0f, 1, ring, kNow, 0.2f));
    target.entity = 2;  // no element: no direction test
    EXPECT_FALSE(EventRing::go_decision(go, 0, 10.0f, 99.0f, 1, ring, kNow, 0.2f));
    ComponentTable::destroy(positions);
}

TEST_F(PairRules, StopCodeOrder) {
    const float end_times[2] = {0.0f, 0.0f};
    const float motion[2] = {0.0f, 0.0f};
    object.lane[0] = 1.0f;
    auto code = [&](int32_t kind, int32_t m, int32_t count) {
        return EventRing::stop_code(kind, &context, m, &pair, 9, ring, end_times, kNow, count, 1.0f, members, object, motion);
    };
    pair.second.state = 1;
    pair.second.completed = 0;
    // Count above completed: 2 before the kind-4 test.
    EXPECT_EQ(code(4, 1, 1), 2);
    EXPECT_EQ(code(4, 1, 0), 4);
    // ... but the blocked test comes first.
    pair.blocked = 1;
    EXPECT_EQ(code(0, 1, 1), 4);
    pair.second.pending = 1;  // blocked counts only without a pending count
    EXPECT_EQ(code(0, 1, 1), 2);
    pair.blocked = 0;
    pair.second.pending = 0;
    EXPECT_EQ(code(0, 1, 0), 0);
    pair.second.pending = 2;
    pair.second.completed = 1;
    EXPECT_EQ(code(0, 1, 1), 3);
    // Member 0 without a pending count is 0 at once.
    pair.first.state = 1;
    EXPECT_EQ(code(0, 0, 0), 0);
    // A short lane gives 4.
    object.lane[0] = 0.1f;
    EXPECT_EQ(code(0, 1, 1), 4);
    // The spread test: the object's side matches the code source.
    object.lane[0] = 1.0f;
    object.side = 9;
    set_delays(0.5f, 0.5f);
    EXPECT_EQ(code(0, 1, 1), 4);  // |1 - 0| + 0.1 >= 0.5
    context.set_number(pair_rules::kSecondRoleKey, -1);  // no role entity: no spread test
    EXPECT_EQ(code(0, 1, 1), 3);
}

}  // namespace
