#pragma once
// The four-lane single-precision vector of the geometry code (x, y, z and a lane carried along).
#include <cmath>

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
inline float dot3(Float4 a, Float4 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Float4 cross3(Float4 a, Float4 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f};
}
inline float length3(Float4 a) { return std::sqrt(dot3(a, a)); }
// The reciprocal refined by Newton steps from a rough first value, as the geometry code forms its
// divisions.
inline float reciprocal_refined(float d, int steps) {
    float r = 1.0f / d;
    for (int i = 0; i < steps; ++i) r = r * (2.0f - d * r);
    return r;
}
