// Slot instance geometry: each slot's parts select runs of 60-byte source records in the instance
// file; the records are placed by the slot object's transform, their headings turned into Euler
// angles and stamped with the slot's colour and index, then gathered into the geometry buffer.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "scene/objects/interactive_object.h"
#include "scene/records/part_keys.h"
#include "scene/script/interactive_assets.h"

namespace {

// The stored heading is in degrees; the record's heading is written in radians.
constexpr float kHeadingToRadians = 3.14159265358979f / 180.0f;
constexpr float kHeadingOut = 1.0f;
constexpr int32_t kRecord = InteractiveAssets::kRecordBytes;

// A zeroed buffer starts with a record count of 0, which clear_geometry reads as an empty slot and
// skips.
void zero_buffer(ByteBufferRecord* b) {
    if (b && b->data) std::memset(b->data, 0, static_cast<size_t>(b->capacity));
}

}  // namespace

// Packs the first colour of set 3 into bits 8 to 31 and the slot's low seven bits into bits 1 to
// 7, leaving bit 0 clear. Colour (1, 2, 3) in slot 5 gives 0x0102030A.
uint32_t InteractiveObject::slot_stamp(const InteractiveObjectDesc& desc, int32_t slot) {
    const uint8_t* c = desc.colour_sets[3][0];
    const uint32_t colour = static_cast<uint32_t>(c[0]) << 16 | static_cast<uint32_t>(c[1]) << 8 | c[2];
    return (colour * 128u + (static_cast<uint32_t>(slot) & 127u)) * 2u;
}

// Finds the run through a text key built from the description, so the format must match the keys
// in part_runs exactly. Part 0 with variant 2 and key numbers 4 and 7 ends in "_p1_v2_4_7". The
// last part of a linked slot with extra kind 1 gets "_x1" before the key numbers.
PartRunEntry* InteractiveObject::find_part_run(InteractiveAssets& assets, const InteractiveObjectDesc& desc, int32_t part) {
    if (desc.kind == 0 || part < 0 || part > 2) return nullptr;
    NameHandle* name = interactive_compose_name(desc.kind, 0);
    char extra[16] = "";
    if (desc.extra_kind != 0 && desc.link_index >= 1 && desc.part_count == part + 1)
        std::snprintf(extra, sizeof extra, "_x%d", static_cast<int>(desc.extra_kind));
    char text[PathString::kCapacity + 1];
    const int n = std::snprintf(text, sizeof text, "%s_p%d_v%d%s_%d_%d", name->c_str(), part + 1, part_key_variant(desc, part),
                                extra, static_cast<int>(desc.key_number_a), static_cast<int>(desc.key_number_b));
    name_release(name);
    if (assets.part_runs.capacity <= 0) return nullptr;
    NameHandle* key = StringPool::instance().intern(text, static_cast<uint32_t>(n < 0 ? 0 : (n > PathString::kCapacity ? PathString::kCapacity : n)));
    bool found = false;
    const int32_t slot = assets.part_runs.find_slot(static_cast<int32_t>(key->hash), NameArg(key), &found);
    name_release(key);
    if (!found || slot < 0) return nullptr;
    PartRunEntry* run = assets.run_at(slot);
    // A null records pointer marks a run whose first is still a record index. Setting the pointer
    // here keeps a later lookup from converting first a second time.
    if (!run->records) {
        // The index was checked against the file when it was parsed, so the byte offset fits.
        run->first = run->first * kRecord + assets.instance_data_offset;
        run->records = assets.instance_file() + run->first;
    }
    return run;
}

void InteractiveObject::build_part_geometry(InteractiveAssets& assets, const QuatTransform& transform,
                                            const InteractiveObjectDesc& desc, int32_t slot) {
    if (slot < 0 || slot >= InteractiveAssets::kSlotCount) return;
    ByteBufferRecord* buffer = assets.slot_buffers[slot];
    if (!buffer || !buffer->data) return;
    const int32_t n = desc.part_count < 3 ? desc.part_count : 3;
    PartRunEntry* runs[3];
    int32_t run_count = 0;
    // The sum is 64-bit, so three 32-bit counts cannot overflow it before it is cut to the slot
    // limit.
    int64_t total = 0;
    for (int32_t part = 0; part < n; ++part) {
        if (PartRunEntry* run = find_part_run(assets, desc, part)) {
            runs[run_count++] = run;
            total += run->count;
        }
    }
    if (total <= 0) {
        zero_buffer(buffer);
        return;
    }
    if (total > InteractiveAssets::kSlotRecordLimit) total = InteractiveAssets::kSlotRecordLimit;
    // The buffer holds a 4-byte count followed by packed records. Bytes past the new count may be
    // left from an earlier build, so readers must go by the count.
    std::memset(buffer->data, 0, 4 + static_cast<size_t>(total) * kRecord);
    const int32_t count = static_cast<int32_t>(total);
    std::memcpy(buffer->data, &count, 4);

    const float* o = transform.rotation;
    const float* t = transform.translation;
    const uint32_t stamp = slot_stamp(desc, slot);
    uint8_t* out = buffer->data + 4;
    int32_t left = count;
    for (int32_t r = 0; r < run_count && left > 0; ++r) {
        const uint8_t* src = runs[r]->records;
        // The run that crosses the limit is cut short: with 100 records left, a run of 130 gives
        // its first 100.
        const int32_t m = runs[r]->count < left ? runs[r]->count : left;
        for (int32_t i = 0; i < m; ++i, src += kRecord, out += kRecord) {
            float rec[15];
            std::memcpy(rec, src, kRecord);
            float world[3];
            QuatTransform::rotate(world, o, rec);
            // A quaternion takes half the angle, so a heading of 90 degrees becomes a turn about y
            // of (0, 0.707, 0, 0.707).
            const float h = rec[4] * kHeadingToRadians * 0.5f;
            const float w[4] = {0.0f, std::sin(h), 0.0f, std::cos(h)};
            float q[4], euler[3];
            quat_mul(q, o, w);
            quat_to_euler(euler, q, 3);
            float head[6] = {world[0] + t[0], world[1] + t[1], world[2] + t[2], euler[0], euler[1] * kHeadingOut, euler[2]};
            std::memcpy(out, head, 24);
            // Bytes 24 to 47 and 52 to 59 pass through unchanged; the first 24 are replaced and
            // the flags word at 48 keeps its own bits beneath the stamp.
            std::memcpy(out + 24, src + 24, 24);
            uint32_t flags;
            std::memcpy(&flags, src + 48, 4);
            flags |= stamp;
            std::memcpy(out + 48, &flags, 4);
            std::memcpy(out + 52, src + 52, 8);
        }
        left -= m;
    }
}

// Clears the geometry buffer, then refills it from the slot buffers, so it must run after the
// slots are built. With slot counts 2, 0 and 3, the third slot's records start at byte 4 + 2 * 60
// = 124 and the total written is 5.
void InteractiveObject::clear_geometry(InteractiveAssets& assets) {
    ByteBufferRecord* g = assets.geometry_buffer;
    if (!g || !g->data) return;
    std::memset(g->data, 0, static_cast<size_t>(g->capacity));
    size_t pos = 4;
    int32_t total = 0;
    for (ByteBufferRecord* b : assets.slot_buffers) {
        if (!b || !b->data || b->size < 4) continue;
        int32_t c;
        std::memcpy(&c, b->data, 4);
        if (c <= 0) continue;
        if (c > InteractiveAssets::kSlotRecordLimit) c = InteractiveAssets::kSlotRecordLimit;
        const size_t bytes = static_cast<size_t>(c) * kRecord;
        std::memcpy(g->data + pos, b->data + 4, bytes);
        pos += bytes;
        total += c;
    }
    std::memcpy(g->data, &total, 4);
}
