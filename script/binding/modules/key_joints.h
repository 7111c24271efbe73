#pragma once
// Small bound classes used around characters (a boxed boolean, an optional four-float value with
// a flag, a toggle component on the common script class of script-bound components) and the
// per-entity kernel that evaluates a character's key joints into seven records.
#include <cstdint>

#include "script/binding/lua_class.h"
#include "script/binding/pose_record.h"
#include "script/binding/script_bound_object.h"

struct ComponentRef;
struct EntityContext;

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

// The serialisation target of a script-bound component: its third virtual operation exchanges
// one value, given as a 64-bit word and a type code (kArchiveBoolean: a truth value in the low
// byte). A writing archive reads the word, a reading one fills it.
class ComponentArchive {
public:
    static constexpr int32_t kArchiveBoolean = 2;
    virtual ~ComponentArchive() = default;
    virtual void value(uint64_t* word, int32_t type) = 0;
};

// What a handler binds to: a block of storage holding named slots, each found by the string
// pool's hash of its name and holding the handler pointer at its start.
struct NamedSlotTarget {
    struct Slot {
        int32_t name_hash;
        int32_t offset;  // of the slot in `storage`
    };
    unsigned char* storage;
    const Slot* slots;
    int32_t slot_count;

    // The offset of the named slot, or -1 when the target has none of that name.
    int32_t find_named_slot(int32_t name_hash) const;
};

// The third base of the script-bound components: the family's operations and one byte.
class ScriptComponentBase {
public:
    virtual ~ScriptComponentBase() = default;
    // The component's type name (an interned name constant).
    virtual NameHandle* type_name() const = 0;
    // Pushes the component's class table; returns its descriptor.
    virtual LuaClassDescriptor* push_class_table(lua_State* L) const = 0;
    virtual void serialize(ComponentArchive& archive) = 0;
    // Stores the handler in the target's slot of the component's fixed slot name.
    virtual void bind_handler(void* handler, const NamedSlotTarget& target) = 0;
    uint8_t component_byte = 0;
};

// A script-constructed on/off component: ToggleComponent(flag) keeps the flag's truth value as
// `enabled`, which it saves and loads through an archive and which decides whether it binds its
// handler.
class ToggleComponent : public ScriptBoundObject, public InterfaceBase, public ScriptComponentBase {
public:
    static constexpr const char* kSlotName = "on_toggle";
    static constexpr const char* kTypeName = "ToggleComponent";

    explicit ToggleComponent(bool on) : enabled(on) {}
    NameHandle* type_name() const override;
    LuaClassDescriptor* push_class_table(lua_State* L) const override;
    void serialize(ComponentArchive& archive) override;
    void bind_handler(void* handler, const NamedSlotTarget& target) override;

    bool enabled;
};
extern LuaBoundClass g_toggle_component_class;
// The common script class of the script-bound components: no instances of its own, the base of
// ToggleComponent.
extern LuaBoundClass g_script_bound_object_class;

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
