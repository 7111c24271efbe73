#pragma once
// Per-context requests for resource states, keyed by 16-bit handle (bit 15: a buffer). A request
// carries the texture generation it was made for; one whose generation no longer matches the
// entry is stale and ignored by whoever applies it. Open addressing with the start slot and
// probing of the engine's integer hash maps; discarded at every frame end.
#include <cstdint>

struct ResourceStateRequest {
    uint16_t generation;
    uint16_t handle;
    uint32_t state;
};
static_assert(sizeof(ResourceStateRequest) == 8);

struct ResourceStateTable {
    static constexpr int32_t kSlots = 2730;
    static constexpr int32_t kLimit = 2048;
    static constexpr uint16_t kEmptyHandle = 0xFFFF;

    ResourceStateRequest* slots = nullptr;
    int32_t capacity = 0;
    int32_t count = 0;
    int32_t limit = 0;

    // Fresh storage of 2,730 empty slots; requests of a previous storage are moved over.
    static bool init(ResourceStateTable* table);
    // Every request dropped; the storage stays.
    static void clear(ResourceStateTable* table);
    void free_storage();

    // Records or replaces the request for a handle; false when the table holds its limit. A
    // table without storage takes it (init) first.
    bool request(uint16_t handle, uint16_t generation, uint32_t state);
    const ResourceStateRequest* find(uint16_t handle) const;
};
