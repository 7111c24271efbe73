/*
 * Does the matrix and culling arithmetic for a view. A view and a projection, or a plain
 * rectangle, become a ViewParams record, whose combined matrix suits the plane extraction and the
 * clip-space tests. Points are row vectors, so each clip component is a dot product with a matrix
 * column, and depth runs from 0 to w. The last two functions stand apart: they edit or sort record
 * memory owned by the caller and check ranges first.
 */
#include "render/render_views.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "script/binding/vector_math.h"

namespace {
constexpr float kMinSquaredLength = 1e-12f;

Float4 column(const ViewMatrix& a, int c) { return {a.m[c], a.m[4 + c], a.m[8 + c], a.m[12 + c]}; }
Float4 add(const Float4& a, const Float4& b) { return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w}; }
Float4 sub(const Float4& a, const Float4& b) { return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w}; }
// Scales all four parts so that the plane's value becomes a distance: (0, 0, 2, 4) has length 2
// and becomes (0, 0, 1, 2).
Float4 normalised_plane(const Float4& p) {
    const float sq = p.x * p.x + p.y * p.y + p.z * p.z;
    if (sq <= kMinSquaredLength) return p;  // a degenerate plane stays as it is
    const float inv = 1.0f / std::sqrt(sq);
    return {p.x * inv, p.y * inv, p.z * inv, p.w * inv};
}
}  // namespace

ViewMatrix ViewMatrix::identity() {
    ViewMatrix r{};
    r.m[0] = r.m[5] = r.m[10] = r.m[15] = 1.0f;
    return r;
}

ViewMatrix ViewMatrix::multiply(const ViewMatrix& a, const ViewMatrix& b) {
    ViewMatrix r;
    mat4_product(r.m, a.m, b.m);
    return r;
}

ViewMatrix ViewMatrix::inverse(const ViewMatrix& a) {
    // Gauss-Jordan elimination with partial pivoting.
    double w[4][8];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            w[i][j] = a.m[4 * i + j];
            w[i][4 + j] = i == j ? 1.0 : 0.0;
        }
    for (int c = 0; c < 4; ++c) {
        int pivot = c;
        for (int r = c + 1; r < 4; ++r)
            if (std::fabs(w[r][c]) > std::fabs(w[pivot][c])) pivot = r;
        // Even the largest candidate is close to zero, so dividing by it would blow up; the caller
        // gets no other sign of failure.
        if (std::fabs(w[pivot][c]) < 1e-30) return identity();
        if (pivot != c)
            for (int j = 0; j < 8; ++j) std::swap(w[c][j], w[pivot][j]);
        const double inv = 1.0 / w[c][c];
        for (int j = 0; j < 8; ++j) w[c][j] *= inv;
        for (int r = 0; r < 4; ++r) {
            if (r == c) continue;
            // Copied before the loop, because the pass with j = c overwrites w[r][c].
            const double f = w[r][c];
            for (int j = 0; j < 8; ++j) w[r][j] -= f * w[c][j];
        }
    }
    ViewMatrix r{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) r.m[4 * i + j] = static_cast<float>(w[i][4 + j]);
    return r;
}

// x = l maps to -1 and x = r to 1, while z = n maps to 0 and z = f to 1. Equal bounds on an axis
// would divide by zero.
ViewMatrix ViewMatrix::ortho(float l, float r, float b, float t, float n, float f) {
    ViewMatrix m{};
    m.m[0] = 2.0f / (r - l);
    m.m[5] = 2.0f / (t - b);
    m.m[10] = 1.0f / (f - n);
    m.m[12] = (l + r) / (l - r);
    m.m[13] = (t + b) / (b - t);
    m.m[14] = n / (n - f);
    m.m[15] = 1.0f;
    return m;
}

void FrustumPlanes::from_matrix(FrustumPlanes* out, const ViewMatrix& vp) {
    const Float4 c0 = column(vp, 0), c1 = column(vp, 1), c2 = column(vp, 2), c3 = column(vp, 3);
    // Inside means -w <= x <= w, -w <= y <= w and 0 <= z <= w, one plane for each bound: x >= -w
    // becomes c3 + c0 >= 0. The order is left, right, top, bottom, far, near.
    const Float4 planes[6] = {add(c3, c0), sub(c3, c0), sub(c3, c1), add(c3, c1), sub(c3, c2), c2};
    for (int i = 0; i < 6; ++i) out->planes[i] = normalised_plane(planes[i]);
}

void ViewParams::from_view_projection(ViewParams* out, const ViewMatrix& view, const ViewMatrix& projection) {
    std::memset(out, 0, sizeof(*out));
    out->view_projection = ViewMatrix::multiply(view, projection);
    out->world = ViewMatrix::inverse(view);
    out->view = view;
    // Row 3 of the inverted view is where the view's origin lands in world space.
    out->position = {out->world.m[12], out->world.m[13], out->world.m[14], 1.0f};
}

void ViewParams::make_ortho_rect(ViewParams* out, float x, float y, float width, float height) {
    std::memset(out, 0, sizeof(*out));
    out->view_projection = ViewMatrix::ortho(x, x + width, y, y + height, 0.0f, kOrthoFar);
    out->world = out->view = ViewMatrix::identity();
    out->position = {0.0f, 0.0f, 0.0f, 1.0f};
}

Float4 transform_point(const Float4& r0, const Float4& r1, const Float4& r2, const Float4& r3, const Float4& p) {
    return {p.x * r0.x + p.y * r1.x + p.z * r2.x + r3.x, p.x * r0.y + p.y * r1.y + p.z * r2.y + r3.y,
            p.x * r0.z + p.y * r1.z + p.z * r2.z + r3.z, p.x * r0.w + p.y * r1.w + p.z * r2.w + r3.w};
}

uint8_t camera_point_visible(const ViewMatrix& vp, const Float4& point) {
    const Float4 r0{vp.m[0], vp.m[1], vp.m[2], vp.m[3]}, r1{vp.m[4], vp.m[5], vp.m[6], vp.m[7]};
    const Float4 r2{vp.m[8], vp.m[9], vp.m[10], vp.m[11]}, r3{vp.m[12], vp.m[13], vp.m[14], vp.m[15]};
    const Float4 c = transform_point(r0, r1, r2, r3, point);
    // |x| <= w can hold only when w >= 0, so a point with negative w fails too.
    return c.z <= c.w && std::fabs(c.x) <= c.w && std::fabs(c.y) <= c.w ? 1 : 0;
}

uint32_t box_outside_clip(const Float4& lo, const Float4& hi, const Float4& r0, const Float4& r1, const Float4& r2,
                          const Float4& r3) {
    const float* a = &lo.x;
    const float* b = &hi.x;
    for (int i = 0; i < 3; ++i)
        if (a[i] == kInvalidBoxMarker || b[i] == kInvalidBoxMarker) return 0;
    // Per component: outside beyond +w, or below pattern x w (x, y: -w; z and w: 0).
    constexpr float kPattern[4] = {-1.0f, -1.0f, 0.0f, 0.0f};
    // A bit survives only if all eight corners fail on the same side. With w = 1, a box from x = 3
    // to 5 keeps bit 0 in above; one from -5 to 5 loses it in both masks.
    uint32_t above = 0xF, below = 0xF;
    for (int corner = 0; corner < 8; ++corner) {
        const Float4 p{(corner & 1) ? hi.x : lo.x, (corner & 2) ? hi.y : lo.y, (corner & 4) ? hi.z : lo.z, 1.0f};
        const Float4 c = transform_point(r0, r1, r2, r3, p);
        const float v[4] = {c.x, c.y, c.z, c.w};
        uint32_t a_bits = 0, b_bits = 0;
        for (int i = 0; i < 4; ++i) {
            // For i = 3 this compares w with itself, so bit 3 can come only from the test below,
            // when w < 0.
            if (v[i] > c.w) a_bits |= 1u << i;
            if (v[i] < kPattern[i] * c.w) b_bits |= 1u << i;
        }
        above &= a_bits;
        below &= b_bits;
    }
    return above | below;
}

// Returns 1 when the whole box is on the non-negative side of at least one plane. For plane (1, 0,
// 0, -2), a box from x = 3 to 5 gives 3 - 2 = 1 and passes; one from 1 to 5 gives -1 and does not.
// With planes that are positive inside, as in FrustumPlanes, a 1 does not mean culled.
uint32_t box_positive_side_of_any_plane(const Float4& lo, const Float4& hi, const Float4* planes, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        const Float4& p = planes[i];
        // The corner that minimises the plane's value decides.
        const float x = p.x >= 0 ? lo.x : hi.x, y = p.y >= 0 ? lo.y : hi.y, z = p.z >= 0 ? lo.z : hi.z;
        if (p.x * x + p.y * y + p.z * z + p.w >= 0.0f) return 1;
    }
    return 0;
}

// The returned slot holds stale bytes and already counts, so the caller must fill it. With count 3
// and index 1, 40 bytes move from offset 20 to 40; the ranges overlap, hence memmove.
uint8_t* FixedArray20::insert_at(int32_t index) {
    if (count >= capacity || index < 0 || index > count) return nullptr;
    uint8_t* e = elements();
    std::memmove(e + 20 * (index + 1), e + 20 * index, 20 * static_cast<size_t>(count - index));
    ++count;
    return e + 20 * index;
}

void sort_bucket_records(const BucketList& list, DrawBucket* buckets, uint32_t bucket_count, uint8_t* records,
                         uint32_t record_count) {
    struct Record {
        uint64_t key;
        uint64_t value;
    };
    auto* r = reinterpret_cast<Record*>(records);
    for (uint32_t i = 0; i < list.count; ++i) {
        const uint32_t b = static_cast<uint16_t>(list.entries[i]);
        if (b >= bucket_count) continue;
        const DrawBucket& bucket = buckets[b];
        // The sum is formed in 64 bits so it cannot wrap. With first 10 and count 5, 15 records
        // are needed; if there are 14, the bucket is left unsorted.
        if (bucket.count <= 0 || bucket.first < 0 ||
            static_cast<uint64_t>(bucket.first) + static_cast<uint64_t>(bucket.count) > record_count)
            continue;
        // This sort is not stable, so records with equal keys may change places.
        std::sort(r + bucket.first, r + bucket.first + bucket.count,
                  [](const Record& x, const Record& y) { return x.key < y.key; });
    }
}
