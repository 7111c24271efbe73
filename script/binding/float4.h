#pragma once
// The program's four-lane single-precision vector as a value (x, y, z and a lane carried along), for
// geometry, view records and culling; the float-array routines are in vector_math.h.
#include <cmath>

#include "script/binding/vector_math.h"

struct alignas(16) Float4 {
    float x, y, z, w;
};
static_assert(sizeof(Float4) == 16);

inline Float4 operator+(Float4 a, Float4 b) { return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w}; }
inline Float4 operator-(Float4 a, Float4 b) { return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w}; }
inline Float4 operator*(Float4 a, float s) { return {a.x * s, a.y * s, a.z * s, a.w * s}; }
inline Float4 min4(Float4 a, Float4 b) {
    return {std::fmin(a.x, b.x), std::fmin(a.y, b.y), std::fmin(a.z, b.z), std::fmin(a.w, b.w)};
}
inline Float4 max4(Float4 a, Float4 b) {
    return {std::fmax(a.x, b.x), std::fmax(a.y, b.y), std::fmax(a.z, b.z), std::fmax(a.w, b.w)};
}
inline float dot3(Float4 a, Float4 b) { return vec3_dot(&a.x, &b.x); }
inline Float4 cross3(Float4 a, Float4 b) {
    Float4 r{0.0f, 0.0f, 0.0f, 0.0f};
    vec3_cross(&r.x, &a.x, &b.x);
    return r;
}
inline float length3(Float4 a) { return std::sqrt(dot3(a, a)); }
