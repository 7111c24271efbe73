// The start-up registrations of the tunables group, in their fixed order: the playback labels, the
// invocable handle, the two instance pools, the small bindings, the integer set and clip
// references, the two relation enumerations, the tunables record, the template list, then the
// tracking record and the mode flag record with its enumeration.
#include "game/bindings/tunables_group.h"

#include "game/data/tags/shared_name_sets.h"
#include "startup/name_constants.h"

LuaBoundClass g_labelled_item_class;
LuaBoundClass g_fixed_label_class;
LuaBoundClass g_invocable_base_class;
LuaBoundClass g_basic_instance_pool_class;
LuaBoundClass g_instance_pool_class;
LuaBoundClass g_enum4d_class;
LuaBoundClass g_enum5a_class;
LuaBoundClass g_named_record96_class;
LuaBoundClass g_lists_record_view_class;
LuaBoundClass g_flag_record_view_class;
LuaBoundClass g_int_hash_set_class;
LuaBoundClass g_clip_ref_class;
LuaBoundClass g_shared_enum6_class;
LuaBoundClass g_template_relation_class;
LuaBoundClass g_tunables_class;
LuaBoundClass g_action_template_list_class;
LuaBoundClass g_tracking_record_class;
LuaBoundClass g_enum3c_class;
LuaBoundClass g_mode_flag_record_class;

LUA_REGISTER_CLASS(g_labelled_item_spec);
LUA_REGISTER_CLASS(g_fixed_label_spec);
LUA_REGISTER_CLASS(g_invocable_base_spec);
LUA_REGISTER_CLASS(g_basic_instance_pool_spec);
LUA_REGISTER_CLASS(g_instance_pool_spec);
LUA_REGISTER_CLASS(g_enum4d_spec);
LUA_REGISTER_CLASS(g_enum5a_spec);
LUA_REGISTER_CLASS(g_named_record96_spec);
LUA_REGISTER_CLASS(g_lists_record_view_spec);
LUA_REGISTER_CLASS(g_flag_record_view_spec);
LUA_REGISTER_CLASS(g_int_hash_set_spec);
LUA_REGISTER_CLASS(g_clip_ref_spec);
LUA_REGISTER_CLASS(g_shared_enum6_spec);
LUA_REGISTER_CLASS(g_template_relation_spec);
LUA_REGISTER_CLASS(g_tunables_spec);
LUA_REGISTER_CLASS(g_action_template_list_spec);
LUA_REGISTER_CLASS(g_tracking_record_spec);
LUA_REGISTER_CLASS(g_enum3c_spec);
LUA_REGISTER_CLASS(g_mode_flag_record_spec);

LuaBoundClass* const g_tunables_group_classes[kTunablesGroupClassCount] = {
    &g_labelled_item_class,
    &g_fixed_label_class,
    &g_invocable_base_class,
    &g_basic_instance_pool_class,
    &g_instance_pool_class,
    &g_enum4d_class,
    &g_enum5a_class,
    &g_named_record96_class,
    &g_lists_record_view_class,
    &g_flag_record_view_class,
    &g_int_hash_set_class,
    &g_clip_ref_class,
    &g_shared_enum6_class,
    &g_template_relation_class,
    &g_tunables_class,
    &g_action_template_list_class,
    &g_tracking_record_class,
    &g_enum3c_class,
    &g_mode_flag_record_class,
};

// The shared name sets and the loader's two single names, interned once at start-up and released
// at exit.
namespace {
#define GROUP_NAME_ITEM(text) text,
const NameSet<6> s_six_names{{SIX_NAMES(GROUP_NAME_ITEM)}};
const NameSet<5> s_clip_kind_names{{CLIP_KIND_NAMES(GROUP_NAME_ITEM)}};
const NameSet<3> s_relation_names{{RELATION_NAMES(GROUP_NAME_ITEM)}};
const NameSet<12> s_twelve_names{{TWELVE_NAMES(GROUP_NAME_ITEM)}};
const NameSet<8> s_eight_names{{EIGHT_NAMES(GROUP_NAME_ITEM)}};
const NameSet<4> s_four_names{{FOUR_NAMES(GROUP_NAME_ITEM)}};
#undef GROUP_NAME_ITEM
const NameConstant s_reference_joint{kReferenceJointName};
const NameConstant s_length_property{kClipLengthProperty};
}  // namespace

NameHandle* tunables_group_name(TunablesGroupNameSet set, int32_t index) {
    struct Entry {
        NameHandle* const* slots;
        int32_t count;
    };
    const Entry sets[] = {{s_six_names.slots, 6},   {s_clip_kind_names.slots, 5}, {s_relation_names.slots, 3},
                          {s_twelve_names.slots, 12}, {s_eight_names.slots, 8},    {s_four_names.slots, 4}};
    const Entry& e = sets[static_cast<int32_t>(set)];
    return index >= 0 && index < e.count ? e.slots[index] : nullptr;
}
NameHandle* tunables_group_reference_joint() { return s_reference_joint.get(); }
NameHandle* tunables_group_length_property() { return s_length_property.get(); }
