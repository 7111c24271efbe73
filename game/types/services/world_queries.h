#pragma once
// World queries that the gameplay kernels call but that belong to the match world outside them:
// whether an entity is present in a presence record, and the evaluation of one listed entity.
// A default implementation answers until the match world installs its own; kernels on workers
// call through the installed object, so it must be safe to call from several threads.
#include <cstdint>

#include "script/hosting/component_table.h"

struct ListedEntityContext;

class WorldQueries {
public:
    virtual ~WorldQueries() = default;
    // Whether the entity has a slot in the presence record (a bare 144-byte table header).
    virtual bool entity_present(const ComponentTable* presence, uint8_t entity);
    // Fills the listed entity's element of the output table (its first 32 bytes are zero on entry)
    // from the context; `word` is the run's copy of the first eight bytes of the kernel's second
    // input. The default leaves the element as it is.
    virtual void evaluate_listed_entity(void* element, const ListedEntityContext& context, uint64_t* word);
};

// The installed queries, or the default ones.
WorldQueries* world_queries();
// Installs the queries (null: the default ones again).
void set_world_queries(WorldQueries* queries);

// Through the installed queries.
bool entity_present(const ComponentTable* presence, uint8_t entity);
