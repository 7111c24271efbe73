#pragma once
// Action volumes: the tetrahedral mesh that a definition's SetupRecord block holds, built from its
// sample positions. The block is a transform (rotation, translation, scale) followed by fixed
// lists: faces (32-byte records), points (float4), edges (two bytes), tetrahedra (20-byte
// records whose first four bytes are the corners). The builder sets the transform so that the
// anchor becomes the origin, enters the mapped samples as points and fills the tetrahedra and,
// for the nine-point box layout, the outward faces. Every list stops at its capacity.
#include <cstdint>

#include "game/bindings/template_relation.h"
#include "game/bindings/tunables_record.h"
#include "game/sim/plan/action_def.h"
#include "geometry/tet_mesh.h"

// Where a kind-4 part keeps its packed position and rotation words.
constexpr int32_t kPartPositionWord = 60;
constexpr int32_t kPartRotationWord = 64;
// The distance each extruded point lies from its sample, along the anchor's direction from the
// reference.
constexpr float kExtrudeLength = 0.25f;
// The box layout: its point count and the divisor that makes the centre the centroid.
constexpr int32_t kShapeBoxPoints = 9;
constexpr float kCentreDivisor = 9.0f;
// The twelve tetrahedra of the box: point 0 the centre, 1 to 8 the corners.
extern const uint8_t kShapeBoxTetrahedra[12][4];

// The packed position word of a part.
uint32_t part_position_word(const ActionDefPart& part);
void set_part_position_word(ActionDefPart* part, uint32_t word);

// The mesh lists of a block, read and written in place.
struct SetupMesh {
    static int32_t point_count(const SetupRecord& r);
    static int32_t tetrahedron_count(const SetupRecord& r);
    static int32_t face_count(const SetupRecord& r);
    static int32_t edge_count(const SetupRecord& r);
    static Float4 point(const SetupRecord& r, int32_t i);
    static void corners(const SetupRecord& r, int32_t t, int32_t out[4]);
    static TetMeshFace face(const SetupRecord& r, int32_t i);
    // False when the list is full.
    static bool add_point(SetupRecord* r, const Float4& p);
    // The six edges and the tetrahedron; false (nothing changed) when a list cannot take them or
    // a corner is not a point of the mesh.
    static bool add_tetrahedron(SetupRecord* r, int32_t a, int32_t b, int32_t c, int32_t d);
    static bool add_face(SetupRecord* r, const TetMeshFace& face);
    // The whole mesh as a geometry mesh (counts bounded by the capacities, corners checked).
    static void load(const SetupRecord& r, TetMesh* mesh);
    // translation + scale * rotate(rotation, p), and its inverse.
    static Float4 map(const SetupRecord& r, const Float4& p);
    static Float4 unmap(const SetupRecord& r, const Float4& p);
};


struct ShapeBuilder {
    // Builds the definition's volume by its class: 1 extruded Delaunay volume, 2 the box layout,
    // otherwise nothing. A definition without kind-4 parts builds nothing.
    static void build(const TunablesRecord& tuning, ActionDef* def);
    // The transform that maps p to p - anchor.
    static void set_anchor_frame(ActionDef* def);
    // One mapped point per kind-4 part.
    static void add_item_points(ActionDef* def);
    // Two mapped points per part: first all shifted by +t, then all by -t. False (nothing added)
    // when the anchor equals the reference or the points would not fit.
    static bool add_extruded_points(ActionDef* def);
    // Delaunay tetrahedra of the points; those touching a bounding-box corner are dropped.
    static void tetrahedralize(ActionDef* def);
    // For each tetrahedron the face without its first corner, its normal away from the centre.
    static void add_boundary_faces(ActionDef* def);
    static void add_boundary_faces(SetupRecord* block);
};
