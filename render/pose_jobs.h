#pragma once
// Pose-job slots that tie a driven pose to a joint of an anchor pose, the blenders that reshape a
// slot's offset over time, the per-object culling block (JointMask) and the key-joint angle job.
#include <cstddef>
#include <cstdint>
#include <new>

#include "render/pose.h"
#include "script/binding/name_handle.h"
#include "script/binding/transforms.h"

// Engine clock ticks per second for the blenders' durations.
inline constexpr float kPoseJobTicksPerSecond = 1000.0f;
inline constexpr double kPoseJobSecondsPerTick = 1.0 / 1000.0;

class PoseJobBlender {
public:
    virtual ~PoseJobBlender() = default;
    // Ends a blender: one made by create also goes back to the engine heap.
    static void destroy(PoseJobBlender* b);
    virtual void reset() {}
    // The offset to apply this frame for target T at time `now`.
    virtual QuatTransform& evaluate(QuatTransform& out, const Pose* driven, const QuatTransform& target, int64_t now) = 0;

    QuatTransform start;
    int64_t duration_ticks = 0;
    int64_t end_time = 0;
    uint8_t active = 0;
    // Set by create: the blender lives in the engine heap and goes back to it when destroyed.
    uint8_t on_heap = 0;

protected:
    PoseJobBlender(const QuatTransform& s, float seconds, int64_t now);
};

class PoseJobRotationBlend final : public PoseJobBlender {
public:
    static PoseJobRotationBlend* create(const QuatTransform& start, float seconds, int64_t now);
    // Constructs one in caller storage (script-owned blenders, which slots refuse).
    static PoseJobRotationBlend* construct_at(void* storage, const QuatTransform& start, float seconds, int64_t now) {
        return new (storage) PoseJobRotationBlend(start, seconds, now);
    }
    QuatTransform& evaluate(QuatTransform& out, const Pose* driven, const QuatTransform& target, int64_t now) override;

private:
    using PoseJobBlender::PoseJobBlender;
};

class PoseJobAxisRotation final : public PoseJobBlender {
public:
    static constexpr float kOvershootRatio = 0.5f;   // deactivates this far (in durations) past the end
    static constexpr float kAngleFactor = 1.0f;
    static PoseJobAxisRotation* create(const QuatTransform& start, float seconds, int64_t now);
    static PoseJobAxisRotation* construct_at(void* storage, const QuatTransform& start, float seconds, int64_t now) {
        return new (storage) PoseJobAxisRotation(start, seconds, now);
    }
    QuatTransform& evaluate(QuatTransform& out, const Pose* driven, const QuatTransform& target, int64_t now) override;

    float cached_angle = 0.0f;

private:
    using PoseJobBlender::PoseJobBlender;
};

struct alignas(16) PoseJob {
    QuatTransform offset;
    Pose* driven_pose;
    Pose* anchor_pose;
    int16_t anchor_joint;
    uint8_t flag_a;
    uint8_t flag_b;
    int32_t driven_size;
    int32_t anchor_size;
    PoseJobBlender* blender;

    bool in_use() const { return driven_pose != nullptr; }
    void clear();
    // Takes ownership of a heap blender from create (destroying the previous one) and activates it.
    void set_blender(PoseJobBlender* b);
};
static_assert(offsetof(PoseJob, driven_pose) == 48 && offsetof(PoseJob, anchor_joint) == 64 && offsetof(PoseJob, driven_size) == 68 &&
              offsetof(PoseJob, blender) == 80 && sizeof(PoseJob) == 96);

class PoseCopyJobs {
public:
    // Slots that cannot be had leave the table without them (slots null, no capacity), for its
    // maker to give up on.
    explicit PoseCopyJobs(int32_t capacity);
    ~PoseCopyJobs();
    PoseCopyJobs(const PoseCopyJobs&) = delete;
    PoseCopyJobs& operator=(const PoseCopyJobs&) = delete;

    // Replaces any slot of the driven pose, then fills the first free slot; null when every slot is
    // used or a pose is missing.
    PoseJob* add(Pose* driven, Pose* anchor, int16_t anchor_joint, const QuatTransform& offset, bool flag_a, bool flag_b);
    void remove(const Pose* driven);
    void remove_anchor(const Pose* anchor);

    PoseJob* slots;
    int32_t capacity;
    int32_t count;
    int32_t grow_step = -1;
};

// The per-object culling block: header, per-group view masks, enabled bytes, a spare int16 array
// and two arrays of 32-byte boxes (world boxes, then local boxes).
struct JointMask {
    NameHandle* name;
    int32_t count;
    float projected_size;
    uint8_t frame_selected;
    uint8_t selected;
    uint8_t highlighted;
    uint8_t spare;
    int32_t reserved;

    static size_t block_size(int32_t n);
    static JointMask* create(const NameArg& name, int32_t n);
    static void free(JointMask* mask);

    uint32_t* values() { return reinterpret_cast<uint32_t*>(reinterpret_cast<unsigned char*>(this) + 24); }
    uint8_t* enabled() { return reinterpret_cast<uint8_t*>(values() + count); }
    int16_t* spare_array() { return reinterpret_cast<int16_t*>(reinterpret_cast<unsigned char*>(this) + ((24 + 5 * static_cast<size_t>(count) + 1) & ~size_t{1})); }
    // Box k: min at [0..3], max at [4..7].
    float* world_box(int32_t k) { return boxes() + 8 * static_cast<size_t>(k); }
    float* local_box(int32_t k) { return boxes() + 8 * static_cast<size_t>(count + k); }
    size_t size() const { return block_size(count); }

private:
    float* boxes() {
        const size_t off = (((24 + 5 * static_cast<size_t>(count) + 1) & ~size_t{1}) + 2 * static_cast<size_t>(count) + 15) & ~size_t{15};
        return reinterpret_cast<float*>(reinterpret_cast<unsigned char*>(this) + off);
    }
};
static_assert(offsetof(JointMask, count) == 8 && offsetof(JointMask, projected_size) == 12 && offsetof(JointMask, frame_selected) == 16 &&
              offsetof(JointMask, selected) == 17 && offsetof(JointMask, highlighted) == 18 && sizeof(JointMask) == 24);

// Global tuning of the key-joint angle job (script settings).
struct KeyJointAdjustSettings {
    static float angle_scale_1;
    static float angle_scale_2;
};

struct KeyJointAdjustPayload {
    uint32_t size;
    const Pose* pose;
    void* reserved;
    float* out;
};
static_assert(offsetof(KeyJointAdjustPayload, out) == 24);

struct KeyJointAdjustJob {
    // The seven joints it measures, in order J0 to J6.
    static const char* const kJointNames[7];
    static void run(const KeyJointAdjustPayload& payload);
};
