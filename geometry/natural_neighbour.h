#pragma once
// Natural-neighbour weights over the points of a double-precision Delaunay mesh: Sibson's
// area-stealing rule (0) or a non-Sibsonian rule over the polygon of natural neighbours (1),
// chosen program-wide. A query outside the mesh is first moved onto the nearest mesh edge; a
// query degenerate for the rule takes the average of the weights at two offset points.
#include <cstdint>
#include <vector>

#include "geometry/delaunay_mesh.h"

// 0 Sibson, 1 non-Sibsonian.
extern int32_t g_natural_neighbour_rule;

struct NaturalNeighbourInterpolator {
    DelaunayMesh2D* mesh;  // not owned
    int32_t query_count;
    int32_t circle_count;
    int32_t weight_count;
    int32_t weight_capacity;
    int32_t* weight_ids;     // 0-based mesh point numbers, each at most once
    double* weight_values;
    double nudge[2];
    int32_t random_state;    // offsets of degenerate queries (a seeded generator)
    // Unfinished Voronoi pieces of the Sibson rule: key (corner, edge end), four vertices.
    struct Piece {
        int32_t a, b;
        double v[8];
    };
    std::vector<Piece>* pending_pieces;

    static NaturalNeighbourInterpolator* create(DelaunayMesh2D* mesh);
    static void destroy(NaturalNeighbourInterpolator* nn);

    // Computes the weights for q (which may be moved onto the mesh). The lists stay valid until
    // the next computation. Degenerate queries whose offset retries all fail give no weights.
    int32_t weights_at(double* q, const int32_t** ids, const double** weights);

    void calculate_weights(double* q);
    int compute_weights(double* q);
    bool add_triangle_sibson(const double* q, int32_t triangle);
    std::vector<int32_t> collect_neighbours(const double* q, int32_t count, const int32_t* circles) const;
    int add_non_sibsonian(const double* q, const std::vector<int32_t>& ids);
    void add_weight(int32_t id, double value);
    void normalize_weights();
    void reset();
};
