/*
 * Turns a tick into a pose and velocity on a timed 2-D path. A speed profile of acceleration,
 * cruise and deceleration gives the distance covered, the arc table converts that distance to a
 * curve parameter, and the curve gives the position, while the heading turns evenly with time. The
 * table must be filled after the curve is set and before evaluate reads it. Lua scripts reach
 * trace through the class registered at the end.
 */
#include "geometry/motion_path.h"

#include <cmath>

#include "script/binding/lua_class.h"

LuaBoundClass g_motion_path_class;

// Cubic Hermite basis: at u = 0 only b00 is 1 and at u = 1 only b01, so the curve runs from p0 to
// p1, each scaled and then offset.
Float2 HermiteCurve2D::evaluate(float u) const {
    const float u2 = u * u, u3 = u2 * u;
    const float b00 = 2 * u3 - 3 * u2 + 1, b10 = u3 - 2 * u2 + u, b01 = 3 * u2 - 2 * u3, b11 = u3 - u2;
    return {(t0.x * b10 + p0.x * b00 + p1.x * b01 + t1.x * b11) * scale + offset.x,
            (t0.y * b10 + p0.y * b00 + p1.y * b01 + t1.y * b11) * scale + offset.y};
}

Float2 rotation2d_interpolate(Float2 a, Float2 b, float f) {
    if (f <= 0.0f) return a;
    if (f >= 1.0f) return b;
    // The pair holds sine in x and cosine in y, hence atan2(x, y). Wrapping delta takes the
    // shorter way round: from 3.0 to -3.0 the raw -6.0 becomes about 0.28.
    const float a0 = std::atan2(a.x, a.y), a1 = std::atan2(b.x, b.y);
    float delta = a1 - a0;
    const float pi = static_cast<float>(M_PI);
    while (delta > pi) delta -= 2 * pi;
    while (delta < -pi) delta += 2 * pi;
    const float angle = a0 + delta * f;
    return {std::sin(angle), std::cos(angle)};
}

void MotionPath::fill_arc_table() {
    constexpr int kSteps = 32;
    arc[0] = 0.0f;
    Float2 prev = curve.evaluate(0.0f);
    float total = 0.0f;
    // arc[k] is the length up to u = k / 7, summed over 32 chords per interval.
    for (int k = 1; k < 8; ++k) {
        for (int s = 1; s <= kSteps; ++s) {
            const Float2 p = curve.evaluate((static_cast<float>(k - 1) + static_cast<float>(s) / kSteps) / 7.0f);
            total += std::hypot(p.x - prev.x, p.y - prev.y);
            prev = p;
        }
        arc[k] = total;
    }
}

namespace {
float clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }
// The ticks are subtracted as integers before any conversion, so large tick values do not cost
// precision.
float seconds_since_start(const MotionPath& p, int64_t tick) {
    return static_cast<float>(static_cast<double>(tick - p.start_tick) * kMotionTickSeconds);
}
}  // namespace

bool MotionPath::evaluate(int64_t t, Transform2D* pose, Float2* velocity) const {
    if (end_tick == -1) return false;
    // The end tick returns the stored values, so the path finishes on them without rounding error.
    if (t == end_tick) {
        *pose = end_pose;
        if (velocity) *velocity = end_velocity;
        return true;
    }
    if (t > end_tick) return false;

    const float tau = seconds_since_start(*this, t);
    const float tau_end = seconds_since_start(*this, end_tick);
    const float r = tau_end > 0.0f ? clamp(tau / tau_end, 0.0f, 1.0f) : 1.0f;

    const float v_start = std::hypot(start_velocity.x, start_velocity.y);
    float s, v;
    if (tau <= accel_time) {
        // Distance under constant acceleration. With start speed 0, accel 2 for 1 s and cruise
        // speed 2, tau = 2 gives 1 + 2 * 1 = 3 in the cruise branch.
        s = (accel * 0.5f * tau + v_start) * tau;
        v = accel * tau + v_start;
    } else {
        const float s1 = (accel_time * accel * 0.5f + v_start) * accel_time;
        if (tau > accel_time + cruise_time) {
            const float tau3 = tau - accel_time - cruise_time;
            // decel is added, so it must be negative for the path to slow down.
            s = s1 + cruise_speed * cruise_time + (decel * 0.5f * tau3 + cruise_speed) * tau3;
            v = decel * tau3 + cruise_speed;
        } else {
            s = s1 + cruise_speed * (tau - accel_time);
            v = cruise_speed;
        }
    }
    const float d = clamp(s, 0.0f, length);

    // Stays in force for a tiny path or when d reaches the last table entry.
    Float2 position = curve.end_point();
    if (length >= kMotionTiny) {
        for (int i = 1; i < 8; ++i) {
            if (d < arc[i]) {
                // The earlier entries were not above d, so arc[i] exceeds arc[i - 1] and the
                // divisor is positive. With arc[2] = 2, arc[3] = 4 and d = 3, u = (0.5 + 2) / 7,
                // about 0.357.
                const float u = ((d - arc[i - 1]) / (arc[i] - arc[i - 1]) + static_cast<float>(i - 1)) / 7.0f;
                position = curve.evaluate(u);
                break;
            }
        }
    }
    const Float2 rot = rotation2d_interpolate({start_pose.sin, start_pose.cos}, {end_pose.sin, end_pose.cos}, r);
    *pose = {position.x, position.y, rot.x, rot.y};

    if (velocity) {
        *velocity = {start_velocity.x * (1.0f - r) + end_velocity.x * r, start_velocity.y * (1.0f - r) + end_velocity.y * r};
        if (std::fabs(v) <= kMotionSpeedThreshold) {
            *velocity = {0.0f, 0.0f};
        } else {
            // The direction comes from positions on either side of t and the size from the profile
            // speed v. The nested calls pass no velocity pointer, so the recursion ends after one
            // level. A neighbour past the end is left out, and position then serves as that end of
            // the chord.
            Float2 samples[3];
            int n = 0;
            Transform2D at;
            if (evaluate(t - kMotionVelocityTicksBefore, &at, nullptr)) samples[n++] = {at.x, at.y};
            samples[n++] = position;
            if (evaluate(t + kMotionVelocityTicksAfter, &at, nullptr)) samples[n++] = {at.x, at.y};
            if (n >= 2) {
                const Float2 e{samples[n - 1].x - samples[0].x, samples[n - 1].y - samples[0].y};
                const float le = std::hypot(e.x, e.y);
                const Float2 e2{end_pose.x - start_pose.x, end_pose.y - start_pose.y};
                const float le2 = std::hypot(e2.x, e2.y);
                // If the samples coincide, the straight line from start to end gives the
                // direction; if that is tiny too, the blended velocity set above remains.
                if (le > kMotionTiny) *velocity = {e.x / le * v, e.y / le * v};
                else if (le2 > kMotionTiny) *velocity = {e2.x / le2 * v, e2.y / le2 * v};
            }
        }
    }
    return true;
}

void MotionPath::trace() const {
    if (end_tick == -1 || end_tick - start_tick < 1) return;
    const double seconds = static_cast<double>(end_tick - start_tick) * kMotionTickSeconds;
    const int64_t n = static_cast<int64_t>(seconds * kMotionTraceSamplesPerSecond);
    Transform2D a, b;
    Float2 va, vb;
    for (int64_t i = 1; i < n; ++i) {
        evaluate(start_tick + (i - 1) * kMotionTraceTickStep, &a, &va);
        evaluate(start_tick + i * kMotionTraceTickStep, &b, &vb);
    }
}

namespace {

int path_trace(lua_State* L) {
    const MotionPath* path = lua_self<MotionPath>(L, g_motion_path_class);
    // Argument 2 must still be a number, or Lua raises an error before the trace runs.
    luaL_checknumber(L, 2);  // read and not used
    path->trace();
    return 0;
}
const LuaMethod kPathMethods[] = {{"trace", path_trace}};
const LuaClassSpec kPathSpec{.name = "MotionPath", .bound = &g_motion_path_class, .storage = kLuaStorageObject,
                             .alignment = 8, .methods = kPathMethods};
LUA_REGISTER_CLASS(kPathSpec);

}  // namespace
