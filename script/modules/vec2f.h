#pragma once
// A plain pair of floats and its component-wise product.

struct Vec2f {
    float x, y;
};
inline Vec2f vec2_mul(Vec2f a, Vec2f b) { return {a.x * b.x, a.y * b.y}; }
