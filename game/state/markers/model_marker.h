#pragma once
// Model markers: a marker places one node of a bound model on the ground and feeds six of its
// materials' constants from script-set parameters (a position and height, a heading, two vectors,
// two packed values and timing windows for blinking). Binding gives each material entry of the
// model an instance of its own, so the marker never changes other users of a shared material.
#include <cstddef>
#include <cstdint>

class RenderContext;
class MaterialInstance;
class SceneRenderObject;
struct SkeletonModelObject;
struct SkeletonRenderObject;

struct alignas(16) MarkerBlock {
    float a[2];
    float pad[2];
    float b[4];
    float c[4];
    float d, e, f, g;
};
static_assert(sizeof(MarkerBlock) == 64);

struct alignas(16) MarkerParams {
    static constexpr int32_t kMaxMaterials = 2;
    static constexpr uint16_t kDefaultNode = 0;

    MarkerBlock applied;
    MarkerBlock previous;
    float position[2];
    float heading[2];
    float a_source[2];
    float pad0[2];
    float b_source[4];
    float c_source[4];
    float d_source;
    float height;
    float scale;
    float value_a;
    float value_b;
    int32_t material_count;
    int32_t material_capacity;
    uint16_t materials[kMaxMaterials];
    uint16_t node_index;
    uint8_t visible;
    uint8_t pad1[5];
    int64_t first_start;
    float first_length;
    float blink_period;
    int64_t second_start;
    float second_length;
    uint8_t flag;

    // The defaults: the constant vectors in every block, the script fields' defaults.
    void init();
    // start < t < start + length in ticks.
    bool in_first_window(int64_t t) const;
    // Whether t lies in an odd period (1, 3, ...) of blink_period seconds after the first window's
    // start; never for a period of 0 or below, or before the start.
    bool blink_on(int64_t t) const;
    // start <= t < start + length in ticks.
    bool in_second_window(int64_t t) const;
};
static_assert(sizeof(MarkerParams) == 272 && offsetof(MarkerParams, previous) == 64 &&
              offsetof(MarkerParams, position) == 128 && offsetof(MarkerParams, material_count) == 212 &&
              offsetof(MarkerParams, first_start) == 232 && offsetof(MarkerParams, second_start) == 248);

// The fixed values of the markers.
extern const float kMarkerDefaultB[4];
extern const float kMarkerBaseVector[4];
// The six constants a marker writes, in order: packed D, A, the base vector with F, B, packed G, C.
extern const char* const kMarkerConstantNames[6];
constexpr float kMarkerHeadingEpsilon = 1e-6f;

// A marker drives one loaded model: a skeleton model object, or a render object of the 3-D scene
// (what the engine's scene hands out), whose materials are its material map in order and whose
// one node is its placement.
struct alignas(16) MarkerObject {
    static constexpr int32_t kTrackedInstances = 8;

    MarkerParams params;
    SkeletonModelObject* model;
    SceneRenderObject* scene_object;  // bound instead of a skeleton model (not owned)

    void init();
    // Gives each material entry of the model its own instance (the first user of an instance
    // keeps it, later ones get clones registered under their names in the model's map), takes the
    // first two material indices and the last entry's node, marks the render object as having
    // private materials and keeps the model. Instances past the first eight distinct ones are
    // left as they are. Returns how many clones were made.
    int32_t bind_model(SkeletonModelObject* model);
    // The same for a render object of the scene: its material map's first two positions are the
    // material indices and its placement the node. Its materials are its own (one per mesh), so
    // none is cloned: 0.
    int32_t bind_object(SceneRenderObject* object);
    // Scale back to 1.0, the materials' visibility and the shown flags, and the node's matrix.
    void update(bool visible);
    // While the model is shown: when the sources differ from the last applied values, writes the
    // constants into the materials and uploads them. True when it wrote.
    bool apply(RenderContext* context);
};
static_assert(sizeof(MarkerObject) == 288);

// Writes the six constants of the params into the material of the index and uploads its dirty
// blocks (without a context nothing is uploaded).
void marker_write_material_constants(RenderContext* context, SkeletonRenderObject& render, uint16_t material_index,
                                     const MarkerParams& params);
// The same into one material instance (nothing for none).
void marker_write_instance_constants(RenderContext* context, MaterialInstance* material, const MarkerParams& params);

struct MarkerHandle {
    MarkerObject* marker = nullptr;
};
static_assert(sizeof(MarkerHandle) == 8);
