/*
 * Takes one tracking step of variable length by scaling the limits and handing them to the joint
 * frame, and registers those limits as a script value class.
 */
#include "script/modules/joint_chain.h"

#include <cmath>
#include <cstddef>

#include "script/binding/lua_class.h"

LuaBoundClass g_joint_chain_params_class;

void JointChain::apply(const float frame[16], const float target[4], const JointChainParams& params, TrackedState* state,
                       float scale) {
    if (!(scale > 0.0f)) return;  // no step (NaN included)
    // Kept within 0 to 1 so that the base of the power below is never negative, which would give
    // NaN for a fractional scale.
    const float keep = params.distance_keep < 0.0f ? 0.0f : (params.distance_keep > 1.0f ? 1.0f : params.distance_keep);
    // The share of distance taken compounds: a keep of 0.5 at scale 2 gives 1 - 0.5^2 = 0.75, the
    // same as two steps of 0.5. The limit is a bound on the angle, not a rate, so it is not
    // scaled.
    const ApproachLimits step{params.limit, params.rate_a * scale, params.rate_b * scale,
                              1.0f - std::pow(1.0f - keep, scale)};
    JointFrame::approach_point(frame, target, step, state, 1);
}

namespace {

void params_members(LuaClassBuilder& b) {
    b.field("limit", &ApproachLimits::limit)
        .field("rateA", &ApproachLimits::rate_a)
        .field("rateB", &ApproachLimits::rate_b)
        .field("keep", &ApproachLimits::distance_keep);
}
const LuaClassSpec kParamsSpec = lua_constructible_value_class<JointChainParams>(
    {.name = "JointChainParams", .bound = &g_joint_chain_params_class, .alignment = 4, .members = params_members});
LUA_REGISTER_CLASS(kParamsSpec);

}  // namespace
