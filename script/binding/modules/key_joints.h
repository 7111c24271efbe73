#pragma once
// Small bound classes used around characters (a boxed boolean, an optional four-float value with
// a flag) and the per-entity kernel that evaluates a character's key joints into seven records.
#include <cstdint>

#include "script/binding/lua_class.h"
#include "script/binding/pose_record.h"
#include "script/hosting/component_table.h"

struct BoolBox {
    uint8_t value;
};
static_assert(sizeof(BoolBox) == 1);

struct alignas(16) Float4Option {
    float value[4];
    uint8_t has_value;
    uint8_t padding[15];
    uint8_t flag;

    void clear() {
        has_value = 0;
        flag = 0;
    }
};
static_assert(sizeof(Float4Option) == 48 && offsetof(Float4Option, has_value) == 16 && offsetof(Float4Option, flag) == 32);

// The class-wide integer of the toggle component.
extern int32_t g_toggle_setting;
int32_t get_toggle_setting();
void set_toggle_setting(int32_t value);

struct JointPoseRecord {
    NameHandle* name;
    int32_t kind;
    int32_t variant;
    uint8_t entity;
    int32_t mode;
    float weight;
    int32_t source;
    float radius;
    alignas(16) Block160 pose;
    float ends[4];  // two pairs

    // In place: empty name, kind and variant 0, no entity, weight and source 0, the pose's 64-bit
    // word and the end pairs 0. The mode, the radius and the pose's vectors and two 32-bit words
    // are zeroed as well: records are constructed in fresh job memory, which holds anything.
    static JointPoseRecord* construct(JointPoseRecord* record);
};
static_assert(offsetof(JointPoseRecord, entity) == 16 && offsetof(JointPoseRecord, radius) == 32 &&
              offsetof(JointPoseRecord, pose) == 48 && sizeof(JointPoseRecord) == 224);

// Input and output counts and the sizes the kernel checks.
constexpr int32_t kKeyJointInputs = 6;
constexpr int32_t kKeyJointOutputs = 7;
constexpr int32_t kKeyJointSubjectSize = 136;
constexpr int32_t kKeyJointClockSize = 16;
constexpr uint32_t kKeyJointRadiusBits = 0x410D70A4u;  // 8.84

// The animation services the kernel samples through; installed by the animation code. Without
// them the pose and the end pairs stay as constructed.
struct KeyJointSampling {
    // Clip sampling of the entity's element: returns the first pair, writes the second.
    void (*sample_pairs)(const void* element, const void* clock, const void* block, float* p, float* q);
    // Clip sampling at the clock's 64-bit value: writes the sampling state and the time.
    void (*sample_state)(const void* element, uint64_t clock_value, const void* block, void* state, float* t);
    // The character's key-joint pose.
    void (*evaluate_key_joints)(Block160* out, const void* state, float t, const void* block, const void* pose);
};
extern KeyJointSampling g_key_joint_sampling;
constexpr size_t kKeyJointSamplingStateBytes = 256;

// The byte size an animation block records in its header (its first 32-bit word).
int32_t animation_block_size(const void* block);

void key_joint_outputs_kernel(float dt, EntityContext* context, const ComponentRef* inputs, void* unused,
                              ComponentRef* outputs);
extern const JobTypeDescriptor g_key_joint_outputs_job_type;

// The output names: A for the four hand records, then B, C and D.
NameHandle* key_joint_output_name(int32_t which);

extern LuaBoundClass g_bool_box_class;
extern LuaBoundClass g_float4_option_class;
