/*
 * Picks points on a model's triangles by blending the three vertices of one face. Each public
 * method first resolves the frame, then chooses a face at random or by selector, checks its vertex
 * indices, and lets one shared step write the position and the three direction vectors. The output
 * is written only after all checks have passed, so a false result leaves it untouched.
 */
#include "effects/data/effect_model.h"

#include <algorithm>

namespace {

int32_t wrap_index(int32_t selector, int32_t count) {
    // The remainder takes the sign of the selector, so -1 with 4 entries gives -1 and is moved up
    // to 3. The count must not be 0.
    const int32_t m = selector % count;
    return m < 0 ? m + count : m;
}

EffectVec3 weighted(const EffectVec3& p, const EffectVec3& q, const EffectVec3& r, float wp, float wq, float wr) {
    return {p.x * wp + q.x * wq + r.x * wr, p.y * wp + q.y * wq + r.y * wr, p.z * wp + q.z * wq + r.z * wr};
}

// The frame of the selector, or null when the model cannot be sampled.
const EffectModelFrame* frame_of(const EffectModel& model, int32_t selector) {
    // This test comes before the wrap, which divides by the frame count.
    if (!model.frames || model.frame_count <= 0) return nullptr;
    const EffectModelFrame* frame = &model.frames[wrap_index(selector, model.frame_count)];
    if (frame->face_count <= 0 || !frame->faces || !frame->vertices) return nullptr;
    return frame;
}

// The three vertices of a face, or false when an index lies outside the frame.
bool face_vertices(const EffectModelFrame& frame, int32_t face, const EffectModelVertex* v[3]) {
    for (int k = 0; k < 3; ++k) {
        const int32_t i = frame.faces[face * 3 + k];
        // On false, v may be partly filled, so callers return before using it.
        if (i < 0 || i >= frame.vertex_count) return false;
        v[k] = &frame.vertices[i];
    }
    return true;
}

int32_t random_face(const EffectModelFrame& frame, EffectRandomSource& random) {
    const float r = random.next();
    const int32_t face = static_cast<int32_t>(r * static_cast<float>(frame.face_count - 1));
    // The clamp needs at least one face, which frame_of has already made sure of.
    return std::clamp(face, 0, frame.face_count - 1);
}

void finish(EffectModelSample* out, const EffectModelVertex* v[3], float w0, float w1, float w2, int32_t mode,
            float scale) {
    EffectVec3 p = weighted(v[0]->position, v[1]->position, v[2]->position, w0, w1, w2);
    // Only the position is scaled; the direction vectors are blended as they are and not
    // normalised again.
    out->position = {p.x * scale, p.y * scale, p.z * scale};
    out->a = weighted(v[0]->a, v[1]->a, v[2]->a, w0, w1, w2);
    out->b = weighted(v[0]->b, v[1]->b, v[2]->b, w0, w1, w2);
    out->c = weighted(v[0]->c, v[1]->c, v[2]->c, w0, w1, w2);
    if (mode == 0) {
        out->position.z = -out->position.z;
        out->a.z = -out->a.z;
        out->b.z = -out->b.z;
        out->c.z = -out->c.z;
    }
}

bool center_of(const EffectModelFrame& frame, int32_t face, EffectModelSample* out, int32_t mode, float scale) {
    const EffectModelVertex* v[3];
    if (!face_vertices(frame, face, v)) return false;
    const float third = 1.0f / 3.0f;
    finish(out, v, third, third, third, mode, scale);
    return true;
}

}  // namespace

bool EffectModel::sample_face_point(EffectModelSample* out, EffectRandomSource& random, int32_t frame_selector,
                                    int32_t coordinate_mode, float scale) const {
    const EffectModelFrame* frame = frame_of(*this, frame_selector);
    if (!frame) return false;
    const int32_t face = random_face(*frame, random);
    float u = random.next();
    float w = random.next();
    // Folds the unit square onto the triangle. With u 0.8 and w 0.6 the first weight would be
    // -0.4, outside the face; folded to 0.2 and 0.4, the weights are 0.4, 0.2 and 0.4.
    if (u + w > 1.0f) {
        u = 1.0f - u;
        w = 1.0f - w;
    }
    const EffectModelVertex* v[3];
    // The three random draws are already spent when this fails, so the source has moved on even
    // for a false result.
    if (!face_vertices(*frame, face, v)) return false;
    finish(out, v, 1.0f - u - w, u, w, coordinate_mode, scale);
    return true;
}

bool EffectModel::sample_face_center(EffectModelSample* out, EffectRandomSource& random, int32_t frame_selector,
                                     int32_t coordinate_mode, float scale) const {
    const EffectModelFrame* frame = frame_of(*this, frame_selector);
    if (!frame) return false;
    return center_of(*frame, random_face(*frame, random), out, coordinate_mode, scale);
}

bool EffectModel::face_center_at(EffectModelSample* out, int32_t face_selector, int32_t frame_selector,
                                 int32_t coordinate_mode, float scale) const {
    const EffectModelFrame* frame = frame_of(*this, frame_selector);
    if (!frame) return false;
    // A single face would make the divisor 0, so it is handled apart. With 5 faces, selector 6
    // gives face 2.
    const int32_t face = frame->face_count > 1 ? wrap_index(face_selector, frame->face_count - 1) : 0;
    return center_of(*frame, face, out, coordinate_mode, scale);
}
