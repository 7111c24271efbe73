#pragma once
// The scene's view record: a fixed block of camera slots followed by `count` 16-byte entries, and
// the scene view object that scripts hand around (the record and the number of the camera slot
// the holder drives). A camera slot holds its view matrix and the eye, direction and up vectors
// it was built from, the projection values and a flag word whose low four bits mark changes the
// renderer has not taken up yet.
#include <cstddef>
#include <cstdint>

struct LuaBoundClass;

struct alignas(16) CameraSlot {
    float view[16];  // world to view, row vectors: p x view
    float eye[4];
    float direction[4];
    float up[4];
    float field_of_view;  // degrees
    float far_distance;
    float near_distance;
    uint32_t flags;
    uint8_t reserved[448 - 128];
};
static_assert(sizeof(CameraSlot) == 448 && offsetof(CameraSlot, field_of_view) == 112 && offsetof(CameraSlot, flags) == 124);

// Low four bits of a camera slot's flag word: view, projection and the two derived records.
constexpr uint32_t kCameraSlotChanged = 0xF;

struct alignas(16) SceneViewRecord {
    static constexpr int32_t kCameraSlots = 40;
    static constexpr size_t kFixedBytes = 16 * 1222;

    int32_t count;  // 16-byte entries after the fixed part
    uint8_t pad[60];
    CameraSlot cameras[kCameraSlots];
    uint8_t reserved[kFixedBytes - 64 - kCameraSlots * sizeof(CameraSlot)];

    static size_t byte_size(int32_t count) { return 16 * (static_cast<size_t>(count < 0 ? 0 : count) + 1222); }
    size_t byte_size() const { return byte_size(count); }
    // A zeroed record with room for `count` entries from the engine heap; null when refused.
    static SceneViewRecord* create(int32_t count);
    static void free(SceneViewRecord* record);
    CameraSlot* camera(int32_t slot) { return slot >= 0 && slot < kCameraSlots ? &cameras[slot] : nullptr; }
};
static_assert(sizeof(SceneViewRecord) == SceneViewRecord::kFixedBytes && offsetof(SceneViewRecord, cameras) == 64);

// Builds the slot's view from an eye point, a view direction and an up axis: the direction is the
// view's z axis, right = up x direction its x axis and direction x right its y axis, each made
// unit length. The projection values and the flag word are left alone.
void look_at(CameraSlot* slot, const float eye[4], const float direction[4], const float up[4]);

// The slot's left-handed perspective projection for row vectors (clip = view point x P, w the
// depth) from its field of view, near and far distances, at the aspect (width over height).
void camera_slot_projection(const CameraSlot& slot, float aspect, float out[16]);

// What scripts hold: the record and the slot number the holder drives.
struct SceneView {
    SceneViewRecord* record = nullptr;
    uint8_t slot = 0;
    uint8_t pad[7] = {};
};
static_assert(sizeof(SceneView) == 16);

// Script class `SceneView`: engine-owned, member `slot` (read-only byte).
extern LuaBoundClass g_scene_view_class;
