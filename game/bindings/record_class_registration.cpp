// The start-up registration of the tag, vector and flag record classes. Their descriptions live
// with their implementations; this list alone fixes the order in which they take registry slots
// (the order scripts and the boot report list them), whatever order the files are linked in.
#include "game/bindings/flag_records.h"
#include "game/bindings/tag_kind_record.h"
#include "game/bindings/vec4_pair.h"
#include "script/binding/lua_class.h"

// The bound classes are defined here, ahead of their registrations, so that each is
// initialised before its registration writes its slot (initialisation within one file
// runs in order; across files it does not).
LuaBoundClass g_tag_kind_record_class;
LuaBoundClass g_vec4_pair_class;
LuaBoundClass g_entity_flags8_class;
LuaBoundClass g_flags8_class;

LUA_REGISTER_CLASS(kTagKindRecordSpec);
LUA_REGISTER_CLASS(kVec4PairSpec);
LUA_REGISTER_CLASS(kEntityFlags8Spec);
LUA_REGISTER_CLASS(kFlags8Spec);
