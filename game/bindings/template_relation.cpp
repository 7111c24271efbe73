// Tag-mask relations between tunables records and action templates; SharedEnum6 and
// TemplateRelation.
#include "game/bindings/template_relation.h"
#include "game/bindings/tunables_group.h"

#include "game/bindings/tunables_record.h"
#include "game/data/tags/shared_name_sets.h"
#include "game/sim/plan/action_def.h"
#include "script/binding/lua_class.h"

namespace {
// Builds the script specs of two enumerations from the shared name sets and publishes them as
// named constants.
constexpr auto kSixValues = enum_values_from<LuaEnumValue>(kSixNames);
constexpr auto kRelationValues = enum_values_from<LuaEnumValue>(kRelationNames);
// The values are handled as four bytes, so the alignment and the value4 conversion functions have
// to change together. The value table is a separate constant because the spec refers to its items,
// which must outlive it.
constexpr LuaClassSpec kSixSpec{.name = "SharedEnum6",
                            .bound = &g_shared_enum6_class,
                            .storage = kLuaStorageEnum,
                            .alignment = 4,
                            .to_native = value4_to_native,
                            .push = value4_push,
                            .enum_values = kSixValues.items};
constexpr LuaClassSpec kRelationSpec{.name = "TemplateRelation",
                                 .bound = &g_template_relation_class,
                                 .storage = kLuaStorageEnum,
                                 .alignment = 4,
                                 .to_native = value4_to_native,
                                 .push = value4_push,
                                 .enum_values = kRelationValues.items};
}  // namespace

// No LUA_REGISTER_CLASS follows here, so defining the spec does not by itself register the
// enumeration.
const LuaClassSpec g_shared_enum6_spec = kSixSpec;

const LuaClassSpec g_template_relation_spec = kRelationSpec;
