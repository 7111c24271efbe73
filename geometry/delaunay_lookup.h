#pragma once
// Barycentric lookup over a double-precision Delaunay mesh built from script tables of points
// and optional segments: which triangle holds a point and each corner's weight, with an optional
// projection of outside points onto the nearest mesh edge.
#include <cstdint>

#include "geometry/delaunay_mesh.h"

struct DelaunayLookup2D {
    DelaunayMesh2D* mesh;
    double* points;
    int32_t* segment_ints;
    double* weight_buffer;  // weights of corners 0, 1, 2 of the last weighted triangle
    int32_t last_triangle;

    void init();
    // Releases the mesh and every owned array; the lookup is empty again.
    void release();
    // Replaces any earlier mesh. n points in single precision widened to double; segments as
    // 0-based point number pairs. No points: no mesh, every query answers -1.
    void build(const float* xy, int32_t n, const int32_t* segments, int32_t segment_count);

    int32_t locate(const float* p);
    // Weights of the holding triangle's corners (or, with a limit, of the nearest edge's owner
    // after moving the point there); `used` receives the point used. -1 when nothing is found.
    int32_t weights(const float* p, bool has_limit, int32_t limit, int32_t corners[3], float w[3], float used[2]);
    const double* barycentric(const int32_t corners[3], const double* q);
    int32_t nearest_on_hull(double* q, int32_t limit) const;
};
