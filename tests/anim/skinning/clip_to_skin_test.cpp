// A test-written clip record sampled by the graph's clip node, written into a pose by the pose
// writer, and the pose's world matrices skinning test models into one window from four threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <thread>

#include "anim/clips/anim_clip.h"
#include "anim/clips/graph_eval.h"
#include "anim/skinning/skinning.h"
#include "render/pose.h"
#include "script/binding/arena.h"
#include "tests/anim/skinning/skin_writer.h"

namespace {

// Copies the value's bytes in, so an offset need not suit T's alignment. The vector does not grow:
// at + sizeof(T) must lie within it.
template <typename T>
void put(std::vector<unsigned char>& b, size_t at, T v) {
    std::memcpy(b.data() + at, &v, sizeof v);
}

// Joint 1's translation moves from (1, 0, 0) to (3, 0, 0) over keys 0 and 1 (10 keys a second);
// joint 0's rotation is a constant identity.
std::vector<unsigned char> clip_record() {
    // Starting from zeros matters, since the components not written below, such as y and z of both
    // keys, have to read as 0.
    std::vector<unsigned char> b(400, 0);
    put<uint16_t>(b, 4, 1);
    put<uint16_t>(b, 6, 1);
    put<uint16_t>(b, 8, 2);
    put<uint16_t>(b, 10, 16);
    b[12] = 10;
    // These three words are byte offsets from the start of the record to the blocks filled in
    // below: the keys at 208, the constant at 192 and the track header at 160. Moving a block
    // means changing its offset here too.
    put<int32_t>(b, 136, 208);
    put<int32_t>(b, 140, 192);
    put<int32_t>(b, 148, 160);
    put<uint16_t>(b, 160 + 8, kTrackTranslation);
    b[160 + 10] = 16;
    b[160 + 11] = kTrackLinear;
    put<float>(b, 192 + 12, 1.0f);  // the constant quaternion (0, 0, 0, 1)
    // The keys are 16 bytes apart, matching the 16 stored in the track header, so key 1 starts at
    // 208 + 16 = 224.
    put<float>(b, 208, 1.0f);
    put<float>(b, 224, 3.0f);
    return b;
}

TEST(ClipToSkin, SampledPoseSkinsModelsFromFourWorkers) {
    std::vector<unsigned char> clip = clip_record();
    ASSERT_TRUE(AnimClip::check(clip.data(), clip.size()));
    const int16_t map[2] = {1, 0};  // translation track -> slot 1, constant rotation -> slot 0
    // The node borrows the clip bytes and the map; both are locals that outlive the evaluation.
    SampleClipData node{};
    node.clip = 0;
    // At 10 keys a second, 0.05 s is key position 0.5, and 1 + 0.5 x (3 - 1) = 2.
    node.time = 0.05f;  // halfway: (2, 0, 0)
    node.record = reinterpret_cast<const AnimClip*>(clip.data());
    node.map = map;
    // Tracks: slot 0 a rotation, slot 1 a translation; bindings: joint 0 takes the rotation slot,
    // joint 1 the translation slot.
    std::vector<unsigned char> tracks(4 + 2 * 8, 0);
    put<int32_t>(tracks, 0, 2);
    put<uint16_t>(tracks, 4, kTrackRotation);
    put<uint16_t>(tracks, 12, kTrackTranslation);
    AnimBinding bindings[2] = {};
    bindings[0].flags = 1;
    bindings[0].slots[0] = 0;
    bindings[1].flags = 2;
    bindings[1].slots[0] = 1;
    const char* names[2] = {"root", "arm"};
    const int16_t parents[2] = {kInvalidJoint, 0};
    Pose* pose = Pose::create(NameArg(), 2, names, parents, nullptr, false);
    ASSERT_NE(pose, nullptr);
    const int16_t joints[2] = {0, 1};
    const GraphEvalContext context{tracks.data(), 2, 2, bindings, joints, pose, nullptr};
    // Four floats per slot: result[3] is the w of the rotation in slot 0, and result[4] the x of
    // the translation in slot 1.
    alignas(16) float buffer[2 * 4] = {};
    float* result = graph_evaluator(7)(&node, buffer, nullptr, 0, 0, &context);
    EXPECT_FLOAT_EQ(result[4], 2.0f);
    EXPECT_EQ(result[3], 1.0f);
    float* inputs[1] = {result};
    alignas(16) float unused[8];
    // The sampled result is this evaluator's single input. It has to run before
    // update_world_transforms, because the world matrices are derived from the joint values it
    // writes.
    graph_evaluator(9)(nullptr, unused, inputs, 1, 0, &context);
    pose->update_world_transforms();
    // Element 12 is the x of the matrix's translation row.
    EXPECT_FLOAT_EQ(pose->world_matrix(1)[12], 2.0f);

    // Four models of one-influence vertices on joint 1 with identity bind matrices.
    AlignedBytes binding(4 + 4 + 64 + 2 * 64);
    auto* bind = reinterpret_cast<SkinBinding*>(binding.data);
    bind->count = 2;
    const_cast<int16_t*>(bind->joints())[0] = 0;
    const_cast<int16_t*>(bind->joints())[1] = 1;
    float* bm = const_cast<float*>(bind->bind_matrices());
    for (int j = 0; j < 2; ++j) bm[16 * j] = bm[16 * j + 5] = bm[16 * j + 10] = bm[16 * j + 15] = 1.0f;
    // The members point at one another, part to item, block to part and bounds to the boxes, so a
    // filled Model must not move in memory.
    struct Model {
        std::vector<SkinVertexDesc> vertices;
        std::vector<unsigned char> mesh;
        int32_t offsets[2] = {-1, -1};
        uint16_t stamps[2] = {};
        SkinDrawItem item{};
        SkinPart part{};
        SkinMeshBlock block{};
        SkinBox abs{}, rel{};
        SkinBounds bounds{};
        SkinnedModelFields model{};
    };
    // Holding the models by pointer keeps their addresses fixed while the vector grows.
    std::vector<std::unique_ptr<Model>> models;
    int32_t total = 0;
    for (int i = 0; i < 4; ++i) {
        auto m = std::make_unique<Model>();
        // Just the first group is non-zero, giving 5, 6, 7 and 8 one-influence vertices. Their 26
        // outputs of 32 bytes make a window of 832.
        const int groups[13] = {5 + i};
        m->vertices = random_vertices(groups, 1, 50 + i);
        // The generator was given a single bone and so wrote index 0 throughout. The one influence
        // that counts is moved to joint 1.
        for (auto& v : m->vertices) v.bones[0] = 1;
        m->mesh = write_skin_mesh(m->vertices);
        m->item = {m->offsets, m->stamps, 0};
        m->part = {static_cast<int32_t>(m->vertices.size()), 0, nullptr, reinterpret_cast<const SkinMesh*>(m->mesh.data()), &m->item, 1, 0, 0};
        m->block = {1, &m->part};
        m->bounds = {1, &m->abs, &m->rel};
        m->model = {1, 1, 1, 0, -1, nullptr, nullptr, &m->block, {}};
        total += 32 * static_cast<int32_t>(m->vertices.size());
        models.push_back(std::move(m));
    }
    AlignedBytes window(static_cast<size_t>(total));
    VertexReservation w{nullptr, window.data, 0, 0, static_cast<uint32_t>(total), 0};
    // The workers share this counter. It points into w itself, so w has to stay in place until
    // they are joined.
    w.counter = &w.used;
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t)
        workers.emplace_back([&, t] {
            // Scratch memory, arena and scope belong to one worker. The workers share the window,
            // the pose and the binding, while t is captured by value because the loop goes on
            // changing it.
            alignas(64) unsigned char memory[1024];
            Arena arena;
            arena.init(memory, sizeof memory);
            ArenaScope scope;
            scope.begin(&arena, 0);
            Model& m = *models[t];
            EXPECT_TRUE(Skinning::skin_model(&scope, &w, pose, bind, &m.bounds, &m.model, 0, nullptr));
            scope.end();
        });
    for (auto& th : workers) th.join();
    // The window was sized exactly, so equality means that the ranges were taken without loss or
    // padding.
    EXPECT_EQ(w.used, total);
    std::vector<std::pair<int32_t, int32_t>> ranges;
    for (auto& m : models) {
        ranges.push_back({m->offsets[0], m->offsets[0] + 32 * static_cast<int32_t>(m->vertices.size())});
        const auto* o = reinterpret_cast<const SkinnedVertex*>(window.data + m->offsets[0]);
        for (size_t v = 0; v < m->vertices.size(); ++v) {
            // Joint 1 sits at (2, 0, 0); the reference joint 0 at the origin.
            EXPECT_NEAR(o[v].position[0], m->vertices[v].position[0] + 2.0f, 1e-5f);
            EXPECT_NEAR(o[v].position[1], m->vertices[v].position[1], 1e-5f);
            EXPECT_EQ(o[v].sign_word, m->vertices[v].sign_word);
        }
    }
    // Which worker reserves first is not fixed, so the ranges are ordered by start before
    // neighbours are checked for overlap.
    std::sort(ranges.begin(), ranges.end());
    for (size_t i = 1; i < ranges.size(); ++i) EXPECT_LE(ranges[i - 1].second, ranges[i].first);
    Pose::free(pose);
}

}  // namespace
