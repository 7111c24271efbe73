// Path marks: locating points on marked segments and at the marked sample, from scripts.
#include <gtest/gtest.h>

#include <memory>

#include "game/types/path_marks.h"
#include "tests/support/script_fixture.h"

namespace {

// Checks where a query point lands on the segments and the mark of a sampled path, asking through
// Lua and comparing with hand-worked positions and times. Set-up builds one path and one set of
// marks and publishes both to the script. The tests then write the marks from C++ and read the
// effect through m, so both sides work on the same objects. Starts and ends are sample indexes
// into that path.
class PathMarksScript : public ScriptFixture {
protected:
    std::unique_ptr<GroundPath> path = std::make_unique<GroundPath>();
    PathMarks marks;

    void SetUp() override {
        // The base set-up comes first because the bindings pushed below go through L.
        ScriptFixture::SetUp();
        GroundPath::init(path.get());
        path->count = 7;
        for (int i = 0; i < 7; ++i) {
            path->samples[i].time = 50 * i;  // samples 2 and 5: times 100 and 200 ... below
            path->samples[i].position[0] = 0.0f;
        }
        // Samples 2 to 5 run along x from 0 to 10 while time goes from 100 to 200, so one unit of
        // x is worth 10 of time. Sample 6 repeats the position of sample 5 at a later time, which
        // gives a segment of no length.
        path->samples[2] = {{0.0f, 0.0f, 0.0f, 0.0f}, 100, 1, {}};
        path->samples[5] = {{10.0f, 0.0f, 0.0f, 0.0f}, 200, 0, {}};
        path->samples[6] = {{10.0f, 0.0f, 0.0f, 0.0f}, 260, 0, {}};
        PathMarks::init(&marks);
        EXPECT_FALSE(marks.flagged);
        LuaBinding::push_object(L, &g_ground_path_class.descriptor, path.get());
        lua_setglobal(L, "path");
        LuaBinding::push_object(L, &g_path_marks_class.descriptor, &marks);
        lua_setglobal(L, "m");
    }
};

TEST_F(PathMarksScript, FreshMarksLocateNothing) {
    EXPECT_TRUE(truth("m:locate_any(Float2ValueA(1, 1), path) == nil and m:locate_mark(Float2ValueA(1, 1), path) == nil"));
    EXPECT_TRUE(truth("m:locate_a(Float2ValueA(1, 1), path) == nil and m:get_point() == nil"));
    // A script reads 0 for a start that is unset, where C++ sees -1 after reset_all.
    EXPECT_EQ(number("m.a_start"), 0);
    EXPECT_FALSE(truth("m.flagged"));
    EXPECT_EQ(number("m:instance_size()"), 144);
}

TEST_F(PathMarksScript, PointsOnSegmentAClampToItsEnds) {
    marks.a_start = 2;
    marks.a_end = 5;
    marks.segment_result = 3;
    marks.key.bits = 17;
    const struct {
        float px, pz;
        double x, time;
    } cases[] = {{4, 3, 4, 140}, {14, -2, 10, 200}, {-3, 1, 0, 100}};
    // The point is projected onto the segment and the fraction clamped: x = 4 is 0.4 of the way,
    // so time is 100 + 0.4 * 100 = 140. x = 14 stops at the end (200) and x = -3 at the start
    // (100).
    for (const auto& c : cases) {
        const std::string call = "m:locate_a(Float2ValueA(" + std::to_string(c.px) + ", " + std::to_string(c.pz) + "), path)";
        EXPECT_NEAR(number(call + ".position.x"), c.x, 1e-5) << c.px;
        EXPECT_EQ(number(call + ".position.y"), 0.0);
        EXPECT_EQ(number(call + ".time:to_number()"), c.time) << c.px;
    }
    EXPECT_EQ(number("m:locate_a(Float2ValueA(4, 3), path).index"), 4);  // shown 1-based
    EXPECT_TRUE(truth("m:locate_a(Float2ValueA(4, 3), path).sample_flag"));
    EXPECT_EQ(number("m:locate_a(Float2ValueA(4, 3), path).segment_end.x"), 10);
    EXPECT_EQ(number("m:locate_a(Float2ValueA(4, 3), path).key:bits()"), 17);
    // locate_any falls back from b and c to a; b out of range gives nothing.
    EXPECT_EQ(number("m:locate_any(Float2ValueA(4, 3), path).time:to_number()"), 140);
    marks.b_start = 5;
    // The path holds seven samples, so index 9 is past its end.
    marks.b_end = 9;
    EXPECT_TRUE(truth("m:locate_b(Float2ValueA(4, 3), path) == nil"));
    EXPECT_EQ(number("m:locate_any(Float2ValueA(4, 3), path).time:to_number()"), 140);
    // A segment whose two samples coincide gives the start sample.
    marks.c_start = 5;
    marks.c_end = 6;
    // The end sample would have given 260.
    EXPECT_EQ(number("m:locate_c(Float2ValueA(0, 0), path).time:to_number()"), 200);
}

TEST_F(PathMarksScript, MarkSampleAndStoredPoint) {
    marks.mark_sample = 5;
    marks.mark_end = 6;
    marks.mark_result = 0;
    // The mark answers with its own sample, however far the query point is from it: sample 5 lies
    // at x = 10.
    EXPECT_EQ(number("m:locate_mark(Float2ValueA(0, 0), path).time:to_number()"), 200);
    EXPECT_FALSE(truth("m:locate_mark(Float2ValueA(0, 0), path).sample_flag"));
    run("m:set_point(m:locate_mark(Float2ValueA(0, 0), path))");
    EXPECT_EQ(number("m:get_point().time:to_number()"), 200);
    // This drops the stored point as well as the mark.
    run("m:reset_mark()");
    EXPECT_TRUE(truth("m:get_point() == nil and m:locate_mark(Float2ValueA(0, 0), path) == nil"));
    marks.c_start = 2;
    marks.c_end = 5;
    // The query lies on the segment's start, so the new stored point has the time of sample 2.
    run("m:set_point(m:locate_c(Float2ValueA(0, 0), path))");
    EXPECT_EQ(number("m:get_point().time:to_number()"), 100);
    run("m:clear_point()");
    EXPECT_TRUE(truth("m:get_point() == nil"));
    marks.a_start = 2;
    run("m:reset_all()");
    EXPECT_EQ(marks.a_start, -1);
    EXPECT_EQ(marks.mark_end, -1);
}

}  // namespace
