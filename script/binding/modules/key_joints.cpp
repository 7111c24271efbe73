/*
 * Turns one entity's sampled animation into seven joint pose records inside a job, and binds a few
 * small classes to Lua. The kernel checks sizes, constructs the records, samples once through the
 * function table in g_key_joint_sampling, then fills four records that share a name and three that
 * have their own. Names are interned during static initialisation, and a record holds its own
 * reference to the one it uses. The Lua half is independent of the kernel: specs describe the
 * classes and the macros at the end register them.
 */
#include "script/binding/modules/key_joints.h"

#include <bit>
#include <cstring>
#include <new>

#include "render/pose.h"
#include "script/binding/fatal_error.h"
#include "script/binding/hash.h"
#include "script/binding/heap.h"
#include "script/binding/value_classes.h"
#include "script/hosting/component_table.h"
#include "startup/name_maps.h"
#include "script/binding/instance_identity.h"
#include "startup/name_constants.h"

int32_t g_toggle_setting = 0;
int32_t get_toggle_setting() { return g_toggle_setting; }
void set_toggle_setting(int32_t value) { g_toggle_setting = value; }

KeyJointSampling g_key_joint_sampling{};
LuaBoundClass g_bool_box_class;
LuaBoundClass g_float4_option_class;
LuaBoundClass g_toggle_component_class;
LuaBoundClass g_script_bound_object_class;

namespace {

// Owns one reference to an interned name from static initialisation to static destruction. A copy
// would release the same handle a second time, so the instances are used in place.
struct OutputName {
    NameHandle* handle;
    explicit OutputName(const char* text)
        : handle(StringPool::instance().intern(text, static_cast<uint32_t>(std::strlen(text)))) {}
    ~OutputName() { name_release_and_clear(handle); }
};
const OutputName s_name_a("hand_pose");         // 9 characters
const OutputName s_name_b("pelvis_reference");  // 16
const OutputName s_name_c("left_target");       // 11
const OutputName s_name_d("right_foot_plant");  // 16

}  // namespace

// The handle is lent, not given: a caller that stores it takes its own reference, as set_name
// does. An index outside 0 to 2 gives the fourth name.
NameHandle* key_joint_output_name(int32_t which) {
    switch (which) {
    case 0:
        return s_name_a.handle;
    case 1:
        return s_name_b.handle;
    case 2:
        return s_name_c.handle;
    default:
        return s_name_d.handle;
    }
}

// Overwrites the name without releasing it, so it is for raw memory; run on a live record it would
// lose that record's reference. The entity is set after the zeroing because 0 is a valid entity
// index.
JointPoseRecord* JointPoseRecord::construct(JointPoseRecord* r) {
    std::memset(static_cast<void*>(r), 0, sizeof *r);
    r->name = name_add_ref(StringPool::instance().empty());
    r->entity = kNoEntity;
    return r;
}

int32_t animation_block_size(const void* block) {
    int32_t size;
    std::memcpy(&size, block, sizeof size);
    return size;
}

namespace {

void check_table(const ComponentRef& ref) {
    if (!ref.data || static_cast<uint64_t>(ref.size32()) != ref.as<ComponentTable>()->byte_size()) fatal_error("key joints: a component table reference of the wrong size");
}

// The early return is more than a shortcut: with the same handle on both sides, the release could
// drop the last reference before the new one is taken.
void set_name(JointPoseRecord& r, NameHandle* name) {
    if (r.name == name) return;
    name_release(r.name);
    r.name = name_add_ref(name);
}

}  // namespace

void key_joint_outputs_kernel(float, EntityContext*, const ComponentRef* in, void*, ComponentRef* out) {
    // Every size is checked before anything is written.
    kernel_check_size(in[0], kKeyJointSubjectSize);
    check_table(in[1]);
    check_table(in[2]);
    kernel_check_size(in[3], kKeyJointClockSize);
    // The block's recorded size is rounded up to 16 before comparing: a header of 100 expects a
    // reference of 112. A missing block is allowed and passed on as null.
    if (in[4].data) kernel_check_size(in[4], static_cast<int32_t>(align_up(static_cast<uint32_t>(animation_block_size(in[4].data)), 16)));
    if (in[5].data) kernel_check_size(in[5], in[5].as<Pose>()->block_size());
    // Outputs are written whole: one smaller than a record would be overrun.
    for (int32_t i = 0; i < kKeyJointOutputs; ++i) kernel_check_size(out[i], static_cast<int32_t>(sizeof(JointPoseRecord)));

    JointPoseRecord* r[kKeyJointOutputs] = {};
    for (int32_t i = 0; i < kKeyJointOutputs; ++i)
        if (out[i].data) r[i] = JointPoseRecord::construct(out[i].as<JointPoseRecord>());

    const uint8_t e = in[0].data ? *in[0].as<uint8_t>() : kNoEntity;
    if (e >= kNoEntity) return;  // every record stays as constructed, with no entity

    const void* element = in[2].as<ComponentTable>()->element(e);
    const KeyJointSampling& s = g_key_joint_sampling;
    if (element && s.sample_pairs && s.sample_state && s.evaluate_key_joints) {
        float p[2] = {}, q[2] = {};
        s.sample_pairs(element, in[3].data, in[4].data, p, q);
        // Scratch for one evaluation: sample_state fills it and the time, and evaluate_key_joints
        // reads both, so the two calls must stay in this order.
        alignas(16) unsigned char state[kKeyJointSamplingStateBytes] = {};
        float t = 0.0f;
        uint64_t clock = 0;
        if (in[3].data) std::memcpy(&clock, in[3].data, sizeof clock);
        s.sample_state(element, clock, in[4].data, state, &t);
        alignas(16) Block160 pose;
        Block160::init_default(&pose);
        s.evaluate_key_joints(&pose, state, t, in[4].data, in[5].data);
        // The pose is evaluated once and copied into each supplied record. The pairs are laid end
        // to end: {1, 2} and {3, 4} become 1, 2, 3, 4.
        for (int32_t i = kKeyJointOutputs - 1; i >= 0; --i) {
            if (!r[i]) continue;
            Block160::copy(&r[i]->pose, pose);
            r[i]->ends[0] = p[0];
            r[i]->ends[1] = p[1];
            r[i]->ends[2] = q[0];
            r[i]->ends[3] = q[1];
        }
    }

    // The weight: the sixteenth 32-bit field of the entity's element of the second table.
    float w = 0.0f;
    const ComponentTable* weights = in[1].as<ComponentTable>();
    // The field ends at byte 60 + 4 = 64, so a table with a smaller stride has no such field and
    // the weight stays 0.
    if (const void* we = weights->element(e); we && weights->stride >= 64) std::memcpy(&w, static_cast<const uint8_t*>(we) + 60, 4);

    const float radius = std::bit_cast<float>(kKeyJointRadiusBits);
    for (int32_t i = 0; i < kKeyJointOutputs; ++i)
        if (r[i]) r[i]->entity = e;
    // Runs downwards so that a record can take the name of the one after it. Record 3, or one
    // whose successor was not supplied, starts from output name 0, so the four end up with the
    // same name and differ by variant, 0 to 3.
    for (int32_t i = 3; i >= 0; --i) {
        if (!r[i]) continue;
        set_name(*r[i], i == 3 || !r[i + 1] ? key_joint_output_name(0) : r[i + 1]->name);
        r[i]->kind = 4;
        r[i]->variant = i;
        r[i]->mode = 1;
        r[i]->weight = w;
        r[i]->source = 0;
    }
    const int32_t modes[3] = {0, 2, 3};
    // Outputs 4, 5 and 6 get names 1, 2 and 3 and modes 0, 2 and 3. Only 5 and 6 receive the
    // radius; 4 keeps the 0 from construction, and all three keep weight 0.
    for (int32_t i = 4; i < 7; ++i) {
        if (!r[i]) continue;
        set_name(*r[i], key_joint_output_name(i - 3));
        r[i]->kind = 0;
        r[i]->variant = 0;
        r[i]->mode = modes[i - 4];
        if (i >= 5) r[i]->radius = radius;
    }
}

const JobTypeDescriptor g_key_joint_outputs_job_type =
    make_job_type(key_joint_outputs_kernel, hash_name32("key_joint_outputs_kernel"));
// Registers during static initialisation. It must stay below the descriptor, since objects in one
// source file are initialised in order of definition.
static const JobTypeRegistration s_register_key_joint_outputs(g_key_joint_outputs_job_type);

// ---------------------------------------------------------------------------------------------
// Toggle components.

int32_t NamedSlotTarget::find_named_slot(int32_t name_hash) const {
    // Compares hashes only, and the first match wins if two slots carry the same one. An empty
    // slot table gives -1.
    for (int32_t i = 0; i < slot_count; ++i)
        if (slots[i].name_hash == name_hash) return slots[i].offset;
    return -1;
}

namespace {
// Interned and pinned when the module starts, with the engine's other name constants: a name a
// script's call made first would outlive the run unaccounted.
const PinnedName kToggleTypeName{NameLiteral(ToggleComponent::kTypeName)};
}  // namespace
NameHandle* ToggleComponent::type_name() const { return kToggleTypeName.get(); }

LuaClassDescriptor* ToggleComponent::push_class_table(lua_State* L) const {
    LuaBinding::push_class_table(L, &g_toggle_component_class.descriptor);
    return &g_toggle_component_class.descriptor;
}

// One path serves both directions: a writing archive leaves the word as it was, so enabled keeps
// its value, while a reading one replaces it. Only the low byte counts: 0x02 loads as true, 0x100
// as false.
void ToggleComponent::serialize(ComponentArchive& archive) {
    uint64_t word = enabled ? 1 : 0;
    archive.value(&word, ComponentArchive::kArchiveBoolean);
    enabled = (word & 0xFF) > 0;
}

// A disabled component, or a target without the slot, leaves the storage untouched. The slot name
// is hashed once, on the first call.
void ToggleComponent::bind_handler(void* handler, const NamedSlotTarget& target) {
    static const int32_t hash = StringPool::string_hash(kSlotName, std::strlen(kSlotName));
    const int32_t offset = target.find_named_slot(hash);
    if (offset < 0 || !enabled) return;
    std::memcpy(target.storage + offset, &handler, sizeof handler);
}

// Script classes.

namespace {

void construct_bool_box(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    static_cast<BoolBox*>(object)->value = 0;
}
void init_bool_box(uintptr_t, void* object) { static_cast<BoolBox*>(object)->value = 0; }
void bool_box_members(LuaClassBuilder& b) { b.add_bool_field("value", 0); }

// Resets the two flag bytes only; the four floats are not written, so has_value must be tested
// before they are read.
void construct_option(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    static_cast<Float4Option*>(object)->clear();
}
void init_option(uintptr_t, void* object) { static_cast<Float4Option*>(object)->clear(); }
void option_members(LuaClassBuilder& b) {
    b.add_optional_value_field<g_float4_value_class>("value", 0);
    b.add_bool_field("flag", static_cast<int32_t>(offsetof(Float4Option, flag)));
}
int option_clear(lua_State* L) {
    lua_self<Float4Option>(L, g_float4_option_class)->clear();
    return 0;
}

int script_get_toggle_setting(lua_State* L) {
    lua_pushinteger(L, get_toggle_setting());
    return 1;
}
int script_set_toggle_setting(lua_State* L) {
    set_toggle_setting(lua_check_int32(L, 1));
    return 0;
}

const LuaClassSpec kBoolBoxSpec{.name = "BoolBox", .bound = &g_bool_box_class, .alignment = 1,
                                .size_of = lua_size_of<BoolBox>, .construct = construct_bool_box,
                                .init_default = init_bool_box, .value_size = 1, .members = bool_box_members,
                                .size_method = true};

const LuaMethod kOptionMethods[] = {{"clear", option_clear}};
LuaBoundClass* const kOptionPrerequisites[] = {&g_float4_value_class};
const LuaClassSpec kOptionSpec{.name = "Float4Option", .bound = &g_float4_option_class, .alignment = 16,
                               .size_of = lua_size_of<Float4Option>, .construct = construct_option,
                               .init_default = init_option, .methods = kOptionMethods, .members = option_members,
                               .prerequisites = kOptionPrerequisites, .size_method = true};

// A toggle component a script made lives in an engine-heap block of its script value; collecting
// the value frees it unless native code has pinned it.
class ScriptToggleComponent final : public ToggleComponent {
public:
    using ToggleComponent::ToggleComponent;
    // The object was built by placement in engine-heap memory, so it is destroyed by hand and its
    // block returned to that heap. Nothing may touch the object after this call.
    void on_script_released() override {
        this->~ScriptToggleComponent();
        engine_heap().free(this);
    }
};
static_assert(sizeof(ScriptToggleComponent) == sizeof(ToggleComponent));

// ToggleComponent(flag): enabled is the flag's truth value (nil gives false).
void construct_toggle(lua_State* L, LuaClassDescriptor*, void* object, uintptr_t, int first) {
    new (object) ScriptToggleComponent(lua_toboolean(L, first) != 0);
}
void toggle_members(LuaClassBuilder& b) {
    b.field_readonly("enabled", &ToggleComponent::enabled);
}

const LuaClassSpec kScriptBoundObjectSpec{.name = "ScriptBoundObject", .bound = &g_script_bound_object_class,
                                          .storage = kLuaStorageAbstract, .collectable = false};
// The construct hook builds a ScriptToggleComponent, so the size, the bound-part offset and the
// identity reader are all taken from that type and must change together with it.
const LuaClassSpec kToggleSpec{.name = "ToggleComponent",
                               .bound = &g_toggle_component_class,
                               .base = &g_script_bound_object_class,
                               .storage = kLuaStorageFrameworkRef,
                               .alignment = 8,
                               .size_of = lua_size_of<ScriptToggleComponent>,
                               .bound_part_offset = lua_bound_part_offset<ScriptToggleComponent>(),
                               .push = shared_object_push,
                               .new_instance = shared_object_new_instance,
                               .construct = construct_toggle,
                               .ctor_arg_count = 1,
                               .bind = shared_object_bind,
                               .finalizer = shared_object_gc,
                               .identity = LuaTypeIdentity::kFromInstance,
                               .read_identity = lua_instance_identity<ScriptToggleComponent, false>,
                               .members = toggle_members};

const LuaMethod kToggleFunctions[] = {{"get_setting", script_get_toggle_setting},
                                      {"set_setting", script_set_toggle_setting}};
const LuaClassSpec kToggleSettingSpec{.name = "ToggleSetting", .bound = nullptr, .module = "ToggleSetting",
                                      .module_functions = kToggleFunctions};

LUA_REGISTER_CLASS(kBoolBoxSpec);
LUA_REGISTER_CLASS(kOptionSpec);
LUA_REGISTER_CLASS(kToggleSettingSpec);
LUA_REGISTER_CLASS(kScriptBoundObjectSpec);
LUA_REGISTER_CLASS(kToggleSpec);

}  // namespace
