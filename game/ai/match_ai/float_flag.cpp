// The float-and-flag value's script class.
#include "game/ai/match_ai/float_flag.h"

#include "script/binding/hash.h"
#include "script/binding/lua_class.h"
#include "script/binding/registries.h"

LuaBoundClass g_float_flag_class;
// The module's job type: no kernel runs values of this class; the id names the class.
constinit const JobTypeDescriptor g_float_flag_job_type{{0, hash_name32("FloatFlag")}};
static const JobTypeRegistration s_float_flag_job(g_float_flag_job_type);

namespace {
void float_flag_members(LuaClassBuilder& b) {
    b.field("number", &FloatFlag::number);
    b.add_bool_field("flag", offsetof(FloatFlag, flag));
}
const LuaClassSpec kFloatFlagClass{.name = "FloatFlag",
                                   .bound = &g_float_flag_class,
                                   .alignment = 4,
                                   .size_of = lua_size_of<FloatFlag>,
                                   .construct = lua_construct_default<FloatFlag>,
                                   .value_size = sizeof(FloatFlag),
                                   .members = float_flag_members,
                                   .size_method = true};
LUA_REGISTER_CLASS(kFloatFlagClass);
}  // namespace
