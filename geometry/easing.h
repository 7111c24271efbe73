#pragma once
// Easing curves: the eased value at time t of a curve that starts at b and changes by c over the
// duration d, in single precision. The interface tweens' curve selector and the script easing
// function both evaluate these, so both ease alike.
#include <cstdint>

// The overshoot of the back curves.
constexpr float kEaseBackOvershoot = 1.70158f;

float ease_out_bounce(float t, float b, float c, float d);
float ease_in_out_quad(float t, float b, float c, float d);
float ease_in_out_back(float t, float b, float c, float d);
float ease_in_expo(float t, float b, float c, float d);
float ease_out_expo(float t, float b, float c, float d);

// The further curves over u = t / d that the tweens' selector and the script function share.
float ease_in_quad(float t, float b, float c, float d);
float ease_out_quad(float t, float b, float c, float d);
float ease_in_bounce(float t, float b, float c, float d);
float ease_in_out_bounce(float t, float b, float c, float d);
float ease_in_back(float t, float b, float c, float d);
float ease_out_back(float t, float b, float c, float d);
