// Shape undo histories: dropping snapshots after the cursor, trimming to the latest, the byte
// estimate and its limit, restoring a shape and copying histories between shapes.
#include <gtest/gtest.h>

#include "vector/shapes/shape_history.h"

namespace {

// A shape whose first path holds n line points (capacity the doubling growth gives).
void fill(VectorShape& s, int n, float base = 100.0f) {
    s.byte_budget = 8192;
    s.move_to(base, base, 0);
    for (int i = 0; i < n; ++i) ASSERT_TRUE(s.line_to(base + 10.0f * (i + 1), base, 0));
}

TEST(ShapeHistory, PushDropsTheSnapshotsAfterTheCursor) {
    VectorShape s;
    fill(s, 1);
    ShapeHistory h;
    ASSERT_TRUE(h.push(s, 1));
    EXPECT_EQ(h.cursor, 0);  // the first push leaves the cursor at 0
    ASSERT_TRUE(h.push(s, 2));
    EXPECT_EQ(h.cursor, 1);
    ASSERT_TRUE(h.push(s, 3));
    ASSERT_TRUE(h.push(s, 4));
    ASSERT_EQ(h.count(), 4);
    h.cursor = 1;
    ASSERT_TRUE(h.push(s, 5));
    EXPECT_EQ(h.count(), 3);
    EXPECT_EQ(h.cursor, 2);
    EXPECT_EQ(h.at(0).tag, 1);
    EXPECT_EQ(h.at(1).tag, 2);
    EXPECT_EQ(h.at(2).tag, 5);
}

TEST(ShapeHistory, TrimKeepsTheNewestAndCountsItsBytes) {
    VectorShape s;
    fill(s, 3);  // capacity 4 after doubling from 1
    ASSERT_EQ(s.path_ref(0).points.capacity, 4);
    ShapeHistory h;
    ASSERT_TRUE(h.push(s, 1));
    EXPECT_EQ(h.byte_total, 120 + 4 * 28);
    for (int t = 2; t <= 5; ++t) ASSERT_TRUE(h.push(s, t));
    h.cursor = 3;
    h.trim_to_latest();
    EXPECT_EQ(h.count(), 1);
    EXPECT_EQ(h.cursor, 0);
    EXPECT_EQ(h.at(0).tag, 5);
    // Trimming takes back everything the dropped snapshots held: their points and their records.
    EXPECT_EQ(h.byte_total, 120 + 4 * 28);
}

// Undo then edit, over and over: the estimate stays what the history holds, so the limit is
// never reached by snapshots long gone.
TEST(ShapeHistory, DroppedSnapshotsLeaveTheEstimate) {
    VectorShape s;
    fill(s, 3);
    ShapeHistory h;
    ASSERT_TRUE(h.push(s, 0));
    const int32_t one = 120 + 4 * 28;
    for (int i = 1; i <= 10000; ++i) {
        ASSERT_TRUE(h.push(s, i)) << "push " << i << " refused at " << h.byte_total;
        h.cursor = 0;  // undo: the next push drops the snapshot just made
    }
    EXPECT_EQ(h.count(), 2);
    EXPECT_EQ(h.byte_total, 2 * one);
    h.cursor = 1;
    ASSERT_TRUE(h.push(s, 1));
    ASSERT_TRUE(h.push(s, 2));
    h.cursor = 1;
    ASSERT_TRUE(h.push(s, 3));  // drops the last of four
    EXPECT_EQ(h.count(), 3);
    EXPECT_EQ(h.byte_total, 3 * one);
}

TEST(ShapeHistory, RefusesOnceTheEstimatePassesTheLimit) {
    VectorShape s;
    fill(s, 1);
    ShapeHistory h;
    h.byte_total = 0x1FFFFF;
    EXPECT_TRUE(h.push(s, 1));
    h.byte_total = 0x200000;
    EXPECT_FALSE(h.push(s, 2));
    EXPECT_EQ(h.count(), 1);
}

TEST(ShapeHistory, RestoreKeepsRevisionTargetAndHistory) {
    VectorShape a;
    fill(a, 2);
    a.source_index = 4;
    a.paint_kind = kPaintLinear;
    a.colour2[1] = 0.5f;
    ShapeHistory h;
    ASSERT_TRUE(h.push(a, 9));
    VectorShape b;
    b.reset_with_history();
    ShapeHistory* own = b.history;
    b.revision = 77;
    b.restore_snapshot(h.at(0));
    EXPECT_EQ(b.revision, 77);
    EXPECT_EQ(b.history, own);
    EXPECT_EQ(b.source_index, 4);
    EXPECT_EQ(b.paint_kind, kPaintLinear);
    EXPECT_EQ(b.colour2[1], 0.5f);
    ASSERT_EQ(b.path_count(), 1);
    ASSERT_EQ(b.path_ref(0).point_count(), 2);
    EXPECT_EQ(b.path_ref(0).points.capacity, a.path_ref(0).points.capacity);
    EXPECT_EQ(b.path_ref(0).point(1).x, a.path_ref(0).point(1).x);
    // A deep copy: the snapshot's points are not the shape's.
    EXPECT_NE(b.path_ref(0).points.data, h.at(0).paths.as<VectorPath>(0).points.data);
}

TEST(ShapeHistory, CopyBetweenShapesNeedsBothHistories) {
    VectorShape a, b, none;
    fill(a, 1);
    a.reset_with_history();
    b.reset_with_history();
    ASSERT_TRUE(a.history->push(a, 3));
    ASSERT_TRUE(a.history->push(a, 4));
    none.copy_history_from(a);
    EXPECT_EQ(none.history, nullptr);
    b.copy_history_from(none);
    EXPECT_EQ(b.history->count(), 0);
    b.copy_history_from(a);
    ASSERT_EQ(b.history->count(), 2);
    EXPECT_EQ(b.history->cursor, 1);
    EXPECT_EQ(b.history->byte_total, a.history->byte_total);
    EXPECT_EQ(b.history->at(1).tag, 4);
}

}  // namespace
