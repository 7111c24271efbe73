/*
 * Packs render states and bindings into 64-bit keys and variable-length blocks, and merges several
 * blocks into one. A block is an 8-byte key followed by up to three parts in fixed order: scissor,
 * feature bits, binding section; the accessors locate them from the key bits alone. The size
 * helpers, write_bindings and merge_bindings walk the binding section in the same order, so a
 * layout change must reach all of them. RenderStateBuilder turns descriptions into state ids in
 * its desc, which create_from_desc can pack. A state id of 0 means undecided, so a later block can
 * supply it.
 */
#include "render/render_state.h"

#include <bit>
#include <cstring>

#include "render/bit_count.h"
#include "render/render_device.h"
#include "script/binding/arena.h"
#include "script/binding/heap.h"

uint64_t render_key_pack(const RenderStateKeyFields& f) {
    uint64_t k = 0;
    k = kKeyDrawFunction.put(k, f.draw_function);
    // Bit 4 is shared by the draw function and the feature flag, so the flags are built from 0 and
    // ORed in. Putting a false feature_bits into k would clear bit 4 and turn draw function 17
    // into 1.
    k |= kKeyFeatureBits.put(0, f.feature_bits) | kKeyInstanceInput.put(0, f.instance_input) |
         kKeyVertexInput.put(0, f.vertex_input);
    k = kKeySamplerCount.put(k, f.sampler_count);
    k = kKeyConstantBufferCount.put(k, f.constant_buffer_count);
    k = kKeyResourceSetCount.put(k, f.resource_set_count);
    k = kKeyStencilRefPerDraw.put(k, f.stencil_ref_per_draw);
    k = kKeyScissor.put(k, f.scissor);
    k = kKeyRasterizer.put(k, f.rasterizer);
    k = kKeyDepthStencil.put(k, f.depth_stencil);
    k = kKeyBlend.put(k, f.blend);
    k = kKeyProgram.put(k, f.program);
    return k;
}

// Bit 4 is read both as the top bit of draw_function and as feature_bits, so the caller must know
// which form the key has.
RenderStateKeyFields render_key_unpack(uint64_t key) {
    RenderStateKeyFields f;
    f.program = kKeyProgram.get(key);
    f.blend = kKeyBlend.get(key);
    f.depth_stencil = kKeyDepthStencil.get(key);
    f.rasterizer = kKeyRasterizer.get(key);
    f.sampler_count = kKeySamplerCount.get(key);
    f.constant_buffer_count = kKeyConstantBufferCount.get(key);
    f.resource_set_count = kKeyResourceSetCount.get(key);
    f.draw_function = kKeyDrawFunction.get(key);
    f.stencil_ref_per_draw = kKeyStencilRefPerDraw.get(key);
    f.scissor = kKeyScissor.get(key);
    f.feature_bits = kKeyFeatureBits.get(key);
    f.instance_input = kKeyInstanceInput.get(key);
    f.vertex_input = kKeyVertexInput.get(key);
    return f;
}

// Rounds 10 bytes per stream down to a multiple of 4, which still covers the 7 bytes of offset,
// handle and stride: 3 streams take 8 + 28 = 36 bytes. write_bindings copies this many bytes from
// v, so all of them must be readable.
uint32_t vertex_input_stored_size(const VertexInputDesc* v) { return 8 + ((10u * v->stream_count) & ~3u); }
uint32_t instance_input_stored_size(const InstanceInputDesc* v) { return 20 + ((10u * v->stream_count) & ~3u); }

namespace {

// Without an arena the block comes from the engine heap; the alignment suits the 64-bit key at its
// start.
void* allocate_block(ArenaScope* arena, size_t size) {
    return arena ? arena->allocate(size, 8) : engine_heap().allocate(size, 8);
}

uint32_t popcount(uint32_t v) { return bit_count32(v); }

// Sizes of the parts of a binding section, from its key.
struct SectionLayout {
    uint32_t vertex_input;    // stored size, 0 without
    uint32_t instance_input;  // stored size, 0 without
    uint32_t samplers, resource_sets, constant_buffers;
};

// The vertex input is measured first because the instance input, whose stream count is needed too,
// starts right behind it. `section` must not be null.
SectionLayout section_layout(uint64_t key, const uint8_t* section) {
    SectionLayout l{};
    const uint8_t* p = section + 4;
    if (kKeyVertexInput.get(key)) {
        l.vertex_input = vertex_input_stored_size(reinterpret_cast<const VertexInputDesc*>(p));
        p += l.vertex_input;
    }
    if (kKeyInstanceInput.get(key)) l.instance_input = instance_input_stored_size(reinterpret_cast<const InstanceInputDesc*>(p));
    l.samplers = kKeySamplerCount.get(key);
    l.resource_sets = kKeyResourceSetCount.get(key);
    l.constant_buffers = kKeyConstantBufferCount.get(key);
    return l;
}

// Must match what write_bindings writes, since create and build allocate exactly this much. Two
// samplers, one resource set and three constant buffers without inputs take 4 + 2 * 6 = 16 bytes.
uint32_t bindings_size(const DrawBindings& b) {
    return 4 + (b.vertex_input ? vertex_input_stored_size(b.vertex_input) : 0) +
           (b.instance_input ? instance_input_stored_size(b.instance_input) : 0) +
           2 * (popcount(b.sampler_mask) + popcount(b.resource_set_mask) + popcount(b.constant_buffer_mask));
}

// Each count has 4 bits, enough for the 8, 8 and 14 slots of DrawBindings.
uint64_t bindings_key_bits(const DrawBindings& b) {
    uint64_t k = 0;
    k = kKeySamplerCount.put(k, popcount(b.sampler_mask));
    k = kKeyConstantBufferCount.put(k, popcount(b.constant_buffer_mask));
    k = kKeyResourceSetCount.put(k, popcount(b.resource_set_mask));
    if (b.vertex_input) k = kKeyVertexInput.put(k, 1);
    if (b.instance_input) k = kKeyInstanceInput.put(k, 1);
    return k;
}

}  // namespace

const ScissorRect* RenderStateBlock::scissor() const {
    return kKeyScissor.get(key) ? reinterpret_cast<const ScissorRect*>(this + 1) : nullptr;
}

const FeatureBits* RenderStateBlock::feature_bits() const {
    if (!kKeyFeatureBits.get(key)) return nullptr;
    // The part starts at byte 8 of the block, or at byte 16 behind a scissor.
    return reinterpret_cast<const FeatureBits*>(reinterpret_cast<const uint8_t*>(this + 1) + (kKeyScissor.get(key) ? 8 : 0));
}

const uint8_t* RenderStateBlock::binding_section() const {
    if (!(key & kKeyBindingBits)) return nullptr;
    return reinterpret_cast<const uint8_t*>(this + 1) + (kKeyScissor.get(key) ? 8 : 0) + (kKeyFeatureBits.get(key) ? 8 : 0);
}

// The constant buffer mask is a separate parameter, so a caller can write another subset than
// b.constant_buffer_mask; its bits must stay within the 14 array slots.
uint8_t* pack_binding_slots(uint8_t* out, const DrawBindings& b, uint32_t constant_buffer_mask) {
    auto pack = [&](uint32_t mask, const uint16_t* slots) {
        // Clearing the lowest set bit each time writes the slots in ascending order without gaps:
        // mask 0b101 stores slots[0] and slots[2] in 4 bytes. A reader needs the mask to tell
        // which slot an entry belongs to.
        for (uint32_t m = mask; m; m &= m - 1) {
            std::memcpy(out, &slots[std::countr_zero(m)], 2);
            out += 2;
        }
    };
    pack(b.sampler_mask, b.samplers);
    pack(b.resource_set_mask, b.resource_sets);
    pack(constant_buffer_mask, b.constant_buffers);
    return out;
}

uint32_t RenderStateBlock::write_bindings(uint8_t* dest, const DrawBindings& b) {
    uint8_t* p = dest;
    // The masks fill the first 4 bytes: constant buffers in 0 and 1, resource sets in 2, samplers
    // in 3. merge_bindings reads them back at these offsets.
    std::memcpy(p, &b.constant_buffer_mask, 2);
    p[2] = b.resource_set_mask;
    p[3] = b.sampler_mask;
    p += 4;
    if (b.vertex_input) {
        uint32_t n = vertex_input_stored_size(b.vertex_input);
        std::memcpy(p, b.vertex_input, n);
        p += n;
    }
    if (b.instance_input) {
        uint32_t n = instance_input_stored_size(b.instance_input);
        std::memcpy(p, b.instance_input, n);
        p += n;
    }
    p = pack_binding_slots(p, b, b.constant_buffer_mask);
    return static_cast<uint32_t>(p - dest);
}

// Key, size and writes must describe the same parts, because the block stores no length. Ids wider
// than their field lose their upper bits: blend and depth-stencil hold 0 to 127, rasterizer 0 to
// 4095.
RenderStateBlock* RenderStateBlock::create(ArenaScope* arena, int32_t program_arg, uint32_t blend, uint32_t depth_stencil,
                                           uint32_t rasterizer, const ScissorRect* scissor,
                                           const FeatureBits* feature_bits, const DrawBindings* bindings) {
    uint64_t key = 0;
    // The low 15 bits are the reference and bit 31 becomes the per-draw stencil flag: 0x80000005
    // gives program 5 with the flag set.
    key = kKeyProgram.put(key, static_cast<uint32_t>(program_arg) & 0x7FFF);
    key = kKeyBlend.put(key, blend);
    key = kKeyDepthStencil.put(key, depth_stencil);
    key = kKeyRasterizer.put(key, rasterizer);
    key = kKeyStencilRefPerDraw.put(key, (static_cast<uint32_t>(program_arg) >> 31) & 1);
    if (scissor) key = kKeyScissor.put(key, 1);
    if (feature_bits) key = kKeyFeatureBits.put(key, 1);
    if (bindings) key |= bindings_key_bits(*bindings);
    // A binding record with nothing in it adds no section (the size follows from the key alone).
    const bool section = (key & kKeyBindingBits) != 0;
    uint32_t size = 8 + (scissor ? 8 : 0) + (feature_bits ? 8 : 0) + (section ? bindings_size(*bindings) : 0);
    auto* block = static_cast<RenderStateBlock*>(allocate_block(arena, size));
    if (!block) return nullptr;
    block->key = key;
    uint8_t* p = reinterpret_cast<uint8_t*>(block + 1);
    if (scissor) {
        std::memcpy(p, scissor, 8);
        p += 8;
    }
    if (feature_bits) {
        std::memcpy(p, feature_bits, 8);
        p += 8;
    }
    if (section) write_bindings(p, *bindings);
    return block;
}

// A field without its presence bit is passed as 0 or null, whatever value it still holds, so it
// stays undecided when blocks are combined.
RenderStateBlock* RenderStateBlock::create_from_desc(ArenaScope* arena, const RenderStateDesc& d) {
    return create(arena, (d.presence & kPresenceTechnique) ? d.technique_arg : 0,
                  (d.presence & kPresenceBlend) ? d.blend_id : 0, (d.presence & kPresenceDepthStencil) ? d.depth_stencil_id : 0,
                  (d.presence & kPresenceRasterizer) ? d.rasterizer_id : 0,
                  (d.presence & kPresenceScissor) ? &d.scissor : nullptr,
                  (d.presence & kPresenceFeatureBits) ? &d.feature_bits : nullptr,
                  (d.presence & kPresenceBindings) ? &d.bindings : nullptr);
}

uint32_t RenderStateBlock::size(const RenderStateBlock* block) {
    uint64_t key = block->key;
    uint32_t size = 8 + (kKeyScissor.get(key) ? 8 : 0) + (kKeyFeatureBits.get(key) ? 8 : 0);
    // The key holds the slot counts but not the stream counts, so those are read from the stored
    // inputs.
    if (const uint8_t* section = block->binding_section()) {
        SectionLayout l = section_layout(key, section);
        size += 4 + l.vertex_input + l.instance_input + 2 * (l.samplers + l.resource_sets + l.constant_buffers);
    }
    return size;
}

// A flat byte copy is enough because the parts are found by offset and a block holds no pointers.
RenderStateBlock* RenderStateBlock::clone(const RenderStateBlock* block, ArenaScope* arena) {
    uint32_t n = size(block);
    void* copy = allocate_block(arena, n);
    if (copy) std::memcpy(copy, block, n);
    return static_cast<RenderStateBlock*>(copy);
}

// Slot handles are copied, but the vertex and instance inputs become pointers into the block,
// which must therefore outlive the record's use. The allowed masks limit slots only, not these
// inputs.
void RenderStateBlock::merge_bindings(DrawBindings& b, const RenderStateBlock* block, uint32_t cb_allowed,
                                      uint32_t rs_allowed, uint32_t sampler_allowed) {
    const uint8_t* section = block->binding_section();
    if (!section) return;
    SectionLayout l = section_layout(block->key, section);
    const uint8_t* p = section + 4;
    if (l.vertex_input) {
        if (!b.vertex_input) b.vertex_input = reinterpret_cast<const VertexInputDesc*>(p);
        // Advances even when the record already has a vertex input, or the parts behind it would
        // be read from the wrong place.
        p += l.vertex_input;
    }
    if (l.instance_input) {
        if (!b.instance_input) b.instance_input = reinterpret_cast<const InstanceInputDesc*>(p);
        p += l.instance_input;
    }
    uint16_t cb_mask;
    std::memcpy(&cb_mask, section, 2);
    const uint8_t rs_mask = section[2];
    const uint8_t sampler_mask = section[3];
    auto merge = [&](uint32_t count, uint32_t block_mask, uint32_t allowed, auto& record_mask, uint16_t* slots) {
        if (count == 0) return;
        const uint32_t before = record_mask;
        record_mask = static_cast<std::remove_reference_t<decltype(record_mask)>>(before | (block_mask & allowed));
        const uint8_t* entry = p;
        // Entries are dense, so entry advances for each set bit of the block's mask, copied or
        // not. With before 0b0001, block mask 0b0111 and allowed 0b0101, only the third entry is
        // copied, to slot 2. The loop stops once no remaining bit is both new and allowed.
        for (uint32_t m = block_mask; m && (m & ~before & allowed); m &= m - 1, entry += 2) {
            uint32_t s = static_cast<uint32_t>(std::countr_zero(m));
            if (!(before & (1u << s)) && (allowed & (1u << s))) std::memcpy(&slots[s], entry, 2);
        }
        // Moves by the full count, because the loop may have stopped early.
        p += 2 * count;
    };
    merge(l.samplers, sampler_mask, sampler_allowed, b.sampler_mask, b.samplers);
    merge(l.resource_sets, rs_mask, rs_allowed, b.resource_set_mask, b.resource_sets);
    merge(l.constant_buffers, cb_mask, cb_allowed, b.constant_buffer_mask, b.constant_buffers);
}

// Bindings already in the record win over the blocks, so it must be initialised; build passes an
// empty one. The returned scissor points into a block. Bit 19 is not merged and stays 0 in the
// result.
void RenderStateBlock::combine_keys(uint64_t* out_key, uint32_t count, const RenderStateBlock* const* blocks,
                                    const ScissorRect** out_scissor, FeatureBits* out_features, DrawBindings& bindings) {
    uint64_t key = 0;
    const ScissorRect* scissor = nullptr;
    FeatureBits features{0, 0};
    for (uint32_t i = 0; i < count; ++i) {
        const RenderStateBlock* b = blocks[i];
        if (!b) continue;
        for (const RenderKeyField& f : {kKeyBlend, kKeyDepthStencil, kKeyRasterizer, kKeyProgram})
            if (f.get(key) == 0) key = f.put(key, f.get(b->key));
        if (kKeyScissor.get(b->key)) {
            key = kKeyScissor.put(key, 1);
            if (!scissor) scissor = b->scissor();
        }
        if (const FeatureBits* fb = b->feature_bits()) {
            // The value is merged before the mask grows, or the block's own bits would be shut
            // out. After value 0, mask 1, a block with value 3, mask 3 adds only bit 1, giving
            // value 2, mask 3.
            features.value |= fb->value & ~features.mask;
            features.mask |= fb->mask;
        }
        // Merging in block order right away gives what merging the remembered blocks afterwards
        // gives, without a limit on how many blocks carry bindings.
        if (b->key & kKeyBindingBits) merge_bindings(bindings, b, 0xFFFF, 0xFF, 0xFF);
    }
    if (features.mask) key = kKeyFeatureBits.put(key, 1);
    key |= bindings_key_bits(bindings);
    *out_key = key;
    if (out_scissor) *out_scissor = scissor;
    if (out_features) *out_features = features;
}

// The scissor and input pointers refer to the source blocks until they are copied; the finished
// block no longer depends on them.
RenderStateBlock* RenderStateBlock::build(ArenaScope* arena, uint32_t count, const RenderStateBlock* const* blocks) {
    DrawBindings bindings{};
    uint64_t key;
    const ScissorRect* scissor;
    FeatureBits features;
    combine_keys(&key, count, blocks, &scissor, &features, bindings);
    const bool section = (key & kKeyBindingBits) != 0;
    uint32_t size = 8 + (scissor ? 8 : 0) + (features.mask ? 8 : 0) + (section ? bindings_size(bindings) : 0);
    auto* block = static_cast<RenderStateBlock*>(allocate_block(arena, size));
    if (!block) return nullptr;
    if (!scissor) key = kKeyScissor.put(key, 0);
    block->key = key;
    uint8_t* p = reinterpret_cast<uint8_t*>(block + 1);
    if (scissor) {
        std::memcpy(p, scissor, 8);
        p += 8;
    }
    if (features.mask) {
        std::memcpy(p, &features, 8);
        p += 8;
    }
    if (section) write_bindings(p, bindings);
    return block;
}

uint32_t blend_factor_to_d3d(uint32_t factor) {
    // D3D numbers its blend factors from 1 and leaves 12 and 13 unassigned: factor 10 becomes 11,
    // factor 11 becomes 14.
    if (factor <= 10) return factor + 1;
    if (factor <= 16) return factor + 3;
    return host::gpu::kBlendZero;  // not an engine factor
}

// D3D does not accept colour factors in the alpha equation, so each is first swapped for its alpha
// counterpart: 2 (source colour) becomes 4 (source alpha), then device value 5.
uint32_t alpha_blend_factor_to_d3d(uint32_t factor) {
    switch (factor) {
        case 2: factor = 4; break;
        case 3: factor = 5; break;
        case 8: factor = 6; break;
        case 9: factor = 7; break;
        case 13: factor = 15; break;
        case 14: factor = 16; break;
        default: break;
    }
    return blend_factor_to_d3d(factor);
}

void FixedName128::assign(FixedName128* buffer, const char* text) {
    // Clearing all 128 bytes and copying at most 127 leaves a terminating 0: a 200-character text
    // keeps its first 127.
    std::memset(buffer->chars, 0, sizeof(buffer->chars));
    size_t n = text ? std::strlen(text) : 0;
    std::memcpy(buffer->chars, text, n < 127 ? n : 127);
    buffer->flag = 0;
}

uint32_t RenderStateBuilder::depth_stencil_id(const DepthStencilDesc& d) {
    namespace gpu = host::gpu;
    desc.presence |= kPresenceDepthStencil;
    DepthStencilKey key;
    // Zeroing also covers padding and the stencil fields skipped below, so descriptions that
    // differ only in disabled stencil settings give identical keys.
    std::memset(&key, 0, sizeof(key));
    key.desc.depth_enable = d.depth_test;
    key.desc.depth_write_mask = d.depth_write ? gpu::kDepthWriteAll : gpu::kDepthWriteZero;
    // Device comparisons and stencil operations start at 1, the engine's at 0.
    key.desc.depth_func = d.depth_func + 1;
    if (d.stencil_enable) {
        key.desc.stencil_enable = 1;
        key.desc.stencil_read_mask = d.stencil_read_mask;
        key.desc.stencil_write_mask = d.stencil_write_mask;
        key.desc.front_face = {d.front_fail_op + 1, d.front_depth_fail_op + 1, d.front_pass_op + 1, d.front_func + 1};
        key.desc.back_face = d.separate_back_face
                                 ? gpu::DepthStencilOpDesc{d.back_fail_op + 1, d.back_depth_fail_op + 1, d.back_pass_op + 1,
                                                           d.back_func + 1}
                                 : key.desc.front_face;
        key.stencil_ref = d.stencil_ref;
    }
    // Both limits must lie strictly inside the range, otherwise both are replaced: min 0.2 with
    // max 1.0 gives 0 to 1.
    const bool bounds = d.depth_bounds_enable && d.depth_bounds_min > 0.0f && d.depth_bounds_max < kDepthBoundsLimit;
    key.bounds_min = bounds ? d.depth_bounds_min : 0.0f;
    key.bounds_max = bounds ? d.depth_bounds_max : 1.0f;
    int32_t index = -1;
    device->get_depth_stencil_state(key, &index);
    // Index 0 becomes id 1. If the index stays -1, the id is 0 and the state remains undecided.
    desc.depth_stencil_id = static_cast<uint32_t>(index + 1);
    return desc.depth_stencil_id;
}

// The scissor and multisample flags stay 0 in the lookup description, so one id stands for four
// device states that differ only in these two.
uint32_t RenderStateBuilder::rasterizer_id(const RasterizerDesc& r) {
    namespace gpu = host::gpu;
    desc.presence |= kPresenceRasterizer;
    gpu::RasterizerDesc d;
    std::memset(&d, 0, sizeof(d));
    d.fill_mode = r.fill + 1;
    d.cull_mode = r.cull == 0 ? gpu::kCullBack : r.cull == 1 ? gpu::kCullFront : gpu::kCullNone;
    d.front_counter_clockwise = 1;
    d.depth_bias = static_cast<int32_t>(r.depth_bias);
    d.depth_bias_clamp = r.depth_bias_clamp;
    d.slope_scaled_depth_bias = r.slope_scaled_depth_bias;
    // With depth clipping off, D3D clamps depth to the viewport range instead.
    d.depth_clip_enable = r.depth_clamp == 0;
    const int32_t index = device->rasterizers.find_or_create<RasterizerValue>(&d, [&](RasterizerValue& v) {
        // Plain, scissor, multisample with scissor, multisample.
        for (uint32_t variant : {0u, 1u, 3u, 2u}) {
            // Works on a copy, because d is the lookup key. Bit 0 of the variant is the scissor
            // and bit 1 multisampling, so variant 2 is multisampling without scissor.
            gpu::RasterizerDesc e = d;
            e.scissor_enable = variant & 1;
            e.multisample_enable = (variant >> 1) & 1;
            device->device->create_rasterizer_state(&e, &v.variants[variant]);
        }
    });
    desc.rasterizer_id = static_cast<uint32_t>(index + 1);
    return desc.rasterizer_id;
}
