#pragma once
// What the scene needs of skinning so far: the per-object entry point the visibility job calls.
// Until the skinning system is built its answer is a setting (tests script it): true lets the
// object be drawn this frame, false skips it.
#include <cstdint>

struct Pose;
struct JointMask;
struct RenderObject;

struct Skinning {
    static bool skin_model(void* job_context, void* skinning_context, Pose* pose, void* skin_data, JointMask* mask,
                           RenderObject* object, int32_t lod, void* job_buffers);
    static bool answer;
    static int32_t calls;  // objects skinned since start-up
};
