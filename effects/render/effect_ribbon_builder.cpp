/*
 * Turns each group of strip instances into one textured ribbon of quads, submitted as its own
 * draw. begin_group resets the vertex range, render collects instances until the group's last one
 * arrives, and build_strip then writes the vertices that end_group submits. With a division above
 * 1 the left and right edges each run through an EffectSpline, which must be filled with add and
 * solved with compute before at is read. The quad counter runs on across groups until the next
 * begin.
 */
#include <algorithm>
#include <cmath>
#include <cstring>

#include "effects/data/effect_data.h"
#include "effects/render/effect_renderer.h"
#include "effects/render/effect_sprite_builder.h"

namespace {

EffectVec3 axpy(const EffectVec3& base, float s, const EffectVec3& v) {
    return {base.x + s * v.x, base.y + s * v.y, base.z + s * v.z};
}
uint32_t lerp_colour(uint32_t a, uint32_t b, float t) {
    uint32_t out;
    effect_colour_lerp(&out, a, b, t);
    return out;
}

}  // namespace

// Keeps repeats one entry shorter than points: the first point adds no entry, and each later one
// records whether it equals its predecessor exactly in all three components. at uses that length
// to recognise the last point.
void EffectSpline::add(const EffectVec3& p) {
    if (!points.empty()) {
        const EffectVec3& q = points.back();
        repeats.push_back(q.x == p.x && q.y == p.y && q.z == p.z ? 1 : 0);
    }
    points.push_back(p);
}

// Solves c(k-1) + 4c(k) + c(k+1) = 3 * (P(k-1) - 2P(k) + P(k+1)) per axis, with c zero at both
// ends. For the values 0, 1, 0 the middle c is -6 / 4 = -1.5, so segment 0 gets d = -0.5 and b =
// 1.5, and at t = 1 it yields 1.5 - 0.5 = 1, the next point.
void EffectSpline::compute() {
    const size_t m = points.size();
    b.assign(m, {0, 0, 0});
    c.assign(m, {0, 0, 0});
    d.assign(m, {0, 0, 0});
    w.assign(m, {0, 0, 0});
    // Without points c[0] would not exist, and with one the unsigned m - 2 below would wrap
    // around.
    if (m < 2) return;
    // The vectors are walked as flat floats, which needs EffectVec3 to be x, y, z without padding:
    // component k3 of point k sits at k * 3 + k3.
    float* cs = &c[0].x;
    const float* ps = &points[0].x;
    float* ws = &w[0].x;
    for (int k3 = 0; k3 < 3; ++k3) {
        auto C = [&](size_t k) -> float& { return cs[k * 3 + k3]; };
        auto P = [&](size_t k) { return ps[k * 3 + k3]; };
        auto W = [&](size_t k) -> float& { return ws[k * 3 + k3]; };
        for (size_t k = 1; k + 1 < m; ++k) C(k) = 3.0f * (P(k - 1) - 2.0f * P(k) + P(k + 1));
        C(0) = 0.0f;
        C(m - 1) = 0.0f;
        W(0) = 0.0f;
        for (size_t k = 1; k + 1 < m; ++k) {
            // This sweep runs upward because it needs the reduced values of k - 1; the back
            // substitution runs downward because it needs the final c of k + 1.
            C(k) = (C(k) - C(k - 1)) / (4.0f - W(k - 1));
            W(k) = 1.0f / (4.0f - W(k - 1));
        }
        for (size_t k = m - 2; k >= 1; --k) C(k) = C(k) - W(k) * C(k + 1);
    }
    // The last entries of b and d stay zero, as no segment starts at the last point.
    for (size_t k = 0; k + 1 < m; ++k) {
        d[k] = {(c[k + 1].x - c[k].x) / 3.0f, (c[k + 1].y - c[k].y) / 3.0f, (c[k + 1].z - c[k].z) / 3.0f};
        b[k] = {points[k + 1].x - points[k].x - c[k].x - d[k].x, points[k + 1].y - points[k].y - c[k].y - d[k].y,
                points[k + 1].z - points[k].z - c[k].z - d[k].z};
    }
}

EffectVec3 EffectSpline::at(int32_t g, float t) const {
    const EffectVec3& a = points[static_cast<size_t>(g)];
    // The last point has no repeats entry and is returned as it is. Between two equal points the
    // cubic could swing out and back, so the point itself is returned for every t.
    if (static_cast<size_t>(g) >= repeats.size() || repeats[static_cast<size_t>(g)]) return a;
    const EffectVec3 &bb = b[static_cast<size_t>(g)], &cc = c[static_cast<size_t>(g)], &dd = d[static_cast<size_t>(g)];
    return {((dd.x * t + cc.x) * t + bb.x) * t + a.x, ((dd.y * t + cc.y) * t + bb.y) * t + a.y,
            ((dd.z * t + cc.z) * t + bb.z) * t + a.z};
}

int32_t EffectRibbonBuilder::begin(const EffectRibbonParams&, int32_t, void*) {
    quads_ = 0;
    return 0;
}

void EffectRibbonBuilder::begin_group(const EffectRibbonParams&, int32_t, void*) {
    vertex_offset_ = -1;
    vertex_count_ = 0;
}

void EffectRibbonBuilder::render(const EffectRibbonParams& params, const EffectStripInstance& in, void*) {
    if (gather_group_instance(records_, params_, params, in)) build_strip();
}

void EffectRibbonBuilder::build_strip() {
    const int32_t n = params_.spline_division;
    if (n < 1 || records_.size() < 2) return;  // no division: nothing is reserved or written
    // A draw references at most the index buffer's quads: the strip is cut after them.
    const int64_t max_records = renderer_->quad_capacity() / n + 1;
    // With room for 100 quads and n = 8, 100 / 8 + 1 = 13 records are kept, giving 12 * 8 = 96
    // quads. An n above the capacity leaves one record, which makes no strip.
    const int32_t N = static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(records_.size()), max_records));
    if (N < 2) return;
    const int64_t quad_total = static_cast<int64_t>(N - 1) * n;
    int32_t offset = 0;
    auto* out = reinterpret_cast<EffectVertex*>(renderer_->reserve(static_cast<uint32_t>(quad_total * 4 * 24), &offset));
    if (vertex_offset_ == -1) vertex_offset_ = offset;
    // vertex_count_ is still 0 here for a failed reservation, so end_group submits nothing.
    if (!out) return;
    vertex_count_ += static_cast<int32_t>(quad_total * 4);

    const EffectVec3 front = renderer_->camera_front();
    const EffectVec3 V = effect_vec3_fast_normalise({-front.x, -front.y, -front.z});
    auto edge_points = [&](const EffectStripInstance& r, EffectVec3* A, EffectVec3* B) {
        const EffectVec3 T = effect_vec3(r.transform[3]), X = effect_vec3(r.transform[0]);
        if (!params_.view_aligned) {
            *A = axpy(T, r.left_offset, X);
            *B = axpy(T, r.right_offset, X);
        } else {
            // X supplies only the width scale in this mode; the direction across the ribbon is
            // perpendicular to both the instance's Y axis and the view direction.
            const float sx = effect_vec3_length(X);
            const EffectVec3 D = effect_vec3_fast_normalise(
                effect_vec3_cross(effect_vec3_fast_normalise(effect_vec3(r.transform[1])), V));
            *A = axpy(T, -sx * r.left_offset, D);
            *B = axpy(T, -sx * r.right_offset, D);
        }
    };
    if (n > 1) {
        left_.clear();
        right_.clear();
        for (int32_t i = 0; i < N; ++i) {
            EffectVec3 A, B;
            edge_points(records_[static_cast<size_t>(i)], &A, &B);
            left_.add(A);
            right_.add(B);
        }
        left_.compute();
        right_.compute();
    }
    const float span = static_cast<float>(quad_total);
    size_t written = 0;
    const size_t capacity = static_cast<size_t>(quad_total * 4);
    auto put = [&](const EffectVertex& v) {
        if (written < capacity) out[written++] = v;
    };
    for (int32_t i = 0; i < N; ++i) {
        const EffectStripInstance& r = records_[static_cast<size_t>(i)];
        // The last record only closes the strip. Three records with n = 2 give 2 + 2 + 1 = 5
        // cross-sections; the first and last are written once and the three inner ones twice,
        // which makes 4 + 12 = 16 vertices, or 4 quads.
        const int32_t steps = i == N - 1 ? 1 : n;
        for (int32_t j = 0; j < steps; ++j) {
            EffectVec3 A, B;
            uint32_t lc = r.left_colour, rc = r.right_colour;
            if (n > 1) {
                const float f = static_cast<float>(i) + static_cast<float>(j) / static_cast<float>(n);
                // For the last record f is N - 1, where at returns the end point itself.
                const int32_t g = std::clamp(static_cast<int32_t>(std::floor(f)), 0, N - 1);
                const float t = f - static_cast<float>(g);
                A = left_.at(g, t);
                B = right_.at(g, t);
                const float k = static_cast<float>(j) / static_cast<float>(n);
                lc = lerp_colour(r.left_colour, r.next_left_colour, k);
                rc = lerp_colour(r.right_colour, r.next_right_colour, k);
            } else {
                edge_points(r, &A, &B);
            }
            // Runs from 0 to 1 over the whole strip, so the texture height spans the ribbon
            // instead of repeating per record: with 3 records and n = 2, record 1 at j = 1 gives 3
            // / 4.
            const float s = static_cast<float>(j + n * i) / span;
            EffectVertex lv{A.x, A.y, A.z, {}, r.uv[0], r.uv[1] + s * r.uv[3]};
            EffectVertex rv{B.x, B.y, B.z, {}, r.uv[0] + r.uv[2], r.uv[1] + s * r.uv[3]};
            std::memcpy(lv.colour, &lc, 4);
            std::memcpy(rv.colour, &rc, 4);
            const bool first = i == 0 && j == 0;
            const bool last = i == N - 1;
            put(lv);
            put(rv);
            if (!first && !last) {
                put(lv);
                put(rv);
            }
            // Each cross-section after the first completes one quad.
            if (!first) ++quads_;
        }
    }
}

void EffectRibbonBuilder::end_group(const EffectRibbonParams& params, int32_t, void*) {
    if (vertex_count_ == 0) return;
    EffectDrawRecord record = effect_draw_record(params, vertex_offset_, vertex_count_);
    // Ribbons sample the colour list even when they distort.
    const EffectData* source = params.texture_source;
    if (source && params.texture_index >= 0 && params.texture_index < source->get_texture_count())
        record.texture = static_cast<const EffectTextureResource*>(source->get_texture(params.texture_index));
    renderer_->submit(record, renderer_->camera(), renderer_->projection());
}
