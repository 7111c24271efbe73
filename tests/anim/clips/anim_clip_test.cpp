// Clip records: key lookup, the packed key formats, and sampling of every track kind, key format
// and interpolation mode against a scalar double-precision reference.
#include "anim/clips/anim_clip.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>

#include "script/binding/quat_math.h"
#include "tests/anim/clips/clip_writer.h"

namespace {

// One row of the lookup table. The test passes every row at 10 keys per second, so t = 0.42 is key
// position 4.2. k is the number of keys, period matters only when period_mode is set, and key0,
// key1 and fraction are the two keys to blend and the weight of the second.
struct KeyCase {
    const char* what;
    bool looped;
    bool period_mode;
    float t, offset, period;
    int k;
    int key0, key1;
    float fraction;
};

// Each row pins one rule for both lookups. A looping clip's last key repeats its first, so five
// keys span four intervals and indices fold by 4: at 0.42 the pair 4 and 5 becomes 4 and 1. In
// period mode the last interval ends at the period instead of on the key grid: with period 0.45 it
// runs from 0.3 to 0.45, so 0.35 lies 0.05 / 0.15 = 1/3 into it. A start offset of 0.2 moves the
// window to keys 2 to 6, so key 7 folds to 3.
TEST(AnimClipKeys, LookupRules) {
    const KeyCase cases[] = {
        {"looped 0.42 wraps key 5 to 1", true, false, 0.42f, 0.0f, 0.0f, 5, 4, 1, 0.2f},
        {"looped 0.5", true, false, 0.5f, 0.0f, 0.0f, 5, 1, 2, 0.0f},
        {"period last interval", true, true, 0.35f, 0.0f, 0.45f, 5, 3, 4, 1.0f / 3.0f},
        {"period inner interval", true, true, 0.15f, 0.0f, 0.45f, 5, 1, 2, 0.5f},
        {"period second loop", true, true, 0.6f, 0.0f, 0.45f, 5, 1, 2, 0.5f},  // key 4 + 1 folds to 1
        {"looped negative time clamps the fraction", true, false, -0.05f, 0.0f, 0.0f, 5, 0, 1, 0.0f},
        {"looped negative key folds up", true, false, -0.15f, 0.0f, 0.0f, 5, 3, 0, 0.0f},
        {"looped two keys clamp", true, false, 0.75f, 0.0f, 0.0f, 2, 1, 1, 0.5f},
        {"clamped before start", false, false, -3.0f, 0.0f, 0.0f, 5, 0, 0, 0.0f},
        {"clamped past end", false, false, 9.05f, 0.0f, 0.0f, 5, 4, 4, 0.5f},
        {"clamped inner", false, false, 0.25f, 0.0f, 0.0f, 5, 2, 3, 0.5f},
        {"offset shifts the window", false, false, 0.0f, 0.2f, 0.0f, 5, 2, 3, 0.0f},
        {"offset looped end folds", true, false, 0.42f, 0.2f, 0.0f, 5, 6, 3, 0.2f},
    };
    for (const KeyCase& c : cases) {
        // No row expects -7, so a lookup that returns without writing one of its outputs fails
        // here instead of passing on a leftover value.
        int32_t k0 = -7, k1 = -7;
        const float f = c.looped ? AnimClip::key_time_looped(c.t, &k0, &k1, c.offset, 10.0f, c.k, c.period, c.period_mode)
                                 : AnimClip::key_time_clamped(c.t, &k0, &k1, c.offset, 10.0f, c.k, c.period, c.period_mode);
        EXPECT_EQ(k0, c.key0) << c.what;
        EXPECT_EQ(k1, c.key1) << c.what;
        EXPECT_NEAR(f, c.fraction, 1e-5f) << c.what;
    }
}

// Converting a NaN or an out-of-range float to an integer is undefined in C++, and these indices
// go on to address key data. The lookup therefore has to yield keys within 0 to 8 for a nine-key
// clip, and a usable fraction, whatever time it is given.
TEST(AnimClipKeys, HugeAndNonFiniteTimesStayInsideTheKeys) {
    for (float t : {1e30f, -1e30f, NAN, INFINITY}) {
        int32_t k0, k1;
        const float f = AnimClip::key_time_looped(t, &k0, &k1, 0.0f, 30.0f, 9, 0.0f, false);
        EXPECT_GE(k0, 0);
        EXPECT_LE(k0, 8);
        EXPECT_GE(k1, 0);
        EXPECT_LE(k1, 8);
        // Both comparisons are false for NaN, so a NaN fraction fails this check too.
        EXPECT_TRUE(f >= 0.0f && f <= 1.0f);
    }
}

// The inputs are bit patterns written out by hand, so a packer and an unpacker that share the same
// wrong layout cannot hide each other's mistake, as they could in the round-trip test below.
TEST(AnimClipDecoders, HandBuiltWords) {
    // quat48: index 3, zero components -> (0, 0, 0, 1); bit 47 -> (0, 0, 0, -1).
    const uint16_t w3[3] = {0x6000, 0, 0}, w3n[3] = {0xE000, 0, 0};
    float q[4];
    // The first 16-bit word holds bits 32 to 47 of the key. 0x6000 sets bits 45 and 46, which is
    // index 3, and 0xE000 adds bit 47, the sign of the rebuilt component.
    decode_key_quat48(q, reinterpret_cast<const unsigned char*>(w3));
    EXPECT_EQ(q[0], 0.0f);
    EXPECT_EQ(q[3], 1.0f);
    decode_key_quat48(q, reinterpret_cast<const unsigned char*>(w3n));
    EXPECT_EQ(q[3], -1.0f);
    // quat48 index 0 with c2 = 0x2000 (<< 1 = 0x4000 = 16384 steps of (1/sqrt 2) / 32767).
    const uint16_t wx[3] = {0x0800, 0, 0};  // bit 43 = bit 13 of the c2 field
    decode_key_quat48(q, reinterpret_cast<const unsigned char*>(wx));
    // 16384 / 32767 of 0.7071 is about 0.3536. The component named by the index is not stored but
    // follows from unit length: sqrt(1 - 0.3536 squared) is about 0.9354.
    const double c2 = 16384.0 * 0.70710678 / 32767.0;
    EXPECT_NEAR(q[1], c2, 1e-5);
    EXPECT_NEAR(q[0], std::sqrt(1.0 - c2 * c2), 1e-5);
    // quat32: A = pi / 2, B = 0 -> |z| = 1; z's flag clear -> -1, the others positive.
    const uint32_t z = (1023u << 18) | (1u << 31) | (1u << 30) | (1u << 28);
    // The flags for x, y, z and w sit in bits 31 down to 28, a set bit meaning positive. Bit 29 is
    // the one left clear, so only z turns negative.
    const Float4 r = quat_unpack32(z);
    EXPECT_NEAR(r.lane(2), -1.0f, 2e-3f);
    EXPECT_NEAR(r.lane(3), 0.0f, 2e-3f);
    EXPECT_NEAR(r.lane(0), 0.0f, 1e-6f);
    // vec32: x field 511 positive, y field 1023 negative, z 0, times range 2.
    const Float4 v = vec3_unpack32((1u << 31) | (511u << 20) | (1023u << 10) | (1u << 29), 2.0f);
    // Both fields are at full scale, 511 filling nine bits and 1023 filling ten, so each reaches
    // the range of 2. The flag for y, bit 30, is clear, which gives -2.
    EXPECT_FLOAT_EQ(v.lane(0), 2.0f);
    EXPECT_FLOAT_EQ(v.lane(1), -2.0f);
    EXPECT_EQ(v.lane(2), 0.0f);
    EXPECT_EQ(v.lane(3), 0.0f);
    // keyed blob: N = 2, entry 1's offset at byte 14.
    unsigned char blob[32] = {2, 0, 0, 0};
    blob[14] = 20;
    // The stored offset counts from the start of the blob, not from the entry that holds it.
    EXPECT_EQ(keyed_blob_entry(blob, 1), blob + 20);
}

// The seed is fixed, so a failing draw comes back on every run with the same standard library.
// Each format is packed and unpacked on its own, and the allowed error follows that format's step
// size.
TEST(AnimClipDecoders, PackersRoundTrip) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    for (int i = 0; i < 200; ++i) {
        float q[4] = {u(rng), u(rng), u(rng), u(rng)};
        const float len = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
        // The packed rotation formats drop information that only unit length can restore, so the
        // random quaternion has to be normalised before it is packed.
        for (float& c : q) c /= len;
        unsigned char b6[6];
        quat_pack48(q, b6);
        const Float4 q48 = quat_unpack48(b6);
        const Float4 q32 = quat_unpack32(quat_pack32(q));
        for (int k = 0; k < 4; ++k) {
            // Lanes are compared directly, without accepting -q for q. The packers must therefore
            // keep the quaternion's sign, although both signs describe the same rotation.
            EXPECT_NEAR(q48.lane(k), q[k], 1e-4f);
            EXPECT_NEAR(q32.lane(k), q[k], 6e-3f);
        }
        const float v[4] = {u(rng) * 3.0f, u(rng) * 3.0f, u(rng) * 3.0f, 0.0f};
        const Float4 v32 = vec3_unpack32(PackedVector::encode(v, 3.0f), 3.0f);
        uint16_t h[3];
        vec3_pack48(h, v, 3.0f);
        const Float4 v48 = vec3_unpack48(reinterpret_cast<const unsigned char*>(h), 3.0f);
        for (int k = 0; k < 3; ++k) {
            // The tolerance is one step of the coarsest field: nine bits over a range of 3 give 3
            // / 511, about 0.0059. The 48-bit form below has 15 bits per component, hence 3 /
            // 32767.
            EXPECT_NEAR(v32.lane(k), v[k], 3.0f / 511.0f + 1e-6f);
            EXPECT_NEAR(v48.lane(k), v[k], 3.0f / 32767.0f + 1e-6f);
        }
        const float small[3] = {u(rng) * 0.8f, u(rng) * 0.8f, u(rng) * 0.8f};
        // Here the base comes from the very vector being packed, so the 16-bit key only has to
        // carry what the base's own rounding left over. In a clip, one base serves all keys of a
        // track.
        const uint32_t base = vec3_pack16_base(small);
        const uint16_t key = vec3_pack16_delta(small, base);
        const Float4 d = vec3_unpack16_delta(reinterpret_cast<const unsigned char*>(&key), base);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(d.lane(k), small[k], 1e-4f) << k;
    }
}

// ---- scalar reference ----
struct V4 {
    // Lanes are x, y, z, w, with the scalar part of a quaternion at index 3. Doubles keep the
    // reference's own rounding far below the tolerances used against the float code.
    double c[4];
};
V4 to_v4(Float4 s) { return {{s.lane(0), s.lane(1), s.lane(2), s.lane(3)}}; }
// Interpolates along the shorter arc. When the dot product is negative it is a that gets negated,
// not b, so at t = 0 the result is -a. The sampler is compared lane by lane and has to flip the
// same operand.
V4 ref_slerp(V4 a, V4 b, double t) {
    double d = 0;
    for (int k = 0; k < 4; ++k) d += a.c[k] * b.c[k];
    if (d < 0)
        for (double& x : a.c) x = -x;
    const double x = std::fabs(d);
    double w0 = 1 - t, w1 = t;
    // Close to parallel, sin(th) approaches zero and the division would lose its precision or give
    // 0 / 0, so the plain linear weights stay. The threshold is the library's own constant, so
    // reference and sampler change formula at the same point.
    if (x < kAnimSlerpThreshold) {
        const double th = std::acos(x);
        w0 = std::sin((1 - t) * th) / std::sin(th);
        w1 = std::sin(t * th) / std::sin(th);
    }
    V4 r;
    for (int k = 0; k < 4; ++k) r.c[k] = w0 * a.c[k] + w1 * b.c[k];
    return r;
}
// The Hamilton product a b. The order of the operands matters: ref_squad_control relies on it to
// undo the key's rotation on the right and to put it back on the right.
V4 ref_mul(V4 a, V4 b) {
    return {{a.c[3] * b.c[0] + b.c[3] * a.c[0] + a.c[1] * b.c[2] - a.c[2] * b.c[1],
             a.c[3] * b.c[1] + b.c[3] * a.c[1] + a.c[2] * b.c[0] - a.c[0] * b.c[2],
             a.c[3] * b.c[2] + b.c[3] * a.c[2] + a.c[0] * b.c[1] - a.c[1] * b.c[0],
             a.c[3] * b.c[3] - a.c[0] * b.c[0] - a.c[1] * b.c[1] - a.c[2] * b.c[2]}};
}
// The inner control quaternion for key c between neighbours p and n: exp(-(log(p c*) + log(n c*))
// / 4) c. If the neighbours turn equally far in opposite directions, the logs cancel and the
// control is c itself.
V4 ref_squad_control(V4 p, V4 c, V4 n) {
    // For a unit quaternion the conjugate is the inverse, so multiplying by cc leaves the
    // neighbour's rotation relative to c.
    const V4 cc{{-c.c[0], -c.c[1], -c.c[2], c.c[3]}};
    auto lg = [](V4 q) {
        V4 r{{0, 0, 0, 0}};
        // Rounding can push w slightly past 1, where acos returns NaN, so it is clamped first.
        // Beyond 0.99999 on either side the divisor sqrt(1 - w w) is nearly zero and the log
        // counts as zero, which also covers w = -1.
        const double w = std::fmax(std::fmin(q.c[3], 1.0), -1.0);
        if (std::fabs(w) > 0.99999) return r;
        const double s = std::acos(w) / std::sqrt(1 - w * w);
        for (int k = 0; k < 3; ++k) r.c[k] = q.c[k] * s;
        return r;
    };
    const V4 a = lg(ref_mul(p, cc)), b = lg(ref_mul(n, cc));
    V4 v{{-(a.c[0] + b.c[0]) / 4, -(a.c[1] + b.c[1]) / 4, -(a.c[2] + b.c[2]) / 4, 0}};
    const double th = std::sqrt(v.c[0] * v.c[0] + v.c[1] * v.c[1] + v.c[2] * v.c[2]);
    V4 e{{0, 0, 0, 1}};
    // The exponential of a pure vector: its length becomes the half angle and its direction the
    // axis. For a length under 1e-6 the identity stays, since sin(th) / th would be 0 / 0 at zero.
    if (th * th >= 1e-12) e = {{v.c[0] * std::sin(th) / th, v.c[1] * std::sin(th) / th, v.c[2] * std::sin(th) / th, std::cos(th)}};
    return ref_mul(e, c);
}

// Lets the cases below be written with convenient, unnormalised numbers. An all-zero argument
// would divide by zero, so callers must not pass one.
V4 unit(double x, double y, double z, double w) {
    const double n = std::sqrt(x * x + y * y + z * z + w * w);
    return {{x / n, y / n, z / n, w / n}};
}
// The narrowing to float happens here, so the reference works on the exact doubles while the
// tested code sees rounded inputs. The tolerance of the comparison has to cover that difference.
Float4 to_simd(V4 q) { return Float4::set(float(q.c[0]), float(q.c[1]), float(q.c[2]), float(q.c[3])); }

// The squad control over its whole domain: relative rotations on both hemispheres (negative w
// of p c* and n c*), near the log's |w| threshold, half turns, and neighbours equal to the key
// (zero logs, identity exp), against the double reference.
TEST(AnimClipControls, SquadControlMatchesTheReferenceOnBothHemispheres) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    // Each case is ordered previous key, key, next key, matching the parameters of both control
    // functions.
    std::vector<std::array<V4, 3>> cases;
    for (int i = 0; i < 400; ++i)
        cases.push_back({unit(u(rng), u(rng), u(rng), u(rng)), unit(u(rng), u(rng), u(rng), u(rng)), unit(u(rng), u(rng), u(rng), u(rng))});
    const V4 c = unit(0.1, 0.2, 0.3, 0.9), id{{0, 0, 0, 1}};
    // 1 / sqrt(1 + 0.005 squared) is 0.9999875, still under the limit, so this tiny rotation must
    // go through the real log rather than being treated as zero.
    const V4 near_c = ref_mul(unit(0.005, 0.0, 0.0, 1.0), c);    // |w| of p c* just below 0.99999
    const V4 far_c = ref_mul(unit(0.0, 0.0, 0.0, -1.0), c);      // -c: w = -1, past the threshold
    const V4 turn = ref_mul(unit(0.999, 0.0, 0.0, -0.04), c);    // w near -0.04, a log of length near pi
    const V4 back = ref_mul(unit(0.0, 0.3, 0.0, -0.95), c);      // w below zero, far from -1
    cases.push_back({c, c, c});
    cases.push_back({near_c, c, c});
    cases.push_back({far_c, c, near_c});
    cases.push_back({turn, c, back});
    cases.push_back({back, c, id});
    for (const auto& k : cases) {
        const V4 want = ref_squad_control(k[0], k[1], k[2]);
        const Float4 got = quat_squad_control(to_simd(k[0]), to_simd(k[1]), to_simd(k[2]));
        for (int j = 0; j < 4; ++j)
            ASSERT_NEAR(got.lane(j), want.c[j], 2e-5) << "lane " << j << " p w " << k[0].c[3] << " n w " << k[2].c[3];
    }
    // Equality is exact here. With both logs zero the exponential is the identity, and multiplying
    // by it must not disturb a single bit of the key.
    const Float4 same = quat_squad_control(to_simd(c), to_simd(c), to_simd(c));
    for (int j = 0; j < 4; ++j) EXPECT_EQ(same.lane(j), to_simd(c).lane(j)) << "equal neighbours keep the key itself";
}

// Turns one stored key into four floats, choosing by the key's size in bytes. It goes through the
// library's own unpackers, so the sampling test checks lookup and interpolation, while the
// accuracy of the unpackers rests on the decoder tests above. Two-byte vector keys are offsets
// from the track's base; a rotation of any size other than 16 or 6 is read as a 32-bit word.
Float4 decode(const AnimTrackRecord& r, const unsigned char* key) {
    if (r.type == kTrackRotation) {
        if (r.format == 16) return Float4::load(reinterpret_cast<const float*>(key));
        if (r.format == 6) return quat_unpack48(key);
        uint32_t b;
        std::memcpy(&b, key, 4);
        return quat_unpack32(b);
    }
    Float4 v;
    if (r.format == 16) v = Float4::load(reinterpret_cast<const float*>(key));
    else if (r.format == 6) v = vec3_unpack48(key, r.range());
    else if (r.format == 4) {
        // Copied byte by byte because a key's address need not be aligned for a 32-bit read.
        uint32_t b;
        std::memcpy(&b, key, 4);
        v = vec3_unpack32(b, r.range());
    } else v = vec3_unpack16_delta(key, r.base());
    return v;
}

// The slot values one track must hold at t, computed with doubles from the decoded keys.
std::vector<double> reference_track(const AnimClip* clip, const AnimTrackRecord& r, float t) {
    int32_t k0, k1;
    const bool looped = clip->flags & kClipLooping, pm = clip->flags & kClipPeriodMode;
    const float rate = clip->frame_rate;
    // Uses the library's lookup instead of a second implementation, so a lookup mistake would show
    // up in LookupRules and not here.
    const double f = looped ? AnimClip::key_time_looped(t, &k0, &k1, clip->start_offset, rate, clip->key_count, clip->period, pm)
                            : AnimClip::key_time_clamped(t, &k0, &k1, clip->start_offset, rate, clip->key_count, clip->period, pm);
    const int s = clip->start_key(), e = clip->end_key(), l = clip->key_count - 1;
    // Finds the outer neighbours for cubic tracks. With seven looping keys from 0 to 6, l is 6:
    // the key before 0 is -1 + 6 = 5, because key 6 repeats key 0, and the key after 6 is 7 - 6 =
    // 1. Clips that do not loop, or have only two keys, repeat their end key instead.
    auto fold = [&](int k) {
        if (looped && clip->key_count > 2) {
            while (k < s) k += l;
            while (k > e) k -= l;
            return k;
        }
        return k < s ? s : (k > e ? e : k);
    };
    const int kp = fold(k0 - 1), kn = fold(k1 + 1);
    // Keys are stored frame by frame: one stride holds the values of every track for one key, and
    // the track's value offset selects its part.
    auto key = [&](int k) { return clip->key_data() + static_cast<size_t>(k) * clip->key_stride + r.value_offset; };
    std::vector<double> out;
    // Curves return before the linear flag is looked at, so they are interpolated linearly even in
    // tracks not marked linear.
    if (r.type == kTrackCurves) {
        const int n = r.format / r.element_size();
        // The divisor depends on key size times element size, not on the element's own width. With
        // two-byte elements an 8-byte key divides by 65535, a 6-byte key by 2^12 - 1 = 4095, and a
        // 16-byte key by 2^32 - 1.
        const int bits = r.format * r.element_size();
        const double d = bits >= 32 ? 4294967295.0 : std::ldexp(1.0, bits) - 1.0;
        for (int i = 0; i < n; ++i) {
            uint16_t a, b;
            std::memcpy(&a, key(k0) + 2 * i, 2);
            std::memcpy(&b, key(k1) + 2 * i, 2);
            out.push_back(a / d + (b / d - a / d) * f);
        }
        return out;
    }
    const V4 p0 = to_v4(decode(r, key(kp))), p1 = to_v4(decode(r, key(k0))), p2 = to_v4(decode(r, key(k1))),
             p3 = to_v4(decode(r, key(kn)));
    V4 v;
    const bool linear = r.flags & kTrackLinear;
    if (r.type == kTrackRotation) {
        if (linear) v = ref_slerp(p1, p2, f);
        else {
            // Squad: one slerp between the keys, one between their control quaternions, then a
            // blend of the two by 2 f (1 - f). That weight is 0 at both ends, so the curve passes
            // through its keys, and peaks at 0.5 halfway.
            const V4 a = ref_slerp(p1, p2, f), b = ref_slerp(ref_squad_control(p0, p1, p2), ref_squad_control(p1, p2, p3), f);
            v = ref_slerp(a, b, 2 * f * (1 - f));
        }
    } else {
        // Cubic vectors follow a Catmull-Rom spline. At f = 0 only 0.5 * 2 * p1 is left, and at f
        // = 1 the terms add up to p2, so neighbouring segments meet at the key.
        for (int k = 0; k < 4; ++k)
            v.c[k] = linear ? p1.c[k] + (p2.c[k] - p1.c[k]) * f
                            : 0.5 * (2 * p1.c[k] + (p2.c[k] - p0.c[k]) * f + (2 * p0.c[k] - 5 * p1.c[k] + 4 * p2.c[k] - p3.c[k]) * f * f +
                                     (-p0.c[k] + 3 * p1.c[k] - 3 * p2.c[k] + p3.c[k]) * f * f * f);
        // The fourth lane is fixed by the track's kind and ignores what the key stored or what the
        // interpolation produced for it.
        v.c[3] = r.type == kTrackScale ? 1.0 : 0.0;
    }
    return {v.c[0], v.c[1], v.c[2], v.c[3]};
}

struct AlignedSlots {
    // Room for 64 slots of four floats, the same 64 that check_map gets as its limit in the
    // sampling test. The alignment is that of a four-float SIMD vector.
    alignas(16) float f[64 * 4];
};

// Every track kind x key format x mode in one clip, two tracks each so runs are longer than one
// (three rotations, so a run also ends on an odd track).
ClipWriter every_kind_clip(uint8_t flags, float offset, float period) {
    ClipWriter w;
    w.rate = 10;
    w.flags = flags;
    w.offset = offset;
    w.period = period;
    w.key_count = 7;
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    const int keys = (flags & kClipLooping) ? 6 : 7;  // a looping clip repeats its first key last
    for (bool linear : {true, false}) {
        for (uint8_t format : {16, 6, 4}) {
            for (int copy = 0; copy < 3; ++copy) {
                ClipTrackDesc t{kTrackRotation, format, linear};
                float axis[3] = {u(rng), u(rng), u(rng)};
                for (int k = 0; k < keys; ++k) {
                    // The angle grows by 0.3 per key with up to 0.1 of noise, so neighbouring keys
                    // lie 0.1 to 0.5 radian apart. Only the step that closes a loop is larger.
                    const float a = 0.3f * k + u(rng) * 0.1f, s = std::sin(a / 2);
                    // The random axis is scaled to length one here, otherwise the key would not be
                    // a unit quaternion.
                    const float n = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
                    t.keys.push_back({axis[0] / n * s, axis[1] / n * s, axis[2] / n * s, std::cos(a / 2)});
                }
                w.tracks.push_back(t);
            }
        }
        for (uint16_t type : {kTrackTranslation, kTrackScale}) {
            for (uint8_t format : {16, 6, 4, 2}) {
                for (int copy = 0; copy < 2; ++copy) {
                    // The last value is the range of the packed formats. Components are drawn
                    // within 1.9, so nothing reaches the limit of 2 and saturates.
                    ClipTrackDesc t{type, format, linear, 2.0f};
                    const float c0 = u(rng) * 0.5f, c1 = u(rng) * 0.5f, c2 = u(rng) * 0.5f;
                    // The fourth value of 7 never appears among the expected results, which hold 0
                    // for a translation and 1 for a scale. A sampler that passed a key's fourth
                    // lane through would fail.
                    for (int k = 0; k < keys; ++k) {
                        if (format == 2)  // offsets span a small box above the base
                            t.keys.push_back({c0 + 0.0015f * (u(rng) + 1) / 2, c1 + 0.0015f * (u(rng) + 1) / 2,
                                              c2 + 0.0009f * (u(rng) + 1) / 2, 7.0f});
                        else
                            t.keys.push_back({u(rng) * 1.9f, u(rng) * 1.9f, u(rng) * 1.9f, 7.0f});
                    }
                    w.tracks.push_back(t);
                }
            }
        }
        for (uint8_t format : {16, 8, 6, 4, 2}) {
            ClipTrackDesc t{kTrackCurves, format, linear, 0.0f, 2};
            for (int k = 0; k < keys; ++k) {
                std::vector<float> v;
                // Eight values fill the widest key, 16 bytes of two-byte elements. They are whole
                // numbers from 0 to 65534, so storing them as 16-bit integers loses nothing.
                for (int i = 0; i < 8; ++i) v.push_back(static_cast<float>(static_cast<int>((u(rng) + 1) * 32767)));
                t.keys.push_back(v);
            }
            w.tracks.push_back(t);
        }
    }
    return w;
}

TEST(AnimClipSample, EveryKindFormatAndModeMatchesTheReference) {
    struct Mode {
        uint8_t flags;
        float offset, period;
    };
    // The modes cover clamping, looping, a loop with a start offset, a loop with its own period,
    // and clamping with an offset. With seven keys at 10 per second, the period of 0.63 stretches
    // the last interval to 0.5 through 0.63.
    const Mode modes[] = {{0, 0.0f, 0.0f}, {kClipLooping, 0.0f, 0.0f}, {kClipLooping, 0.2f, 0.0f},
                          {kClipLooping | kClipPeriodMode, 0.0f, 0.63f}, {0, 0.1f, 0.0f}};
    for (const Mode& m : modes) {
        const std::vector<unsigned char> bytes = every_kind_clip(m.flags, m.offset, m.period).build();
        // The bytes are read as a clip record only after check has accepted them. The record is a
        // view, so the vector must outlive it.
        ASSERT_TRUE(AnimClip::check(bytes.data(), bytes.size()));
        const auto* clip = reinterpret_cast<const AnimClip*>(bytes.data());
        std::vector<int16_t> map;
        int16_t next = 0;
        for (int i = 0; i < clip->animated_count; ++i) {
            map.push_back(next);
            // A 16-byte curve key holds eight values and therefore fills two slots; every other
            // track takes one.
            next += clip->tracks()[i].type == kTrackCurves && clip->tracks()[i].format == 16 ? 2 : 1;
        }
        // Each of the two modes has 9 rotations, 16 translations and scales and 5 curves, 60
        // tracks together. The two 16-byte curves need an extra slot each, which makes 62 and
        // leaves room for only two more.
        ASSERT_LE(next, 64);
        ASSERT_TRUE(AnimClip::check_map(clip, map.data(), 64));
        // The times fall on the first key, inside intervals, in the stretched last interval of the
        // period mode (0.58 and 0.61), past the end and before the start.
        for (float t : {0.0f, 0.13f, 0.37f, 0.58f, 0.61f, 0.95f, -0.2f}) {
            AlignedSlots out{};
            AnimClip::sample(clip, t, map.data(), out.f);
            for (int i = 0; i < clip->animated_count; ++i) {
                const AnimTrackRecord& r = clip->tracks()[i];
                const std::vector<double> want = reference_track(clip, r, t);
                // Only the lanes the reference returns are compared, so the unused lanes of a
                // short curve go unchecked here. The tolerance grows with the expected value,
                // since float error does too.
                for (size_t k = 0; k < want.size(); ++k)
                    ASSERT_NEAR(out.f[4 * map[i] + k], want[k], 3e-5 * (1 + std::fabs(want[k])))
                        << "flags " << int(m.flags) << " t " << t << " track " << i << " type " << r.type << " format "
                        << int(r.format) << (r.flags & kTrackLinear ? " linear" : " cubic") << " lane " << k;
            }
        }
    }
}

TEST(AnimClipSample, MapsConstantsAndEnds) {
    ClipWriter w;
    w.key_count = 3;
    w.tracks.push_back({kTrackTranslation, 16, true, 1.0f, 2, {{1, 2, 3, 9}, {3, 2, 1, 9}, {5, 5, 5, 9}}});
    w.tracks.push_back({kTrackCurves, 8, true, 0.0f, 2, {{0, 65535, 32768, 1}, {65535, 0, 32768, 3}, {0, 0, 0, 0}}});
    w.constants = {{7, 7, 7, 7}, {8, 8, 8, 8}};
    const auto bytes = w.build();
    ASSERT_TRUE(AnimClip::check(bytes.data(), bytes.size()));
    const auto* clip = reinterpret_cast<const AnimClip*>(bytes.data());
    // Track 0 on slot 0, the curves on slot 1, constant 0 on slot 0 too (the animated value
    // wins), constant 1 unbound.
    const int16_t map[4] = {0, 1, 0, -1};
    AlignedSlots out;
    for (float& f : out.f) f = -5.0f;
    // At 0.05 the sample lies halfway between keys 0 and 1: x is (1 + 3) / 2 = 2, and the last
    // curve is (1 + 3) / 2 = 2 steps of 1 / 65535.
    AnimClip::sample(clip, 0.05f, map, out.f);
    EXPECT_FLOAT_EQ(out.f[0], 2.0f);
    EXPECT_FLOAT_EQ(out.f[3], 0.0f);  // translation w
    EXPECT_FLOAT_EQ(out.f[4], 0.5f);  // 8-byte curves divide by 65535
    EXPECT_FLOAT_EQ(out.f[5], 0.5f);
    EXPECT_FLOAT_EQ(out.f[6], 32768.0f / 65535.0f);
    EXPECT_FLOAT_EQ(out.f[7], 2.0f / 65535.0f);
    EXPECT_EQ(out.f[8], -5.0f);  // untouched
    // Both tracks are skipped and constant 0 moves to slot 2. Slot 0 must keep the value of the
    // previous call, since sampling writes only the slots the map names.
    const int16_t skip[4] = {-1, -1, 2, -1};
    AnimClip::sample(clip, 0.05f, skip, out.f);
    EXPECT_EQ(out.f[0], 2.0f);   // not rewritten
    EXPECT_EQ(out.f[8], 7.0f);   // the constant
    // Clamped past the end: key E exactly.
    AnimClip::sample(clip, 5.0f, map, out.f);
    EXPECT_EQ(out.f[0], 5.0f);
}

TEST(AnimClipSample, CubicRunsPassThroughTheirKeys) {
    ClipWriter w;
    w.key_count = 5;
    // Turns about y by 0, 30, 60, 90 and 120 degrees, so 0.2588190 is the sine of the 15-degree
    // half angle.
    w.tracks.push_back({kTrackRotation, 16, false, 1.0f, 2,
                        {{0, 0, 0, 1}, {0, 0.2588190f, 0, 0.9659258f}, {0, 0.5f, 0, 0.8660254f}, {0, 0.7071068f, 0, 0.7071068f}, {0, 0.8660254f, 0, 0.5f}}});
    w.tracks.push_back({kTrackScale, 16, false, 1.0f, 2, {{1, 1, 1, 0}, {2, 1, 1, 0}, {4, 2, 1, 0}, {3, 3, 3, 0}, {1, 1, 1, 0}}});
    const auto bytes = w.build();
    const auto* clip = reinterpret_cast<const AnimClip*>(bytes.data());
    const int16_t map[2] = {0, 1};
    AlignedSlots out;
    AnimClip::sample(clip, 0.1f, map, out.f);  // exactly key 1
    EXPECT_NEAR(out.f[1], 0.2588190f, 1e-6f);
    EXPECT_NEAR(out.f[3], 0.9659258f, 1e-6f);
    EXPECT_FLOAT_EQ(out.f[4], 2.0f);
    EXPECT_EQ(out.f[7], 1.0f);  // scale w
    // Just below 0.2 the lookup still picks the interval from key 1 to key 2 with a fraction near
    // 1, so this approaches key 2 from the left instead of starting at it.
    AnimClip::sample(clip, 0.2f - 1e-7f, map, out.f);  // f -> 1 reproduces key 2
    EXPECT_NEAR(out.f[1], 0.5f, 1e-4f);
    EXPECT_NEAR(out.f[4], 4.0f, 1e-4f);
}

TEST(AnimClipCheck, RefusesRecordsThatReachPastTheirBytes) {
    ClipWriter w;
    w.key_count = 4;
    w.tracks.push_back({kTrackTranslation, 16, true, 1.0f, 2, {{1, 2, 3, 0}}});
    w.constants = {{1, 1, 1, 1}};
    const auto good = w.build();
    ASSERT_TRUE(AnimClip::check(good.data(), good.size()));
    // The header alone takes 152 bytes, so a buffer of 151 has to be refused before its fields are
    // used.
    EXPECT_FALSE(AnimClip::check(good.data(), 151));
    // Every call starts from a fresh copy of the valid clip, so a refusal is due to the one
    // patched field. The type of v must match the field, because it decides how many bytes are
    // overwritten.
    auto patch = [&](size_t at, auto v) {
        auto b = good;
        std::memcpy(b.data() + at, &v, sizeof v);
        return AnimClip::check(b.data(), b.size());
    };
    EXPECT_FALSE(patch(8, uint16_t{400}));      // keys past the end
    EXPECT_FALSE(patch(136, int32_t{-4}));      // negative key data
    EXPECT_FALSE(patch(140, int32_t{1 << 30})); // constants outside
    EXPECT_FALSE(patch(148, int32_t{1 << 30})); // track table outside
    EXPECT_FALSE(patch(160 + 4, uint16_t{8}));  // value offset beyond the stride
    EXPECT_FALSE(patch(60, -1.0f));             // start before key 0
    EXPECT_FALSE(patch(12, uint8_t{0}));        // no frame rate
    const auto* clip = reinterpret_cast<const AnimClip*>(good.data());
    // One entry for the track and one for the constant. With four slots the highest valid index is
    // 3, and the limit applies to both parts of the map.
    const int16_t in[2] = {3, 0}, out_of_range[2] = {4, 0}, constant_out[2] = {0, 4};
    EXPECT_TRUE(AnimClip::check_map(clip, in, 4));
    EXPECT_FALSE(AnimClip::check_map(clip, out_of_range, 4));
    EXPECT_FALSE(AnimClip::check_map(clip, constant_out, 4));
    // A record without tracks leaves the buffer alone.
    ClipWriter empty;
    empty.key_count = 1;
    const auto e = empty.build();
    AlignedSlots slots;
    slots.f[0] = 42.0f;
    // The map passed here still has two entries, but the record has neither tracks nor constants,
    // so no slot is written.
    AnimClip::sample(reinterpret_cast<const AnimClip*>(e.data()), 0.0f, in, slots.f);
    EXPECT_EQ(slots.f[0], 42.0f);
}

TEST(AnimClipItem, LibraryFieldsSitAtTheirOffsetsAndTheNameBlockIsChecked) {
    // All five words differ, so one stored in the wrong place would be noticed.
    const uint32_t packed[5] = {0x11111111u, 0x22222222u, 0x33333333u, 0x44444444u, 0x55555555u};
    const auto b = write_trackless_clip(1.5f, kClipLooping, 2, packed, 7);
    ASSERT_TRUE(AnimClip::check(b.data(), b.size()));
    // Read back by byte offset: length at 0, flags at 14, category at 15, the five words from 16,
    // the name block's offset at 144 and its count there.
    float length;
    std::memcpy(&length, b.data(), 4);
    EXPECT_EQ(length, 1.5f);
    EXPECT_EQ(b[14], kClipLooping);
    EXPECT_EQ(b[15], 2);
    uint32_t word;
    std::memcpy(&word, b.data() + 16 + 4 * 4, 4);
    EXPECT_EQ(word, 0x55555555u);
    int32_t block;
    std::memcpy(&block, b.data() + 144, 4);
    ASSERT_EQ(block, 152);
    // The count takes bytes 152 and 153, low byte first. A buffer of 153 bytes cuts off its second
    // half, which is why that size is refused below.
    EXPECT_EQ(b[152] | (b[153] << 8), 7);
    const auto* clip = reinterpret_cast<const AnimClip*>(b.data());
    EXPECT_EQ(clip->name_block_count(), 7);
    EXPECT_TRUE(clip->looping());
    EXPECT_EQ(write_trackless_clip(1.0f, 0, 0, nullptr, 0).size(), 152u);
    // The temporary vector lives until the end of the full expression, so the count must be read
    // within it; keeping the pointer for a later line would leave it dangling.
    EXPECT_EQ(reinterpret_cast<const AnimClip*>(write_trackless_clip(1.0f, 0, 0, nullptr, 0).data())->name_block_count(), 0);
    // The block's count must lie inside the bytes, after the header.
    EXPECT_FALSE(AnimClip::check(b.data(), 153));
    // One byte inside the header, a negative offset, and one far beyond the end.
    for (int32_t bad : {151, -2, 1 << 30}) {
        auto p = b;
        std::memcpy(p.data() + 144, &bad, 4);
        EXPECT_FALSE(AnimClip::check(p.data(), p.size())) << bad;
    }
}

TEST(AnimClipItem, RootSampleIsTheRootTranslationAndItsYaw) {
    // Root tracks: x = 2 t, a turn of 0.5 t radians about y, raw linear keys at 10 per second.
    ClipWriter w;
    w.period = 1.0f;
    w.flags = kClipRootMotion;
    w.key_count = 11;
    ClipTrackDesc position{kTrackTranslation, 16, true, 1.0f, 2, {}};
    ClipTrackDesc rotation{kTrackRotation, 16, true, 1.0f, 2, {}};
    for (int k = 0; k < 11; ++k) {
        const float t = k / 10.0f;
        position.keys.push_back({2 * t, 1.0f, -t, 0.0f});
        // A quaternion stores half the angle, so 0.25 t here is a turn of 0.5 t.
        rotation.keys.push_back({0.0f, std::sin(0.25f * t), 0.0f, std::cos(0.25f * t)});
    }
    w.tracks = {position, rotation};
    const auto b = w.build();
    ASSERT_TRUE(AnimClip::check(b.data(), b.size()));
    const auto* clip = reinterpret_cast<const AnimClip*>(b.data());
    float out[4];
    // 0.35 lies between keys 3 and 4, so the result is interpolated: x = 2 * 0.35 = 0.7, and the
    // yaw in the fourth value is 0.5 * 0.35 = 0.175 radians.
    AnimClip::sample_root(clip, 0.35f, out);
    EXPECT_NEAR(out[0], 0.7f, 1e-5f);
    EXPECT_NEAR(out[1], 1.0f, 1e-6f);
    EXPECT_NEAR(out[2], -0.35f, 1e-5f);
    EXPECT_NEAR(out[3], 0.175f, 1e-4f);
    // 0.8 falls on key 8, so hardly any interpolation error enters and the tolerance on the yaw is
    // tighter.
    AnimClip::sample_root(clip, 0.8f, out);
    EXPECT_NEAR(out[3], 0.4f, 1e-5f);
    // Without the root-motion flag, or with the tracks the other way round, there is no root.
    for (int variant = 0; variant < 2; ++variant) {
        ClipWriter v = w;
        if (variant == 0) v.flags = 0;
        else std::swap(v.tracks[0], v.tracks[1]);
        const auto vb = v.build();
        // Filled with 9 so that the zeros have to be written by the call; leaving the output
        // untouched would fail.
        float z[4] = {9, 9, 9, 9};
        AnimClip::sample_root(reinterpret_cast<const AnimClip*>(vb.data()), 0.5f, z);
        for (float c : z) EXPECT_EQ(c, 0.0f) << variant;
    }
}

}  // namespace
