#pragma once
// Interface value types: a packed colour of four bytes, a four-lane value and a two-float point,
// with the conversions between packed colours and float colours.
#include <cstdint>
#include <cstring>

// The float colour of the conversions: components in the byte order of Colour32.
struct ColourF {
    float r, g, b, a;
};

// Maps a float component to a byte, and back.
constexpr float kColourScale = 255.0f;
constexpr float kColourScaleInverse = 1.0f / 255.0f;

struct Colour32 {
    uint8_t r, g, b, a;

    static void copy(Colour32* destination, const Colour32* source) {
        destination->r = source->r;
        destination->g = source->g;
        destination->b = source->b;
        destination->a = source->a;
    }
    // Each byte is the component times the scale cut toward zero, keeping its low 8 bits (no clamp).
    static void from_vec4(Colour32* destination, const ColourF& colour);
    static ColourF* to_vec4(const Colour32& colour, ColourF* out);
};
static_assert(sizeof(Colour32) == 4 && alignof(Colour32) == 1);

struct alignas(16) Vec4 {
    float lanes[4];
    // Lanes a, b, c and the raw bits of d.
    static void set_with_tag(Vec4* v, float a, float b, float c, uint32_t d) {
        v->lanes[0] = a;
        v->lanes[1] = b;
        v->lanes[2] = c;
        std::memcpy(&v->lanes[3], &d, 4);
    }
};
static_assert(sizeof(Vec4) == 16 && alignof(Vec4) == 16);
constexpr Vec4 kVec4Default = {{0.0f, 0.0f, 0.0f, 1.0f}};

struct Vec2 {
    float x, y;
};
static_assert(sizeof(Vec2) == 8 && alignof(Vec2) == 4);
constexpr const char* kVec2TextFormat = "(%g, %g)";
