// The arc image's drawing and its script class.
#include "ui/widgets/ui_arc_image.h"

#include "script/binding/named_resource_service.h"
#include "vector/draw_list_2d.h"

// Draws a picture whose frames are bent along a ring segment and lets scripts set the segment's
// two angles. draw_content refills the inherited draw list when its cache is stale or the atlas
// changed, and otherwise sends the earlier content again. A script call passes through arc_set_arc
// to set_arc, and the next refill reads the stored angles.
LuaBoundClass g_ui_arc_image_class;

void UiArcImage::draw_content(UiContext* ctx, ScissorStack* scissor, DrawBuffer* buffer) {
    if (!draw_list) return;
    // While the image is not ready, the rebuild is put off and cache_valid is not set here; flush
    // then sends whatever the list already holds.
    if ((!is_cache_valid() || ctx->atlas_changed) && is_ready()) {
        draw_list->clear();
        float x = absolute_x();
        const float y = absolute_y(), a = world_alpha(), s = world_scale();
        TextureResource* texture = image->texture_resource();
        // Without frames the whole texture becomes one flat quad, and the arc angles play no part.
        if (frames.empty()) {
            draw_list->add_quad(texture, x, y, static_cast<float>(image->width()) * s,
                                static_cast<float>(image->height()) * s, UvRect{0, 0, 1, 1}, 0, world_rotation(), colour,
                                a, blend, 0, kUiCentring, kUiCentring);
        } else {
            const int32_t n = static_cast<int32_t>(frames.size());
            for (int32_t k = 0; k < n; ++k) {
                // Reverse takes the frames from last to first and also swaps their left and right
                // u, which mirrors the whole strip: with n = 3, k = 0 takes frame 2.
                const ImageFrame& f = frames[static_cast<size_t>(reverse ? n - 1 - k : k)];
                if (f.height != 0.0f) {
                    const UvRect uv = reverse ? UvRect{f.u_right, f.v_top, f.u_left, f.v_bottom}
                                              : UvRect{f.u_left, f.v_top, f.u_right, f.v_bottom};
                    draw_list->add_arc(texture, x, y, f.width * s, f.height * s, arc_start, arc_end, uv, colour, a,
                                       blend);
                }
                // A frame of zero height adds no arc but still moves x on, so it acts as a gap.
                x += f.width;
            }
        }
        cache_valid = 1;
    }
    draw_list->flush(scissor, buffer);
}

namespace {

int arc_set_arc(lua_State* L) {
    auto* m = static_cast<UiArcImage*>(LuaBinding::to_native(L, &g_ui_arc_image_class.descriptor, 1, nullptr));
    if (!m) return luaL_argerror(L, 1, "UiArcImage expected");
    // Both numbers are checked before set_arc runs, so a bad argument raises a Lua error and the
    // old angles stay.
    m->set_arc(static_cast<float>(luaL_checknumber(L, 2)), static_cast<float>(luaL_checknumber(L, 3)));
    return 0;
}

constexpr LuaMethod kArcMethods[] = {{"set_arc", arc_set_arc}};

const LuaClassSpec kArcSpec{.name = "UiArcImage",
                            .bound = &g_ui_arc_image_class,
                            .base = &g_ui_image_file_class,
                            .storage = kLuaStorageFrameworkRef,
                            .alignment = 8,
                            .size_of = lua_size_of<UiArcImage>,
                            .bound_part_offset = lua_bound_part_offset<UiArcImage>(),
                            .push = ui_node_push_callback,
                            .construct = ui_construct_from_environment<UiArcImage>,
                            .ctor_arg_count = 1,
                            .identity = LuaTypeIdentity::kFromInstance,
                            .read_identity = ui_class_identity<UiArcImage>,
                            .methods = kArcMethods};
LUA_REGISTER_CLASS(kArcSpec);

}  // namespace
