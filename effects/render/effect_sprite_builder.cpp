/*
 * Turns sprite instances into oriented quads and submits a batch as one draw; it also supplies the
 * draw record and texture lookup that the ring builder uses. begin resets the batch, render builds
 * a quad at once or queues the instance when sorting is on, and end sorts the queue, builds its
 * quads and submits. All vertices are written by build_quad, where quads_ enforces the capacity
 * and vertex_count_ tracks what was really stored.
 */
#include "effects/render/effect_sprite_builder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "effects/data/effect_data.h"
#include "effects/render/effect_renderer.h"
#include "render/culling_world.h"

namespace {

// Roll of mode 3: the constant shared with the ring builder and the flip constant.
constexpr float kRollConstant = -1.0f;
constexpr float kRollEpsilon = 1e-6f;
// Keeps the cosine of the roll at a magnitude of at least sqrt(1e-6) = 0.001, so it does not reach
// zero.
constexpr float kRollFloor = 1e-6f;
// From this vertical share of the view direction on, mode 3 takes its right axis from the world's
// x axis instead of the up axis.
constexpr float kUpThreshold = 0.999f;

}  // namespace

// Callers set the texture afterwards, since ribbons choose theirs differently from sprites and
// rings.
EffectDrawRecord effect_draw_record(const EffectDrawParams& params, int32_t vertex_offset, int32_t vertex_count) {
    EffectDrawRecord record{};
    record.depth_test = params.depth_test;
    record.depth_write = params.depth_write;
    record.distortion = params.distortion;
    record.distortion_intensity = params.distortion_intensity;
    record.vertex_offset = vertex_offset;
    record.vertex_count = vertex_count;
    record.cull = 2;
    record.blend = params.blend;
    record.filter = params.filter;
    record.wrap = params.wrap;
    record.material_name = EffectRenderer::kDefaultMaterialName;
    return record;
}

const EffectTextureData* effect_draw_texture(const EffectDrawParams& params) {
    const EffectData* source = params.texture_source;
    if (!source) return nullptr;
    // The index is checked against the list it is fetched from (a file before version 9 has no
    // distortion list: its distortion draws fetch from the colour textures).
    const bool distortion = params.distortion != 0;
    const int32_t count = distortion && source->get_version() >= 9 ? source->get_distortion_texture_count()
                                                                   : source->get_texture_count();
    const int32_t i = params.texture_index;
    // The default index of -1 ends here too, so params without a texture yield null.
    if (i < 0 || i >= count) return nullptr;
    return static_cast<const EffectTextureResource*>(distortion ? source->get_distortion_texture(i) : source->get_texture(i));
}

// The transform is zero as well, so the axes must be filled in before a billboard mode can give
// the quad any size.
EffectSpriteInstance EffectSpriteInstance::empty() {
    EffectSpriteInstance i{};
    i.uv[0] = i.uv[1] = 0.0f;
    i.uv[2] = i.uv[3] = 1.0f;
    return i;
}

int32_t EffectSpriteBuilder::begin(const EffectSpriteParams&, int32_t, void*) {
    quads_ = 0;
    vertex_offset_ = -1;
    vertex_count_ = 0;
    sorted_.clear();
    return 0;
}

// While sorting, quads_ does not grow here, so instances beyond the capacity are still queued. The
// cut happens in build_quad after the sort, which makes it depend on depth and not on arrival
// order.
void EffectSpriteBuilder::render(const EffectSpriteParams& params, const EffectSpriteInstance& instance, void*) {
    if (quads_ >= renderer_->quad_capacity()) return;
    if (params.sort_mode == 0)
        build_quad(params, instance);
    else
        sorted_.push_back({0.0f, instance});
}

void EffectSpriteBuilder::build_quad(const EffectSpriteParams& params, const EffectSpriteInstance& in) {
    if (quads_ >= renderer_->quad_capacity()) return;
    float cx[4], cy[4];
    for (int c = 0; c < 4; ++c) cx[c] = in.corner_positions[c].x, cy[c] = in.corner_positions[c].y;
    const EffectVec3 X = effect_vec3(in.transform[0]), Y = effect_vec3(in.transform[1]),
                     Z = effect_vec3(in.transform[2]);
    EffectVec3 P = effect_vec3(in.transform[3]);
    // F does not reach the vertices, because corners have no local z; it is kept to complete the
    // basis for the view offset.
    EffectVec3 R = {1, 0, 0}, U = {0, 1, 0}, F = {0, 0, 1};
    bool transform = true;
    const int32_t mode = params.billboard;
    float sx = 1, sy = 1, sz = 1;
    if (mode == 0 || mode == 1 || mode == 3) {
        sx = effect_vec3_length(X), sy = effect_vec3_length(Y), sz = effect_vec3_length(Z);
        const EffectVec3 Xn = sx > 0 ? effect_vec3_scale(X, 1 / sx) : X, Yn = sy > 0 ? effect_vec3_scale(Y, 1 / sy) : Y,
                         Zn = sz > 0 ? effect_vec3_scale(Z, 1 / sz) : Z;
        // The axes chosen below have unit length in these modes, so the instance's scale goes into
        // the corners. Mode 2 uses the unnormalised axes and leaves the corners alone.
        for (int c = 0; c < 4; ++c) cx[c] *= sx, cy[c] *= sy;
        const EffectVec3 front = renderer_->camera_front();
        const EffectVec3 V = effect_vec3_fast_normalise(effect_vec3_neg({front.x, front.y, front.z}));
        if (mode == 0) {
            const EffectVec3 R0 = effect_vec3_fast_normalise({V.z, 0, -V.x});
            U = effect_vec3_fast_normalise(effect_vec3_cross(V, R0));
            R = effect_vec3_neg(R0);
            F = V;
        } else if (mode == 3) {
            // The cross product of the up axis and V shrinks to nothing when V is vertical. The
            // other branch crosses (1, 0, 0) with V: for V = (0, 1, 0) it gives R0 = (0, 0, 1).
            const EffectVec3 R0 = std::fabs(V.y) >= kUpThreshold ? effect_vec3_fast_normalise({0, -V.z, V.y})
                                                                 : effect_vec3_fast_normalise({V.z, 0, -V.x});
            const EffectVec3 U0 = effect_vec3_fast_normalise(effect_vec3_cross(V, R0));
            float s_roll = 0.0f, c_roll = 1.0f;
            const float s = std::sqrt(std::max(0.0f, 1.0f - Zn.y * Zn.y));
            if (s > kRollEpsilon) {
                // With the horizontal length s = 1 and Xn.y = 0.6, s_roll is -0.6 and c_roll is
                // 0.8, or -0.8 when the Y axis points downward.
                s_roll = kRollConstant * Xn.y / s;
                c_roll = std::sqrt(std::max(1.0f - s_roll * s_roll, kRollFloor));
                if (Yn.y < 0.0f) c_roll = -c_roll;
            }
            R = effect_vec3_neg(effect_vec3_add(effect_vec3_scale(R0, c_roll), effect_vec3_scale(U0, s_roll)));
            U = effect_vec3_sub(effect_vec3_scale(U0, c_roll), effect_vec3_scale(R0, s_roll));
            F = V;
        } else {
            // Mode 1 holds the sprite's Y axis fixed and turns the quad around it toward the view
            // direction.
            U = Yn;
            const EffectVec3 R0 = effect_vec3_fast_normalise(effect_vec3_cross(Yn, V));
            F = effect_vec3_fast_normalise(effect_vec3_cross(R0, Yn));
            R = effect_vec3_neg(R0);
        }
        if (params.view_offset != 0.0f) {
            Transform43 t;
            effect_vec3_store(t.basis[0], R), effect_vec3_store(t.basis[1], U), effect_vec3_store(t.basis[2], F),
                effect_vec3_store(t.translation, P);
            const EffectVec3 cam = renderer_->camera_position();
            const float target[3] = {cam.x, cam.y, cam.z};
            const float sv[3] = {sx, sy, sz};
            Transform43::approach_point_scaled(t, target, sv, params.view_offset, params.view_flag_a != 0,
                                               params.view_flag_b != 0);
            // All axes are read back along with the position, so that whatever the call changed in
            // t reaches the vertices.
            R = effect_vec3(t.basis[0]), U = effect_vec3(t.basis[1]), F = effect_vec3(t.basis[2]),
            P = effect_vec3(t.translation);
        }
    } else if (mode == 2) {
        R = X, U = Y, F = Z;
        if (params.view_offset != 0.0f) {
            Transform43 t;
            std::memcpy(&t, in.transform, sizeof t);
            const EffectVec3 cam = renderer_->camera_position();
            const float target[3] = {cam.x, cam.y, cam.z};
            Transform43::approach_point(t, target, params.view_offset, params.view_flag_a != 0, params.view_flag_b != 0);
            R = effect_vec3(t.basis[0]), U = effect_vec3(t.basis[1]), F = effect_vec3(t.basis[2]),
            P = effect_vec3(t.translation);
        }
    } else {
        // For other modes the corners are written untransformed at z = 0, and the instance's
        // transform is ignored.
        transform = false;
    }
    (void)F;
    // The vertices are computed before the reservation so the atomic add is the last step before
    // the copy into the shared region. The four corners lie in the lanes of X, Y and Z; the 96
    // bytes are then six four-lane rows held in registers, so that no stores wait in front of the
    // atomic add.
    const float u = in.uv[0], v = in.uv[1], w = in.uv[2], h = in.uv[3];
    EffectFloat4 X4, Y4, Z4;
    const EffectFloat4 CX = {cx[0], cx[1], cx[2], cx[3]}, CY = {cy[0], cy[1], cy[2], cy[3]};
    if (transform) {
        // Computes one coordinate for all four corners at once: lane c holds corner c, as R * cx +
        // U * cy + P.
        X4 = R.x * CX + U.x * CY + P.x;
        Y4 = R.y * CX + U.y * CY + P.y;
        Z4 = R.z * CX + U.z * CY + P.z;
    } else {
        X4 = CX, Y4 = CY, Z4 = EffectFloat4{0.0f, 0.0f, 0.0f, 0.0f};
    }
    float k[4];
    // The colours travel as raw bits in float lanes, so they may be moved but must not take part
    // in arithmetic.
    std::memcpy(k, in.corner_colours, sizeof k);
    // The first two corners get the far end of the v range: a uv of 0, 0, 1, 1 gives (0, 1), (1,
    // 1), (0, 0) and (1, 0).
    const float u0 = u, u1 = u + w, v0 = v + h, v1 = v;
    // Corners in order: (u, v + h), (u + w, v + h), (u, v), (u + w, v).
    const EffectFloat4 rows[6] = {
        {X4[0], Y4[0], Z4[0], k[0]}, {u0, v0, X4[1], Y4[1]}, {Z4[1], k[1], u1, v0},
        {X4[2], Y4[2], Z4[2], k[2]}, {u0, v1, X4[3], Y4[3]}, {Z4[3], k[3], u1, v1},
    };
    // A vertex is x, y, z, colour, u, v in 24 bytes, so two vertices fill three rows and the
    // middle row holds the end of one and the start of the next. Changing EffectVertex means
    // repacking the rows.
    static_assert(sizeof rows == 4 * sizeof(EffectVertex));
    // Counts the attempt, so quads_ also includes quads whose reservation fails; the draw is sized
    // by vertex_count_ instead.
    ++quads_;
    int32_t offset = 0;
    uint8_t* at = renderer_->reserve(sizeof rows, &offset);
    if (vertex_offset_ == -1) vertex_offset_ = offset;
    if (!at) return;  // the region is full: the quad has no place
    vertex_count_ += 4;
    std::memcpy(at, rows, sizeof rows);
}

void EffectSpriteBuilder::end(const EffectSpriteParams& params, void* user_data) {
    if (params.sort_mode != 0 && !sorted_.empty()) {
        EffectVec3 f = renderer_->camera_front();
        // The flip affects only the sort keys; the quads and the camera matrix keep their own
        // directions.
        if (params.handedness == 0) f.z = -f.z;
        // The key is the position's distance along f. The camera position is not subtracted, as
        // that would shift every key by the same amount and leave the order unchanged.
        for (SortRecord& r : sorted_)
            r.key = r.instance.transform[3][0] * f.x + r.instance.transform[3][1] * f.y + r.instance.transform[3][2] * f.z;
        // With f = (0, 0, 1) and sprites at z = 5 and z = 2, mode 1 emits 2 then 5 and other
        // sorting modes emit 5 then 2. The stable sort keeps arrival order for equal keys.
        if (params.sort_mode == 1)
            std::stable_sort(sorted_.begin(), sorted_.end(), [](const SortRecord& a, const SortRecord& b) { return a.key < b.key; });
        else
            std::stable_sort(sorted_.begin(), sorted_.end(), [](const SortRecord& a, const SortRecord& b) { return a.key > b.key; });
        // The first 4,000 in sort order are kept.
        for (const SortRecord& r : sorted_) build_quad(params, r.instance);
        sorted_.clear();
    }
    // Covers an empty batch as well as one where no reservation succeeded.
    if (vertex_count_ == 0) return;
    EffectDrawRecord record = effect_draw_record(params, vertex_offset_, vertex_count_);
    record.texture = effect_draw_texture(params);
    // user_data, when given, must point to a const char* that holds the material name, not to the
    // characters themselves.
    if (user_data) record.material_name = *static_cast<const char* const*>(user_data);
    renderer_->submit(record, renderer_->camera(), renderer_->projection());
}
