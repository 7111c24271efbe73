#pragma once
// The objects a character carries on its bones that the cloth collides with: a local transform
// relative to a joint, the world transform it gives on that joint (row 1 the axis, row 3 the
// position), a motion state and a type code. Spheres and capsules add their sizes.
#include <cstdint>
#include <cstring>

#include "anim/anim_math.h"

class RigComponent {
public:
    enum Type : int32_t { kSphere = 0, kCapsule = 1, kDefinitionCollider = 2, kMeshCollider = 3 };

    explicit RigComponent(int32_t type_code) : type(type_code) {
        static const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        std::memcpy(local, kIdentity, sizeof(local));
        std::memcpy(world, kIdentity, sizeof(world));
    }
    virtual ~RigComponent() = default;
    // Axis-aligned bounds: min then max, w copied from the position.
    virtual void get_bounds(float min[4], float max[4]) const {
        std::memcpy(min, world + 12, 16);
        std::memcpy(max, world + 12, 16);
    }
    // world = local x the joint's world matrix.
    virtual void place_on_joint(const float joint_world[16]) { mat4_product(world, local, joint_world); }

    float* position() { return world + 12; }
    const float* position() const { return world + 12; }

    int32_t index = 0;  // for a collider, the cloth piece whose group holds it
    alignas(16) float local[16];
    alignas(16) float world[16];
    alignas(16) float previous[4] = {0, 0, 0, 0};
    alignas(16) float motion[4] = {0, 0, 0, 0};
    float scale = 1.0f;
    int32_t type;
};

class SphereCollider : public RigComponent {
public:
    explicit SphereCollider(float r = 0.0f) : RigComponent(kSphere), radius(r) {}
    void get_bounds(float min[4], float max[4]) const override {
        const float e = radius * scale;
        for (int k = 0; k < 3; ++k) min[k] = world[12 + k] - e, max[k] = world[12 + k] + e;
        min[3] = max[3] = world[15];
    }
    float radius;
};

class CapsuleCollider : public RigComponent {
public:
    CapsuleCollider(float l, float r) : RigComponent(kCapsule), length(l), radius(r) {}
    void get_bounds(float min[4], float max[4]) const override {
        const float e = 2.0f * radius * scale + length;
        for (int k = 0; k < 3; ++k) min[k] = world[12 + k] - e, max[k] = world[12 + k] + e;
        min[3] = max[3] = world[15];
    }
    float length;  // along row 1, not scaled
    float radius;  // scaled
};
