#pragma once
// The planning half of GPU texture block compression: which intermediate format a block format
// is written through, how each level is cut into dispatches of at most 2^18 blocks, which pass
// variant and group divisor a strip uses and which single-level alias a level writes. The device
// side (program, constants, passes, copies) builds on these.
#include <cstdint>
#include <vector>

// The intermediate texture's creation flags (unordered access).
constexpr uint32_t kTextureCompressFlags = 0x10040;
constexpr uint32_t kTextureCompressMaxBlocks = 262144;
constexpr uint32_t kTextureCompressMaxAliases = 14;
constexpr int32_t kTextureCompressNoFormat = 255;

// 46 (64-bit texels) for formats 38, 39, 49, 89, 90; 48 (128-bit) for 42, 43, 51, 93, 94; else
// kTextureCompressNoFormat.
int32_t texture_compress_intermediate_format(int32_t format);

struct TextureCompressStrip {
    uint32_t across, down;                // blocks of this dispatch
    uint32_t offset_across, offset_down;  // block offset of the strip in the level
};

struct TextureCompressLevelPlan {
    uint32_t blocks_across, blocks_down;  // at least 1 each
    uint32_t blocks_per_strip;            // the level's blocks divided by the strip count
    std::vector<TextureCompressStrip> strips;
};
// The strips of one level of a width x height texture: the whole level when it has at most 2^18
// blocks, else ceil(blocks / 2^18) strips along the longer side (down when there are fewer blocks
// across), each a multiple of 4 blocks and the last one taking the rest. When the rest would pass
// 2^18 blocks, the strips are made longer (and, where needed, more) so that none does.
TextureCompressLevelPlan texture_compress_plan_level(uint32_t width, uint32_t height, uint32_t level);

struct TextureCompressPass {
    uint32_t variant;
    uint32_t divisor;  // blocks per group along each side
};
TextureCompressPass texture_compress_pass(int32_t format, const TextureCompressStrip& strip);

// The alias a level writes: levels past the last alias reuse it (and are copied at once).
inline uint32_t texture_compress_alias(uint32_t level, uint32_t alias_count) {
    return alias_count == 0 ? 0 : (level < alias_count - 1 ? level : alias_count - 1);
}
