#pragma once
// Matrix routines and sines of the effect runtime. Matrices are stored by rows and transform row
// vectors (p' = p x M): a 3x4 matrix holds three basis rows and a translation row, a 4x4 matrix
// its translation in row 3.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "effects/data/effect_types.h"
#include "script/binding/quat_math.h"
#include "script/binding/vector_math.h"

struct EffectMat43 {
    float m[4][3];
};
// The 4x4 matrices the effects hold (view, projection, a ring's local matrix) keep a stored
// layout: sixteen floats row by row for row vectors, as the scene camera gives them and as the
// effect shader's constant buffer takes them byte for byte. A consumer of the column-vector Mat4
// converts at its edge with to_mat4.
struct EffectMat44 {
    float m[4][4];

    static EffectMat44 identity() { return {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}}; }
};
static_assert(sizeof(EffectMat44) == 64);

inline constexpr float kEffectPi = 3.14159265358979f;
inline constexpr float kEffectTwoPi = 6.28318530717959f;

// Sine and cosine of angles already reduced into [-pi, pi], by the shared four-lane polynomial.
inline void effect_sincos_reduced(EffectFloat4 x, EffectFloat4* sine, EffectFloat4* cosine) {
    Float4 s, c;
    vec4_sincos(&s, &c, Float4(reinterpret_cast<__m128>(x)));
    *sine = reinterpret_cast<EffectFloat4>(s.m128());
    *cosine = reinterpret_cast<EffectFloat4>(c.m128());
}

// An angle reduced into [-pi, pi]: by whole turns counted in an int32, or by the remainder
// beyond them (or for not a number).
inline float effect_reduce_angle(float angle) {
    const float turns = angle / kEffectTwoPi;
    float x;
    if (std::fabs(turns) < 1e9f) {
        const int32_t k = static_cast<int32_t>(angle < 0.0f ? turns - 0.5f : turns + 0.5f);
        x = angle - static_cast<float>(k) * kEffectTwoPi;
    } else {
        x = std::remainder(angle, kEffectTwoPi);
    }
    if (x > kEffectPi) x -= kEffectTwoPi;
    if (x < -kEffectPi) x += kEffectTwoPi;
    return x;
}

// Sine and cosine after reduction into [-pi, pi]; an angle equal to 0 (either sign) gives sine
// +0 and cosine 1 without the polynomial. Inline: every instance's rotation takes three of them
// per frame.
inline void effect_sincos(float angle, float* sine, float* cosine) {
    if (angle == 0.0f) {
        *sine = 0.0f;
        *cosine = 1.0f;
        return;
    }
    EffectFloat4 s, c;
    effect_sincos_reduced(EffectFloat4{effect_reduce_angle(angle), 0.0f, 0.0f, 0.0f}, &s, &c);
    *sine = s[0];
    *cosine = c[0];
}

// Four angles at once, each lane through the same operations as effect_sincos (so the same bits).
// A lane beyond the turns an int32 counts, or not a number, sends all four one by one.
inline void effect_sincos4(EffectFloat4 a, EffectFloat4* sines, EffectFloat4* cosines) {
    const EffectFloat4 turns = a / kEffectTwoPi;
    EffectInt4 turn_bits;
    std::memcpy(&turn_bits, &turns, sizeof turn_bits);
    const EffectInt4 magnitude_bits = turn_bits & 0x7FFFFFFF;
    EffectFloat4 magnitude;
    std::memcpy(&magnitude, &magnitude_bits, sizeof magnitude);
    const EffectInt4 in_range = magnitude < 1e9f;
    if ((in_range[0] & in_range[1] & in_range[2] & in_range[3]) == 0) {
        for (int i = 0; i < 4; ++i) {
            float s, c;
            effect_sincos(a[i], &s, &c);
            (*sines)[i] = s;
            (*cosines)[i] = c;
        }
        return;
    }
    const EffectInt4 k = __builtin_convertvector(effect_select4(a < 0.0f, turns - 0.5f, turns + 0.5f), EffectInt4);
    EffectFloat4 x = a - __builtin_convertvector(k, EffectFloat4) * kEffectTwoPi;
    x = effect_select4(x > kEffectPi, x - kEffectTwoPi, x);
    x = effect_select4(x < -kEffectPi, x + kEffectTwoPi, x);
    EffectFloat4 sine, cosine;
    effect_sincos_reduced(x, &sine, &cosine);
    const EffectInt4 at_zero = a == 0.0f;
    const EffectFloat4 zero = {0.0f, 0.0f, 0.0f, 0.0f}, one = {1.0f, 1.0f, 1.0f, 1.0f};
    *sines = effect_select4(at_zero, zero, sine);
    *cosines = effect_select4(at_zero, one, cosine);
}
// Rotation about a unit axis; zero translation.
void effect_mat43_axis_angle(EffectMat43* out, const EffectVec3& axis, float angle);
// Scale = the basis rows' lengths, rotation = the rows divided by them, translation = row 3.
void effect_mat43_decompose(const EffectMat43& m, EffectVec3* scale, EffectMat43* rotation, EffectVec3* translation);
// The basis rows normalised, translation zero.
void effect_mat43_rotation_only(EffectMat43* out, const EffectMat43& m);
// a x b; out may be a or b.
void effect_mat43_mul(EffectMat43* out, const EffectMat43& a, const EffectMat43& b);
// Right-handed view matrix looking from eye at target.
void effect_mat44_look_at(EffectMat44* out, const EffectVec3& eye, const EffectVec3& target, const EffectVec3& up);
// a x b; out may be a or b.
void effect_mat44_mul(EffectMat44* out, const EffectMat44& a, const EffectMat44& b);
// The inverse, or a copy of m when m is singular.
void effect_mat44_inverse(EffectMat44* out, const EffectMat44& m);

// Row-vector rotations about one axis and the z-then-x-then-y product.
void effect_mat43_identity(EffectMat43* out);
void effect_mat43_rotation_x(EffectMat43* out, float a);
void effect_mat43_rotation_y(EffectMat43* out, float a);
void effect_mat43_rotation_z(EffectMat43* out, float a);
void effect_mat43_rotation_zxy(EffectMat43* out, const EffectVec3& angles);
void effect_mat43_translation(EffectMat43* out, float x, float y, float z);
// The z, x and y angles in lanes 0, 1 and 2, the order effect_rotation_zxy_columns reads their
// sines and cosines in.
inline EffectFloat4 effect_zxy_angle_lanes(const EffectVec3& angles) {
    return EffectFloat4{angles.z, angles.x, angles.y, 0.0f};
}
// The columns of Rz x Rx x Ry (lane r of a column holds row r) from the sines and cosines of the
// z, x and y angles in lanes 0, 1 and 2, each lane times the factor of its row in `scale`: the
// rotation of an instance and its scale in one pass over four lanes.
void effect_rotation_zxy_columns(EffectFloat4 s, EffectFloat4 c, EffectFloat4 scale, EffectFloat4 columns[3]);
// The three columns written into the basis rows; the translation row is left as it is.
void effect_mat43_from_columns(EffectMat43* out, const EffectFloat4 columns[3]);
// v scaled by the reciprocal of its length (two Newton steps); a zero vector stays zero.
inline EffectVec3 effect_vec3_fast_normalise(const EffectVec3& v) {
    return effect_vec3_scale(v, rsqrt_newton(effect_vec3_dot(v, v), 2));
}
