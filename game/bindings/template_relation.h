#pragma once
// How an action template relates to a tunables record through their tag masks, and the two
// enumerations named from the shared name sets.
// The two tests are inline: the simulation's shape builder and candidate evaluation, below this
// module, use them too.
#include <cstdint>

#include "game/bindings/tunables_record.h"
#include "game/sim/plan/action_def.h"

struct LuaBoundClass;

namespace template_relation_detail {
inline bool hits(const Mask128& m, const Mask128& t) {
    return (m.words[0] & t.words[0]) != 0 || (m.words[1] & t.words[1]) != 0;
}
// Template masks 0, 1 and 2 (own, required, preferred), in that order.
inline bool hits_any3(const Mask128& m, const ActionDef& t) {
    return hits(m, t.own_tags) || hits(m, t.required) || hits(m, t.preferred);
}
}  // namespace template_relation_detail

// True when record mask B shares a bit with template mask 0, 1 or 2.
inline bool intersects_any3(const TunablesRecord& record, const ActionDef& templ) {
    return template_relation_detail::hits_any3(record.mask_b, templ);
}
// 2 when mask B hits any of template masks 0-2; else 1 when mask A does; else 2 when mask C does;
// else 3. Never 0.
inline int32_t classify_by_masks(const TunablesRecord& record, const ActionDef& templ) {
    using template_relation_detail::hits_any3;
    if (hits_any3(record.mask_b, templ)) return 2;
    if (hits_any3(record.mask_a, templ)) return 1;
    if (hits_any3(record.mask_c, templ)) return 2;
    return 3;
}

extern LuaBoundClass g_shared_enum6_class;
extern LuaBoundClass g_template_relation_class;
