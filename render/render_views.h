#pragma once
// View helpers of the 3-D scene: frustum planes of a view-projection matrix and the box tests of
// view culling, the 240-byte ViewParams record that passes a view to shaders, and two small
// helpers of scene code (insertion into a fixed array of 20-byte records, the per-bucket sort of
// draw records). Matrices are 4 x 4 floats stored row by row and used with row vectors.
#include <cstddef>
#include <cstdint>

#include "script/binding/float4.h"

// The 4 x 4 matrices of a view record, as shaders read them: 16 floats row by row, used with row
// vectors (the program's matrix type is Mat4; this is the record's stored form).
struct ViewMatrix {
    float m[16];  // row by row
    static ViewMatrix identity();
    static ViewMatrix multiply(const ViewMatrix& a, const ViewMatrix& b);
    // The inverse, or the identity when the matrix is singular.
    static ViewMatrix inverse(const ViewMatrix& a);
    // Orthographic projection of [left, right] x [bottom, top] x [near, far] onto clip space.
    static ViewMatrix ortho(float left, float right, float bottom, float top, float near_z, float far_z);
};

// Planes (a, b, c, d) with a x + b y + c z + d >= 0 inside.
struct FrustumPlanes {
    Float4 planes[6];
    static void from_matrix(FrustumPlanes* out, const ViewMatrix& view_projection);
};

struct alignas(16) ViewParams {
    ViewMatrix view_projection;
    ViewMatrix world;
    ViewMatrix view;
    uint64_t zero0[2];
    Float4 position;
    uint64_t zero1[2];

    static constexpr float kOrthoFar = 1.0f;
    static void from_view_projection(ViewParams* out, const ViewMatrix& view, const ViewMatrix& projection);
    static void make_ortho_rect(ViewParams* out, float x, float y, float width, float height);
};
static_assert(sizeof(ViewParams) == 240 && offsetof(ViewParams, position) == 208);

Float4 transform_point(const Float4& row0, const Float4& row1, const Float4& row2, const Float4& row3, const Float4& point);
// 1 when (point, 1) x view_projection has z <= w, |x| <= w and |y| <= w.
uint8_t camera_point_visible(const ViewMatrix& view_projection, const Float4& point);
// Boxes whose corners hold this value in any component are never reported outside.
constexpr float kInvalidBoxMarker = 3.402823466e+38f;
// Bit i (x, y, z, w) set when all eight corners lie outside that clip plane.
uint32_t box_outside_clip(const Float4& box_min, const Float4& box_max, const Float4& row0, const Float4& row1,
                          const Float4& row2, const Float4& row3);
uint32_t box_positive_side_of_any_plane(const Float4& box_min, const Float4& box_max, const Float4* planes, uint32_t count);

struct FixedArray20 {
    int32_t count;
    int32_t capacity;
    uint64_t reserved;
    uint8_t* elements() { return reinterpret_cast<uint8_t*>(this + 1); }
    // Room for a new element at `index` (later ones move up), or null when full or out of range.
    uint8_t* insert_at(int32_t index);
};
static_assert(sizeof(FixedArray20) == 16);

struct DrawBucket {
    int32_t first;
    int32_t count;
};
struct BucketList {
    uint32_t count;
    const uint64_t* entries;  // first 16-bit word: bucket index
};
// Sorts each listed bucket's 16-byte records ascending by their first 64-bit word.
void sort_bucket_records(const BucketList& list, DrawBucket* buckets, uint32_t bucket_count, uint8_t* records,
                         uint32_t record_count);
