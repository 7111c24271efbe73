// The two point-mesh lookups in the running engine: a script builds a Delaunay lookup and a
// natural-neighbour field from point tables and asks both for a point outside their mesh, which
// each moves onto the nearest mesh edge it may use before it weighs the corners.
#include <string>

#include "tests/app/scene_files.h"

namespace {

class MeshLookupsRun : public SceneRun {};

// The lookup's triangle (0,0) (10,0) (0,10) asked at (20,20): the nearest hull point is (5,5),
// halfway along the edge from point 1 to point 2. With limit 1 only the edge of points 0 and 1
// may be used, whose nearest point is point 1 itself; without a limit an outside point has none.
// The field's pentagon (0,0) (10,0) (10,1) (5,10) (0,1) asked at (9,9), which lies inside its
// clamped bounds but outside every circumcircle: the point on the edge from (10,1) to (5,10) at
// t = 77/106, (6.3679, 7.5377), weighted 29/106 and 77/106 between those two points.
TEST_F(MeshLookupsRun, OutsidePointsMoveOntoTheNearestEdgeTheyMayUse) {
    const EngineRun r = run_script(
        "local look = DelaunayLookup2D()\n"
        "look:build({{x = 0, y = 0}, {x = 10, y = 0}, {x = 0, y = 10}})\n"
        "local w, used = {}, Float4ValueA()\n"
        "local t = look:weights(Vec2(20, 20), w, 2, used)\n"
        "print(string.format('lookup %d at %g %g weights %g %g %g', t, used.x, used.y, w[1], w[2], w[3]))\n"
        "w = {}\n"
        "t = look:weights(Vec2(20, 20), w, 1, used)\n"
        "print(string.format('limit 1: %d at %g %g weight %g', t, used.x, used.y, w[2]))\n"
        "print('no limit: ' .. look:weights(Vec2(20, 20), {}, nil, used))\n"
        "local field = NaturalNeighbourField()\n"
        "field:build({{x = 0, y = 0}, {x = 10, y = 0}, {x = 10, y = 1}, {x = 5, y = 10}, {x = 0, y = 1}})\n"
        "local fw = {}\n"
        "local p = field:weights(Vec2(9, 9), fw)\n"
        "print(string.format('field at %.4f %.4f weights %.4f %.4f', p.x, p.y, fw[3], fw[4]))\n"
        "engine.stop()\n",
        "1");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("lookup 0 at 5 5 weights 0 0.5 0.5\n"), std::string::npos) << r.out << r.err;
    EXPECT_NE(r.out.find("limit 1: 0 at 10 0 weight 1\n"), std::string::npos) << r.out << r.err;
    EXPECT_NE(r.out.find("no limit: -1\n"), std::string::npos) << r.out << r.err;
    EXPECT_NE(r.out.find("field at 6.3679 7.5377 weights 0.2736 0.7264\n"), std::string::npos) << r.out << r.err;
}

}  // namespace
