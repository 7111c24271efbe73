#pragma once
// Planar and spatial rigid transforms shared by the entity components, the animation, the render
// and the geometry code.
#include <cmath>
#include <cstdint>

#include "script/binding/vector_math.h"

// The rigid transform of the ground plane: (px, py) maps to (cos px + sin py + x, cos py - sin px + y).
struct Transform2D {
    float x, y, sin, cos;

    static Transform2D identity() { return {0.0f, 0.0f, 0.0f, 1.0f}; }
    void apply(float out[2], const float p[2]) const {
        const float px = p[0], py = p[1];
        out[0] = cos * px + sin * py + x;
        out[1] = cos * py - sin * px + y;
    }
    static void inverse(Transform2D& out, const Transform2D& t) {
        const Transform2D r{t.y * t.sin - t.x * t.cos, -t.x * t.sin - t.y * t.cos, -t.sin, t.cos};
        out = r;
    }
    // The transform that applies b, then a.
    static void compose(Transform2D& out, const Transform2D& a, const Transform2D& b) {
        float p[2];
        const float bp[2] = {b.x, b.y};
        a.apply(p, bp);
        const Transform2D r{p[0], p[1], b.sin * a.cos + a.sin * b.cos, a.cos * b.cos - b.sin * a.sin};
        out = r;
    }
};
static_assert(sizeof(Transform2D) == 16 && alignof(Transform2D) == 4);

// A rotation quaternion (x, y, z, w), a translation and a per-axis scale, each four floats:
// p maps to translation + scale x rotate(rotation, p), component by component.
struct alignas(16) QuatTransform {
    float rotation[4];
    float translation[4];
    float scale[4];

    static QuatTransform identity() { return {{0, 0, 0, 1}, {0, 0, 0, 0}, {1, 1, 1, 1}}; }
    // The identity written in place, returning out.
    static QuatTransform* set_identity(QuatTransform* out) {
        *out = identity();
        return out;
    }
    // The same scale on every axis (all four words).
    void set_uniform_scale(float s) { scale[0] = scale[1] = scale[2] = scale[3] = s; }

    static void rotate(float out[3], const float q[4], const float v[3]) {
        // v + 2 w (u x v) + 2 u x (u x v), u the vector part
        const float ux = q[0], uy = q[1], uz = q[2], w = q[3];
        const float cx = uy * v[2] - uz * v[1], cy = uz * v[0] - ux * v[2], cz = ux * v[1] - uy * v[0];
        const float ccx = uy * cz - uz * cy, ccy = uz * cx - ux * cz, ccz = ux * cy - uy * cx;
        out[0] = v[0] + 2.0f * (w * cx + ccx);
        out[1] = v[1] + 2.0f * (w * cy + ccy);
        out[2] = v[2] + 2.0f * (w * cz + ccz);
    }
    void apply(float out[3], const float p[3]) const {
        float r[3];
        rotate(r, rotation, p);
        for (int k = 0; k < 3; ++k) out[k] = r[k] * scale[k] + translation[k];
    }
    // The conjugate rotation, the negated translation rotated back and divided by the scale, and
    // the reciprocal scale per axis (a zero axis stays 0), so that applying the inverse undoes a
    // transform of uniform scale.
    static void inverse(QuatTransform& out, const QuatTransform& t) {
        QuatTransform r = t;
        r.rotation[0] = -t.rotation[0];
        r.rotation[1] = -t.rotation[1];
        r.rotation[2] = -t.rotation[2];
        for (int k = 0; k < 4; ++k) r.scale[k] = t.scale[k] != 0.0f ? 1.0f / t.scale[k] : 0.0f;
        const float neg[3] = {-t.translation[0], -t.translation[1], -t.translation[2]};
        float back[3];
        rotate(back, r.rotation, neg);
        for (int k = 0; k < 3; ++k) r.translation[k] = back[k] * r.scale[k];
        r.translation[3] = 0.0f;
        out = r;
    }
    // a x b: b applied in a's frame. rotation qa qb, translation ta + sa rotate(qa, tb), scale
    // sa sb, per component.
    static QuatTransform compose(const QuatTransform& a, const QuatTransform& b) {
        QuatTransform r = identity();
        quat_mul(r.rotation, a.rotation, b.rotation);
        float t[3];
        rotate(t, a.rotation, b.translation);
        for (int k = 0; k < 3; ++k) r.translation[k] = a.translation[k] + a.scale[k] * t[k];
        for (int k = 0; k < 4; ++k) r.scale[k] = a.scale[k] * b.scale[k];
        return r;
    }
    // Squared lengths at or below it count as a zero-length row.
    static constexpr float kRowLengthEpsilon = 1.0e-20f;
    // The transform of a row-major matrix used with row vectors: translation = row 3 (all four
    // words); scale = the lengths of rows 0, 1, 2 and row 1's again (0 for a row of squared length
    // at or below kRowLengthEpsilon); rotation = the quaternion of the rows divided by their
    // lengths. A zero-length row keeps its unit axis, so the rotation stays defined.
    static QuatTransform from_matrix(const float* m) {
        QuatTransform r = identity();
        for (int k = 0; k < 4; ++k) r.translation[k] = m[12 + k];
        float unit[16] = {};  // rows 0 to 2 made unit length; the rest is not read
        float len[3];
        for (int i = 0; i < 3; ++i) {
            const float* row = m + 4 * i;
            const float sq = row[0] * row[0] + row[1] * row[1] + row[2] * row[2];
            len[i] = sq > kRowLengthEpsilon ? sq * rsqrt_newton(sq, 2) : 0.0f;
            const float inv = len[i] > 0.0f ? reciprocal_refined(len[i], 2) : 0.0f;
            for (int k = 0; k < 3; ++k) unit[4 * i + k] = len[i] > 0.0f ? row[k] * inv : (i == k ? 1.0f : 0.0f);
        }
        r.scale[0] = len[0], r.scale[1] = len[1], r.scale[2] = len[2], r.scale[3] = len[1];
        quat_from_matrix(r.rotation, unit);
        return r;
    }
    // Rotation slerped from a's to b's along the shortest arc; translation and the four words of
    // the scale linearly, all by t. out may be a or b. Inline, so every layer can use it without
    // linking it.
    static QuatTransform* interpolate(QuatTransform* out, float t, const QuatTransform& a, const QuatTransform& b) {
        QuatTransform r;
        quat_slerp(r.rotation, a.rotation, b.rotation, t);
        for (int k = 0; k < 4; ++k) r.translation[k] = a.translation[k] + (b.translation[k] - a.translation[k]) * t;
        for (int k = 0; k < 4; ++k) r.scale[k] = a.scale[k] + (b.scale[k] - a.scale[k]) * t;
        *out = r;
        return out;
    }
};
static_assert(sizeof(QuatTransform) == 48);
