// The vector-graphics context against a recording backend: creation, the state stack, frame
// tolerances, path flattening and winding, paints, and the fill tessellation it hands over.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "vector/vg/vg_context.h"

namespace {

// One backend_fill call, held by value. The vertices are copied out of the paths' fill and fringe
// pointers during the callback, so the checks do not depend on that memory staying unchanged; the
// pointers still inside paths should not be followed later.
struct Recorded {
    VgPaint paint;
    float fringe;
    float bounds[4];
    std::vector<VgPath> paths;
    std::vector<std::vector<VgVertex>> fills, fringes;
};

// What the backend callbacks saw, reached through user_data. create_result is the value
// backend_create returns, and 0 stands for a backend that fails to start.
struct Probe {
    int created = 0, deleted = 0, flushed = 0;
    int create_result = 1;
    float viewport[2] = {};
    std::vector<Recorded> fills;
};

// Builds parameters whose callbacks all write to p. The lambdas capture nothing, so that they
// convert to plain function pointers; the probe therefore travels as user_data and must outlive
// the context.
VgParams probe_params(Probe* p, int32_t antialias) {
    VgParams v{};
    v.user_data = p;
    v.antialias_edges = antialias;
    v.backend_create = [](void* u) -> int32_t {
        auto* p = static_cast<Probe*>(u);
        ++p->created;
        return p->create_result;
    };
    v.backend_delete = [](void* u) { ++static_cast<Probe*>(u)->deleted; };
    v.backend_flush = [](void* u) { ++static_cast<Probe*>(u)->flushed; };
    v.backend_viewport = [](void* u, float w, float h) {
        static_cast<Probe*>(u)->viewport[0] = w;
        static_cast<Probe*>(u)->viewport[1] = h;
    };
    v.backend_fill = [](void* u, const VgPaint* paint, const VgScissor*, float fringe, const float* bounds,
                        const VgPath* paths, int32_t n) {
        // Paint and bounds are copied here, and the three vectors start empty to be filled path by
        // path, so index i means the same path in all of them.
        Recorded r{*paint, fringe, {bounds[0], bounds[1], bounds[2], bounds[3]}, {}, {}, {}};
        for (int32_t i = 0; i < n; ++i) {
            r.paths.push_back(paths[i]);
            r.fills.emplace_back(paths[i].fill, paths[i].fill + paths[i].fill_count);
            r.fringes.emplace_back(paths[i].fringe, paths[i].fringe + paths[i].fringe_count);
        }
        static_cast<Probe*>(u)->fills.push_back(r);
    };
    return v;
}

class VgContextTest : public ::testing::Test {
protected:
    // Opens a 100 by 100 frame with a scale of 1, which gives the tests a fringe 1 unit wide and a
    // merge distance of 0.01.
    void make(int32_t antialias) {
        ctx_ = VgContext::create(probe_params(&probe_, antialias));
        ASSERT_NE(ctx_, nullptr);
        ctx_->begin_frame(100, 100, 1);
    }
    // Runs before the fixture's members are destroyed, so probe_ is still there for callbacks made
    // during destroy.
    void TearDown() override { VgContext::destroy(ctx_); }
    // The points of flattened path i.
    std::vector<VgPoint> points(int32_t i) {
        // All paths share one point array and first is the path's offset into it. The result is a
        // copy and keeps its values when the next path set is flattened.
        const VgPath& p = ctx_->cache->paths[i];
        return {ctx_->cache->points + p.first, ctx_->cache->points + p.first + p.count};
    }
    // Adds a closed rectangle. With x0 < x1 and y0 < y1 the flag names the direction as seen with
    // y pointing down: clockwise goes right along the top edge first, the other order goes down
    // the left edge first.
    void square(float x0, float y0, float x1, float y1, bool clockwise) {
        ctx_->move_to(x0, y0);
        if (clockwise) {
            ctx_->line_to(x1, y0);
            ctx_->line_to(x1, y1);
            ctx_->line_to(x0, y1);
        } else {
            ctx_->line_to(x0, y1);
            ctx_->line_to(x1, y1);
            ctx_->line_to(x1, y0);
        }
        ctx_->close_path();
    }

    Probe probe_;
    VgContext* ctx_ = nullptr;
};

TEST_F(VgContextTest, CreationStateStackAndFrameTolerances) {
    make(1);
    EXPECT_EQ(probe_.created, 1);
    EXPECT_EQ(ctx_->command_capacity, 4096);
    EXPECT_EQ(ctx_->cache->point_capacity, 16384);
    EXPECT_EQ(ctx_->cache->path_capacity, 256);
    EXPECT_EQ(ctx_->cache->vertex_capacity, 36864);
    ctx_->begin_frame(300, 200, 2);
    // These shrink as the frame's third argument grows: the merge distance is 0.01 at 1 and 0.005
    // at 2, the fringe 1 at 1 and 0.5 at 2, so they stay constant in device pixels.
    EXPECT_FLOAT_EQ(ctx_->curve_tolerance, 0.125f);
    EXPECT_FLOAT_EQ(ctx_->merge_distance, 0.005f);
    EXPECT_FLOAT_EQ(ctx_->fringe_width, 0.5f);
    EXPECT_EQ(probe_.viewport[0], 300);
    EXPECT_EQ(probe_.viewport[1], 200);
    EXPECT_EQ(ctx_->state_count, 1);
    // begin_frame leaves one state on the stack, so 31 of the 40 saves take effect and the last
    // nine change nothing.
    for (int i = 0; i < 40; ++i) ctx_->save();
    EXPECT_EQ(ctx_->state_count, 32) << "saves beyond 32 states are ignored";
    ctx_->end_frame();
    EXPECT_EQ(probe_.flushed, 1);
}

TEST(VgContextCreate, AFailedBackendIsDeletedAndNoContextMade) {
    Probe p;
    p.create_result = 0;
    // create calls backend_delete itself when backend_create returns 0, so the caller gets null
    // and has nothing left to destroy.
    EXPECT_EQ(VgContext::create(probe_params(&p, 1)), nullptr);
    EXPECT_EQ(p.created, 1);
    EXPECT_EQ(p.deleted, 1);
}

TEST_F(VgContextTest, FlatteningMergesCloseEndsAndBoundsCurves) {
    make(0);
    // A line back within 0.01 of the start: one closed point.
    ctx_->begin_path();
    ctx_->move_to(5, 5);
    // The end is 0.005 from the start, under the merge distance of 0.01, so it adds no second
    // point, and the path counts as closed without a close_path.
    ctx_->line_to(5.005f, 5);
    ctx_->flatten_commands();
    ASSERT_EQ(ctx_->cache->path_count, 1);
    EXPECT_EQ(ctx_->cache->paths[0].count, 1);
    EXPECT_EQ(ctx_->cache->paths[0].closed, 1);

    // Controls on the chord: only the end point.
    ctx_->begin_path();
    // begin_path has started a new path set, so path 0 below is this curve and not the one
    // flattened before it.
    ctx_->move_to(0, 0);
    ctx_->bezier_to(10, 0, 20, 0, 30, 0);
    ctx_->flatten_commands();
    ASSERT_EQ(ctx_->cache->paths[0].count, 2);
    EXPECT_EQ(points(0)[1].x, 30);

    // A bent curve is split into several points.
    ctx_->begin_path();
    ctx_->move_to(0, 0);
    ctx_->bezier_to(0, 100, 100, 100, 100, 0);
    ctx_->flatten_commands();
    EXPECT_GT(ctx_->cache->paths[0].count, 4);
    // However the curve is split, its last point is exactly the given end point.
    EXPECT_EQ(points(0).back().x, 100);
    // A wildly bent one is never split past ten levels: pieces still out of tolerance there add
    // nothing, so at most 2^10 points come from it, and the walk ends.
    ctx_->begin_path();
    ctx_->move_to(0, 0);
    ctx_->bezier_to(1e6f, 1e6f, -1e6f, 1e6f, 1, 0);
    ctx_->flatten_commands();
    // The extra 1 is the move_to point, which does not come from the curve.
    EXPECT_LE(ctx_->cache->paths[0].count, 1 + 1024);

    // A quadratic is the cubic with controls two thirds of the way to its control point.
    ctx_->begin_path();
    ctx_->move_to(0, 0);
    ctx_->quad_to(30, 0, 60, 0);
    // A command is stored as its code followed by its coordinates: 3 floats for the move, 7 for
    // the cubic. Index 3 is thus the cubic's code, 4 the x of its first control and 6 the x of its
    // second: 0 + 2/3 * 30 = 20 and 60 + 2/3 * (30 - 60) = 40.
    ASSERT_EQ(ctx_->command_count, 3 + 7);
    EXPECT_FLOAT_EQ(ctx_->commands[4], 20.0f);
    EXPECT_FLOAT_EQ(ctx_->commands[6], 40.0f);
    // The bounds of a square.
    ctx_->begin_path();
    square(2, 3, 12, 8, true);
    ctx_->flatten_commands();
    // Bounds are stored as least x, least y, greatest x, greatest y.
    EXPECT_EQ(ctx_->cache->bounds[0], 2);
    EXPECT_EQ(ctx_->cache->bounds[1], 3);
    EXPECT_EQ(ctx_->cache->bounds[2], 12);
    EXPECT_EQ(ctx_->cache->bounds[3], 8);
    // len is the distance to the next point. Each side of the square is parallel to an axis, so
    // one difference is 0 and the sum of both equals the length, whichever way the points were
    // ordered.
    EXPECT_FLOAT_EQ(points(0)[0].len, std::abs(points(0)[1].x - points(0)[0].x) + std::abs(points(0)[1].y - points(0)[0].y));
}

TEST_F(VgContextTest, WindingReversesClockwiseSolidsAndKeepsClockwiseHoles) {
    make(0);
    ctx_->begin_path();
    square(0, 0, 10, 10, true);  // (0,0) (10,0) (10,10) (0,10): clockwise on a y-down canvas
    ctx_->flatten_commands();
    std::vector<VgPoint> p = points(0);
    ASSERT_EQ(p.size(), 4u);
    // Reversal turns the whole list round, so the last corner (0,10) comes first, followed by
    // (10,10), (10,0) and (0,0).
    EXPECT_EQ(p[0].x, 0);
    EXPECT_EQ(p[0].y, 10) << "reversed";
    EXPECT_EQ(p[1].x, 10);
    EXPECT_EQ(p[1].y, 10);
    EXPECT_EQ(p[3].y, 0);

    ctx_->begin_path();
    square(0, 0, 10, 10, true);
    // The winding applies to the path most recently started, even after it was closed. 2 marks a
    // hole; without the call a path is a solid, as in the first half.
    ctx_->set_winding(2);
    ctx_->flatten_commands();
    p = points(0);
    EXPECT_EQ(ctx_->cache->paths[0].winding, 2);
    EXPECT_EQ(p[1].x, 10);
    EXPECT_EQ(p[1].y, 0) << "a hole given clockwise keeps its order";
}

TEST_F(VgContextTest, Paints) {
    make(0);
    const uint8_t a[4] = {255, 0, 0, 255}, b[4] = {0, 0, 255, 51};
    ctx_->linear_gradient(5, 5, 5, 5, a, b);
    // A reference to the live fill paint, so the checks through p have to come before the next
    // gradient overwrites it.
    VgPaint& p = ctx_->state().fill;
    EXPECT_EQ(p.transform[0], 1.0f) << "coincident points: direction (0, 1)";
    EXPECT_EQ(p.transform[1], 0.0f);
    EXPECT_EQ(p.transform[2], 0.0f);
    EXPECT_EQ(p.transform[3], 1.0f);
    // The gradient is a huge box whose origin is moved 100000 back along the direction, here (0,
    // 1). The feather is the distance between the points but at least 1, so coincident points do
    // not give 0.
    EXPECT_EQ(p.transform[5], 5.0f - 100000.0f);
    EXPECT_EQ(p.feather, 1.0f);
    EXPECT_FLOAT_EQ(p.outer_colour[3], 0.2f);

    // The points are 50 apart, so the direction is (0.6, 0.8), and the half height is 100000 + 50
    // / 2 = 100025.
    ctx_->linear_gradient(0, 0, 30, 40, a, b);
    EXPECT_FLOAT_EQ(ctx_->state().fill.feather, 50.0f);
    EXPECT_FLOAT_EQ(ctx_->state().fill.extent[1], 100025.0f);
    EXPECT_FLOAT_EQ(ctx_->state().fill.transform[0], 0.8f);   // dy
    EXPECT_FLOAT_EQ(ctx_->state().fill.transform[1], -0.6f);  // -dx

    ctx_->radial_gradient(10, 20, 4, 12, a, b);
    // The radius is the mean of both radii, (4 + 12) / 2 = 8, and the feather their difference, 12
    // - 4 = 8.
    EXPECT_EQ(ctx_->state().fill.radius, 8.0f);
    EXPECT_EQ(ctx_->state().fill.feather, 8.0f);
    EXPECT_EQ(ctx_->state().fill.transform[4], 10.0f);

    ctx_->mask_gradient(0, 0, 0, 10, 200, 10);
    // A mask has no image of its own, so the field holds the flag alone. The 200 goes to the inner
    // alpha as a fraction of 255.
    EXPECT_EQ(ctx_->state().fill.image, kVgImageMaskFlag);
    EXPECT_FLOAT_EQ(ctx_->state().fill.inner_colour[3], 200.0f / 255.0f);
    EXPECT_EQ(ctx_->state().fill.inner_colour[0], 0.0f);

    float inv[6];
    // The determinant is 1 * 4 - 2 * 2 = 0. The function then returns 0 but still writes its
    // output.
    const float singular[6] = {1, 2, 2, 4, 0, 0};
    EXPECT_EQ(vg_transform_inverse(inv, singular), 0);
    EXPECT_EQ(inv[0], 1.0f);
    // Scales by 2 and 4, then moves by 6 and 8. The inverse scales by 0.5 and 0.25, so it has to
    // move by -6 / 2 = -3 and -8 / 4 = -2.
    const float t[6] = {2, 0, 0, 4, 6, 8};
    EXPECT_EQ(vg_transform_inverse(inv, t), 1);
    EXPECT_FLOAT_EQ(inv[0], 0.5f);
    EXPECT_FLOAT_EQ(inv[4], -3.0f);
    EXPECT_FLOAT_EQ(inv[5], -2.0f);
}

// Takes the cross product of the point with each edge and wants all three of one sign, so either
// vertex order works. A point on an edge gives 0 and counts as outside.
bool inside_triangle(float px, float py, const VgPoint& a, const VgPoint& b, const VgPoint& c) {
    auto side = [](float x, float y, const VgPoint& p, const VgPoint& q) { return (q.x - p.x) * (y - p.y) - (q.y - p.y) * (x - p.x); };
    const float s1 = side(px, py, a, b), s2 = side(px, py, b, c), s3 = side(px, py, c, a);
    return (s1 > 0 && s2 > 0 && s3 > 0) || (s1 < 0 && s2 < 0 && s3 < 0);
}

TEST_F(VgContextTest, ATriangleIsConvexWithFillVerticesHalfAFringeInside) {
    make(1);
    ctx_->fill_colour_rgba(10, 20, 30, 255);
    ctx_->begin_path();
    ctx_->move_to(10, 10);
    ctx_->line_to(90, 10);
    ctx_->line_to(50, 80);
    ctx_->close_path();
    ctx_->fill();
    ASSERT_EQ(probe_.fills.size(), 1u);
    const Recorded& r = probe_.fills[0];
    ASSERT_EQ(r.paths.size(), 1u);
    EXPECT_EQ(r.paths[0].convex, 1);
    ASSERT_EQ(r.fills[0].size(), 3u);
    // Read after fill(), because the mitre vectors mx and my are worked out while the fill
    // geometry is built.
    const std::vector<VgPoint> p = points(0);
    for (size_t i = 0; i < 3; ++i) {
        const VgVertex& v = r.fills[0][i];
        EXPECT_TRUE(inside_triangle(v.x, v.y, p[0], p[1], p[2])) << i;
        // The mitre vector points into the shape, and half of the 1 unit fringe along it gives the
        // inset vertex.
        EXPECT_NEAR(v.x, p[i].x + 0.5f * p[i].mx, 1e-4);
        EXPECT_NEAR(v.y, p[i].y + 0.5f * p[i].my, 1e-4);
        EXPECT_EQ(v.u, 0.5f);
        EXPECT_EQ(v.v, 1.0f);
    }
    // A convex set's fringe runs from half a fringe inside (u 0.5) to the outside (u 1), closed.
    ASSERT_EQ(r.fringes[0].size(), 3u * 2 + 2);
    EXPECT_EQ(r.fringes[0][0].u, 0.5f);
    EXPECT_EQ(r.fringes[0][1].u, 1.0f);
    // Three corners give six vertices, and the first pair is repeated as vertices 6 and 7 to close
    // the strip.
    EXPECT_EQ(r.fringes[0][6].x, r.fringes[0][0].x);
    EXPECT_FLOAT_EQ(r.paint.inner_colour[2], 30.0f / 255.0f);
    EXPECT_EQ(r.fringe, 1.0f);
    // The three fill vertices make 1 triangle and the strip of 8 fringe vertices makes 8 - 2 = 6.
    // Fill and fringe count as one draw call each.
    EXPECT_EQ(ctx_->fill_triangles, 1 + 6);
    EXPECT_EQ(ctx_->draw_calls, 2);
}

TEST_F(VgContextTest, SharpCornersBevelAndTwoPathsAreNeverConvex) {
    make(1);
    // A thin spike: its sharp tip at (100, 50) is bevelled.
    ctx_->begin_path();
    ctx_->move_to(0, 48);
    ctx_->line_to(100, 50);
    ctx_->line_to(0, 52);
    ctx_->close_path();
    ctx_->flatten_commands();
    // Needs the flattened points, so it follows flatten_commands. Called directly, it builds the
    // geometry without reaching the backend.
    ctx_->build_fill_geometry(ctx_->fringe_width);
    const VgPath& spike = ctx_->cache->paths[0];
    EXPECT_GT(spike.bevel_count, 0);
    int32_t bevelled = 0;
    for (int32_t i = 0; i < spike.count; ++i) bevelled += (ctx_->cache->points[spike.first + i].flags & kVgPointBevel) ? 1 : 0;
    EXPECT_GE(bevelled, 1);

    // The same spike reversed (a hole order) turns its tip to the right: two fill vertices there.
    ctx_->begin_path();
    ctx_->move_to(0, 48);
    ctx_->line_to(100, 50);
    ctx_->line_to(0, 52);
    // The points run clockwise, which a solid would have reversed; as a hole they keep that order.
    // Here the winding is set before close_path, and that works as well.
    ctx_->set_winding(2);
    ctx_->close_path();
    ctx_->flatten_commands();
    ctx_->build_fill_geometry(ctx_->fringe_width);
    EXPECT_GT(ctx_->cache->paths[0].fill_count, ctx_->cache->paths[0].count);

    ctx_->begin_path();
    square(0, 0, 10, 10, false);
    square(20, 0, 30, 10, false);
    ctx_->fill();
    // The two spikes above were never passed to fill(), so the pair of squares is the first fill
    // recorded.
    ASSERT_EQ(probe_.fills.size(), 1u);
    ASSERT_EQ(probe_.fills[0].paths.size(), 2u);
    EXPECT_EQ(probe_.fills[0].paths[0].convex, 1) << "each square on its own is convex";
    // The set is not: the fringe's inner edge is not the convex form (u 0 instead of 0.5).
    EXPECT_EQ(probe_.fills[0].fringes[0][0].u, 0.0f);
}

TEST_F(VgContextTest, WithoutAntialiasingTheFillIsThePointsThemselves) {
    make(0);
    ctx_->begin_path();
    square(1, 2, 11, 12, false);
    ctx_->fill();
    ASSERT_EQ(probe_.fills.size(), 1u);
    const Recorded& r = probe_.fills[0];
    ASSERT_EQ(r.fills[0].size(), 4u);
    const std::vector<VgPoint> p = points(0);
    // Exact equality is right here: with no fringe there is no inset, and the points are passed on
    // without arithmetic.
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(r.fills[0][i].x, p[i].x);
        EXPECT_EQ(r.fills[0][i].y, p[i].y);
    }
    EXPECT_EQ(r.paths[0].fringe_count, 0);
    // A second fill of the same path set reuses the flattened cache.
    ctx_->fill();
    EXPECT_EQ(probe_.fills.size(), 2u);
    EXPECT_EQ(ctx_->cache->path_count, 1);
}

}  // namespace
