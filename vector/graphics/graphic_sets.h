#pragma once
// Graphic sets: small fixed-capacity tables of graphics embedded in game records, so that the
// graphics travel with the record when it is copied, saved and loaded. Entry i is a GraphicItem
// whose data block is the set's own 8 KiB buffer i; a map from graphic id to entry index finds
// it. Four sizes exist (2, 19, 25, 666 entries), one type each.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "script/binding/fatal_error.h"
#include "vector/graphics/graphic_item.h"

struct SchemaContext;

// A GraphicData block with room for 8,192 stream bytes.
struct Bytes8K {
    static constexpr uint32_t kDataBytes = 8192;
    uint32_t capacity;
    uint32_t used;
    uint8_t bytes[kDataBytes];

    GraphicData* as_data() { return reinterpret_cast<GraphicData*>(this); }
    const GraphicData* as_data() const { return reinterpret_cast<const GraphicData*>(this); }
};
static_assert(sizeof(Bytes8K) == 8200 && offsetof(Bytes8K, bytes) == sizeof(GraphicData));

// The part of a set that does not depend on its size.
struct GraphicSetEntryMap {
    // Name of entry items: the set's size and the graphic id.
    static constexpr const char* kNamePattern = "set%d_graphic_%d";
    static void name_item(GraphicItem& item, int32_t set_size, int32_t id, Bytes8K& payload);
    // Copies the block's header and at most 8,192 of its bytes (capacity and length capped).
    static void copy_block(Bytes8K& payload, const GraphicData& block);
};

template <int32_t N>
struct GraphicSet {
    static constexpr int32_t kEntries = N;
    static constexpr int32_t kSlots = int_hash_capacity_for(N);

    // {int32 id, uint16 entry index} in a fixed slot area inside the set: the set holds no
    // storage address of its own map.
    InlineIntHashMap<static_cast<size_t>(kSlots) * 8, 8> slot_map;
    Bytes8K payloads[N];
    GraphicItem items[N];

    GraphicSet() { construct(); }
    GraphicSet(const GraphicSet& other) { *this = other; }
    GraphicSet& operator=(const GraphicSet& other) {
        if (&other != this) {
            std::memcpy(static_cast<void*>(this), &other, sizeof *this);
            name_items();
        }
        return *this;
    }

    // An empty map reserved for N entries, zeroed buffers, default items.
    void construct() {
        slot_map.init(-1, 0, 8);
        slot_map.reserve(N);
        std::memset(payloads, 0, sizeof payloads);
        for (GraphicItem& it : items) it.init();
    }
    // Every entry gone (the next id takes entry 0); buffers and items keep their bytes.
    void clear() { slot_map.clear(); }
    int32_t count() const { return slot_map.count(); }
    bool is_full() const { return slot_map.count() >= N; }

    // The entry index of an id, or -1.
    int32_t entry_of(int32_t id) const {
        const int32_t s = slot_map.find(id);
        if (s >= slot_map.capacity()) return -1;
        const int32_t index = entry_index(s);
        return index < N ? index : -1;
    }
    GraphicItem* get(int32_t id) {
        const int32_t e = entry_of(id);
        return e < 0 ? nullptr : &items[e];
    }
    // The entry of the lowest index (the first added since the last clear), or null when empty.
    GraphicItem* first() {
        int32_t lowest = N;
        for (int32_t s = 0; s < slot_map.capacity(); ++s)
            if (slot_map.is_live(s) && entry_index(s) < lowest) lowest = entry_index(s);
        return lowest < N ? &items[lowest] : nullptr;
    }
    GraphicData* data_for_id(int32_t id) {
        const int32_t e = entry_of(id);
        return e < 0 ? nullptr : payloads[e].as_data();
    }

    // Adds the graphic under a new id (an id the set holds is left unchanged). An (N + 1)th id
    // is fatal: callers that take ids from outside test is_full first.
    void set(int32_t id, const GraphicData& block) {
        if (id == -1) return;
        bool found = false;
        const int32_t index = slot_map.count();
        const int32_t s = slot_map.find_or_insert(&id, &found);
        if (found || s < 0) return;
        if (index >= N) fatal_error("graphic set: an index past the set");
        unsigned char* e = slot_map.slot(s);
        std::memcpy(e, &id, 4);
        const uint16_t idx = static_cast<uint16_t>(index);
        std::memcpy(e + 4, &idx, 2);
        e[6] = e[7] = 0;
        GraphicSetEntryMap::copy_block(payloads[index], block);
        GraphicSetEntryMap::name_item(items[index], N, id, payloads[index]);
    }

    // Gives every entry its name, id and data pointer again (after a byte copy or a load).
    void name_items() {
        for (int32_t s = 0; s < slot_map.capacity(); ++s) {
            if (!slot_map.is_live(s)) continue;
            const int32_t index = entry_index(s);
            if (index >= N) continue;
            GraphicSetEntryMap::name_item(items[index], N, slot_map.key_at(s), payloads[index]);
        }
    }

    int32_t entry_index(int32_t s) const {
        uint16_t idx;
        std::memcpy(&idx, slot_map.slot(s) + 4, 2);
        return idx;
    }
};

using GraphicSet2 = GraphicSet<2>;
using GraphicSet19 = GraphicSet<19>;
using GraphicSet25 = GraphicSet<25>;
using GraphicSet666 = GraphicSet<666>;
static_assert(GraphicSet2::kSlots == 3 && GraphicSet19::kSlots == 25 && GraphicSet25::kSlots == 33 &&
              GraphicSet666::kSlots == 888);

// The saved form of a GraphicSet19 inside a record: the id map as <map>_count (uint16),
// <map>_ids (19 int32) and <map>_slots (19 uint16) in slot order, and the buffers as
// <buffers>_count (uint16, 19) and <buffers>_items (19 records of the Bytes8K layout: an 8-byte
// header and 8,192 data bytes).
namespace graphic_set19_schema {
constexpr const char* kBufferLayout = "Bytes8K";
void declare(SchemaContext& ctx, const char* map_field, const char* buffer_field);
void write(SchemaContext& ctx, const GraphicSet19& set, const char* map_field, const char* buffer_field);
// Empties the map and reads the pairs (stopping at 19, skipping the id -1 and indices of 19 or
// more) and the buffers, then renames the entries. Returns the pairs skipped.
int32_t read(SchemaContext& ctx, GraphicSet19& set, const char* map_field, const char* buffer_field);
}  // namespace graphic_set19_schema
