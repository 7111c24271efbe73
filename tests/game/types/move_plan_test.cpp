// Move plans, the sixteen-slot record and the bit helpers.
#include <gtest/gtest.h>

#include <memory>

#include "game/types/move_plan.h"

namespace {

TEST(MovePlan, PendingUntilItsTimeHasPassed) {
    MovePlan p;
    MovePlan::init(&p);
    EXPECT_FALSE(MovePlan::is_pending(&p, 0));
    EXPECT_EQ(p.scale, 1.0f);
    EXPECT_EQ(p.span, 24.0f);
    EXPECT_EQ(p.steps, 1);
    p.time = 100;
    const struct {
        int64_t t;
        bool pending;
    } cases[] = {{99, true}, {100, true}, {101, false}};
    for (const auto& c : cases) EXPECT_EQ(MovePlan::is_pending(&p, c.t), c.pending) << c.t;
    p.state = -1;
    EXPECT_FALSE(MovePlan::is_pending(&p, 0));
}

TEST(MovePlan, CopyKeepsAbsentOptionalValues) {
    MovePlan s, d;
    MovePlan::init(&s);
    MovePlan::init(&d);
    d.first = {11, 1};
    d.extra = {22, 1};
    s.second = {33, 1};
    s.time = 500;
    MovePlan::copy(&d, &s);
    EXPECT_EQ(d.time, 500);
    EXPECT_EQ(d.first.value, 11u);  // untouched
    EXPECT_EQ(d.first.present, 0);  // but cleared
    EXPECT_EQ(d.extra.value, 22u);
    EXPECT_EQ(d.extra.present, 0);
    EXPECT_EQ(d.second.value, 33u);
    EXPECT_EQ(d.second.present, 1);
}

TEST(SlotArray16, SixteenDefaultSlots) {
    auto r = std::make_unique<SlotArray16>();
    SlotArray16::construct(r.get());
    EXPECT_EQ(r->slots.count, 16);
    EXPECT_EQ(r->slots.capacity, 16);
    EXPECT_EQ(r->mode, 3);
    for (const SlotEntry& e : r->slots.items) {
        EXPECT_EQ(e.low, 75);
        EXPECT_EQ(e.high, 75);
        EXPECT_EQ(e.time, -1);
        EXPECT_EQ(e.lead[63], 0);
    }
}

TEST(BitHelpers, MaskAndByteBits) {
    Mask128 m{{0, 0}};
    mask128_set_bit(&m, 64);
    EXPECT_EQ(m.words[0], 0u);
    EXPECT_EQ(m.words[1], 1u);
    mask128_set_bit(&m, 3);
    EXPECT_EQ(m.words[0], 8u);
    for (int n : {-1, 128, 1000}) mask128_set_bit(&m, n);
    EXPECT_EQ(m.words[0], 8u);
    EXPECT_EQ(m.words[1], 1u);
    uint8_t b = 0;
    byte_bit_set(&b, 7);
    EXPECT_EQ(b, 0x80);
    EXPECT_TRUE(byte_bit_test(&b, 7));
    EXPECT_FALSE(byte_bit_test(&b, 6));
    void* ptrs[2] = {&b, &m};
    EXPECT_EQ(ptr_array_get(ptrs, 1), &m);
}

}  // namespace
