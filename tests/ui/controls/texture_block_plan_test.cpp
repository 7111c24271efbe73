// Block compression planning: formats, strips of at most 2^18 blocks, pass variants and aliases.
#include <gtest/gtest.h>

#include "ui/controls/texture_block_plan.h"

namespace {

TEST(TextureBlockPlanTest, IntermediateFormats) {
    for (int32_t f : {38, 39, 49, 89, 90}) EXPECT_EQ(texture_compress_intermediate_format(f), 46) << f;
    for (int32_t f : {42, 43, 51, 93, 94}) EXPECT_EQ(texture_compress_intermediate_format(f), 48) << f;
    for (int32_t f : {0, 28, 40, 46, 48, 95}) EXPECT_EQ(texture_compress_intermediate_format(f), 255) << f;
}

TEST(TextureBlockPlanTest, LevelsAreCutIntoStripsOfAtMostTwoToTheEighteenBlocks) {
    const auto one = texture_compress_plan_level(1024, 1024, 0);
    ASSERT_EQ(one.strips.size(), 1u);
    EXPECT_EQ(one.blocks_per_strip, 65536u);
    EXPECT_EQ(one.strips[0].across, 256u);

    const auto wide = texture_compress_plan_level(4096, 2048, 0);
    ASSERT_EQ(wide.strips.size(), 2u);
    EXPECT_EQ(wide.blocks_per_strip, 262144u);
    EXPECT_EQ(wide.strips[0].across, 512u);
    EXPECT_EQ(wide.strips[0].down, 512u);
    EXPECT_EQ(wide.strips[1].offset_across, 512u);
    EXPECT_EQ(wide.strips[1].across, 512u);
    EXPECT_EQ(texture_compress_plan_level(4096, 2048, 1).strips.size(), 1u);

    // Taller than wide: strips go down; the last takes the rest; each start is a multiple of 4.
    const auto tall = texture_compress_plan_level(1000, 8440, 0);  // 250 x 2110 blocks: 3 strips
    ASSERT_EQ(tall.strips.size(), 3u);
    EXPECT_EQ(tall.strips[0].down, 700u);  // 2110 / 3 = 703, cut to a multiple of 4
    EXPECT_EQ(tall.strips[1].offset_down, 700u);
    EXPECT_EQ(tall.strips[2].offset_down, 1400u);
    EXPECT_EQ(tall.strips[2].down, 710u);
    EXPECT_EQ(tall.strips[2].across, 250u);

    // Sizes whose last strip would take more than the cap: no dispatch passes 2^18 blocks, and
    // the strips cover the level exactly, each starting on a multiple of 4.
    struct Big {
        uint32_t width, height;
        size_t strips;
    } bigs[] = {{16000, 16000, 63}, {16384, 16384, 64}, {16000, 9000, 35}, {9000, 16000, 35}, {16384, 16380, 64}};
    for (const Big& b : bigs) {
        SCOPED_TRACE(testing::Message() << b.width << " x " << b.height);
        const auto plan = texture_compress_plan_level(b.width, b.height, 0);
        EXPECT_EQ(plan.strips.size(), b.strips);
        uint64_t covered = 0;
        uint32_t next = 0;
        for (const TextureCompressStrip& s : plan.strips) {
            EXPECT_LE(static_cast<uint64_t>(s.across) * s.down, 262144u);
            const bool down = b.width < b.height;
            EXPECT_EQ(down ? s.offset_down : s.offset_across, next);
            EXPECT_EQ(next % 4, 0u);
            next += down ? s.down : s.across;
            covered += static_cast<uint64_t>(s.across) * s.down;
        }
        EXPECT_EQ(covered, static_cast<uint64_t>((b.width + 3) / 4) * ((b.height + 3) / 4));
    }

    // Under 4 texels (or past the chain) a level is still one block.
    for (uint32_t level : {10u, 11u, 20u, 40u}) {
        const auto tiny = texture_compress_plan_level(1024, 1024, level);
        EXPECT_EQ(tiny.blocks_across, 1u);
        EXPECT_EQ(tiny.blocks_down, 1u);
    }
}

TEST(TextureBlockPlanTest, PassVariantsAndAliases) {
    const TextureCompressStrip big{8, 8, 0, 0}, row{3, 1, 0, 0}, single{1, 1, 0, 0};
    struct Case {
        int32_t format;
        TextureCompressStrip strip;
        uint32_t variant, divisor;
    } cases[] = {{38, big, 3, 1}, {42, big, 2, 4}, {43, row, 1, 2}, {42, single, 0, 1}, {49, big, 4, 1},
                 {51, big, 5, 1}, {89, big, 0, 1}, {93, big, 1, 1}};
    for (const Case& c : cases) {
        const TextureCompressPass p = texture_compress_pass(c.format, c.strip);
        EXPECT_EQ(p.variant, c.variant) << c.format;
        EXPECT_EQ(p.divisor, c.divisor) << c.format;
    }
    EXPECT_EQ(texture_compress_alias(5, 14), 5u);
    EXPECT_EQ(texture_compress_alias(13, 14), 13u);
    EXPECT_EQ(texture_compress_alias(15, 14), 13u);
    EXPECT_EQ(texture_compress_alias(2, 3), 2u);
    EXPECT_EQ(texture_compress_alias(7, 3), 2u);
}

}  // namespace
