/*
 * Evaluates float curves whose keys lie a fixed number of frames apart, reads them and the colour
 * parameters from an effect stream, and mixes or converts packed colours. init() must come before
 * read(), because read() appends keys to what the curve holds and leaves some fields, such as
 * default_value, untouched. Fields are read in stream order, and failures gather in the reader, so
 * a run of reads is checked once with failed() afterwards.
 */
#include <algorithm>
#include <cmath>

#include "effects/data/effect_reader.h"
#include "effects/data/effect_types.h"

void EffectCurve::init() {
    start_frame = 0;
    length = 0;
    step = 0;
    pre_mode = 0;
    post_mode = 0;
    keys.init(-1);
    default_value = 0.0f;
    offset = {0.0f, 0.0f};
}

// Zero keys are accepted even with zero length or step, since evaluate() returns default_value
// before it divides by either.
bool EffectCurve::read(EffectReader& reader) {
    pre_mode = reader.i32();
    post_mode = reader.i32();
    offset.max = reader.f32();
    offset.min = reader.f32();
    start_frame = reader.i32();
    length = reader.i32();
    step = reader.i32();
    const int32_t n = reader.i32();
    if (reader.failed()) return false;
    // Keys need a positive length and step to be evaluated, and the modes index three rules.
    if (pre_mode < 0 || pre_mode > 2 || post_mode < 0 || post_mode > 2 || (n > 0 && (length <= 0 || step <= 0)) ||
        !reader.check_count(n, sizeof(float))) {
        reader.fail();
        return false;
    }
    // Keys that cannot be had fail the read, as a cut file does.
    if (n > 0 && !keys.reserve(keys.count + n)) {
        reader.fail();
        return false;
    }
    for (int32_t i = 0; i < n; ++i) keys.push(reader.f32());
    return !reader.failed();
}

// Keys and offset range scale together, but default_value stays as it is, so a curve without keys
// still evaluates to the same value.
void EffectCurve::scale(float factor) {
    offset.max *= factor;
    offset.min *= factor;
    for (int32_t i = 0; i < keys.count; ++i) keys.as<float>(i) *= factor;
}

// The ends of the range keep their places: max 2 and min 1 become -2 and -1, so max can end up
// below min.
void EffectCurve::negate() {
    offset.max = -offset.max;
    offset.min = -offset.min;
    for (int32_t i = 0; i < keys.count; ++i) keys.as<float>(i) = -keys.as<float>(i);
}

float EffectCurve::evaluate(int32_t frame) const {
    const int32_t n = keys.count;
    if (n == 0) return default_value;
    // 64-bit so that a frame far from the start cannot overflow.
    int64_t f = static_cast<int64_t>(frame) - start_frame;
    const int64_t len = length;
    if (f < 0) {
        if (pre_mode == 0) return key(0);
        // Mode 1 repeats the curve and mode 2 runs it backwards. With len 10, frame -3 maps to 7
        // in mode 1 and to 3 in mode 2.
        f = pre_mode == 1 ? len - ((-f) % len) : (-f) % len;
    }
    if (f > len) {
        if (post_mode == 0) return key(n - 1);
        // The same two rules past the end: with len 10, frame 13 maps to 3 in mode 1 and to 7 in
        // mode 2.
        f = post_mode == 1 ? (f - len) % len : len - ((f - len) % len);
    }
    const int64_t i = f / step;
    // Returning the last key here also guarantees that key i + 1 exists below.
    if (f == len || i >= n - 1) return key(n - 1);
    const int64_t r = f - i * step;
    // The last segment ends at len and not at a multiple of step. With len 10, step 4 and four
    // keys, the keys sit at 0, 4, 8 and 10, so frame 9 has r 1 of span 2, halfway between the last
    // two.
    const int64_t span = (i == n - 2) ? len - i * step : step;
    const float a = key(static_cast<int32_t>(i));
    const float b = key(static_cast<int32_t>(i) + 1);
    return a + (b - a) * static_cast<float>(r) / static_cast<float>(span);
}

void EffectColourParameter::init() {
    kind = 0;
    fixed = 0xFFFFFFFFu;
    random_mode = kEffectColourRgb;
    random = {0xFFFFFFFFu, 0xFFFFFFFFu};
    start_mode = kEffectColourRgb;
    end_mode = kEffectColourRgb;
    start = {0xFFFFFFFFu, 0xFFFFFFFFu};
    end = {0xFFFFFFFFu, 0xFFFFFFFFu};
    easing = {0.0f, 0.0f, 1.0f};
    // The pointer is dropped without destroying anything, so a parameter that holds curves needs
    // release() first.
    curves = nullptr;
}

void EffectColourParameter::release() {
    EffectCurve4::destroy(curves);
    curves = nullptr;
}

bool EffectColourParameter::read(EffectReader& reader, int32_t version, bool allow_curve) {
    kind = reader.i32();
    // The mode byte is followed by one pad byte.
    auto mode = [&]() -> uint8_t {
        // Before version 4 the stream has no mode bytes, so nothing may be consumed here.
        if (version < 4) return kEffectColourRgb;
        const uint8_t m = reader.u8();
        reader.skip(1);
        return m;
    };
    switch (kind) {
        case 0:
            fixed = reader.u32();
            break;
        case 1:
            random_mode = mode();
            random.max = reader.u32();
            random.min = reader.u32();
            break;
        case 2:
            start_mode = mode();
            start.max = reader.u32();
            start.min = reader.u32();
            end_mode = mode();
            end.max = reader.u32();
            end.min = reader.u32();
            easing.a = reader.f32();
            easing.b = reader.f32();
            easing.c = reader.f32();
            break;
        case 3:
            if (!allow_curve) {
                reader.fail();
                return false;
            }
            curves = EffectCurve4::create();
            // On failure the half-read curves stay attached, and release() destroys them.
            if (!curves->read(reader)) return false;
            curves->set_default(255.0f);
            break;
        default:
            break;
    }
    return !reader.failed();
}

// Each channel takes its own random number, so one colour advances the source four times. The
// result is cut, not rounded: 10 to 11 at 0.9 gives 10.
uint32_t effect_colour_random(const EffectColourRange& range, EffectRandomSource& random) {
    uint32_t c[4];
    for (int i = 0; i < 4; ++i) {
        const float lo = static_cast<float>(effect_colour_channel(range.min, i));
        const float hi = static_cast<float>(effect_colour_channel(range.max, i));
        c[i] = static_cast<uint32_t>(std::clamp(lo + (hi - lo) * random.next(), 0.0f, 255.0f));
    }
    return effect_colour_pack(c[0], c[1], c[2], c[3]);
}

void effect_colour_from_hsv(uint32_t* out, uint32_t hsv) {
    // Hue has 42 steps to a sector, and the cap at 252 makes the top values wrap to sector 0 with
    // no fraction, the same as hue 0. Hue 63 with saturation 255 and value 200 is sector 1,
    // fraction 0.5: q is 100 and p is 0, giving 100, 200, 0.
    const uint32_t h = std::min<uint32_t>(effect_colour_channel(hsv, 0), 252);
    const int sector = static_cast<int>((h / 42) % 6);
    const float hf = static_cast<float>(h) / 42.0f;
    const float frac = hf - std::floor(hf);
    const float s = static_cast<float>(effect_colour_channel(hsv, 1)) / 255.0f;
    const float vf = static_cast<float>(effect_colour_channel(hsv, 2));
    const uint32_t v = effect_colour_channel(hsv, 2);
    const uint32_t p = static_cast<uint32_t>((1.0f - s) * vf);
    const uint32_t q = static_cast<uint32_t>((1.0f - s * frac) * vf);
    const uint32_t t = static_cast<uint32_t>((1.0f - (1.0f - frac) * s) * vf);
    uint32_t r = v, g = t, b = p;
    switch (sector) {
        case 0: r = v, g = t, b = p; break;
        case 1: r = q, g = v, b = p; break;
        case 2: r = p, g = v, b = t; break;
        case 3: r = p, g = q, b = v; break;
        case 4: r = t, g = p, b = v; break;
        default: r = v, g = p, b = q; break;
    }
    *out = effect_colour_pack(r, g, b, effect_colour_channel(hsv, 3));
}

void effect_normalize(EffectVec3* v) {
    const float length = std::sqrt(v->x * v->x + v->y * v->y + v->z * v->z);
    // A vector too short to divide by becomes the unit x axis, so the result has a usable
    // direction even for zero input.
    if (length > 1e-6f) {
        v->x /= length;
        v->y /= length;
        v->z /= length;
    } else {
        *v = {1.0f, 0.0f, 0.0f};
    }
}
