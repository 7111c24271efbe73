#include "effects/runtime/effect_matrix.h"

#include <cmath>
#include <cstring>

namespace {

// Determinants this close to zero count as singular.
constexpr float kSingularBand = 1e-12f;

float refined_rsqrt(float v) {
    if (v <= 0.0f) return 0.0f;
    const float y = 1.0f / std::sqrt(v);
    return y * (1.5f - 0.5f * v * y * y);
}

EffectFloat3 normalised(const EffectFloat3& v) {
    const float r = refined_rsqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return {v.x * r, v.y * r, v.z * r};
}

EffectFloat3 cross(const EffectFloat3& a, const EffectFloat3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

float dot(const EffectFloat3& a, const EffectFloat3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

}  // namespace

void effect_mat43_axis_angle(EffectMat43* out, const EffectFloat3& axis, float angle) {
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

void effect_mat43_decompose(const EffectMat43& m, EffectFloat3* scale, EffectMat43* rotation, EffectFloat3* translation) {
    float lengths[3];
    EffectMat43 r{};
    for (int i = 0; i < 3; ++i) {
        lengths[i] = std::sqrt(m.m[i][0] * m.m[i][0] + m.m[i][1] * m.m[i][1] + m.m[i][2] * m.m[i][2]);
        const float inv = lengths[i] > 0.0f ? 1.0f / lengths[i] : 0.0f;
        for (int j = 0; j < 3; ++j) r.m[i][j] = m.m[i][j] * inv;
    }
    *translation = {m.m[3][0], m.m[3][1], m.m[3][2]};
    *scale = {lengths[0], lengths[1], lengths[2]};
    *rotation = r;
}

void effect_mat43_rotation_only(EffectMat43* out, const EffectMat43& m) {
    EffectFloat3 scale, translation;
    effect_mat43_decompose(m, &scale, out, &translation);
}

void effect_mat43_mul(EffectMat43* out, const EffectMat43& a_in, const EffectMat43& b_in) {
    const EffectMat43 a = a_in;
    const EffectMat43 b = b_in;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j) {
            float v = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j];
            if (i == 3) v += b.m[3][j];
            out->m[i][j] = v;
        }
}

void effect_mat44_look_at(EffectMat44* out, const EffectFloat3& eye, const EffectFloat3& target, const EffectFloat3& up) {
    const EffectFloat3 z = normalised({eye.x - target.x, eye.y - target.y, eye.z - target.z});
    const EffectFloat3 x = normalised(cross(up, z));
    const EffectFloat3 y = normalised(cross(z, x));
    const float rows[4][4] = {{x.x, y.x, z.x, 0.0f},
                              {x.y, y.y, z.y, 0.0f},
                              {x.z, y.z, z.z, 0.0f},
                              {-dot(x, eye), -dot(y, eye), -dot(z, eye), 1.0f}};
    std::memcpy(out->m, rows, sizeof rows);
}

void effect_mat44_mul(EffectMat44* out, const EffectMat44& a_in, const EffectMat44& b_in) {
    const EffectMat44 a = a_in;
    const EffectMat44 b = b_in;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float v = 0.0f;
            for (int k = 0; k < 4; ++k) v += a.m[i][k] * b.m[k][j];
            out->m[i][j] = v;
        }
}

void effect_mat44_inverse(EffectMat44* out, const EffectMat44& in) {
    const float* m = &in.m[0][0];
    float inv[16];
    inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
             m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
    inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] -
             m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
    inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
             m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
    inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] -
              m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
    inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] -
             m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
    inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
             m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
    inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
             m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
    inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
              m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
    inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
             m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
    inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
             m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
    inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
              m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
    inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
              m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
    inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
             m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
    inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
             m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
    inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
              m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
    inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] +
              m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
    const float det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
    if (std::fabs(det) <= kSingularBand) {
        if (out != &in) *out = in;
        return;
    }
    const float r = 1.0f / det;
    for (int i = 0; i < 16; ++i) (&out->m[0][0])[i] = inv[i] * r;
}
