// The culling world: layer sizes, filing and re-filing, frustum and segment queries against an
// exhaustive test, rebuild and the dump.
#include "render/culling_world.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "geometry/random.h"

namespace {

// Where an object is filed: a layer index, or one of these.
constexpr int kInOverflow = -1;
constexpr int kInAll = -2;
constexpr int kNowhere = -3;

int where(const CullingWorld& w, const CullingObject* o) {
    auto holds = [&](const CullingCell& c) {
        const int32_t i = o->index();
        return i >= 0 && i < c.size() && c.object(i) == o;
    };
    int found = kNowhere, hits = 0;
    for (int l = 0; l < w.layer_count(); ++l)
        for (const CullingCell& c : w.layer(l).cells)
            if (holds(c)) found = l, ++hits;
    if (holds(w.overflow_cell())) found = kInOverflow, ++hits;
    if (holds(w.all_cell())) found = kInAll, ++hits;
    return hits == 1 ? found : kNowhere;
}

// A right-handed perspective looking along -z with depth 0 at the near plane and 1 at the far one,
// row by row for column vectors.
std::vector<float> perspective(float fov_y, float aspect, float near_z, float far_z) {
    const float f = 1.0f / std::tan(fov_y * 0.5f);
    std::vector<float> m(16, 0.0f);
    m[0] = f / aspect;
    m[5] = f;
    m[10] = far_z / (near_z - far_z);
    m[11] = near_z * far_z / (near_z - far_z);
    m[14] = -1.0f;
    return m;
}

// A camera at `eye` turned by `yaw` about y, then projected.
std::vector<float> camera(float yaw, const float eye[3], float near_z, float far_z) {
    const std::vector<float> p = perspective(1.0f, 1.5f, near_z, far_z);
    const float c = std::cos(yaw), s = std::sin(yaw);
    // view = R(-yaw) * T(-eye)
    const float view[16] = {c, 0, -s, -(c * eye[0] - s * eye[2]),
                            0, 1, 0, -eye[1],
                            s, 0, c, -(s * eye[0] + c * eye[2]),
                            0, 0, 0, 1};
    std::vector<float> m(16, 0.0f);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            for (int k = 0; k < 4; ++k) m[4 * i + j] += p[4 * i + k] * view[4 * k + j];
    return m;
}

std::set<CullingObject*> results(const CullingWorld& w) {
    std::set<CullingObject*> out;
    for (int32_t i = 0; i < w.result_count(); ++i) out.insert(w.result_at(i));
    return out;
}

struct Scene {
    std::vector<CullingObject*> objects;
    CullingWorld* world;
    explicit Scene(CullingWorld* w) : world(w) {}
    ~Scene() {
        for (CullingObject* o : objects) {
            world->remove_object(o);
            o->release();
        }
        world->release();
    }
    CullingObject* add(float x, float y, float z) {
        auto* o = new CullingObject();
        const float p[3] = {x, y, z};
        o->set_position(p);
        world->add_object(o);
        objects.push_back(o);
        return o;
    }
    CullingObject* sphere(float x, float y, float z, float r) {
        CullingObject* o = add(x, y, z);
        o->set_shape_sphere(r);
        return o;
    }
};

TEST(CullingWorldTest, LayersHalveTheCellSizeFromTheLargestExtent) {
    auto* w = new CullingWorld(100, 50, 25, 3);
    ASSERT_EQ(w->layer_count(), 3);
    struct Row {
        float size;
        int nx, ny, nz;
    } const expected[] = {{100, 1, 1, 1}, {50, 2, 1, 1}, {25, 4, 2, 1}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const CullingLayer& l = w->layer(i);
        EXPECT_FLOAT_EQ(l.cell_size, expected[i].size);
        EXPECT_EQ(l.cells_per_axis[0], expected[i].nx);
        EXPECT_EQ(l.cells_per_axis[1], expected[i].ny);
        EXPECT_EQ(l.cells_per_axis[2], expected[i].nz);
        EXPECT_EQ(l.cells.size(), static_cast<size_t>(expected[i].nx * expected[i].ny * expected[i].nz));
        EXPECT_FLOAT_EQ(l.offset[0], 50.0f);
        EXPECT_FLOAT_EQ(l.offset[2], 12.5f);
    }
    EXPECT_FLOAT_EQ(w->smallest_cell_size(), 25.0f);
    // An extent that is not a multiple of the cell size rounds its cell count up.
    auto* odd = new CullingWorld(100, 60, 10, 2);
    EXPECT_EQ(odd->layer(1).cells_per_axis[1], 2);
    EXPECT_EQ(odd->layer(1).cells_per_axis[2], 1);
    odd->release();
    w->release();
}

TEST(CullingWorldTest, ObjectsAreFiledByTheirSize) {
    Scene s(new CullingWorld(100, 50, 25, 3));
    struct Case {
        float x, radius;
        int layer;
    } const cases[] = {{0, 30, 1}, {0, 80, 0}, {0, 10, 2}, {70, 10, kInOverflow}, {-60, 30, 1}, {-110, 30, kInOverflow}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.radius);
        CullingObject* o = s.sphere(c.x, 0, 0, c.radius);
        EXPECT_EQ(where(*s.world, o), c.layer);
        EXPECT_EQ(o->world(), s.world);
    }
    // A point goes to the finest layer; the cell of x = 10, y = 0 is (2, 1, 0) there.
    CullingObject* p = s.add(10, 0, 0);
    ASSERT_EQ(where(*s.world, p), 2);
    EXPECT_EQ(s.world->layer(2).cells[2 + 4 * 1].object(p->index()), p);
    // A cuboid is filed by its bounding radius (half its diagonal: 30 here, layer 1).
    CullingObject* box = s.add(0, 0, 0);
    const float size[3] = {40, 40, 20};
    box->set_shape_cuboid(size);
    EXPECT_FLOAT_EQ(box->current_shape().radius, 30.0f);
    EXPECT_EQ(where(*s.world, box), 1);
}

TEST(CullingWorldTest, ChangesReFileTheObjectAndKeepIndicesDense) {
    Scene s(new CullingWorld(100, 50, 25, 3));
    CullingObject* a = s.sphere(1, 1, 1, 30);
    CullingObject* b = s.sphere(2, 2, 2, 30);
    ASSERT_EQ(where(*s.world, a), 1);
    ASSERT_EQ(a->index(), 0);
    ASSERT_EQ(b->index(), 1);
    a->set_shape_all();
    EXPECT_EQ(where(*s.world, a), kInAll);
    EXPECT_EQ(where(*s.world, b), 1);
    EXPECT_EQ(b->index(), 0);  // the former last object took the freed slot
    EXPECT_EQ(a->filed_shape().shape, kCullingShapeAll);
    // Moving out of the grid and back.
    const float out[3] = {500, 0, 0}, back[3] = {-20, 0, 0};
    b->set_position(out);
    EXPECT_EQ(where(*s.world, b), kInOverflow);
    b->set_position(back);
    EXPECT_EQ(where(*s.world, b), 1);
    EXPECT_EQ(s.world->overflow_cell().size(), 0);
    // Removal unfiles the object and drops the world's reference.
    EXPECT_EQ(b->get_ref_count(), 2);
    s.world->remove_object(b);
    EXPECT_EQ(where(*s.world, b), kNowhere);
    EXPECT_EQ(b->world(), nullptr);
    EXPECT_EQ(b->index(), -1);
    EXPECT_EQ(b->get_ref_count(), 1);
    // Adding twice keeps one filing and one reference.
    s.world->add_object(a);
    s.world->add_object(a);
    EXPECT_EQ(a->get_ref_count(), 2);
    EXPECT_EQ(s.world->all_cell().size(), 1);
}

TEST(CullingWorldTest, AnObjectIsFiledInOneWorldAtATime) {
    auto* first = new CullingWorld(100, 100, 100, 2);
    Scene s(new CullingWorld(100, 100, 100, 2));
    CullingObject* o = s.sphere(0, 0, -10, 1);
    first->add_object(o);  // moves its filing; both worlds hold a reference
    EXPECT_EQ(o->world(), first);
    EXPECT_EQ(o->get_ref_count(), 3);
    first->release();  // drops its reference and leaves the object unfiled
    EXPECT_EQ(o->get_ref_count(), 2);
    EXPECT_EQ(o->world(), nullptr);
    // Removing an object a world never held changes nothing.
    auto* stranger = new CullingObject();
    s.world->remove_object(stranger);
    EXPECT_EQ(stranger->get_ref_count(), 1);
    stranger->release();
}

// Objects leaving in a scrambled order, with the object set growing and closing gaps behind
// them: each removed object gets its reference back and is filed nowhere, each other one stays
// held and filed, and a second removal changes nothing.
TEST(CullingWorldTest, ObjectsLeaveInAnyOrder) {
    Scene s(new CullingWorld(200, 200, 200, 4));
    for (int i = 0; i < 120; ++i) s.sphere(static_cast<float>(i % 11) * 9 - 50, 0, static_cast<float>(i / 11) * 9 - 50, 1);
    ASSERT_EQ(s.world->object_count(), 120);
    std::set<CullingObject*> gone;
    for (int i = 0; i < 120; i += 2) gone.insert(s.objects[static_cast<size_t>((i * 37) % 120)]);
    for (CullingObject* o : gone) s.world->remove_object(o);
    for (CullingObject* o : gone) s.world->remove_object(o);
    EXPECT_EQ(s.world->object_count(), 120 - static_cast<int32_t>(gone.size()));
    for (CullingObject* o : s.objects) {
        const bool left = gone.count(o) != 0;
        EXPECT_EQ(o->get_ref_count(), left ? 1 : 2);
        if (left) {
            EXPECT_EQ(o->world(), nullptr);
            EXPECT_EQ(where(*s.world, o), kNowhere);
        } else {
            EXPECT_EQ(o->world(), s.world);
            EXPECT_NE(where(*s.world, o), kNowhere);
        }
    }
}

TEST(CullingWorldTest, FrustumAcceptsAPointOnlyInsideAllSixPlanes) {
    Scene s(new CullingWorld(400, 400, 400, 4));
    const std::vector<float> m = perspective(1.0f, 1.5f, 1.0f, 100.0f);
    // Half-height at depth 10 is 10 * tan(0.5) = 5.46, half-width 8.2.
    struct Case {
        float x, y, z;
        bool seen;
    } const cases[] = {
        {0, 0, -10, true},  {7.5f, 0, -10, true}, {9, 0, -10, false}, {-9, 0, -10, false}, {0, 5, -10, true},
        {0, 6, -10, false}, {0, -6, -10, false},  {0, 0, -0.6f, false}, {0, 0, -99, true}, {0, 0, -101, false},
        {0, 0, 10, false},
    };
    std::vector<CullingObject*> objects, mirrored;
    for (const Case& c : cases) objects.push_back(s.add(c.x, c.y, c.z));
    // The same points mirrored in z, seen through the left-handed form of the projection (looking
    // along +z, as the scene's camera does), whose corner order gives inward normals.
    for (const Case& c : cases) mirrored.push_back(s.add(c.x, c.y, -c.z));
    std::vector<float> left = m;
    left[10] = -m[10];
    left[14] = 1.0f;
    for (const bool left_handed : {false, true}) {
        SCOPED_TRACE(left_handed ? "left-handed" : "right-handed");
        s.world->cull_frustum(left_handed ? left.data() : m.data(), false);
        const std::set<CullingObject*> seen = results(*s.world);
        const std::vector<CullingObject*>& looked_at = left_handed ? mirrored : objects;
        const std::vector<CullingObject*>& behind = left_handed ? objects : mirrored;
        for (size_t i = 0; i < looked_at.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(seen.count(looked_at[i]), cases[i].seen ? 1u : 0u);
            if (cases[i].z < 0) {
                EXPECT_EQ(seen.count(behind[i]), 0u);  // its mirror is behind the eye
            }
        }
    }
    // A sphere outside by less than its radius is kept.
    CullingObject* near_miss = s.sphere(9, 0, -10, 1.5f);
    s.world->cull_frustum(m.data(), false);
    EXPECT_EQ(results(*s.world).count(near_miss), 1u);
    // OpenGL depth puts the near face at clip z = -1, which in this projection lies in front of
    // the eye's near plane, so a point just before the near plane becomes visible.
    s.world->cull_frustum(m.data(), true);
    EXPECT_EQ(results(*s.world).count(objects[7]), 1u);
}

TEST(CullingWorldTest, AlwaysVisibleObjectsPassEveryQuery) {
    Scene s(new CullingWorld(100, 100, 100, 3));
    CullingObject* all = s.add(1000, 1000, 1000);
    all->set_shape_all();
    CullingObject* inside = s.sphere(0, 0, -10, 1);
    std::vector<float> m = perspective(1.0f, 1.0f, 1.0f, 50.0f);
    s.world->cull_frustum(m.data(), false);
    EXPECT_EQ(results(*s.world), (std::set<CullingObject*>{all, inside}));

    std::vector<float> degenerate[3] = {m, m, m};
    degenerate[0][0] = 0.0f;
    degenerate[1][5] = NAN;
    degenerate[2][10] = INFINITY;
    for (const auto& d : degenerate) {
        s.world->cull_frustum(d.data(), false);
        EXPECT_EQ(results(*s.world), std::set<CullingObject*>{all});
    }
    const float from[3] = {-40, 40, 40}, to[3] = {-30, 40, 40};
    s.world->query_segment(from, to);
    EXPECT_EQ(results(*s.world), std::set<CullingObject*>{all});
    // A singular matrix that passes the degenerate test is used as it is, without failing.
    std::vector<float> singular(16, 0.0f);
    singular[0] = singular[5] = 1.0f;
    s.world->cull_frustum(singular.data(), false);
    EXPECT_EQ(results(*s.world).count(all), 1u);
}

TEST(CullingWorldTest, SegmentReturnsTheBoxesItEnters) {
    Scene s(new CullingWorld(100, 100, 100, 3));
    const float size[3] = {4, 4, 4};
    CullingObject* ahead = s.add(10, 0, 0);
    ahead->set_shape_cuboid(size);
    CullingObject* behind = s.add(-2.5f, 0, 0);  // the segment starts past its entry face
    behind->set_shape_cuboid(size);
    CullingObject* beyond = s.add(24, 0, 0);  // its near face lies past the end
    beyond->set_shape_cuboid(size);
    CullingObject* sphere = s.sphere(15, 1, 0, 2);
    CullingObject* aside = s.sphere(15, 10, 0, 2);
    CullingObject* point = s.add(5, 0, 0);  // passes the distance test but is never a result
    const float from[3] = {0, 0, 0}, to[3] = {20, 0, 0};
    s.world->query_segment(from, to);
    EXPECT_EQ(results(*s.world), (std::set<CullingObject*>{ahead, sphere}));
    (void)behind, (void)beyond, (void)aside, (void)point;

    // A segment of no length is a point query.
    const float at[3] = {15, 1.5f, 0}, in_box[3] = {11, 1, 1};
    s.world->query_segment(at, at);
    EXPECT_EQ(results(*s.world), std::set<CullingObject*>{sphere});
    s.world->query_segment(in_box, in_box);
    EXPECT_EQ(results(*s.world), std::set<CullingObject*>{ahead});
}

// The grid queries against the same tests run over every object: a world too small to hold any
// object files them all in its overflow cell, which every query searches exhaustively.
TEST(CullingWorldTest, RandomScenesMatchAnExhaustiveSearch) {
    for (int32_t seed : {1, 77, 4242, 991001}) {
        SCOPED_TRACE(seed);
        int32_t state = seed;
        Scene grid(new CullingWorld(400, 100, 400, 5));
        Scene flat(new CullingWorld(1, 1, 1, 1));
        for (int i = 0; i < 600; ++i) {
            const float x = lcg31_next_range(state, -230, 230), y = lcg31_next_range(state, -60, 60),
                        z = lcg31_next_range(state, -230, 230);
            const int kind = lcg31_next_below(state, 4);
            const float r = lcg31_next_unit(state) < 0.9f ? lcg31_next_range(state, 0.1f, 6) : lcg31_next_range(state, 6, 150);
            const float size[3] = {r, r * 0.5f, r * 1.5f};
            for (Scene* sc : {&grid, &flat}) {
                CullingObject* o = sc->add(x, y, z);
                if (kind == 1) o->set_shape_sphere(r);
                if (kind == 2) o->set_shape_cuboid(size);
                if (kind == 3 && i % 50 == 0) o->set_shape_all();
            }
        }
        ASSERT_EQ(flat.world->layer(0).cells.size(), 1u);
        for (int q = 0; q < 20; ++q) {
            const float eye[3] = {lcg31_next_range(state, -150, 150), lcg31_next_range(state, -30, 30),
                                  lcg31_next_range(state, -150, 150)};
            const std::vector<float> m = camera(lcg31_next_range(state, 0, 6.28f), eye, 0.5f, lcg31_next_range(state, 20, 300));
            grid.world->cull_frustum(m.data(), false);
            flat.world->cull_frustum(m.data(), false);
            std::vector<size_t> a, b;
            for (size_t i = 0; i < grid.objects.size(); ++i) {
                if (results(*grid.world).count(grid.objects[i])) a.push_back(i);
                if (results(*flat.world).count(flat.objects[i])) b.push_back(i);
            }
            EXPECT_EQ(a, b) << "frustum query " << q;
            EXPECT_EQ(grid.world->result_count(), static_cast<int32_t>(a.size()));  // no duplicates

            const float from[3] = {lcg31_next_range(state, -220, 220), lcg31_next_range(state, -50, 50),
                                   lcg31_next_range(state, -220, 220)};
            const float to[3] = {from[0] + lcg31_next_range(state, -80, 80), from[1] + lcg31_next_range(state, -20, 20),
                                 from[2] + lcg31_next_range(state, -80, 80)};
            grid.world->query_segment(from, to);
            flat.world->query_segment(from, to);
            a.clear();
            b.clear();
            for (size_t i = 0; i < grid.objects.size(); ++i) {
                if (results(*grid.world).count(grid.objects[i])) a.push_back(i);
                if (results(*flat.world).count(flat.objects[i])) b.push_back(i);
            }
            EXPECT_EQ(a, b) << "segment query " << q;
        }
    }
}

TEST(CullingWorldTest, RebuildResizesOnlyForTenOverflowObjects) {
    Scene s(new CullingWorld(100, 100, 100, 3));
    CullingObject* inside = s.sphere(0, 0, 0, 1);
    CullingObject* all = s.add(0, 0, 0);
    all->set_shape_all();
    for (int i = 0; i < 9; ++i) s.sphere(60.0f + 10.0f * i, -5.0f * i, 0, 1);
    EXPECT_EQ(s.world->overflow_cell().size(), 9);
    EXPECT_FALSE(s.world->rebuild());
    EXPECT_FLOAT_EQ(s.world->extent()[0], 100.0f);
    EXPECT_EQ(s.world->overflow_cell().size(), 9);

    s.sphere(-30, 0, 250, 1);  // the tenth, farthest on z
    EXPECT_TRUE(s.world->rebuild());
    // Centred on the origin and covering the positions: x reaches 140, y -40, z 250.
    EXPECT_NEAR(s.world->extent()[0], 280.0f, 1.0f);
    EXPECT_NEAR(s.world->extent()[1], 80.0f, 0.5f);
    EXPECT_NEAR(s.world->extent()[2], 500.0f, 1.0f);
    EXPECT_GE(s.world->extent()[2], 500.0f);
    EXPECT_FLOAT_EQ(s.world->largest_extent(), s.world->extent()[2]);
    EXPECT_EQ(s.world->overflow_cell().size(), 0);
    for (CullingObject* o : s.objects) EXPECT_NE(where(*s.world, o), kNowhere);
    EXPECT_EQ(where(*s.world, all), kInAll);
    EXPECT_EQ(where(*s.world, inside), s.world->layer_count() - 1);
}

TEST(CullingWorldTest, DegenerateSizesKeepUsableCells) {
    auto* zero = new CullingWorld(0, 0, 0, 3);
    EXPECT_GT(zero->smallest_cell_size(), 0.0f);
    EXPECT_EQ(zero->layer(2).cells.size(), 64u);
    zero->release();

    // Objects without a usable position sit in the overflow; a rebuild over them alone finds no
    // bounds and keeps a minimum extent instead of cells of size 0.
    Scene s(new CullingWorld(10, 10, 10, 2));
    for (int i = 0; i < 10; ++i) s.sphere(NAN, 0, 0, 0.5f);
    ASSERT_EQ(s.world->overflow_cell().size(), 10);
    EXPECT_TRUE(s.world->rebuild());
    EXPECT_GE(s.world->smallest_cell_size(), CullingWorld::kMinExtent * 0.5f);
    CullingObject* p = s.add(0.1f, 0, 0);
    EXPECT_EQ(where(*s.world, p), 1);

    // A huge layer count is capped by the cell budget.
    auto* deep = new CullingWorld(100, 100, 100, 40);
    EXPECT_LT(deep->layer_count(), 40);
    EXPECT_GE(deep->layer_count(), 7);
    int64_t cells = 0;
    for (int i = 0; i < deep->layer_count(); ++i) cells += static_cast<int64_t>(deep->layer(i).cells.size());
    EXPECT_LE(cells, CullingWorld::kCellBudget);
    deep->release();
}

TEST(CullingWorldTest, DumpDescribesTheSubdivisionAndStillCulls) {
    Scene s(new CullingWorld(100, 50, 25, 3));
    CullingObject* a = s.sphere(0, 0, -5, 1);
    s.sphere(10, 0, -5, 1);
    s.sphere(0, 0, 0, 30);
    const std::vector<float> m = perspective(1.0f, 1.0f, 1.0f, 40.0f);
    const std::string path = ::testing::TempDir() + "culling_dump.txt";
    std::remove(path.c_str());
    s.world->dump_to_file(path.c_str(), m.data(), false);
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    // 1 + 8 corners + blank, 12 x (1 + 8 + 2 + blank), blank, layer count, 3 layer lines, then the
    // non-empty cells: the large sphere in layer 1, the two small ones sharing a cell of layer 2.
    ASSERT_EQ(lines.size(), 1u + 9u + 12u * 12u + 2u + 3u + 2u);
    EXPECT_EQ(lines[0], "2, 2, 3");
    EXPECT_EQ(lines[9], "");
    EXPECT_EQ(lines[10], "0, 0, 0");
    EXPECT_EQ(lines[10 + 12], "1, 0, 0");
    EXPECT_EQ(lines[155], "3");
    EXPECT_EQ(lines[156], "1, 1, 1, 50, 25, 12.5, 100");
    EXPECT_EQ(lines[154], "");
    EXPECT_EQ(lines[157], "2, 1, 1, 50, 25, 12.5, 50");
    EXPECT_EQ(lines[158], "1, 1");
    EXPECT_EQ(lines[159], "4, 2, 1, 50, 25, 12.5, 25");
    EXPECT_EQ(lines[160], "6, 2");  // x = 0, 10 -> cell 2, y = 0 -> 1: 2 + 4 * 1
    EXPECT_EQ(results(*s.world).count(a), 1u);

    // An unopenable path writes nothing and the cull still runs.
    CullingObject* far_obj = s.sphere(30, 0, 0, 1);
    s.world->cull_frustum(m.data(), false);
    const int32_t before = s.world->result_count();
    s.world->query_segment(std::vector<float>{0, 0, 0}.data(), std::vector<float>{1, 0, 0}.data());
    s.world->dump_to_file("/nonexistent-folder/x/dump.txt", m.data(), false);
    EXPECT_EQ(s.world->result_count(), before);
    EXPECT_EQ(results(*s.world).count(far_obj), 0u);
    EXPECT_EQ(results(*s.world).count(a), 1u);
}

TEST(CullingWorldTest, ApproachPointMovesTowardsTheTarget) {
    Transform43 t{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {0, 0, 0}};
    const float target[3] = {10, 0, 0};
    Transform43::approach_point(t, target, 1.0f, true, false);
    EXPECT_NEAR(t.translation[0], 1.0f, 1e-4f);
    EXPECT_NEAR(t.basis[0][0], 0.9f, 1e-6f);  // shrunk by (10 - 1) / 10
    // Basis scale: rows of length 0.9 scale the distance by 0.9; no clamping past the target.
    Transform43::approach_point(t, target, 20.0f, false, true);
    EXPECT_NEAR(t.translation[0], 19.0f, 1e-3f);
    // Already at the target: unchanged.
    Transform43 at{{{2, 0, 0}, {0, 2, 0}, {0, 0, 2}}, {10, 0, 0}};
    Transform43::approach_point(at, target, 3.0f, true, true);
    EXPECT_EQ(at.translation[0], 10.0f);
    EXPECT_EQ(at.basis[1][1], 2.0f);
    const float scale[3] = {1, 2, 3};
    Transform43 u{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {0, 0, 0}};
    Transform43::approach_point_scaled(u, target, scale, 1.0f, false, true);
    EXPECT_NEAR(u.translation[0], 2.0f, 1e-4f);
}

}  // namespace
