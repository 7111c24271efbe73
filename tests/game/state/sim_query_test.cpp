#include "game/state/sim_query.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>

#include "game/state/world_context.h"

namespace {

// A mover at (2, 1) at tick 1000 running +x at 4 units a second; the world's other inputs absent.
struct WhatIf : ::testing::Test {
    MotionPathRecord path{};
    SimWorldInputs world{};
    SimScratchState state{};
    void SetUp() override {
        motion_path_record_init(&path);
        path.time = 1000;
        path.position[0] = 2.0f;
        path.position[1] = 1.0f;
        path.velocity[0] = 4.0f;
        world.items[SimWorldInputs::kMotionPath] = &path;
        std::memset(state.header, 0xAB, sizeof state.header);
    }
};

TEST_F(WhatIf, PreparedStateIsWhereTheMotionPutsTheMoverAtTheClock) {
    const int64_t clock = 1500;  // half a second on: 2 units further along x
    prepare_sim_state(&state, &clock, nullptr, world, 0.75f, 1);
    EXPECT_EQ(state.time, 1500);
    EXPECT_FLOAT_EQ(state.position[0], 4.0f);
    EXPECT_FLOAT_EQ(state.position[1], 1.0f);
    EXPECT_FLOAT_EQ(state.facing[0], 1.0f);  // the unit velocity for a record without a direction
    EXPECT_FLOAT_EQ(state.velocity[0], 4.0f);
    EXPECT_EQ(state.weight, 0.75f);
    EXPECT_EQ(state.flag, 1);
    EXPECT_EQ(state.header[0], 0xAB);  // the caller's header is kept
    EXPECT_EQ(state.header[95], 0xAB);
}

TEST_F(WhatIf, QueryRunsStraightAtTheCapWithinTheBudget) {
    const int64_t clock = 1000;
    prepare_sim_state(&state, &clock, nullptr, world, 0.0f, 1);
    const float target[2] = {2.0f, 7.0f};  // 6 units away along +z
    const float facing[2] = {0.0f, -3.0f};
    SimQuery q;
    float distance = -1.0f;
    init_sim_query(&q, &state, 0xBEEF, nullptr, nullptr, target, &distance, facing, 3.0f, 0);
    EXPECT_FLOAT_EQ(distance, 6.0f);
    EXPECT_EQ(q.record_key, 0xBEEF);
    EXPECT_FLOAT_EQ(q.facing[1], -1.0f);  // normalised

    // One second at 3 units a second: 3 units left, the state halfway, its clock a second on.
    float left = -1.0f;
    EXPECT_FLOAT_EQ(sim_state_step(&state, q, 1000, &left), 2.0f);
    EXPECT_FLOAT_EQ(left, 3.0f);
    EXPECT_FLOAT_EQ(state.position[1], 4.0f);
    EXPECT_FLOAT_EQ(state.velocity[1], 3.0f);
    EXPECT_EQ(state.time, 2000);
    // Enough budget: arrival after the one second still needed, at rest on the target.
    EXPECT_FLOAT_EQ(sim_state_step(&state, q, 5000, &left), 1.0f);
    EXPECT_EQ(left, 0.0f);
    EXPECT_EQ(state.position[1], 7.0f);
    EXPECT_EQ(state.velocity[1], 0.0f);
    EXPECT_EQ(state.time, 3000);
    // On the target nothing moves and the arrival is immediate, even without a cap.
    q.speed_cap = 0.0f;
    EXPECT_EQ(sim_state_step(&state, q, 1000, &left), 0.0f);
    EXPECT_EQ(state.time, 3000);
}

TEST_F(WhatIf, NoCapNeverArrivesAndAZeroFacingPointsAlongX) {
    const int64_t clock = 1000;
    prepare_sim_state(&state, &clock, nullptr, world, 0.0f, 1);
    const float target[2] = {5.0f, 5.0f};
    const float zero[2] = {0.0f, 0.0f};
    SimQuery q;
    init_sim_query(&q, &state, 1, nullptr, nullptr, target, nullptr, zero, 0.0f, 0);
    EXPECT_EQ(q.facing[0], 1.0f);
    EXPECT_EQ(q.facing[1], 0.0f);
    float left = 0.0f;
    EXPECT_EQ(sim_state_step(&state, q, 2000, &left), FLT_MAX);
    EXPECT_FLOAT_EQ(left, 5.0f);
    EXPECT_FLOAT_EQ(state.position[0], 2.0f);  // it has not moved
    EXPECT_EQ(state.time, 3000);                // but the budget is spent
}

}  // namespace
