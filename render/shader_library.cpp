/*
 * Loads a shader library in place: the header part is checked, its tables of offsets and indices
 * are overwritten with shader pointers, buffer handles and state blocks, and lookups then read
 * that same memory. Fix-ups come first, then the check, then the rewriting, since the check reads
 * values that the rewriting replaces. The offsets it finds are kept in a LibraryLayout, which
 * release() uses to find the created objects. Lookups follow relative fields without bounds
 * checks, so they depend on the check having passed.
 */
#include "render/shader_library.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <mutex>
#include <vector>

#include "render/shader_file_part.h"
#include "script/binding/hash.h"
#include "script/binding/heap.h"

using namespace shader_file;

namespace {

// Bits 0 to 6 of a record's flag word become the presence bits; higher ones are dropped.
constexpr uint32_t kStateFlagMask = 0x7F;

// Reads one serialized state record at `offset` of the state-data region. With a device the
// description is filled (sampler descriptions become sampler ids, constant-buffer indices the
// created handles); without one the record is only checked. Returns false for a record that
// reaches outside the header part or names a table entry that does not exist.
struct StateRecordContext {
    // Points at a Part local to the loading function, so it is good only while that function runs.
    const Part* header;
    int64_t region;
    const uint8_t* cb_list;  // null when the library has none
    uint32_t cb_count;
    int64_t samplers;  // offset of the sampler descriptions (after their count), -1 none
    uint32_t sampler_count;
    uint32_t library_id;
};

// Reads the record as a stream of 32-bit words whose first word tells which groups follow. The
// groups must be consumed in exactly this order, since nothing in the record marks where one
// begins.
bool decode_state_record(const StateRecordContext& c, uint32_t offset, RenderDevice* device, int32_t library_slot,
                         RenderStateDesc* out) {
    const Part& h = *c.header;
    int64_t p = c.region + offset;
    auto take = [&](uint32_t* v) {
        // The position moves on only after the bounds check, so a truncated record fails at the
        // first missing word.
        if (!h.holds(p, 4)) return false;
        *v = read_u32(h.base + p);
        p += 4;
        return true;
    };
    // Groups the record lacks stay zero in the description.
    std::memset(out, 0, sizeof(*out));
    uint32_t flags;
    if (!take(&flags)) return false;
    out->presence = flags & kStateFlagMask;
    if (flags & kPresenceTechnique) {
        uint32_t id, index;
        if (!take(&id) || !take(&index)) return false;
        // Bits 14 to 30 must be clear, because the slot number is packed from bit 14 up. Bit 31 is
        // a separate flag and is carried over below.
        if ((index & 0x3FFF) != (index & 0x7FFFFFFF)) return false;
        // The record names its own library by id; any other library is unknown here.
        const int32_t slot = id == c.library_id ? library_slot : -1;
        // One is added so that 0 can mean no technique. Slot 2 and index 5 give (32768 | 5) + 1 =
        // 32774.
        uint32_t arg = slot < 0 ? 0 : ((static_cast<uint32_t>(slot) << 14) | (index & 0x3FFF)) + 1;
        out->technique_arg = static_cast<int32_t>(arg | (index & 0x80000000u));
    }
    // These groups take one word each, which is read past and not copied; leaving one out would
    // shift everything after it.
    for (uint32_t f : {kPresenceBlend, kPresenceDepthStencil, kPresenceRasterizer, kPresenceScissor}) {
        uint32_t skipped;
        if ((flags & f) && !take(&skipped)) return false;
    }
    if (flags & kPresenceFeatureBits) {
        if (!take(&out->feature_bits.value) || !take(&out->feature_bits.mask)) return false;
    }
    if (flags & kPresenceBindings) {
        uint32_t vertex_input, word;
        if (!take(&vertex_input)) return false;
        // Vertex inputs are mapped through a buffer table the library does not supply.
        if (vertex_input != 0) return false;
        if (!take(&word)) return false;
        const uint32_t cb_mask = word & 0xFFFF;
        // Bits 14 and 15 are refused, so the slot numbers below stay within 0 to 13.
        if (cb_mask >> 14) return false;
        DrawBindings& b = out->bindings;
        b.constant_buffer_mask = static_cast<uint16_t>(cb_mask);
        // One index word follows for each set bit, lowest bit first: with mask 0b101 the first
        // word belongs to slot 0 and the second to slot 2. m &= m - 1 clears the lowest set bit.
        for (uint32_t m = cb_mask; m; m &= m - 1) {
            uint32_t index;
            if (!take(&index) || index >= c.cb_count) return false;
            // The list holds handles only after create_shaders() has rewritten it, so it is read
            // only when there is a device. The 4 skips the count word.
            if (device) b.constant_buffers[std::countr_zero(m)] = static_cast<uint16_t>(read_u32(c.cb_list + 4 + 4 * index));
        }
        if (!take(&word)) return false;
        // The resource-set handle table of a library is empty: a set slot cannot be resolved.
        if (word & 0xFF) return false;
        if (!take(&word)) return false;
        const uint32_t sampler_mask = word & 0xFF;
        b.sampler_mask = static_cast<uint8_t>(sampler_mask);
        for (uint32_t m = sampler_mask; m; m &= m - 1) {
            uint32_t index;
            // Without a sampler table the count is 0, so each index fails here and the offset of
            // -1 is not used.
            if (!take(&index) || index >= c.sampler_count) return false;
            if (!device) continue;
            gpu::SamplerDesc d;
            std::memcpy(&d, h.base + c.samplers + 52 * index, sizeof(d));
            // The cache is keyed by the whole description, so equal samplers share one state
            // object, even across libraries on the device.
            const int32_t cache_index = device->samplers.find_or_create<SamplerValue>(
                &d, [&](SamplerValue& v) { device->device->create_sampler_state(&d, &v.state); });
            // Stored plus one, which keeps the first cache entry apart from the 0 of an unset
            // slot.
            b.samplers[std::countr_zero(m)] = static_cast<uint16_t>(cache_index + 1);
        }
    }
    return true;
}
// The check and the decoder step through the sampler table in strides of 52 bytes.
static_assert(sizeof(gpu::SamplerDesc) == 52);

// Where the tables of one header part lie, as offsets from its start. A list offset points at the
// count word, with the entries 4 bytes on, and is -1 when the list is absent. The technique tables
// are bare arrays whose counts stand in the header; their offsets stay 0 when there are none.
struct LibraryLayout {
    uint32_t stage_counts[kLibraryStageCount];
    int64_t stage_lists[kLibraryStageCount];
    uint32_t program_count, compute_program_count;
    int64_t programs, compute_programs;
    int64_t techniques, compute_techniques;
    int64_t cb_list;
    uint32_t cb_count;
    StateRecordContext states;
};

// Checks what the lookups later follow from one technique: passes and variants, constant-buffer
// layouts, resource groups, hashed groups and the state record. The caller has already made sure
// that the 80 bytes at t lie inside the part.
bool check_technique(const Part& h, int64_t t, uint32_t program_count, const LibraryLayout& l) {
    uint32_t passes;
    // An absent list gives -1 with a count of 0, so the loop is skipped; only -2 is an error. The
    // other lists here work the same way.
    int64_t pl = h.rel_list(t + 0x0c, 16, &passes);
    if (pl == -2) return false;
    for (uint32_t i = 0; i < passes; ++i) {
        uint32_t variants;
        // Passes are 16 bytes each after the count word, with the reference to their variants at
        // byte 12.
        int64_t vl = h.rel_list(pl + 4 + 16 * i + 12, 8, &variants);
        if (vl == -2) return false;
        for (uint32_t v = 0; v < variants; ++v) {
            int32_t program = read_i32(h.base + vl + 4 + 8 * v + 4);
            // A negative program number is allowed and means that the variant has none.
            if (program >= 0 && static_cast<uint32_t>(program) >= program_count) return false;
        }
    }
    uint32_t layouts;
    int64_t ll = h.rel_list(t + 0x10, sizeof(ConstantBufferLayout), &layouts);
    if (ll == -2) return false;
    for (uint32_t i = 0; i < layouts; ++i) {
        const int64_t r = ll + 4 + 32 * static_cast<int64_t>(i);
        ConstantBufferLayout cbl;
        std::memcpy(&cbl, h.base + r, sizeof(cbl));
        // The buffer index is later used to pick a handle from the library's list, so it must name
        // an entry there.
        if (!h.rel_string(r + 4) || cbl.buffer_index >= l.cb_count) return false;
        if (cbl.parameter_count) {
            // Widened to 64 bits before multiplying, so a huge count cannot wrap round to a small
            // size. The reference is required here: absent (-1) fails as well.
            int64_t pp = h.rel(r + 20, uint64_t{cbl.parameter_count} * 16);
            if (pp < 0) return false;
            for (uint32_t k = 0; k < cbl.parameter_count; ++k)
                if (!h.rel_string(pp + 16 * k + 8)) return false;
        }
    }
    uint32_t groups;
    int64_t gl = h.rel_list(t + 0x18, sizeof(ResourceGroup), &groups);
    if (gl == -2) return false;
    for (uint32_t i = 0; i < groups; ++i) {
        const int64_t r = gl + 4 + 16 * static_cast<int64_t>(i);
        ResourceGroup g;
        std::memcpy(&g, h.base + r, sizeof(g));
        // Limits a group to numbers 0 to 7 and to 16 slots.
        if (g.group_index >= 8 || g.slot_count > 16 || !h.rel_string(r + 8)) return false;
        if (g.slot_count) {
            int64_t sp = h.rel(r + 12, uint64_t{g.slot_count} * 12);
            if (sp < 0) return false;
            for (uint32_t k = 0; k < g.slot_count; ++k)
                if (!h.rel_string(sp + 12 * k + 4)) return false;
        }
    }
    uint32_t hashed;
    int64_t hl = h.rel_list(t + 0x1c, 8, &hashed);
    if (hl == -2) return false;
    for (uint32_t i = 0; i < hashed; ++i)
        if (read_u32(h.base + hl + 4 + 8 * i + 4) >= groups) return false;
    // The state record must decode inside the header part.
    RenderStateDesc scratch;
    // A run without a device creates nothing. The later run with one ignores the result, so a bad
    // record has to be caught here.
    return decode_state_record(l.states, read_u32(h.base + t), nullptr, 0, &scratch);
}

// Loading rewrites tables of the header in place: stage entries and the shader slots of programs
// become shader pointers, constant-buffer entries handles, each buffer record its buffer, each
// technique's state reference its state block. Tables
// that overlap (or two entries naming one record) would read what another already rewrote, or
// give one object two owners; such a header is refused.
bool rewritten_tables_apart(const Part& h, const LibraryLayout& l) {
    // A half-open byte range: a table may begin exactly where the one before it ends.
    struct Span {
        int64_t begin, end;
    };
    std::vector<Span> spans;
    // Room for the stage lists, two program lists, the buffer list, two technique tables and one
    // span per buffer record.
    spans.reserve(kLibraryStageCount + 5 + l.cb_count);
    auto add = [&](int64_t list, uint64_t count, uint64_t stride) {
        // The count word is left out, since loading does not rewrite it.
        if (list >= 0 && count) spans.push_back({list + 4, list + 4 + static_cast<int64_t>(count * stride)});
    };
    for (uint32_t s = 0; s < kLibraryStageCount; ++s) add(l.stage_lists[s], l.stage_counts[s], 8);
    add(l.compute_programs, l.compute_program_count, sizeof(ComputeProgram));
    add(l.programs, l.program_count, sizeof(GraphicsProgram));
    add(l.cb_list, l.cb_count, 4);
    const uint32_t technique_counts[2] = {read_u32(h.base + 0x2c), read_u32(h.base + 0x1c)};
    const int64_t technique_tables[2] = {l.techniques, l.compute_techniques};
    for (int k = 0; k < 2; ++k)
        if (technique_counts[k] && technique_tables[k] > 0)
            spans.push_back({technique_tables[k],
                             technique_tables[k] + static_cast<int64_t>(uint64_t{technique_counts[k]} * sizeof(ShaderTechnique))});
    for (uint32_t i = 0; i < l.cb_count; ++i) {
        const int64_t entry = l.cb_list + 4 + 4 * static_cast<int64_t>(i);
        // An entry's offset counts from the entry itself. Two entries naming one record yield
        // equal spans, which the comparison below refuses.
        const int64_t r = entry + read_i32(h.base + entry);
        spans.push_back({r, r + static_cast<int64_t>(sizeof(ConstantBufferRecord))});
    }
    // Once sorted by start, comparing neighbours is enough: if no span reaches into the next, none
    // can reach further. Spans 100 to 140 and 140 to 180 pass; 100 to 144 and 140 to 180 do not.
    std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.begin < b.begin; });
    for (size_t i = 1; i < spans.size(); ++i)
        if (spans[i].begin < spans[i - 1].end) return false;
    return true;
}

// Fills the layout while checking. The order follows the dependencies: shader counts come before
// the programs that index them, and buffers, samplers and programs before the techniques that
// refer to all three.
bool check_library(const Part& h, const Part& d, LibraryLayout* l) {
    std::memset(l, 0, sizeof(*l));
    // The base must be 8-aligned because records are later used in place through struct pointers;
    // offsets alone could not ensure their alignment.
    if (h.size < sizeof(ShaderLibraryHeader) || (reinterpret_cast<uintptr_t>(h.base) & 7) != 0) return false;
    for (uint32_t s = 0; s < kLibraryStageCount; ++s) {
        l->stage_lists[s] = h.rel_list(4 + 4 * s, 8, &l->stage_counts[s]);
        if (l->stage_lists[s] == -2) return false;
        for (uint32_t i = 0; i < l->stage_counts[s]; ++i) {
            // The entry's first word is an offset into the data part, where a size word is
            // followed by that many bytes of bytecode. Both the size word and the bytes must fit.
            uint32_t o = read_u32(h.base + l->stage_lists[s] + 4 + 8 * i);
            if (!d.holds(o, 4) || !d.holds(int64_t{o} + 4, read_u32(d.base + o))) return false;
        }
    }
    // A negative index stands for no shader and passes.
    auto index_ok = [](int32_t index, uint32_t count) { return index < 0 || static_cast<uint32_t>(index) < count; };
    l->compute_programs = h.rel_list(0x28, sizeof(ComputeProgram), &l->compute_program_count);
    if (l->compute_programs == -2) return false;
    for (uint32_t i = 0; i < l->compute_program_count; ++i)
        if (!index_ok(read_i32(h.base + l->compute_programs + 4 + 44 * i), l->stage_counts[kLibraryCompute])) return false;
    l->programs = h.rel_list(0x38, sizeof(GraphicsProgram), &l->program_count);
    if (l->programs == -2) return false;
    for (uint32_t i = 0; i < l->program_count; ++i)
        for (uint32_t s = 0; s < 5; ++s)
            if (!index_ok(read_i32(h.base + l->programs + 4 + 124 * i + 8 * s), l->stage_counts[s])) return false;

    l->cb_list = h.rel_list(0x3c, 4, &l->cb_count);
    if (l->cb_list == -2) return false;
    for (uint32_t i = 0; i < l->cb_count; ++i) {
        int64_t r = h.rel(l->cb_list + 4 + 4 * i, sizeof(ConstantBufferRecord));
        // rel() ensures 4-byte alignment only, while a buffer record is accessed directly and
        // needs 8.
        if (r < 0 || (r & 7) != 0) return false;
        if (!h.holds(r + 16, read_u32(h.base + r + 8))) return false;
    }

    // State data: a rel to {samplers, vertex inputs}; records at offsets from the region start.
    StateRecordContext& st = l->states;
    st.header = &h;
    st.cb_list = l->cb_count ? h.base + l->cb_list : nullptr;
    st.cb_count = l->cb_count;
    // Set explicitly, as the zero left by memset would be a valid offset.
    st.samplers = -1;
    st.library_id = read_u32(h.base);
    st.region = h.rel(0x48, 4);
    if (st.region == -2) return false;
    if (st.region >= 0) {
        int64_t tables = h.rel(st.region, 8);
        if (tables == -2) return false;
        if (tables >= 0) {
            uint32_t n;
            int64_t sl = h.rel_list(tables, 52, &n);
            if (sl == -2) return false;
            if (sl >= 0) {
                st.samplers = sl + 4;
                st.sampler_count = n;
            }
        }
    }

    const uint32_t counts[2] = {read_u32(h.base + 0x2c), read_u32(h.base + 0x1c)};
    // Per kind, the header fields of the technique table and of its name table; graphics comes
    // first, then compute.
    const int64_t fields[2][2] = {{0x30, 0x34}, {0x20, 0x24}};
    const uint32_t program_counts[2] = {l->program_count, l->compute_program_count};
    for (uint32_t k = 0; k < 2; ++k) {
        if (counts[k] == 0) continue;
        // An absent region (-1) passes only in a library without techniques.
        if (st.region < 0) return false;  // techniques need their state records
        int64_t t = h.rel(fields[k][0], uint64_t{counts[k]} * sizeof(ShaderTechnique));
        // Eight bytes per technique: the hash table that the name lookups search.
        int64_t names = h.rel(fields[k][1], uint64_t{counts[k]} * 8);
        if (t < 0 || names < 0) return false;
        (k == 0 ? l->techniques : l->compute_techniques) = t;
        for (uint32_t i = 0; i < counts[k]; ++i)
            if (!check_technique(h, t + 80 * static_cast<int64_t>(i), program_counts[k], *l)) return false;
    }
    // Runs last because it reads the buffer entries and technique counts that were checked above.
    return rewritten_tables_apart(h, *l);
}

// Applies the fix-up list, checking each pair as it is applied (a fix-up may rewrite a later one).
bool apply_fixups(const Part& h) {
    uint32_t count;
    int64_t list = h.rel_list(0x44, 8, &count);
    if (list == -2) return false;
    // The part is written through its const pointer, so the caller must supply writable memory;
    // validate() passes a copy for this reason.
    uint8_t* base = const_cast<uint8_t*>(h.base);
    for (uint32_t i = 0; i < count; ++i) {
        const int64_t pair = list + 4 + 8 * static_cast<int64_t>(i);
        int64_t dst = h.rel(pair, 4), src = h.rel(pair + 4, 4);
        // Pairs before a bad one have already been applied, so a refused header part may be partly
        // changed.
        if (dst < 0 || src < 0) return false;
        // Copies one 32-bit word from the second place to the first. Both offsets are relative to
        // their own field in the pair.
        std::memcpy(base + dst, base + src, 4);
    }
    return true;
}

// Undoes what loading created, finding it through the layout because the rewritten tables no
// longer hold their offsets. created_states must be false before the technique states exist: the
// field then still holds a record offset, which would be freed as if it were a pointer.
void release_library_objects(RenderDevice* device, ShaderLibrary* lib, const LibraryLayout& l, bool created_states) {
    uint8_t* h = reinterpret_cast<uint8_t*>(lib);
    for (uint32_t s = 0; s < kLibraryStageCount; ++s)
        for (uint32_t i = 0; i < l.stage_counts[s]; ++i) {
            uint8_t* e = h + l.stage_lists[s] + 4 + 8 * i;
            // Entries are null where no shader was made, as for an empty pixel shader.
            if (auto* shader = read_ptr<gpu::GpuShader>(e)) shader->release();
            write_ptr(e, nullptr);
        }
    for (uint32_t i = 0; i < l.cb_count; ++i) {
        // By now the entry holds a handle in place of the offset to its record.
        const ConstantBufferHandle handle(static_cast<uint16_t>(read_u32(h + l.cb_list + 4 + 4 * i)));
        device->destroy_constant_buffer(handle);
    }
    if (!created_states) return;
    const uint32_t counts[2] = {lib->header.graphics_technique_count, lib->header.compute_technique_count};
    const int64_t bases[2] = {l.techniques, l.compute_techniques};
    for (uint32_t k = 0; k < 2; ++k)
        for (uint32_t i = 0; i < counts[k]; ++i) {
            uint8_t* t = h + bases[k] + 80 * i;
            // Each technique owns its state block, whose pointer replaced the first 8 bytes of the
            // technique.
            engine_heap().free(read_ptr<void>(t));
            write_ptr(t, nullptr);
        }
}

// The layouts of registered libraries, by pool slot, kept so that release needs no re-parse.
struct RegisteredLayouts {
    // Guards the entries, which loading and releasing may touch from different threads.
    std::mutex mutex;
    struct Entry {
        const RenderDevice* device;
        // Null marks a free entry.
        const void* library;
        LibraryLayout layout;
    };
    // Shared by all devices, so at most 64 libraries can be loaded at a time. Loading takes the
    // first free entry and release finds it by library and device, not by slot number.
    Entry entries[64];
};
RegisteredLayouts& registered() {
    static RegisteredLayouts r;
    return r;
}

}  // namespace

// 32-bit FNV-1a: each byte is XORed in before the multiplication. A null name hashes like an empty
// one. The result must match the hashes stored in the library's name tables, so the function
// cannot change on its own.
uint32_t library_name_hash(const char* name) {
    uint32_t x = kFnv32Basis;
    if (!name) return x;
    for (; *name; ++name) {
        // The cast keeps bytes above 127 from being sign-extended where char is signed.
        x ^= static_cast<uint8_t>(*name);
        x *= kFnv32Prime;
    }
    return x;
}

// Binary search over pairs of words sorted by their first word, the hash. It returns the pair's
// position, not its second word, or -1. Among equal hashes it finds the first.
int32_t sorted_hash_find(const uint32_t* first, const uint32_t* last, uint32_t hash) {
    const size_t n = static_cast<size_t>(last - first) / 2;
    size_t lo = 0, hi = n;
    // Narrows to the first hash not below the wanted one. For 20 in {10, 20, 30}: mid 1 sets hi to
    // 1, mid 0 sets lo to 1, and position 1 is the answer.
    while (lo < hi) {
        size_t mid = (lo + hi) / 2;
        if (first[2 * mid] < hash)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo == n || first[2 * lo] != hash) return -1;
    return static_cast<int32_t>(lo);
}

bool ShaderLibrary::validate(const ShaderLibraryParts& parts) {
    if (!parts.header || parts.header_size < sizeof(ShaderLibraryHeader)) return false;
    // Checked on a copy: the fix-ups rewrite the header part.
    auto* copy = static_cast<uint8_t*>(engine_heap().allocate(parts.header_size, 16));
    if (!copy) return false;
    std::memcpy(copy, parts.header, parts.header_size);
    Part h{copy, parts.header_size}, d{parts.data, parts.data_size};
    LibraryLayout l;
    // The fix-ups run first, as in create_shaders(), because they can change the fields that are
    // checked.
    const bool ok = apply_fixups(h) && check_library(h, d, &l);
    engine_heap().free(copy);
    return ok;
}

// Gives null for a missing device or a slot not in use, which is how release() recognizes a slot
// that was already given back.
ShaderLibrary* shader_library_in_slot(const RenderDevice* device, uint32_t slot) {
    if (!device || !device->shader_libraries.pool.in_use(static_cast<int32_t>(slot))) return nullptr;
    return static_cast<ShaderLibrary*>(device->shader_libraries.at(static_cast<int32_t>(slot)));
}

// The returned library is the header part itself, not a copy. Its memory must therefore stay in
// place until release(), which destroys the created objects but does not free it.
ShaderLibrary* ShaderLibrary::create_shaders(RenderDevice* device, int32_t* out_slot, const ShaderLibraryParts& parts) {
    *out_slot = -1;
    if (!device || !parts.header || parts.header_size < sizeof(ShaderLibraryHeader)) return nullptr;
    Part h{parts.header, parts.header_size}, d{parts.data, parts.data_size};
    LibraryLayout l;
    if (!apply_fixups(h) || !check_library(h, d, &l)) return nullptr;
    uint8_t* base = parts.header;
    auto* lib = reinterpret_cast<ShaderLibrary*>(base);

    // Stage lists: bytecode into shader objects (a pixel shader of size 0 stays null).
    for (uint32_t s = 0; s < kLibraryStageCount; ++s)
        for (uint32_t i = 0; i < l.stage_counts[s]; ++i) {
            uint8_t* e = base + l.stage_lists[s] + 4 + 8 * i;
            // The offset is read before the pointer is written, since the pointer covers all 8
            // bytes of the entry.
            const uint32_t o = read_u32(e);
            const uint32_t size = read_u32(parts.data + o);
            gpu::GpuShader* shader = nullptr;
            if (size != 0 || s != kLibraryPixel)
                device->device->create_shader(static_cast<gpu::ShaderStage>(s), parts.data + o + 4, size, &shader);
            write_ptr(e, shader);
        }
    // Reads finished pointers, so it may be used only after the stage lists have been rewritten. A
    // negative index gives null.
    auto shader_at = [&](uint32_t stage, int32_t index) -> gpu::GpuShader* {
        return index < 0 ? nullptr : read_ptr<gpu::GpuShader>(base + l.stage_lists[stage] + 4 + 8 * index);
    };
    for (uint32_t i = 0; i < l.compute_program_count; ++i) {
        uint8_t* e = base + l.compute_programs + 4 + 44 * i;
        write_ptr(e, shader_at(kLibraryCompute, read_i32(e)));
    }
    for (uint32_t i = 0; i < l.program_count; ++i)
        for (uint32_t s = 0; s < 5; ++s) {
            // A graphics program starts with five 8-byte shader slots, one per stage, so s selects
            // both the slot and the stage list. The index in it gives way to the pointer.
            uint8_t* e = base + l.programs + 4 + 124 * i + 8 * s;
            write_ptr(e, shader_at(s, read_i32(e)));
        }
    // Constant buffers: each record gets a handle of the device's table and, when asked, a
    // GPU buffer with the record's contents. The record stays the library's (caller-owned).
    for (uint32_t i = 0; i < l.cb_count; ++i) {
        uint8_t* entry = base + l.cb_list + 4 + 4 * i;
        // Resolved now, because the entry's offset is overwritten with the handle at the end of
        // this pass.
        auto* record = reinterpret_cast<ConstantBufferRecord*>(entry + read_i32(entry));
        uint16_t handle = 0;
        {
            std::lock_guard<std::recursive_mutex> lock(*device->constant_buffers.mutex);
            handle = device->constant_buffers.allocate();
            // A handle of 0 means that the table had no room; the record then gets no GPU buffer
            // either.
            if (handle) device->constant_buffers.slot(handle) = record;
        }
        record->buffer = nullptr;
        if (handle && (record->flags & 4)) {
            // Any flag outside 0x67 makes the buffer writable by the CPU. Flags 0x4 give an
            // immutable buffer without CPU access; 0xC gives a dynamic one with write access,
            // since 0xC & ~0x67 is 0x8.
            const bool write = (record->flags & ~0x67u) != 0;
            gpu::BufferDesc desc{record->size,
                                 (write || (record->flags & 2)) ? uint32_t{gpu::kUsageDynamic} : uint32_t{gpu::kUsageImmutable},
                                 gpu::kBindConstantBuffer, write ? uint32_t{gpu::kCpuAccessWrite} : 0u, 0, 0};
            gpu::SubresourceData init{record->shadow(), record->size, 0};
            device->device->create_buffer(&desc, &init, &record->buffer);
        }
        record->flags |= kConstantBufferCallerOwned;
        // From here on the entry is a handle; the state records decoded below depend on that.
        write_u32(entry, handle);
    }
    // The layout is remembered for the release; without room for it the library is not taken.
    RegisteredLayouts::Entry* remembered = nullptr;
    {
        RegisteredLayouts& r = registered();
        std::lock_guard<std::mutex> lock(r.mutex);
        for (auto& e : r.entries)
            if (!e.library) {
                e = {device, base, l};
                e.layout.states.header = nullptr;  // the checker's bounds are gone after loading
                remembered = &e;
                break;
            }
    }
    int32_t slot = -1;
    if (remembered) {
        std::lock_guard<std::recursive_mutex> lock(*device->shader_libraries.pool.mutex);
        // The slot must be known before the states are decoded, because it is packed into their
        // technique arguments.
        slot = device->shader_libraries.pool.allocate();
        if (slot >= 0) device->shader_libraries.at(slot) = base;
    }
    // Reached when either the layout table or the library pool is full. The remembered entry is
    // freed again and the objects are released without touching the technique states, which do not
    // exist yet.
    if (slot < 0) {
        if (remembered) {
            std::lock_guard<std::mutex> lock(registered().mutex);
            remembered->library = nullptr;
        }
        release_library_objects(device, lib, l, false);
        return nullptr;
    }
    // Technique states: each serialized record becomes a heap block.
    const uint32_t counts[2] = {lib->header.graphics_technique_count, lib->header.compute_technique_count};
    const int64_t bases[2] = {l.techniques, l.compute_techniques};
    for (uint32_t k = 0; k < 2; ++k)
        for (uint32_t i = 0; i < counts[k]; ++i) {
            uint8_t* t = base + bases[k] + 80 * i;
            RenderStateDesc desc;
            // Uses the local layout, whose header pointer is still set, unlike in the remembered
            // copy. The record's offset is read before the block's pointer replaces it.
            decode_state_record(l.states, read_u32(t), device, slot, &desc);
            write_ptr(t, RenderStateBlock::create_from_desc(nullptr, desc));
        }
    *out_slot = slot;
    return lib;
}

// Gives back the slot first, so the library can no longer be found through it, then destroys its
// objects. An unused slot is ignored.
void ShaderLibrary::release(RenderDevice* device, int32_t slot) {
    ShaderLibrary* lib = shader_library_in_slot(device, static_cast<uint32_t>(slot));
    if (!lib) return;
    {
        std::lock_guard<std::recursive_mutex> lock(*device->shader_libraries.pool.mutex);
        device->shader_libraries.pool.release(slot);
    }
    LibraryLayout layout;
    bool found = false;
    {
        RegisteredLayouts& r = registered();
        std::lock_guard<std::mutex> lock(r.mutex);
        for (auto& e : r.entries)
            if (e.library == lib && e.device == device) {
                // Copied out so that the objects can be destroyed after the lock is dropped and
                // the entry is free for another library.
                layout = e.layout;
                e.library = nullptr;
                found = true;
                break;
            }
    }
    // A library that finished loading has had its states created, hence true.
    if (found) release_library_objects(device, lib, layout, true);
    // The lookups that go through the global library then find none instead of a released one.
    if (g_render_system.shader_library == lib) g_render_system.shader_library = nullptr;
}

// ---- Lookups ----

namespace {
// The field is a byte offset from the start of the header, the same numbers that check_library()
// uses. An absent table gives null.
const uint8_t* rel_of(const ShaderLibrary* lib, size_t field) {
    return resolve_rel(reinterpret_cast<const uint8_t*>(lib) + field);
}
}  // namespace

uint32_t ShaderLibrary::stage_count(uint32_t stage) const {
    // The stage lists' references begin at byte 4, after the library id, so stage 2 is at byte 12.
    const uint8_t* list = rel_of(this, 4 + 4 * stage);
    return list ? read_u32(list) : 0;
}

gpu::GpuShader* ShaderLibrary::stage_shader(uint32_t stage, uint32_t index) const {
    // An absent list counts 0, so past this test the list is known to exist. The other indexed
    // lookups rely on the same rule.
    if (index >= stage_count(stage)) return nullptr;
    return read_ptr<gpu::GpuShader>(rel_of(this, 4 + 4 * stage) + 4 + 8 * index);
}

uint32_t ShaderLibrary::program_count() const {
    const uint8_t* list = rel_of(this, 0x38);
    return list ? read_u32(list) : 0;
}

uint32_t ShaderLibrary::compute_program_count() const {
    const uint8_t* list = rel_of(this, 0x28);
    return list ? read_u32(list) : 0;
}

GraphicsProgram* ShaderLibrary::program(uint32_t index) const {
    if (index >= program_count()) return nullptr;
    // 124 bytes per program, after the 4-byte count.
    return reinterpret_cast<GraphicsProgram*>(const_cast<uint8_t*>(rel_of(this, 0x38)) + 4 + 124 * index);
}

ComputeProgram* ShaderLibrary::compute_program(uint32_t index) const {
    if (index >= compute_program_count()) return nullptr;
    return reinterpret_cast<ComputeProgram*>(const_cast<uint8_t*>(rel_of(this, 0x28)) + 4 + 44 * index);
}

ShaderTechnique* ShaderLibrary::technique(uint32_t index) const {
    if (index >= header.graphics_technique_count) return nullptr;
    // Unlike the program lists, this table has no count word in front; its count stands in the
    // header.
    return reinterpret_cast<ShaderTechnique*>(const_cast<uint8_t*>(rel_of(this, 0x30))) + index;
}

ShaderTechnique* ShaderLibrary::compute_technique(uint32_t index) const {
    if (index >= header.compute_technique_count) return nullptr;
    return reinterpret_cast<ShaderTechnique*>(const_cast<uint8_t*>(rel_of(this, 0x20))) + index;
}

uint32_t ShaderLibrary::constant_buffer_count() const {
    const uint8_t* list = rel_of(this, 0x3c);
    return list ? read_u32(list) : 0;
}

ConstantBufferHandle ShaderLibrary::constant_buffer_handle(uint32_t index) const {
    if (index >= constant_buffer_count()) return kNoConstantBuffer;
    // The entries are handles only after create_shaders(); in a library not yet loaded they are
    // offsets.
    return ConstantBufferHandle(static_cast<uint16_t>(read_u32(rel_of(this, 0x3c) + 4 + 4 * index)));
}

uint32_t ShaderLibrary::pass_count(const ShaderTechnique* t) const {
    const uint8_t* list = resolve_rel(&t->passes);
    return list ? read_u32(list) : 0;
}

const TechniquePass* ShaderLibrary::pass(const ShaderTechnique* t, uint32_t index) const {
    if (index >= pass_count(t)) return nullptr;
    return reinterpret_cast<const TechniquePass*>(resolve_rel(&t->passes) + 4) + index;
}

namespace {
// Returns -1 alike for a missing technique, pass or variant list and when no variant fits, so
// callers cannot tell these apart.
int32_t walk_variants(const ShaderLibrary* lib, const ShaderTechnique* t, uint32_t pass, uint32_t features) {
    if (!t) return -1;
    const TechniquePass* p = lib->pass(t, pass);
    if (!p) return -1;
    const uint8_t* list = resolve_rel(&p->variants);
    if (!list) return -1;
    const uint32_t n = read_u32(list);
    for (uint32_t i = 0; i < n; ++i) {
        ShaderVariant v;
        std::memcpy(&v, list + 4 + 8 * i, 8);
        // The first variant whose required features are all present wins, so list order is
        // priority. With required masks 0b11, 0b01 and 0, features 0b01 skip the first and take
        // the second. A variant requiring 0 fits anything and hides those after it.
        if ((v.required_features & features) == v.required_features) return v.program;
    }
    return -1;
}
}  // namespace

int32_t ShaderLibrary::find_variant(uint32_t technique, uint32_t pass, uint32_t features) const {
    // Searches the compute techniques, so the result is an index for compute_program(); the
    // graphics counterpart follows.
    return walk_variants(this, compute_technique(technique), pass, features);
}

int32_t ShaderLibrary::find_graphics_variant(uint32_t technique, uint32_t pass, uint32_t features) const {
    // this-> is needed because the parameter hides the method of the same name.
    return walk_variants(this, this->technique(technique), pass, features);
}

int32_t ShaderLibrary::find_technique(const char* name) const { return find_technique_hash(library_name_hash(name)); }

int32_t ShaderLibrary::find_technique_hash(uint32_t hash) const {
    const uint32_t n = header.graphics_technique_count;
    const auto* table = reinterpret_cast<const uint32_t*>(rel_of(this, 0x34));
    // The name table runs parallel to the technique table, so the position found is the
    // technique's index.
    return n && table ? sorted_hash_find(table, table + 2 * n, hash) : -1;
}

// Searches the global library, whichever device it is called on. The answer is the program field
// of the key in the technique's state block, and 0 if the library, technique or block is missing.
uint32_t RenderDevice::find_program(uint32_t name_hash) const {
    const auto* lib = static_cast<const ShaderLibrary*>(g_render_system.shader_library);
    if (!lib) return 0;
    const int32_t index = lib->find_technique_hash(name_hash);
    const ShaderTechnique* t = index >= 0 ? lib->technique(static_cast<uint32_t>(index)) : nullptr;
    return t && t->block() ? kKeyProgram.get(t->block()->key) : 0;
}

int32_t ShaderLibrary::find_compute_technique(const char* name) const {
    const uint32_t n = header.compute_technique_count;
    const auto* table = reinterpret_cast<const uint32_t*>(rel_of(this, 0x24));
    return n && table ? sorted_hash_find(table, table + 2 * n, library_name_hash(name)) : -1;
}

namespace {
// The techniques a lookup searches: one (index >= 0) or all of the kind.
template <typename Fn>
const void* for_techniques(const ShaderLibrary* lib, int32_t index, int32_t kind, Fn fn) {
    // Kind 1 means compute; any other value means graphics.
    const uint32_t count = kind == 1 ? lib->header.compute_technique_count : lib->header.graphics_technique_count;
    uint32_t first = 0, last = count;
    if (index >= 0) {
        // An index past the end finds nothing; it does not fall back to searching all techniques.
        if (static_cast<uint32_t>(index) >= count) return nullptr;
        first = static_cast<uint32_t>(index);
        last = first + 1;
    }
    for (uint32_t i = first; i < last; ++i) {
        const ShaderTechnique* t = kind == 1 ? lib->compute_technique(i) : lib->technique(i);
        // The first result that is not null ends the search, so a visitor returns null to go on.
        if (const void* r = fn(t)) return r;
    }
    return nullptr;
}
}  // namespace

const ConstantBufferLayout* ShaderLibrary::find_constant_buffer(RenderDevice* device, const char* name,
                                                                int32_t technique_index, int32_t kind) {
    const auto* lib = static_cast<const ShaderLibrary*>(g_render_system.shader_library);
    if (!lib || !name) return nullptr;
    const ConstantBufferLayout* found = nullptr;
    uint32_t found_size = 0;
    auto visit = [&](const ShaderTechnique* t) -> const void* {
        const uint8_t* list = resolve_rel(&t->constant_layouts);
        const uint32_t n = list ? read_u32(list) : 0;
        for (uint32_t i = 0; i < n; ++i) {
            const auto* layout = reinterpret_cast<const ConstantBufferLayout*>(list + 4) + i;
            if (std::strcmp(reinterpret_cast<const char*>(resolve_rel(&layout->name)), name) != 0) continue;
            // Without a device no size is known and each match counts as empty.
            const ConstantBufferRecord* record =
                device ? device->constant_buffer(lib->constant_buffer_handle(layout->buffer_index)) : nullptr;
            // The first match wins unless its library buffer is empty; then a later one replaces it.
            if (!found || found_size == 0) {
                found = layout;
                found_size = record ? record->size : 0;
            }
            // Ends the search only at a buffer with contents. Matches of sizes 0, 64 and 32 give
            // the second; if all are empty, the last one is returned.
            if (found_size != 0) return found;
        }
        return nullptr;
    };
    // The result is ignored because a match with an empty buffer is reported only through found.
    for_techniques(lib, technique_index, kind, visit);
    return found;
}

const ResourceGroup* ShaderLibrary::find_resource_slot(const char* name, int32_t technique_index, int32_t kind) {
    const auto* lib = static_cast<const ShaderLibrary*>(g_render_system.shader_library);
    if (!lib || !name) return nullptr;
    auto by_name = [&](const ShaderTechnique* t) -> const void* {
        const uint8_t* list = resolve_rel(&t->resource_groups);
        const uint32_t n = list ? read_u32(list) : 0;
        for (uint32_t i = 0; i < n; ++i) {
            const auto* g = reinterpret_cast<const ResourceGroup*>(list + 4) + i;
            if (std::strcmp(reinterpret_cast<const char*>(resolve_rel(&g->name)), name) == 0) return g;
        }
        return nullptr;
    };
    // All techniques are searched by name before any by hash, so an exact name in a later
    // technique beats a hash match in an earlier one.
    if (const void* g = for_techniques(lib, technique_index, kind, by_name)) return static_cast<const ResourceGroup*>(g);
    const uint32_t hash = library_name_hash(name);
    auto by_hash = [&](const ShaderTechnique* t) -> const void* {
        const uint8_t* hashed = resolve_rel(&t->hashed_groups);
        const uint8_t* groups = resolve_rel(&t->resource_groups);
        const uint32_t n = hashed ? read_u32(hashed) : 0;
        for (uint32_t i = 0; i < n; ++i) {
            HashedGroup e;
            std::memcpy(&e, hashed + 4 + 8 * i, 8);
            // The group number was checked against the group count at loading, so it is used here
            // without another test.
            if (e.hash == hash && groups) return reinterpret_cast<const ResourceGroup*>(groups + 4) + e.group;
        }
        return nullptr;
    };
    return static_cast<const ResourceGroup*>(for_techniques(lib, technique_index, kind, by_hash));
}

int32_t ResourceLayout::find_slot(const ConstantBufferLayout* layout, const char* name) {
    // A count of 0 must stop here: check_technique() does not check the parameter reference of
    // such a layout.
    if (!layout || !name || layout->parameter_count == 0) return -1;
    const auto* params = reinterpret_cast<const LayoutParameter*>(resolve_rel(&layout->parameters));
    // The result is the parameter's position in the layout, not an offset into the buffer.
    for (uint32_t i = 0; i < layout->parameter_count; ++i)
        if (std::strcmp(reinterpret_cast<const char*>(resolve_rel(&params[i].name)), name) == 0) return static_cast<int32_t>(i);
    return -1;
}
