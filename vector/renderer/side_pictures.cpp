// The side pictures of a match banner.
#include "vector/renderer/side_pictures.h"

#include <cstdio>
#include <cstring>

#include "script/binding/named_resource_service.h"
#include "vector/draw_list_2d.h"
#include "vector/renderer/target_handle.h"
#include "vector/renderer/vector_renderer.h"

// The side's own graphic is tried first and the named texture second; what is left in *out is the
// caller's to release.
void render_side_picture(const GraphicSet666* side_graphics, VectorRenderer* renderer, NamedResourceService* resources,
                         const void* side_data, NamedResourceHandle** out) {
    if (!out) return;
    // The old handle goes before the other checks, so a call without side data leaves *out null.
    named_resource_release(*out);
    *out = nullptr;
    if (!side_data) return;
    SidePictureData data;
    // The block is untyped, so it is copied, not cast; it must hold at least the four bytes of the
    // team id.
    std::memcpy(&data, side_data, sizeof data);
    // The set is only read: the renderer draws the graphic's stream and keeps no entry for it.
    auto* graphics = const_cast<GraphicSet666*>(side_graphics);
    GraphicItem* graphic = graphics ? graphics->get(data.team_id) : nullptr;
    if (!graphic && graphics) graphic = graphics->first();
    char name[64];
    std::snprintf(name, sizeof name, kSidePictureFormat, data.team_id);
    // With a graphic and a renderer the drawn result is final: a null from it is not replaced by
    // the named texture.
    if (graphic && renderer) {
        *out = render_graphic_picture(renderer, graphic, renderer->preset_for_kind(kSidePictureKind), name);
        return;
    }
    if (resources) *out = resources->acquire(name);
}

int32_t draw_side_pictures(UiContext*, const UiTargetSize*, DrawList2D* list, float x, float y, float width,
                           float alpha, const void*, NamedResourceHandle* left_picture, const void*,
                           NamedResourceHandle* right_picture, int32_t) {
    if (!list) return 0;
    int32_t added = 0;
    auto draw = [&](NamedResourceHandle* p, bool right) {
        if (!p || !p->is_loaded()) return;
        const float w = static_cast<float>(p->width()), h = static_cast<float>(p->height());
        // The right picture is placed by its right edge: x 10, width 400 and a picture 64 wide put
        // its left edge at 346.
        list->add_quad(p->texture_resource(), right ? x + width - w : x, y, w, h, UvRect{0, 0, 1, 1}, 0, 0.0f,
                       Colour32{255, 255, 255, 255}, alpha, 0, 0, 0.5f, 0.5f);
        ++added;
    };
    draw(left_picture, false);
    draw(right_picture, true);
    return added;
}
