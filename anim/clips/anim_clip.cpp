/*
 * Samples compressed animation clips into four-float slots and packs keys into the formats it
 * reads. A time becomes a pair of key frames and a blend weight; sample then copies constants,
 * groups neighbouring tracks of like type, format and interpolation into runs, and hands each run
 * to a routine built for that format. A map with one entry per track, then one per constant, names
 * the target slot, and a negative entry skips it. Sampling does not test offsets or slots, so
 * check and check_map must accept clip and map beforehand. Packers and unpackers share bit layouts
 * and must change together.
 */
#include "anim/clips/anim_clip.h"

#include <cassert>
#include <cmath>
#include <cstring>
#include <vector>

#include "script/binding/quat_math.h"

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kHalfPi = 1.57079632679490f;
// Steps of the packed formats; they agree with the writers below, PackedVector::encode and
// vec3_pack48.
constexpr float kQuat48Step = 0.70710678f / 32767.0f;
constexpr float kVec48Step = 1.0f / 32767.0f;
constexpr float kVec32Step9 = 1.0f / 511.0f;
constexpr float kVec32Step10 = 1.0f / 1023.0f;
constexpr float kDeltaBaseStepX = 1.0f / 511.0f;
constexpr float kDeltaBaseStepPos = 1.0f / 1023.0f;
constexpr float kDeltaBaseStepNeg = -1.0f / 1023.0f;
constexpr float kDeltaStep4 = 1.0f / 7665.0f;   // x and y offsets (4 bits), 15 of them span one x base step
constexpr float kDeltaStep5 = 1.0f / 31713.0f;  // z offset (5 bits), 31 of them span one base step
// Parabolic sine s = B a - C a |a|, refined by s + P (s |s| - s).
constexpr float kParB = 4.0f / kPi, kParC = 4.0f / (kPi * kPi), kParP = 0.225f;
// quat_squad_control: log gives 0 above this |w|; exp gives the identity below this theta^2.
constexpr float kLogThreshold = 0.99999f;
constexpr float kExpEpsilon = 1e-12f;

// trunc toward zero into int32 without undefined conversions (NaN -> 0, clamped to +-2^30).
int32_t safe_trunc(float x) {
    if (!(x == x)) return 0;
    if (x > 1073741824.0f) return 1073741824;
    if (x < -1073741824.0f) return -1073741824;
    return static_cast<int32_t>(x);
}
int32_t clamp_key(int64_t k, int32_t s, int32_t e) { return static_cast<int32_t>(k < s ? s : (k > e ? e : k)); }
// Into [S, E] by whole loop lengths L, as stepping by L while outside would.
int32_t fold_key(int64_t k, int32_t s, int32_t e, int32_t l) {
    // The quotient is rounded up to the least number of loops that brings the key inside. With S =
    // 0, E = 4, L = 4, key -1 becomes 3 and key 5 becomes 1, while 4 stays 4. L must not be 0,
    // which callers ensure by folding only when there are more than two keys.
    if (k < s) k += ((s - k + l - 1) / l) * l;
    if (k > e) k -= ((k - e + l - 1) / l) * l;
    return static_cast<int32_t>(k);
}
float clamp01(float f) { return std::fmax(std::fmin(f, 1.0f), 0.0f); }

// Good for a in [-pi, pi] only, where the parabola meets the sine at 0, +-pi / 2 and +-pi. At pi /
// 6 the first pass gives 0.5556 and the refinement brings it to 0.5000.
Float4 parabolic_sin(Float4 a) {
    const Float4 s = a * kParB - a * simd_abs(a) * kParC;
    return s + (s * simd_abs(s) - s) * kParP;
}

// Key and fraction before folding (steps 1 and 2 of the looked-up rules).
float raw_key(float t, float offset, float rate, int32_t key_count, float period, bool period_mode, int64_t* key) {
    if (!period_mode) {
        // Truncation goes toward zero, so the fraction keeps the sign of f: -0.25 gives key 0 and
        // fraction -0.25, which the callers clamp to 0.
        const float f = (t + offset) * rate;
        const int32_t k = safe_trunc(f);
        *key = k;
        return f - static_cast<float>(k);
    }
    // In period mode the last interval ends at the period and may be longer or shorter than 1 /
    // rate. With 4 keys, rate 10 and period 0.25 it starts at 0.2, so t = 0.475 leaves r = 0.225
    // after one loop of 3 keys and yields key 5 with fraction 0.5.
    const int32_t l = key_count - 1;
    const float r = std::fmod(t, period);
    const int64_t c = static_cast<int64_t>(safe_trunc(t / period)) * l;
    const float t2 = static_cast<float>(key_count - 2) / rate;
    float fraction;
    if (r >= t2) {
        *key = c + key_count - 2;
        fraction = (r - t2) / (period - t2);
    } else {
        const float f = r * rate;
        const int32_t k = safe_trunc(f);
        *key = c + k;
        fraction = f - static_cast<float>(k);
    }
    *key += safe_trunc(offset * rate);
    return fraction;
}

int32_t start_of(float offset, float rate) { return safe_trunc(rate * offset); }
// The range moves with the offset while its length stays: offset 0.5 at rate 30 with 5 keys gives
// keys 15 to 19. Key data is indexed from 0, so the frames before the start take up storage too.
int32_t end_of(float offset, float rate, int32_t key_count) {
    return safe_trunc(static_cast<float>(key_count - 1) + rate * offset);
}

// The 16-byte format is four raw floats; the 4-byte format one packed word.
inline Float4 raw_float4(const unsigned char* p) {
    float f[4];
    std::memcpy(f, p, 16);
    return Float4::load(f);
}
inline uint32_t packed_word(const unsigned char* p) {
    uint32_t b;
    std::memcpy(&b, p, 4);
    return b;
}

// Decoders by format; false when the format has no decoder for the kind.
template <int F>
bool decode_rotation(const unsigned char* p, Float4* q) {
    if constexpr (F == 16) {
        *q = raw_float4(p);
        return true;
    } else if constexpr (F == 6) {
        *q = quat_unpack48(p);
        return true;
    } else if constexpr (F == 4) {
        *q = quat_unpack32(packed_word(p));
        return true;
    } else {
        (void)p, (void)q;
        return false;
    }
}
// Two bytes hold only an offset from the base vector in the record, while the 6- and 4-byte forms
// hold fractions of the record's range.
template <int F>
bool decode_vector(const unsigned char* p, const AnimTrackRecord& r, Float4* v) {
    if constexpr (F == 16) {
        *v = raw_float4(p);
        return true;
    } else if constexpr (F == 6) {
        *v = vec3_unpack48(p, r.range());
        return true;
    } else if constexpr (F == 4) {
        *v = vec3_unpack32(packed_word(p), r.range());
        return true;
    } else if constexpr (F == 2) {
        *v = vec3_unpack16_delta(p, r.base());
        return true;
    } else {
        (void)p, (void)r, (void)v;
        return false;
    }
}

// The squad controls of keys k0 and k1 from the four keys around them (defined with
// quat_squad_control below).
void quat_squad_controls(Float4 p, Float4 q0, Float4 q1, Float4 n, Float4* c0, Float4* c1);

// A slot is four floats and the store is an aligned one, so out has to lie on a 16-byte boundary.
inline void store_slot(float* out, int16_t slot, Float4 v) { v.store_aligned(out + 4 * static_cast<size_t>(slot)); }

// Handles one run of n records that agree in type and format. rec and map are parallel arrays; the
// four pointers are whole key frames, to which each record adds its value_offset. kp and kn are
// read only by the cubic variant, for rotations and vectors.
template <int F, bool Cubic>
void run_impl(int32_t n, uint16_t type, const AnimTrackRecord* rec, const int16_t* map, float f, const unsigned char* kp,
              const unsigned char* k0, const unsigned char* k1, const unsigned char* kn, float* out) {
    if (type == kTrackRotation) {
        // Rotations have no 8- or 2-byte form; leaving early keeps undecoded values from being
        // stored, and the slots keep what they held.
        if constexpr (F != 16 && F != 6 && F != 4) return;
        // Each track ends in one slerp at weight g (linear: the keys at f; cubic: the key and
        // control curves at 2 f (1 - f)); tracks are taken two at a time so that each pair of
        // slerps shares its arc cosine and sines.
        const float g = Cubic ? 2.0f * f * (1.0f - f) : f;
        // Index of a track that is decoded but not yet blended, or -1. A skipped track does not
        // break a pair: the partner is the next mapped one.
        int32_t held = -1;
        // Read only once a track is held; set so that no build sees them read unset.
        Float4 h0 = Float4::zero(), h1 = h0;
        for (int32_t i = 0; i < n; ++i) {
            if (map[i] < 0) continue;
            const size_t off = rec[i].value_offset;
            Float4 q0, q1;
            decode_rotation<F>(k0 + off, &q0);
            decode_rotation<F>(k1 + off, &q1);
            if constexpr (Cubic) {
                Float4 qp, qn, s0, s1;
                decode_rotation<F>(kp + off, &qp);
                decode_rotation<F>(kn + off, &qn);
                quat_squad_controls(qp, q0, q1, qn, &s0, &s1);
                // Squad: q0 becomes the point on the arc between the keys and q1 the point on the
                // arc between their controls. The closing weight 2 f (1 - f) is 0 at f = 0 and f =
                // 1, so the curve passes through both keys, and it peaks at 0.5 halfway.
                simd_slerp2(&q0, &q1, q0, q1, s0, s1, f);
            }
            if (held < 0) {
                held = i, h0 = q0, h1 = q1;
                continue;
            }
            Float4 a, b;
            simd_slerp2(&a, &b, h0, h1, q0, q1, g);
            store_slot(out, map[held], a);
            store_slot(out, map[i], b);
            held = -1;
        }
        if (held >= 0) store_slot(out, map[held], simd_slerp(h0, h1, g));
    } else if (type == kTrackTranslation || type == kTrackScale) {
        if constexpr (F == 8) return;
        // The fourth lane is fixed by type, whatever a raw 16-byte key holds there.
        const float w = type == kTrackScale ? 1.0f : 0.0f;
        for (int32_t i = 0; i < n; ++i) {
            if (map[i] < 0) continue;
            const size_t off = rec[i].value_offset;
            Float4 p1, p2;
            decode_vector<F>(k0 + off, rec[i], &p1);
            decode_vector<F>(k1 + off, rec[i], &p2);
            if constexpr (!Cubic) {
                store_slot(out, map[i], simd_with_w(p1 + (p2 - p1) * f, w));
            } else {
                Float4 p0, p3;
                decode_vector<F>(kp + off, rec[i], &p0);
                decode_vector<F>(kn + off, rec[i], &p3);
                // Catmull-Rom from p1 at f = 0 to p2 at f = 1. For values 0, 0, 1, 1 at f = 0.5
                // the bracket is 0.5 + 0.75 - 0.25 = 1, halved to 0.5.
                const float f2 = f * f, f3 = f2 * f;
                const Float4 r = (p1 * 2.0f + (p2 - p0) * f + (p0 * 2.0f - p1 * 5.0f + p2 * 4.0f - p3) * f2 +
                                 (p1 * 3.0f - p0 - p2 * 3.0f + p3) * f3) *
                                0.5f;
                store_slot(out, map[i], simd_with_w(r, w));
            }
        }
    } else if (type == kTrackCurves) {
        // Curve tracks blend linearly in both variants, and one record may fill several
        // consecutive slots, beginning with the mapped one.
        for (int32_t i = 0; i < n; ++i) {
            if (map[i] < 0) continue;
            const size_t off = rec[i].value_offset;
            dequantize_lerp16(F, f, k0 + off, k1 + off, rec[i], out + 4 * static_cast<size_t>(map[i]));
        }
    }
}

template <bool Cubic>
void run_dispatch(int32_t n, uint16_t type, uint8_t format, const AnimTrackRecord* rec, const int16_t* map, float f,
                  const unsigned char* kp, const unsigned char* k0, const unsigned char* k1, const unsigned char* kn,
                  float* out) {
    switch (format) {
        case 16: run_impl<16, Cubic>(n, type, rec, map, f, kp, k0, k1, kn, out); break;
        case 8: run_impl<8, Cubic>(n, type, rec, map, f, kp, k0, k1, kn, out); break;
        case 6: run_impl<6, Cubic>(n, type, rec, map, f, kp, k0, k1, kn, out); break;
        case 4: run_impl<4, Cubic>(n, type, rec, map, f, kp, k0, k1, kn, out); break;
        case 2: run_impl<2, Cubic>(n, type, rec, map, f, kp, k0, k1, kn, out); break;
        default: break;  // no decoder: nothing written
    }
}

bool valid_format(uint8_t f) { return f == 16 || f == 8 || f == 6 || f == 4 || f == 2; }
// True when the n floats at p are all finite.
bool finite_floats(const unsigned char* p, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        float v;
        std::memcpy(&v, p + 4 * i, 4);
        if (!std::isfinite(v)) return false;
    }
    return true;
}
// Bytes of a key frame the record reads, and slots its value covers.
int32_t record_bytes(const AnimTrackRecord& r) {
    if (r.type != kTrackCurves) return r.format;
    const int32_t e = r.element_size();
    if (e == 0) return 0;
    const int32_t n = r.format / e;
    // The curve reader takes two bytes per element whatever the element size, so the larger count
    // is the real reach. Format 4 with element size 1 makes 4 elements and reads 8 bytes.
    return 2 * n > r.format ? 2 * n : r.format;
}
int32_t record_slots(const AnimTrackRecord& r) {
    if (r.type != kTrackCurves) return 1;
    const int32_t e = r.element_size();
    if (e == 0) return 0;
    return (r.format / e + 3) / 4;
}

}  // namespace

int32_t AnimClip::start_key() const { return start_of(start_offset, static_cast<float>(frame_rate)); }
int32_t AnimClip::end_key() const { return end_of(start_offset, static_cast<float>(frame_rate), key_count); }

bool AnimClip::check(const void* record, size_t size) {
    if (!record || size < sizeof(AnimClip)) return false;
    AnimClip h;
    std::memcpy(&h, record, sizeof h);
    const int64_t sz = static_cast<int64_t>(size);
    const unsigned char* bytes = static_cast<const unsigned char*>(record);
    // Every number of the clip is finite: a length, start offset, constant, range or raw key that
    // is not is a damaged record, refused with it (sampling and timing trust its numbers).
    if (!std::isfinite(h.period) || !std::isfinite(h.start_offset)) return false;
    // Offset 0 means no name block; otherwise the two bytes of its count must fit. The sums are
    // made in 64 bits, so a huge offset cannot wrap past the size test.
    if (h.name_block_offset != 0 &&
        (h.name_block_offset < static_cast<int32_t>(sizeof(AnimClip)) || h.name_block_offset + int64_t{2} > sz))
        return false;
    if (h.constant_count > 0 &&
        (h.constant_offset < 0 || h.constant_offset + int64_t{16} * h.constant_count > sz ||
         !finite_floats(bytes + h.constant_offset, 4 * size_t{h.constant_count})))
        return false;
    // Without animated tracks sample returns before it touches key data, so the key fields may be
    // zero.
    if (h.animated_count == 0) return true;
    if (h.track_table_offset < 0 || (h.track_table_offset & 3) != 0 || h.track_table_offset + int64_t{16} * h.animated_count > sz)
        return false;
    if (h.key_count == 0 || h.frame_rate == 0 || h.key_data_offset < 0) return false;
    const float ro = static_cast<float>(h.frame_rate) * h.start_offset;
    // Written as a negation so that NaN fails too. The upper limit keeps the start key below the
    // clamp of safe_trunc, and a non-negative start keeps frame indices from going below 0.
    if (!(ro >= 0.0f && ro < 1e9f)) return false;
    if ((h.flags & kClipLooping) && (h.flags & kClipPeriodMode) && !(h.period > 0.0f && h.period < 1e30f)) return false;
    const int64_t e = h.end_key();
    // Frames are counted from 0, not from the start key: a start of 15 with 5 keys ends at 19 and
    // needs 20 frames of storage.
    if (h.key_data_offset + (e + 1) * h.key_stride > sz) return false;
    for (int32_t i = 0; i < h.animated_count; ++i) {
        AnimTrackRecord r;
        std::memcpy(&r, bytes + h.track_table_offset + 16 * static_cast<size_t>(i), 16);
        if (!valid_format(r.format)) continue;  // sampled as nothing
        if (r.value_offset + record_bytes(r) > h.key_stride) return false;
        if (r.type == kTrackCurves) continue;  // keys of 16-bit steps
        if ((r.format == 6 || r.format == 4) && r.type != kTrackRotation && !std::isfinite(r.range())) return false;
        if (r.format == 16)
            for (int64_t k = 0; k <= e; ++k)
                if (!finite_floats(bytes + h.key_data_offset + k * h.key_stride + r.value_offset, 4)) return false;
    }
    return true;
}

// The map must have animated_count + constant_count entries. A curve track is checked for all the
// slots it covers, not only its first.
bool AnimClip::check_map(const AnimClip* clip, const int16_t* map, int32_t slot_count) {
    for (int32_t i = 0; i < clip->animated_count; ++i) {
        if (map[i] < 0) continue;
        const AnimTrackRecord& r = clip->tracks()[i];
        if (map[i] + record_slots(r) > slot_count) return false;
    }
    for (int32_t i = 0; i < clip->constant_count; ++i) {
        const int16_t s = map[clip->animated_count + i];
        if (s >= 0 && s >= slot_count) return false;
    }
    return true;
}

float AnimClip::key_time_looped(float t, int32_t* key0, int32_t* key1, float offset, float rate, int32_t key_count,
                                float period, bool period_mode) {
    const int32_t s = start_of(offset, rate), e = end_of(offset, rate, key_count);
    int64_t key;
    const float fraction = raw_key(t, offset, rate, key_count, period, period_mode, &key);
    // The keys are folded one by one, so a pair can straddle the seam: with 5 keys at rate 10 and
    // no offset, t = 0.45 gives key0 = 4 and key1 = 1, since keys 0 and 4 are the same point of
    // the loop. Two keys or fewer are clamped; a single key would make the loop length, the
    // divisor in fold_key, 0.
    if (key_count > 2) {
        const int32_t l = key_count - 1;
        *key0 = fold_key(key, s, e, l);
        *key1 = fold_key(key + 1, s, e, l);
    } else {
        *key0 = clamp_key(key, s, e);
        *key1 = clamp_key(key + 1, s, e);
    }
    return clamp01(fraction);
}

// Past the end both keys become the last key, so the pose holds whatever the fraction is.
float AnimClip::key_time_clamped(float t, int32_t* key0, int32_t* key1, float offset, float rate, int32_t key_count,
                                 float period, bool period_mode) {
    const int32_t s = start_of(offset, rate), e = end_of(offset, rate, key_count);
    int64_t key;
    const float fraction = raw_key(t, offset, rate, key_count, period, period_mode, &key);
    *key0 = clamp_key(key, s, e);
    *key1 = clamp_key(key + 1, s, e);
    return clamp01(fraction);
}

// Slots that no map entry names keep their former content, so a caller that needs defaults fills
// out first, as sample_root does.
float* AnimClip::sample(const AnimClip* clip, float t, const int16_t* map, float* out) {
    const int32_t a = clip->animated_count, c = clip->constant_count;
    if (a + c == 0) return out;
    assert(simd_is_aligned(out));
    const float rate = static_cast<float>(clip->frame_rate);
    const bool looping = (clip->flags & kClipLooping) != 0;
    const bool period_mode = (clip->flags & kClipPeriodMode) != 0;
    const int32_t k = clip->key_count;
    int32_t key0, key1;
    const float f = looping ? key_time_looped(t, &key0, &key1, clip->start_offset, rate, k, clip->period, period_mode)
                            : key_time_clamped(t, &key0, &key1, clip->start_offset, rate, k, clip->period, period_mode);
    const int32_t s = clip->start_key(), e = clip->end_key();
    int32_t kp, kn;
    // The outer neighbours for the cubic runs follow the rule that chose the pair. Looping over 5
    // keys, key0 = 0 has key 3 before it, because key 4 repeats key 0; when clamped, an end key is
    // its own neighbour.
    if (looping && k > 2) {
        kp = fold_key(int64_t{key0} - 1, s, e, k - 1);
        kn = fold_key(int64_t{key1} + 1, s, e, k - 1);
    } else {
        kp = clamp_key(int64_t{key0} - 1, s, e);
        kn = clamp_key(int64_t{key1} + 1, s, e);
    }
    const float* constants = reinterpret_cast<const float*>(clip->constants());
    for (int32_t i = 0; i < c; ++i) {
        // Constants are written before the tracks, so an animated track mapped to the same slot
        // wins.
        const int16_t slot = map[a + i];
        if (slot >= 0) std::memcpy(out + 4 * static_cast<size_t>(slot), constants + 4 * static_cast<size_t>(i), 16);
    }
    if (a == 0) return out;
    const unsigned char* keys = clip->key_data();
    const size_t stride = clip->key_stride;
    const unsigned char* pp = keys + static_cast<size_t>(kp) * stride;
    const unsigned char* p0 = keys + static_cast<size_t>(key0) * stride;
    const unsigned char* p1 = keys + static_cast<size_t>(key1) * stride;
    const unsigned char* pn = keys + static_cast<size_t>(kn) * stride;
    const AnimTrackRecord* rec = clip->tracks();
    for (int32_t j = 0; j < a;) {
        const AnimTrackRecord& first = rec[j];
        int32_t n = 1;
        // The XOR under the mask compares the linear flag alone, so other flags may differ within
        // a run.
        while (j + n < a && rec[j + n].type == first.type && rec[j + n].format == first.format &&
               ((rec[j + n].flags ^ first.flags) & kTrackLinear) == 0)
            ++n;
        if (first.flags & kTrackLinear)
            run_dispatch<false>(n, first.type, first.format, rec + j, map + j, f, pp, p0, p1, pn, out);
        else
            run_dispatch<true>(n, first.type, first.format, rec + j, map + j, f, pp, p0, p1, pn, out);
        j += n;
    }
    return out;
}

// Builds a header with no tracks, constants or keys, which check accepts when the duration is
// finite and for which sample writes nothing. A non-zero name_count adds a block that holds the
// two-byte count alone. A null packed leaves those words zero.
std::vector<unsigned char> write_trackless_clip(float duration, uint8_t flags, uint8_t category, const uint32_t packed[5],
                                                uint16_t name_count) {
    std::vector<unsigned char> b(sizeof(AnimClip) + (name_count ? 2 : 0), 0);
    AnimClip h;
    std::memset(&h, 0, sizeof h);
    h.period = duration;
    h.flags = flags;
    h.category = category;
    if (packed) std::memcpy(h.packed, packed, sizeof h.packed);
    if (name_count) {
        h.name_block_offset = static_cast<int32_t>(sizeof(AnimClip));
        std::memcpy(b.data() + sizeof(AnimClip), &name_count, 2);
    }
    std::memcpy(b.data(), &h, sizeof h);
    return b;
}

void AnimClip::sample_root(const AnimClip* clip, float t, float out[4]) {
    // Zeros are the answer for a null clip, one without root motion, or one whose first two tracks
    // are not translation then rotation.
    out[0] = out[1] = out[2] = out[3] = 0.0f;
    if (!clip || !(clip->flags & kClipRootMotion) || clip->animated_count < 2) return;
    const AnimTrackRecord* rec = clip->tracks();
    if (rec[0].type != kTrackTranslation || rec[1].type != kTrackRotation) return;
    // Only the two root tracks are mapped: slot 0 the translation, slot 1 the rotation.
    constexpr int32_t kInline = 256;
    const int32_t n = clip->animated_count + clip->constant_count;
    int16_t inline_map[kInline];
    std::vector<int16_t> wide;
    int16_t* map = inline_map;
    if (n > kInline) {
        wide.resize(static_cast<size_t>(n));
        map = wide.data();
    }
    for (int32_t i = 0; i < n; ++i) map[i] = -1;
    map[0] = 0;
    map[1] = 1;
    // The rotation slot begins as the identity, so a rotation without a decoder yields angle 0.
    alignas(16) float slots[8] = {0, 0, 0, 0, 0, 0, 0, 1};
    sample(clip, t, map, slots);
    out[0] = slots[0];
    out[1] = slots[1];
    out[2] = slots[2];
    // Keeps just the turn about y, read from the y and w parts: qy = qw = 0.7071 gives 2 * pi / 4,
    // a quarter turn. The result lies in [-2 pi, 2 pi] and is not wrapped, so q and -q give angles
    // 2 pi apart.
    const float qy = slots[5], qw = slots[7];
    out[3] = 2.0f * std::atan2(qy, qw);
}

void AnimTrack::interpolate_run(int32_t n, uint16_t type, uint8_t format, const AnimTrackRecord* records,
                                const int16_t* map, float fraction, const unsigned char* kp, const unsigned char* k0,
                                const unsigned char* k1, const unsigned char* kn, float* out) {
    run_dispatch<false>(n, type, format, records, map, fraction, kp, k0, k1, kn, out);
}
void AnimTrack::interpolate_run_cubic(int32_t n, uint16_t type, uint8_t format, const AnimTrackRecord* records,
                                      const int16_t* map, float fraction, const unsigned char* kp,
                                      const unsigned char* k0, const unsigned char* k1, const unsigned char* kn,
                                      float* out) {
    run_dispatch<true>(n, type, format, records, map, fraction, kp, k0, k1, kn, out);
}

int32_t dequantize_lerp16(int32_t format, float fraction, const unsigned char* a, const unsigned char* b,
                          const AnimTrackRecord& record, float* out) {
    const int32_t e = record.element_size();
    if (e == 0) return 0;
    const int32_t n = format / e;
    // The divisor d is the largest value of this many bits. Format 8 with element size 2 gives 4
    // values, 16 bits and d = 65535, so a stored 65535 reads as 1.
    const int32_t bits = format * e;
    // The double remainder keeps the shift in 0 to 31 for products above 32 too, as a negative
    // operand leaves a negative remainder: 48 bits give 16. A shift by 32 would be undefined.
    const uint32_t shift = static_cast<uint32_t>(((32 - bits) % 32 + 32) % 32);
    const uint32_t d = 0xFFFFFFFFu >> shift;
    const float inv = 1.0f / static_cast<float>(d);
    for (int32_t i = 0; i < n; ++i) {
        uint16_t va, vb;
        std::memcpy(&va, a + 2 * i, 2);
        std::memcpy(&vb, b + 2 * i, 2);
        const float x = static_cast<float>(va) * inv, y = static_cast<float>(vb) * inv;
        out[i] = x + (y - x) * fraction;
    }
    return 4 * n;
}

// The word holds three angles, of 10, 9 and 9 bits, and four sign flags. The magnitudes are sA sB
// sC, sA sB cC, sA cB and cA, whose squares sum to 1 up to the error of the parabola, so no
// normalising follows.
Float4 quat_unpack32(uint32_t bits) {
    const float a = static_cast<float>((bits >> 18) & 1023u) * kQuat32StepA;
    const float b = static_cast<float>((bits >> 9) & 511u) * kQuat32StepBC;
    const float c = static_cast<float>(bits & 511u) * kQuat32StepBC;
    const Float4 angles = Float4::set(a, b, c, 0.0f);
    const Float4 sines = parabolic_sin(angles);
    // cos(x) is taken as sin(x + pi / 2); a sum beyond pi is lowered by a full turn to stay where
    // the parabola is valid.
    Float4 shifted = angles + Float4::splat(kHalfPi);
    shifted = shifted - simd_and(simd_gt(shifted, Float4::splat(kPi)), Float4::splat(2.0f * kPi));
    const Float4 cosines = parabolic_sin(shifted);
    // (sA sA sA cA) x (sB sB cB 1) x (sC cC 1 1) = (|x|, |y|, |z|, |w|).
    const __m128 ta = _mm_shuffle_ps(sines.m128(), cosines.m128(), _MM_SHUFFLE(0, 0, 0, 0));
    const __m128 tb = _mm_shuffle_ps(sines.m128(), cosines.m128(), _MM_SHUFFLE(1, 1, 1, 1));
    const __m128 tc = _mm_shuffle_ps(sines.m128(), cosines.m128(), _MM_SHUFFLE(2, 2, 2, 2));
    const Float4 v1 = _mm_shuffle_ps(ta, ta, _MM_SHUFFLE(2, 0, 0, 0));
    const Float4 v2 = simd_with_w(tb, 1.0f);
    const Float4 v3 = _mm_movelh_ps(_mm_shuffle_ps(tc, tc, _MM_SHUFFLE(2, 0, 2, 0)), _mm_set1_ps(1.0f));
    const Float4 mags = v1 * v2 * v3;
    // A clear positive flag (bits 31, 30, 29, 28 for x, y, z, w) negates the lane.
    const __m128i flags = _mm_setr_epi32(static_cast<int32_t>(bits), static_cast<int32_t>(bits << 1),
                                         static_cast<int32_t>(bits << 2), static_cast<int32_t>(bits << 3));
    const __m128 neg = _mm_andnot_ps(_mm_castsi128_ps(flags), _mm_set1_ps(-0.0f));
    return _mm_xor_ps(mags.m128(), neg);
}

Float4 quat_unpack48(const unsigned char* key) {
    uint16_t h[3];
    std::memcpy(h, key, 6);
    // The first word is the most significant. Bit 47 is the sign of the omitted component, bits 45
    // and 46 are its index, and three signed 15-bit fields follow.
    const uint64_t v = (uint64_t{h[0]} << 32) | (uint64_t{h[1]} << 16) | h[2];
    auto comp = [&](int shift) {
        const uint32_t field = static_cast<uint32_t>(v >> shift) & 0x7FFFu;
        // Shifting left by one puts the field's top bit in the int16 sign position, so the value
        // comes out signed and doubled: field 0x7FFF is -2 steps.
        return static_cast<float>(static_cast<int16_t>(static_cast<uint16_t>(field << 1))) * kQuat48Step;
    };
    const float c0 = comp(0), c1 = comp(15), c2 = comp(30);
    // The omitted component follows from unit length; rounding can push the remainder just under
    // 0, which the next line turns into 0 instead of NaN.
    const float s = 1.0f - c0 * c0 - c1 * c1 - c2 * c2;
    float l = s > 0.0f ? std::sqrt(s) : 0.0f;
    if ((v >> 47) & 1u) l = -l;
    switch ((v >> 45) & 3u) {
        case 0: return Float4::set(l, c2, c1, c0);
        case 1: return Float4::set(c2, l, c1, c0);
        case 2: return Float4::set(c2, c1, l, c0);
        default: return Float4::set(c2, c1, c0, l);
    }
}

// Each word is a sign flag, set for positive, and a 15-bit fraction of range: with range 10,
// 0xFFFF is 10 and 0x4000 about -5.
Float4 vec3_unpack48(const unsigned char* key, float range) {
    uint16_t h[3];
    std::memcpy(h, key, 6);
    float c[3];
    for (int k = 0; k < 3; ++k) {
        const float m = static_cast<float>(h[k] & 0x7FFFu) * kVec48Step * range;
        c[k] = (h[k] & 0x8000u) ? m : -m;
    }
    return Float4::set(c[0], c[1], c[2], 0.0f);
}

Float4 vec3_unpack32(uint32_t w, float range) {
    const float x = static_cast<float>((w >> 20) & 511u) * kVec32Step9;
    const float y = static_cast<float>((w >> 10) & 1023u) * kVec32Step10;
    const float z = static_cast<float>(w & 1023u) * kVec32Step10;
    // The flags of x, y and z sit in bits 31, 30 and 29 and are shifted to their lane's sign
    // position, where a clear one negates. The -1 keeps w positive.
    const __m128i flags = _mm_setr_epi32(static_cast<int32_t>(w), static_cast<int32_t>(w << 1), static_cast<int32_t>(w << 2), -1);
    const __m128 neg = _mm_andnot_ps(_mm_castsi128_ps(flags), _mm_set1_ps(-0.0f));
    return Float4(_mm_xor_ps(Float4::set(x, y, z, 0.0f).m128(), neg)) * range;
}

// The base word has the layout of vec3_unpack32, without a range. The key adds offsets of 4, 4 and
// 5 bits that are never negative, so the base has to lie at or below the vector in each component.
Float4 vec3_unpack16_delta(const unsigned char* key, uint32_t b) {
    uint16_t k;
    std::memcpy(&k, key, 2);
    float bx = static_cast<float>((b >> 20) & 511u) * kDeltaBaseStepX;
    if (!((b >> 31) & 1u)) bx = -bx;
    const float by = static_cast<float>((b >> 10) & 1023u) * (((b >> 30) & 1u) ? kDeltaBaseStepPos : kDeltaBaseStepNeg);
    const float bz = static_cast<float>(b & 1023u) * (((b >> 29) & 1u) ? kDeltaBaseStepPos : kDeltaBaseStepNeg);
    const float ox = static_cast<float>((k >> 9) & 15u) * kDeltaStep4;
    const float oy = static_cast<float>((k >> 5) & 15u) * kDeltaStep4;
    const float oz = static_cast<float>(k & 31u) * kDeltaStep5;
    return Float4::set(bx + ox, by + oy, bz + oz, 0.0f);
}

float* decode_key_quat32(float* out, const unsigned char* key) {
    quat_unpack32(packed_word(key)).store(out);
    return out;
}
float* decode_key_quat48(float* out, const unsigned char* key) {
    quat_unpack48(key).store(out);
    return out;
}
float* decode_key_raw16(float* out, const unsigned char* key) {
    std::memcpy(out, key, 16);
    return out;
}
float* decode_key_vec32(float* out, const unsigned char* key, float range) {
    vec3_unpack32(packed_word(key), range).store(out);
    return out;
}
float* decode_key_vec48(float* out, const unsigned char* key, float range) {
    vec3_unpack48(key, range).store(out);
    return out;
}

// Inverts quat_unpack32: a from |w|, b from |z| / sin a, c from the ratio of |x| to |y|. The
// identity (0, 0, 0, 1) has all angles 0 and all flags set, which packs to 0xF0000000.
uint32_t quat_pack32(const float q[4]) {
    const float ax = std::fabs(q[0]), ay = std::fabs(q[1]), az = std::fabs(q[2]), aw = std::fabs(q[3]);
    const float a = std::acos(std::fmin(aw, 1.0f));
    const float sa = std::sin(a);
    // Near a = 0 the vector part vanishes and b carries no information, so 0 is used in place of a
    // division by almost 0.
    const float b = sa > 1e-7f ? std::acos(std::fmin(az / sa, 1.0f)) : 0.0f;
    const float c = std::atan2(ax, ay);
    auto field = [](float angle, float step, uint32_t top) {
        const float f = std::nearbyint(angle / step);
        return f < 0.0f ? 0u : (f > static_cast<float>(top) ? top : static_cast<uint32_t>(f));
    };
    uint32_t w = (field(a, kQuat32StepA, kQuat32MaxA) << 18) | (field(b, kQuat32StepBC, kQuat32MaxBC) << 9) |
                 field(c, kQuat32StepBC, kQuat32MaxBC);
    if (q[0] >= 0.0f) w |= 1u << 31;
    if (q[1] >= 0.0f) w |= 1u << 30;
    if (q[2] >= 0.0f) w |= 1u << 29;
    if (q[3] >= 0.0f) w |= 1u << 28;
    return w;
}

// Expects a unit quaternion, since the largest component is not stored but rebuilt from the other
// three, which then cannot exceed sqrt(1/2) in magnitude.
void quat_pack48(const float q[4], unsigned char out[6]) {
    int largest = 0;
    for (int k = 1; k < 4; ++k)
        if (std::fabs(q[k]) > std::fabs(q[largest])) largest = k;
    float rest[3];
    for (int k = 0, j = 0; k < 4; ++k)
        if (k != largest) rest[j++] = q[k];
    auto field = [](float c) {
        // Halved because quat_unpack48 doubles the field: 0.5 becomes 11585, read back as 23170
        // steps, or 0.500005. The clamp keeps the value within 15 signed bits before masking.
        float f = std::nearbyint(c / kQuat48Step / 2.0f);
        if (f > 16383.0f) f = 16383.0f;
        if (f < -16384.0f) f = -16384.0f;
        return static_cast<uint64_t>(static_cast<int32_t>(f)) & 0x7FFFu;
    };
    // (c2, c1, c0) are the three smaller components in index order.
    uint64_t v = (field(rest[0]) << 30) | (field(rest[1]) << 15) | field(rest[2]);
    v |= static_cast<uint64_t>(largest) << 45;
    if (q[largest] < 0.0f) v |= uint64_t{1} << 47;
    const uint16_t h[3] = {static_cast<uint16_t>(v >> 32), static_cast<uint16_t>(v >> 16), static_cast<uint16_t>(v)};
    std::memcpy(out, h, 6);
}

// Rounds each component toward minus infinity, because the offsets only add: a positive magnitude
// is floored and a negative one ceiled. y = -0.5 is 511.5 steps, stored as 512, so the base is
// -0.50049.
uint32_t vec3_pack16_base(const float v[3]) {
    auto down = [](float c, float step, uint32_t top, bool* positive) {
        *positive = c >= 0.0f;
        const float f = *positive ? std::floor(c / step) : std::ceil(-c / step);
        return f < 0.0f ? 0u : (f > static_cast<float>(top) ? top : static_cast<uint32_t>(f));
    };
    bool px, py, pz;
    const uint32_t x = down(v[0], kDeltaBaseStepX, 511, &px);
    const uint32_t y = down(v[1], kDeltaBaseStepPos, 1023, &py);
    const uint32_t z = down(v[2], kDeltaBaseStepPos, 1023, &pz);
    return (px ? 1u << 31 : 0u) | (py ? 1u << 30 : 0u) | (pz ? 1u << 29 : 0u) | (x << 20) | (y << 10) | z;
}

uint16_t vec3_pack16_delta(const float v[3], uint32_t base) {
    // The base is decoded with a zero key, so offsets are measured from the very value the reader
    // adds them to. y = -0.5 over base -0.50049 is 3.75 steps, stored as 4. Vectors below the base
    // are pinned to offset 0, those too far above it to 15, or 31 for z.
    const unsigned char zero[2] = {0, 0};
    float b[4];
    vec3_unpack16_delta(zero, base).store(b);
    auto off = [](float d, float step, uint32_t top) {
        const float f = std::nearbyint(d / step);
        return f < 0.0f ? 0u : (f > static_cast<float>(top) ? top : static_cast<uint32_t>(f));
    };
    return static_cast<uint16_t>((off(v[0] - b[0], kDeltaStep4, 15) << 9) | (off(v[1] - b[1], kDeltaStep4, 15) << 5) |
                                 off(v[2] - b[2], kDeltaStep5, 31));
}

namespace {
// acos(w) / sqrt(1 - w^2) in each lane (the scale that takes a unit quaternion's vector part to
// its log), from the arc cosine polynomial P (acos x = sqrt(1 - x) P(x) on [0, 1]): P(w) / sqrt(1 + w)
// for w >= 0 and pi / sqrt(1 - w^2) - P(-w) / sqrt(1 + |w|) below, neither dividing by a small
// difference. Lanes with |w| above the log threshold (or NaN) give 0, the log's zero there.
Float4 log_scales(Float4 w) {
    const Float4 one = Float4::splat(1.0f);
    const Float4 x = simd_abs(w);
    const Float4 r_plus = simd_rsqrt<2>(one + x);
    const Float4 pos = simd_acos_poly(x) * r_plus;
    // Both branches give pi / 2 at w = 0. At w = -0.5, pos is 1.2092 and neg is 3.6276 - 1.2092 =
    // 2.4184, which equals acos(-0.5) / sqrt(0.75).
    const Float4 neg = r_plus * simd_rsqrt<2>(one - x) * kPi - pos;
    return simd_and(simd_le(x, Float4::splat(kLogThreshold)), simd_select(simd_lt(w, Float4::zero()), pos, neg));
}

// exp of the pure quaternions (v0, 0) and (v1, 0): (v sin|v| / |v|, cos|v|), the identity below
// the exp epsilon of |v|^2. sin(r) / r and cos(r) are series in r^2, exact to float for |r| <= pi / 2
// (control vectors are a quarter of two logs, each at most pi long), so no square root is taken.
void quat_exp2(Float4 v0, Float4 v1, Float4* e0, Float4* e1) {
    const Float4 z = _mm_unpacklo_ps(simd_dot3(v0, v0).m128(), simd_dot3(v1, v1).m128());  // (z0, z1, z0, z1)
    constexpr float kSinc[7] = {1.0f, -1.0f / 6, 1.0f / 120, -1.0f / 5040, 1.0f / 362880, -1.0f / 39916800, 1.0f / 6227020800.0f};
    constexpr float kCos[7] = {1.0f, -1.0f / 2, 1.0f / 24, -1.0f / 720, 1.0f / 40320, -1.0f / 3628800, 1.0f / 479001600};
    Float4 sn = Float4::splat(kSinc[6]), cs = Float4::splat(kCos[6]);
    for (int i = 5; i >= 0; --i) {
        sn = simd_madd(sn, z, Float4::splat(kSinc[i]));
        cs = simd_madd(cs, z, Float4::splat(kCos[i]));
    }
    const Float4 keep = simd_le(Float4::splat(kExpEpsilon), z);
    const Float4 identity = Float4::set(0.0f, 0.0f, 0.0f, 1.0f);
    // (v sinc, cos) where kept, written as the w-lane select of the two.
    const Float4 w_lane = _mm_castsi128_ps(_mm_setr_epi32(0, 0, 0, -1));
    const Float4 r0 = simd_select(w_lane, v0 * sn.splat_lane<0>(), cs.splat_lane<0>());
    const Float4 r1 = simd_select(w_lane, v1 * sn.splat_lane<1>(), cs.splat_lane<1>());
    *e0 = simd_select(keep.splat_lane<0>(), identity, r0);
    *e1 = simd_select(keep.splat_lane<1>(), identity, r1);
}

// The controls of two neighbouring keys, c0 = control(p, q0, q1) and c1 = control(q0, q1, n): four
// logs and two exps computed four- and two-wide.
void quat_squad_controls(Float4 p, Float4 q0, Float4 q1, Float4 n, Float4* c0, Float4* c1) {
    const __m128 conj = _mm_setr_ps(-0.0f, -0.0f, -0.0f, 0.0f);
    const Float4 q0c = _mm_xor_ps(q0.m128(), conj), q1c = _mm_xor_ps(q1.m128(), conj);
    // Each product is the rotation from a key to one of its neighbours: m0 and m1 start at q0, m2
    // and m3 at q1. Flipping x, y and z above gave the inverses, which holds for unit quaternions.
    const Float4 m0 = simd_quat_mul(p, q0c), m1 = simd_quat_mul(q1, q0c);
    const Float4 m2 = simd_quat_mul(q0, q1c), m3 = simd_quat_mul(n, q1c);
    const Float4 w = _mm_shuffle_ps(_mm_shuffle_ps(m0.m128(), m1.m128(), _MM_SHUFFLE(3, 3, 3, 3)),
                                   _mm_shuffle_ps(m2.m128(), m3.m128(), _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(2, 0, 2, 0));
    const Float4 s = log_scales(w);
    // Minus a quarter of the summed logs. When the keys turn evenly about one axis, as at 0, 30
    // and 60 degrees, the two logs are opposite, the exponent is 0 and the control equals its key.
    const Float4 v0 = (m0 * s.splat_lane<0>() + m1 * s.splat_lane<1>()) * -0.25f;
    const Float4 v1 = (m2 * s.splat_lane<2>() + m3 * s.splat_lane<3>()) * -0.25f;
    Float4 e0, e1;
    quat_exp2(simd_with_w(v0, 0.0f), simd_with_w(v1, 0.0f), &e0, &e1);
    *c0 = simd_quat_mul(e0, q0);
    *c1 = simd_quat_mul(e1, q1);
}
}  // namespace

Float4 quat_squad_control(Float4 previous, Float4 current, Float4 next) {
    Float4 c, unused;
    // c depends on the first three arguments alone, so next is passed again as a filler and the
    // second control is dropped.
    quat_squad_controls(previous, current, next, next, &c, &unused);
    return c;
}

float* vec4_catmull_rom(float* out, float t, const float* p0, const float* p1, const float* p2, const float* p3) {
    // All inputs are loaded before the store, so out may be one of them. The weights are those of
    // the cubic vector runs, here with the fourth lane interpolated too.
    const Float4 a = Float4::load(p0), b = Float4::load(p1), c = Float4::load(p2), d = Float4::load(p3);
    const float t2 = t * t, t3 = t2 * t;
    ((b * 2.0f + (c - a) * t + (a * 2.0f - b * 5.0f + c * 4.0f - d) * t2 + (b * 3.0f - a - c * 3.0f + d) * t3) * 0.5f).store(out);
    return out;
}

// The blob is a 32-bit count n, n four-byte items, then 16-bit offsets counted from the start of
// the blob. With n = 3, entry 1 has its offset at byte 4 + 12 + 2 = 18. i is not compared with n,
// so it must already be in range.
const unsigned char* keyed_blob_entry(const unsigned char* blob, int32_t i) {
    uint32_t n;
    std::memcpy(&n, blob, 4);
    uint16_t off;
    std::memcpy(&off, blob + 4 + 4 * static_cast<size_t>(n) + 2 * static_cast<size_t>(i), 2);
    return blob + off;
}
