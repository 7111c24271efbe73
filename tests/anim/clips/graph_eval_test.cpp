// Graph node evaluators over a four-track buffer (rotation, translation, scale, curves), against
// values worked out by hand.
#include "anim/clips/graph_eval.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "render/pose.h"

namespace {

// Tracks: 0 rotation (group 1), 1 translation (group 2), 2 scale (group 1), 3 curves (group 1);
// weight indices 0 to 3.
struct Tracks {
    std::vector<unsigned char> blob = std::vector<unsigned char>(4 + 8 * 4, 0);
    GraphEvalContext context{};
    Tracks() {
        const uint32_t n = 4;
        std::memcpy(blob.data(), &n, 4);
        const AnimTrackDesc d[4] = {{kTrackRotation, 1, 0, 0}, {kTrackTranslation, 2, 1, 0}, {kTrackScale, 1, 2, 0},
                                    {kTrackCurves, 1, 3, 0}};
        std::memcpy(blob.data() + 4, d, sizeof d);
        context.track_blob = blob.data();
        context.track_count = 4;
    }
};

struct alignas(16) Buffer {
    float f[16];
};

Buffer filled(const float (&v)[16]) {
    Buffer b;
    std::memcpy(b.f, v, sizeof b.f);
    return b;
}

void expect_slots(const float* got, const float (&want)[16], float eps = 1e-5f) {
    for (int k = 0; k < 16; ++k) EXPECT_NEAR(got[k], want[k], eps) << "slot " << k / 4 << " lane " << k % 4;
}

const float kA[16] = {0, 0, 0, 1, 2, 4, 6, 0, 1, 1, 1, 1, 0.5f, 0.5f, 0.5f, 0.5f};
const float kB[16] = {0, 1, 0, 0, 10, 0, 2, 0, 3, 3, 3, 1, 1, 0, 0.5f, 1};

TEST(GraphEval, PriorityBlendOrdersByPriorityThenInputOrder) {
    Tracks t;
    Buffer a = filled(kA), b = filled(kB), out{};
    float* inputs[2] = {a.f, b.f};
    PriorityBlendData<2> d{};
    // Nothing active: identity rotation, zeros elsewhere (scale too).
    EXPECT_EQ(GraphEval::priority_blend2(&d, out.f, inputs, 2, 0, &t.context), out.f);
    expect_slots(out.f, {0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    // One active input: its buffer itself.
    d.weights[1] = 0.5f;
    EXPECT_EQ(GraphEval::priority_blend2(&d, out.f, inputs, 2, 0, &t.context), b.f);
    // Equal priorities: input 0 first, input 1 over it by its weight 0.25.
    d.weights[0] = 0.5f, d.weights[1] = 0.25f;
    ASSERT_EQ(GraphEval::priority_blend2(&d, out.f, inputs, 2, 0, &t.context), out.f);
    EXPECT_NEAR(out.f[4], 4.0f, 1e-6f);   // 2 + (10 - 2) / 4
    EXPECT_NEAR(out.f[8], 1.5f, 1e-6f);   // 1 + (3 - 1) / 4
    EXPECT_NEAR(out.f[15], 0.625f, 1e-6f);
    const float h = std::sin(3.14159265f / 8);  // a quarter of the half turn about y
    EXPECT_NEAR(out.f[1], h, 1e-5f);
    // A lower priority on input 1 puts it first: then input 0 blends over it by 0.5.
    d.priorities[0] = 5;
    GraphEval::priority_blend2(&d, out.f, inputs, 2, 0, &t.context);
    EXPECT_NEAR(out.f[4], 6.0f, 1e-6f);  // 10 + (2 - 10) / 2
    // An input that arrives as none is skipped.
    float* missing[2] = {a.f, nullptr};
    d.priorities[0] = 0;
    GraphEval::priority_blend2(&d, out.f, missing, 2, 0, &t.context);
    expect_slots(out.f, kA);
}

TEST(GraphEval, LayerModesOverrideAndAdd) {
    Tracks t;
    struct alignas(16) {
        AnimLayerTable table;
        float masks[kGraphMaxInputs][4];
    } layers{};
    layers.table.mask_size = 1;
    for (auto& m : layers.masks) m[0] = m[1] = m[2] = m[3] = 1.0f;
    LayerBlendData d{};
    d.table = &layers.table;
    // A base whose rotation is not of unit length: an exact copy shows no slerp rounding.
    const float base[16] = {0, 0, 0, 2, 1, 1, 1, 0, 2, 2, 2, 1, 2, 2, 2, 2};
    const float top[16] = {0.1f, 0.2f, 0.3f, 0.9f, 3, 0, 0, 0, 3, 1, 1, 1, 0.5f, 0.5f, 0.5f, 0.5f};
    Buffer b0 = filled(base), b1 = filled(top), out{};
    float* inputs[2] = {b0.f, b1.f};
    Buffer none{};
    EXPECT_EQ(GraphEval::layer_blend(&d, none.f, inputs, 2, 0, &t.context), none.f);
    EXPECT_EQ(none.f[3], 1.0f);
    EXPECT_EQ(none.f[8], 0.0f);
    layers.table.weights[0] = layers.table.weights[1] = 1.0f;
    layers.table.priorities[1] = 1;
    // Mode 0, weight 1, mask 1: the layer's slots exactly; mask 0 on translation keeps the base's.
    layers.masks[1][1] = 0.0f;
    GraphEval::layer_blend(&d, out.f, inputs, 2, 0, &t.context);
    for (int k : {0, 1, 2, 3, 8, 12}) EXPECT_EQ(out.f[k], top[k]) << k;
    EXPECT_EQ(out.f[4], 1.0f);
    layers.masks[1][1] = 1.0f;
    // Mode 1: translation + layer f, scale x (1 + (layer - 1) f), curves x layer f.
    layers.table.modes[1] = 1;
    GraphEval::layer_blend(&d, out.f, inputs, 2, 0, &t.context);
    EXPECT_NEAR(out.f[4], 4.0f, 1e-6f);  // weight 1: 1 + 3
    layers.table.weights[1] = 0.5f;
    GraphEval::layer_blend(&d, out.f, inputs, 2, 0, &t.context);
    EXPECT_NEAR(out.f[4], 2.5f, 1e-6f);   // 1 + 3 x 0.5
    EXPECT_NEAR(out.f[8], 4.0f, 1e-6f);   // 2 x (1 + 2 x 0.5)
    EXPECT_NEAR(out.f[9], 2.0f, 1e-6f);   // 2 x (1 + 0)
    EXPECT_NEAR(out.f[12], 0.5f, 1e-6f);  // 2 x 0.5 x 0.5
    // Mode 2: translation and scale add, curves stay the base's.
    layers.table.modes[1] = 2;
    GraphEval::layer_blend(&d, out.f, inputs, 2, 0, &t.context);
    EXPECT_NEAR(out.f[8], 3.5f, 1e-6f);   // 2 + 3 x 0.5
    EXPECT_EQ(out.f[12], 2.0f);
}

TEST(GraphEval, LayerRotationsComposeOnTheirSide) {
    Tracks t;
    struct alignas(16) {
        AnimLayerTable table;
        float masks[kGraphMaxInputs][4];
    } layers{};
    layers.table.mask_size = 1;
    layers.table.weights[0] = layers.table.weights[1] = 1.0f;
    LayerBlendData d{};
    d.table = &layers.table;
    const float s = std::sqrt(0.5f);
    // Base: a quarter turn about x; layer: a quarter turn about y.
    const float base[16] = {s, 0, 0, s, 0, 0, 0, 0, 1, 1, 1, 1, 0, 0, 0, 0};
    const float top[16] = {0, s, 0, s, 0, 0, 0, 0, 1, 1, 1, 1, 0, 0, 0, 0};
    Buffer b0 = filled(base), b1 = filled(top), out{};
    float* inputs[2] = {b0.f, b1.f};
    // base x layer = (0.5, 0.5, 0.5, 0.5); layer x base = (0.5, 0.5, -0.5, 0.5).
    for (int mode : {1, 2}) {
        layers.table.modes[1] = mode;
        GraphEval::layer_blend(&d, out.f, inputs, 2, 0, &t.context);
        EXPECT_NEAR(out.f[2], mode == 1 ? 0.5f : -0.5f, 1e-5f) << mode;
        EXPECT_NEAR(out.f[3], 0.5f, 1e-5f) << mode;
    }
}

TEST(GraphEval, TwoWayBlendGroupResetStoredTracksAndTheTable) {
    Tracks t;
    Buffer a = filled(kA), b = filled(kB), out{};
    float* inputs[2] = {a.f, b.f};
    float weights[2] = {1.0f, 3.0f};
    Blend2Data d{};
    d.weights = weights;
    ASSERT_EQ(GraphEval::blend2(&d, out.f, inputs, 2, 0, &t.context), out.f);
    EXPECT_NEAR(out.f[4], 8.0f, 1e-6f);  // 2 + 8 x 0.75
    EXPECT_NEAR(out.f[14], 0.5f, 1e-6f);
    weights[1] = 0.0f;
    EXPECT_EQ(GraphEval::blend2(&d, out.f, inputs, 2, 0, &t.context), a.f);
    weights[0] = 0.0f, weights[1] = 2.0f;
    EXPECT_EQ(GraphEval::blend2(&d, out.f, inputs, 2, 0, &t.context), b.f);
    weights[0] = std::nanf(""), weights[1] = 1.0f;  // NaN counts as 0
    EXPECT_EQ(GraphEval::blend2(&d, out.f, inputs, 2, 0, &t.context), b.f);

    // Group 1 reset: its rotation, scale and curves take the defaults; translation (group 2) is copied.
    GroupResetData g{};
    g.group = 1;
    GraphEval::passthrough(&g, out.f, inputs, 1, 0, &t.context);
    expect_slots(out.f, {0, 0, 0, 1, 2, 4, 6, 0, 1, 1, 1, 1, 0, 0, 0, 0});

    StoredTracksData st{};
    st.tracks = kB;
    GraphEval::stored_tracks(&st, out.f, nullptr, 0, 0, &t.context);
    expect_slots(out.f, kB);

    EXPECT_EQ(graph_evaluator(6), &GraphEval::blend2);
    EXPECT_EQ(graph_evaluator(10), &GraphEval::write_matrices);
    EXPECT_EQ(graph_evaluator(11), nullptr);
}

TEST(GraphEval, WritersBuildLocalMatricesOfBoundJoints) {
    Tracks t;
    Pose* pose = Pose::create(3, 0);
    Pose* second = Pose::create(3, 0);
    ASSERT_TRUE(pose && second);
    AnimBinding bindings[3]{};
    bindings[0].flags = 4;  // scale only: slot 2
    bindings[0].slots[0] = 2;
    bindings[1].flags = 1 | 2;  // rotation slot 0, translation slot 1
    bindings[1].slots[0] = 0, bindings[1].slots[1] = 1;
    bindings[2].flags = 1;
    bindings[2].slots[0] = 9;  // past the tracks: no rotation
    const int16_t joints[3] = {0, 1, kInvalidJoint};
    t.context.bindings = bindings;
    t.context.binding_count = 3;
    t.context.joints = joints;
    t.context.pose = pose;
    // Scale (2, 3, 4); a half turn about y; translation (5, 6, 7).
    const float v[16] = {0, 1, 0, 0, 5, 6, 7, 0, 2, 3, 4, 1, 0, 0, 0, 0};
    Buffer in = filled(v), out{};
    float* inputs[1] = {in.f};
    std::memset(pose->local_matrix(2), 0x55, 64);
    pose->world_dirty = 0;
    EXPECT_EQ(GraphEval::write_pose(nullptr, out.f, inputs, 1, 0, &t.context), out.f);
    const float scaled[16] = {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1};
    EXPECT_EQ(std::memcmp(pose->local_matrix(0), scaled, 64), 0);
    const float turned[16] = {-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 5, 6, 7, 1};
    for (int k = 0; k < 16; ++k) EXPECT_NEAR(pose->local_matrix(1)[k], turned[k], 1e-6f) << k;
    unsigned char untouched[64];
    std::memset(untouched, 0x55, 64);
    EXPECT_EQ(std::memcmp(pose->local_matrix(2), untouched, 64), 0);  // unbound joint
    EXPECT_EQ(pose->world_dirty, 1);
    // The matrix writer passes its input on and writes only into the second pose, when there is one.
    EXPECT_EQ(GraphEval::write_matrices(nullptr, out.f, inputs, 1, 0, &t.context), in.f);
    t.context.second_pose = second;
    GraphEval::write_matrices(nullptr, out.f, inputs, 1, 0, &t.context);
    EXPECT_EQ(std::memcmp(second->local_matrix(0), scaled, 64), 0);
    Pose::free(pose);
    Pose::free(second);
}

}  // namespace
