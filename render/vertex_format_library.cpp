// Vertex-format libraries: loading, checking and releasing the libraries of vertex formats, and
// the lookups of a format by id or name hash.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "render/shader_file_part.h"
#include "render/shader_library.h"
#include "script/binding/heap.h"

using namespace shader_file;

namespace {

// Finds format records in the header part with bounds checks. Positions are 64-bit byte offsets
// from the start of the part, so adding to a 32-bit value from the file cannot wrap.
struct FormatCheck {
    const Part& h;
    const Part& d;

    // Offset of format i's record, or -1.
    int64_t format(uint32_t i) const {
        // The record table starts at byte 8 with one 4-byte entry per format, so the entry of
        // format 3 lies at byte 20.
        int64_t f = h.rel(8 + 4 * static_cast<int64_t>(i), sizeof(VertexFormat));
        if (f < 0) return -1;
        uint16_t variants;
        std::memcpy(&variants, h.base + f, 2);
        // One 4-byte word per variant follows the fixed record: 3 variants need 12 bytes beyond
        // sizeof(VertexFormat).
        return h.holds(f + sizeof(VertexFormat), 4u * variants) ? f : -1;
    }
};

// The string fix-ups of the data part: the pointer each one stores, checked or applied.
bool string_fixups(const Part& d, bool apply) {
    // An empty data part has no strings to fix and passes.
    if (d.size == 0) return true;
    if (!d.holds(0, 4)) return false;
    const uint32_t s = read_u32(d.base);
    int64_t n = d.list(s, 8);
    if (n < 0) return false;
    // The fix-up list directly follows the string entries. With s = 16 and 2 entries it starts at
    // 16 + 4 + 16 = 36.
    const int64_t fixups = s + 4 + 8 * n;
    int64_t m = d.list(fixups, 8);
    if (m < 0) return false;
    for (int64_t i = 0; i < m; ++i) {
        const uint32_t dest = read_u32(d.base + fixups + 4 + 8 * i);
        const uint32_t index = read_u32(d.base + fixups + 8 + 8 * i);
        // The index must name an existing string entry, and the destination must have room for a
        // full 8-byte pointer.
        if (index >= n || !d.holds(dest, 8)) return false;
        const int64_t entry = s + 4 + 8 * static_cast<int64_t>(index);
        // The second word of an entry is relative to the entry itself, plus one byte. With s = 16,
        // index 1 is the entry at 28; if its second word is 100, the text starts at 28 + 1 + 100 =
        // 129.
        const int64_t text = entry + 1 + read_u32(d.base + entry + 4);
        if (!d.string(text)) return false;
        // This stores an absolute address, so the data part must stay where it is once the fix-ups
        // are applied.
        if (apply) write_ptr(const_cast<uint8_t*>(d.base) + dest, d.base + text);
    }
    return true;
}

// Every variant's element list and signature; with `names`, also the element names (only
// meaningful after the string fix-ups).
bool check_formats(const Part& h, const Part& d, bool names) {
    if (h.size < 8) return false;
    const uint32_t count = read_u32(h.base + 4);
    // The header's first word is the offset of the id table and the second the format count. Both
    // tables hold 4 bytes per format, and the product is taken in 64 bits so that a huge count
    // cannot wrap to a small one.
    if (!h.holds(8, uint64_t{count} * 4) || !h.holds(read_u32(h.base), uint64_t{count} * 4)) return false;
    FormatCheck fc{h, d};
    for (uint32_t i = 0; i < count; ++i) {
        int64_t f = fc.format(i);
        if (f < 0) return false;
        VertexFormat vf;
        std::memcpy(&vf, h.base + f, sizeof(vf));
        if (vf.variant_count == 0) continue;
        // Two relative offsets in the record, at bytes 4 and 16, each lead to 8 bytes per variant
        // in the header; the first leads to the layout cells.
        if (h.rel(f + 4, 8u * vf.variant_count) < 0 || h.rel(f + 16, 8u * vf.variant_count) < 0) return false;
        if (!d.holds(vf.variant_offsets, 4u * vf.variant_count)) return false;
        for (uint32_t v = 0; v < vf.variant_count; ++v) {
            // Each variant has a pair of data offsets: its element list and its signature, which
            // is a size word followed by that many bytes.
            const uint32_t pair = read_u32(d.base + vf.variant_offsets + 4 * v);
            if (!d.holds(pair, 8)) return false;
            const uint32_t elements = read_u32(d.base + pair), signature = read_u32(d.base + pair + 4);
            int64_t n = d.list(elements, sizeof(gpu::InputElementDesc));
            // This limit is what lets the loader copy the elements into a fixed array of
            // kInputElementLimit entries.
            if (n < 0 || n > gpu::kInputElementLimit) return false;
            if (!d.holds(signature, 4) || !d.holds(int64_t{signature} + 4, read_u32(d.base + signature))) return false;
            if (!names) continue;
            for (int64_t e = 0; e < n; ++e) {
                // An element takes 32 bytes and begins with its name pointer. The pointer must
                // lead into this same data part, at a string that passes the part's check.
                const auto* name = read_ptr<const uint8_t>(d.base + elements + 4 + 32 * e);
                if (name < d.base || name >= d.base + d.size || !d.string(name - d.base)) return false;
            }
        }
    }
    return true;
}

// The loader writes each format's layout pointers into its cells of the header, and unloading
// reads them back, so every cell must belong to one format alone and lie apart from everything the
// header is read for: its first words, the record and id tables and every format record. Format
// records are never shared or overlapping either (a shared record would get its cells filled
// twice, leaking the first layouts). Run after check_formats has passed.
bool format_regions_disjoint(const Part& h) {
    struct Region {
        int64_t begin, end;
        bool written;
    };
    const uint32_t count = read_u32(h.base + 4);
    std::vector<Region> regions;
    regions.reserve(3 + 2 * size_t{count});
    regions.push_back({0, 8, false});
    regions.push_back({8, 8 + 4 * int64_t{count}, false});
    const int64_t ids = read_u32(h.base);
    if (count) regions.push_back({ids, ids + 4 * int64_t{count}, false});
    // Only the header is read by format(), so it is passed for the data part as well. Its result
    // needs no test here because check_formats has already accepted every record.
    FormatCheck fc{h, h};
    for (uint32_t i = 0; i < count; ++i) {
        const int64_t f = fc.format(i);
        VertexFormat vf;
        std::memcpy(&vf, h.base + f, sizeof(vf));
        // Records count as written although only the cells are, which forbids any overlap between
        // records and with the tables.
        regions.push_back({f, f + static_cast<int64_t>(sizeof(VertexFormat)) + 4 * int64_t{vf.variant_count}, true});
        if (vf.variant_count == 0) continue;
        const int64_t cells = h.rel(f + 4, 8u * vf.variant_count);
        regions.push_back({cells, cells + 8 * int64_t{vf.variant_count}, true});
    }
    // After sorting by start, comparing with the furthest end so far finds an overlap with any
    // earlier region, not just the previous one. For equal starts either order is refused if one
    // of the two is written.
    std::sort(regions.begin(), regions.end(), [](const Region& a, const Region& b) { return a.begin < b.begin; });
    // A region may overlap only read-only tables (the record and id tables may share words).
    int64_t end_all = 0, end_written = 0;
    for (const Region& r : regions) {
        if (r.begin < end_written) return false;
        // With 2 formats the record table covers 8 to 16; an id table from 12 to 20 may overlap
        // it, but a record starting at 16 is refused because 16 lies below the furthest end, 20.
        if (r.written && r.begin < end_all) return false;
        end_all = std::max(end_all, r.end);
        if (r.written) end_written = std::max(end_written, r.end);
    }
    return true;
}

}  // namespace

// Runs the loader's checks without changing the caller's data: the fix-ups are applied to a
// temporary copy, and the name pointers are then checked against that copy. The header is only
// read, so it needs none. A failed allocation also answers false.
bool validate_vertex_format_library(const ShaderLibraryParts& parts) {
    if (!parts.header) return false;
    Part h{parts.header, parts.header_size};
    auto* copy = static_cast<uint8_t*>(engine_heap().allocate(parts.data_size ? parts.data_size : 1, 16));
    if (!copy) return false;
    if (parts.data_size) std::memcpy(copy, parts.data, parts.data_size);
    Part d{copy, parts.data_size};
    // The last check repeats the offsets and counts too, since the stored pointers may have
    // overwritten some of them.
    const bool ok = check_formats(h, d, false) && format_regions_disjoint(h) && string_fixups(d, true) &&
                    check_formats(h, d, true);
    engine_heap().free(copy);
    return ok;
}

void* load_vertex_format_library(RenderDevice* device, int32_t* out_slot, const ShaderLibraryParts& parts) {
    *out_slot = -1;
    if (!device || !parts.header) return nullptr;
    Part h{parts.header, parts.header_size}, d{parts.data, parts.data_size};
    // The dry run comes first so that a library refused here leaves its data part unchanged.
    if (!check_formats(h, d, false) || !format_regions_disjoint(h) || !string_fixups(d, false)) return nullptr;
    // A fix-up may overwrite a later one, so applying them can fail where the dry run passed.
    if (!string_fixups(d, true) || !check_formats(h, d, true)) return nullptr;
    int32_t slot;
    {
        std::lock_guard<std::recursive_mutex> lock(*device->vertex_format_libraries.pool.mutex);
        slot = device->vertex_format_libraries.pool.allocate();
        // The slot keeps the header pointer, not a copy, so the header must stay in memory and
        // writable until the library is unloaded.
        if (slot >= 0) device->vertex_format_libraries.at(slot) = parts.header;
    }
    // A full pool registers nothing: layouts made for a library no id can reach would be lost.
    if (slot < 0) return nullptr;
    FormatCheck fc{h, d};
    const uint32_t count = read_u32(parts.header + 4);
    for (uint32_t i = 0; i < count; ++i) {
        const int64_t f = fc.format(i);
        VertexFormat vf;
        std::memcpy(&vf, parts.header + f, sizeof(vf));
        if (vf.variant_count == 0) continue;
        // The offset is signed and relative to its own position: a record at 64 holding 28 at byte
        // 68 has its cells at 96.
        uint8_t* layouts = parts.header + f + 4 + read_i32(parts.header + f + 4);
        for (uint32_t v = 0; v < vf.variant_count; ++v) {
            const uint32_t pair = read_u32(parts.data + vf.variant_offsets + 4 * v);
            const uint32_t elements = read_u32(parts.data + pair), signature = read_u32(parts.data + pair + 4);
            const uint32_t n = read_u32(parts.data + elements);
            const uint32_t sig_size = read_u32(parts.data + signature);
            // A variant without elements keeps this null, and the null is stored so that the cell
            // never holds leftover file bytes.
            gpu::GpuInputLayout* layout = nullptr;
            if (n) {
                gpu::InputElementDesc descs[gpu::kInputElementLimit];
                std::memcpy(descs, parts.data + elements + 4, sizeof(gpu::InputElementDesc) * n);
                device->device->create_input_layout(descs, n, sig_size ? parts.data + signature + 4 : nullptr, sig_size,
                                                    &layout);
            }
            write_ptr(layouts + 8 * v, layout);
        }
    }
    *out_slot = slot;
    return &device->vertex_format_libraries.at(slot);
}

const VertexFormat* vertex_format_of(const RenderDevice* device, uint32_t id) {
    // Bits 16 to 18 hold the slot plus one and the low 16 bits the index: 0x00020003 is format 3
    // of slot 1. An id of 0 gives slot -1 and so no format.
    const int32_t slot = static_cast<int32_t>((id >> 16) & 7) - 1;
    if (slot < 0 || !device->vertex_format_libraries.pool.in_use(slot)) return nullptr;
    const auto* header = static_cast<const uint8_t*>(device->vertex_format_libraries.at(slot));
    const uint32_t index = id & 0xFFFF;
    // The index comes from the caller's id, so it is checked against the library's own count
    // before the record table is read.
    if (index >= read_u32(header + 4)) return nullptr;
    return reinterpret_cast<const VertexFormat*>(resolve_rel(header + 8 + 4 * index));
}

gpu::GpuInputLayout* vertex_format_layout(const VertexFormat* format, uint32_t variant) {
    // Only the variant's range is checked; the result can still be null for a variant that has no
    // layout.
    if (!format || variant >= format->variant_count) return nullptr;
    return read_ptr<gpu::GpuInputLayout>(resolve_rel(reinterpret_cast<const uint8_t*>(format) + offsetof(VertexFormat, layouts)) +
                                          8 * variant);
}

// Releases the layouts through the cells the loader filled, and frees the slot last because the
// header is reached through it. The header memory itself is left to its owner.
void unload_vertex_format_library(RenderDevice* device, int32_t slot) {
    if (!device || !device->vertex_format_libraries.pool.in_use(slot)) return;
    const auto* header = static_cast<const uint8_t*>(device->vertex_format_libraries.at(slot));
    const uint32_t count = read_u32(header + 4);
    for (uint32_t i = 0; i < count; ++i) {
        const auto* f = reinterpret_cast<const VertexFormat*>(resolve_rel(header + 8 + 4 * i));
        for (uint32_t v = 0; v < f->variant_count; ++v) {
            uint8_t* cell = resolve_rel(reinterpret_cast<const uint8_t*>(f) + offsetof(VertexFormat, layouts)) + 8 * v;
            if (auto* layout = read_ptr<gpu::GpuInputLayout>(cell)) layout->release();
            // The cell is cleared so that the header keeps no pointer to a layout whose reference
            // has been given up.
            write_ptr(cell, nullptr);
        }
    }
    std::lock_guard<std::recursive_mutex> lock(*device->vertex_format_libraries.pool.mutex);
    device->vertex_format_libraries.pool.release(slot);
}

uint32_t find_vertex_format(const RenderDevice* device, uint32_t name_hash) {
    const HandlePool& pool = device->vertex_format_libraries.pool;
    // The lock is held for the whole walk, since loading and unloading change the list of used
    // slots under the same mutex.
    std::lock_guard<std::recursive_mutex> lock(*pool.mutex);
    for (int32_t slot = pool.in_use_head; slot >= 0; slot = pool.next_in_use(slot)) {
        const auto* header = static_cast<const uint8_t*>(device->vertex_format_libraries.at(slot));
        const uint32_t count = read_u32(header + 4);
        // The id table runs parallel to the record table, so the position of a match is also the
        // format's index.
        const uint8_t* ids = header + read_u32(header);
        // The first match in the pool's list order wins if several libraries hold the same hash. A
        // match at index 3 in slot 1 returns 0x00020003, the form vertex_format_of takes apart; a
        // found id is never 0 because the slot is stored plus one.
        for (uint32_t i = 0; i < count; ++i)
            if (read_u32(ids + 4 * i) == name_hash) return i | (static_cast<uint32_t>(slot) + 1) << 16;
    }
    return 0;
}
