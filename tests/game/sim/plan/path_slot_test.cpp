/*
 * Runs path_slot_kernel on a parabolic ball flight and checks the 3184-byte record it writes.
 * PathSlotRun holds a full set of inputs that lets the kernel go all the way through, with 16 slot
 * definitions written into the tuning block. Tests change the inputs first and then call run(),
 * because the kernel gets pointers to those same blocks. The record that run() returns lies inside
 * the PathSlotRun, so it is valid only as long as that object lives.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "game/sim/plan/path_slot.h"
#include "tests/game/sim/plan/plan_fixture.h"

using namespace plan_test;

namespace {

// Zeroes the record before filling it, so both angles and the unset params are 0 and a test needs
// to set only the fields it is about. Forward and side are measured along the anchor's heading,
// height straight up.
SlotDef def(float forward, float side, float height, float reach) {
    SlotDef d;
    std::memset(&d, 0, sizeof d);
    d.code_a = 30, d.code_b = 31, d.code_c = 9;
    d.forward_offset = forward, d.side_offset = side, d.height = height, d.reach = reach;
    d.vector[0] = -1.0f;  // facing back along the incoming flight
    d.params[0] = 0.1f, d.params[3] = 0.4f;
    d.lead_seconds = 0.25f;
    d.align_limit = 90.0f;
    d.min_speed = 1.0f;
    return d;
}

// Slot i starts at byte 320 + 96 * i of the tuning block. Slot 15 starts at 1760 and ends at 1856,
// inside the block's 1920 bytes, so i must stay within 0 to 15.
void put(PlanInputs& w, int32_t i, const SlotDef& d) { std::memcpy(w.tuning.data + 320 + 96 * i, &d, sizeof d); }

struct PathSlotRun {
    PlanInputs w;
    Block out{3184};
    PathSlotRun() {
        // The flight's lowest sample is about -6 at 2.55 s, so a slot at height -50 with reach 0.5
        // is out of range throughout. This loop has to run first, since the next two lines replace
        // slots 0 and 1.
        for (int32_t i = 0; i < 16; ++i) put(w, i, def(0, 0, -50.0f, 0.5f));  // never within reach
        put(w, 0, def(0, 0, 6.0f, 0.5f));   // at the top of the flight above the anchor
        put(w, 1, def(2.0f, 1.0f, 0.0f, 0.5f));
    }
    Component3184* run() {
        ComponentRef in[kPathSlotInputs] = {w.set.ref(),    w.progress.ref(), w.side.ref(),    w.tuning.ref(), w.polygon.ref(),
                                            w.scale.ref(),  w.clock.ref(),    w.owner.ref(),   w.anchor.ref(), w.enable.ref(),
                                            w.track.ref(),  w.big11280.ref(), w.profile.ref(), w.keys.ref(),   w.c3184.ref()};
        // The kernel checks this size against the track, so it comes from the track's own
        // block_size and not from the size of the test's block.
        in[10].size = w.path()->block_size;
        ComponentRef o[1] = {out.ref()};
        EntityContext c = w.context();
        path_slot_kernel(1.0f / 60, &c, in, nullptr, o);
        return out.as<Component3184>();
    }
};

// A code of 75 stands for no tag and -1 for no time. run() hands over a zeroed output block, so
// finding these values shows that the kernel itself wrote the initial slots.
void expect_initial_slots(const Component3184* r) {
    EXPECT_EQ(r->slot_count, 16);
    for (const PathSlot& s : r->slots) {
        EXPECT_EQ(s.code_a, 75);
        EXPECT_EQ(s.code_b, 75);
        EXPECT_EQ(s.start_time, -1);
        EXPECT_EQ(s.aligned, 0);
    }
}

TEST(PathSlotKernel, SlotReachedAtTheTopOfTheFlight) {
    PathSlotRun k;
    const Component3184* r = k.run();
    EXPECT_EQ(r->owner_key, 0x1234);
    const PathSlot& s = r->slots[0];
    EXPECT_EQ(s.code_a, 30);
    EXPECT_EQ(s.code_c, 9);
    EXPECT_FLOAT_EQ(s.params[3], 0.4f);
    EXPECT_EQ(s.aligned, 1);
    // The ball covers 0.2 m along x per sample, so samples 98 to 102 all lie within the 0.5 reach.
    // Expecting 1000 pins the nearest sample, not the first one in reach.
    EXPECT_EQ(s.aligned_time, 1000);  // sample 100: x = 10, height 6
    EXPECT_EQ(s.sample_key, 1100);
    EXPECT_EQ(s.sampled, 1);
    EXPECT_EQ(s.start_time, 750);  // 0.25 s of lead
    EXPECT_NEAR(s.track_position[0], 10.0f, 1e-4f);
    EXPECT_NEAR(s.track_position[1], 6.0f, 1e-4f);
    EXPECT_NEAR(s.track_velocity[0], 20.0f, 1e-2f);
    EXPECT_NEAR(s.approach_dir[0], 1.0f, 1e-6f);
    EXPECT_NEAR(s.approach_point[0], 10.0f, 1e-4f);
    // Windows of the flight within heights 0.5 to 2: rising to 0.10 s, falling from 1.90 to 2.04 s.
    ASSERT_EQ(r->windows.count, 2);
    // The flight starts at height 1, already inside the band, so the first window opens at 0. It
    // closes at sample 10 (height 1.95), because sample 11 is at 2.04.
    EXPECT_EQ(r->windows.windows[0].from, 0);
    EXPECT_EQ(r->windows.windows[0].to, 100);
    EXPECT_EQ(r->windows.windows[1].from, 1900);
    EXPECT_EQ(r->windows.windows[1].to, 2040);
    EXPECT_EQ(r->closest_time, 1000);
    // A slot the flight never reaches keeps its initial values beside the copied ones.
    const PathSlot& far = r->slots[5];
    // The codes come from the tuning block even though the ball never gets near this slot; the
    // alignment fields are what stay initial.
    EXPECT_EQ(far.code_a, 30);
    EXPECT_EQ(far.aligned, 0);
    EXPECT_EQ(far.start_time, -1);
    EXPECT_EQ(far.track_position[0], 0.0f);
}

// With heading (hx, hz) and scale s, the expected x is 10 + s * (2 * hx + hz) and z is s * (2 * hz
// - hx). Heading (1, 0) at scale 1 gives 12 and -1.
TEST(PathSlotKernel, SlotPositionsFollowHeadingAndScale) {
    const struct {
        float heading[2];
        float scale;
        float x, y, z;
    } cases[] = {
        {{0, 1}, 1.0f, 11.0f, 0.0f, 2.0f},   // forward 2 along +z, side 1 towards +x
        {{1, 0}, 1.0f, 12.0f, 0.0f, -1.0f},  // forward 2 along +x, side 1 towards -z
        {{0, 1}, 2.0f, 12.0f, 0.0f, 4.0f},
        {{0, 1}, 0.0f, 10.0f, 0.0f, 0.0f},   // scale 0: the anchor point at height 0
    };
    for (const auto& c : cases) {
        PathSlotRun k;
        auto* a = k.w.anchor.as<float>();
        a[2] = c.heading[0], a[3] = c.heading[1];
        *k.w.scale.as<float>() = c.scale;
        const PathSlot& s = k.run()->slots[1];
        EXPECT_FLOAT_EQ(s.slot_position[0], c.x) << c.heading[0] << " " << c.scale;
        EXPECT_FLOAT_EQ(s.slot_position[1], c.y);
        EXPECT_FLOAT_EQ(s.slot_position[2], c.z);
    }
}

// The angles are chosen so that the order shows. Turning about x first would tip (0, 0, 1) onto
// the vertical axis, where the turns about y and by heading leave it, and slot_vector[1] would be
// 1 or -1 instead of 0. Slot 2 is out of reach, so its vector must be filled without an alignment.
TEST(PathSlotKernel, SlotVectorTurnsVerticalThenAcrossThenByHeading) {
    PathSlotRun k;
    SlotDef d = def(0, 0, -50.0f, 0.5f);
    d.vector[0] = 0, d.vector[2] = 1.0f;
    d.angle_y = 90.0f;  // (0, 0, 1) -> (1, 0, 0)
    d.angle_x = 90.0f;  // leaves (1, 0, 0)
    put(k.w, 2, d);
    auto* a = k.w.anchor.as<float>();
    a[2] = 1.0f, a[3] = 0.0f;  // heading +x: a quarter turn, (1, 0, 0) -> (0, 0, -1)
    const PathSlot& s = k.run()->slots[2];
    EXPECT_NEAR(s.slot_vector[0], 0.0f, 1e-6f);
    EXPECT_NEAR(s.slot_vector[1], 0.0f, 1e-6f);
    EXPECT_NEAR(s.slot_vector[2], -1.0f, 1e-6f);
}

TEST(PathSlotKernel, GatesLeaveTheInitialSlots) {
    // Each case spoils one input of a run that otherwise succeeds, so a failure points at one
    // gate. The first sets the side to 1, the same as the fixture's batting_side.
    const struct {
        const char* name;
        void (*change)(PlanInputs&);
    } cases[] = {
        {"batting side", [](PlanInputs& w) { w.side.data[0] = 1; }},
        {"out of play", [](PlanInputs& w) { w.owner.as<PlanOwnerRecord>()->state = 5; }},
        {"no owner key", [](PlanInputs& w) { w.owner.as<PlanOwnerRecord>()->owner_key = 0; }},
        {"no owner", [](PlanInputs& w) { w.owner.as<PlanOwnerRecord>()->owner = 0; }},
        {"disabled", [](PlanInputs& w) { w.enable.data[0] = 0; }},
        {"not in the set", [](PlanInputs& w) { w.set.as<EntitySet>()->clear(); }},
    };
    for (const auto& c : cases) {
        PathSlotRun k;
        c.change(k.w);
        const Component3184* r = k.run();
        SCOPED_TRACE(c.name);
        EXPECT_EQ(r->owner_key, 0);
        EXPECT_EQ(r->windows.count, 0);
        EXPECT_EQ(r->windows.capacity, 3);
        EXPECT_EQ(r->closest_time, 0);
        expect_initial_slots(r);
    }
}

// The owner key is written, so the gates passed, but a limit of 400 before now = 500 ends the work
// there. The slots keep code 75, unlike an unreached slot in a full run, which gets its codes from
// tuning.
TEST(PathSlotKernel, LimitBeforeTheStartLeavesSlotsAndTimes) {
    PathSlotRun k;
    k.w.clock.as<PlanClock>()->now = 500;
    k.w.keys.as<PathKeyRecord>()->time_limit = 400;
    const Component3184* r = k.run();
    EXPECT_EQ(r->owner_key, 0x1234);
    EXPECT_EQ(r->windows.count, 0);
    EXPECT_EQ(r->closest_time, 0);
    expect_initial_slots(r);
}

TEST(PathSlotKernel, InputOneByteOffIsFatalBeforeAnyWrite) {
    FatalThrows guard;
    // Index kPathSlotInputs, one past the last input, stands for the output. Inputs are made one
    // byte too large and the output one byte too small, with a fresh run each time so that a
    // single size is wrong.
    for (int32_t i = 0; i <= kPathSlotInputs; ++i) {
        PathSlotRun k;
        // The fill marks the output, so an early write at either end would show after the throw.
        std::memset(k.out.data, 0xab, 3184);
        ComponentRef in[kPathSlotInputs] = {k.w.set.ref(),   k.w.progress.ref(), k.w.side.ref(),   k.w.tuning.ref(),
                                            k.w.polygon.ref(), k.w.scale.ref(),  k.w.clock.ref(),  k.w.owner.ref(),
                                            k.w.anchor.ref(), k.w.enable.ref(),  k.w.track.ref(),  k.w.big11280.ref(),
                                            k.w.profile.ref(), k.w.keys.ref(),   k.w.c3184.ref()};
        in[10].size = k.w.path()->block_size;
        ComponentRef o[1] = {k.out.ref()};
        if (i < kPathSlotInputs)
            in[i].size += 1;
        else
            o[0].size -= 1;
        EntityContext c = k.w.context();
        EXPECT_THROW(path_slot_kernel(0, &c, in, nullptr, o), std::runtime_error) << i;
        EXPECT_EQ(k.out.data[0], 0xab) << i;
        EXPECT_EQ(k.out.data[3183], 0xab) << i;
    }
}

}  // namespace
