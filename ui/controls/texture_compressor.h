#pragma once
// GPU texture block compression. A compute program of the shader library writes one compressed
// 4x4 block per texel of an intermediate unsigned-integer texture (64-bit texels for the 4-bit
// formats, 128-bit for the 8-bit ones), one single-level alias per level; each finished level is
// then copied into the destination, which takes every texel as one block. Large levels go in
// strips of at most 2^18 blocks (texture_block_plan.h). A compressor is set up once and runs one
// job per texture; nothing in the running engine sets one up yet.
#include <cstdint>

#include "render/command_list.h"
#include "render/constant_blocks.h"
#include "render/render_device.h"
#include "ui/controls/texture_block_plan.h"

class RenderContext;
class TextureResource;

// The program and the names its entry is found by.
constexpr const char* kTextureCompressProgram = "texture_block_compress";
constexpr const char* kTextureCompressConstants = "compress_constants";
constexpr const char* kTextureCompressSource = "source_texture";
constexpr const char* kTextureCompressBlockCount = "block_count";
constexpr const char* kTextureCompressBlockOffset = "block_offset";
constexpr const char* kTextureCompressMipCount = "mip_count";
constexpr const char* kTextureCompressMipLevel = "mip_level";
// Pass variants of the program (one technique pass each).
constexpr uint32_t kTextureCompressVariants = 6;

struct TextureCompressJob {
    uint32_t level = 0;        // next level to compress
    uint32_t strip = 0;        // next strip of that level
    uint32_t level_count = 0;  // the source's levels
    uint32_t alias_count = 0;  // at most kTextureCompressMaxAliases
    uint32_t width = 0, height = 0;
    int32_t format = kTextureCompressNoFormat;  // the destination's format
    TextureHandle intermediate = kNoTexture;             // 0 once complete, or when it could not be made
    TextureHandle aliases[kTextureCompressMaxAliases] = {};

    // Clears the job and creates the intermediate texture and its aliases for a source of that
    // description and a destination format. False (nothing created, nothing to run) for a format
    // outside the ten block formats or when the device makes no intermediate texture.
    bool init(const TextureInfo& source, int32_t destination_format, RenderDevice* device);
    bool complete() const { return level >= level_count; }
};

class TextureCompressor {
public:
    TextureCompressor() = default;
    ~TextureCompressor() { release(); }
    TextureCompressor(const TextureCompressor&) = delete;
    TextureCompressor& operator=(const TextureCompressor&) = delete;

    // Finds the program in the system's shader library and makes the constant block, the source
    // binding, the output list and the pass states. False when the library has no such program.
    bool init(RenderDevice* device);
    void release();
    bool ready() const { return ready_; }

    // Compresses every remaining level and strip of the job and copies the levels into the
    // destination; true when the job is complete (at once for a complete one). A job whose
    // intermediate texture is missing dispatches nothing and reports false.
    bool run(TextureCompressJob& job, TextureResource* destination, TextureResource* source, RenderContext& context);

    // Byte offsets of the four parameters in the constant block (-1 when absent).
    int32_t p_block_count = -1;
    int32_t p_block_offset = -1;
    int32_t p_mip_count = -1;
    int32_t p_mip_level = -1;
    ConstantBlock constants{};
    ResourceSetBinding sources{nullptr, nullptr, kNoResourceSet, 0};
    ResourceSetHandle outputs = kNoResourceSet;  // {count 2, two texture handles} in the device's resource-set table
    DispatchState states[kTextureCompressVariants] = {};  // one per pass variant (key 0: none)
    uint64_t program_key = 0;  // the key of the first pass
    uint32_t blocks_done = 0;

private:
    void write_u32(int32_t offset, uint32_t a);
    void write_pair(int32_t offset, uint32_t a, uint32_t b);

    RenderDevice* device_ = nullptr;
    bool ready_ = false;
};

// The script class UiTimerDefaults sets g_ui_timer_default (ui/widgets/ui_timer.h), the default new
// interface timers start with.
