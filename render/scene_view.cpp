/*
 * Allocates view records and fills camera slots with view and projection matrices for row vectors.
 * look_at() stores the normalized axes beside the matrix, while camera_slot_projection() only
 * reads the slot and writes to the caller's array.
 */
#include "render/scene_view.h"

#include <cmath>
#include <cstring>

#include "script/binding/heap.h"
#include "script/binding/lua_class.h"
#include "script/binding/vector_math.h"

SceneViewRecord* SceneViewRecord::create(int32_t count) {
    // byte_size() would treat a negative count as 0, so it is refused here.
    if (count < 0) return nullptr;
    const size_t size = byte_size(count);
    void* p = engine_heap().allocate(size, alignof(SceneViewRecord));
    if (!p) return nullptr;
    std::memset(p, 0, size);
    auto* r = static_cast<SceneViewRecord*>(p);
    r->count = count;
    return r;
}

void SceneViewRecord::free(SceneViewRecord* record) {
    if (record) engine_heap().free(record);
}

namespace {
void unit(float* v) {
    const float l2 = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
    // A zero vector stays zero instead of dividing by zero.
    const float r = l2 > 0.0f ? 1.0f / std::sqrt(l2) : 0.0f;
    v[0] *= r, v[1] *= r, v[2] *= r, v[3] = 0.0f;
}
}  // namespace

void look_at(CameraSlot* slot, const float eye[4], const float direction[4], const float up[4]) {
    float f[4] = {direction[0], direction[1], direction[2], 0.0f};
    unit(f);
    float r[4], u[4];
    // With up parallel to the direction this is zero, and the right and up axes both come out as
    // zero.
    vec3_cross(r, up, f);  // unit() clears the fourth lanes
    unit(r);
    vec3_cross(u, f, r);
    unit(u);
    // The axes stand in the columns, and the last row moves the eye to the origin.
    const float view[16] = {r[0], u[0], f[0], 0.0f, r[1], u[1], f[1], 0.0f, r[2], u[2], f[2], 0.0f,
                            -vec3_dot(eye, r), -vec3_dot(eye, u), -vec3_dot(eye, f), 1.0f};
    std::memcpy(slot->view, view, sizeof view);
    std::memcpy(slot->eye, eye, 12);
    slot->eye[3] = 1.0f;
    std::memcpy(slot->direction, f, 16);
    std::memcpy(slot->up, u, 16);
}

void camera_slot_projection(const CameraSlot& slot, float aspect, float out[16]) {
    // Degrees to radians: a field of view of 90 gives tan 45 = 1, so ys is 1, and xs is 0.5 at
    // aspect 2.
    const float ys = 1.0f / std::tan(slot.field_of_view * 0.5f * 0.0174532925f);
    const float xs = ys / (aspect > 0.0f ? aspect : 1.0f);
    const float near_z = slot.near_distance, far_z = slot.far_distance;
    // Maps near to depth 0 and far to 1. With near 1 and far 101, q is 1.01: z = 1 gives 1.01 -
    // 1.01 = 0, z = 101 gives 101 / 101 = 1. The two distances must differ.
    const float q = far_z / (far_z - near_z);
    const float p[16] = {xs, 0, 0, 0, 0, ys, 0, 0, 0, 0, q, 1, 0, 0, -near_z * q, 0};
    std::memcpy(out, p, sizeof p);
}

LuaBoundClass g_scene_view_class;

namespace {
void view_members(LuaClassBuilder& b) {
    b.field_readonly("slot", &SceneView::slot);
}
const LuaClassSpec kSceneViewSpec{.name = "SceneView", .bound = &g_scene_view_class, .storage = kLuaStorageObject,
                                  .alignment = 8, .members = view_members};
LUA_REGISTER_CLASS(kSceneViewSpec);
}  // namespace
