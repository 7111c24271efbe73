// The start-up registration of the tag, vector and flag record classes. Their descriptions live
// with their implementations; this list alone fixes the order in which they take registry slots
// (the order scripts and the boot report list them), whatever order the files are linked in.
#include "game/bindings/flag_records.h"
#include "game/bindings/tag_kind_record.h"
#include "game/bindings/vec4_pair.h"
#include "script/binding/lua_class.h"

LUA_REGISTER_CLASS(kTagKindRecordSpec);
LUA_REGISTER_CLASS(kVec4PairSpec);
LUA_REGISTER_CLASS(kEntityFlags8Spec);
LUA_REGISTER_CLASS(kFlags8Spec);
