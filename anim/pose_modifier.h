#pragma once
// Pose modifiers: a 20,560-byte record run around the world-transform update when its first byte
// is set. The passes are hooks the modifier's owner installs (none: the pass does nothing).
#include <cstdint>

struct Pose;

struct PoseModifier {
    static constexpr int32_t kRecordSize = 20560;
    using Pass = void (*)(Pose* pose, unsigned char* record);
    static inline Pass g_pre = nullptr;
    static inline Pass g_post = nullptr;
    static void pre_pass(Pose* pose, unsigned char* record) {
        if (g_pre) g_pre(pose, record);
    }
    static void post_pass(Pose* pose, unsigned char* record) {
        if (g_post) g_post(pose, record);
    }
};
