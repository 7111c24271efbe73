#pragma once
// Separating-axis overlap tests that also give the separation vector (the smallest overlap along
// an edge normal), for engine polygons, quads and script lists of points, and the quad object
// that places a rectangle and tests it against a square around a point.
#include <cstddef>
#include <cstdint>

struct Polygon2;
struct lua_State;

inline constexpr float kOverlapStart = 3.0e38f;
inline constexpr float kTableOverlapStart = 3.0e38f;

// Unit normals (y_i - y_{i+1}, x_{i+1} - x_i) of the edges of a closed run of (x, y) points; an
// edge of zero length gives no normal. Returns the number written (at most n).
int32_t polygon_normal_list(const float* pts, int32_t n, float* normals);
// (smallest, largest) of the dot products of the unit axis with the points.
void polygon_project(const float axis[2], const float* pts, int32_t n, float& lo, float& hi);
// The separating-axis test over the normals of a, then of b: false with out (0, 0) when some
// normal separates them or either is empty; else out is the normal of the smallest overlap
// (the first one on ties) times that overlap.
bool polygons_separation(const float* a, int32_t na, const float* b, int32_t nb, float start, float out[2]);
bool polygons_overlap(const Polygon2& a, const Polygon2& b, float out[2]);
bool quads_overlap(float out[2], const float a[8], const float b[8]);
// The test for two script values holding points (tables, or objects with an iterate method).
bool table_polygons_overlap(lua_State* L, float out[2], int arg_a, int arg_b);

struct alignas(16) Polygon4 {
    float separation[2];
    float quad_ground[8];
    uint8_t reserved[8];
    float quad_world[4][4];
    float quad_local[4][4];
    float square[8];

    void init();
    void set_local_corners(const float half[3]);
    void set_square(const float centre[2]);
    void place(const float rotation[4], const float translation[3], const float half[3]);
    bool overlaps_box(const float rotation[4], const float translation[3], const float half[3]);
};
static_assert(sizeof(Polygon4) == 208 && offsetof(Polygon4, quad_ground) == 8 && offsetof(Polygon4, quad_world) == 48 &&
              offsetof(Polygon4, quad_local) == 112 && offsetof(Polygon4, square) == 176);

struct LuaBoundClass;
extern LuaBoundClass g_polygon4_class;
