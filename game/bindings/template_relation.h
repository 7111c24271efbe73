#pragma once
// How an action template relates to a tunables record through their tag masks, and the two
// enumerations named from the shared name sets.
#include <cstdint>

struct ActionDef;
struct TunablesRecord;
struct LuaBoundClass;

// True when record mask B shares a bit with template mask 0, 1 or 2.
bool intersects_any3(const TunablesRecord& record, const ActionDef& templ);
// 2 when mask B hits any of template masks 0-2; else 1 when mask A does; else 2 when mask C does;
// else 3. Never 0.
int32_t classify_by_masks(const TunablesRecord& record, const ActionDef& templ);

extern LuaBoundClass g_shared_enum6_class;
extern LuaBoundClass g_template_relation_class;
