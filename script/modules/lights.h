#pragma once
// The script face of scene lights and a colour set: lights with a colour, brightness, direction
// angles and tuning values; the light list; eight selectable colours.
#include <cstdint>

#include "render/light_base.h"

struct Colour24 {
    uint8_t r = 255, g = 255, b = 255;
};
static_assert(sizeof(Colour24) == 3);

constexpr float kFullTurn = 360.0f;
constexpr float kDegToRad = 0.0174532925f;
constexpr float kMinExtent = 0.1f;

class Light final : public LightBase {
public:
    uint8_t enabled = 1;
    float brightness = 1.0f;
    Colour24 colour;
    float yaw = 0.0f, pitch = 0.0f;
    float scale_a = 1.0f, scale_b = 1.0f;
    float extent = 15.0f;
    float exponent = 2.0f;
    uint8_t zeroed[32] = {};
    uint8_t flag_a = 1, flag_b = 0, flag_c = 0;

    // A new light holding one reference, the caller's (release drops it).
    static Light* create(int32_t kind);
    void set_yaw(float x);
    void set_pitch(float x);
    void set_extent(float x);
    bool affects_pass(int32_t pass) const;
    void copy_from(Light* source);

private:
    void update_direction(float yaw_degrees, float pitch_degrees);
};

struct ColourSet {
    Colour24 colours[8];
    uint8_t selected = 0;
    float float_a = 0.0f, float_b = 0.0f;
    int32_t int_a = 0;

    Colour24 colour(int32_t index) const { return colours[index & 7]; }
    Colour24 selected_colour() const { return colours[selected & 7]; }
    void selected_vector(float out[4]) const;
};

struct LuaBoundClass;
extern LuaBoundClass g_colour24_class;
extern LuaBoundClass g_colour_set_class;
extern LuaBoundClass g_light_class;
extern LuaBoundClass g_light_list_class;
