// Vector shapes and the compact path stream: budgets, clamping, counters, the stream writer's
// exact bytes, the decoder on streams written byte by byte, and encode-decode round trips.
#include <gtest/gtest.h>

#include <vector>

#include "tests/vector/support/path_stream_writer.h"
#include "vector/shapes/vector_shape.h"

namespace {

// Encodes into a buffer four bytes longer than encoded_size() and filled with 0xEE, so that a
// write just past the estimate shows as a changed byte. The guard bytes are cut off before
// returning.
std::vector<uint8_t> encoded(const VectorShape& s) {
    std::vector<uint8_t> out(static_cast<size_t>(s.encoded_size()) + 4, 0xEE);
    s.encode(out.data());
    EXPECT_EQ(out[static_cast<size_t>(s.encoded_size())], 0xEE) << "the writer stays within encoded_size";
    out.resize(static_cast<size_t>(s.encoded_size()));
    return out;
}

TEST(VectorShapeTest, AFreshShapeRefusesPointsAndTheBudgetBoundsEdits) {
    VectorShape s;
    EXPECT_EQ(s.encoded_size(), 15) << "1 + 6 + 8 for one empty path with a solid paint";
    EXPECT_EQ(s.source_index, -1);
    EXPECT_FALSE(s.line_to(1, 1, 0)) << "budget 0 refuses everything";
    EXPECT_EQ(s.revision, 0);

    // The check adds only the 4 coordinate bytes of the new point: 15 + 4 = 19 is below 20. The
    // edit then adds 5 for the point and 5 for the closing line that a first point brings, so the
    // size may end above the budget, and further points are refused.
    s.byte_budget = 20;
    EXPECT_TRUE(s.line_to(1, 1, 0)) << "15 + 4 is below 20";
    EXPECT_EQ(s.encoded_size(), 25) << "the point's 5 bytes and the closing line now counted";
    EXPECT_FALSE(s.line_to(2, 2, 0));
    EXPECT_EQ(s.revision, 1);
    EXPECT_EQ(s.segment_count(0), 1);

    // A gradient costs 12 more bytes: refused at exactly budget - 12.
    VectorShape g;
    // 15 + 12 = 27 equals this budget and is refused, while 28 lets it through: the size after the
    // change has to stay strictly below the budget.
    g.byte_budget = g.encoded_size() + 12;
    EXPECT_FALSE(g.set_paint_kind(kPaintRadial));
    g.byte_budget += 1;
    EXPECT_TRUE(g.set_paint_kind(kPaintRadial));
    EXPECT_EQ(g.encoded_size(), 27);
    g.byte_budget = 1000;
    EXPECT_FALSE(g.set_paint_kind(3)) << "kinds the writer cannot write are refused";
    EXPECT_FALSE(g.set_paint_kind(-1));
    EXPECT_EQ(static_cast<int32_t>(encoded(g).size()), g.encoded_size());
}

TEST(VectorShapeTest, ClampingCountersRemovalAndIndices) {
    VectorShape s;
    s.byte_budget = 1000;
    ASSERT_TRUE(s.line_to(-5, kMaxCoordinate + 10, 0));
    EXPECT_EQ(s.point_at(0, 0)->x, 0.0f);
    EXPECT_EQ(s.point_at(0, 0)->y, kMaxCoordinate);
    ASSERT_TRUE(s.bezier_to({10, 10}, {20, 20}, {30, 30}, 0));
    // The arguments are end point, control point, insertion index and path. Going in at 0, the
    // quad moves the line to index 1 and the cubic to 2, and its control's -1 is clamped to 0 just
    // as end points are.
    ASSERT_TRUE(s.insert_quad(5, 5, 6, -1, 0, 0));
    EXPECT_EQ(s.point_at(0, 0)->kind, kSegmentQuad);
    EXPECT_EQ(s.point_at(0, 0)->control1_y, 0.0f);
    EXPECT_EQ(s.point_at(0, 0)->control2_x, 0.0f);
    EXPECT_FALSE(s.insert_line(1, 1, 9, 0)) << "an insertion index past the end is refused";
    EXPECT_FALSE(s.line_to(1, 1, 3)) << "a path that does not exist is refused";
    EXPECT_EQ(s.encoded_size(), 1 + 6 + 9 + 5 + 13 + 5 + 8);

    const int32_t before = s.encoded_size();
    s.remove_point(2, 0);  // the cubic
    EXPECT_EQ(s.path_ref(0).cubic_count, 0);
    EXPECT_EQ(s.encoded_size(), before - 13);
    // Neither point 5 nor path 7 exists, and both calls must leave the two remaining points alone.
    s.remove_point(5, 0);
    s.remove_point(0, 7);
    EXPECT_EQ(s.segment_count(0), 2);
    s.remove_point(0, 0);
    // The first removal shifts the last point down to 0, so the same index empties the path. The
    // closing line goes with it, which brings the size back to 15.
    s.remove_point(0, 0);
    EXPECT_EQ(s.encoded_size(), 15) << "no points: no closing command counted";

    EXPECT_EQ(s.nearest_point({1, 1}, 0), -1) << "an empty path";
    ASSERT_TRUE(s.line_to(10, 0, 0));
    ASSERT_TRUE(s.line_to(0, 10, 0));
    EXPECT_EQ(s.nearest_point({0, 0}, 0), 0) << "the first of two at equal distance";
    EXPECT_EQ(s.nearest_point({1, 9}, 0), 1);
}

// In the expected bytes 2 begins the shape, 8 moves to the start, 0x0D marks the path solid, the
// two 5s draw the line and the closing line back to the start, 3 closes, 6 sets the colour, 7
// fills and 9 ends the shape. Coordinates go high byte first: 1280 is 0x05 0x00.
TEST(PathStreamTest, WritingOneLinePointGivesTheExactTwentyFiveBytes) {
    VectorShape s;
    s.byte_budget = 100;
    s.move_to(10, 20, 0);
    ASSERT_TRUE(s.line_to(100, 50, 0));
    // 0.5 x 255 = 127.5 is cut to 127, the 0x7F expected below, not rounded up to 128.
    const float red[4] = {1.0f, 0.0f, 0.5f, 1.0f};
    s.set_fill_colour(red);
    // Codes: 10 / 0.078125 = 128, 20 -> 256, 100 -> 1280, 50 -> 640.
    const std::vector<uint8_t> want = {0x02, 0x08, 0x00, 0x80, 0x01, 0x00, 0x0D, 0x05, 0x05, 0x00, 0x02, 0x80, 0x05,
                                       0x00, 0x80, 0x01, 0x00, 0x03, 0x06, 0xFF, 0x00, 0x7F, 0xFF, 0x07, 0x09};
    EXPECT_EQ(encoded(s), want);
}

TEST(PathStreamTest, DecodingTheWorkedExample) {
    const std::vector<uint8_t> g = fade_square_example();
    // Leaving out the six frame bytes in front and the one end byte behind hands the decoder 40 of
    // these 47 bytes.
    ASSERT_EQ(g.size(), 47u);
    VectorShape s;
    s.byte_budget = 8192;
    // The shape commands lie between the frame command and the final end byte.
    EXPECT_FALSE(s.decode_compact(g.data() + 6, static_cast<uint32_t>(g.size() - 7), 4)) << "no end-of-shape command";
    // A false result does not undo the work: the shape keeps the source index and what was read
    // before the stream ran out.
    EXPECT_EQ(s.source_index, 4);
    ASSERT_EQ(s.path_count(), 1);
    const VectorPath& p = s.path_ref(0);
    EXPECT_EQ(p.start.x, 0.0f);
    EXPECT_EQ(p.solid, 1);
    EXPECT_EQ(p.started, 1);
    EXPECT_EQ(p.point_count(), 3) << "the fourth line returns to the start: the closing segment";
    EXPECT_EQ(p.line_count, 3);
    EXPECT_EQ(p.closing_kind, kSegmentLine);
    EXPECT_EQ(s.paint_kind, kPaintSolid) << "the fade mask is not a shape paint";
}

TEST(PathStreamTest, DecoderCases) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        bool result;
        int32_t paths, points, closing_kind;
        uint8_t solid;
    };
    // These streams carry no frame command. In the fade-mask case the operand bytes 5 and 9 would
    // draw a line and end the shape if they were taken for opcodes. In the case with two move-tos
    // the point count is that of path 0, the one path looked at in detail.
    const std::vector<Case> cases = {
        {"cubic back to the start closes", StreamWriter(false).op(2).move(100, 100).line(500, 100).op(12).point(100, 100).point(1, 2).point(3, 4).op(9).bytes, true, 1, 1, kSegmentCubic, 1},
        {"two move-tos give two paths", StreamWriter(false).op(2).move(1, 1).line(900, 900).move(2, 2).line(800, 10).op(9).bytes, true, 2, 1, kSegmentLine, 1},
        {"a hole before any move-to", StreamWriter(false).op(2).op(14).bytes, false, 1, 0, kSegmentLine, 0},
        {"operands past the end stop the walk", StreamWriter(false).op(2).move(1, 1).line(900, 900).op(5).u8(1).bytes, false, 1, 1, kSegmentLine, 1},
        {"fade-mask operands are not read as opcodes", StreamWriter(false).op(2).move(1, 1).op(17).u8(5).u8(9).point(5, 5).point(5, 5).op(9).bytes, true, 1, 0, kSegmentLine, 1},
        {"undefined opcodes take one byte", StreamWriter(false).op(200).op(2).move(1, 1).line(700, 700).op(9).bytes, true, 1, 1, kSegmentLine, 1},
    };
    for (const Case& c : cases) {
        VectorShape s;
        s.byte_budget = 8192;
        EXPECT_EQ(s.decode_compact(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()), 0), c.result) << c.what;
        ASSERT_EQ(s.path_count(), c.paths) << c.what;
        EXPECT_EQ(s.path_ref(0).point_count(), c.points) << c.what;
        EXPECT_EQ(s.path_ref(0).closing_kind, c.closing_kind) << c.what;
        EXPECT_EQ(s.path_ref(0).solid, c.solid) << c.what;
    }
    // The closing cubic's controls.
    VectorShape s;
    s.byte_budget = 8192;
    const auto b = StreamWriter(false).op(2).move(100, 100).line(500, 100).op(12).point(100, 100).point(64, 128).point(3, 4).bytes;
    s.decode_compact(b.data(), static_cast<uint32_t>(b.size()), 0);
    // The end point comes before the controls in the stream, so 64 and 128 are the first control:
    // 64 x 0.078125 = 5 and 128 x 0.078125 = 10.
    EXPECT_EQ(s.path_ref(0).closing_control1.x, 5.0f);
    EXPECT_EQ(s.path_ref(0).closing_control1.y, 10.0f);
    // An empty stream leaves everything but the source index.
    VectorShape e;
    EXPECT_FALSE(e.decode_compact(b.data(), 0, 9));
    EXPECT_EQ(e.source_index, 9);
    EXPECT_EQ(e.path_count(), 1);
}

TEST(PathStreamTest, EncodeThenDecodeRoundTripsOnTheCodeGrid) {
    VectorShape s;
    s.byte_budget = 8192;
    s.move_to(12.3f, 45.6f, 0);
    ASSERT_TRUE(s.line_to(300.07f, 10, 0));
    ASSERT_TRUE(s.quad_to(400, 400, 350.5f, 200, 0));
    ASSERT_TRUE(s.bezier_to({10, 300}, {200, 500}, {50, 450}, 0));
    s.set_closing_kind(kSegmentQuad, 0);
    s.set_closing_control1({5, 150}, 0);
    // The new slot has to be set up by init before solid is written or points are added to path 1.
    ASSERT_TRUE(s.paths.insert_at(1));
    VectorPath::init(&s.path_ref(1));
    s.path_ref(1).solid = 0;
    s.move_to(100, 100, 1);
    ASSERT_TRUE(s.line_to(120, 100, 1));
    ASSERT_TRUE(s.set_paint_kind(kPaintLinear));
    const float c1[4] = {1, 0.5f, 0.25f, 1}, c2[4] = {0, 0, 1, 0.2f};
    s.set_fill_colour(c1);
    std::memcpy(s.colour2, c2, sizeof c2);
    s.set_gradient_start({0, 0});
    s.set_gradient_end({4999, 4999});

    const std::vector<uint8_t> bytes = encoded(s);
    VectorShape d;
    d.byte_budget = 8192;
    EXPECT_TRUE(d.decode_compact(bytes.data(), static_cast<uint32_t>(bytes.size()), 1));
    ASSERT_EQ(d.path_count(), 2);
    for (int32_t i = 0; i < 2; ++i) {
        const VectorPath &a = s.path_ref(i), &b = d.path_ref(i);
        EXPECT_EQ(b.started, 1);
        EXPECT_EQ(b.solid, a.solid);
        EXPECT_EQ(b.closing_kind, a.closing_kind);
        ASSERT_EQ(b.point_count(), a.point_count());
        EXPECT_EQ(b.line_count, a.line_count);
        EXPECT_EQ(b.quad_count, a.quad_count);
        EXPECT_EQ(b.cubic_count, a.cubic_count);
        // 12.3 / 0.078125 = 157.4 is cut to 157 and reads back as 12.265625. Exact comparison
        // works because the scale is 5/64, so a 16-bit code times the scale fits a float without
        // rounding.
        EXPECT_EQ(b.start.x, encode_coordinate(a.start.x) * kCoordinateScale);
        for (int32_t k = 0; k < a.point_count(); ++k) {
            EXPECT_EQ(b.point(k).kind, a.point(k).kind);
            EXPECT_EQ(b.point(k).x, encode_coordinate(a.point(k).x) * kCoordinateScale) << "truncated to the grid";
            EXPECT_EQ(b.point(k).control1_x, encode_coordinate(a.point(k).control1_x) * kCoordinateScale);
        }
    }
    EXPECT_EQ(d.paint_kind, kPaintLinear);
    EXPECT_FLOAT_EQ(d.colour[1], 127.0f / 255.0f);
    EXPECT_FLOAT_EQ(d.colour2[3], 51.0f / 255.0f);
    EXPECT_EQ(d.encoded_size(), s.encoded_size());
    // Precision is lost only once: decoded values already lie on the grid, so writing them again
    // gives the same codes.
    EXPECT_EQ(encoded(d), bytes) << "a decoded shape writes the same bytes";
}

}  // namespace
