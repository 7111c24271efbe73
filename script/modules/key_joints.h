#pragma once
// A skeleton pose summarised by five key joints: their indices, their positions in the rotation
// frame of a reference joint (with a job kernel), and the 32-bit packed vectors that store such
// positions compactly.
#include <cstdint>

#include "script/binding/registries.h"

struct ComponentRef;
struct EntityContext;

struct Pose;

constexpr uint32_t kKeyJointHashes[5] = {0x16224B01u, 0x56860B40u, 0x05EDB334u, 0xBF1C36B9u, 0x52AE7CD7u};
constexpr int16_t kKeyJointReference = 0;  // the joint whose axes the positions are given in

struct KeyJointIndices {
    int16_t joints[5] = {0, 0, 0, 0, 0};
    void resolve(const Pose* pose);
};
static_assert(sizeof(KeyJointIndices) == 10 && alignof(KeyJointIndices) == 2);

struct alignas(16) KeyJointPositions {
    float positions[5][4];
    // Each key joint's world position turned into the reference joint's axes (not moved to its
    // origin). An index that is not a joint of the pose gives the zero vector.
    void compute(const Pose* pose, const KeyJointIndices& indices);
};
static_assert(sizeof(KeyJointPositions) == 80);

// The two rows of four joint names resolved by SkeletonNameMap.
extern const char* const kSkeletonNameRows[2][4];
namespace SkeletonNameMap {
void resolve(int16_t out[8], const Pose* pose);
}

// Inverse of a row-vector affine matrix; `clean` clears rows 0-2's w and sets row 3's w to 1.
void mat4_affine_inverse(float out[16], const float m[16], bool clean = false);

struct PackedKeyJoints;

// A direction-like vector in 32 bits: bit 31/30/29 set for x/y/z >= 0; bits 20-28 |x| in 0..511,
// 10-19 |y| and 0-9 |z| in 0..1023.
struct PackedVector {
    uint32_t bits;

    static uint32_t encode(const float v[4], float scale);
    static void decode_one(uint32_t word, float out[4]);
    // The five vectors of a record.
    static void decode(float out[5][4], const PackedKeyJoints& record);
    static void lerp(PackedKeyJoints& out, float t, const PackedKeyJoints& a, const PackedKeyJoints& b);
};
static_assert(sizeof(PackedVector) == 4);

struct PackedKeyJoints {
    uint32_t words[5];
    void decode(float out[5][4]) const;
    static void lerp(PackedKeyJoints& out, float t, const PackedKeyJoints& a, const PackedKeyJoints& b);
};
static_assert(sizeof(PackedKeyJoints) == 20);

// Stores *value into every word from begin up to end (the count rounded up to whole words; an
// end before begin is empty).
void fill_u32_range(void* begin, void* end, const uint32_t* value);

// Job kernel. Input 0: {recorded pose size, pose, recorded indices size, indices}; output 0: the
// positions. A recorded size that differs is fatal.
struct KeyJointJobInput {
    int64_t pose_size;
    const Pose* pose;
    int64_t indices_size;
    const KeyJointIndices* indices;
};
void key_joint_positions_kernel(float dt, EntityContext* context, const ComponentRef* inputs, void* unused, ComponentRef* outputs);
extern const JobTypeDescriptor kKeyJointPositionsJobType;
