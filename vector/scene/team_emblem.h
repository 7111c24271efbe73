#pragma once
// A team's emblem: the graphic a banner shows for one side, built from the side's team record and
// the graphics of a vector scene. The emblem is the scene's graphic of the team's badge drawn by
// the vector renderer; without that graphic (or without a renderer) it is the texture the resource
// service holds under the team's emblem name.
#include <cstdint>

class NamedResourceHandle;
class NamedResourceService;
class VectorRenderer;
class VectorScene;

// The resource name of a team's emblem: the team id.
constexpr const char* kTeamEmblemFormat = "team_emblem_%d";
// The kind of target an emblem graphic is drawn into (the renderer's size for it).
constexpr const char* kTeamEmblemKind = "emblem";

// A counted handle on the emblem of the team (the caller releases it); `badge_graphic` is the id
// of the team's badge graphic in the scene. Null when neither a drawn graphic nor the named
// texture can be had.
NamedResourceHandle* build_team_emblem(VectorScene* scene, int32_t team_id, int32_t badge_graphic,
                                       NamedResourceService* resources, VectorRenderer* renderer);
