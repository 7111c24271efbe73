#pragma once
// The objects a character carries on its bones that the cloth collides with: a local transform
// relative to a joint, the world transform it gives on that joint (row 1 the axis, row 3 the
// position), a motion state and a type code. Spheres and capsules add their sizes.
#include <cstdint>
#include <cstring>

#include "anim/skinning/skinning.h"
#include "script/binding/vector_math.h"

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

// The collider the cloth definition makes for its fixed kind: identity transforms whatever its
// joint, a radius and a flag byte.
class ClothCollider240 : public RigComponent {
public:
    explicit ClothCollider240(float r = 0.0f) : RigComponent(kDefinitionCollider), radius(r) {}
    float radius;
    uint8_t flag = 0;
};

// A shape a mesh collider shows: made from a shape source once that is ready, counted by its
// holders; it keeps a transform and two mode words.
class RigShapeInstance {
public:
    virtual ~RigShapeInstance() = default;
    virtual void get_bounds(const float transform[16], float min[4], float max[4]) const = 0;
    virtual void draw(void* target, const float transform[16], const float colour[4], float width) const = 0;
    // Asked when the last reference goes: true lets the instance be destroyed.
    virtual bool release_check() { return true; }

    void add_ref() { ++references; }
    void release() {
        if (--references <= 0 && release_check()) delete this;
    }
    void set_mode_a(int32_t v) { mode_a = v; }
    void set_mode_b(int32_t v) { mode_b = v; }

    int32_t references = 0;
    alignas(16) float transform[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    int32_t mode_a = 0;
    int32_t mode_b = 0;
};

class RigShapeSource {
public:
    virtual ~RigShapeSource() = default;
    virtual bool ready() const = 0;
    // A new instance holding one reference for the caller, or null.
    virtual RigShapeInstance* make_instance() = 0;
    // The collider that used the source is gone: the source goes back to its owner.
    virtual void hand_back() = 0;
};

// One holder of a shape instance reference.
struct ShapeInstanceRef {
    RigShapeInstance* instance = nullptr;
    ~ShapeInstanceRef() { reset(); }
    void reset() {
        if (instance) instance->release();
        instance = nullptr;
    }
    // The held instance released, the other's taken over and the other cleared.
    ShapeInstanceRef& move_assign(ShapeInstanceRef& other) {
        if (&other == this) return *this;
        reset();
        instance = other.instance;
        other.instance = nullptr;
        return *this;
    }
};

struct JointMask;
constexpr uint32_t kMeshColliderVertexBytes = 0x100000;
constexpr int32_t kMeshColliderEntryCapacity = 32;
constexpr int32_t kMeshColliderDescriptorSize = 21;

// A collider over a skinned mesh: a vertex window for the mesh's skinned vertices, a joint mask
// over the model's joints and the shape instance it is drawn and bounded by.
class ClothMeshCollider : public RigComponent {
public:
    // A vertex block of kMeshColliderVertexBytes (none when it cannot be had: capacity 0) and a
    // joint mask over joint_count joints.
    explicit ClothMeshCollider(int32_t joint_count, RigShapeSource* source = nullptr);
    ~ClothMeshCollider() override;
    ClothMeshCollider(const ClothMeshCollider&) = delete;
    ClothMeshCollider& operator=(const ClothMeshCollider&) = delete;

    // The instance's bounds at its transform; the zero box without an instance.
    void get_bounds(float min[4], float max[4]) const override;
    // Into the instance; without one, an instance is made when the source is ready (the matrix
    // is then not stored).
    void set_world_transform(const float m[16]);
    void draw(void* target) const;

    struct VertexWindow {
        void* header;
        unsigned char* block;
        int32_t count;
        uint32_t capacity;
    };

    RigShapeSource* source;
    ShapeInstanceRef shape;
    VertexWindow window;
    uint8_t descriptor[kMeshColliderDescriptorSize];
    unsigned char* vertex_block;  // owned
    JointMask* mask;
    // The collision meshes of the last skinning (the cloth step refreshes them).
    int32_t entry_count = 0;
    int32_t entry_capacity = kMeshColliderEntryCapacity;
    CollisionMeshEntry entries[kMeshColliderEntryCapacity] = {};
};
