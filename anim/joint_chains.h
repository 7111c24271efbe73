#pragma once
// Joint chains: for a joint of a pose, the list of joints from its root down to it and the product
// of their local transforms (its world matrix computed on its own). A chain set holds up to 64.
#include <cstdint>

struct Pose;

struct JointChainSlot {
    float* result;      // the chain's result matrix
    uint64_t user;      // free for the owner (cleared when made)
};
static_assert(sizeof(JointChainSlot) == 16);

struct JointChainSet {
    static constexpr int32_t kCapacity = 64;
    static constexpr int32_t kMaxDepth = 64;
    struct Chain {
        const Pose* pose;
        int16_t joints[kMaxDepth];  // root first
        int32_t length;
    };
    int32_t count = 0;
    Chain chains[kCapacity];
    alignas(16) float results[kCapacity][16];

    // A chain for the joint; a slot with a null result when the set is full or the joint is not
    // one of the pose's.
    JointChainSlot add_chain(void* context, const Pose* pose, int16_t joint);
    // Recomputes every result from `pose`, or from each chain's own pose for null.
    void update(const Pose* pose);
    void clear() { count = 0; }
};

// Turns the rotation toward the accumulated rotation (an axis-angle vector) by weight in one step.
void rotation_smooth_step(float rotation[4], const float sum[4], float weight);
