// The start-up registration of the slot value classes. Their descriptions live with their
// implementations; this list alone fixes the order in which they take registry slots (the order
// scripts and the boot report list them), whatever order the files are linked in.
#include "game/types/slots/slot_float_values.h"
#include "game/types/slots/slot_times.h"
#include "script/binding/lua_class.h"

// The bound classes are defined here, ahead of their registrations, so that each is
// initialised before its registration writes its slot (initialisation within one file
// runs in order; across files it does not).
LuaBoundClass g_timed_code_class;
LuaBoundClass g_four_floats_class;
LuaBoundClass g_time_mark_class;
LuaBoundClass g_range_value_class;
LuaBoundClass g_vec2_pair_class;

LUA_REGISTER_CLASS(kTimedCodeSpec);
LUA_REGISTER_CLASS(kFourFloatsSpec);
LUA_REGISTER_CLASS(kTimeMarkSpec);
LUA_REGISTER_CLASS(kRangeValueSpec);
LUA_REGISTER_CLASS(kVec2PairSpec);
