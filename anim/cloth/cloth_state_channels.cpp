/*
 * Stores the cloth state of many entities as one frame and plays two such frames back into the
 * live components. The writer fills a mask from the entity list, then walks it by entity index;
 * the player walks the union of both masks in the same order, which lets its two readers advance
 * through data that holds no offsets. Between begin and end the player keeps the components
 * frozen, and it needs the entity list to stay valid for that time.
 */
#include "anim/cloth/cloth_state_channels.h"

#include <cstring>

#include "records/record_database.h"

namespace {

// A stride below the element's size would let the read of host run past the element, so such a
// table is treated as having no elements.
const ClothEntityElement* element_of(const ComponentTable* table, uint32_t e) {
    if (!table) return nullptr;
    if (table->stride < static_cast<int32_t>(sizeof(ClothEntityElement))) return nullptr;
    return static_cast<const ClothEntityElement*>(table->element(e));
}

ClothHost* host_of(const ComponentTable* table, uint32_t e, Pose** pose) {
    const ClothEntityElement* el = element_of(table, e);
    if (!el || !el->host) return nullptr;
    *pose = el->pose;
    return el->host;
}

// Entity 10 is bit 2 of byte 1; an index of 128 or more has no bit.
bool test_bit(const uint8_t mask[16], uint32_t e) { return e < 128 && (mask[e >> 3] >> (e & 7)) & 1; }

bool read_mask(ClothStateReader& r, uint8_t out[16]) {
    // Cleared first, so a frame too short for its mask reads as one without entities.
    std::memset(out, 0, 16);
    if (r.failed || !r.data || r.position < 0 || r.size - r.position < kClothFrameMaskSize) {
        r.skip(kClothFrameMaskSize);
        return false;
    }
    std::memcpy(out, r.data + r.position, 16);
    r.position += kClothFrameMaskSize;
    return true;
}

// Skips n component records: each its uint16 count c and 6c bytes.
void skip_records(ClothStateReader& r, int32_t n) {
    for (int32_t i = 0; i < n && !r.failed; ++i) {
        uint16_t c = 0;
        if (!r.read_u16(&c)) return;
        r.skip(static_cast<int64_t>(c) * kClothStateEntrySize);
    }
}

void for_each_component(const EntityList* list, const ComponentTable* table, bool freeze) {
    if (!list) return;
    for (int32_t i = 0; i < list->size(); ++i) {
        Pose* pose = nullptr;
        ClothHost* host = host_of(table, list->entities[i], &pose);
        if (!host) continue;
        for (int32_t k = 0; k < host->count(); ++k) {
            if (freeze) host->components[k]->freeze();
            else host->components[k]->unfreeze();
        }
    }
}

}  // namespace

bool ClothStateRecorder::write(ByteBuffer& buffer) {
    uint8_t mask[16] = {};
    if (entities && component_table) {
        for (int32_t i = 0; i < entities->size(); ++i) {
            const uint32_t e = entities->entities[i];
            Pose* pose = nullptr;
            const ClothHost* host = host_of(component_table, e, &pose);
            if (host && host->active != 0 && e < 128) mask[e >> 3] |= static_cast<uint8_t>(1u << (e & 7));
        }
    }
    const uint32_t start = buffer.size;
    if (!buffer.resize(start + kClothFrameMaskSize)) return false;
    std::memcpy(buffer.data + start, mask, sizeof(mask));
    for (uint32_t e = 0; e < 128; ++e) {
        if (!test_bit(mask, e)) continue;
        Pose* pose = nullptr;
        ClothHost* host = host_of(component_table, e, &pose);
        // host is not null here: the bit was set from the same lookup in the loop above.
        const int32_t n = host->count();
        const uint32_t at = buffer.size;
        // A failure here or below leaves what was already appended in the buffer.
        if (!buffer.resize(at + 2)) return false;
        buffer.data[at] = static_cast<uint8_t>(n);
        buffer.data[at + 1] = static_cast<uint8_t>(n >> 8);
        for (int32_t k = 0; k < n; ++k)
            if (!host->components[k]->write_state(pose, buffer)) return false;
    }
    return true;
}

int32_t ClothStatePlayer::begin(const EntityList* list) {
    entities = list;
    for_each_component(entities, component_table, true);
    return 0;
}

// Needs the list and table that begin worked on, or the components released are not the ones it
// froze.
void ClothStatePlayer::end() {
    for_each_component(entities, component_table, false);
    entities = nullptr;
}

void ClothStatePlayer::read(ClothStateReader& a, uint64_t, ClothStateReader& b, uint64_t, float t) {
    uint8_t mask_a[16], mask_b[16];
    read_mask(a, mask_a);
    read_mask(b, mask_b);
    for (uint32_t e = 0; e < 128; ++e) {
        const bool in_a = test_bit(mask_a, e), in_b = test_bit(mask_b, e);
        if (!in_a && !in_b) continue;
        uint16_t na = 0, nb = 0;
        if (in_a) a.read_u16(&na);
        if (in_b) b.read_u16(&nb);
        Pose* pose = nullptr;
        ClothHost* host = host_of(component_table, e, &pose);
        const int32_t count = host ? host->count() : 0;
        int32_t la = 0, lb = 0;
        if (in_a && in_b) {
            for (; la < count && la < na && la < nb; ++la) host->components[la]->read_state(pose, a, b, t);
            lb = la;
        } else if (in_a) {
            for (; la < count && la < na; ++la) host->components[la]->read_state(pose, a, a, t);
        } else {
            for (; lb < count && lb < nb; ++lb) host->components[lb]->read_state(pose, b, b, t);
        }
        // Passes over records beyond the live components: 3 stored and 2 read leaves 1. Without
        // this the next entity's count would be read from the middle of this one's data.
        skip_records(a, na - la);
        skip_records(b, nb - lb);
    }
}
