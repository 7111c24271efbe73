#pragma once
// The value records of effect files: ranges (stored maximum first), easings, packed colours,
// keyed curves and colour parameters, as the loader keeps them in memory. Records that a file
// copies as one block have the file's byte layout, pinned by the static_asserts below.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "script/binding/dyn_array.h"
#include "script/binding/vector_math.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Four float or int32 lanes (the compiler's vector extension: SSE registers on x86-64).
using EffectFloat4 = float __attribute__((vector_size(16)));
using EffectInt4 = int32_t __attribute__((vector_size(16)));

// Lane by lane `mask ? yes : no`, with mask lanes all ones or all zeros.
inline EffectFloat4 effect_select4(EffectInt4 mask, EffectFloat4 yes, EffectFloat4 no) {
    EffectInt4 y, n;
    std::memcpy(&y, &yes, sizeof y);
    std::memcpy(&n, &no, sizeof n);
    const EffectInt4 r = (mask & y) | (~mask & n);
    EffectFloat4 out;
    std::memcpy(&out, &r, sizeof out);
    return out;
}

class EffectReader;

// The first word of every effect file.
constexpr int32_t kEffectFileMagic = 0x58464543;
// The newest format; later versions are read like this one.
constexpr int32_t kEffectNewestVersion = 13;
// The kind of a translation, rotation or scale that the loader found to do nothing.
constexpr int32_t kEffectParamNone = 0x7FFFFFFE;

struct EffectVec2 {
    float x, y;
};
// The effects' one 3-vector: the record the effect files store, and the vector the runtime and
// the builders compute with.
struct EffectVec3 {
    float x, y, z;
};
static_assert(sizeof(EffectVec3) == 12);

inline EffectVec3 effect_vec3(const float v[3]) { return {v[0], v[1], v[2]}; }
inline void effect_vec3_store(float out[3], const EffectVec3& v) { out[0] = v.x, out[1] = v.y, out[2] = v.z; }
inline EffectVec3 effect_vec3_add(const EffectVec3& a, const EffectVec3& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline EffectVec3 effect_vec3_sub(const EffectVec3& a, const EffectVec3& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline EffectVec3 effect_vec3_scale(const EffectVec3& a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline EffectVec3 effect_vec3_neg(const EffectVec3& a) { return {-a.x, -a.y, -a.z}; }
// The dot and cross products are the shared float-array routines.
inline float effect_vec3_dot(const EffectVec3& a, const EffectVec3& b) { return vec3_dot(&a.x, &b.x); }
inline EffectVec3 effect_vec3_cross(const EffectVec3& a, const EffectVec3& b) {
    EffectVec3 r;
    vec3_cross(&r.x, &a.x, &b.x);
    return r;
}
inline float effect_vec3_length(const EffectVec3& a) { return std::sqrt(effect_vec3_dot(a, a)); }

// Every range is kept maximum first; a sample is min + (max - min) * r.
struct EffectFloatRange {
    float max, min;
};
struct EffectIntRange {
    int32_t max, min;
};
struct EffectVec2Range {
    EffectVec2 max, min;
};
struct EffectVec3Range {
    EffectVec3 max, min;
};
struct EffectColourRange {
    uint32_t max, min;
};

// eased(t) = ((a*t + b)*t + c)*t.
struct EffectEasing {
    float a, b, c;
    float eased(float t) const { return ((a * t + b) * t + c) * t; }
};

struct EffectVec3Motion {
    EffectVec3Range value, velocity, acceleration;
};
struct EffectVec3Easing {
    EffectVec3Range start, end;
    EffectEasing easing;
};
struct EffectAxisMotion {
    EffectVec3Range axis;
    EffectFloatRange angle, velocity, acceleration;
};
struct EffectAxisEasing {
    EffectVec3Range axis;
    EffectFloatRange start, end;
    EffectEasing easing;
};
struct EffectFloatMotion {
    EffectFloatRange value, velocity, acceleration;
};
struct EffectFloatEasing {
    EffectFloatRange start, end;
    EffectEasing easing;
};
struct EffectVec2Motion {
    EffectVec2Range value, velocity, acceleration;
};
struct EffectVec2Easing {
    EffectVec2Range start, end;
    EffectEasing easing;
};

static_assert(sizeof(EffectVec3Range) == 24 && sizeof(EffectVec3Motion) == 72 && sizeof(EffectVec3Easing) == 60);
static_assert(sizeof(EffectAxisMotion) == 48 && sizeof(EffectAxisEasing) == 52);
static_assert(sizeof(EffectFloatMotion) == 24 && sizeof(EffectFloatEasing) == 28);
static_assert(sizeof(EffectVec2Motion) == 48 && sizeof(EffectVec2Easing) == 44);

// A random value source in [0, 1): the play's generator, or a test's.
class EffectRandomSource {
public:
    virtual ~EffectRandomSource() = default;
    virtual float next() = 0;
    float range(const EffectFloatRange& r) { return r.min + (r.max - r.min) * next(); }
};

// A keyed float curve. Keys lie `step` frames apart; the last segment ends at `length`.
struct EffectCurve {
    int32_t start_frame;
    int32_t length;
    int32_t step;
    int32_t pre_mode;   // before the first key: 0 hold, 1 repeat, 2 repeat mirrored
    int32_t post_mode;  // after the last key: the same three
    DynArray4 keys;
    float default_value;  // the value of a curve without keys
    EffectFloatRange offset;

    void init();
    void release() { keys.release(); }
    int32_t key_count() const { return keys.count; }
    float key(int32_t i) const { return keys.as<float>(i); }

    // Reads one curve record (32-byte header, then the keys). A negative key count, keys with a
    // length or step of 0 or less, or a mode outside 0 to 2 fail the reader.
    bool read(EffectReader& reader);
    // Both offsets and every key times the factor, or negated.
    void scale(float factor);
    void negate();
    float evaluate(int32_t frame) const;
};

// Sets of curves owned as one heap block by a node or a colour parameter.
template <int N>
struct EffectCurveSet {
    EffectCurve curves[N];

    static EffectCurveSet* create() {
        auto* set = new EffectCurveSet;
        for (EffectCurve& c : set->curves) c.init();
        return set;
    }
    static void destroy(EffectCurveSet* set) {
        if (!set) return;
        for (EffectCurve& c : set->curves) c.release();
        delete set;
    }
    bool read(EffectReader& reader) {
        for (EffectCurve& c : curves)
            if (!c.read(reader)) return false;
        return true;
    }
    void set_default(float value) {
        for (EffectCurve& c : curves) c.default_value = value;
    }
    EffectCurve& operator[](int i) { return curves[i]; }
    const EffectCurve& operator[](int i) const { return curves[i]; }
};
using EffectCurve2 = EffectCurveSet<2>;
using EffectCurve3 = EffectCurveSet<3>;
using EffectCurve4 = EffectCurveSet<4>;

// Colour modes of random and eased colours.
constexpr uint8_t kEffectColourRgb = 0;
constexpr uint8_t kEffectColourHsv = 1;

// A colour parameter: 0 fixed, 1 random, 2 easing, 3 curve (red, green, blue, alpha).
struct EffectColourParameter {
    int32_t kind;
    uint32_t fixed;
    uint8_t random_mode;
    EffectColourRange random;
    uint8_t start_mode;
    uint8_t end_mode;
    EffectColourRange start;
    EffectColourRange end;
    EffectEasing easing;
    EffectCurve4* curves;  // kind 3 only; owned

    void init();
    void release();
    // Reads the parameter; `allow_curve` false refuses kind 3 (the ribbon and ring colours).
    bool read(EffectReader& reader, int32_t version, bool allow_curve);
};

// Packed colours: bytes red, green, blue, alpha (the lowest byte of the word is red).
constexpr uint32_t effect_colour_pack(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    return (r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16) | ((a & 0xFF) << 24);
}
constexpr uint32_t effect_colour_channel(uint32_t colour, int i) { return (colour >> (8 * i)) & 0xFF; }

// The channels of a packed colour in lanes 0 (red) to 3 (alpha), and back from lanes holding 0
// to 255 each.
inline EffectInt4 effect_colour_lanes(uint32_t colour) {
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    return (EffectInt4)_mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int32_t>(colour)), zero), zero);
#else
    return EffectInt4{static_cast<int32_t>(colour & 0xFF), static_cast<int32_t>((colour >> 8) & 0xFF),
                      static_cast<int32_t>((colour >> 16) & 0xFF), static_cast<int32_t>(colour >> 24)};
#endif
}
inline uint32_t effect_colour_from_lanes(EffectInt4 lanes) {
#if defined(__SSE2__)
    const __m128i words = _mm_packs_epi32((__m128i)lanes, (__m128i)lanes);
    return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(words, words)));
#else
    return effect_colour_pack(static_cast<uint32_t>(lanes[0]), static_cast<uint32_t>(lanes[1]),
                              static_cast<uint32_t>(lanes[2]), static_cast<uint32_t>(lanes[3]));
#endif
}

// Per channel from + (to - from) * t, clamped to 0..255, fraction dropped (the four channels in
// four lanes; each lane is what one channel's float steps give). Inline: every instance with an
// eased colour blends once per frame.
inline void effect_colour_lerp(uint32_t* out, uint32_t from, uint32_t to, float t) {
    const EffectFloat4 a = __builtin_convertvector(effect_colour_lanes(from), EffectFloat4);
    const EffectFloat4 b = __builtin_convertvector(effect_colour_lanes(to), EffectFloat4);
    const EffectFloat4 v = a + (b - a) * t;
    const EffectFloat4 top = {255.0f, 255.0f, 255.0f, 255.0f}, zero = {0.0f, 0.0f, 0.0f, 0.0f};
    // A blend that is not a number gives 0.
    const EffectFloat4 clamped = effect_select4(v > 0.0f, effect_select4(top < v, top, v), zero);
    *out = effect_colour_from_lanes(__builtin_convertvector(clamped, EffectInt4));
}
// Per channel in the order red, green, blue, alpha, one draw between minimum and maximum.
uint32_t effect_colour_random(const EffectColourRange& range, EffectRandomSource& random);
// Hue 0 to 252 (larger hues count as 252), saturation, value, alpha -> red, green, blue, alpha.
void effect_colour_from_hsv(uint32_t* out, uint32_t hsv);
// The eased blend of start and end; converted from HSV when the start mode is HSV.
inline void effect_colour_ease(const EffectColourParameter& easing, uint32_t* out, uint32_t start, uint32_t end,
                               float t) {
    effect_colour_lerp(out, start, end, easing.easing.eased(t));
    if (easing.start_mode == kEffectColourHsv) effect_colour_from_hsv(out, *out);
}
// Unit length, or (1, 0, 0) for a vector too short to have a direction.
void effect_normalize(EffectVec3* v);
