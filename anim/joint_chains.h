#pragma once
// Joint chains: for a joint of a pose, the list of joints from its root down to it, and the world
// matrix of the joint recomputed from the root's world matrix and the local matrices below it
// (independent of the pose's own world matrices of those joints). A chain set holds up to 64.
#include <cstdint>

#include "script/binding/dyn_array.h"

struct Pose;

// What add_chain hands out: the chain's result matrix and whether a chain was made.
struct JointChainSlot {
    float* result;
    uint8_t valid;  // 1 for a chain made; 0 (and no result) when the set had no room
    uint8_t reserved[7];
};
static_assert(sizeof(JointChainSlot) == 16);

struct JointChainSet {
    static constexpr int32_t kCapacity = 64;
    struct Chain {
        const Pose* pose;
        DynArray<2> joints;  // int16: the end joint first, the root-most joint last
    };
    int32_t count = 0;
    int32_t capacity = kCapacity;
    Chain chains[kCapacity] = {};
    int32_t result_count = 0;  // kept equal to count
    int32_t result_capacity = kCapacity;
    alignas(16) float results[kCapacity][16];

    JointChainSet() = default;
    ~JointChainSet() { clear(); }
    JointChainSet(const JointChainSet&) = delete;
    JointChainSet& operator=(const JointChainSet&) = delete;

    // A chain for the joint: the joint and its ancestors up to the root, with an identity
    // result. A joint that is not one of the pose's (kInvalidJoint above all) gives a chain of
    // no joints whose result stays the identity; no chain (null result, valid 0) only when the
    // set is full or there is no pose. A joint array that cannot grow keeps the joints it has:
    // the walk from its last joint's world matrix still gives the end joint's world matrix.
    JointChainSlot add_chain(void* context, const Pose* pose, int16_t joint);
    // Recomputes every result from `pose`, or from each chain's own pose for null: the world
    // matrix of the chain's root-most joint, then local(j) x that for each joint down to the end
    // joint. The root-most world matrix must be current; a chain of no joints, or one whose
    // joints the pose lacks, keeps its result.
    void update(const Pose* pose);
    // Every chain's joint storage freed, the last chain first; no chains and no results.
    void clear();
};

// Turns the rotation toward the accumulated rotation (an axis-angle vector) by weight in one step.
void rotation_smooth_step(float rotation[4], const float sum[4], float weight);

// A saved local matrix of a joint: the joint index (compared as 16-bit), a second word the walk
// does not read (the collider's piece in the cloth's exports) and the matrix.
struct SavedJointMatrix {
    int32_t joint;
    int32_t second;
    int32_t reserved[2];
    alignas(16) float matrix[16];
};
static_assert(sizeof(SavedJointMatrix) == 80);

// Joints in ascending order and one inverse world matrix per joint.
struct JointInverseTable {
    int32_t count = 0;
    const int16_t* joints = nullptr;  // count entries, ascending
    float* matrices = nullptr;        // count x 16 floats

    // For each saved {j, L} in order: W = L x the world matrix of j's parent (L alone for a
    // root), then fill_subtree(W, j).
    void fill_from_saved(const Pose* pose, const SavedJointMatrix* saved, int32_t saved_count);
    // The inverse of W for j when listed, then each child c with (local c) x W; the whole
    // subtree is visited whether or not its joints are listed.
    void fill_subtree(const Pose* pose, const float world[16], int16_t joint);
    // The position of the joint in the list, or -1.
    int32_t find(int16_t joint) const;
};

// Growable array of 64-byte elements (matrices or driver records).
// reserve and insert_at are the DynArray ones (16-byte aligned storage, the grow step's rule).
struct Mat4Array : DynArray<64> {
    float* matrix(int32_t i) const { return reinterpret_cast<float*>(at(i)); }
};
