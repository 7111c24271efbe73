// The side pictures of a match banner.
#include "vector/side_pictures.h"

#include <cstdio>
#include <cstring>

#include "script/binding/named_resource_service.h"
#include "vector/draw_list_2d.h"

// Whatever *out holds is released and cleared before the service and data are checked, so a call
// that finds neither leaves null and not the old picture. *out must therefore be initialised on
// entry.
void render_side_picture(const void*, VectorRenderer*, NamedResourceService* resources, const void* side_data,
                         NamedResourceHandle** out) {
    if (!out) return;
    named_resource_release(*out);
    *out = nullptr;
    if (!resources || !side_data) return;
    int32_t team_id = 0;
    // Copying the bytes reads the id without requiring side_data to be aligned for an int32_t.
    std::memcpy(&team_id, side_data, sizeof team_id);
    char name[64];
    std::snprintf(name, sizeof name, kSidePictureFormat, team_id);
    *out = resources->acquire(name);
}

int32_t draw_side_pictures(UiContext*, const UiTargetSize*, DrawList2D* list, float x, float y, float width,
                           float alpha, const void*, NamedResourceHandle* left_picture, const void*,
                           NamedResourceHandle* right_picture, int32_t) {
    if (!list) return 0;
    int32_t added = 0;
    auto draw = [&](NamedResourceHandle* p, bool right) {
        if (!p || !p->is_loaded()) return;
        const float w = static_cast<float>(p->width()), h = static_cast<float>(p->height());
        // The right picture is placed by its own width: with x 10, width 400 and a picture 64
        // wide, its left edge is at 346.
        list->add_quad(p->texture_resource(), right ? x + width - w : x, y, w, h, UvRect{0, 0, 1, 1}, 0, 0.0f,
                       Colour32{255, 255, 255, 255}, alpha, 0, 0, 0.5f, 0.5f);
        ++added;
    };
    draw(left_picture, false);
    draw(right_picture, true);
    return added;
}
