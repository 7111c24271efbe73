// What-if prediction: the ring layout, the candidate scan against hand-made services, and the
// script function over the plain services.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "game/sim/mask128_script.h"
#include "game/types/what_if.h"
#include "tests/support/script_fixture.h"
#include "script/hosting/component_table_script.h"

namespace {

TEST(TimeSampleRing, HeaderAndArrayOffsets) {
    TimeSampleRing* r = TimeSampleRing::create(32);
    ASSERT_NE(r, nullptr);
    const int32_t* w = reinterpret_cast<const int32_t*>(r);
    const int32_t expected[14] = {32, 31, 0, 0, 0, -1, 0, 56, 56 + 256, 56 + 512, 56 + 768, 56 + 896, 56 + 1024, 1120};
    for (int i = 0; i < 14; ++i) EXPECT_EQ(w[i], expected[i]) << "word " << i;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(r) % 16, 0u);
    EXPECT_TRUE(r->empty());
    for (int i = 0; i < 40; ++i) r->push(i * 10, static_cast<float>(i), 0.0f, 0.0f);
    EXPECT_EQ(r->first, 8);
    EXPECT_EQ(r->last, 39);
    EXPECT_EQ(r->time(8), 80);
    EXPECT_EQ(r->x(39), 39.0f);
    TimeSampleRing::destroy(r);
    EXPECT_EQ(TimeSampleRing::create(24), nullptr);
    EXPECT_EQ(TimeSampleRing::size_for(1), 96);
}

// Hand-made services: sample n of the ring stands at candidate n's feet (x = n, z = 0) with
// height heights[n]; the reach time of the candidate at x = n is reach[n] (absent: no reach);
// bracketing a reach time gives that candidate's sample.
struct Fake {
    std::map<int, int64_t> reach;
    float heights[32] = {};
    float speed = 10.0f;
    std::vector<int> reach_calls;
    std::vector<float> offsets_x;
    int seen_list_count = -1;
    uint64_t seen_cell = 0;
};
Fake* g_fake = nullptr;

void fake_simulate(ArenaScope* scope, const Float4ValueA*, const Float4ValueA*, int64_t, WhatIfSnapshot* snap,
                   TimeSampleRing* ring) {
    ring->clear();
    for (int i = 0; i < 32; ++i) ring->push(i, static_cast<float>(i), g_fake->heights[i], 0.0f);
    g_fake->seen_list_count = snap->list.count;
    g_fake->seen_cell = snap->grid.cells[7];
    // The simulation may change its snapshot and use the scratch arena freely.
    snap->list.count = 0;
    std::memset(snap->grid.cells, 0xFF, sizeof snap->grid.cells);
    EXPECT_NE(scope->allocate(40000), nullptr);
}
bool fake_reach(const TimeSampleRing*, const int64_t*, const int64_t*, const float* from, const float* offset,
                int64_t* out) {
    const int n = static_cast<int>(from[0]);
    g_fake->reach_calls.push_back(n);
    g_fake->offsets_x.push_back(offset[0]);
    auto it = g_fake->reach.find(n);
    if (it == g_fake->reach.end()) return false;
    *out = it->second;
    return true;
}
bool fake_bracket(const TimeSampleRing*, int64_t t, int32_t* i0, int32_t* i1, float* f) {
    for (const auto& [n, time] : g_fake->reach)
        if (time == t) {
            *i0 = *i1 = n;
            *f = 0.0f;
            return true;
        }
    return false;
}
bool fake_velocity(const TimeSampleRing*, int64_t, RingVec4* v) {
    *v = {g_fake->speed, 0.0f, 0.0f, 0.0f};
    return true;
}

class WhatIfRun : public testing::Test {
protected:
    Fake fake;
    ComponentTable* positions = ComponentTable::create(4, 8, 128);
    std::unique_ptr<FieldStateRecord> field = std::make_unique<FieldStateRecord>();
    Mask128 out{{0, 0}};
    Float4ValueA a{}, b{};
    int64_t now = 0;

    void SetUp() override {
        g_fake = &fake;
        g_what_if_services = {fake_simulate, fake_reach, fake_bracket, fake_velocity};
        for (int n = 0; n < 32; ++n) place(n, static_cast<float>(n), 0.0f);
        place(44, 0.5f, 0.0f);  // the subject
        FieldStateRecord::init(field.get());
    }
    void TearDown() override {
        g_what_if_services = kPlainWhatIfServices;
        ComponentTable::destroy(positions);
    }
    void place(int e, float x, float z) {
        auto* p = static_cast<float*>(positions->insert(e));
        p[0] = x;
        p[1] = z;
    }
    EntityIndex run(std::initializer_list<int> candidates, EntityIndex subject = 44) {
        Mask128 m{{0, 0}};
        for (int c : candidates) m = m | Mask128::bit(c);
        EntityIndex result = 0;
        EntityIndex* r = WhatIfSim::run(&result, &m, &now, subject, positions, &a, &b, nullptr, field.get(), &out);
        EXPECT_EQ(r, &result);
        return result;
    }
};

TEST_F(WhatIfRun, EarliestCandidateWinsAndImproversAreMarked) {
    fake.reach = {{3, 2000}, {5, 1500}, {9, 1800}};
    out = Mask128::bit(100);
    EXPECT_EQ(run({9, 5, 3}), 5);
    EXPECT_TRUE(out.test_bit(3));
    EXPECT_TRUE(out.test_bit(5));
    EXPECT_FALSE(out.test_bit(9));
    EXPECT_TRUE(out.test_bit(100));  // bits are only ever added
    EXPECT_EQ(fake.reach_calls, (std::vector<int>{3, 5, 9}));  // ascending entity order
    EXPECT_FLOAT_EQ(fake.offsets_x[0], 0.5f - 3.0f);           // subject minus candidate
}

TEST_F(WhatIfRun, TiesKeepTheLowerIndex) {
    fake.reach = {{4, 1000}, {6, 1000}};
    // Both reach at the same time; bracket finds candidate 4's sample for it.
    EXPECT_EQ(run({4, 6}), 4);
    EXPECT_TRUE(out.test_bit(4));
    EXPECT_FALSE(out.test_bit(6));
}

TEST_F(WhatIfRun, LimitsSkipEvenTheEarliest) {
    fake.reach = {{2, 500}, {7, 900}};
    fake.heights[2] = what_if_constants::kHeightLimit;  // at the limit is too high
    EXPECT_EQ(run({2, 7}), 7);

    fake.heights[2] = 0.0f;
    out = {};
    fake.speed = 0.5f;  // speed squared 0.25: equal to the minimum is not enough
    EXPECT_EQ(run({2, 7}), kNoEntity);
    EXPECT_TRUE(out.empty());

    fake.speed = 10.0f;
    now = 600;  // candidate 2's reach at 500 is exactly now minus the 100-tick look-back
    EXPECT_EQ(run({2, 7}), 7);
}

TEST_F(WhatIfRun, FieldRadiusEmptyMaskAndMissingElements) {
    place(20, 100.0f, 0.0f);
    place(21, 70.0f, 70.0f);  // 70^2 + 70^2 is above 90^2
    fake.reach = {{20, 10}, {21, 10}};
    EXPECT_EQ(run({20, 21, 90}), kNoEntity);  // 90 has no position element: skipped too
    EXPECT_TRUE(fake.reach_calls.empty());

    out = Mask128::bit(1);
    EXPECT_EQ(run({}), kNoEntity);
    EXPECT_EQ(out, Mask128::bit(1));

    // A subject that is none, or that has no position element, gives none before any query.
    fake.reach = {{3, 100}};
    fake.reach_calls.clear();
    fake.seen_list_count = -1;
    EXPECT_EQ(run({3}, kNoEntity), kNoEntity);
    EXPECT_EQ(run({3}, 77), kNoEntity);
    EXPECT_TRUE(fake.reach_calls.empty());
    EXPECT_EQ(fake.seen_list_count, -1);  // nor was the path simulated
}

TEST_F(WhatIfRun, FieldStateIsOnlyCopied) {
    field->grid.cells[7] = 0x1234;
    field->list.count = 3;
    field->list.values[2] = 9;
    field->list.first = 11;
    auto before = std::make_unique<FieldStateRecord>();
    std::memcpy(before.get(), field.get(), sizeof *before);
    fake.reach = {{3, 100}};
    EXPECT_EQ(run({3}), 3);
    EXPECT_EQ(fake.seen_list_count, 3);
    EXPECT_EQ(fake.seen_cell, 0x1234u);
    EXPECT_EQ(std::memcmp(before.get(), field.get(), sizeof *before), 0);
}

class WhatIfScript : public ScriptFixture {
protected:
    ComponentTable* positions = ComponentTable::create(4, 8, 128);
    void TearDown() override {
        ComponentTable::destroy(positions);
        ScriptFixture::TearDown();
    }
    void place(int e, float x, float z) {
        auto* p = static_cast<float*>(positions->insert(e));
        p[0] = x;
        p[1] = z;
    }
};

TEST_F(WhatIfScript, FirstToReachOverThePlainPath) {
    place(0, 0.0f, 0.0f);   // the subject, where the object starts
    place(2, 4.0f, 0.0f);   // on the object's line
    place(4, 4.0f, 30.0f);  // far off it
    push_table_of(L, positions, &g_position_table_class.descriptor);
    lua_setglobal(L, "positions");
    run("field = FieldState(); out = Mask128(); c = Mask128(); c:set(2); c:set(4)");
    run("launch = Float4ValueA(0, 0.5, 0, 0); speed = Float4ValueA(6, 0, 0, 0)");
    EXPECT_EQ(number("what_if.first_to_reach(c, Int64Value(0), 0, positions, launch, speed, field, field, out)"), 2);
    EXPECT_TRUE(truth("out:test(2) and not out:test(4)"));
    // A subject given as -1 or nil is none; 256 + 44 is entity 44 (which has no position here).
    EXPECT_TRUE(truth("what_if.first_to_reach(c, Int64Value(0), -1, positions, launch, speed, field, field, out) == nil"));
    EXPECT_TRUE(truth("what_if.first_to_reach(c, Int64Value(0), nil, positions, launch, speed, field, field, out) == nil"));
    place(44, 0.0f, 0.0f);
    EXPECT_EQ(number("what_if.first_to_reach(c, Int64Value(0), 300, positions, launch, speed, field, field, out)"), 2);
    EXPECT_NE(run_error("what_if.first_to_reach(c, Int64Value(0), 0, positions, launch, speed, field, launch, out)")
                  .find("FieldState"),
              std::string::npos);
    EXPECT_NE(run_error("what_if.first_to_reach(launch, Int64Value(0), 0, positions, launch, speed, field, field, out)")
                  .find("Mask128"),
              std::string::npos);
}

}  // namespace
