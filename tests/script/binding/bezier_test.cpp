// Bezier segments and paths.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "script/binding/bezier.h"
#include "tests/support/script_fixture.h"

namespace {

BezierPoint p(float x, float y = 0, float z = 0, float w = 0) { return {x, y, z, w}; }

// The straight segment from (0,0,0,0) to (3,0,0,0) with its controls at the thirds: B(t).x = 3t.
BezierSegment straight() { return BezierSegment::make(p(0), p(1), p(2), p(3)); }

// A straight segment along x of the given length starting at x0.
BezierSegment line(float x0, float length) {
    // With the controls at the thirds, x is x0 + length * t, so equal steps of t cover equal
    // distances. The expected values in PathEvaluatesByLength rely on this.
    return BezierSegment::make(p(x0), p(x0 + length / 3), p(x0 + 2 * length / 3), p(x0 + length));
}

}  // namespace

TEST(Bezier, SegmentLengthAndEvaluation) {
    const BezierSegment s = straight();
    EXPECT_NEAR(s.length, 3.0f, 1e-5f);
    const BezierPoint mid = s.evaluate(0.5f);
    EXPECT_FLOAT_EQ(mid.x, 1.5f);
    EXPECT_EQ(mid.y, 0);
    // A quarter circle approximated by the usual control distance 0.5523: length close to pi/2.
    const float k = 0.55228475f;
    const BezierSegment arc = BezierSegment::make(p(1, 0), p(1, k), p(k, 1), p(0, 1));
    EXPECT_NEAR(arc.length, 1.5708f, 1e-3f);
    // w takes no part in the length.
    EXPECT_NEAR(BezierSegment::make(p(0, 0, 0, 0), p(1, 0, 0, 9), p(2, 0, 0, 9), p(3, 0, 0, 0)).length, 3.0f, 1e-5f);
    // At t = 0.5 the four points weigh 1/8, 3/8, 3/8 and 1/8, so x is 3/8 + 1/8 = 0.5.
    const BezierPoint q = BezierSegment::make(p(0, 0), p(0, 1), p(1, 1), p(1, 0)).evaluate(0.5f);
    EXPECT_FLOAT_EQ(q.x, 0.5f);
    EXPECT_FLOAT_EQ(q.y, 0.75f);  // 3/8 + 3/8
}

TEST(Bezier, Crossings) {
    const BezierSegment s = straight();
    EXPECT_NEAR(s.first_crossing(1.5f, 10), 0.5f, 1e-6f);
    // 0.45 / 3 = 0.15 lies between tenths of t, so simply picking one of ten even steps would miss
    // it.
    EXPECT_NEAR(s.first_crossing(0.45f, 10), 0.15f, 1e-6f);
    // 1.0 also stands for "not found": x = 1.5 is on the curve, but a count of 0 finds nothing,
    // and 5.0 lies beyond the end at 3.
    EXPECT_EQ(s.first_crossing(1.5f, 0), 1.0f);
    EXPECT_EQ(s.first_crossing(5.0f, 10), 1.0f);
    EXPECT_EQ(s.crossings(5.0f, 10), std::vector<float>{1.0f});
    EXPECT_EQ(s.crossings(-1.0f, 10), std::vector<float>{1.0f});  // nothing found
    const std::vector<float> one = s.crossings(1.5f, 10);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_NEAR(one[0], 0.5f, 1e-6f);
    // x rises, falls and rises again: both rising crossings are found.
    const BezierSegment wave = BezierSegment::make(p(0), p(3), p(-2), p(1));
    // Here x = 9t - 24t^2 + 16t^3, which equals 0.5 at t = 0.067, 0.5 and 0.933. At the middle one
    // x is falling, so it must not be in the list.
    const std::vector<float> two = wave.crossings(0.5f, 64);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_LT(two[0], two[1]);
    // x climbs at about 6 per unit of t at both crossings, so 0.05 in x allows t to be off by
    // about 0.008, half of a 1/64 step.
    EXPECT_NEAR(wave.evaluate(two[0]).x, 0.5f, 0.05f);
    EXPECT_NEAR(wave.evaluate(two[1]).x, 0.5f, 0.05f);
}

TEST(Bezier, PathKnotsAndArcLength) {
    BezierPath path;
    path.init();
    EXPECT_EQ(path.evaluate(0.5f).x, 0);
    // A single knot makes no segment, but its handle is kept: x = 2 becomes control1 of the first
    // segment.
    path.add({p(1, 1), p(2, 1)}, nullptr);
    EXPECT_EQ(path.segment_count(), 0);
    EXPECT_EQ(path.evaluate(0.5f).x, 1);  // the first knot's point
    // For the second knot the point is the segment's end and the handle its control2, the reverse
    // of the knots after it.
    path.add({p(5, 1), p(4, 1)}, nullptr);
    ASSERT_EQ(path.segment_count(), 1);
    const BezierSegment& first = path.segment(0);
    EXPECT_EQ(first.start.x, 1);
    EXPECT_EQ(first.control1.x, 2);
    EXPECT_EQ(first.control2.x, 4);
    EXPECT_EQ(first.end.x, 5);
    // Without a control the next segment starts with the mirror of control2 about the end, and
    // ends at the knot's handle.
    path.add({p(7, 1), p(8, 1)}, nullptr);
    ASSERT_EQ(path.segment_count(), 2);
    EXPECT_EQ(path.segment(1).start.x, 5);
    // The mirror of control2 = 4 about the end 5 is 2 * 5 - 4 = 6.
    EXPECT_EQ(path.segment(1).control1.x, 6);
    EXPECT_EQ(path.segment(1).control2.x, 7);
    EXPECT_EQ(path.segment(1).end.x, 8);
    const BezierPoint control = p(5, 9);
    path.add({p(9, 1), p(10, 1)}, &control);
    // The mirror would have y = 1, so 9 can only come from the control passed in.
    EXPECT_EQ(path.segment(2).control1.y, 9);
    path.release();
}

TEST(Bezier, PathEvaluatesByLength) {
    BezierPath path;
    path.init();
    path.segments.push(line(0, 1));
    path.segments.push(line(1, 3));
    // t = 0.5 is 2 of 4 units: the second segment at u = 1/3, x = 1 + 3 * (1/3) = 2.
    EXPECT_NEAR(path.evaluate(0.5f).x, 2.0f, 1e-4f);
    // 0.125 of 4 units is 0.5, halfway along the first segment.
    EXPECT_NEAR(path.evaluate(0.125f).x, 0.5f, 1e-4f);
    EXPECT_FLOAT_EQ(path.evaluate(-3).x, 0);
    EXPECT_FLOAT_EQ(path.evaluate(7).x, 4);
    // NaN fails every ordered comparison, so a clamp can let it through; the path must give its
    // start instead.
    EXPECT_FLOAT_EQ(path.evaluate(NAN).x, 0);
    path.release();
}

// gtest names the suite after the fixture class, so this empty subclass gives the script tests
// their own name.
class BezierScripts : public ScriptFixture {};

TEST_F(BezierScripts, ScriptClasses) {
    run("s = BezierSegment(Float4ValueA(0,0,0,0), Float4ValueA(1,0,0,0), Float4ValueA(2,0,0,0), Float4ValueA(3,0,0,0))");
    EXPECT_NEAR(number("s.length"), 3.0, 1e-5);
    EXPECT_NEAR(number("s:evaluate(0.5).x"), 1.5, 1e-6);
    // Scripts index the result from 1, while the C++ call returns a bare float.
    EXPECT_NEAR(number("s:first_crossing(1.5, 10)[1]"), 0.5, 1e-6);
    EXPECT_EQ(number("#s:crossings(9, 10)"), 1);
    EXPECT_EQ(number("s:crossings(9, 10)[1]"), 1);
    // `end` is a Lua keyword, so that key needs the bracketed form. Each pair's second number
    // lands in z and y stays 0.
    run("t = BezierSegment.from_table{start = Float2ValueA(0, 0), control1 = Float2ValueA(0, 1),"
        " control2 = Float2ValueA(0, 2), ['end'] = Float2ValueA(0, 3)}");
    EXPECT_NEAR(number("t.length"), 3.0, 1e-5);
    EXPECT_NEAR(number("t:evaluate(1).z"), 3.0, 1e-6);
    EXPECT_EQ(number("t:evaluate(1).y"), 0);
    EXPECT_EQ(number("BezierSegment.from_table{}.length"), 0);
    run("path = BezierPath()");
    run("path:add(BezierKnot(Float4ValueA(0,0,0,0), Float4ValueA(1,0,0,0)))");
    run("path:add(BezierKnot(Float4ValueA(3,0,0,0), Float4ValueA(2,0,0,0)))");
    EXPECT_EQ(number("path.segment_count"), 1);
    EXPECT_NEAR(number("path:evaluate(0.5).x"), 1.5, 1e-3);
    run("path:add(BezierKnot(Float4ValueA(4,0,0,0), Float4ValueA(6,0,0,0)), Float4ValueA(4,0,0,0))");
    EXPECT_EQ(number("path.segment_count"), 2);
    run("path:sample(8, Float2ValueA(1, 1))");
    EXPECT_NE(run_error("path:add(Float4ValueA(1,2,3,4))").find("BezierKnot expected"), std::string::npos);
    EXPECT_NE(run_error("s:evaluate('x')").find("number expected"), std::string::npos);
}
