/*
 * Runs k-means on hand-built point sets and checks labels, centre positions and the returned
 * largest distance. Points go in through add_point, kmeans_cluster fills in the centres and each
 * point's cluster index, and the tests read both back. No test passes a seed to the clustering, so
 * repeat runs and replayed draws can be compared exactly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "geometry/kmeans.h"
#include "geometry/random.h"

namespace {

// Ties init and release to scope, so a test that leaves early through an ASSERT still releases its
// storage.
struct Clusters : KMeansClusters {
    Clusters() { init(); }
    ~Clusters() { release(); }
};

TEST(KMeansTest, SeparatedGroupsGiveTheirMeansTheSameWayEveryTime) {
    std::vector<int32_t> first;
    for (int run = 0; run < 2; ++run) {
        Clusters c;
        // Both runs restart from the same state, so they cluster identical points and the label
        // vectors must match element for element.
        int32_t s = 42;
        for (int i = 0; i < 300; ++i) {
            const float cx = (i % 3) * 100.0f;
            ASSERT_TRUE(c.add_point({cx + lcg31_next_range(s, -1, 1), lcg31_next_range(s, -1, 1), 0, 0}));
        }
        const float largest = kmeans_cluster(c, 3);
        ASSERT_EQ(c.centres.count, 3);
        // Points lie within 1 of their group's middle on x and y, so the farthest is about sqrt(2)
        // = 1.41 from a mean near that middle.
        EXPECT_LT(largest, 1.5f);
        for (int j = 0; j < 3; ++j) EXPECT_EQ(c.centre(j).members, j);
        std::vector<int32_t> labels;
        for (int i = 0; i < 300; ++i) {
            labels.push_back(c.point(i).cluster);
            EXPECT_EQ(c.point(i).cluster, c.point(i % 3).cluster);  // one cluster per group
            EXPECT_NEAR(c.centre(c.point(i).cluster).position.x, (i % 3) * 100.0f, 0.2f);
        }
        if (run == 0) first = labels;
        else EXPECT_EQ(labels, first);
    }
}

TEST(KMeansTest, OneClusterIsTheMean) {
    Clusters c;
    const Float4 pts[] = {{0, 0, 0, 2}, {4, 0, 0, 4}, {0, 8, 0, 6}, {4, 8, 4, 0}};
    for (const Float4& p : pts) c.add_point(p);
    const float largest = kmeans_cluster(c, 1);
    ASSERT_EQ(c.centres.count, 1);
    const Float4 m = c.centre(0).position;
    EXPECT_FLOAT_EQ(m.x, 2);
    EXPECT_FLOAT_EQ(m.y, 4);
    EXPECT_FLOAT_EQ(m.z, 1);
    EXPECT_FLOAT_EQ(m.w, 3);  // the fourth lane is summed too
    // The last point, (4, 8, 4, 0), is farthest from the mean (2, 4, 1, 3). Its distance covers
    // three lanes only: w differs by 3 but adds nothing.
    EXPECT_FLOAT_EQ(largest, std::sqrt(4.0f + 16.0f + 9.0f));
}

TEST(KMeansTest, FewPointsStopOnlyWhenNothingChanges) {
    Clusters c;
    int32_t s = 7;
    for (int i = 0; i < 500; ++i) c.add_point({lcg31_next_range(s, 0, 10), lcg31_next_range(s, 0, 10), 0, 0});
    kmeans_cluster(c, 5);
    // One more pass: the means of the final clusters keep every point where it is.
    std::vector<Float4> mean(5, Float4{0, 0, 0, 0});
    std::vector<int> count(5, 0);
    for (int i = 0; i < 500; ++i) {
        mean[c.point(i).cluster] = mean[c.point(i).cluster] + c.point(i).position;
        ++count[c.point(i).cluster];
    }
    for (int i = 0; i < 500; ++i) {
        int best = -1;
        float bd = 1e30f;
        for (int j = 0; j < 5; ++j) {
            // Must come before the division by count[j] below.
            ASSERT_GT(count[j], 0);
            const Float4 d = c.point(i).position - mean[j] * (1.0f / count[j]);
            // The strict comparison keeps the lowest index on a tie.
            if (dot3(d, d) < bd) bd = dot3(d, d), best = j;
        }
        EXPECT_EQ(best, c.point(i).cluster) << i;
    }
}

TEST(KMeansTest, EmptySlotIsReseededFromTheGenerator) {
    // Three points at one place and one apart: seeding draws a duplicate centre that no point
    // chooses (ties go to the first), and the pass moves it onto a drawn point.
    Clusters c;
    const Float4 pts[] = {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {10, 0, 0, 0}};
    for (const Float4& p : pts) c.add_point(p);
    kmeans_cluster(c, 3);
    ASSERT_EQ(c.centres.count, 3);
    // Replays the clustering's own generator from its starting state, so a different number or
    // order of draws there breaks the final check.
    int32_t s = static_cast<int32_t>(0xCAFEBABEu);
    for (int i = 0; i < 3; ++i) lcg31_advance(s);  // the three seeding draws
    const int32_t drawn = lcg31_next_below(s, 4);  // the pass's re-seed
    int empty = -1;
    for (int j = 0; j < 3; ++j) {
        bool used = false;
        for (int i = 0; i < 4; ++i) used = used || c.point(i).cluster == j;
        if (!used) empty = j;
    }
    // The points occupy two distinct places and ties go to the first centre, so at most two of
    // three centres can own points.
    ASSERT_GE(empty, 0);
    EXPECT_EQ(c.centre(empty).position.x, pts[drawn].x);
}

TEST(KMeansTest, NoPointsOrNoClustersGiveNothing) {
    Clusters none;
    EXPECT_EQ(kmeans_cluster(none, 3), 0.0f);
    EXPECT_EQ(none.centres.count, 0);
    Clusters some;
    some.add_point({1, 2, 3, 0});
    EXPECT_EQ(kmeans_cluster(some, 0), 0.0f);
    EXPECT_EQ(some.centres.count, 0);
    // A negative cluster count behaves like zero.
    EXPECT_EQ(kmeans_cluster(some, -2), 0.0f);
}

}  // namespace
