// Execution of draw and dispatch records on the render context: key diffing, programs, vertex
// streams, the slot filters with their binding caches, UAVs and the draw and dispatch calls.
#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>

#include "render/command_list.h"
#include "render/render_context.h"
#include "render/shader_library.h"

namespace {

// One mask over the three count fields, so a single test of the key tells whether a record carries
// slot values at all.
constexpr uint64_t kSlotCountBits = kKeySamplerCount.mask() | kKeyConstantBufferCount.mask() | kKeyResourceSetCount.mask();
// The topology sits in bits 10 to 16 of flags. The ten bits below it hold the stream counts
// written by bind_vertex_streams, and bit 17 is the multisample flag, so each writer must clear
// and set only its own bits.
constexpr uint32_t kTopologyShift = 10;
constexpr uint32_t kTopologyMask = 0x7Fu << kTopologyShift;
constexpr uint32_t kMultisampleFlag = 1u << 17;
constexpr uint32_t kFormatR16Uint = 57, kFormatR32Uint = 42;
// Both values are loop bounds over stage indices, so the smaller one covers stages 0 and 1 and
// leaves stages 2 to 4 untouched.
constexpr uint32_t kAllStages = 5, kPixelVertexStages = 2;

template <typename T>
T load(const uint8_t* p) {
    // Records are packed, so a value can sit at an unaligned address, such as the 32-bit offset
    // two bytes into an indirect dispatch's arguments. Copying the bytes avoids alignment and
    // aliasing trouble that a pointer cast would bring.
    T v;
    std::memcpy(&v, p, sizeof(T));
    return v;
}

// Dirty register ranges of up to five stages.
struct Ranges {
    // The start values form an empty range: hi is below lo, so any() is false, and the first
    // widen() replaces both through min and max.
    int32_t lo[5] = {INT_MAX, INT_MAX, INT_MAX, INT_MAX, INT_MAX};
    int32_t hi[5] = {-1, -1, -1, -1, -1};
    void widen(uint32_t stage, int32_t first, int32_t last) {
        // One range per stage also covers the gaps. If registers 2 and 5 change, 2 to 5 are sent,
        // so the pointer arrays passed by the filters must hold current values for 3 and 4 as
        // well.
        lo[stage] = std::min(lo[stage], first);
        hi[stage] = std::max(hi[stage], last);
    }
    bool any(uint32_t stage) const { return hi[stage] >= lo[stage]; }
    // send(stage, first register, count) for every stage with a changed range.
    template <typename Send>
    void send(uint32_t stages, Send send_range) const {
        for (uint32_t st = 0; st < stages; ++st)
            if (any(st))
                send_range(static_cast<gpu::ShaderStage>(st), static_cast<uint32_t>(lo[st]),
                           static_cast<uint32_t>(hi[st] - lo[st] + 1));
    }
};

// Calls changed(slot, value) for each slot of a packed slot block whose value differs from the one
// its cache remembers, and remembers the new one. Slots are the mask's set bits in order; the
// block holds one 16-bit value for each, at most `count` of them.
template <typename Changed>
void for_changed_slots(uint32_t mask, uint32_t count, const uint8_t* slots, uint16_t* cache, Changed changed) {
    // k walks the packed values while s is the slot number. Mask 0b10110 names slots 1, 2 and 4,
    // which take values 0, 1 and 2; with a count of 2, slot 4 is not visited and its cache entry
    // stays.
    uint32_t k = 0;
    for (uint32_t m = mask; m && k < count; m &= m - 1, ++k) {
        const uint32_t s = static_cast<uint32_t>(std::countr_zero(m));
        const uint16_t v = load<uint16_t>(slots + 2 * k);
        if (cache[s] == v) continue;
        // The value is remembered even if no stage of the current program reads the slot. A later
        // program that does read it would then see no change, which is why bind_program and
        // bind_compute_program reset these caches when the register masks differ.
        cache[s] = v;
        changed(s, v);
    }
}

// Expands a UAV block into registers: slot s covers base..base + n - 1 of the program.
template <typename Resolve>
bool expand_uavs(const UavBlock& block, uint16_t* cache, gpu::GpuUnorderedAccessView** views, uint32_t bases, uint32_t counts,
                 uint32_t reg_mask, Resolve resolve, int32_t* lo, int32_t* hi) {
    *lo = INT_MAX;
    *hi = -1;
    uint32_t k = 0;
    for (uint32_t m = block.mask; m && k < block.count; m &= m - 1, ++k) {
        const uint32_t s = static_cast<uint32_t>(std::countr_zero(m));
        const uint16_t v = block.slots[k];
        if (cache[s] == v) continue;
        cache[s] = v;
        // Each slot has three bits in both words, and the count is stored minus one. For slot 2, a
        // base field of 5 and a count field of 2 give registers 5, 6 and 7; a base of 6 with the
        // same count stops after 7, since there are eight registers.
        const uint32_t base = (bases >> (3 * s)) & 7;
        const uint32_t max_n = ((counts >> (3 * s)) & 7) + 1;
        uint32_t n = 0;
        for (uint32_t i = 0; i < max_n && base + i < 8; ++i) {
            gpu::GpuUnorderedAccessView* view = nullptr;
            // n counts the handles the slot really holds, not the views found: resolve succeeds
            // for a handle whose view is null. Handles run without gaps from index 0, so base + n
            // - 1 is the last register to send.
            if (resolve(v, i, &view)) ++n;
            // A register missing from the program's mask gets null even if the slot supplies a
            // view for it.
            views[base + i] = (reg_mask & (1u << (base + i))) ? view : nullptr;
        }
        if (n == 0) continue;
        *lo = std::min(*lo, static_cast<int32_t>(base));
        *hi = std::max(*hi, static_cast<int32_t>(std::min(base + n, 8u) - 1));
    }
    return *hi >= *lo;
}

}  // namespace

// ---- One draw ----

void RenderContext::apply_state_key(const uint8_t* command) {
    // A record is the 8-byte key, an 8-byte rectangle if the key's scissor flag is set, the 8-byte
    // stream pointer, the mask header with its slot values, and the draw arguments. p steps
    // through these in that order, so each part must advance it by its exact size, whether or not
    // it binds anything.
    const uint64_t key = load<uint64_t>(command);
    const uint64_t last = last_key;
    // A set bit marks a key field that differs from the previous record, and an unchanged field
    // normally costs no device call. The old key is kept in a local because the stencil test
    // further down still needs its per-draw flag.
    const uint64_t diff = key ^ last;
    last_key = key;
    const uint8_t* p = command + 8;

    const uint32_t program = kKeyProgram.get(key);
    // Field 0 keeps the current program. The program goes first because the slot filters below
    // read its register masks.
    if ((diff & kKeyProgram.mask()) && program) bind_program(program);

    const uint32_t blend = kKeyBlend.get(key);
    if ((diff & kKeyBlend.mask()) && blend) {
        // Ids are one-based, so id 3 reads entry 2. Id 0 keeps the bound blend state, and an id
        // beyond the table is ignored.
        if (blend - 1 < owner->blend_keys.entry_capacity()) {
            const BlendKeyValue& v = owner->blend_keys.value<BlendKeyValue>(static_cast<int32_t>(blend - 1));
            context->om_set_blend_state(v.state, v.blend_factor, v.sample_mask);
        }
    }

    const bool per_draw = kKeyStencilRefPerDraw.get(key) != 0;
    // The second condition covers a return from per-draw references to the state's own one. With
    // the same state id in both records the depth field shows no difference, yet the device still
    // holds the reference of the last draw.
    if ((diff & kKeyDepthStencil.mask()) || (kKeyStencilRefPerDraw.get(last) && !per_draw)) {
        // Id 0 names no state: the device's default state is bound (never entry -1).
        const uint32_t id = kKeyDepthStencil.get(key);
        const DepthStencilKeyValue* e =
            id && id - 1 < owner->depth_stencil_keys.entry_capacity()
                ? &owner->depth_stencil_keys.value<DepthStencilKeyValue>(static_cast<int32_t>(id - 1))
                : nullptr;
        gpu::GpuDepthStencilState* state = e ? e->state : nullptr;
        const uint32_t ref = e ? e->stencil_ref : 0;
        if (per_draw) {
            // The draw function sets the state with the command's reference.
            if (state != depth_state_) depth_word_ = ~uint64_t{0};
            depth_state_ = state;
        } else {
            // Clearing the pointer's two low bits and shifting by six moves its bit 2 to bit 8,
            // which leaves the low eight bits for the reference. A pointer of 0x1000 with
            // reference 5 gives 0x40005, so one comparison covers both.
            const uint64_t word = ((reinterpret_cast<uintptr_t>(state) & ~uintptr_t{3}) << 6) | ref;
            depth_state_ = state;
            if (word != depth_word_) {
                depth_word_ = word;
                context->om_set_depth_stencil_state(state, ref);
            }
        }
        // The bounds are only recorded here, without a device call. Without an entry they span the
        // full range from 0 to 1.
        bounds_min_ = e ? e->bounds_min : 0.0f;
        bounds_max_ = e ? e->bounds_max : 1.0f;
    }

    const bool has_rect = kKeyScissor.get(key) != 0;
    ScissorRect rect{0, 0, 0, 0};
    // The rectangle takes up space only when the flag is set; otherwise the stream pointer follows
    // the key directly.
    if (has_rect) {
        std::memcpy(&rect, p, 8);
        p += 8;
    }
    // The rectangle's numbers are not part of the key, so the diff can't reveal that they changed.
    // A non-zero rectangle is therefore sent with each record that has a rasterizer id, while an
    // all-zero one goes out only when the key fields changed or the rasterizer state is unknown.
    const bool nonzero_rect = has_rect && (rect.left | rect.top | rect.right | rect.bottom) != 0;
    const uint32_t raster = kKeyRasterizer.get(key);
    if (((diff & (kKeyRasterizer.mask() | kKeyScissor.mask())) || nonzero_rect || !rasterizer_known_) && raster) {
        if (raster - 1 < owner->rasterizers.entry_capacity()) {
            const RasterizerValue& v = owner->rasterizers.value<RasterizerValue>(static_cast<int32_t>(raster - 1));
            // The four variants are indexed by multisampling times two plus scissoring:
            // multisampled with a rectangle is 3, single-sampled with one is 1. The multisample
            // bit comes from flags and not from the key, so the diff misses a change of it; a
            // cleared rasterizer_known_ forces a new choice.
            const uint32_t variant = 2 * ((flags & kMultisampleFlag) ? 1 : 0) + (has_rect ? 1 : 0);
            gpu::GpuRasterizerState* state = v.variants[variant];
            if (state != rasterizer_ || !rasterizer_known_) {
                rasterizer_ = state;
                rasterizer_known_ = true;
                context->rs_set_state(state);
            }
        }
        if (has_rect) {
            const gpu::Rect r{rect.left, rect.top, rect.right, rect.bottom};
            context->rs_set_scissor_rects(1, &r);
        }
    }

    // Every recorded draw carries its stream pointer and mask header.
    const auto* streams = load<const CommandStreamRecord*>(p);
    p += 8;
    // A null pointer leaves the layout, buffers and instance count of an earlier record in force.
    if (streams) bind_vertex_streams(streams);
    p = bind_graphics_slots(p, key);
    // The low five bits of the key pick the draw function, and values from 10 up are the same
    // functions with a per-draw stencil reference: 1 and 11 both reach draw_indexed. Null entries
    // and values from 20 up draw nothing, although the state above has been applied by then.
    const uint32_t function = static_cast<uint32_t>(key & 0x1F);
    if (function < 20 && draw_function_table[function]) (this->*draw_function_table[function])(p, function >= 10);
}

// ---- Draw functions ----

const RenderContext::DrawFunction RenderContext::draw_function_table[20] = {
    // Without instance input, then with it.
    &RenderContext::draw, &RenderContext::draw_indexed, &RenderContext::draw_indirect, &RenderContext::draw_indexed_indirect,
    nullptr, &RenderContext::draw_instanced, &RenderContext::draw_indexed_instanced, &RenderContext::draw_indirect,
    &RenderContext::draw_indexed_indirect, nullptr,
    // The same with the stencil reference of each draw.
    &RenderContext::draw, &RenderContext::draw_indexed, &RenderContext::draw_indirect, &RenderContext::draw_indexed_indirect,
    nullptr, &RenderContext::draw_instanced, &RenderContext::draw_indexed_instanced, &RenderContext::draw_indirect,
    &RenderContext::draw_indexed_indirect, nullptr,
};

// Shared first step of the draw functions, which must run before their device call. The top byte
// of w[0] is the topology and that of w[1] the stencil reference; the low 24 bits are left to the
// caller. With w[0] = 0x04000024 the topology is 4 and the count 36.
void RenderContext::begin_draw(const uint32_t* w, bool stencil_ref) {
    work_recorded = 1;
    const uint32_t topology = w[0] >> 24;
    // flags doubles as the cache of the bound topology. The field is seven bits wide, so a
    // topology has to stay below 128 or it would spill into the multisample flag.
    if (((flags & kTopologyMask) >> kTopologyShift) != topology) {
        flags = (flags & ~kTopologyMask) | (topology << kTopologyShift);
        context->ia_set_primitive_topology(topology);
    }
    if (stencil_ref) {
        const uint32_t ref = w[1] >> 24;
        // This must be the same packing as in apply_state_key, since both compare against
        // depth_word_. A run of draws with equal state and reference then sets it once.
        const uint64_t word = ((reinterpret_cast<uintptr_t>(depth_state_) & ~uintptr_t{3}) << 6) | ref;
        if (word != depth_word_) {
            depth_word_ = word;
            context->om_set_depth_stencil_state(depth_state_, ref);
        }
    }
}

void RenderContext::draw(const uint8_t* args, bool stencil_ref) {
    uint32_t w[3];
    std::memcpy(w, args, sizeof(w));
    begin_draw(w, stencil_ref);
    context->draw(w[0] & 0xFFFFFF, w[1] & 0xFFFFFF);
}

void RenderContext::draw_indexed(const uint8_t* args, bool stencil_ref) {
    uint32_t w[4];
    std::memcpy(w, args, sizeof(w));
    begin_draw(w, stencil_ref);
    // w[2] is the first index and w[1] the vertex offset. Masking to 24 bits removes the stencil
    // byte and also means the offset can't be negative.
    context->draw_indexed(w[0] & 0xFFFFFF, w[2], static_cast<int32_t>(w[1] & 0xFFFFFF));
}

void RenderContext::draw_instanced(const uint8_t* args, bool stencil_ref) {
    uint32_t w[3];
    std::memcpy(w, args, sizeof(w));
    begin_draw(w, stencil_ref);
    // The record itself holds no instance count. It comes from the last stream record bound, so
    // bind_vertex_streams has to run before this; w[2] is the first instance.
    context->draw_instanced(w[0] & 0xFFFFFF, instance_count_, w[1] & 0xFFFFFF, w[2]);
}

void RenderContext::draw_indexed_instanced(const uint8_t* args, bool stencil_ref) {
    uint32_t w[4];
    std::memcpy(w, args, sizeof(w));
    begin_draw(w, stencil_ref);
    // As in draw_instanced, the instance count is that of the bound stream record. The extra word
    // w[3] is the first instance.
    context->draw_indexed_instanced(w[0] & 0xFFFFFF, instance_count_, w[2], static_cast<int32_t>(w[1] & 0xFFFFFF), w[3]);
}

void RenderContext::draw_indirect(const uint8_t* args, bool stencil_ref) {
    uint32_t w[3];
    std::memcpy(w, args, sizeof(w));
    const uint32_t count = w[0] & 0xFFFFFF;
    if (count == 0) return;  // no draws: nothing at all, not even the topology
    begin_draw(w, stencil_ref);
    const BufferEntry* b = owner->buffer(static_cast<BufferHandle>(w[2] & 0xFFFF));
    // A missing or unusable buffer ends the draw only after begin_draw, so the topology and
    // stencil reference are already set and the context counts as having recorded work.
    if (!b || !b->buffer || !b->bind_flags) return;
    // The high half of w[2] is the byte step between argument blocks. Zero means tightly packed
    // blocks of four 32-bit values, so a start of 64 with three draws reads at 64, 80 and 96.
    const uint32_t stride = (w[2] >> 16) ? (w[2] >> 16) : 16;
    const uint32_t start = w[1] & 0xFFFFFF;
    for (uint32_t i = 0; i < count; ++i) context->draw_instanced_indirect(b->buffer, start + i * stride);
}

void RenderContext::draw_indexed_indirect(const uint8_t* args, bool stencil_ref) {
    uint32_t w[3];
    std::memcpy(w, args, sizeof(w));
    // Unlike draw_indirect, a zero count still sets the topology and stencil reference here; only
    // the loop below then has nothing to issue.
    begin_draw(w, stencil_ref);
    const BufferEntry* b = owner->buffer(static_cast<BufferHandle>(w[2] & 0xFFFF));
    if (!b || !b->buffer || !b->bind_flags) return;
    const uint32_t count = w[0] & 0xFFFFFF;
    // Indexed argument blocks have five 32-bit values, hence a default step of 20 bytes: a start
    // of 40 with two draws reads at 40 and 60.
    const uint32_t stride = (w[2] >> 16) ? (w[2] >> 16) : 20;
    const uint32_t start = w[1] & 0xFFFFFF;
    for (uint32_t i = 0; i < count; ++i) context->draw_indexed_instanced_indirect(b->buffer, start + i * stride);
}

// ---- Programs and streams ----

void RenderContext::bind_program(uint32_t field) {
    // The field is one-based. After subtracting one, bit 14 chooses between two library slots and
    // the low 14 bits are the index in that library: field 0x4003 becomes 0x4002, which is program
    // 2 of slot 1.
    const uint32_t ref = field - 1;
    const ShaderLibrary* lib = shader_library_in_slot(owner, (ref >> 14) & 1);
    const GraphicsProgram* p = lib ? lib->program(ref & 0x3FFF) : nullptr;
    if (!p) {
        // An unknown program binds no shaders, so nothing of a previous one is drawn with.
        program_ = nullptr;
        for (uint32_t s = 0; s < 5; ++s)
            if (shaders_[s]) {
                shaders_[s] = nullptr;
                context->set_shader(static_cast<gpu::ShaderStage>(s), nullptr);
            }
        return;
    }
    // A shader in stage 2, 3 or 4 makes bind_graphics_slots use the five-stage filters; otherwise
    // the shorter two-stage ones are enough.
    const uint8_t extra = (p->shaders[2] | p->shaders[3] | p->shaders[4]) != 0 ? 1 : 0;
    if (program_) {
        const GraphicsProgram* q = program_;
        // The two-stage filters update the caches without sending anything to stages 2 to 4. When
        // the kind of program changes, a cached value therefore doesn't prove that each stage has
        // it, and all three caches are dropped.
        if (extra != extra_stages_) {
            std::fill(std::begin(cb_cache_), std::end(cb_cache_), kUnknownSlot);
            std::fill(std::begin(rs_cache_), std::end(rs_cache_), kUnknownSlot);
            std::fill(std::begin(sampler_cache_), std::end(sampler_cache_), kUnknownSlot);
        } else {
            // A cached value was sent only to the stages whose mask had the slot. If slot 3 went
            // to stage 1 and the new program also reads it in stage 0, keeping the cache would
            // skip the slot and leave stage 0 with an old buffer.
            if (std::memcmp(p->constant_buffer_masks, q->constant_buffer_masks, sizeof(p->constant_buffer_masks)) != 0)
                std::fill(std::begin(cb_cache_), std::end(cb_cache_), kUnknownSlot);
            // A set slot lands on registers the program's base and count words name, so those
            // count as well as the masks.
            if (std::memcmp(p->resource_set_masks, q->resource_set_masks, sizeof(p->resource_set_masks)) != 0 ||
                std::memcmp(p->shader_resource_masks, q->shader_resource_masks, sizeof(p->shader_resource_masks)) != 0 ||
                p->resource_set_bases != q->resource_set_bases || p->resource_set_counts != q->resource_set_counts)
                std::fill(std::begin(rs_cache_), std::end(rs_cache_), kUnknownSlot);
            if (std::memcmp(p->sampler_masks, q->sampler_masks, sizeof(p->sampler_masks)) != 0)
                std::fill(std::begin(sampler_cache_), std::end(sampler_cache_), kUnknownSlot);
        }
        // bind_graphics_uavs skips slots whose cached value is unchanged, so a program that places
        // UAVs on other registers has to forget that memory first.
        if (p->uav_mask != q->uav_mask || p->uav_flag != q->uav_flag || p->uav_bases != q->uav_bases ||
            p->uav_counts != q->uav_counts)
            forget_graphics_uavs();
    }
    program_ = p;
    extra_stages_ = extra;
    for (uint32_t s = 0; s < 5; ++s) {
        gpu::GpuShader* shader = p->shader(s);
        // Programs often share shaders, so each stage is compared by itself. A null from the new
        // program is bound like a shader and switches off what the previous one left in that
        // stage.
        if (shader != shaders_[s]) {
            shaders_[s] = shader;
            context->set_shader(static_cast<gpu::ShaderStage>(s), shader);
        }
    }
    // This has to follow the assignment of program_, because the expansion takes bases, counts and
    // register mask from it. The UAV block is kept in the context and not in the draw record, so
    // it must be laid out again for the new program here.
    bind_graphics_uavs();
}

void RenderContext::bind_vertex_streams(const CommandStreamRecord* r) {
    // The known flag forces a first bind even if the id happens to equal the remembered one, which
    // includes id 0 with its null layout.
    if (r->layout_id != vertex_format_id_ || !input_layout_known_) {
        vertex_format_id_ = r->layout_id;
        input_layout_known_ = true;
        // The low 19 bits name the format and the bits above go to vertex_format_layout: id
        // 0x100005 is format 5 with an upper part of 2. Without a format both slot counts become 0
        // and a null layout is bound.
        const VertexFormat* f = r->layout_id ? vertex_format_of(owner, r->layout_id & 0x7FFFF) : nullptr;
        vertex_slots_ = f ? f->vertex_slots : 0;
        instance_slots_ = f ? f->instance_slots : 0;
        context->ia_set_input_layout(f ? vertex_format_layout(f, r->layout_id >> 19) : nullptr);
    }
    // The top bit carries the index width and the rest the handle, so a change of either rebinds.
    // Handle 7 with 32-bit indices gives 0x80000007.
    const uint32_t index_key = ((r->count_flags & 0x10) ? 0x80000000u : 0u) | r->index_buffer.value;
    if (index_key != index_key_) {
        index_key_ = index_key;
        const BufferEntry* b = r->index_buffer ? owner->buffer(r->index_buffer) : nullptr;
        context->ia_set_index_buffer(b && b->bind_flags ? b->buffer : nullptr,
                                     (index_key & 0x80000000u) ? kFormatR32Uint : kFormatR16Uint, 0);
    }
    // The vertex arrays are used for at most 16 streams, so a larger count in the record is cut
    // off.
    const uint32_t n = std::min<uint32_t>(r->stream_count(), 16);
    bool changed = false;
    for (uint32_t i = 0; i < n; ++i) {
        const uint16_t h = r->handles()[i];
        const BufferEntry* b = h ? owner->buffer(BufferHandle(h)) : nullptr;
        gpu::GpuBuffer* buffer = b && b->bind_flags ? b->buffer : nullptr;
        const uint32_t stride = r->strides()[i], offset = r->offsets()[i];
        // The resolved buffer is compared and not the handle, so a handle that now leads to
        // another buffer is also noticed.
        if (buffer != vertex_buffers_[i] || stride != strides_[i] || offset != offsets_[i]) {
            vertex_buffers_[i] = buffer;
            strides_[i] = stride;
            offsets_[i] = offset;
            changed = true;
        }
    }
    if (changed) {
        // One call sends the streams from slot 0, even if a single one changed. Its length is what
        // the layout expects, such as 2 vertex and 1 instance slots giving 3, or the record's own
        // count when there is no layout.
        const uint32_t slots = vertex_slots_ + instance_slots_;
        context->ia_set_vertex_buffers(0, std::min<uint32_t>(slots ? slots : n, 16), vertex_buffers_, strides_, offsets_);
    }
    // The low four bits of stream_counts go to bits 0 to 3 and the rest start at bit 5, so 0x12
    // becomes 0x22. The topology and multisample bits above are preserved.
    flags = (flags & ~0x3FFu) | (r->stream_counts & 0xF) | ((r->stream_counts >> 4) << 5);
    // Kept for the instanced draw functions, which read it when this record's draw is issued.
    instance_count_ = r->instance_count;
}

// ---- Resolving slots ----

gpu::GpuShaderResourceView* RenderContext::default_view() const {
    const TextureEntry* t = owner->texture(owner->parity_textures[0]);
    return t ? t->shader_view : nullptr;
}

gpu::GpuShaderResourceView* RenderContext::resource_view(uint16_t h) const {
    // Handle 0, an unusable resource and one without a view all fall back to the default view. The
    // result is null only if that texture or its view is missing too.
    if (h == 0) return default_view();
    if (resource_slot_is_buffer(h)) {
        const BufferEntry* b = owner->buffer(resource_slot_buffer(h));
        return b && b->bind_flags && b->shader_view ? b->shader_view : default_view();
    }
    const TextureEntry* t = owner->texture(TextureHandle(h & 0x3FFF));  // a texture is the low 14 bits
    return t && t->shader_view ? t->shader_view : default_view();
}

gpu::GpuUnorderedAccessView* RenderContext::unordered_view(uint16_t h) const {
    // UAVs have no default: an absent resource gives null, so shader writes never land in a
    // substitute.
    if (h == 0) return nullptr;
    if (resource_slot_is_buffer(h)) {
        const BufferEntry* b = owner->buffer(resource_slot_buffer(h));
        return b && b->bind_flags ? b->unordered_view : nullptr;
    }
    const TextureEntry* t = owner->texture(TextureHandle(h & 0x3FFF));  // a texture is the low 14 bits
    return t ? t->unordered_view : nullptr;
}

uint32_t RenderContext::slot_handles(uint16_t value, const uint16_t** out) const {
    // A single handle needs storage that outlives the call. The next call on the same thread
    // overwrites it, so a caller must use the returned pointer before resolving another slot.
    static thread_local uint16_t single;
    // Bit 14 marks a direct resource instead of a set: 0x4005 yields the one handle 5, while
    // 0x0005 yields all handles of set 5. Zero or an unknown set yields a null pointer and a count
    // of 0.
    if (value & 0x4000) {
        single = static_cast<uint16_t>(value & ~0x4000);
        *out = &single;
        return 1;
    }
    const ResourceSetRecord* set = value ? owner->resource_set(ResourceSetHandle(value)) : nullptr;
    if (!set) {
        *out = nullptr;
        return 0;
    }
    *out = const_cast<ResourceSetRecord*>(set)->handles();
    return set->count;
}

gpu::GpuSamplerState* RenderContext::sampler_state(uint16_t value) const {
    // Ids are one-based here too: id 1 is entry 0. Zero and ids beyond the table give null.
    return value && value - 1u < owner->samplers.entry_capacity() ? owner->samplers.value<SamplerValue>(value - 1).state : nullptr;
}

gpu::GpuBuffer* RenderContext::constant_buffer_of(uint16_t value) const {
    const ConstantBufferRecord* rec = value ? owner->constant_buffer(ConstantBufferHandle(value)) : nullptr;
    return rec ? rec->buffer : nullptr;
}

RenderContext::RegisterSpan RenderContext::expand_resource_set(uint16_t value, uint32_t slot, uint32_t bases, uint32_t counts,
                                                               uint32_t used, gpu::GpuShaderResourceView** views) const {
    const uint16_t* handles;
    const uint32_t have = slot_handles(value, &handles);
    // Each slot has four bits in both words; bases count in steps of two registers and counts are
    // stored minus one. For slot 1, bases 0x30 and counts 0x20 give base 6 and room for 3, so a
    // set of two handles fills registers 6 and 7 and returns {6, 8}, with the end exclusive.
    const uint32_t base = 2 * ((bases >> (4 * slot)) & 0xF);
    const uint32_t n = std::min(have, ((counts >> (4 * slot)) & 0xF) + 1);
    // Registers beyond the 32 the stages share are never written.
    const uint32_t last = std::min(base + (n ? n : 1), 32u);
    // The bound on n is tested first because handles is null for an empty slot. A register outside
    // the used mask gets null, even if the set has a handle for it.
    for (uint32_t i = base; i < last; ++i) views[i] = (i - base < n && (used & (1u << i))) ? resource_view(handles[i - base]) : nullptr;
    return {base, last};
}

bool RenderContext::slot_unordered_view(uint16_t value, uint32_t i, gpu::GpuUnorderedAccessView** out) const {
    const uint16_t* handles;
    const uint32_t n = slot_handles(value, &handles);
    // False means past the end of the slot's handles, which lets expand_uavs count them. A handle
    // that exists but has no view still returns true, with null in *out.
    if (i >= n) return false;
    *out = unordered_view(handles[i]);
    return true;
}

// ---- Graphics slot filters ----

const uint8_t* RenderContext::bind_graphics_slots(const uint8_t* header, uint64_t key) {
    // The header is a 16-bit constant buffer mask, then one byte each for the set and sampler
    // masks. Two-byte values follow for samplers, sets and constant buffers, in the order of the
    // count fields taken from the key: counts of 1, 2 and 3 make 4 + 12 = 16 bytes.
    const uint16_t cb_mask = load<uint16_t>(header);
    const uint8_t rs_mask = header[2], sampler_mask = header[3];
    const uint32_t ns = kKeySamplerCount.get(key), nr = kKeyResourceSetCount.get(key), nc = kKeyConstantBufferCount.get(key);
    const uint8_t* samplers = header + 4;
    const uint8_t* sets = samplers + 2 * ns;
    const uint8_t* cbs = sets + 2 * nr;
    const uint8_t* end = cbs + 2 * nc;
    // The end is returned even if nothing is bound, because the draw arguments start there.
    // Without a program the caches stay untouched, so these values aren't mistaken for bound ones.
    if (!program_ || !(key & kSlotCountBits)) return end;
    if (extra_stages_) {
        bind_sampler_slots(sampler_mask, ns, samplers);
        bind_resource_set_slots(rs_mask, nr, sets);
        bind_stage_slots(cb_mask, nc, cbs);
    } else {
        bind_sampler_slots_pv(sampler_mask, ns, samplers);
        bind_resource_set_slots_pv(rs_mask, nr, sets);
        bind_stage_slots_pv(cb_mask, nc, cbs);
    }
    return end;
}

void RenderContext::bind_stage_slots(uint32_t m, uint32_t n, const uint8_t* s) { filter_constant_buffer_slots(m, n, s, kAllStages); }
void RenderContext::bind_sampler_slots(uint32_t m, uint32_t n, const uint8_t* s) { filter_sampler_slots(m, n, s, kAllStages); }
void RenderContext::bind_resource_set_slots(uint32_t m, uint32_t n, const uint8_t* s) {
    filter_resource_set_slots(m, n, s, kAllStages);
}
// The _pv forms share caches and pointer arrays with the five-stage forms and differ only in how
// many stages they send to.
void RenderContext::bind_stage_slots_pv(uint32_t m, uint32_t n, const uint8_t* s) {
    filter_constant_buffer_slots(m, n, s, kPixelVertexStages);
}
void RenderContext::bind_sampler_slots_pv(uint32_t m, uint32_t n, const uint8_t* s) {
    filter_sampler_slots(m, n, s, kPixelVertexStages);
}
void RenderContext::bind_resource_set_slots_pv(uint32_t m, uint32_t n, const uint8_t* s) {
    filter_resource_set_slots(m, n, s, kPixelVertexStages);
}

// Samplers: slot s is register s; id 0 binds nothing.
void RenderContext::filter_sampler_slots(uint32_t mask, uint32_t count, const uint8_t* slots, uint32_t stages) {
    const GraphicsProgram* p = program_;
    if (!p) return;
    Ranges r;
    for_changed_slots(mask, count, slots, sampler_cache_, [&](uint32_t s, uint16_t v) {
        // The pointer is stored even if no stage reads the slot, since a range sent for its
        // neighbours may run across it.
        sampler_ptrs_[s] = sampler_state(v);
        for (uint32_t st = 0; st < stages; ++st)
            if (p->sampler_masks[st] & (1u << s)) r.widen(st, static_cast<int32_t>(s), static_cast<int32_t>(s));
    });
    // Sending waits until the whole block is read, so each stage gets at most one call however
    // many slots changed.
    r.send(stages, [&](gpu::ShaderStage st, uint32_t first, uint32_t n) {
        context->set_samplers(st, first, n, sampler_ptrs_ + first);
    });
}

// Resource sets: each set expands to the registers its slot names in the program.
void RenderContext::filter_resource_set_slots(uint32_t mask, uint32_t count, const uint8_t* slots, uint32_t stages) {
    const GraphicsProgram* p = program_;
    if (!p) return;
    Ranges r;
    for_changed_slots(mask, count, slots, rs_cache_, [&](uint32_t s, uint16_t v) {
        // All stages share the one srv_ array. A register is therefore filled if at least one
        // stage that has this slot reads it, and all five stages are asked, even when fewer are
        // sent to.
        uint32_t used = 0;
        for (uint32_t st = 0; st < 5; ++st)
            if (p->resource_set_masks[st] & (1u << s)) used |= p->shader_resource_masks[st];
        const RegisterSpan span = expand_resource_set(v, s, p->resource_set_bases, p->resource_set_counts, used, srv_);
        if (span.first >= span.last) return;
        for (uint32_t st = 0; st < stages; ++st)
            if (p->resource_set_masks[st] & (1u << s))
                r.widen(st, static_cast<int32_t>(span.first), static_cast<int32_t>(span.last - 1));
    });
    r.send(stages, [&](gpu::ShaderStage st, uint32_t first, uint32_t n) {
        context->set_shader_resources(st, first, n, srv_ + first);
    });
}

// Constant buffers: slot s is register s; handle 0 binds null.
void RenderContext::filter_constant_buffer_slots(uint32_t mask, uint32_t count, const uint8_t* slots, uint32_t stages) {
    const GraphicsProgram* p = program_;
    if (!p) return;
    Ranges r;
    // The mask is cut to slots 0 to 13. As the dropped bits are the highest, the remaining slots
    // still pair with the right values in the block.
    for_changed_slots(mask & 0x3FFFu, count, slots, cb_cache_, [&](uint32_t s, uint16_t v) {
        cb_ptrs_[s] = constant_buffer_of(v);
        for (uint32_t st = 0; st < stages; ++st)
            if (p->constant_buffer_masks[st] & (1u << s)) r.widen(st, static_cast<int32_t>(s), static_cast<int32_t>(s));
    });
    r.send(stages, [&](gpu::ShaderStage st, uint32_t first, uint32_t n) {
        context->set_constant_buffers(st, first, n, cb_ptrs_ + first);
    });
}

// ---- UAVs ----

bool RenderContext::expand_graphics_uavs(int32_t* lo, int32_t* hi) {
    // Returning early leaves the cache as it is, so a block that arrives before its program is
    // expanded once bind_program runs.
    if (!program_ || uav_block_.count == 0) return false;
    auto resolve = [this](uint16_t v, uint32_t i, gpu::GpuUnorderedAccessView** out) { return slot_unordered_view(v, i, out); };
    return expand_uavs(uav_block_, uav_cache_, uav_, program_->uav_bases, program_->uav_counts, program_->uav_mask, resolve, lo,
                       hi);
}

void RenderContext::bind_graphics_uavs() {
    int32_t lo, hi;
    if (!expand_graphics_uavs(&lo, &hi)) return;
    // Render targets and UAVs are set by the same device call, so the current targets are passed
    // again to keep them bound. A range of 2 to 4 sends three views, starting at uav_ + 2.
    context->om_set_render_targets_and_unordered_access_views(colour_count, render_targets, depth_view, static_cast<uint32_t>(lo),
                                                             static_cast<uint32_t>(hi - lo + 1), uav_ + lo, kUavInitialCounts);
}

void RenderContext::bind_compute_uavs() {
    // Compute keeps its own cache and view array, so graphics and compute UAV bindings don't
    // disturb each other's memory of what is bound.
    if (!compute_ || uav_block_.count == 0) return;
    auto resolve = [this](uint16_t v, uint32_t i, gpu::GpuUnorderedAccessView** out) { return slot_unordered_view(v, i, out); };
    int32_t lo, hi;
    if (!expand_uavs(uav_block_, cuav_cache_, cuav_, compute_->uav_bases, compute_->uav_counts, compute_->uav_mask, resolve, &lo,
                     &hi))
        return;
    context->cs_set_unordered_access_views(static_cast<uint32_t>(lo), static_cast<uint32_t>(hi - lo + 1), cuav_ + lo,
                                           kUavInitialCounts);
}

// ---- Compute slot filters ----

uint32_t RenderContext::bind_compute_slots(const uint8_t* header, uint64_t key) {
    const uint16_t cb_mask = load<uint16_t>(header);
    const uint8_t rs_mask = header[2], sampler_mask = header[3];
    const uint32_t ns = kKeySamplerCount.get(key), nr = kKeyResourceSetCount.get(key), nc = kKeyConstantBufferCount.get(key);
    const uint8_t* samplers = header + 4;
    const uint8_t* sets = samplers + 2 * ns;
    const uint8_t* cbs = sets + 2 * nr;
    // Only kinds 2 and 4 reach the device, the same test as in execute_compute_commands. The size
    // is returned in each case, so the caller still finds the arguments behind the slots.
    if (compute_ && (kind == 2 || kind == 4)) {
        bind_compute_sampler_slots(sampler_mask, ns, samplers);
        bind_compute_resource_set_slots(rs_mask, nr, sets);
        bind_compute_cb_slots(cb_mask, nc, cbs);
    }
    return 4 + 2 * (ns + nr + nc);
}

void RenderContext::bind_compute_sampler_slots(uint32_t mask, uint32_t count, const uint8_t* slots) {
    const ComputeProgram* p = compute_;
    if (!p) return;
    // There is a single stage, so a plain pair of bounds does the work of Ranges, with the same
    // empty start values.
    int32_t lo = INT_MAX, hi = -1;
    for_changed_slots(mask, count, slots, csampler_cache_, [&](uint32_t s, uint16_t v) {
        csampler_ptrs_[s] = sampler_state(v);
        if (p->sampler_mask & (1u << s)) lo = std::min(lo, static_cast<int32_t>(s)), hi = std::max(hi, static_cast<int32_t>(s));
    });
    if (hi >= lo) context->cs_set_samplers(static_cast<uint32_t>(lo), static_cast<uint32_t>(hi - lo + 1), csampler_ptrs_ + lo);
}

void RenderContext::bind_compute_resource_set_slots(uint32_t mask, uint32_t count, const uint8_t* slots) {
    const ComputeProgram* p = compute_;
    if (!p) return;
    int32_t lo = INT_MAX, hi = -1;
    for_changed_slots(mask, count, slots, crs_cache_, [&](uint32_t s, uint16_t v) {
        const RegisterSpan span =
            expand_resource_set(v, s, p->resource_set_bases, p->resource_set_counts, p->shader_resource_mask, csrv_);
        // The views are written to csrv_ in each case, but the range grows only if the program
        // reads this slot.
        if (span.first < span.last && (p->resource_set_mask & (1u << s)))
            lo = std::min(lo, static_cast<int32_t>(span.first)), hi = std::max(hi, static_cast<int32_t>(span.last - 1));
    });
    if (hi >= lo) context->cs_set_shader_resources(static_cast<uint32_t>(lo), static_cast<uint32_t>(hi - lo + 1), csrv_ + lo);
}

void RenderContext::bind_compute_cb_slots(uint32_t mask, uint32_t count, const uint8_t* slots) {
    const ComputeProgram* p = compute_;
    if (!p) return;
    int32_t lo = INT_MAX, hi = -1;
    // The same cut to slots 0 to 13 as for graphics, again without shifting the lower values.
    for_changed_slots(mask & 0x3FFFu, count, slots, ccb_cache_, [&](uint32_t s, uint16_t v) {
        ccb_ptrs_[s] = constant_buffer_of(v);
        if (p->constant_buffer_mask & (1u << s)) lo = std::min(lo, static_cast<int32_t>(s)), hi = std::max(hi, static_cast<int32_t>(s));
    });
    if (hi >= lo) context->cs_set_constant_buffers(static_cast<uint32_t>(lo), static_cast<uint32_t>(hi - lo + 1), ccb_ptrs_ + lo);
}

// ---- Compute ----

void RenderContext::bind_compute_program(uint32_t field) {
    if (kind != 2 && kind != 4) return;
    const uint32_t ref = field - 1;
    const ShaderLibrary* lib = shader_library_in_slot(owner, (ref >> 14) & 1);
    const ComputeProgram* p = lib ? lib->compute_program(ref & 0x3FFF) : nullptr;
    // A cached value is only good for the registers the old program gave its slot, so each cache
    // is dropped when the masks, bases or counts behind it differ.
    if (compute_ && p) {
        const ComputeProgram* q = compute_;
        if (p->constant_buffer_mask != q->constant_buffer_mask) std::fill(std::begin(ccb_cache_), std::end(ccb_cache_), kUnknownSlot);
        if (p->resource_set_mask != q->resource_set_mask || p->shader_resource_mask != q->shader_resource_mask ||
            p->resource_set_bases != q->resource_set_bases || p->resource_set_counts != q->resource_set_counts)
            std::fill(std::begin(crs_cache_), std::end(crs_cache_), kUnknownSlot);
        if (p->sampler_mask != q->sampler_mask) std::fill(std::begin(csampler_cache_), std::end(csampler_cache_), kUnknownSlot);
        if (p->uav_mask != q->uav_mask || p->uav_bases != q->uav_bases || p->uav_counts != q->uav_counts) {
            std::fill(std::begin(cuav_cache_), std::end(cuav_cache_), kUnknownSlot);
            // Old views are cleared along with the cache, because a range sent for the new program
            // may span registers that none of its slots fill.
            std::fill(std::begin(cuav_), std::end(cuav_), nullptr);
        }
    }
    // An unknown program leaves compute_ null: the shader is unbound below, and the compute
    // filters then return without touching their caches.
    compute_ = p;
    gpu::GpuShader* shader = p ? p->compute_shader() : nullptr;
    if (shader != compute_shader_) {
        compute_shader_ = shader;
        context->cs_set_shader(shader);
    }
}

void RenderContext::execute_compute_commands(const CommandPointers& commands) {
    const auto* at = reinterpret_cast<const uint8_t*>(commands.commands);
    // The array holds pointers to commands, which may be embedded in larger elements. A stride of
    // 0 means the pointers lie next to each other.
    const uint32_t stride = commands.stride ? commands.stride : sizeof(void*);
    const bool touches_device = kind == 2 || kind == 4;
    for (uint32_t i = 0; i < commands.count; ++i) {
        const uint8_t* cmd = load<const uint8_t*>(at + static_cast<size_t>(i) * stride);
        if (!cmd) continue;
        const uint64_t key = load<uint64_t>(cmd);
        const uint8_t* p = cmd + 8;
        const uint32_t field = kKeyProgram.get(key);
        if (field != last_compute_field_) {
            // The field is remembered only if the program can be bound. For other kinds
            // bind_compute_program returns at once, and remembering it would hide the bind that is
            // still to be done.
            if (touches_device) last_compute_field_ = field;
            if (field) bind_compute_program(field);
        }
        // Here the mask header is present only if at least one count is non-zero, unlike draws,
        // which carry it each time. Without slots the arguments follow the key directly.
        if (key & kSlotCountBits) p += bind_compute_slots(p, key);
        if (!touches_device) continue;
        // This runs for each command, after a possible program change, so the views are in place
        // before the dispatch. Slots with unchanged values are skipped, and the device call is
        // left out if none changed.
        bind_compute_uavs();
        const uint32_t mode = static_cast<uint32_t>(key & 0x1F);
        if (mode >= 2) continue;  // a dispatch recorded without arguments does nothing
        work_recorded = 1;
        if (mode == 1) {
            // Indirect arguments are a 16-bit buffer handle and, right behind it, a 32-bit byte
            // offset. Without a usable buffer nothing is dispatched.
            const BufferEntry* b = owner->buffer(BufferHandle(load<uint16_t>(p)));
            if (b && b->bind_flags && b->buffer) context->dispatch_indirect(b->buffer, load<uint32_t>(p + 2));
        } else {
            // Mode 0 carries three 32-bit group counts for x, y and z.
            context->dispatch(load<uint32_t>(p), load<uint32_t>(p + 4), load<uint32_t>(p + 8));
        }
    }
}
