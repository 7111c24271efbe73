// Ground-plane interpolation and blocking test.
#include "geometry/ground_plane.h"

#include <cmath>

void slerp2d(float out[2], float t, const float a[2], const float b[2]) {
    const float dot = a[0] * b[0] + a[1] * b[1];
    const float cross = a[0] * b[1] - a[1] * b[0];
    // For a = (1, 0), b = (0, 1) and t = 0.5, the angle is pi/2 and a is turned by pi/4 to about
    // (0.707, 0.707).
    float angle = std::atan2(cross, dot);  // signed, in (-pi, pi]
    const float turn = angle * t;
    const float c = std::cos(turn), s = std::sin(turn);
    out[0] = a[0] * c - a[1] * s;
    out[1] = a[0] * s + a[1] * c;
}

int proximity_test(const float p[2], const float c[2], const float q[2], float r, void*, void*) {
    const float dx = p[0] - c[0], dy = p[1] - c[1];
    const float length_sq = dx * dx + dy * dy;
    float t = 0.0f;
    // When p and c coincide, t stays 0 and the distance is taken to c, avoiding a division by
    // zero. Clamping t keeps the nearest point on the segment.
    if (length_sq > 0.0f) {
        t = ((q[0] - c[0]) * dx + (q[1] - c[1]) * dy) / length_sq;
        t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    }
    const float ex = c[0] + t * dx - q[0], ey = c[1] + t * dy - q[1];
    return ex * ex + ey * ey <= r * r ? 1 : 0;
}
