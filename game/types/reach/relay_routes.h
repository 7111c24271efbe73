#pragma once
// Relay routes: from one source entity, a least-cost route to every other entity of its side
// through that side's entities, with the candidate ratings as edge costs, kept as next-hop tables
// (each entity's RelayMap: destination -> next entity and route cost there).
#include <cstddef>
#include <cstdint>

#include "game/types/choice_params.h"
#include "script/binding/int_hash_map.h"
#include "script/binding/lua_class.h"
#include "script/hosting/component_table.h"

struct alignas(16) RelayHop {
    uint8_t via;  // 128: none
    uint8_t pad[3];
    float cost;
    uint8_t pad2[8];
};
static_assert(sizeof(RelayHop) == 16);

// A map of at most 11 destinations over the inline map form: 14 slots of 32 bytes {key, hop}.
// It holds no pointer, so a copy of its bytes is a complete map.
struct alignas(16) RelayMap {
    static constexpr int32_t kSlots = 14;
    static constexpr int32_t kEntrySize = 32;
    static constexpr int32_t kLimit = 11;
    struct Slot {
        int32_t key;
        uint8_t pad[12];
        RelayHop hop;
    };
    static_assert(sizeof(Slot) == kEntrySize);
    IntHashMap448 map;

    void construct();  // zeroed slots, reserve for 11, cleared
    void destruct();   // clear, capacity and limit 0
    void clear() { map.clear(); }
    // The slot of the key or `capacity` when absent.
    int32_t find(int32_t key) const { return map.find(key); }
    int32_t capacity() const { return map.capacity(); }
    int32_t count() const { return map.count(); }
    Slot& slot(int32_t i) { return *reinterpret_cast<Slot*>(map.slot(i)); }
    const Slot& slot(int32_t i) const { return *reinterpret_cast<const Slot*>(map.slot(i)); }
    // The hop of the key, inserted as {128, 0} when new; null when the map already holds 11
    // other destinations (it takes no further ones).
    RelayHop* find_or_insert(int32_t key);
};
static_assert(sizeof(RelayMap) == 480 && offsetof(RelayMap, map.fields) == 448);

namespace relay_constants {
inline constexpr int32_t kRouteListCapacity = 16;
}

// Inputs: 0 Component448 (its first byte is the source), 1 SidePair of EntityLists, 2 side table
// (first byte of an element), 3 ChoiceParams, 4 table of RatedCandidateLists, 5 table of
// RelayMaps (the previous ones). Output 0: the table of RelayMaps, the size of input 5.
void relay_route_kernel(float dt, EntityContext* context, const ComponentRef* in, void* unused, ComponentRef* out);
extern const JobTypeDescriptor g_relay_route_job_type;

extern LuaBoundClass g_relay_hop_class;
extern LuaBoundClass g_relay_map_class;
extern LuaBoundClass g_float_quad_max_class;
