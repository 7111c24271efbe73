#include "ui/controls/texture_block_plan.h"

int32_t texture_compress_intermediate_format(int32_t format) {
    switch (format) {
        case 38: case 39: case 49: case 89: case 90: return 46;
        case 42: case 43: case 51: case 93: case 94: return 48;
        default: return kTextureCompressNoFormat;
    }
}

namespace {
uint32_t level_blocks(uint32_t size, uint32_t level) {
    const uint32_t texels = level < 32 ? size >> level : 0;
    const uint32_t blocks = (texels + 3) / 4;
    return blocks > 0 ? blocks : 1;
}
}  // namespace

TextureCompressLevelPlan texture_compress_plan_level(uint32_t width, uint32_t height, uint32_t level) {
    TextureCompressLevelPlan plan;
    plan.blocks_across = level_blocks(width, level);
    plan.blocks_down = level_blocks(height, level);
    const uint64_t m = static_cast<uint64_t>(plan.blocks_across) * plan.blocks_down;
    if (m <= kTextureCompressMaxBlocks) {
        plan.blocks_per_strip = static_cast<uint32_t>(m);
        plan.strips.push_back({plan.blocks_across, plan.blocks_down, 0, 0});
        return plan;
    }
    uint32_t t = static_cast<uint32_t>((m + kTextureCompressMaxBlocks - 1) / kTextureCompressMaxBlocks);
    const bool down = plan.blocks_across < plan.blocks_down;
    const uint32_t side = down ? plan.blocks_down : plan.blocks_across;
    const uint64_t other = down ? plan.blocks_across : plan.blocks_down;
    uint32_t s = (side / t) & ~3u;
    // Cutting each strip down to a multiple of 4 leaves up to 3 blocks per strip to the last
    // one, which can then pass the cap (4000 x 4000 blocks: 96 rows of 4000). Then the strips are
    // sized up instead, one more strip at a time until a strip fits, the last taking what is left.
    if ((side - (t - 1) * s) * other > kTextureCompressMaxBlocks) {
        for (;;) {
            s = ((side + t - 1) / t + 3) & ~3u;
            if (s <= 4 || s * other <= kTextureCompressMaxBlocks) break;
            ++t;
        }
        t = (side + s - 1) / s;
    }
    plan.blocks_per_strip = static_cast<uint32_t>(m / t);
    for (uint32_t k = 0; k < t; ++k) {
        const uint32_t start = k * s;
        const uint32_t span = k + 1 == t ? side - start : s;
        if (down) plan.strips.push_back({plan.blocks_across, span, 0, start});
        else plan.strips.push_back({span, plan.blocks_down, start, 0});
    }
    return plan;
}

TextureCompressPass texture_compress_pass(int32_t format, const TextureCompressStrip& strip) {
    switch (format) {
        case 38: case 39: return {3, 1};
        case 42: case 43:
            if (strip.across >= 4 && strip.down >= 4) return {2, 4};
            if (strip.across >= 2 || strip.down >= 2) return {1, 2};
            return {0, 1};
        case 49: return {4, 1};
        case 51: return {5, 1};
        case 89: case 90: return {0, 1};
        default: return {1, 1};
    }
}
