#pragma once
// The camera a scene hands to what draws in one of its views (the effects, for one): a flag word,
// the camera's world matrix (its axes in rows 0 to 2, its position in row 3), its projection and a
// stored view matrix. A camera that follows a view's camera slot recomputes its world matrix (the
// inverse of the slot's view) and its projection (the slot's perspective at the camera's aspect)
// when they are marked stale; a camera without a slot keeps what was stored.
#include <cstdint>

struct CameraSlot;
struct LuaBoundClass;

struct SceneCamera {
    // Flag bits: the world matrix is stale, the projection is stale, the view is the inverse of
    // the world matrix (otherwise the stored view is used).
    static constexpr uint32_t kWorldStale = 1u << 0;
    static constexpr uint32_t kProjectionStale = 1u << 1;
    static constexpr uint32_t kViewFromWorld = 1u << 2;

    uint32_t flags = 0;
    float world[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float projection[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float view[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const CameraSlot* source = nullptr;
    float aspect = 1.0f;

    // Writes the current world matrix (recomputed first when stale) into out.
    void compute_world(float out[16]);
    // Writes the current projection (recomputed first when stale) into out.
    void compute_projection(float out[16]);
    // Follows the slot from now on at the aspect: both matrices are marked stale and the view is
    // taken as the inverse of the world matrix.
    void follow(const CameraSlot* slot, float view_aspect);
};

// Script class `SceneCamera`: engine-owned, handed to scripts by reference (no methods).
extern LuaBoundClass g_scene_camera_class;
