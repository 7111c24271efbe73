#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "geometry/tet_mesh.h"
#include "tests/support/script_fixture.h"

extern LuaBoundClass g_tet_mesh_class;

namespace {

const Float4 kCube[8] = {{0, 0, 0, 0}, {1, 0, 0, 0}, {1, 0, 1, 0}, {0, 0, 1, 0},
                         {0, 1, 0, 0}, {1, 1, 0, 0}, {1, 1, 1, 0}, {0, 1, 1, 0}};

int32_t built_count(std::initializer_list<Float4> extra) {
    TetMeshBuilder b;
    for (const Float4& p : kCube) b.add_point(p);
    for (const Float4& p : extra) b.add_point(p);
    EXPECT_TRUE(b.build(true));
    EXPECT_EQ(b.point_count(), 8 + static_cast<int32_t>(extra.size()));  // the corners are reused
    return b.tetrahedron_count();
}

TEST(TetMeshBuilderTest, InsertionSplitsOnlyTheTetrahedraThatHoldThePoint) {
    EXPECT_EQ(built_count({}), 5);
    // The centre lies inside the central tetrahedron: four around it in its place.
    EXPECT_EQ(built_count({{0.5f, 0.5f, 0.5f, 0}}), 8);
    // On the face the central tetrahedron shares with the corner one at the origin: two go, six come.
    EXPECT_EQ(built_count({{1.0f / 3, 1.0f / 3, 1.0f / 3, 0}}), 9);
    // On an outer face of the box: one goes, three come (the flat fourth is dropped).
    EXPECT_EQ(built_count({{0.25f, 0, 0.25f, 0}}), 7);
}

TEST(TetMeshBuilderTest, BuiltMeshIsATetrahedralisationOfTheBox) {
    TetMeshBuilder b;
    for (const Float4& p : kCube) b.add_point(p);
    b.add_point({0.5f, 0.5f, 0.5f, 0});
    ASSERT_TRUE(b.build(true));
    EXPECT_EQ(b.bounds[0].x, 0.0f);
    EXPECT_EQ(b.bounds[1].z, 1.0f);
    // Volumes add up to the box, every tetrahedron is interior (all points are the caller's), and
    // each face belongs to one tetrahedron (outer) or two (inner).
    float volume = 0;
    for (int32_t t = 0; t < b.tetrahedron_count(); ++t) {
        const BuilderTetrahedron& tet = b.tetrahedron(t);
        const Float4 e1 = b.point(tet.q[1]) - b.point(tet.q[0]), e2 = b.point(tet.q[2]) - b.point(tet.q[0]),
                     e3 = b.point(tet.q[3]) - b.point(tet.q[0]);
        volume += std::fabs(dot3(e1, cross3(e2, e3))) / 6.0f;
        EXPECT_EQ(tet.interior, 1);
        for (int k = 0; k < 4; ++k) EXPECT_GE(tet.face[k], 0);
    }
    EXPECT_NEAR(volume, 1.0f, 1e-5f);
    int outer = 0;
    for (int32_t f = 0; f < b.face_count(); ++f) {
        EXPECT_TRUE(b.face(f).count == 1 || b.face(f).count == 2);
        outer += b.face(f).count == 1;
    }
    EXPECT_EQ(outer, 12);  // two triangles per side of the cube

    TetLocation where;
    EXPECT_TRUE(b.locate({0.5f, 0.5f, 0.4f, 0}, &where));
    ASSERT_GE(where.tetrahedron, 0);
    Float4 rebuilt{0, 0, 0, 0};
    for (int k = 0; k < 4; ++k) rebuilt = rebuilt + b.point(where.q[k]) * where.weight[k];
    EXPECT_NEAR(rebuilt.z, 0.4f, 1e-5f);
    EXPECT_NEAR(where.weight[0] + where.weight[1] + where.weight[2] + where.weight[3], 1.0f, 1e-5f);
    EXPECT_GE(where.examined, where.tests);

    TetMeshBuilder empty;
    EXPECT_FALSE(empty.build(true));
    EXPECT_FALSE(empty.locate({0, 0, 0, 0}, &where));
    EXPECT_EQ(where.tetrahedron, -1);
    EXPECT_EQ(where.examined, 0);
    EXPECT_EQ(where.tests, 0);
}

TEST(TetMeshBuilderTest, RefusesMorePointsThanItsIndicesName) {
    TetMeshBuilder b;
    for (int32_t i = 0; i < kTetBuilderMaxPoints + 1; ++i) ASSERT_TRUE(b.add_point({static_cast<float>(i), 0, 0, 0}));
    EXPECT_FALSE(b.build(true));
    EXPECT_EQ(b.tetrahedron_count(), 0);
}

TEST(TetMeshBuilderTest, DeterminantByCofactors) {
    const Float4 diag[4] = {{2, 0, 0, 0}, {0, 3, 0, 0}, {0, 0, 4, 0}, {0, 0, 0, 5}};
    EXPECT_EQ(mat4_determinant(diag), 120.0f);
    const Float4 swapped[4] = {{0, 3, 0, 0}, {2, 0, 0, 0}, {0, 0, 4, 0}, {0, 0, 0, 5}};
    EXPECT_EQ(mat4_determinant(swapped), -120.0f);
    const Float4 m[4] = {{1, 2, 3, 4}, {5, 6, 7, 8}, {2, 6, 4, 8}, {3, 1, 1, 2}};
    EXPECT_EQ(mat4_determinant(m), 72.0f);
}

// The usual path: build, copy the tetrahedra on the source points into the mesh.
void fill_mesh(TetMesh& mesh, std::initializer_list<Float4> source) {
    mesh.init();
    TetMeshBuilder b;
    for (const Float4& p : source)
        if (TetMeshBuilder::find_point(b.points, p) < 0) b.add_point(p);
    ASSERT_TRUE(b.build(true));
    for (int32_t i = 0; i < b.point_count(); ++i) ASSERT_TRUE(mesh.add_point(b.point(i)));
    for (int32_t t = 0; t < b.tetrahedron_count(); ++t) {
        const int16_t* q = b.tetrahedron(t).q;
        if (q[0] < b.point_count() && q[1] < b.point_count() && q[2] < b.point_count() && q[3] < b.point_count()) {
            ASSERT_TRUE(mesh.add_tetrahedron(q[0], q[1], q[2], q[3]));
        }
    }
}

TEST(TetMeshTest, WeightsRebuildThePointInsideAndFallBackOnAFace) {
    TetMesh mesh;
    fill_mesh(mesh, {kCube[0], kCube[1], kCube[2], kCube[3], kCube[4], kCube[5], kCube[6], kCube[7],
                     {0.5f, 0.5f, 0.5f, 0}, kCube[0]});
    EXPECT_EQ(mesh.point_count, 9);
    EXPECT_EQ(mesh.tetrahedron_count, 8);
    // The cube's 12 edges, one diagonal per side, and spokes to the four corners of the central
    // tetrahedron the centre replaced.
    EXPECT_EQ(mesh.edge_count, 12 + 6 + 4);

    const Float4 inside{0.6f, 0.45f, 0.3f, 0};
    IntHashMap40 table;
    tet_weight_table_init(table);
    Float4 out;
    EXPECT_TRUE(mesh.weights_at(inside, table, &out));
    EXPECT_EQ(table.count(), 4);
    Float4 rebuilt{0, 0, 0, 0};
    float sum = 0;
    for (int32_t i = 0; i < table.capacity(); ++i) {
        if (!table.is_live(i)) continue;
        const auto* w = reinterpret_cast<const TetWeight*>(table.slot(i));
        rebuilt = rebuilt + mesh.points[w->key] * w->weight;
        sum += w->weight;
        EXPECT_GE(w->weight, 0.0f);
    }
    EXPECT_NEAR(sum, 1.0f, 1e-5f);
    EXPECT_NEAR(rebuilt.x, inside.x, 1e-5f);
    EXPECT_NEAR(rebuilt.y, inside.y, 1e-5f);
    EXPECT_NEAR(rebuilt.z, inside.z, 1e-5f);

    // On a face (here the side z = 0) no tetrahedron strictly contains the point: the fallback
    // writes weights and the answer is still false.
    const Float4 on_face{0.25f, 0.5f, 0.0f, 0};
    IntHashMap40 face_table;
    tet_weight_table_init(face_table);
    EXPECT_FALSE(mesh.weights_at(on_face, face_table, &out));
    EXPECT_GT(face_table.count(), 0);

    // Far outside: projected onto the nearest tetrahedron's surface.
    IntHashMap40 far_table;
    tet_weight_table_init(far_table);
    EXPECT_FALSE(mesh.weights_at({0.5f, 0.5f, 5.0f, 0}, far_table, &out));
    EXPECT_EQ(far_table.count(), 4);
    EXPECT_NEAR(out.z, 1.0f, 1e-5f);

    TetMesh empty;
    empty.init();
    IntHashMap40 untouched;
    tet_weight_table_init(untouched);
    EXPECT_FALSE(empty.weights_at(inside, untouched, &out));
    EXPECT_EQ(untouched.count(), 0);
}

TEST(TetMeshTest, ContainmentIsStrict) {
    TetMesh mesh;
    mesh.init();
    for (const Float4& p : {Float4{0, 0, 0, 0}, Float4{1, 0, 0, 0}, Float4{0, 1, 0, 0}, Float4{0, 0, 1, 0},
                            Float4{1, 1, 0, 0}})
        mesh.add_point(p);
    ASSERT_TRUE(mesh.add_tetrahedron(0, 1, 2, 3));
    ASSERT_TRUE(mesh.add_tetrahedron(0, 1, 2, 4));  // coplanar: contains nothing
    EXPECT_TRUE(mesh.contains(0, {0.1f, 0.1f, 0.1f, 0}));
    EXPECT_FALSE(mesh.contains(0, {0.2f, 0.2f, 0.0f, 0}));  // on a face
    EXPECT_FALSE(mesh.contains(0, {0.6f, 0.6f, 0.6f, 0}));
    EXPECT_FALSE(mesh.contains(1, {0.2f, 0.2f, 0.0f, 0}));
    EXPECT_EQ(mesh.edge_count, 6 + 3);
    EXPECT_EQ(mesh.corners(1)[3], 4);
}

TEST(TetMeshTest, FullTablesRefuseAdditions) {
    TetMesh mesh;
    mesh.init();
    for (int i = 0; i < TetMesh::kPointCapacity; ++i) ASSERT_TRUE(mesh.add_point({static_cast<float>(i), 0, 0, 0}));
    EXPECT_FALSE(mesh.add_point({0, 0, 0, 0}));
    EXPECT_FALSE(mesh.add_tetrahedron(0, 1, 2, 21));  // no such point
    // 21 points have 210 edges: the table fills up and refuses a tetrahedron needing more.
    int added = 0;
    for (int a = 0; a < 21 && mesh.edge_count < TetMesh::kEdgeCapacity; ++a)
        for (int b = a + 1; b < 21; ++b) added += mesh.add_edge(a, b);
    EXPECT_EQ(mesh.edge_count, TetMesh::kEdgeCapacity);
    EXPECT_EQ(added, TetMesh::kEdgeCapacity);
    EXPECT_FALSE(mesh.add_edge(19, 20));
    const int32_t tets = mesh.tetrahedron_count;
    EXPECT_FALSE(mesh.add_tetrahedron(17, 18, 19, 20));
    EXPECT_EQ(mesh.tetrahedron_count, tets);
    EXPECT_TRUE(mesh.add_tetrahedron(0, 1, 2, 3));  // its edges are present
    for (int i = mesh.tetrahedron_count; i < TetMesh::kTetrahedronCapacity; ++i) ASSERT_TRUE(mesh.add_tetrahedron(0, 1, 2, 3));
    EXPECT_FALSE(mesh.add_tetrahedron(0, 1, 2, 3));
    for (int i = 0; i < TetMesh::kFaceCapacity; ++i) ASSERT_TRUE(mesh.add_face(0, 1, 2));
    EXPECT_FALSE(mesh.add_face(0, 1, 2));
}

class TetMeshScriptTest : public ScriptFixture {};

TEST_F(TetMeshScriptTest, RaycastThroughTheTransform) {
    TetMesh mesh;
    mesh.init();
    for (const Float4& p : {Float4{0, 0, 0, 0}, Float4{1, 0, 0, 0}, Float4{0, 1, 0, 0}, Float4{0, 0, 1, 0}})
        mesh.add_point(p);
    mesh.add_tetrahedron(0, 1, 2, 3);
    mesh.add_face(0, 1, 2);
    mesh.add_face(0, 1, 3);
    mesh.add_face(0, 2, 3);
    mesh.add_face(1, 2, 3);
    LuaBinding::push_object(L, &g_tet_mesh_class.descriptor, &mesh);
    lua_setglobal(L, "mesh");
    // The mesh sits at x = 10, scaled by 2: the segment along z at world (10.4, 0.4) meets the
    // bottom face (mesh z = 0) a quarter of the way from z = -2 to z = 6.
    run("t = QuatTransform(Float4ValueA(0, 0, 0, 1), Float4ValueA(10, 0, 0, 0), 2) "
        "p, f = mesh:raycast(t, Float4ValueA(10.4, 0.4, -2, 0), Float4ValueA(10.4, 0.4, 6, 0))");
    EXPECT_NEAR(number("f"), 0.25, 1e-6);
    EXPECT_NEAR(number("p.x"), 0.2, 1e-6);
    EXPECT_NEAR(number("p.z"), 0.0, 1e-6);
    EXPECT_EQ(number("select('#', mesh:raycast(t, Float4ValueA(0, 5, 0, 0), Float4ValueA(1, 5, 0, 0)))"), 0);
    EXPECT_NE(run_error("mesh:raycast(1, Float4ValueA(), Float4ValueA())").find("QuatTransform"), std::string::npos);
    EXPECT_NE(run_error("TetMesh()").size(), 0u);
    // A number sets every scale word; a vector one word per axis; `scale` reads the x axis.
    run("t.scale = 3");
    EXPECT_EQ(number("t.scale_axes.w"), 3);
    run("t.scale = Float4ValueA(1, 2, 4, 8)");
    EXPECT_EQ(number("t.scale"), 1);
    EXPECT_EQ(number("t.scale_axes.y"), 2);
    EXPECT_EQ(number("t.scale_axes.z"), 4);
    EXPECT_NE(run_error("t.scale = 'big'").find("Float4ValueA"), std::string::npos);
}

}  // namespace
