// A model set on the headless device: set up from a script table, its models and textures from the
// scene registry, its data files read through the file service, its texture arrays, colour block,
// clip buffer and instance buffer on the device, and its instanced draws in the call log.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "anim/models/instance_blob.h"
#include "anim/models/model_resources.h"
#include "anim/models/model_set.h"
#include "anim/models/model_set_script.h"
#include "anim/named_resource.h"
#include "render/model_resource.h"
#include "render/resource_registry.h"
#include "render/skinned_model.h"
#include "game/state/jobs/job_system.h"
#include "game/state/jobs/job_system_script.h"
#include "script/binding/hash.h"
#include "script/binding/script_state.h"

// Class records used by the script test to push the native device and registry as typed objects.
extern LuaBoundClass g_render_device_class;
extern LuaBoundClass g_resource_registry_class;
#include "tests/render/execution_fixture.h"

namespace gpu = host::gpu;
using gpu::GpuCallOp;
using gpu::GpuControl;

namespace {

// Two sub-meshes at levels 0 and 2 (indexed, 6 indices; then 3 plain vertices), and the skeleton
// Root, Spine with a bind matrix for Spine.
std::vector<uint8_t> model_file() {
    // The sizes agree with the mesh counts: 96 bytes at 24 per vertex give the 4 vertices of the
    // first mesh, and 12 bytes of 2-byte indices give its 6 indices.
    ModelBlobWriter w;
    w.geometries = {{"plain", {{std::vector<uint8_t>(96, 1), 24, 1, 0}}}, {"plain", {{std::vector<uint8_t>(64, 3), 16, 1, 0}}}};
    w.index_lists = {{std::vector<uint8_t>(12, 0), 2}};
    w.bounds = {{-1, 0, -1, 1, 2, 1}, {0, 0, 0, 5, 6, 7}};
    // Spine names joint 0, Root, as its parent. Its first matrix is the identity with a 3 in the
    // last row, a shift along y.
    w.binds = {{"Root", -1, {}, {}},
               {"Spine", 0, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 3, 0, 1}, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}}};
    ModelBlobWriter::Mesh a;
    a.index_list = 0;
    a.index_count = 6;
    a.index_format = 0;
    a.vertex_count = 4;
    a.skin_record = -1;
    ModelBlobWriter::Mesh b;
    b.geometry = 1;
    b.bounds = 1;
    b.vertex_count = 3;
    // This value puts the second mesh at level 2. It names no index list, so it is the one drawn
    // from plain vertices.
    b.word_a = 2;
    b.skin_record = -1;
    w.meshes = {a, b};
    return w.build();
}

// Clip "walk" over two frames of the two joints.
std::vector<unsigned char> animation_file() {
    AnimationFile f;
    f.joints = {"Root", "Spine"};
    f.clips = {{"walk", 0, 2, 1}};
    // Poses are stored frame by frame, with the joints in order inside each frame, so frame 1 of
    // Spine is entry 1 * 2 + 1 = 3. Only Spine moves, from x = 0 to x = 1, which keeps the two
    // frames distinct.
    for (int fr = 0; fr < 2; ++fr) {
        f.poses.push_back({{0, 0, 0, 1}, {0, 0, 0, 1}});
        f.poses.push_back({{0, 0, 0, 1}, {static_cast<float>(fr), 0, 0, 1}});
    }
    return write_animation_file(f);
}

// The chunk returns the table, so the fixture can read it from the top of the stack. The body kind
// names two texture sets, which become the two layers of its array, while set_b leaves out the
// normal texture that set_a has.
constexpr const char* kSetupScript = R"(
return { kinds = {
  base = { { name = "alpha", model = "base", width = 16, height = 16, variants = { red = { "red", "red", "skin" } } } },
  body = { { name = "body", model = "body", choices = { 0 },
             set_a = { colour = "shirt", normal = "shirt", textures = { "shirt" } },
             set_b = { textures = { "pants" } } } },
} })";

// Programs that bind resource-set slots 0 and 1 (registers 0-1 and 2-3) on the pixel stage.
GraphicsProgram crowd_program(int32_t pixel) {
    // Bits 0 and 1 of 0x3 stand for the two bound slots, and the four bits of 0xF cover registers
    // 0 to 3, which those slots span.
    GraphicsProgram p = test_program(pixel);
    p.resource_set_masks[0] = 0x3;
    p.resource_set_union = 0x3;
    p.resource_set_bases = 0x10;
    p.resource_set_counts = 0x11;
    p.shader_resource_masks[0] = 0xF;
    return p;
}

ShaderLibraryWriter crowd_library() {
    ShaderLibraryWriter w;
    w.add_shader(kLibraryPixel, {'p', 's', '0'});
    w.add_shader(kLibraryPixel, {'p', 's', '1'});
    w.add_shader(kLibraryVertex, {'v', 's', '0'});
    w.add_program(crowd_program(0));
    w.add_program(crowd_program(1));
    // The 2048 bytes reserved here are the least the set's colour block may report once it is
    // created from this library.
    const uint32_t cb = w.add_constant_buffer(0, std::vector<uint8_t>(2048, 0));
    // Both techniques share this group. The order of its entries is the order of handles in the
    // resource set, so the colour array is found at index 0 and the normal array at index 2.
    const ShaderLibraryWriter::Group textures{InstancedModelSet::kTextureGroupName,
                                              0,
                                              {{"colour_array", 0}, {"detail_array", 1}, {"normal_array", 2}, {"gloss_array", 3}}};
    // Entry and block names come from the constants of InstancedModelSet, because the set looks
    // its techniques up by name; a different name would leave library_index at -1. Only this
    // technique carries the colour block, and only the animated one carries the clip group.
    ShaderLibraryWriter::Technique base;
    base.name = InstancedModelSet::kLibraryEntryNames[0];
    base.passes = {{{0, 0}}};
    base.layouts = {{InstancedModelSet::kColourBlockName, 2, cb, {{"colours", 0}}}};
    base.groups = {textures};
    w.add_technique(base);
    ShaderLibraryWriter::Technique animated;
    animated.name = InstancedModelSet::kLibraryEntryNames[1];
    animated.passes = {{{0, 1}}};
    animated.groups = {textures, {InstancedModelSet::kClipGroupName, 1, {{InstancedModelSet::kClipSlotName, 0}}}};
    w.add_technique(animated);
    return w;
}

// The fixture builds what a set needs around the headless device: a shader library, model and clip
// files, a registry and the parsed setup table. Textures and instance files are left to each test,
// so that a test can decide when, or whether, a set becomes ready.
class ModelSetGpuTest : public ExecutionTest {
protected:
    RenderSettings settings() const override {
        RenderSettings s = default_settings();
        s.texture_capacity = 128;
        return s;
    }
    void SetUp() override {
        ExecutionTest::SetUp();
        // The library has to be in place before make_set, since the set looks up its entries while
        // it is being constructed.
        ASSERT_EQ(load_library(crowd_library()), 0);
        registry_ = std::make_unique<ResourceRegistry>(&files_);
        registry_->set_device(device_);
        files_.add_file("models/crowd/base", model_file());
        files_.add_file("models/crowd/body", model_file());
        const std::vector<unsigned char> clips = animation_file();
        files_.add_file(InstancedModelSet::kAnimationFilePath, std::vector<uint8_t>(clips.begin(), clips.end()));
        resources_ = std::make_unique<RegistryModelSetResources>(registry_.get());
        ScriptState::reset_for_tests();
        lua_ = ScriptState::create();
        ASSERT_NE(lua_, nullptr);
        ScriptState::bring_up(lua_);
        ASSERT_TRUE(script_run_string(lua_, kSetupScript, "=setup", 1)) << last_script_error();
        // The description is read while the table is on top of the stack. Storing the table as the
        // global setup then pops it and keeps it for the test that builds its set in Lua.
        desc_ = read_model_set_desc(lua_, -1);
        lua_setglobal(lua_, "setup");
    }
    void TearDown() override {
        // The order matters. Closing the state first destroys sets still owned by scripts while
        // the device and registry exist; the resource adapter goes before the registry it points
        // to, and the base fixture goes last because the steps before it use device_.
        ScriptState::close(lua_);
        resources_.reset();
        for (NamedResource* r : textures_) {
            // The test made the device texture itself, so it destroys it here, before giving up
            // the reference through which the handle is reached.
            device_->destroy_texture(r->texture);
            NamedResource::release(registry_.get(), r);
        }
        textures_.clear();
        registry_.reset();
        ExecutionTest::TearDown();
    }
    // The named textures the set-up names, 16 x 16 with 5 mips, each on the device.
    void add_textures() {
        for (const char* name : {"red_c", "skin_n", "skin_s", "shirt_c", "shirt_n", "shirt_s", "pants_c"}) {
            // The device texture is filled in by hand in place of a real texture load. Until it is
            // there, finish_loading keeps returning false. The references gathered in textures_
            // are given back in TearDown.
            NamedResource* r = NamedResource::find_or_load(registry_.get(), name);
            r->texture = device_->create_texture(test_name(name), kTextureShaderResource | kTextureMipChain, 16, 16, 1, 5, 3, nullptr,
                                                 kNoTexture, nullptr);
            textures_.push_back(r);
        }
    }
    // The name selects models/crowd/<name>.instances. With no job system given, the tests step the
    // set with run_frame_jobs_inline. Each set is built from the same desc_, so sets differ only
    // by name, seed and jobs.
    std::unique_ptr<InstancedModelSet> make_set(const char* name, int32_t seed, JobSystem* jobs = nullptr) {
        InstancedModelSetConfig c;
        c.jobs = jobs;
        c.resources = resources_.get();
        c.device = device_;
        c.files = &files_;
        c.name = name;
        c.quality = 1;  // two mip levels skipped
        c.random_seed = seed;
        return std::make_unique<InstancedModelSet>(c, desc_);
    }

    MemoryFileReadService files_;
    std::unique_ptr<ResourceRegistry> registry_;
    std::unique_ptr<RegistryModelSetResources> resources_;
    std::vector<NamedResource*> textures_;
    lua_State* lua_ = nullptr;
    ModelSetDesc desc_;
};

// Records stand one unit apart along x, all at z = 10, a value the draw test later looks for in
// the instance buffer. The flag value cycles through 0, 2 and 4.
std::vector<InstanceRecord> crowd(int n) {
    std::vector<InstanceRecord> r;
    for (int i = 0; i < n; ++i)
        r.push_back(make_instance_record(static_cast<float>(i), 0, 10, "alpha", "red", static_cast<uint32_t>((i % 3) << 1), 0.5f));
    return r;
}

// This follows one set through its whole life: construction, waiting for files and textures,
// baking, clip assignment, three draws under different conditions, and release. The steps depend
// on each other, so a new check must respect the state left by those before it.
TEST_F(ModelSetGpuTest, LoadsPlacesBakesAndDrawsInstancedPerLevelOfDetail) {
    files_.add_file("models/crowd/stand.instances", write_instance_file({"stand"}, crowd(7)));
    files_.set_polls_until_done(1);
    auto set = make_set("stand", 1234);
    EXPECT_GE(set->library_index[0], 0);
    EXPECT_GE(set->library_index[1], 0);
    ASSERT_NE(set->gpu_instances.buffer.value, 0);
    // The buffer holds two elements of 0x800000 bytes, and frames take turns between them, so that
    // one frame's records are not overwritten by the next.
    EXPECT_EQ(device_->buffer(set->gpu_instances.buffer)->size, 2u * 0x800000);
    ASSERT_NE(set->colour_block.handle, kNoConstantBuffer);
    EXPECT_GE(set->colour_block.size, 2048u);

    // Not ready while the textures have no device texture and the files are being read.
    EXPECT_FALSE(set->finish_loading());
    add_textures();
    bool ready = false;
    // Each call polls the reads once more, and one unfinished poll was asked for above, so several
    // calls are needed. The limit of five turns a read that never ends into a failed assertion
    // instead of a hang.
    for (int i = 0; i < 5 && !ready; ++i) ready = set->finish_loading();
    ASSERT_TRUE(ready);
    EXPECT_TRUE(set->has_instances);
    ASSERT_EQ(set->instances.size(), 7u);

    // Texture arrays: 16 x 16 with 5 mips, two skipped at quality 1.
    ASSERT_EQ(set->batches.size(), 2u);
    const ModelTextureBatch& base = set->batches[0];
    ASSERT_NE(base.array_texture[0], 0);
    // Skipping two levels halves 16 twice, to 8 and then 4, and leaves 5 - 2 = 3 mips, of sizes 4,
    // 2 and 1.
    const TextureInfo info = device_->texture_info(TextureHandle(base.array_texture[0]));
    EXPECT_EQ(info.width, 4u);
    EXPECT_EQ(info.mips, 3u);
    EXPECT_EQ(base.array_texture[1] != 0, true);
    ASSERT_NE(base.resource_binding.set, kNoResourceSet);
    EXPECT_EQ(device_->resource_set(base.resource_binding.set)->handles()[0], base.array_texture[0]);
    EXPECT_EQ(device_->resource_set(base.resource_binding.set)->handles()[2], base.array_texture[2]);
    const ModelTextureBatch& body = set->batches[1];
    ASSERT_NE(body.array_texture[0], 0);
    EXPECT_EQ(device_->texture_info(TextureHandle(body.array_texture[0])).array_size, 2u);  // shirt, pants
    for (const auto& b : set->batches)
        for (const auto& list : b.textures) EXPECT_TRUE(list.empty());

    // The baked clip buffer: 2 frames x 2 joints of 32 bytes, bound in the clip group.
    ASSERT_TRUE(resource_slot_is_buffer(set->clip_buffer));
    const BufferEntry* clips = device_->buffer(resource_slot_buffer(set->clip_buffer));
    ASSERT_NE(clips, nullptr);
    // Each joint pose is two vectors of four floats, or 32 bytes, so 2 frames times 2 joints give
    // 4 elements and 128 bytes.
    EXPECT_EQ(clips->size, 4u * 32);
    EXPECT_EQ(clips->bind_flags, 0x48u);
    EXPECT_EQ(set->baked_element_count, 4);
    ASSERT_NE(set->clip_binding.set, kNoResourceSet);
    EXPECT_EQ(device_->resource_set(set->clip_binding.set)->handles()[0], set->clip_buffer);

    // The sub-mesh levels are 0 and 2: two LOD records, the second a copy of the first.
    const ModelPart* part0 = set->part_lists[0][0].parts[0];
    ASSERT_EQ(part0->lods[0].items.size(), 1u);
    ASSERT_EQ(part0->lods[1].items.size(), 1u);
    EXPECT_EQ(part0->lods[1].items[0].draw_kind, kDrawIndexed);
    EXPECT_EQ(part0->lods[0].bindings[0], set->gpu_instances.buffer.value);

    const std::vector<std::string> walk = {"walk"};
    // Both lists hold only "walk", so whichever list an instance draws from, its clip id must be
    // the hash of that name.
    set->assign_clips(walk, walk, true);
    for (const ModelSetInstance& m : set->instances) EXPECT_EQ(m.clip_id, static_cast<int32_t>(hash_name_lower32("walk")));
    set->run_frame_jobs_inline(1.0f / 30);

    // The expected totals are taken from the part lists after the frame jobs have filled in the
    // instance counts. A LOD with no instances issues no draw; any other issues one per item. For
    // example, a LOD with 3 instances and 1 item adds 1 draw and 3 instances.
    int32_t expected_draws = 0, expected_instances = 0;
    for (auto& group : set->part_lists)
        for (auto& list : group)
            for (const ModelPart* p : list.parts)
                for (const ModelLodRecord& lod : p->lods)
                    if (lod.instance_count) {
                        expected_draws += static_cast<int32_t>(lod.items.size());
                        expected_instances += lod.instance_count;
                    }
    ASSERT_GT(expected_draws, 0);
    // The first record of the base part's LOD 0 is in the mapped element.
    const int32_t offset = part0->lods[0].binding_offsets[0];

    // The flag is set by hand to show that draw itself deals with the colour table and clears it.
    set->colour_table_dirty = true;
    // The log gathers calls until it is cleared, so it is emptied right before each draw that is
    // counted.
    GpuControl::clear_log(immediate());
    EXPECT_EQ(set->draw(ctx(), nullptr), expected_draws);
    EXPECT_FALSE(set->colour_table_dirty);
    EXPECT_EQ(GpuControl::count(immediate(), GpuCallOp::kDrawIndexedInstanced), static_cast<size_t>(expected_draws));
    // For an instanced draw the log keeps the index count in count and the instance count in
    // args[0]. Each draw has the 6 indices of the level 0 mesh, so the mesh of 3 plain vertices
    // takes no part here.
    int64_t drawn = 0;
    for (const gpu::GpuCall& c : GpuControl::calls(immediate()))
        if (c.op == GpuCallOp::kDrawIndexedInstanced) {
            EXPECT_EQ(c.count, 6u);
            drawn += static_cast<int64_t>(c.args[0]);
        }
    EXPECT_EQ(drawn, expected_instances);
    // The instance stream of the last draw is the instance buffer; the records hold positions.
    const auto& snap = GpuControl::snapshots(immediate()).back().state;
    EXPECT_EQ(snap.vertex_buffers[1], device_->buffer(set->gpu_instances.buffer)->buffer);
    // The bytes are copied into a local record, which avoids reading the raw buffer through a
    // pointer of another type.
    ModelInstanceGpu first;
    std::memcpy(&first, static_cast<const uint8_t*>(device_->buffer(set->gpu_instances.buffer)->buffer->data()) + offset, sizeof first);
    EXPECT_FLOAT_EQ(first.position[2], 10.0f);
    // The next frame writes the other element.
    EXPECT_EQ(set->gpu_instances.segment_offset, 0x800000u);

    // A depth block of the frame comes first: its state reaches the device.
    RenderStateDesc dd{};
    dd.presence = kPresenceDepthStencil;
    dd.depth_stencil_id = depth_id(2);
    // The block belongs to the test: it is created with a null first argument and goes back to the
    // engine heap after the draw that uses it.
    RenderStateBlock* depth = RenderStateBlock::create_from_desc(nullptr, dd);
    set->run_frame_jobs_inline(1.0f / 30);
    GpuControl::clear_log(immediate());
    EXPECT_EQ(set->draw(ctx(), nullptr, nullptr, depth), expected_draws);
    EXPECT_GE(GpuControl::count(immediate(), GpuCallOp::kOmSetDepthStencilState), 1u);
    engine_heap().free(depth);

    // Level 0 draws kind 0 only.
    set->set_level(0);
    set->run_frame_jobs_inline(1.0f / 30);
    GpuControl::clear_log(immediate());
    EXPECT_EQ(set->draw(ctx(), nullptr), static_cast<int32_t>(part0->lods[0].items.size()));

    // The handles are copied first because release_gpu clears the set's own fields. The copies are
    // what show that the device objects are gone, and not merely forgotten by the set.
    const BufferHandle instance_handle = set->gpu_instances.buffer;
    const BufferHandle clip_handle = resource_slot_buffer(set->clip_buffer);
    const ResourceSetHandle texture_set = base.resource_binding.set;
    set->release_gpu();
    EXPECT_EQ(set->gpu_instances.buffer.value, 0);
    EXPECT_EQ(set->clip_buffer, 0);
    EXPECT_EQ(device_->buffer(instance_handle), nullptr);
    EXPECT_EQ(device_->buffer(clip_handle), nullptr);
    EXPECT_EQ(device_->resource_set(texture_set), nullptr);
    EXPECT_EQ(resources_->live_models(), 0);
    set.reset();
    // The count reaches zero while the fixture still holds its seven textures, so it tells of the
    // models the set had loaded and not of those textures.
    EXPECT_EQ(registry_->scene_resource_count(), 0);
}

// The two sets have equal records and equal seeds but different names and files, so any difference
// in placement would come from something other than the seed and the data.
TEST_F(ModelSetGpuTest, AFixedSeedPlacesIdentically) {
    add_textures();
    files_.add_file("models/crowd/a.instances", write_instance_file({"a"}, crowd(20)));
    files_.add_file("models/crowd/b.instances", write_instance_file({"b"}, crowd(20)));
    auto a = make_set("a", 99), b = make_set("b", 99);
    // With the textures present and no extra polls asked for, a single call is enough to finish
    // loading.
    ASSERT_TRUE(a->finish_loading());
    ASSERT_TRUE(b->finish_loading());
    EXPECT_EQ(a->packed_instance_values, b->packed_instance_values);
    for (int32_t g = 0; g < kModelGroups; ++g)
        for (int32_t k = 0; k < kModelKinds; ++k)
            for (size_t p = 0; p < a->part_lists[g][k].parts.size(); ++p)
                for (int32_t c = 0; c < kModelCells; ++c) {
                    // Entries are compared cell by cell and in order, since a different order
                    // would also be a different placement. Serials are compared because the
                    // instance pointers belong to two separate sets and can't be equal.
                    const auto& ea = a->part_lists[g][k].parts[p]->cells[c].entries;
                    const auto& eb = b->part_lists[g][k].parts[p]->cells[c].entries;
                    ASSERT_EQ(ea.size(), eb.size());
                    for (size_t i = 0; i < ea.size(); ++i) {
                        EXPECT_EQ(ea[i].instance->serial, eb[i].instance->serial);
                        EXPECT_EQ(ea[i].phase, eb[i].phase);
                    }
                }
}

// A set stepped by three workers must give the same draws as one stepped inline. Both use the same
// file and seed, so they start from the same placement.
TEST_F(ModelSetGpuTest, WorkersWriteTheMappedInstanceBuffer) {
    add_textures();
    files_.add_file("models/crowd/a.instances", write_instance_file({"a"}, crowd(40)));
    JobSystem* jobs = JobSystem::create(3);
    auto threaded = make_set("a", 7, jobs), plain = make_set("a", 7);
    ASSERT_TRUE(threaded->finish_loading());
    ASSERT_TRUE(plain->finish_loading());
    const std::vector<std::string> walk = {"walk"};
    threaded->assign_clips(walk, walk, true);
    plain->assign_clips(walk, walk, true);
    // Four frames use each of the two buffer elements twice, so returning to an element written
    // earlier is covered as well.
    for (int f = 0; f < 4; ++f) {
        threaded->run_frame_jobs(1.0f / 30);
        plain->run_frame_jobs_inline(1.0f / 30);
        GpuControl::clear_log(immediate());
        const int32_t a = threaded->draw(ctx(), nullptr);
        int64_t drawn_a = 0;
        for (const gpu::GpuCall& c : GpuControl::calls(immediate()))
            if (c.op == GpuCallOp::kDrawIndexedInstanced) drawn_a += static_cast<int64_t>(c.args[0]);
        GpuControl::clear_log(immediate());
        const int32_t b = plain->draw(ctx(), nullptr);
        int64_t drawn_b = 0;
        for (const gpu::GpuCall& c : GpuControl::calls(immediate()))
            if (c.op == GpuCallOp::kDrawIndexedInstanced) drawn_b += static_cast<int64_t>(c.args[0]);
        ASSERT_GT(a, 0);
        EXPECT_EQ(a, b) << f;
        EXPECT_EQ(drawn_a, drawn_b) << f;
        // Equal offsets show that both sets switch elements in step, whichever way the frame jobs
        // were run.
        EXPECT_EQ(threaded->gpu_instances.segment_offset, plain->gpu_instances.segment_offset);
    }
    // The threaded set was given the job system, so it goes first. The plain set has no link to it
    // and may live until the end of the test.
    threaded.reset();
    JobSystem::destroy(jobs);
}

TEST_F(ModelSetGpuTest, MissingLibraryEntriesAndFilesAreReportedAndNothingIsDrawn) {
    add_textures();
    // The library is removed before the set is made, because the entries are looked up in the
    // constructor. The set then has index -1 and no colour block, but is still usable.
    g_render_system.shader_library = nullptr;
    auto set = make_set("nowhere", 5);
    EXPECT_EQ(set->library_index[0], -1);
    EXPECT_EQ(set->colour_block.handle, kNoConstantBuffer);
    EXPECT_FALSE(set->finish_loading());  // the instance file is missing: the set keeps waiting
    EXPECT_FALSE(set->reports.empty());
    // The models do not depend on the instance file: they are ready even though the set as a whole
    // is not, which is what lets the rebuild below work.
    for (auto& group : set->part_lists)
        for (auto& list : group)
            for (ModelPart* p : list.parts) ASSERT_TRUE(resources_->model_ready(p->model));
    // Records built in memory stand in for the missing file, so the set gets instances without
    // finish_loading ever succeeding.
    const auto blob = write_instance_blob(crowd(3));
    ASSERT_TRUE(set->rebuild(blob.data(), static_cast<int64_t>(blob.size()), false));
    // This makes the zero below meaningful: there are items to draw, so nothing being drawn is due
    // to the absent library entries and not to an empty set.
    ASSERT_FALSE(set->part_lists[0][0].parts[0]->lods[0].items.empty());
    set->run_frame_jobs_inline(0.0f);
    GpuControl::clear_log(immediate());
    EXPECT_EQ(set->draw(ctx(), nullptr), 0);
    EXPECT_EQ(GpuControl::count(immediate(), GpuCallOp::kDrawIndexedInstanced), 0u);
}

TEST_F(ModelSetGpuTest, AScriptMadeSetLoadsAssignsClipsAndDrawsOnItsDevice) {
    add_textures();
    files_.add_file("models/crowd/stand.instances", write_instance_file({"stand"}, crowd(12)));
    lua_State* L = lua_;
    // Lua gets objects that refer to the fixture's own device and registry; the fixture keeps
    // using them and takes them down after the state is closed.
    LuaBinding::push_object(L, &g_render_device_class.descriptor, device_);
    lua_setglobal(L, "device");
    LuaBinding::push_object(L, &g_resource_registry_class.descriptor, registry_.get());
    lua_setglobal(L, "registry");
    // The set is stored in the global s, so it survives the chunk and can be fetched as a native
    // pointer afterwards. The loop is bounded like the native one, and the chunk returns the last
    // ready value for the test to check.
    const char* script = R"(
        s = InstancedModelSet(device, registry, registry, nil, nil, 'stand', setup, 1, false)
        local ready = false
        for i = 1, 5 do ready = s:finish_loading() if ready then break end end
        local clips = ClipNameList()
        clips:append('walk')
        s:assign_clips(clips, clips, true)
        s:set_level(100)
        return ready
    )";
    ASSERT_TRUE(script_run_string(L, script, "=test", 1)) << last_script_error();
    EXPECT_TRUE(lua_toboolean(L, -1));
    lua_pop(L, 1);
    lua_getglobal(L, "s");
    InstancedModelSet* set = model_set_arg(L, -1);
    lua_pop(L, 1);
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(set->instances.size(), 12u);
    // The set must hold the very device that was passed in from Lua, since the draw below is
    // counted on that device's immediate context.
    EXPECT_EQ(set->device, device_);
    EXPECT_NE(set->clip_buffer, 0);
    for (const ModelSetInstance& m : set->instances) EXPECT_EQ(m.clip_id, static_cast<int32_t>(hash_name_lower32("walk")));
    set->run_frame_jobs_inline(1.0f / 30);
    GpuControl::clear_log(immediate());
    const int32_t draws = set->draw(ctx(), nullptr);
    EXPECT_GT(draws, 0);
    EXPECT_EQ(GpuControl::count(immediate(), GpuCallOp::kDrawIndexedInstanced), static_cast<size_t>(draws));
    // The objects are checked by class: a string in the device's place is a script error.
    EXPECT_FALSE(script_run_string(L, "InstancedModelSet('x', registry, registry, nil, nil, 'stand', setup, 1, false)", "=test", 0));
    // Dropping s and collecting twice runs the set's finalizer and then frees its memory. That
    // must give back the models it loaded, which the count below confirms; the native pointer set
    // is no longer valid after this.
    ASSERT_TRUE(script_run_string(L, "s = nil collectgarbage() collectgarbage()", "=test", 0));
    EXPECT_EQ(registry_->scene_resource_count(), 0);
}

}  // namespace
