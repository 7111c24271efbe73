/*
 * Works out how far a value p has come on the way from a start r to a target q, and the rate that
 * would cover the rest within dt. The linear form projects p onto the straight line between them;
 * the angular form takes the axis of the turn from r to q and compares its angle with the twist of
 * p about that axis. Both return the direction or axis, the full way, the rate and a last value of
 * 1, and keep no state between calls.
 */
#include "script/binding/approach.h"

#include <cmath>

#include "script/binding/vector_math.h"

namespace {

float length4(const Float4ValueA& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z + v.w * v.w); }

Float4ValueA normalized4(const Float4ValueA& v) {
    const float l = length4(v);
    // The negated test also catches NaN; zero length yields the identity rotation.
    if (!(l > 0.0f)) return {0.0f, 0.0f, 0.0f, 1.0f};
    return {v.x / l, v.y / l, v.z / l, v.w / l};
}

// Hamilton product a * b.
Float4ValueA quat_product(const Float4ValueA& a, const Float4ValueA& b) {
    const float qa[4] = {a.x, a.y, a.z, a.w}, qb[4] = {b.x, b.y, b.z, b.w};
    float r[4];
    quat_mul(r, qa, qb);
    return {r[0], r[1], r[2], r[3]};
}

// A time step that is not positive gives no rate rather than a division by zero.
float rate_over(float way, float dt) { return dt > 0.0f ? way / dt : 0.0f; }

}  // namespace

// May overwrite the caller's q with its normalized form, when |w| exceeds 1.
AxisAngle quat_to_axis_angle(Float4ValueA& q) {
    if (std::fabs(q.w) > 1.0f) q = normalized4(q);
    // Rounding can leave w just outside [-1, 1], where acos and the square root below would give
    // NaN.
    const float w = std::fmax(-1.0f, std::fmin(1.0f, q.w));
    AxisAngle out;
    out.angle = 2.0f * std::acos(w);
    const float s = std::sqrt(1.0f - w * w);
    // Near zero rotation the vector part is too short to define an axis.
    if (s > kApproachEpsilon) {
        float r = 1.0f / s;
        r = r * (2.0f - s * r);  // one refinement step of the reciprocal
        out.axis = {q.x * r, q.y * r, q.z * r, q.w * r};
    } else {
        out.axis = kApproachDefaultAxis;
    }
    return out;
}

ApproachRecord linear_approach(const Float4ValueA& p, const Float4ValueA& q, const Float4ValueA& r, float dt) {
    const Float4ValueA e{q.x - r.x, q.y - r.y, q.z - r.z, q.w - r.w};
    const float sq = e.x * e.x + e.y * e.y + e.z * e.z;
    const float d = sq < kApproachTinySq ? 0.0f : std::sqrt(sq);
    if (!(d > kApproachEpsilon)) return {kApproachDefaultDirection, 0.0f, 0.0f, 0.0f};
    const Float4ValueA dir{e.x / d, e.y / d, e.z / d, e.w / d};
    // With r at the origin, q = (10, 0, 0), p = (4, 0, 0) and dt = 0.5, d is 10, done is 4 and the
    // rate is 12. Past the target the rate turns negative.
    const float done = dir.x * (p.x - r.x) + dir.y * (p.y - r.y) + dir.z * (p.z - r.z);
    return {dir, d, rate_over(d - done, dt), 1.0f};
}

ApproachRecord angular_approach(const Float4ValueA& p, const Float4ValueA& q, const Float4ValueA& r, float dt) {
    const Float4ValueA target = normalized4(q);
    const Float4ValueA n = normalized4(r);
    // The conjugate equals the inverse only for a unit quaternion, hence the normalization first.
    const Float4ValueA reference_inverse{-n.x, -n.y, -n.z, n.w};
    Float4ValueA rotation = normalized4(quat_product(target, reference_inverse));
    const AxisAngle aa = quat_to_axis_angle(rotation);
    // The twist of p about the axis: half its angle is atan2(p.xyz . axis, p.w).
    const float projected = p.x * aa.axis.x + p.y * aa.axis.y + p.z * aa.axis.z;
    const float c = std::atan2(projected, p.w);
    return {aa.axis, aa.angle, rate_over(aa.angle - 2.0f * c, dt), 1.0f};
}
