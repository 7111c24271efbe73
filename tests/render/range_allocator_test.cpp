// The shared range allocator (first fit, merging on release, fatal on unknown ranges), models that
// give their range back on release, and bump allocation that grows its arena and retries.
#include "render/range_allocator.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "render/render_device.h"
#include "render/skinned_model.h"
#include "script/binding/arena.h"

namespace {

// Free ranges as {offset from the base, size}, in list order.
std::vector<std::pair<uint32_t, uint32_t>> free_ranges(const RangeAllocator& a) {
    std::vector<std::pair<uint32_t, uint32_t>> out;
    for (const RangeNode* n = a.free_list(); n; n = n->next) out.emplace_back(n->start - 0xa5500000u, n->size);
    return out;
}
using Ranges = std::vector<std::pair<uint32_t, uint32_t>>;

TEST(RangeAllocator, FirstFitAndMergesWithBothNeighbours) {
    RangeAllocator a(1000);
    uint32_t r[4];
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(a.allocate(100, &r[i]));
    EXPECT_EQ(r[0], 0u);
    EXPECT_EQ(r[3], 300u);
    EXPECT_EQ(a.used_bytes(), 400u);
    EXPECT_EQ(free_ranges(a), (Ranges{{400, 600}}));

    a.release(r[1] + 40, 100);  // an offset inside the range finds it
    EXPECT_EQ(free_ranges(a), (Ranges{{100, 100}, {400, 600}}));
    a.release(r[3], 100);  // touches the range after it: that one's start moves down
    EXPECT_EQ(free_ranges(a), (Ranges{{100, 100}, {300, 700}}));
    a.release(r[2], 100);  // joins the one before, then that one with the next
    EXPECT_EQ(free_ranges(a), (Ranges{{100, 900}}));
    EXPECT_EQ(a.used_bytes(), 100u);

    uint32_t big = 0;
    EXPECT_FALSE(a.allocate(901, &big));
    EXPECT_TRUE(a.allocate(50, &big));
    EXPECT_EQ(big, 100u);  // the first free range that holds it
    a.release(r[0], 100);  // touches the free range after it
    EXPECT_EQ(free_ranges(a), (Ranges{{0, 100}, {150, 850}}));
    uint32_t none = 0;
    EXPECT_FALSE(a.allocate(0, &none));
}

TEST(RangeAllocator, RangeNobodyHoldsIsFatal) {
    EXPECT_DEATH(
        {
            RangeAllocator a(100);
            uint32_t r = 0;
            a.allocate(10, &r);
            a.release(50, 10);
        },
        "");
}

TEST(RangeAllocator, ModelsGiveTheirRangeBackOnce) {
    RangeAllocator a(256);
    g_render_system.model_ranges = &a;
    SkinnedModel* m = SkinnedModel::create(0, nullptr);
    ASSERT_TRUE(a.allocate(64, &m->range_offset));
    m->range_size = 64;
    m->release(nullptr);
    EXPECT_EQ(a.used_bytes(), 0u);
    EXPECT_EQ(free_ranges(a), (Ranges{{0, 256}}));
    m->release(nullptr);  // nothing held any more
    SkinnedModel::destroy(m);

    // Without a range the allocator is not consulted at all.
    g_render_system.model_ranges = nullptr;
    SkinnedModel* plain = SkinnedModel::create(0, nullptr);
    plain->release(nullptr);
    SkinnedModel::destroy(plain);
}

TEST(ArenaAllocRetry, BumpsThenGrowsAndRetries) {
    alignas(16) unsigned char memory[64];
    Arena region;
    region.init(memory, sizeof(memory));
    ArenaScope scope{};
    scope.begin(&region, 0);
    EXPECT_EQ(arena_alloc_retry(&scope, 0), nullptr);
    auto* a = static_cast<unsigned char*>(arena_alloc_retry(&scope, 40));
    EXPECT_EQ(a, memory);
    EXPECT_EQ(region.cursor, memory + 40);
    EXPECT_EQ(region.high_water, memory + 40);
    auto* b = static_cast<unsigned char*>(arena_alloc_retry(&scope, 30));  // 24 left: a new chunk
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(b < memory || b >= memory + sizeof(memory));
    ASSERT_NE(scope.current, &region);
    EXPECT_GE(scope.current->end - scope.current->start, 31);
    EXPECT_EQ(scope.current->cursor, b + 30);
    scope.end();
}

}  // namespace
