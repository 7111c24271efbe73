// Team badges drawn by the vector renderer.
#include "ui/elements/badge_textures.h"

#include "render/texture_resource.h"
#include "vector/graphics/graphic_item.h"
#include "vector/renderer/target_handle.h"
#include "vector/renderer/vector_renderer.h"
#include "vector/scene/vector_scene.h"

void VectorBadgeRenderer::clear_targets() {
    if (renderer) renderer->clear_targets();
}

NamedResourceHandle* VectorBadgeRenderer::render_badge(const TeamBadge& badge, VectorScene* scene, const char* object_name,
                                                       int32_t width, int32_t height) {
    // 0 x 0 asks for the renderer's own target size; any other size must be above 0 both ways.
    const bool default_size = width == 0 && height == 0;
    if (!renderer || !scene || (!default_size && (width <= 0 || height <= 0))) return nullptr;
    GraphicItem* item = scene->object_by_id(badge.shape);
    if (!item) return nullptr;
    NamedTextureDesc desc = renderer->target_template;
    if (!default_size) {
        desc.width = width;
        desc.height = height;
    }
    return render_graphic_picture(renderer, item, desc, object_name);
}
