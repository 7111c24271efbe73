#pragma once
// The per-entity component that refers to the entity's current skeleton pose (its second word).
#include <cstdint>

struct Pose;

struct ModelPoseRef {
    uint64_t owner_word = 0;
    Pose* pose = nullptr;
};
static_assert(sizeof(ModelPoseRef) == 16);

struct LuaBoundClass;
extern LuaBoundClass g_model_pose_ref_class;
