#pragma once
// The skeleton pose block: one 64-byte-aligned heap block holding a 64-byte header, C local
// matrices, W world matrices (W = C, or 0 when the worlds share the locals), C int16 parents,
// C 16-byte joint records, C flag bytes and C 4-byte channel ranges: 64 + 64 W + 87 C bytes.
// Matrices are 4x4 floats row by row used with row vectors; a joint's world matrix is its local
// matrix times its parent's world matrix. Parents always precede their children, so one pass in
// index order meets each parent first. Job kernels receive the block by value and check its size.
#include <cstddef>
#include <cstdint>

#include "script/binding/dyn_array.h"
#include "script/binding/name_handle.h"

constexpr int16_t kInvalidJoint = -1;  // no joint: the root's parent, the end of child chains, a failed lookup
constexpr int16_t kFirstJoint = 0;     // where loops over a pose's joints start

// Joint records follow the parent indices inside the pose block, so they may lie at any byte
// offset: the record is packed and read without an alignment assumption.
struct __attribute__((packed)) PoseJointRecord {
    NameHandle* name;  // lower-case; the pose holds a reference
    int32_t name_hash;
    int16_t first_child;
    int16_t next_sibling;
};
static_assert(sizeof(PoseJointRecord) == 16);

struct __attribute__((packed)) PoseChannelRange {
    uint16_t channel_count;
    uint16_t first_channel;
};
static_assert(sizeof(PoseChannelRange) == 4);

// Bit 0 of a joint's flag byte: its world position counts towards the object's bounds.
constexpr uint8_t kJointBoundsFlag = 1;

struct Pose {
    NameHandle* name;
    int32_t reserved0;
    int32_t reserved1;
    int32_t joint_count;  // C
    int32_t world_count;  // W
    uint8_t world_dirty;
    uint8_t enabled;
    uint8_t reserved2;
    uint8_t user_flag;
    uint8_t reserved3[4];
    uint32_t* channel_values;
    int32_t channel_value_count;
    uint8_t reserved4[20];

    // The block size of C joints with world count W: C x 87 + (W != 0 ? C + 1 : 1) x 64.
    static int32_t size_for(int32_t c, int32_t w) { return c * 87 + ((w != 0 ? c : 0) + 1) * 64; }
    int32_t block_size() const { return size_for(joint_count, world_count); }

    // The pose named `name` with `count` joints. Names may be null (every joint gets the empty
    // name); without parents every joint is a root; channel counts may be null. Returns null when a
    // parent is neither kInvalidJoint nor a joint before its child, or the channels exceed 65,535.
    static Pose* create(const NameArg& name, int32_t count, const char* const* joint_names, const int16_t* parents,
                        const int16_t* channel_counts, bool share_world);
    // Unnamed joints without parents; `w` non-zero stores world matrices apart.
    static Pose* create(int32_t count, int32_t w) { return create(NameArg(), count, nullptr, nullptr, nullptr, w == 0); }
    static void free(Pose* pose);
    static Pose* clone(const Pose* pose);

    unsigned char* bytes() { return reinterpret_cast<unsigned char*>(this); }
    const unsigned char* bytes() const { return reinterpret_cast<const unsigned char*>(this); }
    float* local_matrix(int32_t i) { return reinterpret_cast<float*>(bytes() + 64 + 64 * static_cast<size_t>(i)); }
    const float* local_matrix(int32_t i) const { return const_cast<Pose*>(this)->local_matrix(i); }
    float* world_matrix(int32_t i) { return local_matrix(world_count + i); }
    const float* world_matrix(int32_t i) const { return const_cast<Pose*>(this)->world_matrix(i); }
    // Short form used by the job kernels.
    float* world(int32_t i) { return world_matrix(i); }
    const float* world(int32_t i) const { return world_matrix(i); }
    bool valid_joint(int32_t j) const { return j >= 0 && j < joint_count; }

    int16_t* parents() { return reinterpret_cast<int16_t*>(bytes() + 64 + 64 * static_cast<size_t>(joint_count + world_count)); }
    const int16_t* parents() const { return const_cast<Pose*>(this)->parents(); }
    PoseJointRecord* joints() { return reinterpret_cast<PoseJointRecord*>(parents() + joint_count); }
    const PoseJointRecord* joints() const { return const_cast<Pose*>(this)->joints(); }
    uint8_t* joint_flags() { return reinterpret_cast<uint8_t*>(joints() + joint_count); }
    const uint8_t* joint_flags() const { return const_cast<Pose*>(this)->joint_flags(); }
    PoseChannelRange* channel_ranges() { return reinterpret_cast<PoseChannelRange*>(joint_flags() + joint_count); }
    const PoseChannelRange* channel_ranges() const { return const_cast<Pose*>(this)->channel_ranges(); }

    int16_t parent(int32_t i) const { return parents()[i]; }
    void set_local_transform(int32_t i, const float* matrix);
    // Re-parents joint j under p (kInvalidJoint makes it a root). Refused (false) unless both are
    // joints of this pose and p comes before j, which keeps parents ahead of children and rules
    // out cycles.
    bool set_parent(int32_t j, int32_t p);
    void update_world_transforms();
    // Post-multiplies by m the world matrices of the subtree at `root`, not below `stop`.
    void transform_subtree(int32_t root, const float* m, int32_t stop);
    // Gives `joint` the world matrix m and carries its subtree (not below `stop`) along rigidly.
    void set_world_transform(int32_t joint, const float* m, int32_t stop);

    int16_t find_joint(const char* text) const;
    int16_t find_joint_by_hash(int32_t hash) const;
    int16_t find_joint_by_name_handle(const NameHandle* handle) const;
    int16_t find_joint_containing(const char* text) const;
    // Appends the direct children of `joint` in list order; true when any was appended.
    bool collect_children(int32_t joint, DynArray<2>& list) const;

    void set_name(const NameArg& name);
    // Lengths of rows 0 to 2 of local matrix 0, the row 1 length again in the fourth lane.
    void axis_scale(float out[4]) const;
    void set_root_scale(const float scale[4]);
    void set_user_flag(bool value) { user_flag = value ? 1 : 0; }
};
static_assert(sizeof(Pose) == 64);
static_assert(offsetof(Pose, joint_count) == 16 && offsetof(Pose, world_count) == 20 && offsetof(Pose, world_dirty) == 24 &&
              offsetof(Pose, enabled) == 25 && offsetof(Pose, user_flag) == 27 && offsetof(Pose, channel_values) == 32 &&
              offsetof(Pose, channel_value_count) == 40);

// Native holders of a pose that no script value stands for (an effect attachment set bound to
// it) let go of it here: Pose::free calls every listener with the pose before the block goes, on
// the thread that frees it (the owners free their poses on the script's thread). Listeners are
// registered at start-up, at most kPoseFreeListeners of them.
using PoseFreeListener = void (*)(const Pose* pose);
constexpr int32_t kPoseFreeListeners = 4;
// False (nothing kept) when every place is taken.
bool pose_listen_for_frees(PoseFreeListener listener);

// The joint name hash: signed FNV-1a with A-Z folded to a-z.
uint32_t pose_joint_hash(const char* text);
// Free-function form of Pose::axis_scale.
inline void mat4_axis_scale(const Pose* pose, float out[4]) { pose->axis_scale(out); }

struct LuaBoundClass;
extern LuaBoundClass g_pose_class;
