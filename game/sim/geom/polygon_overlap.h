#pragma once
// Overlap and containment tests of small convex polygons on the ground plane. Points are (x, z)
// pairs stored as two floats; a polygon is a run of `count` points, its last edge closing back
// to the first point.
#include <cstdint>

namespace polygon_detail {

// The extent of a polygon's points along the axis n.
inline void project(const float* pts, int32_t count, float nx, float ny, float& lo, float& hi) {
    lo = hi = pts[0] * nx + pts[1] * ny;
    for (int32_t i = 1; i < count; ++i) {
        const float d = pts[2 * i] * nx + pts[2 * i + 1] * ny;
        if (d < lo) lo = d;
        if (d > hi) hi = d;
    }
}

// True when some edge normal of `a` separates the two polygons.
inline bool separated_by_edges_of(const float* a, int32_t na, const float* b, int32_t nb) {
    for (int32_t i = 0; i < na; ++i) {
        const int32_t j = (i + 1) % na;
        const float nx = a[2 * i + 1] - a[2 * j + 1], ny = a[2 * j] - a[2 * i];
        if (nx == 0.0f && ny == 0.0f) continue;
        float alo, ahi, blo, bhi;
        project(a, na, nx, ny, alo, ahi);
        project(b, nb, nx, ny, blo, bhi);
        if (ahi < blo || bhi < alo) return true;
    }
    return false;
}

}  // namespace polygon_detail

// Separating axes over the edge normals of both polygons; false when either is empty. Touching
// polygons overlap.
inline bool polygons_overlap(const float* a, int32_t na, const float* b, int32_t nb) {
    if (na <= 0 || nb <= 0) return false;
    return !polygon_detail::separated_by_edges_of(a, na, b, nb) && !polygon_detail::separated_by_edges_of(b, nb, a, na);
}

// Every point q of b satisfies n.q >= n.p for every edge p -> p' of a, n = (p.y - p'.y, p'.x - p.x);
// true when either polygon is empty.
inline bool polygon_contains_polygon(const float* a, int32_t na, const float* b, int32_t nb) {
    if (na <= 0 || nb <= 0) return true;
    for (int32_t i = 0; i < na; ++i) {
        const int32_t j = (i + 1) % na;
        const float px = a[2 * i], py = a[2 * i + 1];
        const float nx = py - a[2 * j + 1], ny = a[2 * j] - px;
        const float base = nx * px + ny * py;
        for (int32_t k = 0; k < nb; ++k)
            if (nx * b[2 * k] + ny * b[2 * k + 1] < base) return false;
    }
    return true;
}
