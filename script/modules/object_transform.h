#pragma once
// Rotation helpers of the model objects: Euler angles to a quaternion and a rotation-translation-
// scale transform to a matrix.
#include <cstdint>

// (x, y, z) radians, rotation about x, then y, then z; the fourth component is ignored.
void quat_from_euler(const float angles[4], float out[4]);

struct TransformTRS {
    float rotation[4];
    float translation[4];
    float scale[4];
    // mat4_from_quat_translation, then rows 0-2 scaled by the scale's x, y and z.
    void to_matrix(float out[16]) const;
};

struct LuaBoundClass;
extern LuaBoundClass g_model_object_class;
extern LuaBoundClass g_object_transform_class;
extern LuaBoundClass g_scene_context_class;
extern LuaBoundClass g_entity_object_class;
