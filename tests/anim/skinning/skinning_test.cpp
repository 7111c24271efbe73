// Vertex skinning: the thirteen kernels against a scalar reference, the group walk, the per-model
// pass (window reservations, offsets, boxes), delta blocks and parallel writers.
#include "anim/skinning/skinning.h"
#include "render/render_object_job.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <memory>
#include <thread>

#include "render/pose.h"
#include "script/binding/arena.h"
#include "tests/anim/skinning/skin_writer.h"

namespace {

// Checks vertex skinning against a plain double-precision calculation, from the single kernels up
// to the entry the visibility job calls. reference() recomputes one vertex and expect_vertex()
// compares it with the output, for the kernel, model and thread tests alike. TestModel builds a
// complete model on an eight-joint pose, and ScratchScope supplies the arena scope that skin_model
// takes. Output space comes from a VertexReservation, whose counter has to be pointed at a live
// count before the first call; the thread test shares one between workers. The delta tests use a
// hand-laid byte table instead of a model.
struct RefVertex {
    double p[3], n[3];
    int t[3];
};

// Blends the bone matrices into one, then applies it to row vectors: entries 12 to 14 are the
// translation, which only the position receives. Normals and tangents are not renormalised, so the
// kernels must not do so either.
RefVertex reference(const SkinVertexDesc& v, const float* palette) {
    double m[16] = {};
    for (int k = 0; k < v.influences; ++k) {
        // Weights are 16-bit fractions of 65535. A single influence counts as 1 whatever weight is
        // stored, so a vertex with one bone may leave its weights empty.
        const double w = v.influences == 1 ? 1.0 : v.weights[k] / 65535.0;
        for (int e = 0; e < 16; ++e) m[e] += w * palette[16 * v.bones[k] + e];
    }
    RefVertex r;
    for (int c = 0; c < 3; ++c) {
        r.p[c] = v.position[0] * m[c] + v.position[1] * m[4 + c] + v.position[2] * m[8 + c] + m[12 + c];
        r.n[c] = v.normal[0] * m[c] + v.normal[1] * m[4 + c] + v.normal[2] * m[8 + c];
        const double t = v.tangent[0] * m[c] + v.tangent[1] * m[4 + c] + v.tangent[2] * m[8 + c];
        // nearbyint rounds halves to even in the default mode: t = 0 gives 0.5 and then 0, t = 1
        // gives 32767.5, then 32768, which the clamp brings back to 32767.
        double q = std::nearbyint(t * 32767.0 + 0.5);
        r.t[c] = static_cast<int>(q > 32767 ? 32767 : (q < -32768 ? -32768 : q));
    }
    return r;
}

// The float tolerance grows with the value: at 100 it is 2e-5 x 101, about 0.002. Tangents may
// differ by one step, since float and double can fall on different sides of a half. A failed
// ASSERT leaves only this helper, so the caller's loop goes on to the next vertex.
void expect_vertex(const SkinnedVertex& o, const SkinVertexDesc& v, const float* palette, const char* what, size_t i) {
    const RefVertex r = reference(v, palette);
    for (int c = 0; c < 3; ++c) {
        ASSERT_NEAR(o.position[c], r.p[c], 2e-5 * (1 + std::fabs(r.p[c]))) << what << " vertex " << i << " k " << v.influences;
        ASSERT_NEAR(o.normal[c], r.n[c], 2e-5 * (1 + std::fabs(r.n[c]))) << what << " vertex " << i;
        ASSERT_NEAR(o.tangent[c], r.t[c], 1) << what << " vertex " << i;
    }
    ASSERT_EQ(o.sign_word, v.sign_word) << what << " vertex " << i;
}

TEST(SkinningKernels, GroupWalksMatchTheScalarReference) {
    struct Case {
        const char* what;
        // Entry k is the number of vertices with k + 1 influences.
        int per_group[13];
    };
    // The rows after the first leave groups empty at the start, in the middle and at the end,
    // which the walk has to step over without losing its place in the mesh data.
    const Case cases[] = {
        {"every influence count", {3, 2, 4, 1, 2, 3, 1, 2, 1, 2, 3, 1, 5}},
        {"only six influences", {0, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0}},
        {"one and thirteen", {7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3}},
        {"only narrow", {1, 1, 1, 1, 9, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    AlignedBytes palette(96 * 64);
    float* pal = reinterpret_cast<float*>(palette.data);
    random_palette(pal, 96, 5);
    for (const Case& c : cases) {
        const auto vs = random_vertices(c.per_group, 96, 9);
        const auto bytes = write_skin_mesh(vs);
        ASSERT_TRUE(SkinMesh::check(bytes.data(), bytes.size(), 96)) << c.what;
        const auto* mesh = reinterpret_cast<const SkinMesh*>(bytes.data());
        // One vertex of slack, 32 bytes, follows the output; its first byte must still be zero at
        // the end.
        AlignedBytes out(32 * vs.size() + 32);
        // A working copy, because skin_vertices counts the groups down to zero, as checked below,
        // and the mesh is const.
        int32_t counts[13];
        std::memcpy(counts, mesh->counts, sizeof counts);
        // The box starts inverted so that the first vertex sets both ends; skin_vertices widens
        // the box it is given and does not reset it.
        Float4 lo = Float4::splat(FLT_MAX), hi = Float4::splat(-FLT_MAX);
        Skinning::skin_vertices(out.data, counts, mesh, pal, &lo, &hi);
        const auto* o = reinterpret_cast<const SkinnedVertex*>(out.data);
        double want_lo[3] = {1e30, 1e30, 1e30}, want_hi[3] = {-1e30, -1e30, -1e30};
        for (size_t i = 0; i < vs.size(); ++i) {
            expect_vertex(o[i], vs[i], pal, c.what, i);
            const RefVertex r = reference(vs[i], pal);
            for (int k = 0; k < 3; ++k) want_lo[k] = std::fmin(want_lo[k], r.p[k]), want_hi[k] = std::fmax(want_hi[k], r.p[k]);
        }
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(lo.lane(k), want_lo[k], 1e-4) << c.what;
            EXPECT_NEAR(hi.lane(k), want_hi[k], 1e-4) << c.what;
        }
        for (int k = 0; k < 13; ++k) EXPECT_EQ(counts[k], 0) << c.what;
        EXPECT_EQ(out.data[32 * vs.size()], 0) << "nothing written past the mesh";
    }
}

TEST(SkinningKernels, EmptyMeshAndTangentSaturation) {
    // With no vertices in any group the call must leave both the output bytes and the incoming box
    // as they were.
    const int none[13] = {};
    const auto bytes = write_skin_mesh(random_vertices(none, 4, 1));
    AlignedBytes out(64);
    std::memset(out.data, 0xAB, 64);
    int32_t counts[13] = {};
    AlignedBytes palette(64);
    Float4 lo = Float4::splat(1), hi = Float4::splat(2);
    Skinning::skin_vertices(out.data, counts, reinterpret_cast<const SkinMesh*>(bytes.data()), reinterpret_cast<float*>(palette.data), &lo, &hi);
    EXPECT_EQ(out.data[0], 0xAB);
    EXPECT_EQ(lo.lane(0), 1.0f);
    // A palette scaling by 4 pushes tangents past int16: saturated; 0.25 x 4 = 1 -> 32767.5 -> even.
    float* pal = reinterpret_cast<float*>(palette.data);
    std::memset(pal, 0, 64);
    pal[0] = pal[5] = pal[10] = 4.0f;
    pal[15] = 1.0f;
    // Its weights are empty, so the one-influence path must not multiply by them. The tangent
    // becomes (3.6, -3.6, 1) after the scale, and z of the position 3 x 4 = 12.
    SkinVertexDesc v{1, {1, 2, 3}, {0, 0, 1}, {0.9f, -0.9f, 0.25f}, {}, {}, -2};
    const auto one = write_skin_mesh({v});
    std::memcpy(counts, reinterpret_cast<const SkinMesh*>(one.data())->counts, sizeof counts);
    Skinning::skin_vertices(out.data, counts, reinterpret_cast<const SkinMesh*>(one.data()), pal, &lo, &hi);
    const auto* o = reinterpret_cast<const SkinnedVertex*>(out.data);
    EXPECT_EQ(o->tangent[0], 32767);
    EXPECT_EQ(o->tangent[1], -32768);
    EXPECT_EQ(o->tangent[2], 32767);  // 32768.5 saturates
    EXPECT_EQ(o->position[2], 12.0f);
    EXPECT_EQ(o->sign_word, -2);
}

TEST(SkinningPalette, BindTimesWorldWithTheOffset) {
    alignas(64) float world[2][16] = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1}, {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1}};
    // Bind inverse of joint 1: a translation by (1, 0, 0).
    alignas(64) float bind[2][16] = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 1}, {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1}};
    // Bind matrix k belongs to joints[k], but the palette is indexed by joint: entry 0 fills
    // palette[1].
    const int16_t joints[2] = {1, 7};  // joint 7 is outside the pose: skipped
    alignas(64) float palette[2][16];
    // A marker value, so that a matrix build_palette never wrote can be recognised.
    for (auto& m : palette)
        for (float& f : m) f = -9.0f;
    // The 99 must not reach the result: only x, y and z are added, and palette[1][15] stays 1.
    const float offset[4] = {-5, -6, -7, 99};
    Skinning::build_palette(&palette[0][0], &world[0][0], &bind[0][0], joints, 2, offset, 2);
    // Row 3 = (1, 0, 0, 1) x W1 = W1 row 0 + W1 row 3 = (1, 3, 3, 1), plus the offset (w 0).
    EXPECT_EQ(palette[1][12], 1.0f - 5.0f);
    EXPECT_EQ(palette[1][13], 3.0f - 6.0f);
    EXPECT_EQ(palette[1][14], 3.0f - 7.0f);
    EXPECT_EQ(palette[1][15], 1.0f);
    EXPECT_EQ(palette[1][1], 1.0f);   // row 0 of W1
    EXPECT_EQ(palette[0][0], -9.0f);  // joint 0 not listed: untouched
}

// A small skinned model on one pose: `meshes` blocks with one part per level of detail 0.
struct TestModel {
    // These vectors own everything the model points at: blocks point to parts, parts to mesh_bytes
    // and items, items to offsets and stamps. Resizing one after construction leaves stale
    // pointers, and a mesh that is rebuilt has to be put into its part again.
    std::vector<std::vector<unsigned char>> mesh_bytes;
    // The source vertices of each mesh, kept so that reference() can recompute the output.
    std::vector<std::vector<SkinVertexDesc>> vertex_sets;
    std::vector<SkinPart> parts;
    std::vector<SkinMeshBlock> blocks;
    // Two byte offsets per mesh, the current one at 2 * i and the previous one at 2 * i + 1.
    std::vector<int32_t> offsets;
    std::vector<uint16_t> stamps;
    std::vector<SkinDrawItem> items;
    std::vector<SkinBox> absolute, relative;
    SkinBounds bounds{};
    SkinnedModelFields model{};
    Pose* pose = nullptr;
    // Four bytes of count, eight 2-byte joint indices, 64 spare bytes and eight 64-byte matrices:
    // 596 bytes.
    AlignedBytes binding{4 + 2 * 8 + 64 + 8 * 64};

    explicit TestModel(int meshes, uint32_t seed) {
        pose = Pose::create(8, 8);
        for (int j = 0; j < 8; ++j) {
            // Pure translations: joint 2 sits at (1, 1, -0.5). Every joint has y = 1, so taking
            // out joint 0's position lowers every palette matrix by the same 1.
            float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.5f * j, 1.0f, -j * 0.25f, 1};
            std::memcpy(pose->world_matrix(j), m, 64);
        }
        auto* b = reinterpret_cast<SkinBinding*>(binding.data);
        b->count = 8;
        for (int16_t j = 0; j < 8; ++j) const_cast<int16_t*>(b->joints())[j] = j;
        float* bind = const_cast<float*>(b->bind_matrices());
        for (int j = 0; j < 8; ++j) {
            std::memset(bind + 16 * j, 0, 64);
            bind[16 * j] = bind[16 * j + 5] = bind[16 * j + 10] = bind[16 * j + 15] = 1.0f;
        }
        parts.resize(meshes);
        blocks.resize(meshes);
        // -1 marks a mesh that has not been skinned; the short-window test relies on it.
        offsets.assign(2 * meshes, -1);
        stamps.assign(2 * meshes, 0);
        items.resize(meshes);
        absolute.resize(meshes);
        relative.resize(meshes);
        for (int i = 0; i < meshes; ++i) {
            // Mesh i gets 5 + i vertices, with 1, 2, 6 and 13 influences. Differing sizes make a
            // wrong offset show up: three meshes take 160, 192 and 224 bytes.
            const int groups[13] = {2 + i, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1};
            vertex_sets.push_back(random_vertices(groups, 8, seed + i));
            mesh_bytes.push_back(write_skin_mesh(vertex_sets.back()));
        }
        // Pointers are taken in a second loop, when every vector has reached its final size.
        for (int i = 0; i < meshes; ++i) {
            items[i] = {&offsets[2 * i], &stamps[2 * i], -1};
            parts[i] = {static_cast<int32_t>(vertex_sets[i].size()), 3, nullptr, reinterpret_cast<const SkinMesh*>(mesh_bytes[i].data()),
                        &items[i], 1, 0, 0};
            blocks[i] = {1, &parts[i]};
        }
        bounds = {meshes, absolute.data(), relative.data()};
        model.mesh_count = meshes;
        model.stamp = 1;
        // Differs from stamp, as last_lod differs from any real level, so the first call counts as
        // a change and restarts the previous offsets.
        model.last_stamp = 0;
        model.last_lod = -1;
        model.blocks = blocks.data();
        model.box.set_empty();
    }
    // The pose is held by a raw pointer and freed here, so a TestModel must stay the single owner
    // and not be copied.
    ~TestModel() { Pose::free(pose); }
    // Exact output size at 32 bytes per vertex, with no padding between meshes; the tests use it
    // as the window's capacity.
    int32_t bytes_needed() const {
        int32_t n = 0;
        for (const auto& s : vertex_sets) n += 32 * static_cast<int32_t>(s.size());
        return n;
    }
    const SkinBinding* skin_binding() const { return reinterpret_cast<const SkinBinding*>(binding.data); }
};

struct ScratchScope {
    // Backs the arena, so it has to outlive the scope, which the destructor ends first. Each
    // thread needs a scope of its own.
    alignas(64) unsigned char memory[4096];
    Arena arena;
    ArenaScope scope;
    ScratchScope() {
        arena.init(memory, sizeof memory);
        scope.begin(&arena, 0);
        scope.next_chunk_size = 4096;
    }
    ~ScratchScope() { scope.end(); }
};

TEST(SkinningModel, WindowOffsetsAndBoxes) {
    TestModel m(3, 20);
    ScratchScope s;
    const int32_t need = m.bytes_needed();
    AlignedBytes window(static_cast<size_t>(need) + 64);
    // The window has exactly the room needed. The 4096 is where it sits in the larger buffer: it
    // is added to the stored offsets, but the vertices are written from window.data on.
    VertexReservation w{nullptr, window.data, 0, 4096, static_cast<uint32_t>(need), 0};
    // The counter is the reservation's own field, so it can be set only once w exists, and a copy
    // of w would still count in the original.
    w.counter = &w.used;
    ASSERT_TRUE(Skinning::skin_model(&s.scope, &w, m.pose, m.skin_binding(), &m.bounds, &m.model, 0, nullptr));
    EXPECT_EQ(w.used, need);
    // Reference: the palette is world x identity bind, less the reference joint's translation.
    alignas(64) float palette[8 * 16];
    for (int j = 0; j < 8; ++j) {
        std::memcpy(palette + 16 * j, m.pose->world_matrix(j), 64);
        palette[16 * j + 13] -= 1.0f;  // joint 0 sits at (0, 1, 0)
    }
    // Meshes are packed in order: 5 and 6 vertices put the second at 160 and the third at 352, so
    // their first vertices are 4256 / 32 = 133 and 4448 / 32 = 139.
    int32_t at = 0;
    for (size_t i = 0; i < m.vertex_sets.size(); ++i) {
        EXPECT_EQ(m.offsets[2 * i], 4096 + at);
        EXPECT_EQ(m.offsets[2 * i + 1], 4096 + at);  // changed stamp: previous restarts at current
        EXPECT_EQ(m.items[i].first_vertex, (4096 + at) / 32);
        EXPECT_EQ(m.stamps[2 * i], 1);
        const auto* o = reinterpret_cast<const SkinnedVertex*>(window.data + at);
        for (size_t v = 0; v < m.vertex_sets[i].size(); ++v) expect_vertex(o[v], m.vertex_sets[i][v], palette, "model", v);
        // The relative box is measured from joint 0 at y = 1, so the absolute one lies 1 higher.
        EXPECT_EQ(m.absolute[i].min[1], m.relative[i].min[1] + 1.0f);
        at += 32 * static_cast<int32_t>(m.vertex_sets[i].size());
    }
    EXPECT_EQ(m.model.box.min[0], std::fmin(std::fmin(m.absolute[0].min[0], m.absolute[1].min[0]), m.absolute[2].min[0]));
    // The same stamp and level again: previous = the old current offset.
    w.used = 0;
    // The count is reset because the first call filled the window, and the base moves so that the
    // current offset can be told from the previous one.
    w.offset = 8192;
    ASSERT_TRUE(Skinning::skin_model(&s.scope, &w, m.pose, m.skin_binding(), &m.bounds, &m.model, 0, nullptr));
    EXPECT_EQ(m.offsets[0], 8192);
    EXPECT_EQ(m.offsets[1], 4096);
    // A new stamp restarts the previous offsets.
    m.model.stamp = 2;
    w.used = 0;
    ASSERT_TRUE(Skinning::skin_model(&s.scope, &w, m.pose, m.skin_binding(), &m.bounds, &m.model, 0, nullptr));
    EXPECT_EQ(m.offsets[1], 8192);
}

TEST(SkinningModel, OneByteShortFailsAtTheLastMesh) {
    TestModel m(3, 30);
    ScratchScope s;
    const int32_t need = m.bytes_needed();
    AlignedBytes window(static_cast<size_t>(need));
    // The window holds 575 bytes: the first two meshes use 352, and the third needs 224 more,
    // which ends at 576.
    VertexReservation w{nullptr, window.data, 0, 0, static_cast<uint32_t>(need - 1), 0};
    w.counter = &w.used;
    const SkinBox before = m.model.box;
    EXPECT_FALSE(Skinning::skin_model(&s.scope, &w, m.pose, m.skin_binding(), &m.bounds, &m.model, 0, nullptr));
    EXPECT_EQ(m.offsets[2], 32 * static_cast<int32_t>(m.vertex_sets[0].size()));  // second mesh skinned
    EXPECT_EQ(m.offsets[4], -1);                                            // last one not
    // A failed call may leave earlier meshes written, but the model's box keeps its old value.
    EXPECT_EQ(m.model.box.min[0], before.min[0]);
    // No window address fails as well.
    VertexReservation none{nullptr, nullptr, 0, 0, 1u << 20, 0};
    none.counter = &none.used;
    EXPECT_FALSE(Skinning::skin_model(&s.scope, &none, m.pose, m.skin_binding(), &m.bounds, &m.model, 0, nullptr));
}

TEST(SkinningModel, BonesOutsideThePoseWriteZeros) {
    TestModel m(1, 40);
    // Bone 200 does not exist in a pose of eight joints.
    m.vertex_sets[0][0].bones[0] = 200;
    m.mesh_bytes[0] = write_skin_mesh(m.vertex_sets[0]);
    // The rebuilt bytes live in a new allocation, so the part has to be pointed at them.
    m.parts[0].mesh = reinterpret_cast<const SkinMesh*>(m.mesh_bytes[0].data());
    EXPECT_FALSE(SkinMesh::check(m.mesh_bytes[0].data(), m.mesh_bytes[0].size(), 8));
    ScratchScope s;
    AlignedBytes window(static_cast<size_t>(m.bytes_needed()));
    // A nonzero fill proves that the zeros are written and not merely left over.
    std::memset(window.data, 0x5A, window.size);
    VertexReservation w{nullptr, window.data, 0, 0, static_cast<uint32_t>(m.bytes_needed()), 0};
    w.counter = &w.used;
    // The call still succeeds: the mesh keeps its reserved range, the whole of it is zeroed, and
    // its box stays empty.
    EXPECT_TRUE(Skinning::skin_model(&s.scope, &w, m.pose, m.skin_binding(), &m.bounds, &m.model, 0, nullptr));
    for (size_t i = 0; i < window.size; ++i) ASSERT_EQ(window.data[i], 0) << i;
    EXPECT_EQ(m.relative[0].min[0], FLT_MAX);
}

TEST(SkinningModel, FourWorkersGetDisjointRanges) {
    constexpr int kModels = 8;
    std::vector<std::unique_ptr<TestModel>> models;
    int32_t total = 0;
    for (int i = 0; i < kModels; ++i) {
        models.push_back(std::make_unique<TestModel>(2, 100 + i));
        total += models.back()->bytes_needed();
    }
    AlignedBytes window(static_cast<size_t>(total));
    // One reservation for all workers, with room for exactly the total: 8 models x 352 bytes =
    // 2816. A range handed out twice would overlap, and a wasted one would make a later model
    // fail.
    VertexReservation w{nullptr, window.data, 0, 0, static_cast<uint32_t>(total), 0};
    w.counter = &w.used;
    std::vector<std::thread> workers;
    std::atomic<int> failures{0};
    for (int t = 0; t < 4; ++t)
        workers.emplace_back([&, t] {
            // Scratch memory is per worker; only the reservation is shared.
            ScratchScope s;
            // Worker t takes models t and t + 4, so no model is touched by two threads.
            for (int i = t; i < kModels; i += 4)
                if (!Skinning::skin_model(&s.scope, &w, models[i]->pose, models[i]->skin_binding(), &models[i]->bounds,
                                          &models[i]->model, 0, nullptr))
                    failures++;
        });
    for (auto& th : workers) th.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(w.used, total);
    // Every mesh's range lies inside the window, no two overlap, and each holds its own vertices.
    std::vector<std::pair<int32_t, int32_t>> ranges;
    for (auto& m : models)
        for (size_t i = 0; i < m->vertex_sets.size(); ++i) {
            // The order of the ranges depends on scheduling, so each one is read back from the
            // model instead of being computed.
            const int32_t off = m->offsets[2 * i];
            ranges.push_back({off, off + 32 * static_cast<int32_t>(m->vertex_sets[i].size())});
            alignas(64) float palette[8 * 16];
            for (int j = 0; j < 8; ++j) {
                std::memcpy(palette + 16 * j, m->pose->world_matrix(j), 64);
                palette[16 * j + 13] -= 1.0f;
            }
            const auto* o = reinterpret_cast<const SkinnedVertex*>(window.data + off);
            for (size_t v = 0; v < m->vertex_sets[i].size(); ++v) expect_vertex(o[v], m->vertex_sets[i][v], palette, "parallel", v);
        }
    std::sort(ranges.begin(), ranges.end());
    // Once the ranges are sorted by start, comparing neighbours is enough to show that none
    // overlap.
    for (size_t i = 1; i < ranges.size(); ++i) EXPECT_LE(ranges[i - 1].second, ranges[i].first);
}

// A delta table of one entry whose level-0 list holds one group of `blocks` blocks of two records.
std::vector<unsigned char> delta_table(int32_t blocks) {
    std::vector<unsigned char> t(512, 0);
    auto put = [&](size_t at, auto v) { std::memcpy(t.data() + at, &v, sizeof v); };
    put(0, int32_t{1});
    put(8, int32_t{40});  // group count at 40
    put(16, int32_t{44});  // level 0 list at 44
    // Six levels have a list offset, and -1 means that the level has no list.
    for (int l = 1; l < 6; ++l) put(16 + 4 * l, int32_t{-1});
    put(40, int32_t{1});
    put(44, int32_t{2});  // records per block
    put(48, blocks);
    size_t at = 52;
    for (int b = 0; b < blocks; ++b) {
        // Record: weight 0, pairs (2.0 -> slot 3), (0.0 -> slot 4); record: weight 1, (1.0 -> slot 3), (5 -> slot 200).
        put(at, int32_t{0});
        t[at + 4] = 2;
        // Pairs of a value and a slot start 8 bytes into the record, so two of them make it 8 + 2
        // x 8 = 24 bytes long.
        put(at + 8, 2.0f), put(at + 12, int32_t{3}), put(at + 16, 0.0f), put(at + 20, int32_t{4});
        at += 24;
        put(at, int32_t{1});
        t[at + 4] = 2;
        // The value grows with the block number so that blocks give different results. Slot 200
        // lies beyond the 128 floats of a block.
        put(at + 8, 1.0f + b), put(at + 12, int32_t{3}), put(at + 16, 5.0f), put(at + 20, int32_t{200});
        at += 24;
    }
    return t;
}

TEST(SkinningDeltas, BlocksKeepTheLargestWeightedValue) {
    const auto table = delta_table(2);
    const SkinDeltaMesh mesh{table.data()};
    const uint8_t on = 1;
    // The second source has no active flag and must be skipped, although its mesh is valid.
    const SkinDeltaSource sources[2] = {{&on, &mesh}, {nullptr, &mesh}};
    const float weights[2] = {0.25f, 0.75f};
    AlignedBytes out(1024 + 512);
    // The fill shows that a block is cleared before values are gathered: slot 0 is named by no
    // record and must still read 0.
    std::memset(out.data, 0x7F, out.size);
    // Each block takes 128 floats, 512 bytes; three would need 1536, one more than the capacity.
    VertexReservation d{nullptr, out.data, 0, 0, 1024 + 511, 0};  // room for two blocks only
    d.counter = &d.used;
    Skinning::accumulate_deltas(&d, weights, sources, 2, 0);
    const float* b0 = reinterpret_cast<const float*>(out.data);
    const float* b1 = b0 + 128;
    EXPECT_EQ(b0[3], 0.75f);  // max(0.25 x 2, 0.75 x 1)
    EXPECT_EQ(b1[3], 1.5f);   // max(0.5, 0.75 x 2)
    EXPECT_EQ(b0[4], 0.0f);   // a zero value never lowers and nothing else is named
    EXPECT_EQ(b0[0], 0.0f);
    EXPECT_EQ(d.used, 1024);  // the inactive source reserves nothing
    // A third block that does not fit writes nothing.
    const auto three = delta_table(3);
    const SkinDeltaMesh mesh3{three.data()};
    const SkinDeltaSource s3{&on, &mesh3};
    std::memset(out.data, 0x7F, out.size);
    // Starts from an empty window again, so the third block fails for lack of room and not because
    // of the earlier call.
    d.used = 0;
    Skinning::accumulate_deltas(&d, weights, &s3, 1, 0);
    EXPECT_EQ(out.data[1024], 0x7F);
    // Level 1 has no list: nothing at all.
    d.used = 0;
    Skinning::accumulate_deltas(&d, weights, &s3, 1, 1);
    EXPECT_EQ(d.used, 0);
}

}  // namespace

namespace {

// The visibility job's skinning: installed at start-up, it skins an object's skin data into the
// context's window, clamps the level of detail to the object's, and refuses what it cannot skin.
TEST(SkinningEntry, InstalledForTheVisibilityJobAndRefusesWhatItCannotSkin) {
    ASSERT_EQ(g_skin_model, &Skinning::skin_render_object);
    TestModel m(2, 50);
    SkinnedObjectData data{m.skin_binding(), m.bounds, m.model};
    // With one level, the request for level 4 below is clamped to level 0, the only one that has a
    // part.
    data.fields.lod_count = 1;
    const int32_t need = m.bytes_needed();
    AlignedBytes window(static_cast<size_t>(need));
    SkinningContext context{};
    // The capacity is exact, so the first call fills the window and the same call repeated must be
    // refused.
    context.vertices = VertexReservation{nullptr, window.data, 0, 1024, static_cast<uint32_t>(need), 0};
    context.vertices.counter = &context.vertices.used;
    // These totals are shared by the whole process, so the test compares differences.
    const int64_t skinned = Skinning::objects_skinned(), refused = Skinning::objects_refused();
    EXPECT_TRUE(g_skin_model(&context, m.pose, &data, nullptr, nullptr, 4, nullptr));  // level 4 of a one-level object
    EXPECT_EQ(context.vertices.used, need);
    EXPECT_EQ(m.offsets[0], 1024);
    EXPECT_EQ(m.offsets[2], 1024 + 32 * static_cast<int32_t>(m.vertex_sets[0].size()));
    EXPECT_FALSE(g_skin_model(&context, m.pose, &data, nullptr, nullptr, 0, nullptr));  // the window is full
    EXPECT_FALSE(g_skin_model(nullptr, m.pose, &data, nullptr, nullptr, 0, nullptr));
    EXPECT_FALSE(g_skin_model(&context, nullptr, &data, nullptr, nullptr, 0, nullptr));
    EXPECT_FALSE(g_skin_model(&context, m.pose, nullptr, nullptr, nullptr, 0, nullptr));
    EXPECT_EQ(Skinning::objects_skinned(), skinned + 1);
    // The full window and the three null arguments each count as one refusal, even when the
    // context itself is null.
    EXPECT_EQ(Skinning::objects_refused(), refused + 4);
}

}  // namespace
