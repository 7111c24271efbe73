// The side race kernel: the source of each side's expected time, the presence flags and the
// race states that compare the two sides.
#include <gtest/gtest.h>

#include "game/ai/field/field_kernels.h"
#include "game/ai/match_ai/match_ai.h"
#include "game/sim/plan/owner_plan.h"
#include "script/binding/tick_time.h"
#include "tests/game/ai/field/pair_fixture.h"

namespace {

using field_test::ListPair;
using field_test::PairBlock;
using field_test::table_ref;

constexpr uint64_t kOwner = 0xabcdef12345ull;

struct RaceFixture {
    int64_t now[2] = {10000, 0};
    ListPair presence, leads;
    alignas(16) uint8_t phase[448] = {};
    alignas(16) uint8_t geometry[224] = {};
    ComponentTable* checked = ComponentTable::create(4, 4, 2);
    ComponentTable* targets = ComponentTable::create(8, 112, 8);
    ComponentTable* plans = ComponentTable::create(16, sizeof(Component38080), 4);
    ComponentTable* fallbacks = ComponentTable::create(8, 144, 8);
    uint8_t r32[32] = {};
    PairBlock current{16, sizeof(SideRace)}, result{16, sizeof(SideRace)};

    RaceFixture() {
        phase[0] = 20;   // primary
        phase[3] = 21;   // second
        phase[320] = 22; // third
        std::memcpy(phase + 8, &kOwner, 8);
        for (int k = 0; k < 2; ++k) *current.at<SideRace>(k) = SideRace::make_default(), lead(k, kNoEntity);
    }
    ~RaceFixture() {
        for (ComponentTable* t : {checked, targets, plans, fallbacks}) ComponentTable::destroy(t);
    }
    void target(uint8_t e, int64_t t, uint64_t owner, float x) {
        auto* p = static_cast<uint8_t*>(targets->insert(e));
        std::memset(p, 0, 112);
        std::memcpy(p + 8, &t, 8);
        std::memcpy(p + 16, &x, 4);
        std::memcpy(p + 88, &owner, 8);
        p[96] = 0x11;
    }
    void plan(uint8_t e, int64_t t, uint64_t owner, float x) {
        auto* p = Component38080::init(static_cast<Component38080*>(plans->insert(e)));
        p->current_member.time = t;
        p->current_member.candidate_keys.count = 1;
        p->owner = owner;
        p->current_member.position[0] = x;
        p->current_member.tags.words[0] = 0x22;
    }
    void fallback(uint8_t e, int64_t t, float x) {
        auto* p = static_cast<uint8_t*>(fallbacks->insert(e));
        std::memset(p, 0, 144);
        std::memcpy(p, &t, 8);
        std::memcpy(p + 8, &x, 4);
        p[128] = 0x33;
    }
    void lead(int k, uint8_t e) { leads.at<EntityList>(k)->entities[0] = e; }
    SideRace& race(int k) { return *result.at<SideRace>(k); }
    void run(int bad = -1) {
        ComponentRef in[11] = {{16, now},       presence.ref(),      {448, phase},          {224, geometry},
                               table_ref(checked), table_ref(targets), table_ref(plans),  table_ref(fallbacks),
                               leads.ref(),     {32, r32},           current.ref()};
        if (bad >= 0) in[bad].size += 1;
        ComponentRef out[1] = {result.ref()};
        side_race_kernel(0.0f, nullptr, in, nullptr, out);
    }
};

int64_t ticks(double seconds) { return static_cast<int64_t>(seconds / kSecondsPerTick); }

TEST(SideRace, SourcesInOrderTargetPlanFallback) {
    struct Case {
        const char* what;
        bool target_future, target_ours, plan_ours, with_fallback;
        float want_x;
        uint64_t want_tag;
        bool has_time;
    } cases[] = {
        {"target", true, true, true, true, 1.0f, 0x11, true},
        {"past target", false, true, true, true, 2.0f, 0x22, true},
        {"foreign target", true, false, true, true, 2.0f, 0x22, true},
        {"foreign plan", false, true, false, true, 3.0f, 0x33, true},
        {"nothing", false, true, false, false, 0.0f, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RaceFixture f;
        f.lead(0, 5);
        f.target(5, f.now[0] + (c.target_future ? 100 : -1), c.target_ours ? kOwner : kOwner + 1, 1.0f);
        f.plan(5, f.now[0] + 200, c.plan_ours ? kOwner : kOwner + 1, 2.0f);
        if (c.with_fallback) f.fallback(5, f.now[0] + 300, 3.0f);
        f.run();
        const SideRace& r = f.race(0);
        EXPECT_EQ(r.lead_entity, 5);
        EXPECT_EQ(r.previous_lead_entity, kNoEntity);
        EXPECT_EQ(r.time != kNoTime, c.has_time);
        EXPECT_EQ(r.point[0], c.want_x);
        EXPECT_EQ(r.tags[0], c.want_tag);
        EXPECT_EQ(f.race(1).lead_entity, kNoEntity);
    }
}

TEST(SideRace, StatesCompareTheTwoSides) {
    struct Case {
        const char* what;
        double t0, t1;  // seconds from now, or -1: no time
        std::initializer_list<uint8_t> present0, present1;
        int32_t want0, want1;
    } cases[] = {
        {"both without, side 0 primary", -1, -1, {20}, {}, 0, 1},
        {"only side 0 timed", 1.0, -1, {}, {}, 1, 1},
        {"only side 1 timed, side 0 primary", -1, 1.0, {20}, {}, 0, 1},
        {"side 0 much later, side 1 holds other", 9.0, 1.0, {}, {21}, 3, 1},
        {"side 0 much later", 9.0, 1.0, {}, {}, 3, 1},
        {"side 0 later within the margin, side 1 primary", 1.0 + (kLegScale + kUnitFactor) / 2, 1.0, {}, {20}, 4, 0},
        {"side 0 later within the margin", 1.0 + (kLegScale + kUnitFactor) / 2, 1.0, {}, {}, 2, 1},
        {"side 0 later within the margin, side 1 third", 1.0 + (kLegScale + kUnitFactor) / 2, 1.0, {}, {22}, 3, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RaceFixture f;
        f.presence.add(0, c.present0).add(1, c.present1);
        if (c.t0 >= 0) f.lead(0, 5), f.fallback(5, f.now[0] + ticks(c.t0), 0.0f);
        if (c.t1 >= 0) f.lead(1, 6), f.fallback(6, f.now[0] + ticks(c.t1), 0.0f);
        f.run();
        EXPECT_EQ(f.race(0).state, c.want0);
        EXPECT_EQ(f.race(1).state, c.want1);
    }
}

TEST(SideRace, ResetKeepsFlagPointAndTagsOfASideWithoutSource) {
    RaceFixture f;
    SideRace& old = *f.current.at<SideRace>(1);
    old.flag = 1;
    old.point[1] = 4.5f;
    old.tags[1] = 9;
    old.holds_primary = 1;
    old.lead_entity = 7;
    old.time = 5;
    f.presence.add(1, {21});
    f.run();
    const SideRace& r = f.race(1);
    EXPECT_EQ(r.flag, 1);
    EXPECT_EQ(r.point[1], 4.5f);
    EXPECT_EQ(r.tags[1], 9u);
    EXPECT_EQ(r.holds_primary, 0);
    EXPECT_EQ(r.holds_other, 1);
    EXPECT_EQ(r.lead_entity, kNoEntity);
    EXPECT_EQ(r.time, kNoTime);
}

void run_bad(int input) {
    RaceFixture f;
    f.run(input);
}

TEST(SideRaceDeath, EverySizeIsChecked) {
    for (int input = 0; input < 11; ++input) {
        SCOPED_TRACE(input);
        EXPECT_DEATH(run_bad(input), "");
    }
}

}  // namespace
