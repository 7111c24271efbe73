// Block compression on the headless device: a test library holds the program (one compute shader
// per pass variant), the jobs' dispatches, bound programs, output views and level copies are read
// from the device's call log.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "render/texture_resource.h"
#include "tests/render/execution_fixture.h"
#include "tests/support/script_fixture.h"
#include "ui/controls/texture_compressor.h"
#include "ui/widgets/ui_timer.h"

namespace {

using gpu::GpuCall;
using gpu::GpuCallOp;
using gpu::GpuControl;

// The highest parameter offset in the layout below is 20, so the last four-byte constant ends at
// 24; 32 rounds that up to a multiple of 16.
constexpr uint32_t kConstantsSize = 32;

// One number runs through the whole library: shader v, compute program v and pass v belong to
// variant v. The tests depend on this, because shader_of_variant turns a variant number straight
// into the shader that a dispatch should have bound.
ShaderLibraryWriter compress_library() {
    ShaderLibraryWriter w;
    for (uint8_t v = 0; v < kTextureCompressVariants; ++v) {
        w.add_shader(kLibraryCompute, {'c', 's', static_cast<uint8_t>('0' + v)});
        ComputeProgram cp{};
        cp.shader = v;
        cp.uav_mask = 1;
        cp.uav_bases = 0;
        cp.uav_counts = 0;  // one view
        cp.constant_buffer_mask = 1;
        cp.resource_set_mask = 1;
        cp.shader_resource_mask = 1;
        w.add_compute_program(cp);
    }
    const uint32_t cb = w.add_constant_buffer(0x85, std::vector<uint8_t>(kConstantsSize, 0xEE));
    ShaderLibraryWriter::Technique t;
    t.name = kTextureCompressProgram;
    for (int32_t v = 0; v < static_cast<int32_t>(kTextureCompressVariants); ++v) t.passes.push_back({{0, v}});
    // Parameter names differ in case from the ones the compressor asks for.
    t.layouts = {{kTextureCompressConstants, 0, cb, {{"Block_Count", 0}, {"BLOCK_OFFSET", 8}, {"Mip_Count", 16}, {"mip_level", 20}}}};
    t.groups = {{kTextureCompressSource, 0, {{kTextureCompressSource, 0}}}};
    w.add_technique(t, true);
    return w;
}

class TextureCompressorTest : public ExecutionTest {
protected:
    // The library has to be loaded before a test calls init, which finds its program through
    // g_render_system.shader_library; lib_ is that same library, kept for looking up shaders.
    void SetUp() override {
        ExecutionTest::SetUp();
        ASSERT_GE(load_library(compress_library()), 0);
        lib_ = static_cast<const ShaderLibrary*>(g_render_system.shader_library);
    }
    // The compressor and the textures go first because they belong to the device that the base
    // class tears down. Textures are listed in made_ by make alone, so a test that sets up a job
    // without running it must destroy the job's textures itself.
    void TearDown() override {
        compressor_.release();
        for (TextureHandle h : made_) device_->destroy_texture(h);
        ExecutionTest::TearDown();
    }
    TextureHandle make(uint32_t w, uint32_t h, PixelFormat format, uint32_t mips = 0) {
        const TextureHandle t = device_->create_texture(test_name("t"), kTextureShaderResource | kTextureMipChain, w, h, 1,
                                                        mips, format, nullptr, kNoTexture, nullptr);
        made_.push_back(t);
        return t;
    }
    std::vector<GpuCall> calls(GpuCallOp op) {
        std::vector<GpuCall> out;
        for (const GpuCall& c : GpuControl::calls(immediate()))
            if (c.op == op) out.push_back(c);
        return out;
    }
    // The result points at the device's snapshots instead of copying them, so it must be used
    // before the log is cleared.
    std::vector<const gpu::PipelineSnapshot*> dispatches() {
        std::vector<const gpu::PipelineSnapshot*> out;
        for (const gpu::PipelineSnapshot& s : GpuControl::snapshots(immediate()))
            if (s.op == GpuCallOp::kDispatch) out.push_back(&s);
        return out;
    }
    // Reads four bytes of the CPU copy at a layout offset. A two-part parameter takes two reads:
    // the block count's x is at 0 and its y at 4.
    uint32_t constant(uint32_t offset) {
        uint32_t v;
        std::memcpy(&v, compressor_.constants.data + offset, 4);
        return v;
    }
    const void* shader_of_variant(uint32_t v) { return lib_->stage_shader(kLibraryCompute, v); }
    // The handle must still be live, since the lookup result is dereferenced unchecked.
    const void* resource_of(TextureHandle h) { return device_->texture(h)->resource; }

    const ShaderLibrary* lib_ = nullptr;
    TextureCompressor compressor_;
    std::vector<TextureHandle> made_;
};

TEST_F(TextureCompressorTest, InitFindsParametersByNameWithoutCaseAndOnePassStatePerVariant) {
    ASSERT_TRUE(compressor_.init(device_));
    EXPECT_EQ(compressor_.p_block_count, 0);
    EXPECT_EQ(compressor_.p_block_offset, 8);
    EXPECT_EQ(compressor_.p_mip_count, 16);
    EXPECT_EQ(compressor_.p_mip_level, 20);
    EXPECT_EQ(compressor_.constants.size, kConstantsSize);
    ASSERT_NE(compressor_.sources.set, kNoResourceSet);
    const ResourceSetRecord* outputs = device_->resource_set(compressor_.outputs);
    ASSERT_NE(outputs, nullptr);
    EXPECT_EQ(outputs->count, 2u);
    for (const DispatchState& s : compressor_.states) EXPECT_NE(s.key, 0u);
    EXPECT_EQ(compressor_.program_key, compressor_.states[0].key);
    EXPECT_NE(compressor_.states[0].key, compressor_.states[1].key);

    // Without the program in the library nothing is set up.
    g_render_system.shader_library = nullptr;
    TextureCompressor none;
    EXPECT_FALSE(none.init(device_));
    EXPECT_FALSE(none.ready());
}

TEST_F(TextureCompressorTest, JobMakesAnUnorderedAccessIntermediateOfBlocksWithOneAliasPerLevel) {
    const TextureHandle src = make(1024, 512, 3);
    TextureCompressJob job;
    ASSERT_TRUE(job.init(device_->texture_info(src), 42, device_));
    // Levels are counted in source texels, 1024 down to 1, which gives 11, two more than the
    // intermediate can have.
    EXPECT_EQ(job.level_count, 11u);
    const TextureInfo inter = device_->texture_info(job.intermediate);
    // A block covers 4 x 4 texels and the intermediate has one texel per block: 1024 / 4 = 256
    // wide and 512 / 4 = 128 high.
    EXPECT_EQ(inter.width, 256u);
    EXPECT_EQ(inter.height, 128u);
    EXPECT_EQ(inter.format, 48u);
    EXPECT_EQ(inter.flags & 0x10040u, 0x10040u);
    EXPECT_EQ(job.alias_count, inter.mips);
    EXPECT_EQ(job.alias_count, 9u);  // 256 x 128 down to 1 x 1
    for (uint32_t i = 0; i < job.alias_count; ++i) {
        const TextureEntry* a = device_->texture(job.aliases[i]);
        ASSERT_NE(a, nullptr) << i;
        EXPECT_EQ(a->first_mip, i);
        EXPECT_EQ(a->mips, 1u);
    }
    for (uint32_t i = job.alias_count; i < kTextureCompressMaxAliases; ++i) EXPECT_EQ(job.aliases[i].value, 0);
    // This job never runs, so nothing has released its textures; the aliases, which refer to the
    // intermediate's levels, go before it.
    for (uint32_t i = 0; i < job.alias_count; ++i) device_->destroy_texture(job.aliases[i]);
    device_->destroy_texture(job.intermediate);

    // Formats outside the ten make nothing; running such a job dispatches nothing.
    ASSERT_TRUE(compressor_.init(device_));
    for (int32_t f : {0, 3, 46, 95}) {
        TextureCompressJob bad;
        EXPECT_FALSE(bad.init(device_->texture_info(src), f, device_)) << f;
        EXPECT_EQ(bad.intermediate.value, 0) << f;
        TextureResource s, d;
        s.texture = src;
        GpuControl::clear_log(immediate());
        EXPECT_FALSE(compressor_.run(bad, &d, &s, ctx())) << f;
        EXPECT_TRUE(calls(GpuCallOp::kDispatch).empty()) << f;
    }
}

TEST_F(TextureCompressorTest, WideTextureRecordsTwoLevelZeroStripsThenOneDispatchPerLevelAndCopiesEveryLevel) {
    ASSERT_TRUE(compressor_.init(device_));
    const TextureHandle src = make(4096, 2048, 3);
    const TextureHandle dst = make(4096, 2048, 38);
    TextureCompressJob job;
    ASSERT_TRUE(job.init(device_->texture_info(src), 38, device_));
    ASSERT_EQ(job.level_count, 13u);
    ASSERT_EQ(job.alias_count, 11u);  // 1024 x 512 blocks: 11 levels
    // The handle, the resource and the views are saved now because run zeroes the job's handles,
    // and the comparisons below need them afterwards.
    const TextureHandle intermediate = job.intermediate;
    const void* inter_resource = resource_of(intermediate);
    std::vector<const void*> alias_views;
    for (uint32_t i = 0; i < job.alias_count; ++i) {
        alias_views.push_back(device_->texture(job.aliases[i])->unordered_view);
        ASSERT_NE(alias_views.back(), nullptr) << i;
    }
    // If two variants shared a shader, or variant 3 had none, the shader check on the dispatches
    // would prove little.
    ASSERT_NE(shader_of_variant(3), nullptr);
    ASSERT_NE(shader_of_variant(3), shader_of_variant(2));
    TextureResource s, d;
    s.texture = src;
    d.texture = dst;
    GpuControl::clear_log(immediate());
    EXPECT_TRUE(compressor_.run(job, &d, &s, ctx()));

    const std::vector<GpuCall> groups = calls(GpuCallOp::kDispatch);
    ASSERT_EQ(groups.size(), 14u);  // level 0 in two strips, twelve more levels
    // Level 0 is 1024 x 512 blocks, split across its width into two strips of 512 x 512. The group
    // counts equal the block counts, so this variant handles one block per group.
    for (int i : {0, 1}) {
        EXPECT_EQ(groups[i].args[0], 512u) << i;
        EXPECT_EQ(groups[i].args[1], 512u) << i;
        EXPECT_EQ(groups[i].args[2], 1u) << i;
    }
    EXPECT_EQ(groups[2].args[0], 512u);  // level 1: 512 x 256 blocks in one
    EXPECT_EQ(groups[2].args[1], 256u);
    EXPECT_EQ(groups[13].args[0], 1u);  // level 12: 1 x 0 texels still one block
    EXPECT_EQ(groups[13].args[1], 1u);
    // Block counts round up to at least one per side: level 9 is 8 x 4 texels, or 2 x 1 blocks,
    // and levels 10 to 12 count one block each.
    EXPECT_EQ(compressor_.blocks_done, 2u * 262144u + 131072u + 32768u + 8192u + 2048u + 512u + 128u + 32u + 8u + 2u + 1u + 1u + 1u);

    // Format 38 is pass variant 3 throughout; levels 0-9 write their own alias, 10-12 the last.
    const auto snaps = dispatches();
    ASSERT_EQ(snaps.size(), 14u);
    for (size_t i = 0; i < snaps.size(); ++i) {
        EXPECT_EQ(snaps[i]->state.stages[gpu::kStageCompute].shader, shader_of_variant(3)) << i;
        // Dispatches 0 and 1 are the two strips of level 0, so from index 2 on the level is i - 1.
        // The min below keeps levels 11 and 12 at alias 10, the last one.
        const uint32_t level = i < 2 ? 0 : static_cast<uint32_t>(i - 1);
        EXPECT_EQ(snaps[i]->state.compute_uavs[0], alias_views[std::min(level, 10u)]) << i;
    }
    // The last level's constants stay in the CPU copy.
    EXPECT_EQ(constant(0), 1u);
    EXPECT_EQ(constant(4), 1u);
    EXPECT_EQ(constant(8), 0u);
    EXPECT_EQ(constant(16), 13u);
    EXPECT_EQ(constant(20), 12u);

    // Levels 10, 11 and 12 share the last alias and are copied as each ends; levels 0-9 follow in order.
    const std::vector<GpuCall> copies = calls(GpuCallOp::kCopySubresourceRegion);
    ASSERT_EQ(copies.size(), 13u);
    // Level 11 overwrites what level 10 left in the last alias, and level 12 overwrites that in
    // turn, so each must be copied out before the next dispatch. Levels with an alias to
    // themselves can wait until the end.
    const uint32_t expect_dst[13] = {10, 11, 12, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    const uint32_t expect_src[13] = {10, 10, 10, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    for (size_t i = 0; i < copies.size(); ++i) {
        // For this call the log keeps the destination level in start and the source level in
        // count; objects holds the destination resource, then the source.
        EXPECT_EQ(copies[i].start, expect_dst[i]) << i;
        EXPECT_EQ(copies[i].count, expect_src[i]) << i;
        ASSERT_EQ(copies[i].objects.size(), 2u);
        EXPECT_EQ(copies[i].objects[0], resource_of(dst)) << i;
        EXPECT_EQ(copies[i].objects[1], inter_resource) << i;
    }
    EXPECT_EQ(job.intermediate.value, 0);
    for (TextureHandle a : job.aliases) EXPECT_EQ(a.value, 0);

    // A complete job does nothing more.
    GpuControl::clear_log(immediate());
    EXPECT_TRUE(compressor_.run(job, &d, &s, ctx()));
    EXPECT_TRUE(GpuControl::calls(immediate()).empty());
}

TEST_F(TextureCompressorTest, SquareLevelIsOneDispatchAndEightBitFormatsPickVariantByStripSize) {
    ASSERT_TRUE(compressor_.init(device_));
    const TextureHandle src = make(1024, 1024, 3);
    const TextureHandle dst = make(1024, 1024, 42);
    TextureCompressJob job;
    ASSERT_TRUE(job.init(device_->texture_info(src), 42, device_));
    TextureResource s, d;
    s.texture = src;
    d.texture = dst;
    GpuControl::clear_log(immediate());
    ASSERT_TRUE(compressor_.run(job, &d, &s, ctx()));
    const std::vector<GpuCall> groups = calls(GpuCallOp::kDispatch);
    ASSERT_EQ(groups.size(), 11u);
    // Level 0: 256 x 256 = 65,536 blocks, variant 2 in groups of 4 x 4 blocks.
    EXPECT_EQ(groups[0].args[0], 64u);
    EXPECT_EQ(groups[0].args[1], 64u);
    // Level 0's share is what remains after the ten smaller levels, from 128 x 128 = 16,384 blocks
    // for level 1 down to three levels of one block.
    EXPECT_EQ(compressor_.blocks_done - (1u + 1u + 1u + 4u + 16u + 64u + 256u + 1024u + 4096u + 16384u), 65536u);
    // Levels of 2 x 2 blocks: variant 1 in groups of 2; a 1 x 1 block: variant 0.
    const auto snaps = dispatches();
    // No level is split here, so a dispatch's index is also its level: snapshot 7 is 1024 >> 7 = 8
    // texels square, or 2 x 2 blocks.
    EXPECT_EQ(snaps[0]->state.stages[gpu::kStageCompute].shader, shader_of_variant(2));
    EXPECT_EQ(snaps[7]->state.stages[gpu::kStageCompute].shader, shader_of_variant(1));  // 8 x 8 texels
    EXPECT_EQ(groups[7].args[0], 1u);
    EXPECT_EQ(snaps[10]->state.stages[gpu::kStageCompute].shader, shader_of_variant(0));
    EXPECT_EQ(groups[10].args[0], 1u);
    // The source binds through the resource set.
    const ResourceSetRecord* set = device_->resource_set(compressor_.sources.set);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(const_cast<ResourceSetRecord*>(set)->handles()[0], src.value);
}

TEST_F(TextureCompressorTest, StripsTheDivisorDoesNotDivideStillGetAGroupForEveryBlock) {
    // 20 x 12 texels of format 42: level 0 is 5 x 3 blocks (variant 1, groups of 2): 3 x 2 groups.
    ASSERT_TRUE(compressor_.init(device_));
    const TextureHandle src = make(20, 12, 3, 1);
    const TextureHandle dst = make(20, 12, 42, 1);
    TextureCompressJob job;
    ASSERT_TRUE(job.init(device_->texture_info(src), 42, device_));
    TextureResource s, d;
    s.texture = src;
    d.texture = dst;
    GpuControl::clear_log(immediate());
    ASSERT_TRUE(compressor_.run(job, &d, &s, ctx()));
    const std::vector<GpuCall> groups = calls(GpuCallOp::kDispatch);
    ASSERT_EQ(groups.size(), 1u);
    // The divisions round up: 5 / 2 gives 3 and 3 / 2 gives 2. Rounding down would give 2 x 1
    // groups, leaving the fifth column and the third row of blocks without a group.
    EXPECT_EQ(groups[0].args[0], 3u);
    EXPECT_EQ(groups[0].args[1], 2u);
}

class TimerDefaultsScriptTest : public ScriptFixture {};

TEST_F(TimerDefaultsScriptTest, DefaultValueIsOneProcessWideFloat) {
    // The default outlives the test, so it is saved here and put back at the end; otherwise later
    // timers in the process would start with 2.
    const float saved = g_ui_timer_default;
    // Writing through one object and reading through another shows that neither holds a value of
    // its own. 0.25 is exact in binary, so the float becomes a script number unchanged.
    run("local a, b = UiTimerDefaults(), UiTimerDefaults()\n"
        "a.default_value = 0.25\n"
        "result = b.default_value");
    EXPECT_FLOAT_EQ(g_ui_timer_default, 0.25f);
    EXPECT_DOUBLE_EQ(number("result"), 0.25);
    EXPECT_FALSE(run_error("UiTimerDefaults().default_value = 'x'").empty());
    EXPECT_FALSE(run_error("TextureCompressor()").empty());  // only engine code hands compressors out
    // New timers start with the default; ones made before keep theirs.
    UiTimerC timer;
    // The timer copied the default when it was constructed, which is why the change to 2 below
    // reaches a new timer and not this one.
    EXPECT_FLOAT_EQ(timer.interval, 0.25f);
    EXPECT_FLOAT_EQ(timer.remaining, 0.25f);
    run("UiTimerDefaults().default_value = 2");
    EXPECT_FLOAT_EQ(timer.interval, 0.25f);
    EXPECT_FLOAT_EQ(UiTimerC().remaining, 2.0f);
    g_ui_timer_default = saved;
}

}  // namespace
