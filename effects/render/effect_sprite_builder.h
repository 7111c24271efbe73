#pragma once
// The sprite builder: one textured quad per sprite instance, oriented by one of four billboard
// modes, optionally pulled toward the camera and optionally emitted in depth order; one draw per
// batch.
#include <cstdint>
#include <vector>

#include "effects/runtime/effect_manager.h"

class EffectData;
class EffectRenderer;
struct EffectTextureData;

// The drawing state every kind's parameters share, taken from the node's renderer block.
struct EffectDrawParams {
    const EffectData* texture_source = nullptr;
    int32_t texture_index = -1;
    int32_t blend = 0;
    int32_t filter = 0;
    int32_t wrap = 0;
    uint8_t depth_test = 0;
    uint8_t depth_write = 0;
    uint8_t distortion = 0;
    float distortion_intensity = 0.0f;
};

struct EffectDrawRecord;
// A draw record of the given vertices carrying the params' drawing state, drawn both-sided with
// the default material and no texture.
EffectDrawRecord effect_draw_record(const EffectDrawParams& params, int32_t vertex_offset, int32_t vertex_count);
// The texture a draw of the params samples: the distortion list's for distortion draws, else the
// colour list's; none when the index is outside the list it is taken from.
const EffectTextureData* effect_draw_texture(const EffectDrawParams& params);

// Gathers one group's instances as they arrive, keeping the params of its first; true once the
// last has come. Groups of fewer than two instances gather nothing.
template <typename Params, typename Instance>
bool gather_group_instance(std::vector<Instance>& records, Params& kept, const Params& params, const Instance& in) {
    if (in.group_count < 2) return false;
    if (in.group_index == 0) {
        records.clear();
        records.reserve(static_cast<size_t>(in.group_count));
        kept = params;
    }
    records.push_back(in);
    return in.group_index == in.group_count - 1;
}

struct EffectSpriteParams : EffectDrawParams {
    int32_t billboard = 0;
    uint8_t handedness = 1;
    float view_offset = 0.0f;
    uint8_t view_flag_a = 0;
    uint8_t view_flag_b = 0;
    int32_t sort_mode = 0;
};

struct EffectSpriteInstance {
    float transform[4][3];  // X, Y, Z axis rows (scaled), translation
    uint32_t draw_colour;
    uint32_t corner_colours[4];
    EffectVec2 corner_positions[4];
    float uv[4];  // u, v, width, height

    // An empty record: corners at zero, the whole texture.
    static EffectSpriteInstance empty();
};

class EffectSpriteBuilder final : public EffectKindRenderer {
public:
    explicit EffectSpriteBuilder(EffectRenderer* renderer) : renderer_(renderer) {}

    int32_t begin(const EffectSpriteParams& params, int32_t count, void* user_data);
    void render(const EffectSpriteParams& params, const EffectSpriteInstance& instance, void* user_data);
    void end(const EffectSpriteParams& params, void* user_data);

    int32_t quads() const { return quads_; }

private:
    struct SortRecord {
        float key;
        EffectSpriteInstance instance;
    };
    void build_quad(const EffectSpriteParams& params, const EffectSpriteInstance& instance);

    EffectRenderer* renderer_;
    int32_t quads_ = 0;
    int32_t vertex_offset_ = -1;
    int32_t vertex_count_ = 0;
    std::vector<SortRecord> sorted_;
};

struct EffectRingParams : EffectDrawParams {
    int32_t billboard = 0;
    int32_t segments = 0;
    uint8_t handedness = 1;
    float view_offset = 0.0f;
    uint8_t view_flag_a = 0;
    uint8_t view_flag_b = 0;
};

struct EffectRingInstance {
    float transform[4][3];
    float view_angle;
    EffectVec2 edge1;  // radius, height
    EffectVec2 edge2;
    float centre_ratio;
    uint32_t edge1_colour, centre_colour, edge2_colour;
    float uv[4];
};

// Rings and arcs: per segment two quads (edge 1 to the centre line, the centre line to edge 2).
// A batch of one ring is drawn through `local_matrix` x camera; several are transformed here.
class EffectRingBuilder final : public EffectKindRenderer {
public:
    // Degrees of the view angle to radians; the first angle of a ring is 0.
    static constexpr float kAngleUnit = 3.14159265358979f / 180.0f;

    explicit EffectRingBuilder(EffectRenderer* renderer);
    int32_t begin(const EffectRingParams& params, int32_t count, void* user_data);
    void render(const EffectRingParams& params, const EffectRingInstance& instance, void* user_data);
    void end(const EffectRingParams& params, void* user_data);

    int32_t quads() const { return quads_; }
    int32_t rings_written() const { return rings_written_; }
    const EffectMat44& local_matrix() const { return local_matrix_; }

private:
    EffectRenderer* renderer_;
    int32_t quads_ = 0;
    int32_t ring_count_ = 0;
    int32_t rings_written_ = 0;
    int32_t vertex_offset_ = -1;
    EffectMat44 local_matrix_ = EffectMat44::identity();
};

struct EffectRibbonParams : EffectDrawParams {
    uint8_t view_aligned = 0;
    int32_t spline_division = 1;
};

struct EffectStripInstance {
    int32_t group_count;
    int32_t group_index;
    float transform[4][3];
    uint32_t left_colour, right_colour, next_left_colour, next_right_colour;
    float left_offset, right_offset;
    float uv[4];
};

// A natural cubic spline with unit spacing through points, per component.
struct EffectSpline {
    std::vector<EffectVec3> points, b, c, d, w;
    std::vector<uint8_t> repeats;  // entry k: point k + 1 equals point k

    void clear() {
        points.clear();
        repeats.clear();
    }
    void add(const EffectVec3& p);
    void compute();
    // Segment g at t in [0, 1]; a repeated point stays put.
    EffectVec3 at(int32_t g, float t) const;
};

// Ribbons: one strip per group through the instances' left and right edge points, optionally
// subdivided along the splines; each group is one draw.
class EffectRibbonBuilder final : public EffectKindRenderer {
public:
    explicit EffectRibbonBuilder(EffectRenderer* renderer) : renderer_(renderer) {}
    int32_t begin(const EffectRibbonParams& params, int32_t count, void* user_data);
    void render(const EffectRibbonParams& params, const EffectStripInstance& instance, void* user_data);
    void end(const EffectRibbonParams&, void*) {}
    void begin_group(const EffectRibbonParams& params, int32_t count, void* user_data);
    void end_group(const EffectRibbonParams& params, int32_t count, void* user_data);

    int32_t quads() const { return quads_; }
    const EffectSpline& left() const { return left_; }

private:
    void build_strip();

    EffectRenderer* renderer_;
    int32_t quads_ = 0;
    EffectRibbonParams params_;
    std::vector<EffectStripInstance> records_;
    EffectSpline left_, right_;
    int32_t vertex_offset_ = -1;
    int32_t vertex_count_ = 0;
};

struct EffectTrackParams : EffectDrawParams {
    int32_t spline_division = 1;
};

struct EffectTrackInstance {
    int32_t group_count;
    int32_t group_index;
    float transform[4][3];
    uint32_t end_colours[3];     // left, centre, right
    uint32_t middle_colours[3];  // left, centre, right
    float size_front, size_middle, size_back;
    float uv[4];
};

// Tracks: a band three vertices wide through the group's translations, turned toward the
// camera across its direction, its width and colours varying from the ends to the middle.
class EffectTrackBuilder final : public EffectKindRenderer {
public:
    // The left edge's local position factor (the right edge's is 0.5).
    static constexpr float kLeftFactor = -0.5f;

    explicit EffectTrackBuilder(EffectRenderer* renderer) : renderer_(renderer) {}
    int32_t begin(const EffectTrackParams&, int32_t, void*) { return 0; }
    void render(const EffectTrackParams& params, const EffectTrackInstance& instance, void* user_data);
    void end(const EffectTrackParams&, void*) {}
    void begin_group(const EffectTrackParams& params, int32_t count, void* user_data);
    void end_group(const EffectTrackParams& params, int32_t count, void* user_data);

    int32_t quads() const { return quads_; }

private:
    void build_band();

    EffectRenderer* renderer_;
    int32_t quads_ = 0;
    int32_t vertex_offset_ = -1;
    int32_t vertex_count_ = 0;
    EffectTrackParams params_;
    std::vector<EffectTrackInstance> records_;
    EffectSpline centre_;
};
