#pragma once
// The rotation-translation-scale transform of the model objects and its matrix; Euler angles
// become a quaternion with quat_from_euler (vector_math.h).
#include <cstdint>

#include "script/binding/vector_math.h"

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
