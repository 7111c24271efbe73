// Tracking records and their views, and the named 96-byte record.
#include "game/bindings/tracking_record.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "game/sim/anim/shape_volume.h"
#include "game/sim/plan/sim_values.h"
#include "geometry/tet_mesh.h"
#include "tests/support/script_fixture.h"

namespace {

class TrackingScript : public ScriptFixture {
protected:
    TrackingRecord* record() {
        run("return t", 1);
        auto* r = static_cast<TrackingRecord*>(LuaBinding::to_native(L, &g_tracking_record_class.descriptor, -1, nullptr));
        lua_pop(L, 1);
        return r;
    }
};

TEST_F(TrackingScript, NewRecordIsEmptyWithZeroDirections) {
    run("t = TrackingRecord()");
    EXPECT_EQ(number("t:" + std::string(kLuaClassSizeKey) + "()"), 47760);
    EXPECT_TRUE(truth("t.value == 0 and t.name == nil and t:item(0) == nil and t:item(8) == nil"));
    EXPECT_TRUE(truth("t.direction_a.x == 0 and t.direction_a.y == 0 and t.direction_b.z == 0 and t.direction_b.w == 0"));
    TrackingRecord* r = record();
    EXPECT_EQ(r->direction_a, 0xE0000000u);  // zero magnitudes, the three non-negative flags
    EXPECT_EQ(r->entries.capacity, 9);
    EXPECT_EQ(r->lists.vectors[2].v[0], 1.0f);
    EXPECT_EQ(r->setup.list_a.capacity, 128);
}

TEST_F(TrackingScript, ItemsAndListsAndClearKeepingThePoints) {
    run("t = TrackingRecord()");
    TrackingRecord* r = record();
    r->entries.count = 2;
    TrackingSample sample{};
    sample.key_time = 0.75f;  // the slots hold samples; item reads them as such
    std::memcpy(static_cast<void*>(&r->entries.items[1]), &sample, sizeof sample);
    r->lists.points.count = 2;
    r->lists.points.items[1].v[2] = 5.0f;
    r->lists.values.count = 1;
    r->lists.values.items[0] = 77;
    r->lists.flag = 1;
    r->setup.flag = 1;
    r->value = 2.5f;
    r->direction_b = 0xE0000000u | (511u << 20);  // x at the full positive field: the direction scale
    EXPECT_EQ(number("t:item(1).key_time"), 0.75);
    EXPECT_TRUE(truth("getmetatable(t:item(1)) == TrackingSample and t:item(1).clip == nil"));
    EXPECT_TRUE(truth("t:item(2) == nil and t:item(-1) == nil"));
    EXPECT_EQ(number("#t.points.vector_list"), 2);
    EXPECT_EQ(number("t.points.vector_list[2].z"), 5);
    EXPECT_EQ(number("#t.points.value_list"), 1);
    EXPECT_TRUE(truth("t.points.valid and t.setup.valid and t.points.detail ~= nil"));
    EXPECT_NEAR(number("t.direction_b.x"), 4.0, 1e-5);
    run("t:clear()");
    EXPECT_EQ(r->entries.count, 0);
    EXPECT_EQ(r->value, 0.0f);
    EXPECT_EQ(r->direction_b, 0xE0000000u);
    EXPECT_EQ(number("#t.points.vector_list"), 2);  // the points and the setup record stay
    EXPECT_TRUE(truth("t.setup.valid"));
    EXPECT_FALSE(run_error("t.value = 3").empty());
}

TEST_F(TrackingScript, SetupTargetIsTheRecordsMesh) {
    run("t = TrackingRecord()");
    EXPECT_EQ(number("select('#', t.setup.target:raycast(QuatTransform(), Float4ValueA(0.2, 0.2, -1, 0), "
                     "Float4ValueA(0.2, 0.2, 1, 0)))"),
              0);  // an empty mesh: nothing to hit
    // One tetrahedron in the record's lists, its faces planed by a geometry mesh.
    SetupRecord& setup = record()->setup;
    TetMesh planes;
    planes.init();
    for (const Float4& p : {Float4{0, 0, 0, 0}, Float4{1, 0, 0, 0}, Float4{0, 1, 0, 0}, Float4{0, 0, 1, 0}}) {
        ASSERT_TRUE(SetupMesh::add_point(&setup, p));
        planes.add_point(p);
    }
    ASSERT_TRUE(SetupMesh::add_tetrahedron(&setup, 0, 1, 2, 3));
    for (const auto& f : {std::array{0, 1, 2}, std::array{0, 1, 3}, std::array{0, 2, 3}, std::array{1, 2, 3}})
        planes.add_face(f[0], f[1], f[2]);
    for (int32_t i = 0; i < planes.face_count; ++i) ASSERT_TRUE(SetupMesh::add_face(&setup, planes.faces[i]));
    // Down z through (0.2, 0.2): the slanted face x + y + z = 1 at z = 0.6, 1.4 of the 5 units.
    run("m = t.setup.target p, f = m:raycast(QuatTransform(), Float4ValueA(0.2, 0.2, 2, 0), Float4ValueA(0.2, 0.2, -3, 0))");
    EXPECT_NEAR(number("f"), 0.28, 1e-6);
    EXPECT_NEAR(number("p.z"), 0.6, 1e-6);
    setup.points.count = 0;  // the mesh read before stays as it was
    EXPECT_NEAR(number("select(2, m:raycast(QuatTransform(), Float4ValueA(0.2, 0.2, 2, 0), Float4ValueA(0.2, 0.2, -3, 0)))"), 0.28, 1e-6);
}

TEST_F(TrackingScript, NamedRecordDefaults) {
    run("n = NamedRecord96()");
    EXPECT_TRUE(truth("n.valid == false and n.anchor_name == nil and n.intensity == 0 and n.selected == false"));
    EXPECT_EQ(number("Enum4D.__count"), 4);
    EXPECT_EQ(number("Enum5A.__count"), 5);
}

}  // namespace
