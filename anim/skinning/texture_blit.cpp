/*
 * Swaps a named texture for a copy drawn through a full-screen pass, handling the references so
 * that the caller can use the result in place of what it passed in. setup must come first: it
 * finds the shader technique, fills the constant block and builds the state block, all kept in one
 * process-wide State. run then picks the source handle, finds or makes the copy, draws into it and
 * settles the references. Until setup is done, run hands its texture back untouched. reset gives
 * everything back, after which setup may run again.
 */
#include "anim/skinning/texture_blit.h"

#include <strings.h>

#include <cstring>
#include <string>

#include "render/command_list.h"
#include "render/constant_blocks.h"
#include "render/render_context.h"
#include "render/render_device.h"
#include "render/render_state.h"
#include "render/shader_library.h"
#include "script/binding/heap.h"

namespace TextureBlit {
namespace {

struct State {
    bool done = false;
    RenderDevice* device = nullptr;
    ConstantBlock constants{};
    ResourceSetBinding inputs{};
    int32_t params[3] = {-1, -1, -1};  // byte offsets in the block, -1 when absent
    // Stays null when the technique or the library's slot is not found; draw then records no
    // command.
    RenderStateBlock* block = nullptr;
    // Kept because run compares it with kC1 to tell whether the filter would change anything.
    float d = 0.0f;
    float v = 0.0f;
    bool forced = false;
    CacheEntry cache[kCacheEntries] = {};
    int32_t count = 0;
};

State& state() {
    static State s;
    return s;
}

// Linear search by pointer; -1 for a null library or one in no slot. setup builds the program
// reference from the slot number.
int32_t library_slot(const RenderDevice* device, const ShaderLibrary* lib) {
    if (!lib) return -1;
    for (uint32_t s = 0; s < device->shader_libraries.pool.capacity; ++s)
        if (shader_library_in_slot(device, s) == lib) return static_cast<int32_t>(s);
    return -1;
}

// Changes the CPU copy only, so an upload must follow. A parameter is skipped when absent or when
// its four bytes would pass the end: in a 16-byte block offset 12 is written (12 + 4 = 16), offset
// 13 is not.
void write_param(State& s, int32_t i, float value) {
    if (s.params[i] >= 0 && s.constants.data && static_cast<uint32_t>(s.params[i]) + 4 <= s.constants.size)
        std::memcpy(s.constants.data + s.params[i], &value, 4);
}

void upload(State& s) {
    if (s.constants.handle) s.device->immediate->upload_constant_buffer(s.constants.handle);
}

// A copy of the source's description under the source's name and the suffix.
NamedResource* make_copy(State& s, NamedResource* source, TextureHandle source_handle, ResourceRegistry* registry,
                         bool flag) {
    const std::string name = std::string(source->name ? source->name->c_str() : "") + kSuffix;
    // The name may already exist in the registry, so the resource can come back holding a texture;
    // that handle is passed to create_texture below.
    NamedResource* copy = NamedResource::find_or_create(registry, name.c_str());
    if (!copy) return nullptr;
    const TextureInfo info = s.device->texture_info(source_handle);
    const uint32_t format = flag ? 34u : info.format;
    FixedName128 fixed{};
    FixedName128::assign(&fixed, name.c_str());
    // The copy is first drawn into and later sampled, so it needs both uses whatever the source
    // had.
    const uint32_t flags = info.flags | kTextureRenderTarget | kTextureShaderResource;
    copy->texture = s.device->create_texture(fixed, flags, info.width ? info.width : 1, info.height ? info.height : 1,
                                             info.array_size ? info.array_size : 1, info.mips ? info.mips : 1, format,
                                             nullptr, copy->texture, nullptr);
    copy->width = static_cast<int32_t>(info.width);
    copy->height = static_cast<int32_t>(info.height);
    copy->texture_owner = copy->texture ? s.device : nullptr;  // freed with the copy's last reference
    return copy;
}

// One more reference, taken under the registry's lock.
void add_ref(NamedResource* r) { NamedResource::find_or_create(r->registry, r->name->c_str()); }

void draw(State& s, TextureHandle source, NamedResource* copy, uint32_t kind) {
    RenderContext& ctx = *s.device->immediate;
    if (s.inputs.handles && s.inputs.count > 0) {
        // The pass reads its source through the first input, so the set is updated before the draw
        // is applied.
        s.inputs.handles[0] = resource_slot(source);
        ctx.update_resource_set(s.inputs.set, s.inputs.count, s.inputs.handles);
    }
    RenderPass pass{};
    pass.bindings = s.device->default_state;
    pass.kind = static_cast<uint8_t>(kind);
    pass.colour_count = pass.colour_count_again = 1;
    pass.colours[0] = copy->texture;
    const TextureEntry* e = s.device->texture(copy->texture);
    pass.colour_formats[0] = e ? static_cast<uint8_t>(e->format) : 0;
    pass.depth_format = 255;
    pass.has_viewport = 1;
    pass.viewport_width = static_cast<uint16_t>(copy->width);
    pass.viewport_height = static_cast<uint16_t>(copy->height);
    pass.max_depth = 1.0f;
    CommandList list(s.device, nullptr);
    const DrawDesc full_screen{1, 0, 0, kNoBuffer, 0, 0, kDrawNonIndexed, kPrimitiveTriangleList};
    const RenderStateBlock* blocks[] = {s.block};
    uint8_t* command = s.block ? list.add_draw_blocks(full_screen, 1, blocks) : nullptr;
    FinishedStreamList* streams = list.finish();
    ctx.begin_pass(pass, nullptr);
    if (command) {
        ctx.apply_state_key(command);
        // The recorded command belongs to this function and is freed once applied.
        engine_heap().free(command);
    }
    CommandList::free_finished(streams);
}

}  // namespace

void setup(RenderDevice* device, float a, float v, float b) {
    State& s = state();
    // A null device leaves done unset, so a later call can still succeed; a missing technique does
    // not, and is not looked up again before reset.
    if (s.done || !device) return;
    s.device = device;
    const auto* lib = static_cast<const ShaderLibrary*>(g_render_system.shader_library);
    const int32_t technique = lib ? lib->find_technique(kTechnique) : -1;
    const int32_t slot = library_slot(device, lib);
    if (technique >= 0) {
        const ConstantBufferLayout* layout = ShaderLibrary::find_constant_buffer(device, kConstants, technique, 0);
        s.constants.create(device, layout, 0, nullptr);
        s.inputs.init(device, ShaderLibrary::find_resource_slot(kInputs, technique, 0));
        if (layout) {
            // Parameters by ASCII case-insensitive name.
            const auto* p = reinterpret_cast<const LayoutParameter*>(resolve_rel(&layout->parameters));
            for (int32_t i = 0; i < 3; ++i)
                for (uint32_t k = 0; k < layout->parameter_count; ++k)
                    if (strcasecmp(reinterpret_cast<const char*>(resolve_rel(&p[k].name)), kParams[i]) == 0) {
                        s.params[i] = static_cast<int32_t>(p[k].byte_offset);
                        break;
                    }
        }
        if (slot >= 0) {
            DrawBindings bindings{};
            s.constants.bind_to(bindings);
            s.inputs.bind_to(bindings);
            s.block = RenderStateBlock::create(
                nullptr, static_cast<int32_t>(render_program_ref(static_cast<uint32_t>(slot), static_cast<uint32_t>(technique))),
                0, 0, 0, nullptr, nullptr, &bindings);
        }
    }
    write_param(s, 1, v);
    write_param(s, 2, kK / b);
    upload(s);
    // With a = 0.5, d is 2 x 0.5 + 1 = 2 and the first parameter 1 / 2 = 0.5; with a = 0 both are
    // exactly 1, which makes the equality test in run reliable.
    const float d = 2.0f * a + kC0;
    write_param(s, 0, kC1 / d);
    upload(s);
    s.d = d;
    s.v = v;
    s.done = true;
}

NamedResource* run(NamedResource* texture, ResourceRegistry* registry, bool flag) {
    State& s = state();
    if (!texture || !s.done) return texture;
    // Outside forced mode, flag or a neutral d skips the pass; the caller's reference goes back
    // with the texture.
    if (!s.forced && (flag || s.d == kC1)) return texture;
    TextureHandle source = kNoTexture;
    if (texture->texture && s.device->texture(texture->texture))
        source = texture->texture;
    else
        resource_handle_of(texture, &source);
    if (!source || !s.device->texture(source)) return texture;

    // Matched by device handle, not by name, so two named resources over one texture share a copy.
    int32_t entry = -1;
    for (int32_t i = 0; i < s.count; ++i) {
        TextureHandle h = kNoTexture;
        if (s.cache[i].source && *resource_handle_of(s.cache[i].source, &h) == source) entry = i;
    }
    NamedResource* copy = entry >= 0 ? s.cache[entry].copy : make_copy(s, texture, source, registry, flag);
    if (!copy) return texture;
    // A new copy is cached only in forced mode with room left: with two entries taken, a third
    // texture's copy belongs to the caller alone.
    const bool cached = entry >= 0 || (s.forced && s.count < kCacheEntries);
    // Runs on a cache hit too, so the copy is redrawn from the source on every call.
    draw(s, source, copy, s.forced && flag ? 2u : flag ? 1u : 0u);
    if (entry >= 0) {
        s.cache[entry].uses += 1;
        add_ref(copy);  // the caller's reference to the cached copy
    } else if (cached) {
        // The cache keeps its own references to both textures.
        add_ref(texture);
        add_ref(copy);
        s.cache[s.count++] = CacheEntry{texture, copy, 1};
    }
    // The caller's reference is given up last, after the draw and after the cache has taken its
    // own, so a cached source never loses its last reference here.
    NamedResource::release(texture->registry, texture);
    return copy;
}

// Turning the mode off keeps the cached copies; run still finds them, and they go only with reset.
void set_forced(bool forced) { state().forced = forced; }

void reset() {
    State& s = state();
    for (int32_t i = 0; i < s.count; ++i) {
        NamedResource::release(s.cache[i].copy->registry, s.cache[i].copy);
        NamedResource::release(s.cache[i].source->registry, s.cache[i].source);
        s.cache[i] = CacheEntry{};
    }
    // The device must still be alive here, since both releases go through it.
    if (s.device) {
        s.constants.release(s.device);
        s.inputs.release(s.device);
    }
    engine_heap().free(s.block);
    // Also clears done and turns forced mode off.
    s = State{};
}

// Only the first cache_count() entries are filled.
const CacheEntry* cache() { return state().cache; }
const ConstantBlock& constants() { return state().constants; }
int32_t cache_count() { return state().count; }

}  // namespace TextureBlit
