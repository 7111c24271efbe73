// The start-up registration of the match AI's record classes. Their descriptions live with their
// implementations; this list alone fixes the order in which they take registry slots (the order
// scripts and the boot report list them), whatever order the files are linked in.
#include "game/ai/field/activity_span.h"
#include "game/ai/field/float6_records.h"
#include "game/ai/field/float_record5.h"
#include "game/ai/field/timed_flag.h"
#include "game/ai/field/vector_pair.h"
#include "script/binding/lua_class.h"

// The bound classes are defined here, ahead of their registrations, so that each is
// initialised before its registration writes its slot (initialisation within one file
// runs in order; across files it does not).
LuaBoundClass g_float6_class;
LuaBoundClass g_timed_flag_class;
LuaBoundClass g_float_record5_class;
LuaBoundClass g_vector_pair_class;
LuaBoundClass g_activity_span_class;
LuaBoundClass g_ai_record_value_class;

LUA_REGISTER_CLASS(kFloat6Spec);
LUA_REGISTER_CLASS(kTimedFlagSpec);
LUA_REGISTER_CLASS(kFloatRecord5Spec);
LUA_REGISTER_CLASS(kVectorPairSpec);
LUA_REGISTER_CLASS(kActivitySpanSpec);
LUA_REGISTER_CLASS(kAiRecordValueSpec);
