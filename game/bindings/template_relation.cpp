// Tag-mask relations between tunables records and action templates; SharedEnum6 and
// TemplateRelation.
#include "game/bindings/template_relation.h"
#include "game/bindings/tunables_group.h"

#include "game/bindings/tunables_record.h"
#include "game/data/tags/shared_name_sets.h"
#include "game/sim/plan/action_def.h"
#include "script/binding/lua_class.h"


namespace {
bool hits(const Mask128& m, const Mask128& t) { return (m.words[0] & t.words[0]) != 0 || (m.words[1] & t.words[1]) != 0; }
bool hits_any3(const Mask128& m, const ActionDef& t) {
    return hits(m, t.own_tags) || hits(m, t.required) || hits(m, t.preferred);
}
}  // namespace

bool intersects_any3(const TunablesRecord& record, const ActionDef& templ) { return hits_any3(record.mask_b, templ); }

int32_t classify_by_masks(const TunablesRecord& record, const ActionDef& templ) {
    const bool p = hits_any3(record.mask_b, templ);
    const bool q = hits_any3(record.mask_a, templ);
    const bool r = hits_any3(record.mask_c, templ);
    if (p) return 2;
    if (q) return 1;
    if (r) return 2;
    return 3;
}

namespace {
constexpr auto kSixValues = enum_values_from<LuaEnumValue>(kSixNames);
constexpr auto kRelationValues = enum_values_from<LuaEnumValue>(kRelationNames);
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

const LuaClassSpec g_shared_enum6_spec = kSixSpec;

const LuaClassSpec g_template_relation_spec = kRelationSpec;
