#pragma once
// The start-up group of the tunables modules: the class descriptions whose registrations run in
// one fixed order, each described in its own module and registered by the group (its class's
// descriptor is defined beside its registration, so both are built in one translation unit).
#include "script/binding/lua_class.h"

extern const LuaClassSpec g_labelled_item_spec;
extern const LuaClassSpec g_fixed_label_spec;
extern const LuaClassSpec g_invocable_base_spec;
extern const LuaClassSpec g_basic_instance_pool_spec;
extern const LuaClassSpec g_instance_pool_spec;
extern const LuaClassSpec g_enum4d_spec;
extern const LuaClassSpec g_enum5a_spec;
extern const LuaClassSpec g_named_record96_spec;
extern const LuaClassSpec g_lists_record_view_spec;
extern const LuaClassSpec g_flag_record_view_spec;
extern const LuaClassSpec g_int_hash_set_spec;
extern const LuaClassSpec g_clip_ref_spec;
extern const LuaClassSpec g_shared_enum6_spec;
extern const LuaClassSpec g_template_relation_spec;
extern const LuaClassSpec g_tunables_spec;
extern const LuaClassSpec g_action_template_list_spec;
extern const LuaClassSpec g_tracking_record_spec;
extern const LuaClassSpec g_enum3c_spec;
extern const LuaClassSpec g_mode_flag_record_spec;

// The group's classes in registration order.
inline constexpr int32_t kTunablesGroupClassCount = 19;
extern LuaBoundClass* const g_tunables_group_classes[kTunablesGroupClassCount];

// The texts of the template loader's clip length property and reference joint.
inline constexpr char kClipLengthProperty[] = "length";
inline constexpr char kReferenceJointName[] = "root_ref";

// The interned names of the shared name sets (null outside a set) and of the loader's reference
// joint and clip length property.
enum class TunablesGroupNameSet : int32_t { kSix, kClipKind, kRelation, kTwelve, kEight, kFour };
NameHandle* tunables_group_name(TunablesGroupNameSet set, int32_t index);
NameHandle* tunables_group_reference_joint();
NameHandle* tunables_group_length_property();
