/*
 * Tests the state object cache on its own, then through the blend and sampler lookups of the
 * render device. The cache gives out entry indices from 0 in the order keys are reserved. The
 * device returns that index plus 1 as its id, which leaves 0 to mean failure, so tests subtract 1
 * from an id to reach the entry's value. Device tests must call make before they touch device_.
 */
#include <atomic>
#include <thread>

#include "render/state_object_cache.h"
#include "render_test_support.h"

namespace gpu = host::gpu;
using gpu::GpuControl;
using gpu::GpuDeviceOp;

// The last two arguments of init are the bucket count and the capacity, so this cache takes three
// keys over four buckets. True means the call reserved a new entry. False means either that the
// key was found, with its index set, or that the cache is full, with index -1, so callers must
// look at the index too.
TEST(StateObjectCache, FindsReservedKeysAndReportsFull) {
    StateObjectCache c;
    ASSERT_TRUE(c.init(8, 8, 4, 3));
    uint64_t keys[] = {1, 2, 3, 4};
    int32_t index;
    EXPECT_TRUE(c.find_or_reserve(&keys[0], &index));
    EXPECT_EQ(index, 0);
    EXPECT_TRUE(c.find_or_reserve(&keys[1], &index));
    EXPECT_EQ(index, 1);
    EXPECT_FALSE(c.find_or_reserve(&keys[0], &index));
    EXPECT_EQ(index, 0);
    EXPECT_TRUE(c.find_or_reserve(&keys[2], &index));
    EXPECT_EQ(index, 2);
    EXPECT_FALSE(c.find_or_reserve(&keys[3], &index));
    EXPECT_EQ(index, -1);
    // Being full only stops new keys: those already held are still found at their old indices, and
    // the refused key took no entry.
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(c.find_or_reserve(&keys[i], &index));
        EXPECT_EQ(index, i);
    }
    int visited = 0;
    c.for_each_entry([&](int32_t) { ++visited; });
    EXPECT_EQ(visited, 3);
    c.free_storage();
}

// Sixteen keys fill the capacity exactly, and every lookup has to tell its key from others in the
// same chain.
TEST(StateObjectCache, ChainsOfOneBucketStayReachable) {
    StateObjectCache c;
    ASSERT_TRUE(c.init(4, 4, 1, 16));  // one bucket: every key shares the chain
    int32_t index;
    for (uint32_t k = 0; k < 16; ++k) EXPECT_TRUE(c.find_or_reserve(&k, &index));
    for (uint32_t k = 0; k < 16; ++k) {
        EXPECT_FALSE(c.find_or_reserve(&k, &index));
        EXPECT_EQ(index, static_cast<int32_t>(k));
    }
    c.free_storage();
}

// Four threads insert the same 256 keys. If two of them both reserved one key, the total would
// pass 256, and the capacity of 512 leaves room for that to show. Each thread writes only its own
// row of seen, so just the counter has to be atomic, and the rows are compared after the joins.
TEST(StateObjectCache, ConcurrentWritersReserveEachKeyOnce) {
    StateObjectCache c;
    ASSERT_TRUE(c.init(4, 4, 8, 512));
    std::atomic<int> reserved{0};
    std::vector<std::thread> threads;
    std::vector<std::vector<int32_t>> seen(4, std::vector<int32_t>(256));
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (uint32_t k = 0; k < 256; ++k) {
                int32_t index;
                if (c.find_or_reserve(&k, &index)) reserved++;
                seen[t][k] = index;
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(reserved.load(), 256);
    for (int t = 1; t < 4; ++t) EXPECT_EQ(seen[t], seen[0]);
    c.free_storage();
}

TEST_F(RenderDeviceTest, TwoThreadsAskingForOneBlendStateCreateOneObject) {
    ASSERT_NE(make(default_settings()), nullptr);
    // Taken after make, so blend states created during device setup do not count.
    const uint64_t before = GpuControl::call_count(GpuDeviceOp::kCreateBlendState);
    BlendDesc d;
    d.blend_enable = 1;
    d.src_color = 4;  // SRC_ALPHA
    d.dst_color = 5;  // INV_SRC_ALPHA
    for (int round = 0; round < 20; ++round) {
        d.blend_factor[0] = static_cast<float>(round);
        d.src_color = 11;  // the constant factor, so each round is a new key
        // Both threads spin until go is set, so that their requests for the new key overlap as
        // closely as possible.
        std::atomic<bool> go{false};
        uint32_t ids[2];
        std::thread a([&] { while (!go) {} ids[0] = device_->get_blend_state(d); });
        std::thread b([&] { while (!go) {} ids[1] = device_->get_blend_state(d); });
        go = true;
        a.join();
        b.join();
        EXPECT_EQ(ids[0], ids[1]);
        EXPECT_NE(ids[0], 0u);
    }
    // Twenty keys that differ only in the blend factor share one device object.
    EXPECT_EQ(GpuControl::call_count(GpuDeviceOp::kCreateBlendState), before + 1);
}

TEST_F(RenderDeviceTest, BlendDescriptionsBecomeDeviceDescriptions) {
    ASSERT_NE(make(default_settings()), nullptr);
    BlendDesc opaque;  // the default: blending off, every channel written
    uint32_t id = device_->get_blend_state(opaque);
    EXPECT_EQ(id, 1u);  // the default state's
    const BlendKeyValue& v = device_->blend_keys.value<BlendKeyValue>(0);
    gpu::BlendDesc g;
    v.state->get_desc(&g);
    EXPECT_EQ(g.render_target[0].render_target_write_mask, 15);
    EXPECT_EQ(g.render_target[0].src_blend, 0u);  // only the write mask is kept
    EXPECT_EQ(v.sample_mask, 0xFFFFFFFFu);

    // Dropping alpha takes bit 8 out of the full mask 15 and leaves 7. Blending is still off, but
    // unlike the default description this one has its factors filled in as one and zero.
    BlendDesc masked;
    masked.write_alpha = 0;
    const BlendKeyValue& m = device_->blend_keys.value<BlendKeyValue>(static_cast<int32_t>(device_->get_blend_state(masked)) - 1);
    m.state->get_desc(&g);
    EXPECT_EQ(g.render_target[0].render_target_write_mask, 7);
    EXPECT_EQ(g.render_target[0].src_blend, gpu::kBlendOne);
    EXPECT_EQ(g.render_target[0].dest_blend, gpu::kBlendZero);
    EXPECT_EQ(g.render_target[0].src_blend_alpha, gpu::kBlendOne);

    BlendDesc additive;
    additive.blend_enable = 1;
    additive.src_color = 2;  // SRC_COLOR: its alpha counterpart is SRC_ALPHA
    additive.dst_color = 1;
    additive.color_op = 0;
    additive.blend_factor[0] = 0.5f;  // not copied: no constant factor is used
    // The sample mask and blend factor are read from the cache entry, beside the state object, not
    // from the device description.
    additive.sample_mask = 0x3;
    const BlendKeyValue& a = device_->blend_keys.value<BlendKeyValue>(static_cast<int32_t>(device_->get_blend_state(additive)) - 1);
    a.state->get_desc(&g);
    EXPECT_EQ(g.render_target[0].blend_enable, 1);
    EXPECT_EQ(g.render_target[0].src_blend, gpu::kBlendSrcColor);
    EXPECT_EQ(g.render_target[0].src_blend_alpha, gpu::kBlendSrcAlpha);
    EXPECT_EQ(g.render_target[0].blend_op_alpha, gpu::kBlendOpAdd);
    EXPECT_EQ(a.blend_factor[0], 0.0f);
    EXPECT_EQ(a.sample_mask, 0x3u);
}

// Each bias is a new key, so ids run from 1 to 128 and the next new key gets 0. Bias 3 was the
// fourth one reserved, so it still returns id 4 from the full cache.
TEST_F(RenderDeviceTest, SamplerCacheHolds128Descriptions) {
    ASSERT_NE(make(default_settings()), nullptr);
    SamplerDesc s{};
    s.min_filter = s.mag_filter = 2;
    s.mip_filter = 2;
    uint32_t last = 0;
    for (int i = 0; i < 128; ++i) {
        s.mip_lod_bias = static_cast<float>(i);
        last = device_->get_sampler_state(s);
        EXPECT_EQ(last, static_cast<uint32_t>(i + 1));
    }
    s.mip_lod_bias = 500.0f;
    EXPECT_EQ(device_->get_sampler_state(s), 0u);
    s.mip_lod_bias = 3.0f;
    EXPECT_EQ(device_->get_sampler_state(s), 4u);
}

TEST_F(RenderDeviceTest, SamplerDescriptionsBecomeDeviceDescriptions) {
    ASSERT_NE(make(default_settings()), nullptr);
    // The expected filter is a sum of bits: 0x10 for linear min, 0x04 for linear mag, 0x01 for
    // linear mip and 0x80 for a comparison, so {2, 2, 1, 4} gives 0x94. A 3 in min or mag gives
    // 0x55 whatever the mip filter, and min 0 gives 0x00 even with mag 2.
    struct Case {
        int32_t min, mag, mip, comparison;
        // Passed on as a float, with two exceptions: 255 means no upper limit, and a mip filter of
        // 0 forces the limit to 0, as in the first case, where 8 becomes 0.
        uint8_t max_lod;
        uint32_t filter;
        float max_lod_out;
    } cases[] = {
        {1, 1, 0, 0, 8, 0x00, 0.0f},   {2, 2, 2, 0, 255, 0x15, gpu::kFloat32Max}, {2, 1, 1, 0, 254, 0x10, 254.0f},
        {1, 2, 2, 0, 3, 0x05, 3.0f},   {3, 1, 2, 0, 1, 0x55, 1.0f},               {1, 3, 1, 0, 1, 0x55, 1.0f},
        {0, 2, 1, 0, 1, 0x00, 1.0f},   {2, 2, 1, 4, 1, 0x94, 1.0f},
    };
    for (const Case& c : cases) {
        SamplerDesc s{};
        s.min_filter = c.min;
        s.mag_filter = c.mag;
        s.mip_filter = c.mip;
        s.comparison = c.comparison;
        s.max_lod = c.max_lod;
        s.max_anisotropy = 16;
        s.address_u = 3;  // border
        s.border_color[1] = 0.5f;
        uint32_t id = device_->get_sampler_state(s);
        ASSERT_NE(id, 0u);
        gpu::SamplerDesc d;
        device_->samplers.value<SamplerValue>(static_cast<int32_t>(id) - 1).state->get_desc(&d);
        EXPECT_EQ(d.filter, c.filter) << c.min << c.mag << c.mip;
        EXPECT_EQ(d.max_lod, c.max_lod_out) << c.min << c.mag << c.mip;
        EXPECT_EQ(d.address_u, gpu::kAddressBorder);
        EXPECT_EQ(d.border_color[1], 0.5f);
    }
    // The global caps what a description asks for: 16 is requested and 4 reaches the device.
    g_max_anisotropy = 4;
    SamplerDesc s{};
    s.min_filter = 3;
    s.max_anisotropy = 16;
    gpu::SamplerDesc d;
    device_->samplers.value<SamplerValue>(static_cast<int32_t>(device_->get_sampler_state(s)) - 1).state->get_desc(&d);
    EXPECT_EQ(d.max_anisotropy, 4u);
    // Put back to 0 because the global outlives this test and would cap samplers made by later
    // ones.
    g_max_anisotropy = 0;
}
