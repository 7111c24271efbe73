/*
 * Builds the camera-facing band that joins the instances of a track group and submits it as one
 * draw. begin_group clears the group's counters, render gathers instances until the gathering
 * reports the group ready, and build_band then writes the vertices straight into the renderer's
 * reserved buffer. The band is computed first as rows of centres, half widths and left, middle and
 * right vertices; a second pass moves the edges sideways, because a side needs the neighbouring
 * centres. end_group submits what vertex_offset_ and vertex_count_ describe, so the three calls
 * must come in that order.
 */
#include <algorithm>
#include <cmath>
#include <cstring>

#include "effects/data/effect_data.h"
#include "effects/render/effect_renderer.h"
#include "effects/render/effect_sprite_builder.h"
#include "script/binding/vector_math.h"

namespace {

uint32_t lerp_colour(uint32_t a, uint32_t b, float t) {
    uint32_t out;
    effect_colour_lerp(&out, a, b, t);
    return out;
}
EffectVec3 normalise(const EffectVec3& v) {
    const float s = effect_vec3_dot(v, v);
    if (s <= 0.0f) return {0, 0, 0};  // no direction (a band seen along itself has no side)
    const float k = rsqrt_newton(s, 2);
    return effect_vec3_scale(v, k);
}

}  // namespace

void EffectTrackBuilder::begin_group(const EffectTrackParams&, int32_t, void*) {
    quads_ = 0;
    vertex_offset_ = -1;
    vertex_count_ = 0;
}

void EffectTrackBuilder::render(const EffectTrackParams& params, const EffectTrackInstance& in, void*) {
    if (gather_group_instance(records_, params_, params, in)) build_band();
}

void EffectTrackBuilder::build_band() {
    const int32_t n = params_.spline_division;
    // With no divisions the capacity sum below would divide by zero, and one record gives no
    // direction. vertex_count_ then stays 0 and end_group submits nothing.
    if (n < 1 || records_.size() < 2) return;
    // Each block is two quads: the band is cut after the index buffer's quads.
    const int64_t max_records = renderer_->quad_capacity() / (2 * int64_t{n}) + 1;
    // With room for 100 quads and n = 4, max_records is 100 / 8 + 1 = 13, which gives 12 * 4 = 48
    // blocks or 96 quads. Records past the limit are left out of the band.
    const int32_t N = static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(records_.size()), max_records));
    if (N < 2) return;
    const int32_t blocks = (N - 1) * n;
    int32_t offset = 0;
    // A block takes 192 bytes: 8 vertices of 24 bytes each (position 12, colour 4, texture
    // coordinates 8). A change to EffectVertex must change this number too.
    auto* out = reinterpret_cast<EffectVertex*>(renderer_->reserve(static_cast<uint32_t>(blocks) * 192u, &offset));
    if (vertex_offset_ == -1) vertex_offset_ = offset;
    if (!out) return;
    vertex_count_ = 8 * blocks;
    // The spline is only needed for points between records; with one division the records' own
    // positions serve as centres.
    if (n > 1) {
        centre_.clear();
        for (int32_t i = 0; i < N; ++i) {
            const float* t = records_[static_cast<size_t>(i)].transform[3];
            centre_.add({t[0], t[1], t[2]});
        }
        centre_.compute();
    }
    // Blocks lie between steps, so there is one step more: 3 records with n = 4 give 8 blocks and
    // 9 steps.
    const int32_t steps = blocks + 1;
    std::vector<EffectVec3> centres(static_cast<size_t>(steps));
    std::vector<float> left_x(static_cast<size_t>(steps)), right_x(static_cast<size_t>(steps));
    std::vector<EffectVertex> lefts(static_cast<size_t>(steps)), mids(static_cast<size_t>(steps)),
        rights(static_cast<size_t>(steps));
    int32_t k = 0;
    for (int32_t i = 0; i < N; ++i) {
        const EffectTrackInstance& r = records_[static_cast<size_t>(i)];
        // The length of the matrix's first row is the instance's x scale, which widens the band
        // without turning it.
        const float sx = std::sqrt(r.transform[0][0] * r.transform[0][0] + r.transform[0][1] * r.transform[0][1] +
                                   r.transform[0][2] * r.transform[0][2]);
        // The last record only closes the band, so it adds one step where the others add n; k
        // therefore ends at exactly `steps`.
        const int32_t sub = i == N - 1 ? 1 : n;
        for (int32_t j = 0; j < sub; ++j, ++k) {
            const float D = static_cast<float>(j + n * i) / static_cast<float>(blocks);
            EffectVec3 c = {r.transform[3][0], r.transform[3][1], r.transform[3][2]};
            if (n > 1) {
                const float f = static_cast<float>(i) + static_cast<float>(j) / static_cast<float>(n);
                const int32_t g = std::clamp(static_cast<int32_t>(std::floor(f)), 0, N - 1);
                c = centre_.at(g, f - static_cast<float>(g));
            }
            // The half is chosen by record, not by D. With 3 records and n = 4, record 1 opens the
            // back half at D = 0.5, where e is 1 and the size is size_middle; at D = 1 e is 0 and
            // the size is size_back.
            const bool front_half = i < N / 2;
            const float e = front_half ? 2.0f * D : 2.0f - 2.0f * D;
            const float size = front_half ? r.size_front + (r.size_middle - r.size_front) * e
                                          : r.size_back + (r.size_middle - r.size_back) * e;
            uint32_t colours[3];
            for (int s = 0; s < 3; ++s) colours[s] = lerp_colour(r.end_colours[s], r.middle_colours[s], e);
            const float v = r.uv[1] + D * r.uv[3];
            centres[static_cast<size_t>(k)] = c;
            // Both edges are later placed by subtracting offset times side, so the sign of
            // kLeftFactor decides which way the left edge goes.
            left_x[static_cast<size_t>(k)] = kLeftFactor * size * sx;
            right_x[static_cast<size_t>(k)] = 0.5f * size * sx;
            EffectVertex* vs[3] = {&lefts[static_cast<size_t>(k)], &mids[static_cast<size_t>(k)], &rights[static_cast<size_t>(k)]};
            const float us[3] = {r.uv[0], r.uv[0] + 0.5f * r.uv[2], r.uv[0] + r.uv[2]};
            for (int s = 0; s < 3; ++s) {
                *vs[s] = EffectVertex{c.x, c.y, c.z, {}, us[s], v};
                std::memcpy(vs[s]->colour, &colours[s], 4);
            }
        }
    }
    // The side of every step: across the band's direction, facing the camera.
    const EffectVec3 front = renderer_->camera_front();
    const EffectVec3 V = normalise({-front.x, -front.y, -front.z});
    // Reads centre a + 1, so a may be at most steps - 2.
    auto dir = [&](int32_t a) {
        const EffectVec3& p = centres[static_cast<size_t>(a)];
        const EffectVec3& q = centres[static_cast<size_t>(a + 1)];
        return normalise({q.x - p.x, q.y - p.y, q.z - p.z});
    };
    // Inner steps average the directions of the two segments they join, so neighbouring blocks
    // share an edge at a bend. The average need not have unit length, as the side is normalised
    // afterwards.
    for (int32_t s = 0; s < steps; ++s) {
        EffectVec3 d;
        if (s == 0) {
            d = dir(0);
        } else if (s == steps - 1) {
            d = dir(s - 1);
        } else {
            const EffectVec3 a = dir(s), b = dir(s - 1);
            d = {0.5f * (a.x + b.x), 0.5f * (a.y + b.y), 0.5f * (a.z + b.z)};
        }
        // Where the band runs straight along the view the cross product is zero, and both edges
        // fall onto the centre.
        const EffectVec3 side = normalise(effect_vec3_cross(d, V));
        const EffectVec3& c = centres[static_cast<size_t>(s)];
        EffectVertex& l = lefts[static_cast<size_t>(s)];
        EffectVertex& r = rights[static_cast<size_t>(s)];
        const float lx = left_x[static_cast<size_t>(s)], rx = right_x[static_cast<size_t>(s)];
        l.x = c.x - lx * side.x, l.y = c.y - lx * side.y, l.z = c.z - lx * side.z;
        r.x = c.x - rx * side.x, r.y = c.y - rx * side.y, r.z = c.z - rx * side.z;
    }
    // Block b: left b, centre b, left b + 1, centre b + 1, centre b, right b, centre b + 1, right b + 1.
    for (int32_t b = 0; b < blocks; ++b) {
        const size_t p = static_cast<size_t>(b), q = p + 1;
        const EffectVertex block[8] = {lefts[p], mids[p], lefts[q], mids[q], mids[p], rights[p], mids[q], rights[q]};
        std::memcpy(out + 8 * b, block, sizeof block);
        quads_ += 2;
    }
}

void EffectTrackBuilder::end_group(const EffectTrackParams& params, int32_t, void*) {
    if (vertex_count_ <= 0) return;
    EffectDrawRecord record = effect_draw_record(params, vertex_offset_, vertex_count_);
    record.texture = effect_draw_texture(params);
    renderer_->submit(record, renderer_->camera(), renderer_->projection());
}
