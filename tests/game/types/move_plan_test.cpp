// Move plans and the bit helpers.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "game/types/move_plan.h"

namespace {

// Drives the static operations of MovePlan and the small bit helpers on plain local values. A plan
// is set up by init, edited field by field and then handed to is_pending, copy, copy_construct or
// equals. An optional part is a value paired with a has_ byte, and the copy and equality tests
// turn on what happens to a value whose byte is 0.
TEST(MovePlan, DefaultsAndPending) {
    MovePlan p;
    // Filling the storage first means a default checked below must have been written by init, not
    // left over from a zeroed stack.
    std::memset(static_cast<void*>(&p), 0x5a, sizeof p);
    MovePlan::init(&p);
    EXPECT_FALSE(MovePlan::is_pending(&p, 0));
    // The defaults by byte position, as stored in world frames.
    const auto* b = reinterpret_cast<const uint8_t*>(&p);
    int64_t w;
    float f;
    std::memcpy(&w, b + 0, 8);
    EXPECT_EQ(w, -1);
    std::memcpy(&f, b + 16, 4);
    EXPECT_EQ(f, 1.0f);
    std::memcpy(&w, b + 48, 8);
    EXPECT_EQ(w, -1);
    std::memcpy(&w, b + 56, 8);
    EXPECT_EQ(w, -1);
    std::memcpy(&f, b + 96, 4);
    EXPECT_EQ(f, std::numeric_limits<float>::max());
    std::memcpy(&f, b + 104, 4);
    EXPECT_EQ(f, 24.0f);
    std::memcpy(&w, b + 112, 8);
    EXPECT_EQ(w, -1);
    int32_t k;
    std::memcpy(&k, b + 144, 4);
    EXPECT_EQ(k, 1);
    // The OR is 0 only if all three bytes are 0, so one check covers them.
    EXPECT_EQ(b[32] | b[44] | b[152], 0);
    p.time = 100;
    const struct {
        int64_t t;
        bool pending;
    } cases[] = {{99, true}, {100, true}, {101, false}};
    for (const auto& c : cases) EXPECT_EQ(MovePlan::is_pending(&p, c.t), c.pending) << c.t;
    // A negative score rules the plan out even though its time, 100, is still ahead of tick 0.
    p.score = -1;
    EXPECT_FALSE(MovePlan::is_pending(&p, 0));
}

TEST(MovePlan, CopiesTakeOptionalPartsOnlyWhenPresent) {
    MovePlan s, d, c;
    MovePlan::init(&s);
    MovePlan::init(&d);
    d.approach_point[0] = 11.0f, d.has_approach_point = 1;
    d.extra = 22.0f, d.has_extra = 1;
    s.approach_dir[1] = 33.0f, s.has_approach_dir = 1;
    s.approach_point[0] = 99.0f;  // absent: not copied
    s.time = 500;
    MovePlan::copy(&d, &s);
    EXPECT_EQ(d.time, 500);
    EXPECT_EQ(d.approach_point[0], 11.0f);  // value kept, presence cleared
    EXPECT_EQ(d.has_approach_point, 0);
    EXPECT_EQ(d.extra, 22.0f);
    EXPECT_EQ(d.has_extra, 0);
    EXPECT_EQ(d.approach_dir[1], 33.0f);
    EXPECT_EQ(d.has_approach_dir, 1);
    // copy_construct gets storage with no valid old value, so it has nothing to keep: where copy
    // leaves 11.0 in an absent part, this one must write 0.
    std::memset(static_cast<void*>(&c), 0x7f, sizeof c);
    MovePlan::copy_construct(&c, &s);
    EXPECT_EQ(c.approach_point[0], 0.0f);  // absent parts come out cleared
    EXPECT_EQ(c.extra, 0.0f);
    EXPECT_EQ(c.approach_dir[1], 33.0f);
}

TEST(MovePlan, EqualityComparesTimeTagsKindAndExtra) {
    const struct {
        const char* name;
        void (*change)(MovePlan*);
        bool equal;
    } cases[] = {
        {"fresh", [](MovePlan*) {}, true},
        {"ground point ignored", [](MovePlan* p) { p->ground_point[0] = 3.0f; }, true},
        {"absent extras with other values", [](MovePlan* p) { p->extra = 2.0f; }, true},
        {"time", [](MovePlan* p) { p->time = 10; }, false},
        {"tags", [](MovePlan* p) { p->tags.words[1] = 4; }, false},
        {"kind", [](MovePlan* p) { p->kind = 2; }, false},
        {"extra on one side", [](MovePlan* p) { p->has_extra = 1; }, false},
    };
    for (const auto& c : cases) {
        MovePlan a, b;
        MovePlan::init(&a), MovePlan::init(&b);
        c.change(&b);
        EXPECT_EQ(MovePlan::equals(a, b), c.equal) << c.name;
    }
    MovePlan a, b;
    MovePlan::init(&a), MovePlan::init(&b);
    // Only with both bytes set does the value of extra take part in the comparison.
    a.has_extra = b.has_extra = 1;
    a.extra = b.extra = 0.5f;
    EXPECT_TRUE(MovePlan::equals(a, b));
    b.extra = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(MovePlan::equals(a, b));  // neither less nor greater
}

TEST(BitHelpers, MaskAndByteBits) {
    Mask128 m{{0, 0}};
    // Bit 64 is bit 0 of the second word (64 / 64 = 1, remainder 0).
    mask128_set_bit(&m, 64);
    EXPECT_EQ(m.words[0], 0u);
    EXPECT_EQ(m.words[1], 1u);
    mask128_set_bit(&m, 3);
    EXPECT_EQ(m.words[0], 8u);
    // Numbers outside 0 to 127 are ignored; 128 is the first one too large.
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
