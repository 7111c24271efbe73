/*
 * Compresses a texture's levels into a block format on the GPU: compute passes write each 4 x 4
 * block as one texel of an intermediate texture, and finished levels are copied from there into
 * the destination. The job's init makes the intermediate and its per-level aliases, while the
 * compressor's init finds the program, constants and bindings; both must succeed before run can
 * dispatch. run follows the block plan, keeps its progress in the job and destroys the job's
 * textures at the end. The last part registers script classes, one of them giving access to a
 * global timer default.
 */
#include "ui/controls/texture_compressor.h"

#include <strings.h>

#include <algorithm>
#include <cstring>

#include "render/render_context.h"
#include "render/render_state.h"
#include "render/shader_library.h"
#include "render/texture_resource.h"
#include "script/binding/heap.h"
#include "script/binding/lua_class.h"
#include "ui/widgets/ui_timer.h"

namespace {

FixedName128 debug_name(const char* text) {
    FixedName128 n{};
    FixedName128::assign(&n, text);
    return n;
}

// Searches the device's slots for the library by pointer. The slot becomes part of the program
// reference in each dispatch key, so -1 makes init fail.
int32_t library_slot(const RenderDevice* device, const ShaderLibrary* lib) {
    for (uint32_t s = 0; s < device->shader_libraries.pool.capacity; ++s)
        if (shader_library_in_slot(device, s) == lib) return static_cast<int32_t>(s);
    return -1;
}

// Byte offset of a layout parameter found by case-insensitive name, or -1.
int32_t parameter_offset(const ConstantBufferLayout* layout, const char* name) {
    if (!layout || layout->parameter_count == 0) return -1;
    const auto* params = reinterpret_cast<const LayoutParameter*>(resolve_rel(&layout->parameters));
    for (uint32_t i = 0; i < layout->parameter_count; ++i) {
        const char* n = reinterpret_cast<const char*>(resolve_rel(&params[i].name));
        if (n && strcasecmp(n, name) == 0) return static_cast<int32_t>(params[i].byte_offset);
    }
    // A missing parameter is not an error: write_u32 ignores negative offsets.
    return -1;
}

// Rounds up, so 10 blocks in groups of 4 need 3 groups; a divisor of 0 gives back a.
uint32_t ceil_div(uint32_t a, uint32_t b) { return b ? (a + b - 1) / b : a; }

}  // namespace

// Starts by overwriting the whole job without destroying textures it may hold, so call it on a new
// job or one that run has finished.
bool TextureCompressJob::init(const TextureInfo& source, int32_t destination_format, RenderDevice* device) {
    *this = TextureCompressJob{};
    width = source.width;
    height = source.height;
    level_count = source.mips;
    format = destination_format;
    const int32_t intermediate_format = texture_compress_intermediate_format(destination_format);
    if (intermediate_format == kTextureCompressNoFormat || !device || width == 0 || height == 0) return false;
    // Sizes in blocks, rounded up: a width of 130 texels gives 33 blocks, hence 33 intermediate
    // texels.
    const uint32_t bw = (width + 3) / 4, bh = (height + 3) / 4;
    intermediate = device->create_texture(debug_name("texture_compress_intermediate"), kTextureCompressFlags, bw, bh, 1, 0,
                                          static_cast<PixelFormat>(intermediate_format), nullptr, kNoTexture, nullptr);
    if (!intermediate) return false;
    // The level count is read back from the created texture and capped by the size of the alias
    // array. It can be lower than level_count, in which case the last levels share an alias.
    alias_count = std::min(device->texture_info(intermediate).mips, kTextureCompressMaxAliases);
    // Alias i shows level i alone, and no side falls below 1: at i = 5 a 64 x 16 block texture
    // gives 2 x 1.
    for (uint32_t i = 0; i < alias_count; ++i)
        aliases[i] = device->create_texture_alias(debug_name("texture_compress_level"), intermediate, 0, i, kTextureCompressFlags,
                                                  std::max(1u, bw >> i), std::max(1u, bh >> i), 1,
                                                  static_cast<PixelFormat>(intermediate_format), kNoTexture);
    return true;
}

bool TextureCompressor::init(RenderDevice* device) {
    // Must run before device_ is replaced, because the old resources are released through the old
    // device.
    release();
    device_ = device;
    const auto* lib = static_cast<const ShaderLibrary*>(g_render_system.shader_library);
    if (!device || !lib) return false;
    const int32_t slot = library_slot(device, lib);
    const int32_t technique = lib->find_compute_technique(kTextureCompressProgram);
    if (slot < 0 || technique < 0) return false;

    constants.create(device, ShaderLibrary::find_constant_buffer(device, kTextureCompressConstants, technique, 1), 0, nullptr);
    // The offsets come from the layout that constants.create has just set up, so these lookups
    // have to follow it.
    p_block_count = parameter_offset(constants.layout, kTextureCompressBlockCount);
    p_block_offset = parameter_offset(constants.layout, kTextureCompressBlockOffset);
    p_mip_count = parameter_offset(constants.layout, kTextureCompressMipCount);
    p_mip_level = parameter_offset(constants.layout, kTextureCompressMipLevel);
    sources.init(device, ShaderLibrary::find_resource_slot(kTextureCompressSource, technique, 1));
    outputs = device->create_resource_set(2, 0, nullptr, kNoResourceSet);

    // The variants share one set of bindings, filled in here before it is copied into each state.
    DrawBindings bindings{};
    constants.bind_to(bindings);
    sources.bind_to(bindings);
    for (uint32_t v = 0; v < kTextureCompressVariants; ++v) {
        const int32_t program = lib->find_variant(static_cast<uint32_t>(technique), v, 0);
        // A variant that is not found keeps key 0, which run tests before dispatching.
        if (program < 0) continue;
        states[v].bindings = bindings;
        states[v].key = kKeyProgram.put(0, render_program_ref(static_cast<uint32_t>(slot), static_cast<uint32_t>(program)));
    }
    program_key = states[0].key;
    ready_ = outputs != kNoResourceSet;
    return ready_;
}

// Clearing the handle, keys and offsets keeps a later release from destroying the output set twice
// and makes run refuse until init succeeds again. device_ itself stays set.
void TextureCompressor::release() {
    if (device_) {
        constants.release(device_);
        sources.release(device_);
        if (outputs) device_->destroy_resource_set(outputs);
    }
    outputs = kNoResourceSet;
    for (DispatchState& s : states) s = DispatchState{};
    program_key = 0;
    p_block_count = p_block_offset = p_mip_count = p_mip_level = -1;
    ready_ = false;
}

void TextureCompressor::write_u32(int32_t offset, uint32_t a) {
    // All 4 bytes must fit: in a 16-byte buffer offset 12 is written and offset 13 is skipped.
    if (offset < 0 || !constants.data || static_cast<uint32_t>(offset) + 4 > constants.size) return;
    std::memcpy(constants.data + offset, &a, 4);
}

void TextureCompressor::write_pair(int32_t offset, uint32_t a, uint32_t b) {
    write_u32(offset, a);
    // The sign is tested before adding 4, since a missing parameter's -1 would otherwise turn into
    // the valid offset 3.
    if (offset >= 0) write_u32(offset + 4, b);
}

// Works through all remaining strips and levels in one call. False means that the compressor or
// the job was not ready, and the job is then left as it was.
bool TextureCompressor::run(TextureCompressJob& job, TextureResource* destination, TextureResource* source,
                            RenderContext& context) {
    if (job.complete()) return true;
    if (!ready_ || !job.intermediate || job.alias_count == 0) return false;
    RenderDevice* device = device_;

    if (sources.handles && sources.count > 0) {
        sources.handles[0] = resource_slot(source ? texture_resource_handle(source) : kNoTexture);
        context.update_resource_set(sources.set, sources.count, sources.handles);
    }
    const TextureHandle target = destination ? texture_resource_handle(destination) : kNoTexture;
    ResourceSetRecord* list = device->resource_set(outputs);

    // Levels that write a private alias are copied once the loop is done, in order.
    uint32_t deferred[2 * kTextureCompressMaxAliases];
    // Counts array elements, two per level: the level, then its alias. With at most 14 aliases, 13
    // are private, so at most 26 of the 28 elements are used.
    uint32_t deferred_count = 0;
    while (job.level < job.level_count) {
        const uint32_t a = texture_compress_alias(job.level, job.alias_count);
        // Planned again for every strip; the same inputs give the same cuts, so job.strip stays a
        // valid index. A 4096 x 4096 level has 1024 x 1024 blocks and takes 4 strips of 256 x
        // 1024.
        const TextureCompressLevelPlan plan = texture_compress_plan_level(job.width, job.height, job.level);
        const uint32_t t = static_cast<uint32_t>(plan.strips.size());
        const TextureCompressStrip& s = plan.strips[std::min(job.strip, t - 1)];

        // Each strip needs its own counts and offsets, so the constants are written and uploaded
        // before its dispatch.
        write_pair(p_block_count, s.across, s.down);
        write_pair(p_block_offset, s.offset_across, s.offset_down);
        write_u32(p_mip_count, job.level_count);
        write_u32(p_mip_level, job.level);
        if (constants.handle) context.upload_constant_buffer(constants.handle);

        if (list) list->handles()[0] = list->handles()[1] = resource_slot(job.aliases[a]);
        // For format 42 a strip of 10 x 6 blocks gets variant 2 with divisor 4, hence 3 x 2
        // groups.
        const TextureCompressPass pass = texture_compress_pass(job.format, s);
        const DispatchState& state = states[pass.variant < kTextureCompressVariants ? pass.variant : 0];
        if (state.key) {
            CommandList commands(device, nullptr);
            // Groups cover the whole strip: a side that the divisor does not divide gets one more
            // group (the program bounds its blocks by the count it is given).
            uint8_t* command = commands.add_dispatch(
                DispatchDesc{0, {ceil_div(s.across, pass.divisor), ceil_div(s.down, pass.divisor), 1}}, state);
            if (command) {
                RenderPass rp{};
                rp.depth_format = 255;
                rp.has_uavs = 1;
                rp.uav_mask = 1;
                rp.uav_count = 1;
                rp.uav_slots[0] = outputs.value;
                const uint8_t* cmds[] = {command};
                context.run_compute_pass(rp, {1, sizeof(void*), cmds});
                // Freed only after run_compute_pass, which reads the command through cmds.
                engine_heap().free(command);
            }
            CommandList::free_finished(commands.finish());
        }
        // Adds the level's average, not the strip's real size: 16,000,000 blocks in 63 strips
        // count 253,968 each, although 62 strips hold 256,000 and the last 128,000.
        blocks_done += plan.blocks_per_strip;

        job.strip += 1;
        if (job.strip >= t) {
            const uint32_t finished = job.level;
            job.level += 1;
            job.strip = 0;
            // The last alias is reused by every later level, so its content must be copied before
            // the next one overwrites it. With 7 aliases and 9 levels, levels 6, 7 and 8 all go
            // through alias 6.
            if (a == job.alias_count - 1)
                context.copy_texture_region(target, finished, job.intermediate, a);
            else if (deferred_count < 2 * kTextureCompressMaxAliases) {
                deferred[deferred_count++] = finished;
                deferred[deferred_count++] = a;
            }
        }
    }
    // No later level has written to these aliases, so their contents are still intact; the copies
    // must precede the destruction below.
    for (uint32_t i = 0; i + 1 < deferred_count; i += 2)
        context.copy_texture_region(target, deferred[i], job.intermediate, deferred[i + 1]);

    // The aliases go before the texture they view, and the cleared handles keep the job from using
    // them again.
    for (uint32_t i = 0; i < job.alias_count; ++i) {
        device->destroy_texture(job.aliases[i]);
        job.aliases[i] = kNoTexture;
    }
    device->destroy_texture(job.intermediate);
    job.intermediate = kNoTexture;
    return true;
}

// ---- Script classes ----

LuaBoundClass g_texture_compressor_class;
LuaBoundClass g_ui_timer_defaults_class;

namespace {

// Holds no setting of its own: the property reads and writes one global, so a change through any
// instance shows in all of them.
struct UiTimerDefaults {
    uint8_t unused = 0;
};
static_assert(sizeof(UiTimerDefaults) == 1);

int timer_default_get(lua_State* L) {
    lua_pushnumber(L, g_ui_timer_default);
    return 1;
}
int timer_default_set(lua_State* L) {
    // Argument 1 is the instance and 2 the new value. A value that is not a number raises the Lua
    // error before the global is touched.
    g_ui_timer_default = static_cast<float>(luaL_checknumber(L, 2));
    return 0;
}
const LuaProperty kTimerDefaultsProperties[] = {{"default_value", timer_default_get, timer_default_set}};

// For the calls that take a compressor: scripts cannot make one (no constructor, no members), and
// nothing in the running engine makes one.
const LuaClassSpec kTextureCompressorSpec{.name = "TextureCompressor",
                                          .bound = &g_texture_compressor_class,
                                          .storage = kLuaStorageObject,
                                          .alignment = 8};
const LuaClassSpec kUiTimerDefaultsSpec = lua_constructible_value_class<UiTimerDefaults>(
    {.name = "UiTimerDefaults",
     .bound = &g_ui_timer_defaults_class,
     .alignment = 1,
     .properties = kTimerDefaultsProperties});

LUA_REGISTER_CLASS(kTextureCompressorSpec);
LUA_REGISTER_CLASS(kUiTimerDefaultsSpec);

}  // namespace
