#pragma once
// A double-precision Delaunay mesh with every triangle's circumcircle, each point's incident
// triangles and the edge list, made from a caller's point array (which it refers to and never
// releases), optionally with constrained segments. It answers which triangle holds a point and
// which triangles have a circumcircle containing a point.
#include <cmath>
#include <cstdint>

// Program-wide: 0 quiet, 1 verbose, 2 or more very verbose.
extern int32_t g_triangulation_verbosity;

struct DelaunayCircle {
    double x, y, radius;  // all NaN for a triangle of zero area
};

struct DelaunayMesh2D {
    int32_t point_count;
    const double* points;
    double bounds[4];  // min x, max x, min y, max y
    int32_t triangle_count;
    int32_t* triangles;   // 3 counterclockwise 0-based corners per triangle
    DelaunayCircle* circles;
    int32_t* neighbours;  // across the edge opposite corner j; -1 none
    int32_t* incident_count;
    int32_t** incident;   // per point, its triangles in ascending order; null for none
    int32_t edge_count;
    int32_t* edges;
    int32_t* visited;
    int32_t last_triangle;
    // The circle search's work stack and result list; both grow on the heap as needed.
    int32_t search_stack_count;
    int32_t search_stack_capacity;
    int32_t* search_stack;
    int32_t circle_count;
    int32_t circle_capacity;
    int32_t* circle_list;
    int32_t visited_log_count;
    int32_t visited_log_capacity;
    int32_t* visited_log;

    // A new mesh, or null when n is 0 or the triangulation fails.
    static DelaunayMesh2D* build(int32_t n, const double* points, int32_t segment_count, const int32_t* segments);
    static void destroy(DelaunayMesh2D* mesh);

    int32_t locate(const double* p, int32_t start) const;
    // The triangles whose circumcircle holds p (a "not greater than" test, so an invalid circle
    // holds every point); the list stays valid until the next search. Count 0 and null when
    // the walk finds none.
    int32_t find_circles(const double* p, const int32_t** list);
    bool circle_holds(int32_t t, const double* p) const;
};

// Of the mesh's edges whose ends `accept(a, b)` takes, the one with the point nearest q, worked
// out in single precision (an edge shorter than 1e-12 in squared length stands for its first end):
// the edge's number and that point, or edge -1 and the origin when none is taken. Both lookups
// that move a point outside the mesh onto its nearest edge measure it so.
struct MeshEdgeNearest {
    int32_t edge;
    float x, y;
};
template <typename Accept>
MeshEdgeNearest nearest_mesh_edge(const DelaunayMesh2D& mesh, const float q[2], Accept accept) {
    MeshEdgeNearest best{-1, 0.0f, 0.0f};
    float best_d2 = INFINITY;
    const double* p = mesh.points;
    for (int32_t e = 0; e < mesh.edge_count; ++e) {
        const int32_t a = mesh.edges[2 * e], b = mesh.edges[2 * e + 1];
        if (!accept(a, b)) continue;
        const float ax = static_cast<float>(p[2 * a]), ay = static_cast<float>(p[2 * a + 1]);
        const float dx = static_cast<float>(p[2 * b]) - ax, dy = static_cast<float>(p[2 * b + 1]) - ay;
        const float dd = dx * dx + dy * dy;
        float t = 0;
        if (dd >= 1e-12f) {
            t = ((q[0] - ax) * dx + (q[1] - ay) * dy) / dd;
            t = t < 0 ? 0 : t > 1 ? 1 : t;
        }
        const float x = ax + t * dx, y = ay + t * dy;
        const float d2 = (x - q[0]) * (x - q[0]) + (y - q[1]) * (y - q[1]);
        if (d2 < best_d2) {
            best_d2 = d2;
            best = {e, x, y};
        }
    }
    return best;
}
