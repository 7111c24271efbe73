/*
 * Packs draws and dispatches into variable-length binary records and builds the pass, binding and
 * clear data that go with them. A draw starts with a 64-bit key whose counts and flags give its
 * size, so later calls can copy or measure a record from its bytes. The record holds the address
 * of a separate stream record, which draws with equal vertex inputs share through a hash table.
 * Memory comes from an arena if the list has one, otherwise from the engine heap, and that choice
 * decides who releases it. On the heap, finishing moves new stream records into a chain that can
 * refill another cache.
 */
#include "render/command_list.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

#include "render/bit_count.h"
#include "render/shader_library.h"
#include "script/binding/arena.h"
#include "script/binding/fatal_error.h"
#include "script/binding/hash.h"
#include "script/binding/heap.h"

namespace {

// Passing an earlier result as x continues that hash, so several separate fields can be hashed as
// one byte sequence.
uint32_t fnv_bytes(const void* data, size_t n, uint32_t x = kFnv32Basis) {
    const auto* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < n; ++i) {
        x ^= p[i];
        x *= kFnv32Prime;
    }
    return x;
}

// Rounds up to a multiple of 16: 1 gives 16, 16 stays 16 and 0 stays 0.
uint32_t ceil16(uint32_t x) { return (x + 15) & ~15u; }
uint32_t popcount(uint32_t v) { return bit_count32(v); }

// Writes the slot header a draw or dispatch record carries (constant-buffer mask, resource-set
// mask, sampler mask) and then the bound slots' handles, samplers first, in mask order; returns
// the byte after them.
uint8_t* write_slot_block(uint8_t* w, const DrawBindings& b) {
    // Limited to 14 slots, as in the counts taken by add_draw and add_dispatch. A bit above 13
    // would otherwise pack a handle for which the record has no room.
    const uint16_t cb_mask = b.constant_buffer_mask & 0x3FFF;
    std::memcpy(w, &cb_mask, 2);
    w[2] = b.resource_set_mask;
    w[3] = b.sampler_mask;
    return pack_binding_slots(w + 4, b, cb_mask);
}

}  // namespace

// Turns a primitive count into the vertex or index count the draw needs: four triangles are 12 in
// a list but 6 in a strip. An unknown type gives a count and topology of 0.
PrimitiveCount primitive_vertices(uint8_t type, uint32_t count) {
    switch (type) {
        case kPrimitiveTriangleList: return {count * 3, gpu::kTopologyTriangleList};
        case kPrimitiveTriangleStrip: return {count + 2, gpu::kTopologyTriangleStrip};
        case kPrimitiveTriangleListAdjacency: return {count * 6, gpu::kTopologyTriangleListAdj};
        case kPrimitiveLineList: return {count * 2, gpu::kTopologyLineList};
        case kPrimitiveLineStrip: return {count + 1, gpu::kTopologyLineStrip};
        case kPrimitivePointList: return {count, gpu::kTopologyPointList};
        default: return {0, 0};
    }
}

// Extra readable bytes needed after a record if each handle group is read in whole 16-byte steps
// from its own start. The groups lie back to back at 2 bytes a handle, and the arguments behind
// them already cover part of the overrun. With 1, 2 and 1 handles the reads reach max(16, 2 + 16,
// 6 + 16) = 22 bytes; 8 bytes of handles and 12 of arguments leave a slack of 2.
uint32_t command_tail_slack(uint32_t a, uint32_t b, uint32_t c, uint32_t argument_bytes) {
    const uint32_t reach = std::max({ceil16(2 * a), 2 * a + ceil16(2 * b), 2 * a + 2 * b + ceil16(2 * c)});
    // Signed, because the arguments often reach further than the reads: no handles and 12 argument
    // bytes give -12, which becomes a slack of 0.
    const int64_t extra = int64_t{reach} - 2 * int64_t{a + b + c} - argument_bytes;
    return extra > 0 ? static_cast<uint32_t>(extra) : 0;
}

// ---- StateBlockCache ----

uint32_t StateBlockCache::hash(const Key& k) {
    // Fields are hashed one at a time so that padding inside Key cannot make equal keys hash
    // differently. The fields must stay the same ones that equal compares.
    uint32_t x = fnv_bytes(&k.vertex_hash, 4);
    x = fnv_bytes(&k.instance_hash, 4, x);
    x = fnv_bytes(&k.out_pointer, 8, x);
    return fnv_bytes(&k.signature, 4, x);
}

bool StateBlockCache::equal(const Key& a, const Key& b) {
    return a.vertex_hash == b.vertex_hash && a.instance_hash == b.instance_hash && a.out_pointer == b.out_pointer &&
           a.signature == b.signature;
}

// Empties the table but keeps its storage. Only keys are reset: old values and record pointers
// stay behind until find_or_insert overwrites the slot, and the records themselves are not freed.
void StateBlockCache::clear() {
    for (uint32_t i = 0; i < capacity; ++i)
        if (!equal(entries[i].key, empty_key)) entries[i].key = empty_key;
    count = 0;
}

// Rebuilds the table for n entries at a load of about 75%: n = 12 gives 16 slots. The n + 1
// minimum matters for small n, where n = 1 would otherwise give a single slot; it keeps one slot
// empty so that probing ends. n must not be below count. On failure the old table is untouched; on
// success, Entry pointers obtained earlier are invalid.
bool StateBlockCache::reserve(uint32_t n) {
    const uint32_t new_capacity = std::max(n + 1, static_cast<uint32_t>(uint64_t{n} * 100 / 75));
    auto* table = static_cast<Entry*>(engine_heap().allocate(sizeof(Entry) * new_capacity, 16));
    if (!table) return false;
    for (uint32_t i = 0; i < new_capacity; ++i) table[i] = Entry{empty_key, 0, nullptr};
    for (uint32_t i = 0; i < capacity; ++i) {
        if (equal(entries[i].key, empty_key)) continue;
        // A slot index depends on the capacity, so entries are placed afresh instead of being
        // copied across by position.
        uint32_t s = hash(entries[i].key) % new_capacity;
        while (!equal(table[s].key, empty_key)) s = (s + 1) % new_capacity;
        table[s] = entries[i];
    }
    engine_heap().free(entries);
    entries = table;
    capacity = new_capacity;
    limit = n;
    return true;
}

// Linear probing from the hashed slot. An empty slot ends the search, which holds because entries
// are never removed singly: clear empties the whole table. A key equal to empty_key cannot be
// stored, as its slot would count as free.
StateBlockCache::Entry* StateBlockCache::find(const Key& key) const {
    // Before the first reserve there is no table, and the modulo below would divide by zero.
    if (capacity == 0) return nullptr;
    uint32_t s = hash(key) % capacity;
    for (uint32_t probes = 0; probes < capacity; ++probes, s = (s + 1) % capacity) {
        if (equal(entries[s].key, key)) return &entries[s];
        if (equal(entries[s].key, empty_key)) return nullptr;
    }
    return nullptr;
}

// A new entry comes back with value 0 and a null record, which the caller has to fill in. The
// returned pointer is good only until the next insertion, since growth replaces the table.
StateBlockCache::Entry* StateBlockCache::find_or_insert(const Key& key, bool* inserted) {
    *inserted = false;
    if (Entry* e = find(key)) return e;
    if (count >= limit) {
        // A grow_step of 0 means a fixed size, a negative one doubles the limit and a positive one
        // adds that many entries. Doubling starts from at least 1, so a limit of 0 can still grow.
        if (grow_step == 0) fatal_error("command list: the fixed-size list is full");
        const uint32_t n = grow_step < 0 ? std::max(1u, limit * 2) : limit + static_cast<uint32_t>(grow_step);
        if (!reserve(n)) throw std::bad_alloc();  // the cache as it was
    }
    // The probe starts over here because reserve may have changed the capacity since find ran.
    uint32_t s = hash(key) % capacity;
    while (!equal(entries[s].key, empty_key)) s = (s + 1) % capacity;
    entries[s] = Entry{key, 0, nullptr};
    ++count;
    *inserted = true;
    return &entries[s];
}

// Releases the table only; the stream records that its entries point to are left alone.
void StateBlockCache::free_storage() {
    engine_heap().free(entries);
    entries = nullptr;
    capacity = limit = count = 0;
}

// ---- CommandList ----

CommandList::CommandList(RenderDevice* device, ArenaScope* a) : owner(device), arena(a) {}

// Stream records and the finished chain outlive the list; free_finished is what releases a chain.
CommandList::~CommandList() { cache.free_storage(); }

// Returns size bytes followed by slack that may be read past the end, or null on failure. In an
// arena the slack is not taken at once, because later records can cover it; pending_slack keeps
// what is still uncovered. With 30 bytes pending, a 24-byte record with slack 2 leaves max(2, 6) =
// 6. The heap has no such neighbour, so there the slack is allocated and zeroed with the record.
void* CommandList::allocate(uint32_t size, uint32_t slack, uint32_t alignment) {
    if (arena) {
        void* p = arena->try_allocate(size, alignment);
        if (!p) {
            ++arena_refusals;
            return nullptr;
        }
        pending_slack = std::max(slack, pending_slack > size ? pending_slack - size : 0u);
        return p;
    }
    auto* p = static_cast<uint8_t*>(engine_heap().allocate(size + slack, 16));
    if (p && slack) std::memset(p + size, 0, slack);
    return p;
}

// Finds or builds the stream record for a pair of inputs, either of which may be null. Each input
// is hashed over its head plus 7 bytes a stream: a 4-byte offset, a 2-byte handle and a 1-byte
// stride. Returns null if no memory is left for the record.
CommandStreamRecord* CommandList::intern_streams(const VertexInputDesc* vi, const InstanceInputDesc* ii, uint32_t signature,
                                          uint32_t** out_offsets, uint16_t** out_handles) {
    // Hashed over the bytes the inputs hold (head and streams), not their padded stored sizes,
    // so that an input laid out without padding is never read past its end.
    StateBlockCache::Key key{vi ? fnv_bytes(vi, sizeof(VertexInputDesc) + 7u * vi->stream_count) : 0,
                             ii ? fnv_bytes(ii, sizeof(InstanceInputDesc) + 7u * ii->stream_count) : 0, 0, signature};
    // A draw that keeps out-pointers into its record writes its own data there (the offsets of
    // its skinned vertices, for one): it gets a record of its own, keyed by the record's address
    // once it exists; other draws with the same inputs share one.
    const bool own_record = out_offsets || out_handles;
    bool inserted = false;
    StateBlockCache::Entry* e = nullptr;
    if (!own_record) {
        e = cache.find_or_insert(key, &inserted);
        // An entry can exist without a record when an earlier allocation failed; in that case the
        // code goes on and fills it now.
        if (!inserted && e->record) return e->record;
    }
    // At most 15 streams in total, since each count is stored in 4 bits. Vertex streams take their
    // places first: 12 vertex and 6 instance streams become 12 and 3.
    const uint32_t nv = vi ? std::min<uint32_t>(vi->stream_count, 15) : 0;
    const uint32_t ni = ii ? std::min<uint32_t>(ii->stream_count, 15 - nv) : 0;
    const uint32_t n = nv + ni;
    const uint32_t size = CommandStreamRecord::size_for(n);
    auto* r = static_cast<CommandStreamRecord*>(arena ? arena->try_allocate(size, 8) : engine_heap().allocate(size, 16));
    if (!r) {
        if (arena) ++arena_refusals;
        return nullptr;
    }
    std::memset(r, 0, size);
    // Vertex count in the low four bits, instance count in the high four: 12 and 3 give 0x3C.
    r->stream_counts = static_cast<uint8_t>(nv | (ni << 4));
    r->count_flags = static_cast<uint8_t>(n | ((vi && (vi->flags & 1)) ? 0x10 : 0));
    r->index_buffer = vi ? BufferHandle(vi->index_buffer) : kNoBuffer;
    // Stays 0 when there is no vertex input, the format is not found or no variant has this
    // signature.
    r->layout_id = 0;
    if (vi) {
        // The variant whose signature equals the program's gives the input layout.
        if (const VertexFormat* f = vertex_format_of(owner, vi->vertex_format_id)) {
            for (uint32_t v = 0; v < f->variant_count; ++v)
                if (f->signatures()[v] == signature) {
                    // The format id takes the low 19 bits and the variant index the bits above: id
                    // 5 with variant 2 gives 0x100005.
                    r->layout_id = (vi->vertex_format_id & 0x7FFFF) | (v << 19);
                    break;
                }
        }
    }
    // Without an instance input the geometry is drawn once.
    r->instance_count = ii ? ii->instance_count : 1;
    // The source arrays are located by the stored stream count, not by the possibly reduced number
    // copied. With 6 stored and 3 copied, the handles still start at byte 24 and the strides at
    // byte 36.
    auto copy = [&](const uint8_t* streams, uint32_t count, uint32_t stored, uint32_t at) {
        const auto* offsets = reinterpret_cast<const uint32_t*>(streams);
        const auto* handles = reinterpret_cast<const uint16_t*>(offsets + stored);
        const auto* strides = reinterpret_cast<const uint8_t*>(handles + stored);
        for (uint32_t i = 0; i < count; ++i) {
            std::memcpy(r->offsets() + at + i, offsets + i, 4);
            std::memcpy(r->handles() + at + i, handles + i, 2);
            r->strides()[at + i] = strides[i];
        }
    };
    if (vi) copy(vertex_input_streams(vi), nv, vi->stream_count, 0);
    if (ii) copy(instance_input_streams(ii), ni, ii->stream_count, nv);
    if (own_record) {
        key.out_pointer = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(r));
        e = cache.find_or_insert(key, &inserted);
    }
    e->record = r;
    // A low byte of 0 marks the record as not yet published, which is what finish looks for.
    e->value = 0;
    // These point into the record, not the table, so they survive a growth of the cache.
    if (out_offsets) *out_offsets = r->offsets();
    if (out_handles) *out_handles = r->handles();
    return r;
}

// Record layout: 8-byte key, optional 8-byte scissor, 8-byte stream record address, 4-byte slot
// header, 2 bytes a handle, then the arguments. An indexed draw without scissor and with 6 handles
// takes 8 + 12 + 12 + 16 = 48 bytes. Returns null without a program or when memory runs out.
uint8_t* CommandList::add_draw(const DrawDesc& desc, const DrawState& state, uint32_t** out_offsets, uint16_t** out_handles,
                               uint32_t** out_start_index_word, uint32_t** out_args) {
    if (kKeyProgram.get(state.key) == 0) return nullptr;
    const DrawBindings& b = state.bindings;
    const uint32_t a = popcount(b.sampler_mask), rs = popcount(b.resource_set_mask), cb = popcount(b.constant_buffer_mask & 0x3FFF);
    // Relies on the order of the mode constants: modes past kDrawIndexedIndirect carry no
    // arguments.
    const uint32_t arg_bytes = desc.mode == kDrawIndexed ? 16 : desc.mode <= kDrawIndexedIndirect ? 12 : 0;
    const uint32_t size = 8 + (state.scissor ? 8 : 0) + 12 + 2 * (a + rs + cb) + arg_bytes;
    auto* p = static_cast<uint8_t*>(allocate(size, command_tail_slack(a, rs, cb, arg_bytes), 4));
    if (!p) return nullptr;
    CommandStreamRecord* streams = intern_streams(b.vertex_input, b.instance_input, state.signature, out_offsets, out_handles);
    // A draw without its stream record would draw from nothing: it is not made.
    if (!streams) {
        // The heap block is given back; arena space stays used until the arena itself is released.
        if (!arena) engine_heap().free(p);
        return nullptr;
    }

    const bool instanced = b.instance_input != nullptr;
    const bool stencil = desc.stencil_ref_flag != 0;
    // An out-of-range mode becomes the no-arguments form, matching its arg_bytes of 0, instead of
    // disturbing the instancing and stencil parts of the function number.
    const uint32_t mode = std::min<uint32_t>(desc.mode, kDrawNoArguments);
    // Bits 0-6 of the command key hold the draw function; the block-form presence bits go.
    uint64_t key = (state.key & ~uint64_t{0x7F});
    key = kKeyScissor.put(key, state.scissor ? 1 : 0);
    // The counts stored here let add_draw_like and direct_draw_size work out the record's size
    // without reading the masks.
    key = kKeySamplerCount.put(key, a);
    key = kKeyResourceSetCount.put(key, rs);
    key = kKeyConstantBufferCount.put(key, cb);
    // Mode 1 with instancing and a stencil reference gives 1 + 5 + 10 = 16. A value up to
    // kDrawIndexed therefore means a direct draw with neither.
    key |= mode + 5 * (instanced ? 1 : 0) + 10 * (stencil ? 1 : 0);
    key = kKeyStencilRefPerDraw.put(key, stencil ? 1 : 0);
    uint8_t* w = p;
    std::memcpy(w, &key, 8);
    w += 8;
    if (state.scissor) {
        std::memcpy(w, state.scissor, 8);
        w += 8;
    }
    // Widened to 64 bits so the field has the same size whatever the pointer width;
    // stream_word_offset locates it.
    const uint64_t stream_word = reinterpret_cast<uintptr_t>(streams);
    std::memcpy(w, &stream_word, 8);
    w += 8;
    w = write_slot_block(w, b);

    const uint32_t start_instance = instanced ? b.instance_input->start_instance : 0;
    uint32_t words[4] = {};
    const uint32_t stencil_byte = uint32_t{desc.stencil_ref} << 24;
    if (mode <= kDrawIndexed) {
        const PrimitiveCount pc = primitive_vertices(desc.primitive, desc.count);
        words[0] = (pc.count & 0xFFFFFF) | (pc.topology << 24);
        // The start keeps 24 bits, because the top byte of this word belongs to the stencil
        // reference.
        words[1] = (desc.start & 0xFFFFFF) | stencil_byte;
        if (mode == kDrawNonIndexed) {
            words[2] = start_instance;
        } else {
            words[2] = desc.start_index;
            words[3] = start_instance;
        }
    } else if (mode <= kDrawIndexedIndirect) {
        // Only the topology is wanted here, so the count passed is 0; desc.count goes into the
        // word unconverted.
        const PrimitiveCount pc = primitive_vertices(desc.primitive, 0);
        words[0] = (desc.count & 0xFFFFFF) | (pc.topology << 24);
        words[1] = (desc.start & 0xFFFFFF) | stencil_byte;
        // The buffer handle fills the low half and the low 16 bits of start_index the high half.
        words[2] = desc.argument_buffer.value | ((desc.start_index & 0xFFFF) << 16);
    }
    uint8_t* args = w;
    std::memcpy(w, words, arg_bytes);
    // For other modes the caller's out-pointers are left unwritten, so they need a value
    // beforehand. The start index is the third argument word, hence byte 8.
    if (mode == kDrawIndexed) {
        if (out_start_index_word) *out_start_index_word = reinterpret_cast<uint32_t*>(args + 8);
        if (out_args) *out_args = reinterpret_cast<uint32_t*>(args);
    }
    return p;
}

// Merges the state blocks into one state and adds the draw. No out-pointers are requested, so its
// stream record can be shared with other draws.
uint8_t* CommandList::add_draw_blocks(const DrawDesc& desc, uint32_t count, const RenderStateBlock* const* blocks) {
    DrawState state{};
    draw_bindings_reset(state.bindings);
    RenderStateBlock::combine_b(&state.key, owner, pass_index, count, blocks, first_block, last_block, &state.scissor,
                                state.bindings, &state.signature);
    return add_draw(desc, state);
}

// Repeats a direct draw with new geometry counts while keeping its state, handles, stream record
// and start instance. It refuses, with null, a previous record that is indirect, instanced or has
// a per-draw stencil reference, and a desc whose mode differs, because the argument layout must
// match.
uint8_t* CommandList::add_draw_like(const uint8_t* previous, const DrawDesc& desc) {
    if (!previous) return nullptr;
    uint64_t key;
    // Records are only guaranteed 4-byte alignment, so the 64-bit key is copied out instead of
    // read through a pointer.
    std::memcpy(&key, previous, 8);
    const uint32_t function = kKeyDrawFunction.get(key);
    if (function > kDrawIndexed || desc.mode != function || desc.stencil_ref_flag) return nullptr;
    const uint32_t a = kKeySamplerCount.get(key), rs = kKeyResourceSetCount.get(key), cb = kKeyConstantBufferCount.get(key);
    const uint32_t arg_bytes = function == kDrawIndexed ? 16 : 12;
    // Everything before the arguments, so also the offset at which they begin.
    const uint32_t head = 8 + (kKeyScissor.get(key) ? 8 : 0) + 12 + 2 * (a + rs + cb);
    auto* p = static_cast<uint8_t*>(allocate(head + arg_bytes, command_tail_slack(a, rs, cb, arg_bytes), 4));
    if (!p) return nullptr;
    std::memcpy(p, previous, head + arg_bytes);
    const PrimitiveCount pc = primitive_vertices(desc.primitive, desc.count);
    uint32_t words[2];
    std::memcpy(words, p + head, 8);
    words[0] = (pc.count & 0xFFFFFF) | (pc.topology << 24);
    // The top byte is carried over from the copied record; only the 24-bit start changes.
    words[1] = (desc.start & 0xFFFFFF) | (words[1] & 0xFF000000u);
    std::memcpy(p + head, words, 8);
    if (function == kDrawIndexed) std::memcpy(p + head + 8, &desc.start_index, 4);
    return p;
}

// Recomputes what add_draw allocated, from the key alone. Returns 0 for anything but a plain
// direct draw, and then leaves slack unwritten.
uint32_t CommandList::direct_draw_size(const uint8_t* record, uint32_t* slack) {
    uint64_t key;
    std::memcpy(&key, record, 8);
    const uint32_t function = kKeyDrawFunction.get(key);
    if (function > kDrawIndexed) return 0;
    const uint32_t a = kKeySamplerCount.get(key), rs = kKeyResourceSetCount.get(key), cb = kKeyConstantBufferCount.get(key);
    const uint32_t arg_bytes = function == kDrawIndexed ? 16 : 12;
    if (slack) *slack = command_tail_slack(a, rs, cb, arg_bytes);
    return 8 + (kKeyScissor.get(key) ? 8 : 0) + 12 + 2 * (a + rs + cb) + arg_bytes;
}

// Byte 8, or 16 when a scissor lies between the key and the address.
uint32_t CommandList::stream_word_offset(const uint8_t* record) {
    uint64_t key;
    std::memcpy(&key, record, 8);
    return 8 + (kKeyScissor.get(key) ? 8 : 0);
}

// Like a draw record but without scissor or stream address. With no slots bound the slot header is
// dropped too, so a direct dispatch is just 8 + 12 = 20 bytes. Returns null without a program or
// memory.
uint8_t* CommandList::add_dispatch(const DispatchDesc& desc, const DispatchState& state) {
    if (kKeyProgram.get(state.key) == 0) return nullptr;
    const DrawBindings& b = state.bindings;
    const uint32_t a = popcount(b.sampler_mask), rs = popcount(b.resource_set_mask), cb = popcount(b.constant_buffer_mask & 0x3FFF);
    const bool slots = a + rs + cb != 0;
    const uint32_t arg_bytes = desc.mode == 0 ? 12 : desc.mode == 1 ? 6 : 0;
    const uint32_t size = 8 + (slots ? 4 + 2 * (a + rs + cb) : 0) + arg_bytes;
    auto* p = static_cast<uint8_t*>(allocate(size, slots ? command_tail_slack(a, rs, cb, arg_bytes) : 0, 4));
    if (!p) return nullptr;
    // Function bits, slot counts and the per-draw stencil bit are cleared first, so that the key
    // describes what this record actually holds.
    uint64_t key = state.key & ~uint64_t{0x7F} & ~(kKeySamplerCount.mask() | kKeyResourceSetCount.mask() |
                                                    kKeyConstantBufferCount.mask() | kKeyStencilRefPerDraw.mask());
    key = kKeySamplerCount.put(key, a);
    key = kKeyResourceSetCount.put(key, rs);
    key = kKeyConstantBufferCount.put(key, cb);
    // Bit 0: indirect; a dispatch without arguments is marked 2 so that it executes as nothing.
    key |= desc.mode == 0 ? 0 : desc.mode == 1 ? 1 : 2;
    uint8_t* w = p;
    std::memcpy(w, &key, 8);
    w += 8;
    if (slots) w = write_slot_block(w, b);
    if (desc.mode == 0) {
        std::memcpy(w, desc.words, 12);
    } else if (desc.mode == 1) {
        // The indirect form is 6 bytes: a 16-bit handle, then a 32-bit word at offset 2, which is
        // unaligned and so is copied bytewise.
        const uint16_t handle = static_cast<uint16_t>(desc.words[0]);
        std::memcpy(w, &handle, 2);
        std::memcpy(w + 2, &desc.words[1], 4);
    }
    return p;
}

// Publishes the stream records not yet listed as a new head of the finished chain. With an arena
// it returns null and publishes nothing. If there is nothing new or the allocation fails, the
// existing chain is returned; after a failure the entries stay unmarked, so a later call can try
// again.
FinishedStreamList* CommandList::finish() {
    if (arena) return nullptr;
    uint32_t n = 0;
    for (uint32_t i = 0; i < cache.capacity; ++i)
        if (!StateBlockCache::equal(cache.entries[i].key, cache.empty_key) && (cache.entries[i].value & 0xFF) == 0) ++n;
    if (n == 0) return finished;
    // One block holds the head, n record pointers and n keys, so a single free releases the list
    // itself.
    const size_t bytes = sizeof(FinishedStreamList) + n * (sizeof(CommandStreamRecord*) + sizeof(StateBlockCache::Key));
    auto* list = static_cast<FinishedStreamList*>(engine_heap().allocate(bytes, 16));
    if (!list) return finished;
    list->previous = finished;
    list->count = n;
    uint32_t k = 0;
    for (uint32_t i = 0; i < cache.capacity; ++i) {
        StateBlockCache::Entry& e = cache.entries[i];
        if (StateBlockCache::equal(e.key, cache.empty_key) || (e.value & 0xFF) != 0) continue;
        list->records()[k] = e.record;
        list->keys()[k] = e.key;
        // Published records belong to the finished list now: a second finish must not list them.
        e.value |= 1;
        ++k;
    }
    finished = list;
    return list;
}

void CommandList::finish_and_reset() {
    // Must run while arena is still set: otherwise arena records would enter a chain whose records
    // free_finished hands to the heap.
    finish();
    if (arena && pending_slack) {
        // Takes the slack that no later record covered, with alignment 1 so that no padding is
        // requested, and zeroes it.
        void* p = arena->try_allocate(pending_slack, 1);
        if (p) std::memset(p, 0, pending_slack);
    }
    pending_slack = 0;
    arena = nullptr;
}

// Refills a cache from a chain, newest list first; if a key occurs twice, the older record is the
// one that remains. Records are shared, not copied, so the chain must outlive the use of the
// cache.
void CommandList::load_finished(StateBlockCache& c, FinishedStreamList* chain) {
    c.clear();
    for (FinishedStreamList* l = chain; l; l = l->previous)
        for (uint32_t i = 0; i < l->count; ++i) {
            bool inserted;
            StateBlockCache::Entry* e = c.find_or_insert(l->keys()[i], &inserted);
            // Marks the entry as already published, so finish does not list it a second time.
            e->value = 1;
            e->record = l->records()[i];
        }
}

// Frees the lists together with their heap records. Caches loaded from the chain hold dangling
// pointers afterwards.
void CommandList::free_finished(FinishedStreamList* chain) {
    while (chain) {
        FinishedStreamList* previous = chain->previous;
        for (uint32_t i = 0; i < chain->count; ++i)
            if (chain->records()[i]) engine_heap().free(chain->records()[i]);
        engine_heap().free(chain);
        chain = previous;
    }
}

// Builds the default and override blocks for a pass. The device's default block is added only when
// the caller gives at least one default; with none, default_block stays null. A single override is
// cloned, several are combined.
BindingPair* CommandList::build_bindings(uint32_t default_count, const RenderStateBlock* const* defaults,
                                         uint32_t override_count, const RenderStateBlock* const* overrides) {
    auto* pair = static_cast<BindingPair*>(arena ? arena->allocate(sizeof(BindingPair), 8)
                                                 : engine_heap().allocate(sizeof(BindingPair)));
    if (!pair) return nullptr;
    pair->default_block = nullptr;
    if (default_count) {
        const RenderStateBlock* inline_list[32];
        // Up to 31 defaults plus the device's block fit on the stack; 32 need a temporary heap
        // list. If that allocation fails, default_block stays null.
        const RenderStateBlock** list = default_count + 1 <= 32 ? inline_list
            : static_cast<const RenderStateBlock**>(engine_heap().allocate(sizeof(void*) * (default_count + 1)));
        if (list) {
            for (uint32_t i = 0; i < default_count; ++i) list[i] = defaults[i];
            list[default_count] = owner->default_block;
            pair->default_block = RenderStateBlock::build(arena, default_count + 1, list);
            if (list != inline_list) engine_heap().free(list);
        }
    }
    pair->override_block = override_count == 0   ? nullptr
                           : override_count == 1 ? RenderStateBlock::clone(overrides[0], arena)
                                                 : RenderStateBlock::build(arena, override_count, overrides);
    return pair;
}

BindingPair* CommandList::bindings_from_block(const RenderStateBlock* block) {
    auto* pair = static_cast<BindingPair*>(arena ? arena->allocate(sizeof(BindingPair), 8)
                                                 : engine_heap().allocate(sizeof(BindingPair)));
    if (!pair) return nullptr;
    pair->override_block = nullptr;
    const RenderStateBlock* list[2] = {block, owner->default_block};
    // A null block gives a pair with both members null, without falling back to the device's
    // default.
    pair->default_block = block ? RenderStateBlock::build(arena, 2, list) : nullptr;
    return pair;
}

// The zero fill is relied on: begin_pass increments uav_count and ORs into uav_mask without
// setting them first.
RenderPass* CommandList::alloc_pass(ArenaScope* arena) {
    void* p = arena ? arena->allocate(sizeof(RenderPass), 8) : engine_heap().allocate(sizeof(RenderPass));
    if (p) std::memset(p, 0, sizeof(RenderPass));
    return static_cast<RenderPass*>(p);
}

// Keeps the pair pointer as given, so the pair must live as long as the pass. Colour targets
// beyond 8 are dropped, and uavs, if given, must have 8 entries.
RenderPass* CommandList::begin_pass(uint8_t kind, const BindingPair* pair, uint32_t colour_count, const TextureHandle* colours,
                                    TextureHandle depth, const PassViewport* viewport, const uint16_t* uavs) {
    RenderPass* pass = alloc_pass(arena);
    if (!pass) return nullptr;
    const uint32_t n = std::min<uint32_t>(colour_count, 8);
    pass->bindings = pair;
    pass->kind = kind;
    pass->colour_count = pass->colour_count_again = static_cast<uint8_t>(n);
    pass->has_viewport = viewport ? 1 : 0;
    pass->has_uavs = uavs ? 1 : 0;
    pass->depth = depth;
    const TextureEntry* d = depth ? owner->texture(depth) : nullptr;
    // 255 stands for no depth target or an unknown texture; colour targets use 0 for the same
    // cases.
    pass->depth_format = d ? static_cast<uint8_t>(d->format) : 255;
    for (uint32_t i = 0; i < n; ++i) {
        pass->colours[i] = colours[i];
        const TextureEntry* t = colours[i] ? owner->texture(colours[i]) : nullptr;
        pass->colour_formats[i] = t ? static_cast<uint8_t>(t->format) : 0;
    }
    if (viewport) {
        pass->viewport_x = viewport->x;
        pass->viewport_width = viewport->width;
        pass->viewport_y = viewport->y;
        pass->viewport_height = viewport->height;
        pass->min_depth = viewport->min_depth;
        // A depth range left at 0 to 0 is taken as unset and becomes 0 to 1.
        pass->max_depth = viewport->min_depth == 0.0f && viewport->max_depth == 0.0f ? 1.0f : viewport->max_depth;
    }
    if (uavs) {
        for (uint32_t i = 0; i < 8; ++i) {
            if (!uavs[i]) continue;
            // Handles are packed without gaps while the mask remembers their slots: slots 1 and 4
            // fill entries 0 and 1 and give the mask 0x12.
            pass->uav_slots[pass->uav_count++] = uavs[i];
            pass->uav_mask |= static_cast<uint16_t>(1u << i);
        }
    }
    return pass;
}

RenderPass* CommandList::begin_pass_packed(uint8_t kind, const BindingPair* pair, uint32_t colour_count,
                                           const PassTargets& t) {
    // The first colour decides for the whole set: if it is null, the pass has no colour targets,
    // whatever follows it.
    const bool colours = static_cast<bool>(t.colours[0]);
    return begin_pass(kind, pair, colours ? colour_count : 0, colours ? t.colours : nullptr, t.depth, t.viewport, nullptr);
}

RenderPass* CommandList::begin_pass_packed(uint8_t kind, const BindingPair* pair, uint32_t colour_count,
                                           const PassTargetsWithUavs& t) {
    const bool colours = static_cast<bool>(t.targets.colours[0]);
    return begin_pass(kind, pair, colours ? colour_count : 0, colours ? t.targets.colours : nullptr, t.targets.depth,
                      t.targets.viewport, t.uavs);
}

// Writes a 4-byte head and then only the values being cleared, in the order depth, stencil,
// colour. Operation 2 clears, and colour also accepts 3. Depth and colour together take 4 + 4 * 5
// = 24 bytes. The flags tell a reader which values are there, and bits 4 and 8 record a depth or
// stencil operation of 0.
ClearValues* encode_clear_values(ArenaScope* arena, const ClearDesc& d) {
    const bool depth = d.depth_op == 2, stencil = d.stencil_op == 2, colour = d.colour_op == 2 || d.colour_op == 3;
    const uint32_t size = 4 + 4 * ((depth ? 1 : 0) + (stencil ? 1 : 0) + (colour ? 4 : 0));
    auto* c = static_cast<ClearValues*>(arena ? arena->allocate(size, 4) : engine_heap().allocate(size));
    if (!c) return nullptr;
    c->flags = static_cast<uint8_t>((depth ? 1 : 0) | (stencil ? 2 : 0) | (d.depth_op == 0 ? 4 : 0) |
                                    (d.stencil_op == 0 ? 8 : 0) | (colour ? 0x10 : 0));
    c->keep_back_buffer = d.colour_op == 0 ? 0xFF : 0;
    c->colour_mask = colour ? 0xFF : 0;
    c->target_binding = d.target_binding;
    auto* w = reinterpret_cast<uint32_t*>(c + 1);
    if (depth) std::memcpy(w++, &d.depth, 4);
    if (stencil) *w++ = d.stencil;
    if (colour) {
        const uint32_t second = d.colour[1];
        // Operation 3 repeats the second component, so a, b, c, d is stored as a, b, b, b.
        const uint32_t set[4] = {d.colour[0], second, d.colour_op == 3 ? second : d.colour[2],
                                 d.colour_op == 3 ? second : d.colour[3]};
        std::memcpy(w, set, 16);
    }
    return c;
}
