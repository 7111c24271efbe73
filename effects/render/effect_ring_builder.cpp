/*
 * Builds rings and arcs as bands of quads around the local z axis and submits a batch as one draw.
 * begin stores the announced ring count, render generates, places and copies one ring at a time,
 * and end submits what was written. That count decides where the placement goes: with several
 * rings it is applied to the vertices, while a single ring keeps local vertices and has its matrix
 * combined with the camera in end. ring_transform derives the placement from the billboard mode.
 */
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

#include "effects/data/effect_data.h"
#include "effects/render/effect_renderer.h"
#include "effects/render/effect_sprite_builder.h"
#include "render/culling_world.h"

namespace {

// Sets the direction of the roll: an X axis that points upward gives a negative s_roll.
constexpr float kRollConstant = -1.0f;
// When the horizontal part of the unit Z axis is no longer than this, no roll is derived, since
// dividing by it would give huge values.
constexpr float kRollEpsilon = 1e-6f;

// The ring's 4x3 transform by billboard mode; false for an unknown mode.
bool ring_transform(const EffectRingParams& params, const EffectRingInstance& in, EffectRenderer* renderer,
                    EffectMat43* out) {
    const EffectVec3 X = effect_vec3(in.transform[0]), Y = effect_vec3(in.transform[1]),
                     Z = effect_vec3(in.transform[2]);
    const EffectVec3 P = effect_vec3(in.transform[3]);
    const int32_t mode = params.billboard;
    const EffectVec3 cam = renderer->camera_position();
    const float target[3] = {cam.x, cam.y, cam.z};
    // Mode 2 keeps the given axes with their scale included. The copies rely on Transform43 having
    // the same row layout as the instance's 4x3 transform.
    if (mode == 2) {
        Transform43 t;
        std::memcpy(&t, in.transform, sizeof t);
        if (params.view_offset != 0.0f)
            Transform43::approach_point(t, target, params.view_offset, params.view_flag_a != 0, params.view_flag_b != 0);
        std::memcpy(out->m, &t, sizeof t);
        return true;
    }
    if (mode != 0 && mode != 1 && mode != 3) return false;
    const float sx = effect_vec3_length(X), sy = effect_vec3_length(Y), sz = effect_vec3_length(Z);
    // An axis of length zero is left as it is, which avoids a division by zero.
    const EffectVec3 Xn = sx > 0 ? effect_vec3_scale(X, 1 / sx) : X, Yn = sy > 0 ? effect_vec3_scale(Y, 1 / sy) : Y,
                     Zn = sz > 0 ? effect_vec3_scale(Z, 1 / sz) : Z;
    const EffectVec3 front = renderer->camera_front();
    const EffectVec3 V = effect_vec3_fast_normalise(effect_vec3_neg({front.x, front.y, front.z}));
    EffectVec3 R, U, F = V;
    if (mode == 0 || mode == 3) {
        // This is the cross product of the world's up axis (0, 1, 0) and V. For V = (0, 0, 1) it
        // gives R0 = (1, 0, 0) and U0 = (0, 1, 0), so mode 0 ends with R = (-1, 0, 0).
        const EffectVec3 R0 = effect_vec3_fast_normalise({V.z, 0, -V.x});
        const EffectVec3 U0 = effect_vec3_fast_normalise(effect_vec3_cross(V, R0));
        if (mode == 0) {
            R = effect_vec3_neg(R0);
            U = U0;
        } else {
            float s_roll = 0.0f, c_roll = 1.0f;
            // For a unit Z axis this is the length of its horizontal part. With Z = (0, 0, 1) and
            // an X axis tilted up by 30 degrees, s = 1, s_roll = -0.5 and c_roll is about 0.866.
            const float s = std::sqrt(std::max(0.0f, 1.0f - Zn.y * Zn.y));
            if (s > kRollEpsilon) {
                s_roll = kRollConstant * Xn.y / s;
                c_roll = std::sqrt(std::max(0.0f, 1.0f - s_roll * s_roll));
                // The square root loses the sign of the cosine; a Y axis pointing downward means
                // the roll is past a quarter turn.
                if (Yn.y < 0.0f) c_roll = -c_roll;
            }
            R = effect_vec3_neg(effect_vec3_add(effect_vec3_scale(R0, c_roll), effect_vec3_scale(U0, s_roll)));
            U = effect_vec3_sub(effect_vec3_scale(U0, c_roll), effect_vec3_scale(R0, s_roll));
        }
    } else {
        // Mode 1 keeps the instance's own Y axis and only turns around it, so F is as close to V
        // as that axis allows.
        U = Yn;
        const EffectVec3 R0 = effect_vec3_fast_normalise(effect_vec3_cross(Yn, V));
        F = effect_vec3_fast_normalise(effect_vec3_cross(R0, Yn));
        R = effect_vec3_neg(R0);
    }
    Transform43 t;
    effect_vec3_store(t.basis[0], R), effect_vec3_store(t.basis[1], U), effect_vec3_store(t.basis[2], F),
        effect_vec3_store(t.translation, P);
    // The basis holds unit axes at this point, so the scales are passed separately.
    if (params.view_offset != 0.0f) {
        const float sv[3] = {sx, sy, sz};
        Transform43::approach_point_scaled(t, target, sv, params.view_offset, params.view_flag_a != 0,
                                           params.view_flag_b != 0);
    }
    EffectMat43 basis, scaling{};
    std::memcpy(basis.m, &t, sizeof t);
    scaling.m[0][0] = sx, scaling.m[1][1] = sy, scaling.m[2][2] = sz;
    // Points are multiplied as rows, so the scale acts first, along the ring's own axes, and the
    // translation stays unscaled.
    effect_mat43_mul(out, scaling, basis);
    return true;
}

}  // namespace

EffectRingBuilder::EffectRingBuilder(EffectRenderer* renderer) : renderer_(renderer) {}

int32_t EffectRingBuilder::begin(const EffectRingParams&, int32_t count, void*) {
    quads_ = 0;
    ring_count_ = count;
    rings_written_ = 0;
    vertex_offset_ = -1;
    return 0;
}

void EffectRingBuilder::render(const EffectRingParams& params, const EffectRingInstance& in, void*) {
    const int32_t n = params.segments;
    if (n < 1) return;  // no segment: nothing to draw
    // A ring whose quads would pass the index buffer's capacity is dropped.
    if (static_cast<int64_t>(quads_) + 2 * static_cast<int64_t>(n) > renderer_->quad_capacity()) return;
    // Two quads of four vertices per segment. The capacity test comes first: with room for 100
    // quads and 16 segments, three rings take 96 and a fourth is dropped.
    std::vector<EffectVertex> v(static_cast<size_t>(8 * n));
    const float angle = in.view_angle * kAngleUnit;
    const float step = angle / static_cast<float>(n);
    float s0, c0, sd, cd;
    effect_sincos(0.0f, &s0, &c0);
    effect_sincos(step, &sd, &cd);
    // A ratio of 0 puts the centre line on edge 2 and a ratio of 1 on edge 1; radii 4 and 2 with a
    // ratio of 0.25 give 2.5.
    const float centre_r = in.edge2.x + (in.edge1.x - in.edge2.x) * in.centre_ratio;
    const float centre_h = in.edge2.y + (in.edge1.y - in.edge2.y) * in.centre_ratio;
    const float u = in.uv[0], vv = in.uv[1], w = in.uv[2], h = in.uv[3];
    auto put = [](EffectVertex& out, float r, float height, float c, float s, uint32_t colour, float tu, float tv) {
        out.x = r * c, out.y = r * s, out.z = height;
        std::memcpy(out.colour, &colour, 4);
        out.u = tu, out.v = tv;
    };
    for (int32_t i = 0; i < n; ++i) {
        // Turns the previous direction by one step with the angle sum formulas. For 360 degrees in
        // 4 segments the step is 90 degrees, so (1, 0) becomes (0, 1).
        const float c1 = c0 * cd - s0 * sd, s1 = c0 * sd + s0 * cd;
        const float u0 = u + static_cast<float>(i) * w / static_cast<float>(n), u1 = u0 + w / static_cast<float>(n);
        EffectVertex* q = &v[static_cast<size_t>(8 * i)];
        put(q[0], in.edge1.x, in.edge1.y, c0, s0, in.edge1_colour, u0, vv);
        // The centre line takes the middle of the texture height whatever centre_ratio is.
        put(q[1], centre_r, centre_h, c0, s0, in.centre_colour, u0, vv + h / 2);
        put(q[2], in.edge1.x, in.edge1.y, c1, s1, in.edge1_colour, u1, vv);
        put(q[3], centre_r, centre_h, c1, s1, in.centre_colour, u1, vv + h / 2);
        q[4] = q[1];
        put(q[5], in.edge2.x, in.edge2.y, c0, s0, in.edge2_colour, u0, vv + h);
        q[6] = q[3];
        put(q[7], in.edge2.x, in.edge2.y, c1, s1, in.edge2_colour, u1, vv + h);
        // The end direction is reused as the next start, so adjoining segments share identical
        // edge positions.
        c0 = c1, s0 = s1;
    }
    EffectMat43 m;
    if (ring_transform(params, in, renderer_, &m)) {
        // One draw has one matrix, so several rings must be brought into a common space here.
        if (ring_count_ > 1) {
            for (EffectVertex& p : v) {
                const float x = p.x, y = p.y, z = p.z;
                p.x = x * m.m[0][0] + y * m.m[1][0] + z * m.m[2][0] + m.m[3][0];
                p.y = x * m.m[0][1] + y * m.m[1][1] + z * m.m[2][1] + m.m[3][1];
                p.z = x * m.m[0][2] + y * m.m[1][2] + z * m.m[2][2] + m.m[3][2];
            }
        } else {
            for (int r = 0; r < 4; ++r) {
                for (int k = 0; k < 3; ++k) local_matrix_.m[r][k] = m.m[r][k];
                // The fourth column 0, 0, 0, 1 completes the affine matrix for points multiplied
                // as rows.
                local_matrix_.m[r][3] = r == 3 ? 1.0f : 0.0f;
            }
        }
    }
    int32_t offset = 0;
    uint8_t* at = renderer_->reserve(static_cast<uint32_t>(v.size() * sizeof(EffectVertex)), &offset);
    if (vertex_offset_ == -1) vertex_offset_ = offset;
    // A ring without space leaves quads_ and rings_written_ alone, so end does not count its
    // vertices.
    if (!at) return;
    std::memcpy(at, v.data(), v.size() * sizeof(EffectVertex));
    quads_ += 2 * n;
    ++rings_written_;
}

// The vertex count is recomputed from params.segments, which must therefore match the value render
// used: 3 written rings of 16 segments give 8 * 16 * 3 = 384 vertices.
void EffectRingBuilder::end(const EffectRingParams& params, void*) {
    if (quads_ == 0) return;
    EffectMat44 camera = renderer_->camera();
    if (ring_count_ == 1) effect_mat44_mul(&camera, local_matrix_, renderer_->camera());
    // Only the rings written are counted (the dropped ones have no vertices).
    EffectDrawRecord record = effect_draw_record(
        params, vertex_offset_, static_cast<int32_t>(std::min<int64_t>(8LL * params.segments * rings_written_, INT32_MAX)));
    record.texture = effect_draw_texture(params);
    if (record.vertex_count > 0) renderer_->submit(record, camera, renderer_->projection());
}
