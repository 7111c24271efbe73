#pragma once
// Parametric blend selectors: a query seen from a moving, facing object is turned into up to
// three weighted candidates, bracketed along one key axis (one-dimensional) or located in the
// triangle of candidate keys around it in a plane of two key axes (two-dimensional).
#include <cstddef>
#include <cstdint>

#include "anim/candidate_node.h"

struct alignas(16) BlendCandidate {
    int32_t id;
    uint8_t pad[12];
    float rotation[4];
    float offset[4];
    float key[4];
};
static_assert(sizeof(BlendCandidate) == 64 && offsetof(BlendCandidate, rotation) == 16 &&
              offsetof(BlendCandidate, key) == 48);

struct alignas(16) BlendCandidateList {
    static constexpr int32_t kCapacity = 64;
    int32_t count = 0;
    int32_t capacity = kCapacity;
    uint8_t reserved[8] = {};
    BlendCandidate items[kCapacity];

    // False (nothing stored) when full.
    bool push(int32_t id, const float rotation[4], const float offset[4]);
    // The list becomes the source's items (id, rotation, offset; keys zeroed), at most 64.
    void assign(const PointList48& source);
};

struct BlendPick {
    int32_t id[3];
    float weight[3];
    void clear() {
        id[0] = id[1] = id[2] = -1;
        weight[0] = weight[1] = weight[2] = 0.0f;
    }
};
static_assert(sizeof(BlendPick) == 24);

inline constexpr const char* kAxisNames[3] = {"x", "y", "z"};
inline constexpr const char* kHullModeNames[3] = {"nearest_on_hull", "matching_y", "matching_x"};
inline constexpr float kBarycentricEpsilon = 1e-12f;
inline constexpr float kBarycentricFallback = 0.0f;

// What an evaluation fills: the query, the offset left after the displacement, the facing, the
// displacement (the one-dimensional selector keeps only its turned x and z), the key heading and
// the two candidate lists.
struct alignas(16) BlendCandidateSet {
    float query[4];
    float remaining[2];
    float facing[2];  // sine, cosine
    float displacement[4];
    float heading;
    uint8_t pad[12];
    BlendCandidateList lists[2];
};

// f = the first used sample, each further used sample moving it by its weight; c f.
void blend_displacement(const BlendDisplacementSamples& d, float c, float out[4]);

// The axis of a description entry (A-Z folded); `current` when the name is none of kAxisNames.
int32_t blend_axis_from_name(const char* name, int32_t current);
// The mode of a hull-mode name; `current` for a null or unknown name.
int32_t blend_hull_mode_from_name(const char* name, int32_t current);
// The script name of a mode, or null outside 0-2.
const char* blend_hull_mode_name(int32_t mode);

// key_k = c offset_k + rotate(rotation_k, s) for every candidate.
void blend_compute_keys(BlendCandidateList& list, float c, const float s[3]);
// Turns the keys so that their mean points along +z and sorts them by the axis component;
// returns the mean's heading (0 for a zero mean). `phi` receives the turn in radians.
float blend_prepare_keys_1d(BlendCandidateList& list, int32_t axis, float* phi);

// The query in the facing frame: the one-dimensional selector turns d = Q - remaining by -theta
// (theta = atan2(sx, cx)) and then by phi; the two-dimensional one by +theta.
void blend_query_1d(const float q[3], const float remaining[2], float sx, float cx, float phi, float out[4]);
void blend_query_2d(const float q[3], const float remaining[2], float sx, float cx, float out[4]);

// The evaluations: the displacement F (already blended and scaled), the position P (x, z), the
// facing (sx, cx) and the query Q fill the set's header; list a's keys come from its offsets
// (scaled by c) and rotations (turning s); then the pick.
void blend_evaluate_1d(int32_t axis, BlendPick& pick, const float p[2], float sx, float cx, const float q[3],
                       int32_t a, BlendCandidateSet& set, const float f[4], float c, const float s[3]);
void blend_evaluate_2d(int32_t axis1, int32_t axis2, int32_t hull_mode, BlendPick& pick, const float p[2], float sx,
                       float cx, const float q[3], int32_t a, BlendCandidateSet& set, const float f[4], float c,
                       const float s[3]);

// Brackets values[axis] between neighbouring keys (keys sorted ascending); the empty pick for an
// empty list.
void blend_pick_1d(const BlendCandidateList& list, int32_t axis, const float values[4], BlendPick& out);
// The candidate triangle around (values[axis1], values[axis2]), or around its hull projection.
void blend_pick_2d(const BlendCandidateList& list, int32_t axis1, int32_t axis2, const float values[4],
                   int32_t hull_mode, BlendPick& out);
