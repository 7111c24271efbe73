// The start-up registration of the point set's job type and of the record value classes. Their
// descriptions live with their implementations; this list alone fixes their order: the job type
// first, then the classes in the order they take registry slots, whatever order the files are
// linked in.
#include "game/types/flag_value.h"
#include "game/types/float_blocks.h"
#include "game/types/point_set3.h"

namespace {
const JobTypeRegistration s_point_set3_job(g_point_set3_job_type);
}  // namespace

LUA_REGISTER_CLASS(kPointSet3Spec);
LUA_REGISTER_CLASS(kFloatParameterSetSpec);
LUA_REGISTER_CLASS(kFloatBlock22Spec);
LUA_REGISTER_CLASS(kFlagValueSpec);
