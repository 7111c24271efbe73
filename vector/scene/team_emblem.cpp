/*
 * Gets a team's emblem under one formatted name: drawn from the scene's badge graphic when scene,
 * renderer and graphic are all there, otherwise acquired by that name from the resource service.
 */
#include "vector/scene/team_emblem.h"

#include <cstdio>

#include "script/binding/named_resource_service.h"
#include "vector/renderer/target_handle.h"
#include "vector/renderer/vector_renderer.h"
#include "vector/scene/vector_scene.h"

NamedResourceHandle* build_team_emblem(VectorScene* scene, int32_t team_id, int32_t badge_graphic,
                                       NamedResourceService* resources, VectorRenderer* renderer) {
    char name[48];
    // Team 7 gives "team_emblem_7", used for both the drawn picture and the lookup.
    std::snprintf(name, sizeof name, kTeamEmblemFormat, team_id);
    GraphicItem* graphic = scene && renderer ? scene->object_by_id(badge_graphic) : nullptr;
    if (graphic) return render_graphic_picture(renderer, graphic, renderer->preset_for_kind(kTeamEmblemKind), name);
    return resources ? resources->acquire(name) : nullptr;
}
