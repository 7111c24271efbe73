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

// The bound classes are defined here, ahead of their registrations, so that each is
// initialised before its registration writes its slot (initialisation within one file
// runs in order; across files it does not).
LuaBoundClass g_point_set3_class;
LuaBoundClass g_float_parameter_set_class;
LuaBoundClass g_float_block22_class;
LuaBoundClass g_flag_value_class;

LUA_REGISTER_CLASS(kPointSet3Spec);
LUA_REGISTER_CLASS(kFloatParameterSetSpec);
LUA_REGISTER_CLASS(kFloatBlock22Spec);
LUA_REGISTER_CLASS(kFlagValueSpec);
