#pragma once
// Scalar matrix routines of the effect runtime. Matrices are stored by rows and transform row
// vectors (p' = p x M): a 3x4 matrix holds three basis rows and a translation row, a 4x4 matrix
// its translation in row 3.
#include <cstdint>

struct EffectMat43 {
    float m[4][3];
};
struct EffectMat44 {
    float m[4][4];
};
struct EffectFloat3 {
    float x, y, z;
};

// Sine and cosine by polynomials after reduction into [-pi, pi].
void effect_sincos(float angle, float* sine, float* cosine);
// Rotation about a unit axis; zero translation.
void effect_mat43_axis_angle(EffectMat43* out, const EffectFloat3& axis, float angle);
// Scale = the basis rows' lengths, rotation = the rows divided by them, translation = row 3.
void effect_mat43_decompose(const EffectMat43& m, EffectFloat3* scale, EffectMat43* rotation, EffectFloat3* translation);
// The basis rows normalised, translation zero.
void effect_mat43_rotation_only(EffectMat43* out, const EffectMat43& m);
// a x b; out may be a or b.
void effect_mat43_mul(EffectMat43* out, const EffectMat43& a, const EffectMat43& b);
// Right-handed view matrix looking from eye at target.
void effect_mat44_look_at(EffectMat44* out, const EffectFloat3& eye, const EffectFloat3& target, const EffectFloat3& up);
// a x b; out may be a or b.
void effect_mat44_mul(EffectMat44* out, const EffectMat44& a, const EffectMat44& b);
// The inverse, or a copy of m when m is singular.
void effect_mat44_inverse(EffectMat44* out, const EffectMat44& m);
