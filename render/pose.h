#pragma once
// The skeleton pose block: a 64-byte header, the local matrices, the separate world matrices when
// the world count is non-zero, then per-joint data; n x 87 + ((m != 0 ? n : 0) + 1) x 64 bytes in
// all. Joint j's world matrix is matrix j + m after the header; its fourth row is the joint's
// translation.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "script/binding/heap.h"

struct Pose {
    int32_t joint_count;  // n
    int32_t world_count;  // m
    int32_t byte_size;    // the block's size as stored
    uint8_t reserved[52];

    static int32_t size_for(int32_t n, int32_t m) { return n * 87 + ((m != 0 ? n : 0) + 1) * 64; }
    // The size computed from the header.
    int32_t computed_size() const { return size_for(joint_count, world_count); }
    int32_t matrix_count() const { return joint_count + (world_count != 0 ? joint_count : 0); }
    // True when joint j exists and its world matrix lies inside the block.
    bool has_world(int32_t j) const { return j >= 0 && j < joint_count && j + world_count < matrix_count(); }
    float* world(int32_t j) { return reinterpret_cast<float*>(reinterpret_cast<uint8_t*>(this) + 64 + 64 * static_cast<size_t>(j + world_count)); }
    const float* world(int32_t j) const { return const_cast<Pose*>(this)->world(j); }

    // A zeroed pose of n joints with m separate worlds from the engine heap (16-byte aligned).
    static Pose* create(int32_t n, int32_t m) {
        const size_t size = static_cast<size_t>(size_for(n, m));
        auto* pose = static_cast<Pose*>(engine_heap().allocate(size, 16));
        if (!pose) return nullptr;
        std::memset(pose, 0, size);
        pose->joint_count = n;
        pose->world_count = m;
        pose->byte_size = static_cast<int32_t>(size);
        return pose;
    }
    static void destroy(Pose* pose) { engine_heap().free(pose); }
};
static_assert(sizeof(Pose) == 64);
