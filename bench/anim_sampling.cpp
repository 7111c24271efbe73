// Sampling 22 clips of 80 tracks each (rotations and translations in the 4- and 6-byte formats,
// linear and cubic) at one time, as the graphs' clip nodes do, against a per-track loop of its own
// that decodes and interpolates every track with the C library's trigonometry.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "anim/clips/anim_clip.h"
#include "script/binding/vector_math.h"

namespace {

constexpr int kClips = 22, kTracks = 80, kKeys = 30;

// Packs signs into bits 31 to 29, where a set bit means not negative, then 9 bits of x and 10 each
// of y and z. Magnitudes are fractions of range and are truncated: with range 2, x = 1 gives 255
// of 511 and reads back as 0.998.
uint32_t pack_vec32(const float* v, float range) {
    auto f = [&](float c, float top) {
        float m = std::fabs(c) / range;
        // Without this clamp a component beyond range would spill into the neighbouring bit field.
        m = m > 1.0f ? 1.0f : m;
        return static_cast<uint32_t>(m * top);
    };
    return (v[0] >= 0 ? 1u << 31 : 0u) | (v[1] >= 0 ? 1u << 30 : 0u) | (v[2] >= 0 ? 1u << 29 : 0u) | (f(v[0], 511.0f) << 20) |
           (f(v[1], 1023.0f) << 10) | f(v[2], 1023.0f);
}

struct TrackKind {
    uint16_t type;
    uint8_t format;
    bool linear;
};
// Each kind covers a quarter of the tracks, 20 in a row, so track 25 has kind 1. One key of all
// tracks takes 20 * (4 + 6 + 6 + 4) = 400 bytes.
const TrackKind kKinds[4] = {{kTrackRotation, 4, true}, {kTrackRotation, 6, false}, {kTrackTranslation, 6, true},
                             {kTrackTranslation, 4, false}};

std::vector<unsigned char> make_clip(uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    int stride = 0;
    std::vector<int> offsets;
    // offsets holds where each track starts within one key's row of data, and stride ends as the
    // row's size. Track 25 starts at 20 * 4 + 5 * 6 = 110.
    for (int i = 0; i < kTracks; ++i) offsets.push_back(stride), stride += kKinds[i / (kTracks / 4)].format;
    // The track records of 16 bytes start at 160 and the key rows follow at 160 + 1280 = 1440,
    // which makes the clip 13,440 bytes.
    const size_t table = 160, keys = table + 16 * kTracks;
    std::vector<unsigned char> b(keys + static_cast<size_t>(kKeys) * stride, 0);
    // The type of v decides how many bytes are written, so callers must pass the exact width of
    // the field, as the casts below do.
    auto put = [&](size_t at, auto v) { std::memcpy(b.data() + at, &v, sizeof v); };
    put(0, 1.0f);
    put(4, uint16_t{kTracks});
    put(8, uint16_t{kKeys});
    put(10, static_cast<uint16_t>(stride));
    b[12] = 30;
    b[14] = kClipLooping;
    // Offsets count from the start of the clip. track_loop finds the key data through 136 and the
    // records through 148.
    put(136, static_cast<int32_t>(keys));
    put(140, static_cast<int32_t>(keys));
    put(148, static_cast<int32_t>(table));
    for (int i = 0; i < kTracks; ++i) {
        const TrackKind& k = kKinds[i / (kTracks / 4)];
        const size_t r = table + 16 * i;
        // This is the range the translations are scaled by. It has to equal the 2.0f given to both
        // packers below, or decoded values come out at the wrong scale.
        put(r, 2.0f);
        put(r + 4, static_cast<uint16_t>(offsets[i]));
        put(r + 8, k.type);
        b[r + 10] = k.format;
        b[r + 11] = k.linear ? 0x40 : 0;
        float axis[3] = {u(rng), u(rng), u(rng)};
        const float n = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
        for (int key = 0; key < kKeys; ++key) {
            unsigned char* p = b.data() + keys + static_cast<size_t>(key) * stride + offsets[i];
            // The last rotation key repeats the first, so the loop closes; this is why track_loop
            // wraps by kKeys - 1 and not by kKeys.
            const int kk = key == kKeys - 1 ? 0 : key;
            if (k.type == kTrackRotation) {
                // a is half the rotation angle, so neighbouring keys lie 0.4 radians apart about a
                // fixed axis.
                const float a = 0.2f * kk, s = std::sin(a);
                const float q[4] = {axis[0] / n * s, axis[1] / n * s, axis[2] / n * s, std::cos(a)};
                if (k.format == 6) quat_pack48(q, p);
                else {
                    const uint32_t w = quat_pack32(q);
                    std::memcpy(p, &w, 4);
                }
            } else {
                const float v[4] = {u(rng) * 1.9f, u(rng) * 1.9f, u(rng) * 1.9f, 0};
                if (k.format == 6) {
                    uint16_t h[3];
                    vec3_pack48(h, v, 2.0f);
                    std::memcpy(p, h, 6);
                } else {
                    const uint32_t w = pack_vec32(v, 2.0f);
                    std::memcpy(p, &w, 4);
                }
            }
        }
    }
    return b;
}

// Both benchmarks share this data and the output array, which has four floats per track. map sends
// track i to slot i, the same placement track_loop uses.
struct Clips {
    std::vector<std::vector<unsigned char>> bytes;
    int16_t map[kTracks];
    alignas(16) float out[kClips][kTracks * 4];
    Clips() {
        for (int i = 0; i < kClips; ++i) bytes.push_back(make_clip(7 + i));
        for (int i = 0; i < kTracks; ++i) map[i] = static_cast<int16_t>(i);
    }
};
Clips& clips() {
    static Clips c;
    return c;
}

// ---- the per-track loop ----
struct Q {
    float x, y, z, w;
};
// The quaternion is stored as three angles between 0 and pi / 2, which gives unit length by
// construction and components that are not negative. The top four bits then supply the signs, a
// clear bit meaning negative.
Q lib_quat32(uint32_t b) {
    const float a = ((b >> 18) & 1023u) * (1.5707963f / 1023.0f), bb = ((b >> 9) & 511u) * (1.5707963f / 511.0f),
                c = (b & 511u) * (1.5707963f / 511.0f);
    Q q{std::sin(a) * std::sin(bb) * std::sin(c), std::sin(a) * std::sin(bb) * std::cos(c), std::sin(a) * std::cos(bb), std::cos(a)};
    if (!(b >> 31 & 1)) q.x = -q.x;
    if (!(b >> 30 & 1)) q.y = -q.y;
    if (!(b >> 29 & 1)) q.z = -q.z;
    if (!(b >> 28 & 1)) q.w = -q.w;
    return q;
}
// Three components are stored in 15 bits each and the fourth is rebuilt from the unit length. Bits
// 45 and 46 say which one was left out, bit 47 gives its sign, and the others fill the remaining
// places in x, y, z, w order.
Q lib_quat48(const unsigned char* p) {
    uint16_t h[3];
    std::memcpy(h, p, 6);
    const uint64_t v = (uint64_t{h[0]} << 32) | (uint64_t{h[1]} << 16) | h[2];
    // Shifting left by one moves the field's top bit into the sign bit of the int16: 0x3FFF
    // becomes 32766, about +0.7071, and 0x4000 becomes -32768, about -0.7071.
    auto c = [&](int s) { return static_cast<int16_t>(static_cast<uint16_t>(((v >> s) & 0x7FFF) << 1)) * (0.70710678f / 32767.0f); };
    const float c0 = c(0), c1 = c(15), c2 = c(30);
    // Rounding can push the sum of squares slightly above 1, and fmax keeps the root from turning
    // into NaN.
    float l = std::sqrt(std::fmax(0.0f, 1 - c0 * c0 - c1 * c1 - c2 * c2));
    if (v >> 47 & 1) l = -l;
    switch (v >> 45 & 3) {
        case 0: return {l, c2, c1, c0};
        case 1: return {c2, l, c1, c0};
        case 2: return {c2, c1, l, c0};
        default: return {c2, c1, c0, l};
    }
}
Q lib_slerp(Q a, Q b, float t) {
    float d = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    // q and -q are the same rotation, so flipping a selects the shorter arc.
    if (d < 0) a = {-a.x, -a.y, -a.z, -a.w}, d = -d;
    float w0 = 1 - t, w1 = t;
    // Close to 1 the sine of the angle approaches zero, so the plain linear weights stay. This
    // also keeps acos from seeing a dot product rounded above 1. Keys built by make_clip lie 0.2
    // apart as quaternions, a dot of about 0.98, and take the trigonometric path.
    if (d < 0.9995f) {
        const float th = std::acos(d), s = std::sin(th);
        w0 = std::sin((1 - t) * th) / s, w1 = std::sin(t * th) / s;
    }
    return {w0 * a.x + w1 * b.x, w0 * a.y + w1 * b.y, w0 * a.z + w1 * b.z, w0 * a.w + w1 * b.w};
}
Q lib_mul(Q a, Q b) {
    return {a.w * b.x + b.w * a.x + a.y * b.z - a.z * b.y, a.w * b.y + b.w * a.y + a.z * b.x - a.x * b.z,
            a.w * b.z + b.w * a.z + a.x * b.y - a.y * b.x, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}
// Computes the inner control point for key c from its neighbours p and n, as exp(-(log(p * c') +
// log(n * c')) / 4) * c, where c' is the conjugate and so the inverse of a unit quaternion. For
// evenly spaced keys about one axis the two logarithms cancel and the result is c itself.
Q lib_control(Q p, Q c, Q n) {
    const Q cc{-c.x, -c.y, -c.z, c.w};
    auto lg = [](Q q) {
        const float w = std::fmax(std::fmin(q.w, 1.0f), -1.0f);
        // Near the identity both acos(w) and the root tend to zero, so the logarithm is taken as
        // zero rather than 0 / 0.
        if (std::fabs(w) > 0.99999f) return Q{0, 0, 0, 0};
        const float s = std::acos(w) / std::sqrt(1 - w * w);
        return Q{q.x * s, q.y * s, q.z * s, 0};
    };
    const Q a = lg(lib_mul(p, cc)), b = lg(lib_mul(n, cc));
    const Q v{-(a.x + b.x) / 4, -(a.y + b.y) / 4, -(a.z + b.z) / 4, 0};
    const float th = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    Q e{0, 0, 0, 1};
    if (th * th >= 1e-12f) e = {v.x * std::sin(th) / th, v.y * std::sin(th) / th, v.z * std::sin(th) / th, std::cos(th)};
    return lib_mul(e, c);
}
// Undoes both translation packings. A set sign bit means positive, and the largest magnitude maps
// back to range.
void lib_vec(const unsigned char* p, int format, float range, float out[3]) {
    if (format == 6) {
        uint16_t h[3];
        std::memcpy(h, p, 6);
        for (int k = 0; k < 3; ++k) out[k] = (h[k] & 0x7FFF) * (range / 32767.0f) * ((h[k] & 0x8000) ? 1.0f : -1.0f);
    } else {
        uint32_t w;
        std::memcpy(&w, p, 4);
        out[0] = ((w >> 20) & 511u) * (range / 511.0f) * ((w >> 31 & 1) ? 1.0f : -1.0f);
        out[1] = ((w >> 10) & 1023u) * (range / 1023.0f) * ((w >> 30 & 1) ? 1.0f : -1.0f);
        out[2] = (w & 1023u) * (range / 1023.0f) * ((w >> 29 & 1) ? 1.0f : -1.0f);
    }
}

void track_loop(const unsigned char* clip, float t, float* out) {
    uint16_t stride;
    std::memcpy(&stride, clip + 10, 2);
    int32_t keys_at, table_at;
    std::memcpy(&keys_at, clip + 136, 4);
    std::memcpy(&table_at, clip + 148, 4);
    for (int i = 0; i < kTracks; ++i) {
        const unsigned char* r = clip + table_at + 16 * i;
        uint16_t off, type;
        float range;
        std::memcpy(&range, r, 4);
        std::memcpy(&off, r + 4, 2);
        std::memcpy(&type, r + 8, 2);
        const int format = r[10];
        const bool linear = r[11] & 0x40;
        const float f = t * 30.0f;
        int k0 = static_cast<int>(f);
        const float fr = f - k0;
        const int l = kKeys - 1;
        // Wraps a key index into 0 to 29 in steps of 29, so the key before 0 is 28, not 29, which
        // holds the same rotation as key 0. An index of 29 is left as it is.
        auto fold = [&](int k) {
            while (k < 0) k += l;
            while (k > l) k -= l;
            return k;
        };
        k0 = fold(k0);
        const int k1 = fold(k0 + 1), kp = fold(k0 - 1), kn = fold(k1 + 1);
        auto key = [&](int k) { return clip + keys_at + static_cast<size_t>(k) * stride + off; };
        float* o = out + 4 * i;
        if (type == kTrackRotation) {
            auto dec = [&](int k) {
                if (format == 6) return lib_quat48(key(k));
                uint32_t w;
                std::memcpy(&w, key(k), 4);
                return lib_quat32(w);
            };
            const Q q0 = dec(k0), q1 = dec(k1);
            Q q;
            if (linear) q = lib_slerp(q0, q1, fr);
            else {
                const Q qp = dec(kp), qn = dec(kn);
                // The outer weight 2 * fr * (1 - fr) is zero at both ends, so the curve passes
                // through q0 and q1, and it peaks at 0.5 midway, where the control points pull
                // most.
                q = lib_slerp(lib_slerp(q0, q1, fr), lib_slerp(lib_control(qp, q0, q1), lib_control(q0, q1, qn), fr), 2 * fr * (1 - fr));
            }
            o[0] = q.x, o[1] = q.y, o[2] = q.z, o[3] = q.w;
        } else {
            float p0[3], p1[3], p2[3], p3[3];
            lib_vec(key(k0), format, range, p1);
            lib_vec(key(k1), format, range, p2);
            // Linear tracks leave p0 and p3 unset; the expression below reads them only in its
            // cubic branch, a Catmull-Rom curve that gives p1 at fr = 0 and p2 at fr = 1.
            if (!linear) lib_vec(key(kp), format, range, p0), lib_vec(key(kn), format, range, p3);
            for (int c = 0; c < 3; ++c)
                o[c] = linear ? p1[c] + (p2[c] - p1[c]) * fr
                              : 0.5f * (2 * p1[c] + (p2[c] - p0[c]) * fr + (2 * p0[c] - 5 * p1[c] + 4 * p2[c] - p3[c]) * fr * fr +
                                        (-p0[c] + 3 * p1[c] - 3 * p2[c] + p3[c]) * fr * fr * fr);
            o[3] = 0.0f;
        }
    }
}

void BM_PerTrackLibraryLoop(benchmark::State& state) {
    Clips& c = clips();
    float t = 0.0f;
    for (auto _ : state) {
        for (int i = 0; i < kClips; ++i) track_loop(c.bytes[i].data(), t, c.out[i]);
        benchmark::DoNotOptimize(c.out);
        t += 0.0123f;
        // Staying at or below 0.9 s keeps the key position at 30 keys per second within 27, so the
        // forward neighbours never pass the last key.
        if (t > 0.9f) t = 0.0f;
    }
    state.SetItemsProcessed(state.iterations() * kClips * kTracks);
}
BENCHMARK(BM_PerTrackLibraryLoop)->Unit(benchmark::kMicrosecond);

void BM_ClipSampling(benchmark::State& state) {
    // Fetching the clips before the loop builds them outside the timed part if this benchmark is
    // the first to run.
    Clips& c = clips();
    float t = 0.0f;
    for (auto _ : state) {
        for (int i = 0; i < kClips; ++i)
            AnimClip::sample(reinterpret_cast<const AnimClip*>(c.bytes[i].data()), t, c.map, c.out[i]);
        benchmark::DoNotOptimize(c.out);
        t += 0.0123f;
        if (t > 0.9f) t = 0.0f;
    }
    state.SetItemsProcessed(state.iterations() * kClips * kTracks);
}
BENCHMARK(BM_ClipSampling)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
