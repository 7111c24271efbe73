#pragma once
// Part keys, join names and composed names of the slots of a group. A part joins the previous
// slot, the next slot, both or neither; its keys carry one of four join names accordingly. The key
// composers are InteractiveObject's (scene/objects/interactive_object.h); this header holds the
// names, the composed names and the join rules.
#include <cstdint>

#include "scene/records/interactive_desc.h"
#include "scene/records/name_constants.h"
#include "script/binding/name_handle.h"

struct InteractiveAssets;

// "<first>_<second>", interned (a new reference); names of values outside their tables are empty.
NameHandle* interactive_compose_mode_name(int32_t mode, int32_t variant);
NameHandle* interactive_compose_name(int32_t kind, int32_t variant);
NameHandle* interactive_compose_attachment_name(int32_t attachment, int32_t variant);
NameHandle* interactive_compose_fitting_name(int32_t fitting, int32_t variant);
// The finish name of a value, interned (a new reference).
NameHandle* interactive_part_name(int32_t finish);

// Two slots join when both have step count 0, or equal step counts and equal step offsets (x, y, z).
bool interactive_steps_match(const InteractiveObjectDesc& a, const InteractiveObjectDesc& x);
NameHandle* interactive_join_of(bool joins_prev, bool joins_next);
// Join names (borrowed): the first key of a part (level rule, list 0), the second key (list
// part_count - part), the linked part (link rule).
NameHandle* interactive_join_name(const InteractiveAssets& assets, const InteractiveObjectDesc& a,
                                  const InteractiveObjectDesc& p, const InteractiveObjectDesc& n, int32_t part);
NameHandle* interactive_join_name_b(const InteractiveAssets& assets, const InteractiveObjectDesc& a,
                                    const InteractiveObjectDesc& p, const InteractiveObjectDesc& n, int32_t part);
NameHandle* interactive_pick_value(const InteractiveObjectDesc& a, const InteractiveObjectDesc& p,
                                   const InteractiveObjectDesc& n);
// Join of a mode part by its index field (param_b or param_c).
NameHandle* interactive_mode_join(const InteractiveAssets& assets, const InteractiveObjectDesc& a,
                                  const InteractiveObjectDesc& p, const InteractiveObjectDesc& n,
                                  int32_t InteractiveObjectDesc::*field);
NameHandle* interactive_attachment_join(const InteractiveObjectDesc& a, const InteractiveObjectDesc& p,
                                        const InteractiveObjectDesc& n);

// The lower-cased matching prefix followed by the `wanted`-th name of the asset name list (in
// list order) that contains the numbered key of resource slot `index` (0 to 3); wanted is the
// setup graph's resource-choice index of that slot (-1: none, the prefix alone).
void interactive_matching_name(const InteractiveAssets& assets, int32_t index, int32_t wanted, PathString& out);
