/*
 * Caches a camera's world and projection matrices and refreshes each one on demand from the
 * followed slot. follow() just stores the pointer and marks both stale, so the slot must still
 * exist at the next compute call; later changes to it go unseen until the flags are set again.
 */
#include "render/scene_camera.h"

#include <cstring>

#include "render/render_views.h"
#include "render/scene_view.h"
#include "script/binding/lua_class.h"

void SceneCamera::compute_world(float out[16]) {
    if ((flags & kWorldStale) && source) {
        ViewMatrix v;
        std::memcpy(v.m, source->view, 64);
        std::memcpy(world, ViewMatrix::inverse(v).m, 64);
    }
    // Cleared without a source too, where the stored matrix stands.
    flags &= ~kWorldStale;
    std::memcpy(out, world, 64);
}

void SceneCamera::compute_projection(float out[16]) {
    if ((flags & kProjectionStale) && source) camera_slot_projection(*source, aspect, projection);
    flags &= ~kProjectionStale;
    std::memcpy(out, projection, 64);
}

void SceneCamera::follow(const CameraSlot* slot, float view_aspect) {
    source = slot;
    aspect = view_aspect;
    flags |= kWorldStale | kProjectionStale | kViewFromWorld;
}

LuaBoundClass g_scene_camera_class;

namespace {
const LuaClassSpec kSceneCameraSpec{.name = "SceneCamera", .bound = &g_scene_camera_class, .storage = kLuaStorageObject,
                                    .alignment = 8};
LUA_REGISTER_CLASS(kSceneCameraSpec);
}  // namespace
