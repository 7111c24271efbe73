/*
 * Formats the team id into a resource name and asks the resource service for that emblem's handle.
 */
#include "vector/team_emblem.h"

#include <cstdio>

#include "script/binding/named_resource_service.h"

NamedResourceHandle* build_team_emblem(VectorScene*, int32_t team_id, NamedResourceService* resources, void*) {
    if (!resources) return nullptr;
    char name[48];
    std::snprintf(name, sizeof name, kTeamEmblemFormat, team_id);
    return resources->acquire(name);
}
