#pragma once
// The joint chain: a tracked point that follows a target as seen from a frame built out of
// skeleton joints, turning at limited rates and keeping part of its distance each step. Its
// parameters are the approach limits of the joint frame; a scale stretches one step (a scale of
// 0 holds the point, 2 moves it as far as two steps of scale 1 would at the rate limits).
#include "script/modules/joint_frame.h"

struct LuaBoundClass;

using JointChainParams = ApproachLimits;
static_assert(sizeof(JointChainParams) == 16);

namespace JointChain {
// Moves state->point toward target; the yaw and pitch rates of the parameters are scaled, and
// the kept share of the distance is the parameters' keep raised to the scale.
void apply(const float frame[16], const float target[4], const JointChainParams& params, TrackedState* state, float scale);
}  // namespace JointChain

// Script value class `JointChainParams` (no constructor arguments): members `limit`, `rateA`,
// `rateB` (degrees) and `keep` (the share of the distance change taken per step).
extern LuaBoundClass g_joint_chain_params_class;
