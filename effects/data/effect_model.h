#pragma once
// Points taken from a model's triangles for the model generation location. A model offers
// frames; each frame has 60-byte vertices (position, then three direction vectors A, B, C, each
// three floats, then bytes the sampling does not read) and faces of three vertex indices.
#include <cstdint>

#include "effects/data/effect_types.h"

struct EffectModelVertex {
    EffectVec3 position, a, b, c;
    unsigned char rest[12];
};
static_assert(sizeof(EffectModelVertex) == 60);

struct EffectModelFrame {
    const EffectModelVertex* vertices;
    int32_t vertex_count;
    const int32_t* faces;  // three indices per face
    int32_t face_count;
};

struct EffectModelSample {
    EffectVec3 position, a, b, c;
};

struct EffectModel {
    const EffectModelFrame* frames;
    int32_t frame_count;

    // A random point of a random face (weights 1 - u - w, u, w). The frame is the selector modulo
    // the frame count; coordinate mode 0 negates every z. False, the sample untouched, when the
    // model has no frame, the frame no face, or the face names a vertex the frame lacks.
    bool sample_face_point(EffectModelSample* out, EffectRandomSource& random, int32_t frame_selector,
                           int32_t coordinate_mode, float scale) const;
    // The centre of a random face.
    bool sample_face_center(EffectModelSample* out, EffectRandomSource& random, int32_t frame_selector,
                            int32_t coordinate_mode, float scale) const;
    // The centre of the face `face_selector` modulo (face count - 1); a frame of one face takes face 0.
    bool face_center_at(EffectModelSample* out, int32_t face_selector, int32_t frame_selector,
                        int32_t coordinate_mode, float scale) const;
};
