// View math, box tests and the scene-code helpers.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "render/render_views.h"

namespace {

// Matrix that scales all three axes by s and then moves x by tx. The translation sits in element
// 12, so a point's x becomes s * x + tx.
ViewMatrix scale_translate(float s, float tx) {
    ViewMatrix m = ViewMatrix::identity();
    m.m[0] = m.m[5] = m.m[10] = s;
    m.m[12] = tx;
    return m;
}

TEST(RenderViews, FrustumPlanesOfIdentityAreTheClipCube) {
    FrustumPlanes f;
    FrustumPlanes::from_matrix(&f, ViewMatrix::identity());
    // Hand-derived: c0 = (1,0,0,0), c1 = (0,1,0,0), c2 = (0,0,1,0), c3 = (0,0,0,1).
    const float expected[6][4] = {{1, 0, 0, 1}, {-1, 0, 0, 1}, {0, -1, 0, 1}, {0, 1, 0, 1}, {0, 0, -1, 1}, {0, 0, 1, 0}};
    // A point is inside a plane when x*px + y*py + z*pz + w >= 0. Row 0 thus means x >= -1 and row
    // 4 means z <= 1. Row 5 has w = 0 and means z >= 0, because clip depth runs from 0 to 1 and
    // not from -1.
    for (int i = 0; i < 6; ++i) {
        EXPECT_FLOAT_EQ(f.planes[i].x, expected[i][0]) << i;
        EXPECT_FLOAT_EQ(f.planes[i].y, expected[i][1]) << i;
        EXPECT_FLOAT_EQ(f.planes[i].z, expected[i][2]) << i;
        EXPECT_FLOAT_EQ(f.planes[i].w, expected[i][3]) << i;
    }
    // A scaled matrix gives unit normals: column 0 of diag(2) is (2,0,0,0), so plane 0 is (2,0,0,1)/2.
    FrustumPlanes::from_matrix(&f, scale_translate(2.0f, 0.0f));
    EXPECT_FLOAT_EQ(f.planes[0].x, 1.0f);
    // The distance is divided by the normal's length too: x + 0.5 >= 0 is the same plane as 2x + 1
    // >= 0.
    EXPECT_FLOAT_EQ(f.planes[0].w, 0.5f);
}

TEST(RenderViews, ViewParamsAndInverse) {
    const ViewMatrix view = scale_translate(1.0f, -3.0f);  // camera at x = 3
    ViewParams v;
    ViewParams::from_view_projection(&v, view, ViewMatrix::identity());
    // The camera is the point that the view moves to the origin: x - 3 = 0 gives 3.
    EXPECT_FLOAT_EQ(v.position.x, 3.0f);
    EXPECT_FLOAT_EQ(v.position.w, 1.0f);
    EXPECT_EQ(v.zero0[0], 0u);
    // world is the inverse of the view, so their product is the identity up to rounding.
    const ViewMatrix back = ViewMatrix::multiply(v.world, view);
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(back.m[i], ViewMatrix::identity().m[i], 1e-6f);
    ViewParams::make_ortho_rect(&v, 0, 0, 1, 1);
    // (left, right, bottom, top) = (0, 1, 0, 1): (0,0) maps to clip (-1, -1), (1,1) to (1, 1).
    const Float4 r0{v.view_projection.m[0], v.view_projection.m[1], v.view_projection.m[2], v.view_projection.m[3]};
    // Elements are taken four at a time, so r3 holds elements 12 to 15, the translation.
    const Float4 r1{v.view_projection.m[4], v.view_projection.m[5], v.view_projection.m[6], v.view_projection.m[7]};
    const Float4 r2{v.view_projection.m[8], v.view_projection.m[9], v.view_projection.m[10], v.view_projection.m[11]};
    const Float4 r3{v.view_projection.m[12], v.view_projection.m[13], v.view_projection.m[14], v.view_projection.m[15]};
    const Float4 a = transform_point(r0, r1, r2, r3, {0, 0, 0, 1});
    const Float4 b = transform_point(r0, r1, r2, r3, {1, 1, 0, 1});
    EXPECT_FLOAT_EQ(a.x, -1.0f);
    EXPECT_FLOAT_EQ(a.y, -1.0f);
    EXPECT_FLOAT_EQ(b.x, 1.0f);
    EXPECT_FLOAT_EQ(b.y, 1.0f);
}

TEST(RenderViews, PointVisibilityHasNoNearTest) {
    const ViewMatrix m = ViewMatrix::identity();
    // With w = 1 the limits are -1 to 1 for x and y, and at most 1 for z.
    EXPECT_EQ(camera_point_visible(m, {0.5f, -0.5f, 0.5f, 1}), 1);
    EXPECT_EQ(camera_point_visible(m, {0.5f, 0.0f, 1.5f, 1}), 0);   // z > w
    EXPECT_EQ(camera_point_visible(m, {0.0f, 0.0f, -50.0f, 1}), 1);  // no test against the other depth plane
    EXPECT_EQ(camera_point_visible(m, {1.5f, 0.0f, 0.0f, 1}), 0);
}

TEST(RenderViews, BoxTests) {
    // Identity rows make clip coordinates equal to box coordinates, so the boxes below can be
    // compared directly with the clip limits.
    const Float4 r0{1, 0, 0, 0}, r1{0, 1, 0, 0}, r2{0, 0, 1, 0}, r3{0, 0, 0, 1};
    EXPECT_EQ(box_outside_clip({-0.5f, -0.5f, 0.2f, 1}, {0.5f, 0.5f, 0.8f, 1}, r0, r1, r2, r3), 0u);
    EXPECT_EQ(box_outside_clip({2, -0.5f, 0.2f, 1}, {3, 0.5f, 0.8f, 1}, r0, r1, r2, r3), 1u);    // beyond +x
    // The result is a mask, with 1 for x, 2 for y and 4 for z in these cases; outside on both x
    // and y gives 1 | 2 = 3.
    EXPECT_EQ(box_outside_clip({-3, -3, 0.2f, 1}, {-2, -2, 0.8f, 1}, r0, r1, r2, r3), 3u);       // below -x and -y
    EXPECT_EQ(box_outside_clip({-0.5f, -0.5f, -2, 1}, {0.5f, 0.5f, -1, 1}, r0, r1, r2, r3), 4u); // behind z = 0
    // The marker in the first corner's x switches the test off: y from 5 to 9 would otherwise be
    // outside.
    EXPECT_EQ(box_outside_clip({kInvalidBoxMarker, 5, 5, 1}, {9, 9, 9, 1}, r0, r1, r2, r3), 0u);
    const Float4 plane{1, 0, 0, -5};  // x >= 5
    EXPECT_EQ(box_positive_side_of_any_plane({6, 0, 0, 1}, {7, 1, 1, 1}, &plane, 1), 1u);
    // The whole box must be on the positive side. Its corner at x = 4 gives 4 - 5 = -1, so the box
    // does not count, although x = 7 passes.
    EXPECT_EQ(box_positive_side_of_any_plane({4, 0, 0, 1}, {7, 1, 1, 1}, &plane, 1), 0u);
}

TEST(RenderViews, FixedArrayInsertAndBucketSort) {
    // Header and room for three 20-byte elements in one block, since the elements follow the
    // header directly.
    std::vector<uint8_t> storage(sizeof(FixedArray20) + 3 * 20);
    auto* a = reinterpret_cast<FixedArray20*>(storage.data());
    a->count = 0;
    a->capacity = 3;
    for (uint8_t v : {1, 3}) std::memset(a->insert_at(a->count), v, 20);
    // Inserting in the middle moves the element filled with 3 from byte 20 to byte 40.
    std::memset(a->insert_at(1), 2, 20);
    EXPECT_EQ(a->count, 3);
    EXPECT_EQ(a->elements()[0], 1);
    EXPECT_EQ(a->elements()[20], 2);
    EXPECT_EQ(a->elements()[40], 3);
    const std::vector<uint8_t> before = storage;
    EXPECT_EQ(a->insert_at(0), nullptr);  // full: nothing changes
    EXPECT_EQ(storage, before);

    // Five records of two words, the sort key and then a tag with the record's first position,
    // which shows whether both words move together.
    uint64_t records[2 * 5] = {9, 0, 4, 1, 7, 2, 3, 3, 1, 4};
    // Each bucket is a first record and a count: records 0 to 2, then 3 and 4.
    DrawBucket buckets[2] = {{0, 3}, {3, 2}};
    const uint64_t entries[1] = {0};  // only bucket 0 is listed
    sort_bucket_records({1, entries}, buckets, 2, reinterpret_cast<uint8_t*>(records), 5);
    EXPECT_EQ(records[0], 4u);
    EXPECT_EQ(records[1], 1u);  // records move whole
    EXPECT_EQ(records[2], 7u);
    EXPECT_EQ(records[4], 9u);
    // Bucket 1 has keys 3 and 1, so sorting it would have put 1 here.
    EXPECT_EQ(records[6], 3u);  // bucket 1 untouched
    DrawBucket bad[1] = {{4, 9}};  // reaches past the records: left alone
    sort_bucket_records({1, entries}, bad, 1, reinterpret_cast<uint8_t*>(records), 5);
}

}  // namespace
