#pragma once
// Team badges drawn by the vector renderer: the badge's shape id names a graphic of the scene,
// which the renderer draws at once into a render target of the requested size. The panels hold
// each target as a counted named resource like any other texture.
#include "ui/elements/team_grid.h"

class VectorRenderer;

class VectorBadgeRenderer final : public BadgeRenderer {
public:
    explicit VectorBadgeRenderer(VectorRenderer* vector_renderer) : renderer(vector_renderer) {}
    void clear_targets() override;
    // The target of the scene's graphic with the badge's shape id at width x height (0 x 0: the
    // renderer's own target size), drawn (one use for the caller, given back through
    // named_resource_release); null for any other size not above 0, without a renderer
    // with its drawing context, a scene or such a graphic, or when the renderer has no room for
    // another target.
    NamedResourceHandle* render_badge(const TeamBadge& badge, VectorScene* scene, const char* object_name,
                                      int32_t width, int32_t height) override;

    VectorRenderer* renderer;
};
