#pragma once
// Timed planar movements: from a start pose at a start tick to an end pose at an end tick along a
// cubic Hermite curve parameterised by arc length, with a three-phase speed profile (accelerate,
// cruise, decelerate) and the rotation interpolated by time.
#include <cstdint>

#include "script/binding/transforms.h"

constexpr double kMotionTickSeconds = 0.001;  // ticks are milliseconds
constexpr float kMotionTiny = 1e-5f;
constexpr float kMotionSpeedThreshold = 1e-3f;
constexpr int64_t kMotionVelocityTicksBefore = 16;
constexpr int64_t kMotionVelocityTicksAfter = 16;
constexpr double kMotionTraceSamplesPerSecond = 30.0;
constexpr int64_t kMotionTraceTickStep = 33;

struct Float2 {
    float x, y;
};

struct HermiteCurve2D {
    Float2 p0, t0, p1, t1;
    Float2 offset;
    float scale;

    Float2 evaluate(float u) const;
    Float2 end_point() const { return {p1.x * scale + offset.x, p1.y * scale + offset.y}; }
};

// A sine/cosine pair between a (at 0) and b (at 1), turning the shorter way.
Float2 rotation2d_interpolate(Float2 a, Float2 b, float fraction);

struct MotionPath {
    int64_t start_tick;
    Transform2D start_pose;
    Float2 start_velocity;
    int64_t end_tick;  // -1: unset
    Transform2D end_pose;
    Float2 end_velocity;
    HermiteCurve2D curve;
    float arc[8];  // arc length from u = 0 to u = k / 7
    float length;
    float accel;
    float accel_time;
    float cruise_speed;
    float cruise_time;
    float decel;

    // True with the pose (and velocity) for any tick up to the end tick; false when unset or ended.
    bool evaluate(int64_t tick, Transform2D* pose, Float2* velocity) const;
    // Evaluates the path at regular steps (for inspection); no other effect.
    void trace() const;
    // Fills arc[] from the curve (owners call it after setting the curve).
    void fill_arc_table();
};
