// The start-up registration of the match AI's record classes. Their descriptions live with their
// implementations; this list alone fixes the order in which they take registry slots (the order
// scripts and the boot report list them), whatever order the files are linked in.
#include "game/ai/field/activity_span.h"
#include "game/ai/field/float6_records.h"
#include "game/ai/field/float_record5.h"
#include "game/ai/field/timed_flag.h"
#include "game/ai/field/vector_pair.h"
#include "script/binding/lua_class.h"

LUA_REGISTER_CLASS(kFloat6Spec);
LUA_REGISTER_CLASS(kTimedFlagSpec);
LUA_REGISTER_CLASS(kFloatRecord5Spec);
LUA_REGISTER_CLASS(kVectorPairSpec);
LUA_REGISTER_CLASS(kActivitySpanSpec);
LUA_REGISTER_CLASS(kAiRecordValueSpec);
