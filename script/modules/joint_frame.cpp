/*
 * Builds a frame from joint positions, and moves or clamps a tracked point relative to such a
 * frame. A point is taken into the frame's local coordinates, split into yaw, pitch and distance,
 * changed there, then rebuilt as a direction times a length and carried back to the world. The way
 * in uses dot products with the axes as the inverse rotation, so the frame's axes must be unit
 * length and perpendicular. The angular velocities live in TrackedState between calls, so
 * successive steps of one point must share one state.
 */
#include "script/modules/joint_frame.h"

#include <cmath>
#include <cstring>

#include "render/pose.h"
#include "script/binding/vector_math.h"

namespace {
constexpr float kPi = 3.14159265358979f;
float rsqrt2(float x) { return rsqrt_newton(x, 2); }
// Gets the length as the squared length times its reciprocal root, with no separate square root.
float length3(const float* v) {
    const float l2 = vec3_dot(v, v);
    return l2 * rsqrt2(l2);
}
void unit3(float* v) {
    const float r = rsqrt2(vec3_dot(v, v));
    v[0] *= r, v[1] *= r, v[2] *= r;
}
// Local coordinates of a world point in a frame.
void to_local(const float* f, const float* p, float* out) {
    const float d[3] = {p[0] - f[12], p[1] - f[13], p[2] - f[14]};
    out[0] = vec3_dot(d, f);
    out[1] = vec3_dot(d, f + 4);
    out[2] = vec3_dot(d, f + 8);
    out[3] = 0.0f;
}
// row3(F) + v transformed by F's rotation.
void from_local(const float* f, const float* v, float* out) {
    for (int k = 0; k < 3; ++k) out[k] = f[12 + k] + v[0] * f[k] + v[1] * f[4 + k] + v[2] * f[8 + k];
    out[3] = 1.0f;
}
}  // namespace

void vec4_sincos(float s[4], float c[4], const float a[4]) {
    for (int i = 0; i < 4; ++i) s[i] = std::sin(a[i]), c[i] = std::cos(a[i]);
}

// Evaluates a polynomial in |x| times sqrt(1 - |x|), then mirrors it for negative x by acos(-x) =
// pi - acos(x). At x = 0 the root is 1 and the result is c[0], about pi / 2.
float acos_approx1(float x) {
    static const float c[8] = {1.5707963050f, -0.2145988016f, 0.0889789874f, -0.0501743046f,
                               0.0308918810f, -0.0170881256f, 0.0066700901f, -0.0012624911f};
    // Rounding can push a cosine slightly past 1, which would make the root below imaginary.
    const float a = std::fabs(x) > 1.0f ? 1.0f : std::fabs(x);
    const float a2 = a * a, a3 = a2 * a, a4 = a2 * a2;
    const float p = (c[7] * a3 + c[6] * a2 + c[5] * a + c[4]) * a4 + (c[3] * a3 + c[2] * a2 + c[1] * a + c[0]);
    const float o = 1.0f - a;
    const float r = o * rsqrt2(o) * p;
    return x < 0.0f ? kPi - r : r;
}
void acos_approx(const float x[4], float out[4]) {
    for (int i = 0; i < 4; ++i) out[i] = acos_approx1(x[i]);
}

// With row vectors, a positive angle turns +Y toward +Z.
void mat3_rotation_x(float out[12], float a) {
    const float c = std::cos(a), s = std::sin(a);
    const float r[12] = {1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0};
    std::memcpy(out, r, 48);
}
// A positive angle turns +Z toward +X.
void mat4_rotation_y(float out[16], float a) {
    const float c = std::cos(a), s = std::sin(a);
    const float r[16] = {c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1};
    std::memcpy(out, r, 64);
}
void mat4_rotation_y_lane(float out[16], const float angle[4]) { mat4_rotation_y(out, angle[0]); }

// The 4x4 product with both matrices padded by a zero row 3 and b's fourth lanes cleared, so no
// translation term enters; the inputs are copied before out is written.
void mat34_mul(const float a[12], float out[12], const float b[12]) {
    float a4[16] = {}, b4[16] = {}, r[16];
    std::memcpy(a4, a, 48);
    std::memcpy(b4, b, 48);
    b4[3] = b4[7] = b4[11] = 0.0f;
    mat4_product(r, b4, a4);
    std::memcpy(out, r, 48);
}

// Forward keeps its direction and up is rebuilt perpendicular to it, so up is just a hint but must
// not be parallel to forward. Both arguments are overwritten with the unit axes. Forward (0, 0, 1)
// and up (0, 1, 0) give right (1, 0, 0).
void look_basis(float out[12], float forward[4], float up[4]) {
    unit3(forward);
    float right[4];
    vec3_cross(right, up, forward);
    unit3(right);
    vec3_cross(up, forward, right);
    unit3(up);
    right[3] = 0.0f;
    std::memcpy(out, right, 16);
    // Three floats are copied here and for forward, because the fourth lanes belong to the caller
    // and may hold anything.
    std::memcpy(out + 4, up, 12);
    out[7] = 0.0f;
    std::memcpy(out + 8, forward, 12);
    out[11] = 0.0f;
}

bool JointPair::solve(float out[16], const Pose* pose, const JointPairRecord& p) {
    // All six joints are checked before a matrix is read, and out is written last, so a failure
    // leaves it as it was.
    const int16_t used[6] = {p.up_top, p.up_base, p.side_a, p.side_b, p.centre_a, p.centre_b};
    for (int16_t j : used)
        if (!pose || !pose->valid_joint(j)) return false;
    auto pos = [&](int16_t j) { return pose->world_matrix(j) + 12; };
    float s[4], u[4];
    for (int k = 0; k < 3; ++k) s[k] = pos(p.side_a)[k] - pos(p.side_b)[k], u[k] = pos(p.up_top)[k] - pos(p.up_base)[k];
    if (length3(s) < kJointPairMinLength || length3(u) < kJointPairMinLength) return false;
    unit3(u);
    unit3(s);
    // The lean grows from nothing at the threshold to full at the vertical, so the axis does not
    // jump: u[1] = 0.95 gives t = 0.5, and 1.0 gives 1.
    if (u[1] > kJointPairVertical) {
        const float t = (u[1] - kJointPairVertical) * kJointPairVerticalGain;
        const float y[3] = {0, 1, 0};
        for (int k = 0; k < 3; ++k) u[k] += (y[k] - u[k]) * t;
        unit3(u);
    }
    float z[3], x[3];
    vec3_cross(z, s, u);
    unit3(z);
    // The up axis wins: x is the side direction without its part along u. It needs no normalising,
    // as u and z are already unit and perpendicular.
    vec3_cross(x, u, z);
    const float r[16] = {x[0], x[1], x[2], 0, u[0], u[1], u[2], 0, z[0], z[1], z[2], 0,
                         (pos(p.centre_a)[0] + pos(p.centre_b)[0]) * 0.5f, (pos(p.centre_a)[1] + pos(p.centre_b)[1]) * 0.5f,
                         (pos(p.centre_a)[2] + pos(p.centre_b)[2]) * 0.5f, 1};
    std::memcpy(out, r, 64);
    return true;
}

// From 0 toward 10 with rate_a 4, rate_b 1, no limit and a state of 0, three steps move by 1, 2
// and 3 and end at 6 with a state of 3. Velocity also falls by at most rate_b a step, so the angle
// can pass the target and come back.
float approach_angle(float current, float target, float rate_a, float rate_b, float limit, float* state, int32_t n) {
    float v = *state;
    for (int32_t i = 0; i < n; ++i) {
        const float desired = clamp_range(target - current, -rate_a, rate_a);
        v += clamp_range(desired - v, -rate_b, rate_b);
        current += v;
        // A negative limit turns this off, and 0 puts the angle on the target. The stored velocity
        // is not changed by the clamp.
        if (limit >= 0.0f) current = clamp_range(current, target - limit, target + limit);
    }
    *state = v;
    return current;
}

namespace {
// Yaw is 0 along +Z and negative toward +X, so (1, 0, 0) gives -pi / 2. A point on the vertical
// axis has no heading and counts as 0.
float yaw_of(const float* p) {
    const float h = p[0] * p[0] + p[2] * p[2];
    if (!(h > kJointFrameEpsilon)) return -0.0f;
    const float a = std::acos(clamp_range(p[2] * rsqrt2(h), -1.0f, 1.0f));
    return p[0] >= 0.0f ? -a : a;
}
// Pitch is measured down from +Y: 0 is straight up, pi / 2 is level, and a point at the origin
// counts as level.
float pitch_of(const float* p) {
    const float l2 = vec3_dot(p, p);
    if (!(l2 > kJointFrameEpsilon)) return acos_approx1(0.0f);
    return acos_approx1(p[1] * rsqrt2(l2));
}
}  // namespace

void JointFrame::approach_point(const float f[16], const float target[4], const ApproachLimits& lim, TrackedState* state, int32_t n) {
    float v[4], w[4];
    to_local(f, state->point, v);
    to_local(f, target, w);
    const float lv = vec3_dot(v, v) > kJointFrameEpsilon ? length3(v) : 0.0f;
    const float lw = vec3_dot(w, w) > kJointFrameEpsilon ? length3(w) : 0.0f;
    // The limits are in degrees and the angles in radians; a negative limit stays negative and so
    // still means no limit.
    const float k = kPi / 180.0f;
    const float yaw = approach_angle(yaw_of(v), yaw_of(w), lim.rate_a * k, lim.rate_b * k, lim.limit * k, &state->yaw_state, n);
    const float pitch = approach_angle(pitch_of(v), pitch_of(w), lim.rate_a * k, lim.rate_b * k, lim.limit * k, &state->pitch_state, n);
    float rx[12], ry[16], m[12];
    // A level pitch of pi / 2 must give no tilt, and pitch 0 must turn +Z up to +Y.
    mat3_rotation_x(rx, pitch - kPi / 2);
    mat4_rotation_y(ry, -yaw);
    mat34_mul(ry, m, rx);  // the X rotation first
    // The difference in distance shrinks by the same factor each step: from 10 toward 4 with a
    // distance_keep of 0.5 and n = 2, s is 0.25 and d is 5.5.
    const float s = clamp_range(std::pow(1.0f - lim.distance_keep, static_cast<float>(n)), 0.0f, 1.0f);
    const float d = lw + (lv - lw) * s;
    // Row 2 is +Z carried through both rotations, which is the new direction.
    const float dir[3] = {m[8] * d, m[9] * d, m[10] * d};
    from_local(f, dir, state->point);
}

// Returns the tracked point moved inside the limits at an unchanged distance from the frame's
// origin; the state is only read. Angles here are in radians.
float* JointFrame::clamp_point(float out[4], const float f[16], const TrackedState& state, float yaw_min, float yaw_max, float pitch_min,
                               float pitch_max, float soft_low, float soft_high, float narrowing) {
    float d[4];
    to_local(f, state.point, d);
    const float l2 = vec3_dot(d, d);
    const float h = l2 > kJointFrameEpsilon ? length3(d) : 0.0f;
    float fwd[4] = {0, 0, 1, 0};
    if (h > 0.0f) {
        float r = 1.0f / h;
        // One Newton step sharpens the reciprocal of h.
        r = r * (2.0f - h * r);
        fwd[0] = d[0] * r, fwd[1] = d[1] * r, fwd[2] = d[2] * r;
    }
    float up[4] = {0, 1, 0, 0}, basis[12];
    look_basis(basis, fwd, up);
    // The right axis of the basis is level, so its x and z give the heading with the same sign as
    // yaw_of. Elevation is measured from the horizon, unlike the pitch above.
    const float yaw = std::atan2(basis[2], basis[0]);
    const float elevation = std::asin(clamp_range(basis[9], -1.0f, 1.0f));
    const float e = clamp_range(elevation, pitch_min, pitch_max);
    float s = 0.0f;
    if (e > soft_high) {
        // Narrowing grows from 0 at the soft edge to its full value at the vertical. With
        // soft_high at 60 degrees, e at 75 and narrowing 0.8, s is 0.4 and a yaw range of -90 to
        // 90 becomes -54 to 54.
        const float div = kPi / 2 - soft_high;
        s = div > 0.0f ? (e - soft_high) / div * narrowing : 0.0f;
    } else if (e < soft_low) {
        const float div = soft_low + kPi / 2;
        s = div > 0.0f ? (soft_low - e) / div * narrowing : 0.0f;
    }
    // Both ends are scaled toward yaw 0, not toward the middle of the range.
    const float y = clamp_range(clamp_range(yaw, yaw_min, yaw_max), yaw_min * (1.0f - s), yaw_max * (1.0f - s));
    float nd[4] = {-std::cos(e) * std::sin(y), std::sin(e), std::cos(e) * std::cos(y), 0.0f};
    float up2[4] = {0, 1, 0, 0};
    look_basis(basis, nd, up2);
    const float v[3] = {basis[8] * h, basis[9] * h, basis[10] * h};
    from_local(f, v, out);
    return out;
}
