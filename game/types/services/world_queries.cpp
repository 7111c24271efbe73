/*
 * Forwards world queries to one process-wide object behind an atomic pointer, with a static
 * default instance answering while that pointer is null.
 */
#include "game/types/services/world_queries.h"

#include <atomic>

namespace {
WorldQueries g_default_queries;
std::atomic<WorldQueries*> g_queries{nullptr};
}  // namespace

bool WorldQueries::entity_present(const ComponentTable* presence, uint8_t e) {
    return presence && e < kMaxEntities && presence->slot_of_entity[e] != kNoEntity;
}

void WorldQueries::evaluate_listed_entity(void*, const ListedEntityContext&, uint64_t*) {}

WorldQueries* world_queries() {
    // Acquire pairs with the release store in set_world_queries, so a thread that sees the new
    // pointer also sees the object's earlier setup.
    WorldQueries* q = g_queries.load(std::memory_order_acquire);
    return q ? q : &g_default_queries;
}
void set_world_queries(WorldQueries* queries) { g_queries.store(queries, std::memory_order_release); }

bool entity_present(const ComponentTable* presence, uint8_t entity) {
    return world_queries()->entity_present(presence, entity);
}
