// Model files: the check, shared buffers, substitutions, CPU skinning sources, poses and the
// bind table, on the headless device.
#include "render/skinned_model.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "render/shader_library.h"
#include "tests/render/render_test_support.h"

namespace gpu = host::gpu;

namespace {

std::vector<uint8_t> filled(size_t n, uint8_t v) { return std::vector<uint8_t>(n, v); }

// Two geometries: 0 (six vertices) shared by meshes 0 and 1 (vertices 0-3 and 2-5, six 16-bit
// indices of values below 4), 1 (four vertices) used by mesh 2 (vertices 1-3; CPU-skinned in some
// tests).
ModelBlobWriter two_geometries(const std::string& program0, const std::string& program1) {
    ModelBlobWriter w;
    // Each stream has its own fill byte, so a test can tell where a copied byte came from: 3 and 4
    // mark the two streams of geometry 1.
    w.geometries = {{program0, {{filled(6 * 24, 1), 24, 1, 0}, {filled(6 * 12, 2), 12, 1, 0}}},
                    {program1, {{filled(4 * 48, 3), 48, 1, 0}, {filled(4 * 10, 4), 10, 1, 0}}}};
    // Little-endian byte pairs: indices 0, 1, 2, 3, 2, 1. They make two triangles, and the highest
    // value, 3, just fits the four vertices of meshes a and b.
    w.index_lists = {{{0, 0, 1, 0, 2, 0, 3, 0, 2, 0, 1, 0}, 2}};
    w.skin_records = {filled(20, 9)};
    w.bounds = {{-1, -2, -3, 1, 2, 3}};
    w.joints = {{"Root", -1, {}}, {"Spine", 0, {}}};
    ModelBlobWriter::Mesh a;
    a.index_list = 0;
    a.index_count = 6;
    a.vertex_count = 4;
    ModelBlobWriter::Mesh b = a;
    // Vertices 2 to 5 end exactly at the geometry's six, so raising either the first vertex or the
    // count by one runs past the streams. The damage cases below rely on this.
    b.first_vertex = 2;
    ModelBlobWriter::Mesh c;
    c.geometry = 1;
    c.vertex_count = 3;
    // Vertices 1 to 3 likewise end at the last of geometry 1's four.
    c.first_vertex = 1;
    w.meshes = {a, b, c};
    return w;
}

class SkinnedModelTest : public RenderDeviceTest {
protected:
    void SetUp() override {
        RenderDeviceTest::SetUp();
        ASSERT_NE(make(default_settings()), nullptr);
        // The pairs are static and would carry over from one test to the next. A test that wants a
        // substitute program writes its pair after this.
        std::memset(ModelProgramCache::pairs, 0, sizeof ModelProgramCache::pairs);
    }
    // Copies the blob into blob_ so that bytes built as a temporary stay alive after the call; the
    // next load replaces them.
    SkinnedModel* load(const std::vector<uint8_t>& blob, bool share_world = false, bool fifth = false) {
        blob_ = blob;
        return SkinnedModel::load(device_, blob_.data(), blob_.size(), {"model", nullptr, share_world, fifth});
    }
    // The device's objects go first, because release works on the model that destroy then frees.
    void drop(SkinnedModel* m) {
        m->release(device_);
        SkinnedModel::destroy(m);
    }
    // Tests compare this with a count taken before loading, so buffers that exist apart from the
    // model do not matter.
    int64_t buffers() const { return gpu::GpuControl::live_objects(gpu::GpuObjectKind::kBuffer); }
    std::vector<uint8_t> blob_;
};

TEST_F(SkinnedModelTest, MeshesSharingAGeometryShareItsBuffers) {
    const int64_t before = buffers();
    SkinnedModel* m = load(two_geometries("plain", "plain").build());
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->mesh_count(), 3);
    const ModelMesh& a = m->mesh(0);
    const ModelMesh& b = m->mesh(1);
    EXPECT_EQ(a.stream_count, 2);
    EXPECT_NE(a.stream_buffers[0].value, 0);
    EXPECT_EQ(b.stream_buffers[0], a.stream_buffers[0]);
    // The first mesh to use a geometry owns the buffers and later ones only hold the handles.
    // Release depends on these flags to destroy a shared buffer once, although two meshes name it.
    EXPECT_EQ(a.stream_owned[0], 1);
    EXPECT_EQ(b.stream_owned[0], 0);
    EXPECT_EQ(b.stream_offsets[0], 48u);  // stride 24 x first vertex 2
    EXPECT_EQ(b.index_buffer, a.index_buffer);
    EXPECT_EQ(b.index_owned, 0);
    // Six indices make 6 / 3 = 2 triangles.
    EXPECT_EQ(a.triangle_count, 2);
    EXPECT_FLOAT_EQ(a.bounds_max[2], 3);
    // Mesh 2 has no index list.
    EXPECT_EQ(m->mesh(2).index_buffer.value, 0);
    // 2 + 2 streams and one index buffer.
    EXPECT_EQ(buffers() - before, 5);
    drop(m);
    EXPECT_EQ(buffers(), before);  // each destroyed once
}

TEST_F(SkinnedModelTest, SubstitutionsAndTheFifthKey) {
    // Pair k gets program 0x10000 + k, so the program found in a mesh tells which key matched.
    for (int k = 0; k < 5; ++k)
        ModelProgramCache::pairs[k] = {static_cast<int32_t>(library_name_hash(ModelProgramCache::kKeyNames[k])),
                                       0x10000u + static_cast<uint32_t>(k)};
    struct Case {
        int key;
        bool fifth;
        uint32_t program;
        int32_t slot;
        uint8_t cpu;
    };
    // The first four keys give slot key + 1 and CPU skinning: key 3 gives program 0x10003 and slot
    // 4. The fifth is substituted only when the load asks for it, and even then it keeps slot -1
    // and is not CPU-skinned.
    const Case cases[] = {{0, false, 0x10000, 1, 1}, {3, false, 0x10003, 4, 1}, {4, false, 0, -1, 0}, {4, true, 0x10004, -1, 0}};
    for (const Case& c : cases) {
        SkinnedModel* m = load(two_geometries("plain", ModelProgramCache::kKeyNames[c.key]).build(), false, c.fifth);
        ASSERT_NE(m, nullptr);
        const ModelMesh& mesh = m->mesh(2);
        EXPECT_EQ(mesh.program, c.program) << c.key;
        EXPECT_EQ(mesh.program_slot, c.slot) << c.key;
        EXPECT_EQ(mesh.cpu_skinned, c.cpu) << c.key;
        // Decided per mesh: the first geometry's meshes still have their buffers.
        EXPECT_EQ(m->mesh(0).cpu_skinned, 0);
        EXPECT_NE(m->mesh(0).stream_buffers[0].value, 0);
        drop(m);
    }
    // Runs over the pairs filled above, so the zero program checked below shows that init
    // overwrites old entries instead of keeping them.
    ModelProgramCache::init(device_);  // no library: keys hashed, no substitutes
    EXPECT_EQ(static_cast<uint32_t>(ModelProgramCache::pairs[1].key), library_name_hash("skin_cloth"));
    EXPECT_EQ(ModelProgramCache::pairs[1].program, 0u);
}

TEST_F(SkinnedModelTest, CpuSkinnedMeshKeepsItsSourceVertices) {
    ModelProgramCache::pairs[0] = {static_cast<int32_t>(library_name_hash(ModelProgramCache::kKeyNames[0])), 7u};
    const int64_t before = buffers();
    SkinnedModel* m = load(two_geometries("plain", ModelProgramCache::kKeyNames[0]).build());
    ASSERT_NE(m, nullptr);
    const ModelMesh& c = m->mesh(2);
    EXPECT_EQ(c.stream_count, 2);
    EXPECT_EQ(c.stream_buffers[0].value, 0);
    // The file's second stream has stride 10, yet the mesh reports 32: a CPU-skinned mesh does not
    // take this stride from the file.
    EXPECT_EQ(c.stream_strides[1], 32);
    ASSERT_NE(c.skin_source, nullptr);
    // The source block must start on a 64-byte boundary.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(c.skin_source) % 64, 0u);
    EXPECT_EQ(c.skin_source->vertex_count, 3);
    // Byte 19 is the last of the 20-byte skin record, so the whole record was copied.
    EXPECT_EQ(c.skin_source->skin_record[19], 9);
    EXPECT_EQ(c.skin_source->vertices[0], 3);
    // Three vertices of 10 bytes take 30 bytes; byte 29 is the last and still holds the second
    // stream's fill.
    EXPECT_EQ(c.skin_source->skin_data[29], 4);
    // What remains is geometry 0's two streams and the one index buffer.
    EXPECT_EQ(buffers() - before, 3);  // geometry 1 uploads nothing
    drop(m);
}

TEST_F(SkinnedModelTest, JointTablePosesWithAndWithoutSharedWorlds) {
    ModelBlobWriter w = two_geometries("plain", "plain");
    // Translation sits in elements 12 to 14, so this moves a joint by 2 along y from its parent.
    const std::vector<float> up = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 2, 0, 1};
    w.joints = {{"Root", -1, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 0, 0, 1}}, {"Spine", 0, up}, {"Head", 1, up}};
    SkinnedModel* apart = load(w.build());
    ASSERT_NE(apart, nullptr);
    EXPECT_EQ(apart->pose->world_count, 3);
    // World matrices chain through the parents: x = 5 comes from Root, y = 2 + 2 = 4 from Spine
    // and Head.
    EXPECT_FLOAT_EQ(apart->pose->world_matrix(2)[12], 5);
    EXPECT_FLOAT_EQ(apart->pose->world_matrix(2)[13], 4);
    // The file spells it "Head": the lookup ignores case.
    EXPECT_EQ(apart->pose->find_joint("head"), 2);
    drop(apart);
    SkinnedModel* shared = load(w.build(), true);
    ASSERT_NE(shared, nullptr);
    // With shared worlds the pose has no world matrices of its own. The locals change meaning too:
    // Head's holds y = 4, gathered from Spine and itself, and Root's offset of 5 is left out.
    EXPECT_EQ(shared->pose->world_count, 0);
    EXPECT_FLOAT_EQ(shared->pose->local_matrix(0)[12], 0);  // joint 0 keeps the identity
    EXPECT_FLOAT_EQ(shared->pose->local_matrix(2)[13], 4);
    drop(shared);
}

TEST_F(SkinnedModelTest, BindDataGivesLocalsAndTheBindTable) {
    ModelBlobWriter w = two_geometries("plain", "plain");
    // The last matrix of each entry gives the pose's locals, and the one before it goes into the
    // bind table. For "bc" the local is (1, 3, 0) taken relative to the parent's (1, 0, 0), which
    // leaves (0, 3, 0).
    w.binds = {{"a", -1, {}, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 1}},
               {"bc", 0, {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1}, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 3, 0, 1}}};
    SkinnedModel* m = load(w.build());
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->pose->joint_count, 2);
    EXPECT_FLOAT_EQ(m->pose->local_matrix(1)[12], 0);  // model bind x inverse(parent's)
    EXPECT_FLOAT_EQ(m->pose->local_matrix(1)[13], 3);
    ASSERT_NE(m->bind_table, nullptr);
    // f = align16(20 + 56 + 5) = 96; 96 + 128 = 224.
    EXPECT_EQ(m->bind_table->total_size, 224u);
    EXPECT_EQ(m->bind_table->entries, 16);
    // The offset counts from its own field, at byte 12, so 12 + 84 reaches the matrices at 96.
    EXPECT_EQ(m->bind_table->matrices, 96 - 12);
    EXPECT_STREQ(m->bind_table->name(1), "bc");
    EXPECT_FLOAT_EQ(m->bind_table->matrix(1)[0], 2);
    drop(m);
    ModelBlobWriter one = two_geometries("plain", "plain");
    one.binds = {{"a", -1, {}, {}}};
    SkinnedModel* single = load(one.build());
    EXPECT_EQ(single->bind_table->total_size, 128u);  // align16(20 + 28 + 2) + 64
    drop(single);
}

TEST_F(SkinnedModelTest, DamagedFilesAreRefused) {
    // Each case makes its change to a freshly built good file, so a refusal can only come from
    // that change.
    struct Case {
        const char* what;
        void (*damage)(ModelBlobWriter&);
    };
    // Some of the sums: mesh 1 with five vertices from 2, or four from 3, needs seven of six. Byte
    // 10 of the index list is the low byte of the sixth index, which turns from 1 into 4. A parent
    // of 0xFFFF would read as -1, a valid root, if it were cut to 16 bits.
    const Case cases[] = {
        {"six streams", [](ModelBlobWriter& w) { w.geometries[0].streams.resize(6, {filled(4, 0), 4, 1, 0}); }},
        {"geometry index", [](ModelBlobWriter& w) { w.meshes[0].geometry = 2; }},
        {"index list index", [](ModelBlobWriter& w) { w.meshes[0].index_list = 1; }},
        {"bounds index", [](ModelBlobWriter& w) { w.meshes[1].bounds = -1; }},
        {"parent after child", [](ModelBlobWriter& w) { w.joints[0].parent = 1; }},
        {"bind parent after child", [](ModelBlobWriter& w) { w.binds = {{"a", 0, {}, {}}}; }},
        // Counts and values the file cannot hold: vertices past the streams (six of them), indices
        // past the list (six 16-bit ones), index values past the mesh's four vertices, parents
        // that are neither -1 nor a joint before.
        {"vertex count past the streams", [](ModelBlobWriter& w) { w.meshes[1].vertex_count = 5; }},
        {"first vertex past the streams", [](ModelBlobWriter& w) { w.meshes[1].first_vertex = 3; }},
        {"skinned vertices past the streams", [](ModelBlobWriter& w) { w.meshes[2].vertex_count = 0x7FFFFFFF; }},
        {"seven indices of six", [](ModelBlobWriter& w) { w.meshes[0].index_count = 7; }},
        {"index count 0x7FFFFFFF", [](ModelBlobWriter& w) { w.meshes[0].index_count = 0x7FFFFFFF; }},
        {"index count 0xD860EDF0", [](ModelBlobWriter& w) { w.meshes[0].index_count = 0xD860EDF0u; }},
        {"32-bit indices of a 16-bit list", [](ModelBlobWriter& w) { w.meshes[0].index_format = 1; }},
        {"an index past the vertices", [](ModelBlobWriter& w) { w.index_lists[0].bytes[10] = 4; }},
        {"joint parent -7", [](ModelBlobWriter& w) { w.joints[1].parent = -7; }},
        {"joint parent 0x7FFFFFFF", [](ModelBlobWriter& w) { w.joints[1].parent = 0x7FFFFFFF; }},
        {"joint parent 0x0000FFFF", [](ModelBlobWriter& w) { w.joints[1].parent = 0xFFFF; }},
        {"bind parent -7", [](ModelBlobWriter& w) { w.binds = {{"a", -1, {}, {}}, {"b", -7, {}, {}}}; }},
    };
    for (const Case& c : cases) {
        ModelBlobWriter w = two_geometries("plain", "plain");
        c.damage(w);
        const std::vector<uint8_t> b = w.build();
        EXPECT_FALSE(model_blob_check(b.data(), b.size())) << c.what;
    }
    std::vector<uint8_t> good = two_geometries("plain", "plain").build();
    // The edits below start from this file; if it were refused itself, their refusals would prove
    // nothing.
    ASSERT_TRUE(model_blob_check(good.data(), good.size()));
    // A stream whose data runs past the data region: patch its size word in place.
    std::vector<uint8_t> big = good;
    int32_t rel;
    // Offsets in the file count from the word that holds them, so the word's position plus its
    // value is the target. From byte 12 this leads to the table of stream lists, then through its
    // first entry, 4 bytes in, to geometry 0's list.
    std::memcpy(&rel, big.data() + 12, 4);
    const size_t list_table = 12 + static_cast<size_t>(rel);
    std::memcpy(&rel, big.data() + list_table + 4, 4);
    const size_t list = list_table + 4 + static_cast<size_t>(rel);
    // 2^30 is still positive as a signed word, so this tests the bound against the data and not
    // the sign.
    const uint32_t huge = 1u << 30;
    std::memcpy(big.data() + list + 4 + 4, &huge, 4);
    EXPECT_FALSE(model_blob_check(big.data(), big.size()));
    // The bytes are good but the stated length is too short: the check has to go by the size it is
    // given.
    EXPECT_FALSE(model_blob_check(good.data(), 40));
    // Loading refuses such a file as well and returns null; TearDown's count would show any buffer
    // left behind.
    EXPECT_EQ(SkinnedModel::load(device_, big.data(), big.size(), {"m", nullptr, false, false}), nullptr);
    // A mesh record one byte off its alignment (records are read in place): its table entry moved.
    std::vector<uint8_t> skewed = good;
    std::memcpy(&rel, skewed.data() + 32, 4);
    const size_t mesh_table = 32 + static_cast<size_t>(rel);
    std::memcpy(&rel, skewed.data() + mesh_table + 4, 4);
    rel += 1;
    std::memcpy(skewed.data() + mesh_table + 4, &rel, 4);
    EXPECT_FALSE(model_blob_check(skewed.data(), skewed.size()));
    // The same file at an address that is not 4-aligned.
    std::vector<uint8_t> shifted(good.size() + 1);
    std::memcpy(shifted.data() + 1, good.data(), good.size());
    EXPECT_FALSE(model_blob_check(shifted.data() + 1, good.size()));
}

}  // namespace

#include "render/skinned_model_asset.h"

namespace {

TEST_F(SkinnedModelTest, AssetsLoadByNameThroughTheCache) {
    MemoryFileReadService files;
    files.set_polls_until_done(1);
    files.add_file("models/bat", two_geometries("plain", "plain").build());
    std::vector<uint8_t> broken = two_geometries("plain", "plain").build();
    broken[8] = 0x7F;  // the geometry table points past the end
    files.add_file("models/broken", broken);
    // Cleared again at the end of the test, because TearDown destroys the device this points to.
    g_render_system.device = device_;
    const int64_t before = buffers();
    {
        // The inner scope ends the cache while the device and the file service still exist, so the
        // counts after it see the result of its cleanup.
        ResourceCache cache(&files);
        SkinnedModelAsset* bat = SkinnedModelAsset::get_or_create(&cache, "models/bat", 1, 0, false);
        // A repeated name returns the asset already there, which is why four calls leave three
        // entries.
        EXPECT_EQ(SkinnedModelAsset::get_or_create(&cache, "models/bat", 1, 0, false), bat);
        SkinnedModelAsset* bad = SkinnedModelAsset::get_or_create(&cache, "models/broken", 1, 0, false);
        SkinnedModelAsset* missing = SkinnedModelAsset::get_or_create(&cache, "models/none", 1, 0, false);
        EXPECT_EQ(cache.count(), 3);
        // This poll uses up bat's single pending answer, so the first update finishes bat while
        // the other two are still on theirs. They fail in the second update.
        EXPECT_EQ(bat->poll(), 0);  // the read answers pending once
        EXPECT_EQ(bat->model, nullptr);
        cache.update(device_);
        ASSERT_NE(bat->model, nullptr);
        EXPECT_TRUE(bat->is_unloaded());
        EXPECT_EQ(bat->model->mesh_count(), 3);
        EXPECT_STREQ(bat->model->pose->name->c_str(), "models/bat");
        cache.update(device_);  // the other two reads answer now
        EXPECT_TRUE(bad->failed);
        EXPECT_TRUE(missing->failed);
        // All five belong to bat; the failed assets hold no buffers.
        EXPECT_EQ(buffers() - before, 5);
        cache.iterating = true;
        // Asking for a new name while the cache is being iterated must end the process. The call
        // runs in a child process, so this cache gains no entry from it.
        EXPECT_DEATH(SkinnedModelAsset::get_or_create(&cache, "models/other", 1, 0, false), "");
        cache.iterating = false;
    }
    EXPECT_EQ(buffers(), before);  // the cache's end unloaded every model
    EXPECT_EQ(files.open_reads(), 0u);
    g_render_system.device = nullptr;
}

}  // namespace

namespace {

TEST_F(SkinnedModelTest, SetInstancesShareTheBindTable) {
    ModelBlobWriter w = two_geometries("plain", "plain");
    w.binds = {{"a", -1, {}, {}}};
    SkinnedModel* asset = load(w.build());
    ASSERT_NE(asset, nullptr);
    SkinnedModelSet set;
    set.device = device_;
    // The number is the mesh count. The meshes start without buffers, and the instance only
    // borrows the asset's bind table.
    SkinnedModel* a = set.create_instance(2, asset->bind_table);
    SkinnedModel* b = set.create_instance(1, asset->bind_table);
    EXPECT_EQ(a->mesh_count(), 2);
    EXPECT_FALSE(a->owns_bind_table);
    EXPECT_EQ(a->mesh(1).stream_buffers[0].value, 0);
    set.destroy_instance(a);
    EXPECT_EQ(set.models, std::vector<SkinnedModel*>{b});
    // The instance is already gone, so the set may only look for the pointer in its list and must
    // not read through it.
    set.destroy_instance(a);  // no longer in the set: nothing happens
    set.destroy_instance(b);
    // Destroying both borrowers left the table whole: align16(20 + 28 + 2) + 64 = 128. The asset
    // owns it and is therefore dropped last.
    EXPECT_EQ(asset->bind_table->total_size, 128u);  // still the asset's
    drop(asset);
}

}  // namespace
