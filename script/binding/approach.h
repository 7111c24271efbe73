#pragma once
// Approach records: the remaining way from a current position or orientation to a target, as
// a unit direction (or rotation axis), the remaining distance (or angle), the rate that closes it
// within one time step and a weight. Pure functions on four-float vectors and quaternions.
#include "script/binding/value_classes.h"

struct ApproachRecord {
    Float4ValueA direction;
    float amount;
    float rate;
    float weight;  // 1 for a record with a way to go, 0 when already there
};

struct AxisAngle {
    Float4ValueA axis;
    float angle;
};

constexpr float kApproachEpsilon = 1e-5f;
constexpr float kApproachTinySq = 1e-12f;
constexpr Float4ValueA kApproachDefaultAxis{0.0f, 1.0f, 0.0f, 0.0f};
constexpr Float4ValueA kApproachDefaultDirection{0.0f, 0.0f, 1.0f, 0.0f};

// The rotation of a quaternion (x, y, z, w) as axis and angle; a quaternion with |w| > 1 is
// normalised in place first.
AxisAngle quat_to_axis_angle(Float4ValueA& q);
// From current position r toward target q; p is the reference position whose displacement from
// r already counts toward the way; dt the time step.
ApproachRecord linear_approach(const Float4ValueA& p, const Float4ValueA& q, const Float4ValueA& r, float dt);
// The rotation carrying reference direction r onto target q, with the rate that removes it from
// the current orientation p within dt.
ApproachRecord angular_approach(const Float4ValueA& p, const Float4ValueA& q, const Float4ValueA& r, float dt);
