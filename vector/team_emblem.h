#pragma once
// A team's emblem: the graphic a banner shows for one side, built from the side's team and the
// graphics of a vector scene. Until emblems are composed from their scene graphics, the emblem is
// the resource the resource service holds under the team's emblem name.
#include <cstdint>

class NamedResourceHandle;
class NamedResourceService;
class VectorScene;

// The resource name of a team's emblem: the team id.
constexpr const char* kTeamEmblemFormat = "team_emblem_%d";

// A counted handle on the emblem of the team (the caller releases it); null without a service.
// `scene` holds the graphics the emblem is made of and `builder` is the environment service
// that renders them; neither is needed while the emblem is a stored resource.
NamedResourceHandle* build_team_emblem(VectorScene* scene, int32_t team_id, NamedResourceService* resources,
                                       void* builder);
