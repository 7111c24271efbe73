// The four-wide sine and cosine, quaternion interpolation and products.
#include "script/binding/quat_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "script/binding/transforms.h"
#include "script/binding/vector_math.h"

namespace {

TEST(QuatMath, SinCosAgainstTheLibrary) {
    // A quarter turn rounded to float, so the exact sine and cosine of these lanes are not quite 0
    // or 1 and need a tolerance.
    const float h = 1.5707963f;
    Float4 s, c;
    vec4_sincos(&s, &c, Float4::set(0.0f, h, 2 * h, -h));
    const float want_s[4] = {0, 1, 0, -1}, want_c[4] = {1, 0, -1, 0};
    for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(s.lane(k), want_s[k], 2e-6f) << k;
        EXPECT_NEAR(c.lane(k), want_c[k], 2e-6f) << k;
    }
    // The fixed seed gives the same inputs on every run, so a failure can be repeated.
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> u(-100.0f, 100.0f);
    for (int i = 0; i < 1000; ++i) {
        // The lanes differ in scale, up to 100, 1, 1000 and 100 in size, so small and large angles
        // share one call.
        const float x[4] = {u(rng), u(rng) * 0.01f, u(rng) * 10.0f, u(rng)};
        vec4_sincos(&s, &c, Float4::load(x));
        for (int k = 0; k < 4; ++k) {
            // The reference takes the sine of the exact float input in double precision. The
            // allowed error grows with the angle, from 3e-6 near 0 to 3.3e-5 at 1000, because
            // reducing a large angle to one turn loses accuracy.
            EXPECT_NEAR(s.lane(k), std::sin(static_cast<double>(x[k])), 3e-6 * (1 + std::fabs(x[k]) / 100)) << x[k];
            EXPECT_NEAR(c.lane(k), std::cos(static_cast<double>(x[k])), 3e-6 * (1 + std::fabs(x[k]) / 100)) << x[k];
        }
    }
}

TEST(QuatMath, SinCosSignedZeroAndNonFinite) {
    Float4 s, c;
    vec4_sincos(&s, &c, Float4::set(-0.0f, INFINITY, -INFINITY, NAN));
    EXPECT_EQ(s.lane(0), 0.0f);
    // -0.0f compares equal to 0.0f, so the sign needs its own check.
    EXPECT_TRUE(std::signbit(s.lane(0)));
    EXPECT_EQ(c.lane(0), 1.0f);
    // Infinity has no sine or cosine, so these lanes must be NaN, while lane 0 above shows that
    // they do not disturb a neighbour.
    for (int k = 1; k < 4; ++k) {
        EXPECT_TRUE(std::isnan(s.lane(k))) << k;
        EXPECT_TRUE(std::isnan(c.lane(k))) << k;
    }
}

TEST(QuatMath, SlerpEndsHemisphereAndMidpoint) {
    // q1 is a rotation by 90 degrees about y, so its lanes hold the sine and cosine of the half
    // angle, 45 degrees. The midpoint is therefore a 45 degree rotation with the half angle 22.5.
    const float q0[4] = {0, 0, 0, 1}, q1[4] = {0, 0.7071068f, 0, 0.7071068f};
    const float neg[4] = {-0.0f, -0.7071068f, -0.0f, -0.7071068f};
    const auto slerp = [](float* out, float t, const float* a, const float* b) {
        simd_slerp(Float4::load(a), Float4::load(b), t, kAnimSlerpThreshold).store(out);
    };
    float out[4];
    slerp(out, 0.0f, q0, q1);
    EXPECT_NEAR(out[3], 1.0f, 1e-6f);
    slerp(out, 1.0f, q0, q1);
    EXPECT_NEAR(out[1], 0.7071068f, 1e-6f);
    slerp(out, 0.5f, q0, q1);
    EXPECT_NEAR(out[1], std::sin(0.3926991), 1e-5);  // 22.5 degrees about y
    EXPECT_NEAR(out[3], std::cos(0.3926991), 1e-5);
    // q and -q: stays at -q (the first operand flipped), not through the far hemisphere.
    slerp(out, 0.5f, q1, neg);
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(out[k], neg[k], 1e-6f);
    // t = 0 with a negative dot returns -q0.
    const float far[4] = {0, -0.7071068f, 0, -0.7071068f};
    slerp(out, 0.0f, q0, far);
    EXPECT_NEAR(out[3], -1.0f, 1e-6f);
}

// Double-precision slerp by the same rules (shorter arc, linear weights at the threshold).
void ref_slerp(const float* a, const float* b, double t, double* out) {
    // Accumulates in double so that the reference's own rounding stays far below the tolerances of
    // the tests that use it.
    double d = 0;
    for (int k = 0; k < 4; ++k) d += double(a[k]) * b[k];
    // A negative dot means that the operands lie in opposite hemispheres; flipping a then gives
    // the shorter arc. A dot of exactly 0 keeps a as it is.
    const double s = d < 0 ? -1.0 : 1.0, x = std::fabs(d);
    double w0 = 1 - t, w1 = t;
    // For nearly equal operands th goes to 0 and the quotients to 0 / 0, so from the threshold
    // upwards the linear weights 1 - t and t stay in place.
    if (x < kAnimSlerpThreshold) {
        const double th = std::acos(x);
        w0 = std::sin((1 - t) * th) / std::sin(th), w1 = std::sin(t * th) / std::sin(th);
    }
    // The flip is applied to a, so the result ends on b's side. It is not normalised, and callers
    // that need unit length must scale it themselves.
    for (int k = 0; k < 4; ++k) out[k] = w0 * s * a[k] + w1 * b[k];
}

TEST(QuatMath, PairedSlerpFollowsTheSingleRulesPerPair) {
    const float r = 0.7071068f;
    const float id[4] = {0, 0, 0, 1}, y90[4] = {0, r, 0, r}, ny90[4] = {-0.0f, -r, -0.0f, -r};
    const float x30[4] = {0.2588190f, 0, 0, 0.9659258f}, close[4] = {0.02f, 0, 0, 0.9998f};
    // Already of unit length, as 4 * 0.25 = 1. Its dot with x30 is 0.129 - 0.483 = -0.354, which
    // exercises the sign flip together with the trigonometric weights.
    const float tilt[4] = {0.5f, -0.5f, 0.5f, -0.5f};
    struct Pair {
        const float *a0, *a1, *b0, *b1;
    };
    // Each trigonometric pair beside a linear one (dot above the threshold) and beside a
    // negative dot, both ways round, so a lane taken from the wrong pair shows.
    const Pair pairs[] = {{id, y90, id, close}, {id, close, id, y90}, {y90, ny90, x30, tilt},
                          {x30, tilt, id, y90},  {tilt, x30, y90, id}, {close, id, ny90, x30}};
    for (const Pair& p : pairs) {
        for (float t : {0.0f, 0.3f, 0.75f, 1.0f}) {
            Float4 a, b;
            // Both interpolations share one t but must choose their sign and weights separately;
            // the reference therefore runs once for each pair.
            simd_slerp2(&a, &b, Float4::load(p.a0), Float4::load(p.a1), Float4::load(p.b0), Float4::load(p.b1), t);
            double wa[4], wb[4];
            ref_slerp(p.a0, p.a1, t, wa);
            ref_slerp(p.b0, p.b1, t, wb);
            for (int k = 0; k < 4; ++k) {
                EXPECT_NEAR(a.lane(k), wa[k], 2e-6) << "first, t " << t << " lane " << k;
                EXPECT_NEAR(b.lane(k), wb[k], 2e-6) << "second, t " << t << " lane " << k;
            }
        }
    }
}

TEST(QuatMath, ArraySlerpKeepsTheFirstSideAndNormalises) {
    const float r = 0.7071068f;
    const float id[4] = {0, 0, 0, 1}, y90[4] = {0, r, 0, r}, ny90[4] = {-0.0f, -r, -0.0f, -r};
    const float x30[4] = {0.2588190f, 0, 0, 0.9659258f}, close[4] = {0.02f, 0, 0, 0.9998f};
    // Not of unit length: the result is normalised all the same.
    const float long_tilt[4] = {1.0f, -1.0f, 1.0f, -1.0f};
    struct Case {
        const float *a, *b;
    };
    const Case cases[] = {{id, y90}, {y90, ny90}, {x30, long_tilt}, {id, close}, {ny90, x30}, {long_tilt, id}};
    for (const Case& c : cases) {
        for (float t : {0.0f, 0.25f, 0.5f, 1.0f}) {
            float out[4];
            quat_slerp(out, c.a, c.b, t);
            // The reference turns a to b's side; the array form stays on a's side.
            double want[4], dot = 0, len = 0;
            ref_slerp(c.a, c.b, t, want);
            for (int k = 0; k < 4; ++k) dot += double(c.a[k]) * c.b[k];
            for (int k = 0; k < 4; ++k) len += want[k] * want[k];
            // The reference lies on b's side when the dot is negative, so -1 brings it back to a's
            // side, and dividing by the root of len makes it a unit quaternion. For x30 and
            // long_tilt the dot is -0.707, so the sign is turned.
            const double scale = (dot < 0 ? -1.0 : 1.0) / std::sqrt(len);
            for (int k = 0; k < 4; ++k) EXPECT_NEAR(out[k], want[k] * scale, 2e-6) << "t " << t << " lane " << k;
        }
    }
    // q to -q: q itself at every weight, not -q.
    float out[4];
    // With a dot of -1 the second operand is the one turned over, unlike in simd_slerp, where the
    // first is flipped and the result would be ny90.
    quat_slerp(out, y90, ny90, 0.5f);
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(out[k], y90[k], 1e-6f) << k;
}

TEST(QuatMath, ProductConjugateAndRows) {
    const float id[4] = {0, 0, 0, 1}, q[4] = {0.1f, -0.5f, 0.3f, 0.8062258f};
    float out[4];
    quat_mul_into(out, id, q);
    for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(out[k], q[k]);
    // i j = k with the left operand first.
    const float i[4] = {1, 0, 0, 0}, j[4] = {0, 1, 0, 0};
    // Quaternion products do not commute: swapping i and j turns k into -k, so the two calls
    // together pin down the operand order.
    quat_mul_into(out, i, j);
    EXPECT_FLOAT_EQ(out[2], 1.0f);
    quat_mul_into(out, j, i);
    EXPECT_FLOAT_EQ(out[2], -1.0f);
    float c[4];
    quat_conjugate(c, q);
    // q has unit length, so its conjugate is its inverse and the product is the identity, (0, 0,
    // 0, 1).
    quat_mul_into(out, q, c);
    EXPECT_NEAR(out[3], 1.0f, 1e-6f);
    EXPECT_NEAR(out[0], 0.0f, 1e-6f);
    // 90 degrees about z: row 0 (the x axis) becomes +y.
    const float z90[4] = {0, 0, 0.7071068f, 0.7071068f};
    float rows[12];
    mat3_rows_from_quat(rows, z90);
    EXPECT_NEAR(rows[0], 0.0f, 1e-6f);
    EXPECT_NEAR(rows[1], 1.0f, 1e-6f);
    EXPECT_NEAR(rows[4], -1.0f, 1e-6f);
    // The fourth lanes: 4 w^2, 1 - 4 w^2 and 0 (w^2 = 1/2 here).
    EXPECT_NEAR(rows[3], 2.0f, 1e-6f);
    EXPECT_NEAR(rows[7], -1.0f, 1e-6f);
    EXPECT_EQ(rows[11], 0.0f);
    // The w of 5 must not leak into the result; the x axis turns into +y and lane 3 comes out as
    // 0.
    const Float4 r = simd_quat_rotate(Float4::load(z90), Float4::set(1, 0, 0, 5));
    EXPECT_NEAR(r.lane(1), 1.0f, 1e-6f);
    EXPECT_EQ(r.lane(3), 0.0f);
}

}  // namespace

TEST(QuatMath, RowLaneAndCopyHelpers) {
    const float m[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    const float v[4] = {-1.5f, 2.0f, 3.0f, -4.0f};
    // The helpers share one signature, so a function pointer, an input and the four expected lanes
    // describe each case fully.
    struct Case {
        const char* name;
        float* (*run)(float*, const float*);
        const float* input;
        float expected[4];
    };
    const Case cases[] = {
        {"row1", mat4_get_row1, m, {5, 6, 7, 8}},
        {"row2", mat4_get_row2, m, {9, 10, 11, 12}},
        {"translation", mat4_get_translation, m, {13, 14, 15, 16}},
        {"splat_x", vec4_splat_x, v, {-1.5f, -1.5f, -1.5f, -1.5f}},
        {"splat_y", vec4_splat_y, v, {2, 2, 2, 2}},
        {"splat_z", vec4_splat_z, v, {3, 3, 3, 3}},
        {"splat_w", vec4_splat_w, v, {-4, -4, -4, -4}},
        {"copy", vec4_copy, m, {1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        // No case expects 99, so a lane that the helper leaves unwritten shows up. The helper must
        // also return its output pointer.
        float out[4] = {99, 99, 99, 99};
        EXPECT_EQ(c.run(out, c.input), out) << c.name;
        for (int k = 0; k < 4; ++k) EXPECT_EQ(out[k], c.expected[k]) << c.name << " lane " << k;
    }
    float out[4] = {9, 9, 9, 9};
    EXPECT_EQ(vec3_set(out, 1, 2, 3), out);
    // The fourth lane held 9 before the call, so this shows that vec3_set clears it.
    EXPECT_EQ(out[3], 0.0f);
    EXPECT_EQ(out[2], 3.0f);
    // The first lane alone is the factor; a lane-by-lane product would give 200 in lane 1 and -400
    // in lane 3 instead of -2.
    const float s[4] = {0.5f, 100, 100, 100};
    vec4_scale_into(out, v, s);
    EXPECT_EQ(out[0], -0.75f);
    EXPECT_EQ(out[3], -2.0f);
    EXPECT_EQ(vec4_copy(out, m + 4)[1], 6.0f);
    EXPECT_EQ(abs_float(-2.5f), 2.5f);
    // Negating only when the value is below zero would leave -0.0f unchanged, so the sign bit
    // itself has to be cleared.
    EXPECT_FALSE(std::signbit(abs_float(-0.0f)));
    EXPECT_TRUE(std::isnan(abs_float(-std::nanf(""))));
}

TEST(QuatMath, MatrixFromRotationAndTranslationClearsAxisW) {
    float m[16];
    // Every float becomes a huge finite value, about 3.4e38, so an element that is not written
    // cannot pass for 0 or 1.
    std::memset(m, 0x7F, sizeof m);
    // The translation's fourth lane is 9 so that copying it whole would show: the last matrix
    // element must be 1.
    const float id[4] = {0, 0, 0, 1}, t[4] = {1, 2, 3, 9};
    mat4_from_quat_translation(m, id, t);
    const float want[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1};
    for (int k = 0; k < 16; ++k) EXPECT_EQ(m[k], want[k]) << k;
    // A half turn about x has w = 0, so the rows' computed w lanes would be 0, 1 and 0: row 1's
    // must still be cleared.
    const float x180[4] = {1, 0, 0, 0};
    mat4_from_quat_translation(m, x180, t);
    // Turning half way about x reverses the y and z axes, which puts -1 in the second and third
    // diagonal elements.
    EXPECT_EQ(m[5], -1.0f);
    EXPECT_EQ(m[10], -1.0f);
    // If the computed lanes 0, 1 and 0 were kept, the sum would be 1.
    EXPECT_EQ(m[3] + m[7] + m[11], 0.0f);
}

TEST(QuatMath, IdentityTransformInPlace) {
    QuatTransform t;
    std::memset(&t, 0x7F, sizeof t);
    EXPECT_EQ(QuatTransform::set_identity(&t), &t);
    const float* lanes = reinterpret_cast<const float*>(&t);
    // No rotation with w last, then four zeros, then four ones. The unused fourth lanes are
    // checked too, so their values are part of what set_identity must write.
    const float expected[12] = {0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 1, 1};
    for (int k = 0; k < 12; ++k) EXPECT_EQ(lanes[k], expected[k]) << k;
}
