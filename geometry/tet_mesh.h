#pragma once
// Tetrahedral meshes: the builder that tetrahedralises a point set inside its bounding box, and
// the small fixed-capacity mesh that shape records keep, with barycentric weights keyed by point
// index, a fallback onto the nearest tetrahedron's surface and segment casts against its faces.
#include <cstddef>
#include <cstdint>

#include "script/binding/dyn_array.h"
#include "script/binding/float4.h"
#include "script/binding/int_hash_map.h"
#include "script/binding/transforms.h"

// |2 e1 . (e2 x e3)| below this: the tetrahedron is flat and is not stored.
constexpr float kTetDegenerateThreshold = 1e-6f;
// Points closer than this (squared distance) are one point.
constexpr float kTetCoincidenceTolerance = 1e-8f;
// A point this far outside a face plane still counts as on it when insertion looks for the
// tetrahedra that hold it, so rounding cannot leave a point on a shared face with one side.
constexpr float kTetFaceTolerance = 1e-5f;
constexpr float kTetNearestSentinel = 3.0e38f;
constexpr int32_t kTetBuilderMaxPoints = 32767;
constexpr int32_t kBuilderFaceListCapacity = 8;

struct alignas(16) BuilderTetrahedron {
    int16_t q[4];
    int16_t face[4];
    Float4 normal[4];  // faces {q0 q1 q2}, {q0 q1 q3}, {q0 q2 q3}, {q1 q2 q3}, pointing outward
    float offset[4];
    Float4 centre;
    float radius2;  // -1 while the record is being filled
    Float4 inverse[3];
    uint8_t interior;
};

struct BuilderFace {
    int32_t vertex_count;
    int16_t q[3];  // ascending
    int32_t count;
    int32_t capacity;
    int16_t tetrahedra[kBuilderFaceListCapacity];
};

struct TetLocation {
    int16_t q[4];
    float weight[4];
    int16_t tetrahedron;  // -1 when none
    int32_t examined;
    int32_t tests;
};

class TetMeshBuilder {
public:
    TetMeshBuilder();
    ~TetMeshBuilder() { destroy(); }
    TetMeshBuilder(const TetMeshBuilder&) = delete;
    TetMeshBuilder& operator=(const TetMeshBuilder&) = delete;
    void destroy();

    // Index of the first point within the coincidence tolerance of p, or -1.
    static int32_t find_point(const DynArray<sizeof(Float4)>& points, const Float4& p);
    // Appends a point with its flag (1 for the caller's own points); false when the array cannot grow.
    bool add_point(const Float4& p, uint8_t flag = 1);

    // False for an empty builder and for one with more points than 16-bit indices can name.
    bool build(bool compute_bounds);
    void insert_point(int32_t index);
    void add_bounding_box(const Float4 bounds[2]);
    bool add_tetrahedron(int32_t a, int32_t b, int32_t c, int32_t d);
    static bool set_tetrahedron(BuilderTetrahedron& t, int32_t a, int32_t b, int32_t c, int32_t d, const Float4* points);
    bool locate(const Float4& x, TetLocation* out) const;

    int32_t tetrahedron_count() const { return tetrahedra.count; }
    int32_t point_count() const { return points.count; }
    const BuilderTetrahedron& tetrahedron(int32_t i) const { return tetrahedra.as<BuilderTetrahedron>(i); }
    const Float4& point(int32_t i) const { return points.as<Float4>(i); }
    const BuilderFace& face(int32_t i) const { return faces.as<BuilderFace>(i); }
    int32_t face_count() const { return faces.count; }

    Float4 bounds[2];
    DynArray<sizeof(BuilderTetrahedron)> tetrahedra;
    DynArray<sizeof(Float4)> points;
    DynArray<1> point_flags;
    DynArray<sizeof(BuilderFace)> faces;
};

// The name some callers know the builder by.
using Delaunay3D = TetMeshBuilder;

// The weight table of one query: four {point index, weight} entries in five inline slots; a
// fifth distinct key is fatal.
using IntHashMap40 = IntHashMap<40>;
struct TetWeight {
    int32_t key;
    float weight;
};
static_assert(sizeof(TetWeight) == 8);
// An empty table for four keys (capacity 5, grow step 0).
void tet_weight_table_init(IntHashMap40& table);
// The weight stored for a point index, or 0.
float tet_weight_of(const IntHashMap40& table, int32_t key);

struct alignas(16) TetMeshFace {
    float plane[4];  // unit normal and -n . point
    int16_t q[3];
    int16_t link[3];  // -1 when unused
    int32_t pad;
};
static_assert(sizeof(TetMeshFace) == 32);

struct TetMeshHit {
    Float4 position;
    float fraction;  // along the segment, 0 at its start
    int32_t face;
};

// The four-wide determinant of four rows.
float mat4_determinant(const Float4 rows[4]);
// Whether the segment from p to q crosses the triangle (edges included), and where.
bool segment_triangle_intersect(const Float4& p, const Float4& q, const Float4& a, const Float4& b, const Float4& c,
                                Float4* out, float* fraction = nullptr);
// The first face the segment from a to b meets, in the mesh's frame.
bool mesh_segment_cast(const Float4& a, const Float4& b, const TetMeshFace* const* faces, int32_t count,
                       const Float4* points, TetMeshHit* hit);

struct alignas(16) TetMesh {
    static constexpr int32_t kFaceCapacity = 128;
    static constexpr int32_t kPointCapacity = 21;
    static constexpr int32_t kEdgeCapacity = 128;
    static constexpr int32_t kTetrahedronCapacity = 128;

    int32_t face_count, face_capacity;
    TetMeshFace faces[kFaceCapacity];
    int32_t point_count, point_capacity;
    Float4 points[kPointCapacity];
    int32_t edge_count, edge_capacity;
    uint8_t edges[kEdgeCapacity][2];
    int32_t tetrahedron_count, tetrahedron_capacity;
    FixedArray<1, 4> tetrahedra[kTetrahedronCapacity];

    // Capacities set and every table empty, as the owning shape does when it is built.
    void init();
    // False when the point table is full.
    bool add_point(const Float4& p);
    // False (nothing changed) when the tetrahedron table is full, a point index is outside the
    // point table or the edge table cannot take the new edges.
    bool add_tetrahedron(int32_t a, int32_t b, int32_t c, int32_t d);
    // False when the edge table is full (an edge already present is not added again).
    bool add_edge(int32_t a, int32_t b);
    // A face record with its plane and unused links; false when the face table is full.
    bool add_face(int32_t a, int32_t b, int32_t c);

    const uint8_t* corners(int32_t t) const { return tetrahedra[t].elements; }
    bool contains(int32_t t, const Float4& x) const;
    void accumulate_weights(int32_t t, const Float4& x, IntHashMap40& table) const;
    // True with the weights of the tetrahedron that holds x; false when x lies outside every
    // tetrahedron (the weights of its projection onto the nearest one's surface are written when
    // that projection exists) or the mesh is empty.
    bool weights_at(const Float4& x, IntHashMap40& table, Float4* out) const;
    bool project_to_surface(int32_t t, const Float4& x, Float4* out) const;
    bool raycast(const QuatTransform& transform, const Float4& a, const Float4& b, TetMeshHit* hit) const;
};
