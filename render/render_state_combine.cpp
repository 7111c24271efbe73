// Combining blocks into the key and bindings of one draw or dispatch, with the technique resolved
// to a program of the device's shader libraries.
#include "render/bit_count.h"
#include "render/render_device.h"
#include "render/render_state.h"
#include "render/shader_library.h"

namespace {

struct Combined {
    uint64_t key = 0;
    const ScissorRect* scissor = nullptr;
    FeatureBits features{0, 0};
};

// Fixes the precedence for both passes of combine: first, then the array, then last, with null
// blocks skipped.
template <typename Fn>
void for_each_block(uint32_t count, const RenderStateBlock* const* blocks, const RenderStateBlock* first,
                    const RenderStateBlock* last, Fn fn) {
    if (first) fn(first);
    for (uint32_t i = 0; i < count; ++i)
        if (blocks[i]) fn(blocks[i]);
    if (last) fn(last);
}

struct ProgramMasks {
    uint32_t program = 0;  // ((slot << 14) | index) + 1, 0 none
    uint32_t constant_buffers = 0, resource_sets = 0, samplers = 0;
    uint32_t word = 0;
};

// Works in two passes, because the slots to merge depend on the program, and the program can be
// chosen only once the technique and features of all the blocks are known. Without a device or a
// matching program, bindings is left as it was passed in.
void combine(uint64_t* out_key, RenderDevice* device, uint32_t pass, uint32_t count, const RenderStateBlock* const* blocks,
             const RenderStateBlock* first, const RenderStateBlock* last, const ScissorRect** out_scissor,
             DrawBindings& bindings, uint32_t* out_word, bool compute) {
    // The device's default block steps in only when the caller passes no last block, and it has
    // the lowest precedence.
    if (!last && device && device->default_block) last = device->default_block;
    Combined c;
    for_each_block(count, blocks, first, last, [&](const RenderStateBlock* b) {
        for (const RenderKeyField& f : {kKeyBlend, kKeyDepthStencil, kKeyRasterizer, kKeyProgram})
            if (f.get(c.key) == 0) c.key = f.put(c.key, f.get(b->key));
        if (kKeyScissor.get(b->key)) {
            c.key = kKeyScissor.put(c.key, 1);
            if (!c.scissor) c.scissor = b->scissor();
        }
        // The merged value picks the program variant below; the mask only guards bits that an
        // earlier block has decided.
        if (const FeatureBits* fb = b->feature_bits()) {
            c.features.value |= fb->value & ~c.features.mask;
            c.features.mask |= fb->mask;
        }
    });

    ProgramMasks p;
    const uint32_t technique_field = kKeyProgram.get(c.key);
    if (technique_field && device) {
        // Undoes render_program_ref: field 16389 minus 1 is 16388, which gives slot 1 and
        // technique 4. The 15-bit field leaves room for slots 0 and 1 only.
        const uint32_t slot = (technique_field - 1) >> 14;
        const uint32_t technique = (technique_field - 1) & 0x3FFF;
        if (const ShaderLibrary* library = shader_library_in_slot(device, slot)) {
            if (compute) {
                const int32_t index = library->find_variant(technique, pass, c.features.value);
                // An index that is negative or past the end counts as no program, so p stays all
                // zero.
                if (index >= 0 && static_cast<uint32_t>(index) < library->compute_program_count()) {
                    const ComputeProgram* cp = library->compute_program(static_cast<uint32_t>(index));
                    p = {render_program_ref(slot, static_cast<uint32_t>(index)), cp->constant_buffer_mask,
                         cp->resource_set_mask, cp->sampler_mask, cp->uav_flag};
                }
            } else {
                const int32_t index = library->find_graphics_variant(technique, pass, c.features.value);
                if (index >= 0 && static_cast<uint32_t>(index) < library->program_count()) {
                    const GraphicsProgram* gp = library->program(static_cast<uint32_t>(index));
                    p.program = render_program_ref(slot, static_cast<uint32_t>(index));
                    // A slot is merged when any of the five mask entries uses it: masks 0b001 and
                    // 0b100 give 0b101.
                    for (uint32_t s = 0; s < 5; ++s) {
                        p.constant_buffers |= gp->constant_buffer_masks[s];
                        p.resource_sets |= gp->resource_set_masks[s];
                        p.samplers |= gp->sampler_masks[s];
                    }
                    p.word = gp->signature;
                }
            }
        }
    }
    // The technique reference gives way to the program reference, or to 0 when no program was
    // found.
    uint64_t key = kKeyProgram.put(c.key, p.program);
    if (p.program) {
        // Uses the same block order as the first pass, so a slot keeps its first value. The vertex
        // and instance inputs taken here point into the blocks, which must outlive the use of
        // bindings.
        for_each_block(count, blocks, first, last, [&](const RenderStateBlock* b) {
            if (b->key & kKeyBindingBits)
                RenderStateBlock::merge_bindings(bindings, b, p.constant_buffers, p.resource_sets, p.samplers);
        });
    }
    // Counted from the final record, so slots set by the caller before the call are included and a
    // slot bound by several blocks counts once.
    key = kKeySamplerCount.put(key, bit_count32(bindings.sampler_mask));
    key = kKeyConstantBufferCount.put(key, bit_count32(bindings.constant_buffer_mask));
    key = kKeyResourceSetCount.put(key, bit_count32(bindings.resource_set_mask));
    // Bits 4-6 belong to the block form only; bit 19 is not carried by combining.
    key &= ~(kKeyFeatureBits.mask() | kKeyInstanceInput.mask() | kKeyVertexInput.mask() | kKeyStencilRefPerDraw.mask());
    *out_key = key;
    // Points into the first block that has a scissor, and is null when none has.
    if (out_scissor) *out_scissor = c.scissor;
    if (out_word) *out_word = p.word;
}

}  // namespace

void RenderStateBlock::combine_a(uint64_t* out_key, RenderDevice* device, uint32_t pass, uint32_t count,
                                 const RenderStateBlock* const* blocks, const RenderStateBlock* first,
                                 const RenderStateBlock* last, const ScissorRect** out_scissor, DrawBindings& bindings,
                                 uint32_t* out_word) {
    combine(out_key, device, pass, count, blocks, first, last, out_scissor, bindings, out_word, true);
}

void RenderStateBlock::combine_b(uint64_t* out_key, RenderDevice* device, uint32_t pass, uint32_t count,
                                 const RenderStateBlock* const* blocks, const RenderStateBlock* first,
                                 const RenderStateBlock* last, const ScissorRect** out_scissor, DrawBindings& bindings,
                                 uint32_t* out_word) {
    combine(out_key, device, pass, count, blocks, first, last, out_scissor, bindings, out_word, false);
}
