/*
 * Builds, multiplies, splits and inverts the 4x3 and 4x4 matrices that place effects. Vectors are
 * rows multiplied from the left, so rows 0 to 2 hold the images of the axes, row 3 holds the
 * translation, and in a product the left matrix acts first. A 4x3 matrix leaves out its fourth
 * column, which the product takes as 0, 0, 0, 1. The functions keep no state, and the single-axis
 * builders start from the identity and overwrite four cells.
 */
#include "effects/runtime/effect_matrix.h"

#include <cmath>
#include <cstring>

#include "script/binding/vector_math.h"

namespace {

// Determinants this close to zero count as singular.
constexpr float kSingularBand = 1e-12f;

// One Newton step after the hardware square root; a zero vector stays zero.
EffectVec3 normalised(const EffectVec3& v) { return effect_vec3_scale(v, rsqrt_newton(effect_vec3_dot(v, v), 1)); }

}  // namespace

// The axis must have unit length, since it is not normalised here and another length would distort
// the result. A quarter turn about z gives row 0 = (0, 1, 0), so x goes to y as in the z builder.
void effect_mat43_axis_angle(EffectMat43* out, const EffectVec3& axis, float angle) {
    float s, c;
    effect_sincos(angle, &s, &c);
    const float t = 1.0f - c;
    const float x = axis.x, y = axis.y, z = axis.z;
    const float rows[4][3] = {{x * x * t + c, x * y * t + s * z, z * x * t - s * y},
                              {x * y * t - s * z, y * y * t + c, z * y * t + s * x},
                              {z * x * t + s * y, z * y * t - s * x, z * z * t + c},
                              {0.0f, 0.0f, 0.0f}};
    std::memcpy(out->m, rows, sizeof rows);
}

// Scale is the length of each row and is never negative, so a mirroring stays in the rotation
// part.
void effect_mat43_decompose(const EffectMat43& m, EffectVec3* scale, EffectMat43* rotation, EffectVec3* translation) {
    float lengths[3];
    EffectMat43 r{};
    for (int i = 0; i < 3; ++i) {
        lengths[i] = std::sqrt(m.m[i][0] * m.m[i][0] + m.m[i][1] * m.m[i][1] + m.m[i][2] * m.m[i][2]);
        // A row of zero length stays zero instead of dividing by zero.
        const float inv = lengths[i] > 0.0f ? 1.0f / lengths[i] : 0.0f;
        for (int j = 0; j < 3; ++j) r.m[i][j] = m.m[i][j] * inv;
    }
    *translation = {m.m[3][0], m.m[3][1], m.m[3][2]};
    *scale = {lengths[0], lengths[1], lengths[2]};
    *rotation = r;
}

void effect_mat43_rotation_only(EffectMat43* out, const EffectMat43& m) {
    EffectVec3 scale, translation;
    effect_mat43_decompose(m, &scale, out, &translation);
}

// The inputs are copied first so that out may be either of them.
void effect_mat43_mul(EffectMat43* out, const EffectMat43& a_in, const EffectMat43& b_in) {
    const EffectMat43 a = a_in;
    const EffectMat43 b = b_in;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j) {
            float v = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j];
            // Only the translation row picks up b's translation: a moving by (1, 0, 0), then b
            // doubling and moving by (5, 0, 0), gives 1 * 2 + 5 = 7 in x.
            if (i == 3) v += b.m[3][j];
            out->m[i][j] = v;
        }
}

// The z axis points from target to eye, so the view looks down negative z: eye (0, 0, 5), target
// at the origin and up (0, 1, 0) put the origin at z = -5. If up is parallel to the line of sight,
// the cross product is zero and x and y collapse to zero.
void effect_mat44_look_at(EffectMat44* out, const EffectVec3& eye, const EffectVec3& target, const EffectVec3& up) {
    const EffectVec3 z = normalised(effect_vec3_sub(eye, target));
    const EffectVec3 x = normalised(effect_vec3_cross(up, z));
    const EffectVec3 y = normalised(effect_vec3_cross(z, x));
    const float rows[4][4] = {{x.x, y.x, z.x, 0.0f},
                              {x.y, y.y, z.y, 0.0f},
                              {x.z, y.z, z.z, 0.0f},
                              {-effect_vec3_dot(x, eye), -effect_vec3_dot(y, eye), -effect_vec3_dot(z, eye), 1.0f}};
    std::memcpy(out->m, rows, sizeof rows);
}

// The shared row-vector product; it reads both inputs before writing, so out may be a or b.
void effect_mat44_mul(EffectMat44* out, const EffectMat44& a, const EffectMat44& b) {
    mat4_product(&out->m[0][0], &a.m[0][0], &b.m[0][0]);
}

// The shared four-wide inverse; a matrix inside the singular band is copied unchanged.
void effect_mat44_inverse(EffectMat44* out, const EffectMat44& in) {
    // The caller gets no sign that the inverse failed; the address test skips copying a matrix
    // onto itself.
    if (!mat4_inverse_within(&out->m[0][0], &in.m[0][0], kSingularBand) && out != &in) *out = in;
}

// ---- Matrices of the instances ----

void effect_mat43_identity(EffectMat43* out) {
    std::memset(out, 0, sizeof *out);
    out->m[0][0] = out->m[1][1] = out->m[2][2] = 1.0f;
}

void effect_mat43_translation(EffectMat43* out, float x, float y, float z) {
    effect_mat43_identity(out);
    out->m[3][0] = x;
    out->m[3][1] = y;
    out->m[3][2] = z;
}

void effect_mat43_rotation_x(EffectMat43* out, float a) {
    float s, c;
    effect_sincos(a, &s, &c);
    effect_mat43_identity(out);
    out->m[1][1] = c, out->m[1][2] = s;
    out->m[2][1] = -s, out->m[2][2] = c;
}

void effect_mat43_rotation_y(EffectMat43* out, float a) {
    float s, c;
    effect_sincos(a, &s, &c);
    effect_mat43_identity(out);
    // The minus sign sits in row 0 here, unlike the x and z builders, so that a positive quarter
    // turn takes z to x.
    out->m[0][0] = c, out->m[0][2] = -s;
    out->m[2][0] = s, out->m[2][2] = c;
}

void effect_mat43_rotation_z(EffectMat43* out, float a) {
    float s, c;
    effect_sincos(a, &s, &c);
    effect_mat43_identity(out);
    out->m[0][0] = c, out->m[0][1] = s;
    out->m[1][0] = -s, out->m[1][1] = c;
}

// Turns about z, then x, then y, with the sines and cosines in lanes 0, 1 and 2 in that order.
// Each result is a matrix column whose lane r belongs to row r, so scale multiplies whole rows and
// acts before the rotation: a quarter turn about z with scale (2, 3, 4) gives row 0 = (0, 2, 0).
void effect_rotation_zxy_columns(EffectFloat4 s, EffectFloat4 c, EffectFloat4 scale, EffectFloat4 columns[3]) {
    const float sz = s[0], cz = c[0], sx = s[1], cx = c[1], sy = s[2], cy = c[2];
    // The rows of Rz x Rx are {cz, sz cx, sz sx}, {-sz, cz cx, cz sx}, {0, -sx, cx}; a0, a1 and
    // a2 are its columns, and Ry mixes the first and the last.
    const EffectFloat4 a0 = {cz, -sz, 0.0f, 0.0f};
    const EffectFloat4 a1 = {sz * cx, cz * cx, -sx, 0.0f};
    const EffectFloat4 a2 = {sz * sx, cz * sx, cx, 0.0f};
    columns[0] = (a0 * cy + a2 * sy) * scale;
    columns[1] = a1 * scale;
    columns[2] = (-a0 * sy + a2 * cy) * scale;
}

// Transposes the columns into rows 0 to 2 and ignores lane 3. Row 3 is left as it was, so the
// caller must set the translation.
void effect_mat43_from_columns(EffectMat43* out, const EffectFloat4 columns[3]) {
    for (int r = 0; r < 3; ++r) {
        out->m[r][0] = columns[0][r];
        out->m[r][1] = columns[1][r];
        out->m[r][2] = columns[2][r];
    }
}

void effect_mat43_rotation_zxy(EffectMat43* out, const EffectVec3& angles) {
    EffectFloat4 s, c, columns[3];
    effect_sincos4(effect_zxy_angle_lanes(angles), &s, &c);
    effect_rotation_zxy_columns(s, c, EffectFloat4{1.0f, 1.0f, 1.0f, 1.0f}, columns);
    effect_mat43_from_columns(out, columns);
    // The column copy does not write this row, and out may come in uninitialised.
    out->m[3][0] = out->m[3][1] = out->m[3][2] = 0.0f;
}
