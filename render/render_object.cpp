// Render-object keys and queueing, sub-part draws, the per-model frame outputs.
#include "render/render_object.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "anim/skinned_mesh_buffers.h"
#include "render/command_list.h"
#include "render/material.h"
#include "render/render_views.h"
#include "render/resource_registry.h"
#include "script/binding/fatal_error.h"
#include "script/binding/heap.h"

// Caches recorded draw commands per sub-part and rebuilds them when a render object changes. A key
// change puts the object on a dirty list; submit turns its keys into layer-slot bits, has
// build_draws record draws for those slots, and clears the queued mark. Indirect draws borrow
// argument entries from a pool and hand them back when the draw is freed. The remaining code holds
// frame data: a pass table whose parameters are sorted per pass, views with derived matrices, and
// a batch that collects constant-buffer handles through an atomic counter.
bool RenderSubpart::add_draw(const CachedDraw& draw) {
    if (cached_count >= kSubpartMaxDraws) return false;
    draws[cached_count++] = draw;
    return true;
}

// Keeps a cached draw only if its slot is still in slots and not in rebuild, then records the
// slots set in both masks. With slots 0b1011 and rebuild 0b0110, slot 2 is dropped if cached, slot
// 1 is recorded anew, and slots 0 and 3 stay as they are.
void RenderSubpart::update_draws(const RenderGroup& group, uint64_t slots, uint64_t rebuild, DrawRecorder& recorder) {
    // Walks backwards because a removed draw is replaced by the last one: that one has already
    // been checked, so nothing is skipped.
    for (int32_t i = cached_count - 1; i >= 0; --i) {
        const uint64_t bit = uint64_t{1} << (static_cast<uint32_t>(draws[i].layer_slot) & 63);
        if ((slots & bit) && !(rebuild & bit)) continue;
        if (draws[i].command) recorder.free_command(draws[i].command);
        draws[i] = draws[--cached_count];
    }
    const uint32_t n = topology_index_count(group.topology, primitive_count);
    for (uint64_t todo = rebuild & slots; todo; todo &= todo - 1) {
        const int32_t slot = __builtin_ctzll(todo);
        uint64_t key = 0;
        const void* command = recorder.record(group, slot, n, &key);
        if (!command) continue;
        CachedDraw d{};
        d.layer_slot = slot;
        d.sort_key = key;
        d.command = command;
        if (!add_draw(d)) {
            recorder.free_command(command);  // a sub-part keeps at most nine draws
            break;
        }
    }
}

// Translates a 32-bit layer mask into a mask of slot indices. If slot 3 has layer_bit 5, mask 0x20
// yields bit 3. Several slots may name the same layer, and a layer_bit outside 0 to 31 never
// matches, which also keeps the shift defined.
uint64_t layer_slots_for(const RenderLayerSlot* slots, uint32_t mask) {
    uint64_t out = 0;
    for (int32_t k = 0; k < kLayerSlotCount; ++k) {
        const int32_t b = slots[k].layer_bit;
        if (b >= 0 && b < 32 && (mask & (1u << b))) out |= uint64_t{1} << k;
    }
    return out;
}

// Hands out the byte offset of one entry, preferring returned entries over fresh space at top.
// Returns kEmpty when neither is left, so callers must test for it before calling entry().
uint32_t IndirectArgsBuffer::take() {
    if (free_head != kEmpty) {
        const uint32_t at = free_head;
        if (data && at % kEntryBytes == 0 && uint64_t{at} + kEntryBytes <= capacity) {
            // Word 5 of a free entry holds the offset of the next free one. Draw arguments fill at
            // most words 0 to 4, so the link does not overlap them.
            free_head = entry(at)[5];
            return at;
        }
        free_head = kEmpty;  // a broken list is dropped, never followed
    }
    // The sum is done in 64 bits so that an offset near the 32-bit limit cannot wrap and pass the
    // check.
    if (!data || uint64_t{top} + kEntryBytes > capacity) return kEmpty;
    const uint32_t at = top;
    top += kEntryBytes;
    return at;
}

// Pushes the entry on the front of the free list, so the next take returns it first. An entry must
// be given back once only: a second time would link it into the list twice and two draws could
// share it.
void IndirectArgsBuffer::give_back(uint32_t offset) {
    if (!data || offset % kEntryBytes || uint64_t{offset} + kEntryBytes > capacity) return;
    entry(offset)[5] = free_head;
    free_head = offset;
}

// Clearing both pointers keeps a later call on the same draw from returning its entry again. The
// command must come from the engine heap, which is why submit accepts only lists without an arena.
void RenderSubpart::free_draw(CachedDraw& d) {
    if (d.args_buffer) static_cast<IndirectArgsBuffer*>(d.args_buffer)->give_back(d.args_offset);
    if (d.command) engine_heap().free(const_cast<void*>(d.command));
    d.command = nullptr;
    d.args_buffer = nullptr;
}

namespace {

// Mixes two 16-bit handles per step: count 3 takes two words, the second also covering the two
// bytes after the third handle. Count 0 returns the seed unchanged.
uint32_t handle_hash(const uint8_t* handles, uint32_t count) {
    uint32_t h = 0x55555555u;
    for (uint32_t i = 0; i < (count + 1) / 2; ++i) {
        uint32_t word;
        std::memcpy(&word, handles + 4 * i, 4);
        h = (h ^ word) * 16777619u;
    }
    return h;
}


}  // namespace

// Reads the binding counts from the command's first eight bytes and replaces the low 19 bits,
// which include those counts, with a hash of the handles. Bits 19 and up are kept, so they still
// dominate the order, while draws with equal bindings get equal low bits. A command with no
// bindings keeps its key as it is.
uint64_t draw_sort_key(const uint8_t* command) {
    uint64_t key;
    std::memcpy(&key, command, 8);
    const uint32_t samplers = (key >> 7) & 15, cbs = (key >> 11) & 15, sets = (key >> 15) & 15;
    if ((samplers | cbs | sets) == 0) return key;
    // Handles start at byte 20, or at 28 when bit 20 of the key is set. Samplers come first, then
    // sets, then constant buffers; sampler handles are stepped over and do not enter the hash.
    const uint8_t* handles = command + 20 + (((key >> 20) & 1) ? 8 : 0);
    const uint8_t* set_handles = handles + 2 * samplers;
    const uint8_t* cb_handles = set_handles + 2 * sets;
    const uint32_t A = handle_hash(cb_handles, cbs);
    const uint32_t B = handle_hash(set_handles, sets);
    const uint32_t a = A ^ A >> 8 ^ A >> 16 ^ A >> 24;
    const uint32_t b = B ^ B >> 13;
    // Only the low byte of a has effect, masking the low byte of b. With a ending in 0x0F and b =
    // 0x12345 the result is 0x12305.
    const uint32_t low = ((a | 0xFFFFFF00u) & b) & 0x7FFFFu;
    return (key & ~uint64_t{0x7FFFF}) | low;
}

// Records one command per slot in both rebuild and the group's current slots. State blocks are
// gathered once and shared by those draws; the pass, the argument source and the command differ
// per slot. Needs a heap-backed list, since free_draw later frees each command with the engine
// heap.
void RenderSubpart::build_draws(RenderGroup& group, ConstantBufferHandle cb, uint64_t rebuild, const SceneSubmit& s) {
    CommandList& list = *s.list;
    MaterialInstance* material = group.material;
    SkinnedMeshBuffers* skin = s.skin;
    const bool skinned = group.skin_index >= 0 && skin && group.skin_index < skin->record_count;

    // The sub-part's own block: its vertex input and, when it instances, its instance input.
    InputBytes vertex_bytes, instance_bytes;
    const uint32_t vn = std::min<uint32_t>(stream_count, kSubpartMaxStreams);
    auto* vi = reinterpret_cast<VertexInputDesc*>(vertex_bytes.bytes);
    *vi = {vertex_format_id, index_buffer.value, static_cast<uint8_t>(vn), static_cast<uint8_t>(index_32bit ? 1 : 0)};
    vertex_bytes.streams(sizeof(VertexInputDesc), vn, vertex_offsets, vertex_buffers, vertex_strides);
    auto* ii = reinterpret_cast<InstanceInputDesc*>(instance_bytes.bytes);
    bool instancing = false;
    if (skinned) {
        // Skinned groups read their two instance streams from the skinning buffers.
        *ii = {2, 1, start_instance};
        const uint32_t offsets[2] = {0, 0};
        const uint8_t strides[2] = {4, 4};
        instance_bytes.streams(sizeof(InstanceInputDesc), 2, offsets, skin->skin_buffers, strides);
        // A plain sub-part, with no instance streams and a count of 1, gets no instance input at
        // all.
        instancing = true;
    } else if (instance_stream_count != 0 || instance_count != 1) {
        const uint32_t in = std::min<uint32_t>(instance_stream_count, kSubpartMaxStreams);
        *ii = {in, instance_count, start_instance};
        instance_bytes.streams(sizeof(InstanceInputDesc), in, instance_offsets, instance_buffers, instance_strides);
        instancing = true;
    }
    RenderStateDesc sd{};
    sd.presence = kPresenceBindings;
    sd.bindings.vertex_input = vi;
    sd.bindings.instance_input = instancing ? ii : nullptr;
    RenderStateBlock* sub_block = RenderStateBlock::create_from_desc(nullptr, sd);
    RenderStateBlock* cb_block = nullptr;
    if (cb) {
        RenderStateDesc cd{};
        cd.presence = kPresenceBindings;
        // The mask bit and the array index must agree: the buffer is bound at slot 1.
        cd.bindings.constant_buffer_mask = 1u << 1;
        cd.bindings.constant_buffers[1] = cb.value;
        cb_block = RenderStateBlock::create_from_desc(nullptr, cd);
    }
    // At most 11 entries are used: the skinning block, the sub-part block, five presets, the
    // constant-buffer block, the material state, the shared block and the technique. The limit of
    // five in the preset loop keeps the array from overflowing, so raise both together.
    const RenderStateBlock* blocks[12];
    uint32_t count = 0;
    if (skinned) blocks[count++] = skin->state_block;
    blocks[count++] = sub_block;
    // When binding fails, the material's state and technique blocks are left out, but its presets
    // are still added.
    const bool bound = material && material->ensure_bound();
    if (material)
        for (int32_t i = 0; i < material->presets.count && i < 5; ++i) blocks[count++] = material->presets.items[i];
    blocks[count++] = cb_block;
    if (bound) blocks[count++] = material->state_block(nullptr);
    blocks[count++] = s.shared_block;
    if (bound) blocks[count++] = material->technique_block;

    // Without a material, the group's own layer mask alone decides the layers.
    const uint32_t material_layers = material ? material->layer_mask : 0xFFFFFFFFu;
    const uint64_t slots = layer_slots_for(s.layer_slots, group.layer_mask & material_layers);
    // Stale draws go before new ones are recorded, so their argument entries and cache places can
    // be used again by the loop below. The walk runs backwards for the same reason as in
    // update_draws.
    for (int32_t i = cached_count - 1; i >= 0; --i) {
        const uint64_t bit = uint64_t{1} << (static_cast<uint32_t>(draws[i].layer_slot) & 63);
        if ((slots & bit) && !(rebuild & bit)) continue;
        free_draw(draws[i]);
        draws[i] = draws[--cached_count];
    }

    const uint32_t n = topology_index_count(group.topology, primitive_count);
    const bool indexed = static_cast<bool>(index_buffer);
    const RenderStateBlock* saved_first = list.first_block;
    const RenderStateBlock* saved_last = list.last_block;
    // pass_index is overwritten for each slot and put back once after the loop, because the list
    // is shared with other sub-parts.
    const uint32_t saved_pass = list.pass_index;
    // Testing the cache size here means the append at the end of the loop needs no check of its
    // own.
    for (uint64_t todo = rebuild & slots; todo && cached_count < kSubpartMaxDraws; todo &= todo - 1) {
        const int32_t k = __builtin_ctzll(todo);
        const RenderLayerSlot& ls = s.layer_slots[k];
        list.pass_index = ls.layer_bit >= 0 ? static_cast<uint32_t>(ls.layer_bit) : 0;
        if (ls.pass_states) {
            list.first_block = ls.pass_states->states[0];
            list.last_block = ls.pass_states->states[1];
        }
        CachedDraw d{};
        d.layer_slot = k;
        DrawDesc dd{};
        dd.primitive = static_cast<uint8_t>(group.topology >= 0 && group.topology <= 5 ? group.topology : 0);
        IndirectArgsBuffer* args = k == kIndirectSlotA ? s.args_a : k == kIndirectSlotB ? s.args_b : nullptr;
        uint32_t* entry = nullptr;
        if (skinned) {
            SkinDrawRecord& r = skin->records[group.skin_index];
            r.index_count = n;
            r.start_index = start_index;
            r.base_vertex = base_vertex;
            dd.mode = indexed ? kDrawIndexedIndirect : kDrawIndirect;
            dd.count = 1;
            // Records are five 32-bit words, 20 bytes, so skin_index 3 reads its arguments at byte
            // 60. For indirect draws dd.start is a byte offset into the argument buffer, not a
            // first vertex.
            dd.start = 20u * static_cast<uint32_t>(group.skin_index);
            dd.start_index = 20;
            dd.argument_buffer = skin->argument_buffer;
        } else if (args) {
            const uint32_t at = args->take();
            if (at == IndirectArgsBuffer::kEmpty) continue;  // no entry left: the slot is not drawn
            entry = args->entry(at);
            if (indexed) {
                // Order of an indexed indirect draw: index count, instance count, start index,
                // base vertex, start instance. The instance count is written as 0, so the entry
                // draws no instances as it stands. The non-indexed form has no start index and is
                // four words long.
                const uint32_t words[5] = {n, 0, start_index, static_cast<uint32_t>(base_vertex), 0};
                std::memcpy(entry, words, sizeof words);
            } else {
                const uint32_t words[4] = {n, 0, static_cast<uint32_t>(base_vertex), 0};
                std::memcpy(entry, words, sizeof words);
            }
            d.args_offset = at;
            d.args_buffer = args;
            dd.mode = indexed ? kDrawIndexedIndirect : kDrawIndirect;
            dd.count = 1;
            dd.start = at;
            dd.start_index = IndirectArgsBuffer::kEntryBytes;
            dd.argument_buffer = args->buffer;
        } else {
            dd.mode = indexed ? kDrawIndexed : kDrawNonIndexed;
            // Direct draws pass the primitive count, while the indirect ones above store the index
            // count n.
            dd.count = primitive_count;
            dd.start = static_cast<uint32_t>(base_vertex);
            dd.start_index = start_index;
        }
        DrawState state{};
        draw_bindings_reset(state.bindings);
        RenderStateBlock::combine_b(&state.key, s.device, list.pass_index, count, blocks, list.first_block, list.last_block,
                                    &state.scissor, state.bindings, &state.signature);
        uint32_t* out_offsets = nullptr;
        uint16_t* out_handles = nullptr;
        // Only draws that keep their per-draw data ask for the out-pointers (and a record of their own).
        const bool keeps_data = (draw_flags & 0x11) != 0;
        const uint8_t* command =
            list.add_draw(dd, state, keeps_data ? &out_offsets : nullptr, keeps_data ? &out_handles : nullptr);
        list.first_block = saved_first;
        list.last_block = saved_last;
        if (!command) {
            free_draw(d);  // gives the entry back
            continue;
        }
        d.command = command;
        if (!skinned) {
            if (draw_flags & 0x11) {
                d.draw_data[0] = out_offsets;
                d.draw_data[1] = out_handles;
            }
            if ((draw_flags & 0x8) && entry) {
                // Word 2 is the start index in the indexed layout and the first vertex in the
                // other one.
                d.args_entry[0] = entry + 2;
                d.args_entry[1] = entry;
            }
        }
        // The group's own key applies only to the layer it names; other layers take a key hashed
        // from the recorded command.
        d.sort_key = group.layer_key == ls.layer_bit ? group.layer_sort_key : draw_sort_key(command);
        draws[cached_count++] = d;
    }
    list.pass_index = saved_pass;
    // blocks points at these two through every pass of the loop, so they can be freed only now.
    engine_heap().free(sub_block);
    engine_heap().free(cb_block);
}

// Converts primitives to indices: 10 primitives give 30, 12, 60, 20, 11 and 10 for topologies 0 to
// 5. An unknown topology gives 0.
uint32_t topology_index_count(int32_t topology, uint32_t p) {
    switch (topology) {
        case 0: return 3 * p;
        case 1: return p + 2;
        case 2: return 6 * p;
        case 3: return 2 * p;
        case 4: return p + 1;
        case 5: return p;
        default: return 0;
    }
}

// Bit 0 of flags marks the object as queued, so repeated changes add it once. With no list
// attached only the mark is set. The list grows from 16 by doubling.
void RenderObject::queue() {
    if (flags & 1) return;
    if (!dirty_objects) {
        flags |= 1;
        return;
    }
    DirtyObjectList& l = *dirty_objects;
    if (l.count == l.capacity) {
        const int32_t cap = l.capacity ? l.capacity * 2 : 16;
        void* grown = engine_heap().reallocate(l.items, sizeof(RenderObject*) * static_cast<size_t>(cap));
        // Not marked queued: the object stays off the list as it was, and the next change queues it.
        if (!grown) throw std::bad_alloc();
        l.items = static_cast<RenderObject**>(grown);
        l.capacity = cap;
    }
    flags |= 1;
    l.items[l.count++] = this;
}

// Takes one reference per filled place, which release_attachments gives back through the same
// registry. Attaching the same model twice uses two places and two references. Returns false, with
// no reference taken, when every place is in use.
bool RenderObject::attach_model(ResourceRegistry* registry, SceneResource* model) {
    if (!registry || !model) return false;
    for (RenderObjectAttachment& a : attachments)
        if (!a.model) {
            model->add_ref();
            a = {registry, model};
            return true;
        }
    return false;
}

void RenderObject::release_attachments() {
    for (RenderObjectAttachment& a : attachments) {
        if (a.model && a.registry) a.registry->release(a.model);
        a = {};
    }
}

bool RenderObject::add_key(int16_t key) {
    for (int32_t i = 0; i < key_count; ++i)
        if (keys[i] == key) return false;
    if (key_count >= kRenderObjectMaxKeys) return false;
    queue();  // first: a dirty list that cannot grow (std::bad_alloc) leaves the keys as they were
    keys[key_count++] = key;
    return true;
}

bool RenderObject::remove_key(int16_t key) {
    for (int32_t i = 0; i < key_count; ++i)
        if (keys[i] == key) {
            queue();  // as in add_key
            // The last key fills the gap, so order is not kept: removing 4 from 4, 7, 9 leaves 9,
            // 7.
            keys[i] = keys[--key_count];
            return true;
        }
    return false;
}

// Collects the layer slots of the object's keys and, when bit 2 of flags is set, of its groups'
// keys too. Keys that share a slot set one bit, so that slot is built once.
uint64_t RenderObject::pass_slots(const RenderPassTable& table) const {
    uint64_t bits = 0;
    auto add = [&](int16_t key) {
        if (key < 0 || key >= kPassKeyCount) return;  // not a pass of the table
        const int32_t slot = table.passes[key].layer_slot;
        if (slot >= 0 && slot < kLayerSlotCount) bits |= uint64_t{1} << slot;
    };
    for (int32_t k = 0; k < key_count && k < kRenderObjectMaxKeys; ++k) add(keys[k]);
    if (flags & 4)
        for (int32_t g = 0; g < group_count; ++g)
            for (int32_t k = 0; k < groups[g].group_key_count && k < 4; ++k) add(groups[g].group_keys[k]);
    return bits;
}

// Rebuilds the draws for the object's slots that are also in mask. The queued mark is cleared even
// when nothing was recorded, so the next key change can queue the object again.
void RenderObject::submit(const SceneSubmit& s, uint64_t mask) {
    // Cached draws are freed with the engine heap, so only heap lists may record them.
    const bool can_record = s.list && !s.list->arena && s.layer_slots && s.pass_table;
    const uint64_t bits = can_record ? pass_slots(*s.pass_table) & mask : 0;
    if (bits) {
        for (int32_t g = 0; g < group_count; ++g) {
            RenderGroup& group = groups[g];
            const ConstantBufferHandle cb = cb_override ? cb_override : group.cb;
            for (int32_t k = 0; k < group.subpart_count && group.subparts; ++k) group.subparts[k].build_draws(group, cb, bits, s);
        }
        built_mask = 0xFFFFFFFFu;
    }
    flags &= static_cast<uint16_t>(~1u);
}

// Frees the cached draws with the engine heap first and empties each cache, so the shared release
// below finds none and the empty recorder has no command to free.
void RenderObject::release(RenderDevice* device) {
    for (int32_t g = 0; g < group_count; ++g)
        for (int32_t k = 0; k < groups[g].subpart_count && groups[g].subparts; ++k) {
            RenderSubpart& sp = groups[g].subparts[k];
            for (int32_t i = 0; i < sp.cached_count; ++i) RenderSubpart::free_draw(sp.draws[i]);
            sp.cached_count = 0;
        }
    struct NoRecorder final : DrawRecorder {
        const void* record(const RenderGroup&, int32_t, uint32_t, uint64_t*) override { return nullptr; }
        void free_command(const void*) override {}
    } none;
    release(device, none);
    CommandList::free_finished(command_list);
    command_list = nullptr;
}

void RenderObject::release(RenderDevice* device, DrawRecorder& recorder) {
    for (int32_t g = 0; g < group_count; ++g) {
        RenderGroup& group = groups[g];
        if (group.cb) {
            // Only a buffer the group owns is destroyed, but the handle is cleared either way.
            // cb_override has no such test: the object is treated as its owner.
            if (group.owns_cb() && device) device->destroy_constant_buffer(group.cb);
            group.cb = kNoConstantBuffer;
        }
        for (int32_t s = 0; s < group.subpart_count && group.subparts; ++s) {
            RenderSubpart& sp = group.subparts[s];
            for (int32_t i = 0; i < sp.cached_count; ++i) {
                CachedDraw& d = sp.draws[i];
                if (d.args_buffer) static_cast<IndirectArgsBuffer*>(d.args_buffer)->give_back(d.args_offset);
                d.args_buffer = nullptr;
                if (d.command) recorder.free_command(d.command);
            }
            sp.cached_count = 0;
        }
    }
    if (cb_override && device) device->destroy_constant_buffer(cb_override);
    cb_override = kNoConstantBuffer;
    engine_heap().free(skin_data);
    skin_data = nullptr;
    JointMask::free(joint_mask);
    joint_mask = nullptr;
    // Bit 1 of flags means the object owns its pose; otherwise the pointer is just dropped.
    if (flags & 2) Pose::free(pose);
    pose = nullptr;
}

// One zeroed allocation holds the table and its e parameters; a negative e counts as 0. Returns
// null when memory runs out, so callers must check.
RenderPassTable* RenderPassTable::create(int32_t e) {
    if (e < 0) e = 0;
    void* block = engine_heap().allocate(bytes_for(e), 16);
    if (!block) return nullptr;
    std::memset(block, 0, bytes_for(e));
    auto* t = static_cast<RenderPassTable*>(block);
    for (RenderPassRecord& p : t->passes) new (&p) RenderPassRecord();
    t->flag = 0;
    for (PassView& v : t->views) new (&v) PassView();
    t->parameter_total = e;
    t->zero = 0;
    return t;
}

void RenderPassTable::destroy(RenderPassTable* t) {
    if (t) engine_heap().free(t);
}

// Relaxed stores order nothing between threads, so writers of the previous frame must have
// finished first. The side array's count is reset before its pointer is dropped, since it is
// reached through that pointer.
void RenderPassTable::reset_frame() {
    for (RenderPassRecord& p : passes) {
        p.count().store(0, std::memory_order_relaxed);
        if (p.side_array) p.side_array->count.store(0, std::memory_order_relaxed);
        p.side_array = nullptr;
    }
}

void RenderPassTable::sort_pass(int32_t key) {
    if (key < 0 || key >= kPassKeyCount) return;
    const RenderPassRecord& p = passes[key];
    // Sorts no more than the pass's capacity: 12 written with room for 8 sorts 8. The stable sort
    // keeps parameters with equal keys in their stored order.
    const int32_t n = std::min(p.written(), p.parameter_capacity);
    if (n <= 1 || p.parameter_first < 0 || p.parameter_first + n > parameter_total) return;
    PassParameter* first = parameters() + p.parameter_first;
    std::stable_sort(first, first + n, [](const PassParameter& a, const PassParameter& b) { return a.key < b.key; });
}

// With kViewComputedProjection set, the product is calculated on each call and not stored;
// otherwise the stored matrix is copied.
void PassView::view_projection_matrix(float out[16]) const {
    if (!(std::atomic_ref<uint32_t>(const_cast<uint32_t&>(flags)).load(std::memory_order_acquire) & kViewComputedProjection)) {
        std::memcpy(out, view_projection, 64);
        return;
    }
    ViewMatrix v, p;
    std::memcpy(v.m, view, 64);
    std::memcpy(p.m, projection, 64);
    std::memcpy(out, ViewMatrix::multiply(v, p).m, 64);
}

// Returns one row of the inverse view matrix, cached in first_matrix. While the cache is stale or
// being written, each caller inverts the view itself and never waits; one of them also stores the
// result. The row wraps, so 5 reads row 1.
void PassView::first_matrix_row(int32_t row, float out[4]) {
    row &= 3;
    std::atomic_ref<uint32_t> f(flags);
    uint32_t word = f.load(std::memory_order_acquire);
    if (!(word & (kViewRebuildFirstMatrix | kViewRebuilding))) {
        std::memcpy(out, first_matrix + 4 * row, 16);
        return;
    }
    ViewMatrix v;
    std::memcpy(v.m, view, 64);
    const ViewMatrix world = ViewMatrix::inverse(v);
    if ((word & kViewRebuildFirstMatrix) && !(word & kViewRebuilding) &&
        f.compare_exchange_strong(word, (word & ~kViewRebuildFirstMatrix) | kViewRebuilding, std::memory_order_acq_rel)) {
        std::memcpy(first_matrix, world.m, 64);
        f.fetch_and(~kViewRebuilding, std::memory_order_release);
    }
    std::memcpy(out, world.m + 4 * row, 16);
}

// Throws on failure, unlike RenderPassTable::create. The zeroed block also gives count its
// starting value of 0.
ConstantUploadBatch* ConstantUploadBatch::create(int32_t capacity) {
    if (capacity < 0) capacity = 0;
    // Zeroed by the heap: a large batch's pages are touched only as handles are queued.
    void* block = engine_heap().allocate_zeroed(bytes_for(capacity), 64);
    if (!block) throw std::bad_alloc();
    auto* b = static_cast<ConstantUploadBatch*>(block);
    b->capacity = capacity;
    return b;
}

void ConstantUploadBatch::destroy(ConstantUploadBatch* batch) {
    if (batch) engine_heap().free(batch);
}

int32_t ConstantUploadBatch::queued() const {
    const int32_t n = std::atomic_ref<int32_t>(const_cast<int32_t&>(count)).load(std::memory_order_relaxed);
    // Between a failed push's add and its subtraction the counter can exceed capacity, so the
    // value is clamped.
    return std::clamp(n, 0, capacity);
}

// Reserves n places with one atomic add, then stores what fits. With capacity 100, 95 queued and n
// = 8, five are stored, three are taken off the counter and the result is false, so a false return
// may still have queued the first handles. The relaxed counter only hands out places; a reader
// needs its own synchronisation to see the handles.
bool ConstantUploadBatch::push_many(const ConstantBufferHandle* h, int32_t n) {
    if (n <= 0) return true;
    const int32_t first = counter().fetch_add(n, std::memory_order_relaxed);
    const int32_t fit = std::clamp(capacity - first, 0, n);
    if (fit < n) counter().fetch_sub(n - fit, std::memory_order_relaxed);
    ConstantBufferHandle* out = handles();
    for (int32_t i = 0; i < fit; ++i) out[first + i] = h[i];
    return fit == n;
}

bool ConstantUploadBatch::push(ConstantBufferHandle handle) {
    const int32_t n = counter().fetch_add(1, std::memory_order_relaxed);
    // With capacity 4, the fifth push gets n = 4, undoes its add and stores nothing.
    if (n >= capacity) {
        counter().fetch_sub(1, std::memory_order_relaxed);
        return false;
    }
    handles()[n] = handle;
    return true;
}
