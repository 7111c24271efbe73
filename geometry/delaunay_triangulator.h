#pragma once
// Delaunay triangulation of planar point sets by divide and conquer over exact adaptive
// predicates, in two precisions built from one template:
// - delaunay_triangulate_f32: single-precision points, fixed options, a small result record
//   (triangle meshes of at most 128 points);
// - delaunay_triangulate_f64: double-precision points with attributes and markers, driven by a
//   switch string of single letters.
// All working data lives in block stores on the engine heap for the length of one call; output
// arrays left null in the output record are allocated from the engine heap (exactly count x entry
// size) and belong to the caller, arrays passed non-null are filled in place.
#include <cstdint>

// Input and output record of the double-precision entry. The caller fills one as input and
// passes a second, zeroed one for the output.
struct TriangulationData {
    double* points;             // 2 x point_count (x, y)
    double* point_attributes;   // point_count x point_attribute_count
    int32_t* point_markers;     // input: null means all 0
    int32_t point_count;
    int32_t point_attribute_count;
    int32_t* triangles;         // corner_count point numbers per triangle
    double* triangle_attributes;
    double* triangle_areas;     // not used
    int32_t* neighbours;        // 3 triangle numbers per triangle, -1 for none
    int32_t triangle_count;
    int32_t corner_count;
    int32_t triangle_attribute_count;
    int32_t* segments;          // end point number pairs
    int32_t* segment_markers;
    int32_t segment_count;
    double* holes;              // (x, y) per hole
    int32_t holes_count;
    double* regions;            // (x, y, attribute, maximum area) per region
    int32_t regions_count;
    int32_t* edges;             // end point number pairs
    int32_t* edge_markers;
    double* edge_normals;       // Voronoi output only: 2 per edge
    int32_t edge_count;
};

// Output record of the single-precision entry; the caller zeroes it.
struct TriangulationResultF32 {
    float* points;
    int32_t* point_markers;
    int32_t point_count;
    int32_t* triangles;
    void* reserved_pointer;
    int32_t* neighbours;
    int32_t triangle_count;
    int32_t corner_count;
    int32_t reserved_a;
    int32_t reserved_b;
    int32_t* edges;
    int32_t* edge_markers;
    int32_t edge_count;
};

// One field per switch letter, and the fields derived from them.
struct TriangulatorOptions {
    bool segment_input;        // "p"
    bool regional_attributes;  // "A"
    bool hull_segments;        // "c"
    int32_t weighted;          // "w" 1, "W" 2
    bool drop_unused;          // "j"
    bool zero_based;           // "z"
    bool edge_output;          // "e"
    bool voronoi_output;       // "v"
    bool neighbour_output;     // "n"
    bool geomview;             // "g"
    bool no_markers;           // "B"
    bool no_segment_output;    // "P"
    bool no_point_output;      // "N"
    bool no_triangle_output;   // "E"
    bool no_holes;             // "O"
    bool no_exact;             // "X"
    bool quiet;                // "Q"
    int32_t verbosity;         // "V", counted
    // Derived.
    int32_t first_number;      // 1, or 0 with "z"
    bool alternating_cuts;     // off with "l"
    int32_t order;             // 1, or 2 with "o2"
    bool use_segments;         // "p" or "c"
};

void parse_triangulate_switches_f64(const char* switches, TriangulatorOptions* options);

// Both return false for points that are not finite (nothing is written) and when the run met an
// inconsistency it cannot mend; the run's stores are freed
// and the output holds nothing of it. Fewer than two distinct points give an empty result (no
// triangle, no edge) and success.
bool delaunay_triangulate_f32(const float* points, int32_t count, TriangulationResultF32* out);
// With "v", `voronoi` receives the dual diagram (points, point attributes, edges and edge normals;
// zeroed by the caller like `out`); "v" with a null `voronoi` is refused.
bool delaunay_triangulate_f64(const char* switches, const TriangulationData* in, TriangulationData* out,
                              TriangulationData* voronoi = nullptr);

// Releases every array of an output record that the triangulator may allocate (the shared holes
// and regions pointers are left alone) and zeroes the record's pointers.
void triangulation_free(TriangulationData* out);
void triangulation_free(TriangulationResultF32* out);
