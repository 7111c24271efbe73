#pragma once
// A small Delaunay triangle mesh over at most 128 planar points in single precision, held in one
// flat record with no heap storage so that it can sit inside other records and be reset with a
// fill of zeros. Owners append points, build, then ask which triangle holds a position and with
// what barycentric weight each corner contributes; positions outside the mesh are first moved
// onto its hull by one of three projection rules.
//
// Points with an index below the real-point limit given to `build` are real: only they count
// for the bounds and for the hull edges. Points at or above it take part in the triangulation only.
#include <cstddef>
#include <cstdint>

#include "script/binding/int_hash_map.h"

// The weight map of one query: three {point index, weight} entries in four inline slots; a
// fourth distinct key is fatal.
using IntHashMap32 = IntHashMap<32>;
struct TriWeight {
    int32_t key;
    float weight;
};
static_assert(sizeof(TriWeight) == 8);
// An empty map for three keys (capacity 4, grow step 0).
void tri_weight_map_init(IntHashMap32& map);

enum TriMeshHullMode : int32_t { kHullNearest = 0, kHullMatchY = 1, kHullMatchX = 2 };

struct TriPoint {
    float x, y;
};

struct TriMesh2D {
    static constexpr int kMaxPoints = 128;
    static constexpr int kMaxTriangles = 128;
    static constexpr int kMaxEdges = 256;

    TriPoint points[kMaxPoints];
    float bounds[4];  // min x, max x, min y, max y of the real points
    int16_t real_limit;
    int16_t point_count;
    int16_t triangle_count;
    int16_t triangles[kMaxTriangles][3];   // counterclockwise corners
    int16_t neighbours[kMaxTriangles][3];  // across the edge opposite corner j; -1 none
    int16_t incident_count[kMaxPoints];
    int16_t incident[kMaxPoints][kMaxTriangles];  // ascending triangle numbers per point
    int16_t hull_edge_count;
    int16_t hull_and_interior_count;
    int16_t edge_count;
    int16_t edges[kMaxEdges][2];  // hull edges, then interior edges, then the others
    int16_t hull_triangle[kMaxEdges];
    TriPoint hull_normal[kMaxEdges];  // outward unit normal per hull edge
    float input_bounds[4];            // every appended point

    TriMesh2D();

    // Appends one point and widens the input bounds; false (nothing stored) when full.
    bool append_point(float x, float y);
    // Triangulates the stored points and fills every table. False, leaving an empty mesh (no
    // triangle, no edge), when the triangulation does not fit the record or cannot be made.
    bool build(int32_t real_limit);

    int32_t locate(const float* p) const;
    int32_t locate_in_bounds(const float* p) const;
    // Moves p onto the hull by the mode's rule and returns the owning triangle of that hull
    // edge; -1 (p unchanged) without hull edges.
    int32_t nearest_on_hull(float* p, int32_t mode) const;
    int32_t nearest_on_hull_a(float* p) const;
    int32_t nearest_on_hull_b(float* p) const;
    // Stores the corner weights of the point (or its hull projection) in the map and writes the
    // point used; -1 with nothing stored when there is no triangle at all.
    int32_t accumulate_weights(const float* p, IntHashMap32& map, int32_t mode, float* used) const;
    // Corner indices and weights; -1 with the outputs untouched when nothing is found.
    int32_t weights_at(const float* p, int32_t* c0, int32_t* c1, int32_t* c2, float* w0, float* w1, float* w2,
                       int32_t mode, int32_t corner_limit) const;
};
static_assert(sizeof(TriMesh2D) == 39212);
static_assert(offsetof(TriMesh2D, bounds) == 1024);
static_assert(offsetof(TriMesh2D, triangles) == 1046);
static_assert(offsetof(TriMesh2D, incident) == 2838);
static_assert(offsetof(TriMesh2D, edges) == 35612);
static_assert(offsetof(TriMesh2D, hull_normal) == 37148);
static_assert(offsetof(TriMesh2D, input_bounds) == 39196);

// w0 a + w1 b + w2 c = p with w0 + w1 + w2 = 1, in single precision. A triangle of zero area
// gives all the weight to a.
void barycentric_weights_2d(const float* a, const float* b, const float* c, const float* p, float* w);
