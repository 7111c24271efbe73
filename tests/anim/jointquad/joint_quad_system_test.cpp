// The joint-quad system on the headless device: quads from joint positions, groups and their
// textures, queued uploads from other threads, and the timed compute pass with its delayed readback,
// seen in the device's call log.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <atomic>
#include <thread>
#include <vector>

#include "anim/jointquad/joint_quad_script.h"
#include "anim/jointquad/joint_quad_system.h"
#include "anim/named_resource.h"
#include "render/model_material_set.h"
#include "render/resource_registry.h"
#include "script/binding/kept_values.h"
#include "script/binding/lua_class.h"
#include "script/binding/script_state.h"
#include "host/testing/thread_control.h"
#include "render/material.h"
#include "render/pose.h"
#include "render/render_model.h"
#include "render/render_object.h"
#include "render/scene_context.h"
#include "host/thread/thread.h"
#include "script/binding/time_ids.h"
#include "tests/render/execution_fixture.h"

extern LuaBoundClass g_render_device_class;
extern LuaBoundClass g_render_model_class;
extern LuaBoundClass g_resource_registry_class;
extern LuaBoundClass g_texture_resource_class;
extern LuaBoundClass g_scene_render_object_class;

namespace {

// Ticks of the virtual performance counter (100 ns) in one millisecond.
constexpr int64_t kMs = 10000;

ShaderLibraryWriter quad_library() {
    ShaderLibraryWriter w = test_library_writer();
    w.add_shader(kLibraryCompute, {'c', 's'});
    const uint32_t cb = w.add_constant_buffer(0x85, std::vector<uint8_t>(sizeof(JointQuadPointBuffer), 0));
    ShaderLibraryWriter::Technique lit;
    lit.name = "lit";
    lit.passes = {{}, {{0x1, 0}}};
    lit.groups = {{"surface", 0, {{JointQuadSystem::kTextureParam, 0}}}};
    w.add_technique(lit);
    ComputeProgram cp{};
    cp.shader = 0;
    w.add_compute_program(cp);
    ShaderLibraryWriter::Technique sample;
    sample.name = JointQuadSystem::kProgramName;
    sample.passes = {{{0, 0}}};
    sample.layouts = {{JointQuadSystem::kConstantsName, 0, cb, {}}};
    sample.groups = {{JointQuadSystem::kInputName, 0, {{"a", 0}}}, {JointQuadSystem::kOutputName, 1, {{"a", 0}}}};
    w.add_technique(sample, true);
    return w;
}

class JointQuadTest : public ExecutionTest {
protected:
    void SetUp() override {
        ExecutionTest::SetUp();
        ASSERT_GE(load_library(quad_library()), 0);
        material_system_init(device_);
        // The virtual counter starts at 0 and the clock's seconds count from there.
        saved_base_ = perf_clock_base();
        host::testing::use_virtual_clock(0);
        perf_clock_set_base(0, host::perf_frequency());
        g_joint_quad_group_counter = 0;
        // Joints arm1..arm8 and leg1..leg4: quad k of "arm" spans (0,0,z) (4,0,z) (0,3,z) (4,3,z), z = k.
        std::vector<std::string> names;
        for (int i = 1; i <= 8; ++i) names.push_back("arm" + std::to_string(i));
        for (int i = 1; i <= 4; ++i) names.push_back("leg" + std::to_string(i));
        std::vector<const char*> ptrs;
        for (auto& n : names) ptrs.push_back(n.c_str());
        pose_ = Pose::create(NameArg("p"), static_cast<int32_t>(ptrs.size()), ptrs.data(), nullptr, nullptr, false);
        ASSERT_NE(pose_, nullptr);
        const float xy[4][2] = {{0, 0}, {4, 0}, {0, 3}, {4, 3}};
        for (int32_t j = 0; j < pose_->joint_count; ++j) {
            float* m = pose_->world_matrix(j);
            std::memset(m, 0, 64);
            m[0] = m[5] = m[10] = m[15] = 1.0f;
            m[12] = xy[j % 4][0];
            m[13] = xy[j % 4][1];
            m[14] = static_cast<float>(j / 4 + 1);
        }
        system_.init(device_);
    }
    void TearDown() override {
        system_.shutdown();
        for (MaterialInstance* m : made_) {
            m->~MaterialInstance();
            engine_heap().free(m);
        }
        made_.clear();
        Pose::free(pose_);
        material_system_shutdown(device_);
        host::testing::use_real_clock();
        perf_clock_set_base(saved_base_.base, saved_base_.frequency);
        ExecutionTest::TearDown();
    }
    MaterialInstance* material(const char* name) {
        void* p = engine_heap().allocate(sizeof(MaterialInstance), 16);
        made_.push_back(new (p) MaterialInstance(nullptr, NameArg("lit"), NameArg(name), false));
        EXPECT_TRUE(made_.back()->ensure_bound());
        return made_.back();
    }
    JointQuadModel model(std::vector<JointQuadSurface>& s) { return {pose_, s.data(), static_cast<int32_t>(s.size())}; }
    TextureUpload upload(int32_t group, int32_t w, int32_t h, int32_t number = 7) {
        const size_t n = w > 0 && h > 0 ? static_cast<size_t>(w) * static_cast<size_t>(h) * 4 : 16;
        void* px = engine_heap().allocate(n);
        std::memset(px, 0x5A, n);
        return TextureUpload{group, px, 0, number, w, h, 1};
    }
    size_t calls(gpu::GpuCallOp op) { return gpu::GpuControl::count(immediate(), op); }
    // Maps and unmaps of the readback texture (constant uploads map buffers too).
    size_t readback_calls(gpu::GpuCallOp op) {
        const void* r = device_->texture(system_.pass_readback)->resource;
        size_t n = 0;
        for (const gpu::GpuCall& c : gpu::GpuControl::calls(immediate()))
            if (c.op == op && !c.objects.empty() && c.objects[0] == r) ++n;
        return n;
    }
    TextureHandle slot_handle(MaterialInstance* m) {
        const int32_t i = m->find_resource_slot(JointQuadSystem::kTextureParam);
        return i < 0 ? kNoTexture : m->resource_slots.items[i].handle;
    }

    PerfClockBase saved_base_{};
    Pose* pose_ = nullptr;
    JointQuadSystem system_;
    std::vector<MaterialInstance*> made_;
};

TEST_F(JointQuadTest, MarkedPartsGetQuadsFromTheirJointsAndTwoOfOneSuffixUseTheNextFour) {
    std::vector<JointQuadSurface> s = {{"plain", material("plain")},
                                       {"shirt_aquad:arm", material("a")},
                                       {"cuff_aquad:arm", material("b")}};
    system_.attach_model_parts(model(s));
    ASSERT_EQ(system_.point_count, 24);
    EXPECT_EQ(system_.group_count(), 2);
    // Panels 1 and 2 of the suffix, with fresh ids 0 and 1.
    EXPECT_EQ(system_.group_id_of("1arm"), 0);
    EXPECT_EQ(system_.group_id_of("2arm"), 1);
    const JointQuadPointBuffer& b = system_.points();
    // Quad 0 spans joints arm1-4 at z 1, quad 1 arm5-8 at z 2: corners as placed.
    const float corner_z[2] = {1, 2};
    for (int q = 0; q < 2; ++q) {
        EXPECT_FLOAT_EQ(b.corners[q][1][0], 4.0f);
        EXPECT_FLOAT_EQ(b.corners[q][2][1], 3.0f);
        EXPECT_FLOAT_EQ(b.corners[q][3][2], corner_z[q]);
        EXPECT_FLOAT_EQ(b.corners[q][0][3], 1.0f);
    }
    // Rows at 3 x (n + 1/2) / 4, columns at 4 x {1/6, 1/2, 5/6}.
    const float cols[3] = {4.0f / 6, 2.0f, 20.0f / 6};
    for (int n = 0; n < 4; ++n)
        for (int c = 0; c < 3; ++c) {
            const float* p = b.points[12 + 3 * n + c];
            EXPECT_NEAR(p[0], cols[c], 1e-4);
            EXPECT_NEAR(p[1], 3.0f * (n + 0.5f) / 4.0f, 1e-4);
            EXPECT_NEAR(p[2], 2.0f, 1e-4);
            EXPECT_EQ(p[3], 1.0f);
        }
    // Each group has a 512 x 512 texture of format 38 and its first point.
    const JointQuadGroup* g1 = system_.find_group(1);
    ASSERT_NE(g1, nullptr);
    EXPECT_EQ(g1->first_point, 12);
    const TextureInfo info = device_->texture_info(g1->texture.resource);
    EXPECT_EQ(info.width, 512u);
    EXPECT_EQ(info.height, 512u);
    EXPECT_EQ(info.format, 38u);
    EXPECT_EQ(g1->texture.parts.size(), 1u);
}

// A pose with the joints a script attachment of `base` reads: base-3, base-2, base-1, base0.
Pose* script_pose(const std::string& base) {
    std::vector<std::string> n;
    for (int m = -3; m <= 0; ++m) n.push_back(base + std::to_string(m));
    const char* names[4] = {n[0].c_str(), n[1].c_str(), n[2].c_str(), n[3].c_str()};
    return Pose::create(NameArg("q"), 4, names, nullptr, nullptr, false);
}

TEST_F(JointQuadTest, ScriptAttachmentsReadSizesAndValuesFromNames) {
    struct Case {
        const char* name;
        uint32_t tex_w, tex_h;
        const char* list;
    };
    const Case cases[] = {
        {"panel_aquad_1024_512", 1024, 512, "aquad2.00"},  // x = 1024 / 512
        {"panel_aquad_510_130", 512, 132, "aquad3.00"},    // rounded up to multiples of 4
        {"panel_aquad_0_130", 512, 512, "aquad0.00"},      // a zero size gives the default
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ++g_joint_quad_group_counter;  // a new latest id per case
        Pose* p = script_pose(c.name);
        std::vector<JointQuadSurface> s = {{c.name, material("m")}};
        system_.attach_model_materials_sized({p, s.data(), 1}, "", 64, 64);
        const int32_t id = g_joint_quad_group_counter - 1;
        const JointQuadGroup* g = system_.find_group(id);
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->texture.width, c.tex_w);
        EXPECT_EQ(g->texture.height, c.tex_h);
        std::string list = c.list;
        list[list.size() - 3] = '_';
        EXPECT_EQ(g->list_name, list);
        EXPECT_EQ(system_.group_id_of(c.name), id);
        Pose::free(p);
    }
}

TEST_F(JointQuadTest, PanelValuesComeFromTheLastTwoNumbersOfAName) {
    EXPECT_FLOAT_EQ(JointQuadSystem::parse_panel_value("cape_aquad_1_5"), 1.5f);
    EXPECT_FLOAT_EQ(JointQuadSystem::parse_panel_value("cape_aquad"), 0.0f);
    int32_t w = 3, h = 4;
    JointQuadSystem::split_indexed_name("noseparators", &w, &h);  // the call's size carries on
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 4);
    JointQuadSystem::split_indexed_name("a_1024_512", &w, &h);
    EXPECT_EQ(w, 1024);
    EXPECT_EQ(h, 512);
}

TEST_F(JointQuadTest, AScriptAttachmentBeforeAnyIdTakesAFreshIdNeverTheEmptyKey) {
    g_joint_quad_group_counter = 0;
    Pose* p = script_pose("solo_aquad");
    std::vector<JointQuadSurface> s = {{"solo_aquad", material("m")}};
    system_.attach_model_materials({p, s.data(), 1}, "", 2.0f);
    EXPECT_EQ(system_.group_id_of("solo_aquad"), 0);
    EXPECT_EQ(g_joint_quad_group_counter, 1);
    ASSERT_NE(system_.find_group(0), nullptr);
    EXPECT_EQ(system_.find_group(0)->list_name, "aquad2_00");  // no value in the name: the call's
    Pose::free(p);
}

TEST_F(JointQuadTest, QuadsBeyondThirtyAndMissingJointsAreRefused) {
    // Missing corner joint: nothing is written.
    EXPECT_EQ(system_.emit_quad_points("leg", pose_, 2), -1);
    EXPECT_EQ(system_.point_count, 0);
    for (int q = 0; q < kJointQuadMaxQuads; ++q) ASSERT_EQ(system_.emit_quad_points("leg", pose_, 1), q * 12);
    const int32_t refused = system_.refused_count();
    EXPECT_EQ(system_.emit_quad_points("leg", pose_, 1), -1);
    EXPECT_EQ(system_.point_count, kJointQuadMaxPoints);
    EXPECT_EQ(system_.refused_count(), refused + 1);
    // A group keeps at most 30 point bases and 32 parts.
    JointQuadGroup* g = nullptr;
    for (int i = 0; i < 31; ++i) g = system_.get_or_create_group(50, "t", 4, 4, i, 1.0f);
    EXPECT_EQ(g->point_bases.size(), 30u);
    EXPECT_EQ(g->first_point, 30);
}

TEST_F(JointQuadTest, DetachingRemovesQuadsAndMovesLaterOnesDown) {
    std::vector<JointQuadSurface> a = {{"x_aquad:leg", material("a")}};
    std::vector<JointQuadSurface> b = {{"y_aquad:arm", material("b")}, {"z_aquad:arm", material("c")}};
    system_.attach_model_parts(model(a));
    system_.attach_model_parts(model(b));
    ASSERT_EQ(system_.point_count, 36);
    const JointQuadPointBuffer& buf = system_.points();
    float later[24][4];
    std::memcpy(later, buf.points[12], sizeof later);
    float later_corners[2][4][4];
    std::memcpy(later_corners, buf.corners[1], sizeof later_corners);
    // The earlier model has one marked part: its single quad is freed, the later ones move down.
    system_.detach_model_parts(model(a));
    ASSERT_EQ(system_.point_count, 24);
    EXPECT_EQ(std::memcmp(buf.points[0], later, sizeof later), 0);
    EXPECT_EQ(std::memcmp(buf.corners[0], later_corners, sizeof later_corners), 0);
    EXPECT_EQ(system_.group_id_of("1leg"), -1);
    // The groups behind the removed quad follow their points.
    EXPECT_EQ(system_.find_group(1)->first_point, 0);
    EXPECT_EQ(system_.find_group(2)->first_point, 12);
    EXPECT_TRUE(system_.find_group(0)->texture.parts.empty());  // left in place, empty
    // Removing the last model's quads moves nothing.
    std::memcpy(later, buf.points[0], sizeof later);
    system_.detach_model_parts(model(b));
    EXPECT_EQ(system_.point_count, 0);
    EXPECT_EQ(std::memcmp(buf.points[0], later, sizeof later), 0);
    // Unknown names and unmarked parts are skipped.
    std::vector<JointQuadSurface> stray = {{"w_aquad:arm", material("d")}, {"plain", material("e")}};
    system_.detach_model_parts(model(stray));
    EXPECT_EQ(system_.group_count(), 3);
}

TEST_F(JointQuadTest, RenderModelsReportTheirObjectsAddedBeforeAndAfterListening) {
    RenderModel model(RenderModelDesc{});
    RenderGroup groups[2];
    groups[0].material = material("plain");
    groups[1].material = material("shirt_aquad:arm");
    RenderObject before, after;
    for (RenderObject* o : {&before, &after}) {
        o->pose = pose_;
        o->group_count = 2;
        o->groups = groups;
    }
    model.add_object(&before);
    system_.listen_to(&model);
    EXPECT_EQ(system_.point_count, 12);  // the object already held
    model.add_object(&after);
    EXPECT_EQ(system_.point_count, 24);  // its part is the suffix's second: joints arm5-8
    EXPECT_EQ(system_.points().corners[1][0][2], 2.0f);
    model.remove_object(&after);
    EXPECT_EQ(system_.point_count, 12);
    system_.stop_listening(&model);
    model.remove_object(&before);
    EXPECT_EQ(system_.point_count, 12);  // no longer told
    {
        JointQuadSystem other;
        other.init(device_);
        other.listen_to(&model);
        other.shutdown();
    }
    EXPECT_TRUE(model.listeners.empty());  // a destroyed system leaves no listener behind
}

// A texture of a named list: counts the references the system takes and gives back.
struct ListTexture final : MaterialTexture {
    bool ready() const override { return true; }
    TextureHandle handle() const override { return TextureHandle(1); }
    void add_ref() override { ++refs; }
    void release() override { --refs; }
    int refs = 0;
};

TEST_F(JointQuadTest, TextureListsKeepTenAndRetextureGroupsOnlyWhenAutomatic) {
    std::vector<JointQuadSurface> s = {{"x_aquad:arm", material("a")}};
    system_.attach_model_parts(model(s));
    const JointQuadGroup* g = system_.find_group(0);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->list_name, "aquad1_00");  // no value in the suffix: the default panel value
    ListTexture textures[12];
    MaterialTexture* list[12];
    for (int i = 0; i < 12; ++i) list[i] = &textures[i];
    // auto_retexture off: the list is kept, the group left alone.
    system_.load_texture_list("aquad1_00", list, 12);
    int kept = 0;
    for (const ListTexture& t : textures) kept += t.refs;
    EXPECT_EQ(kept, 10);
    EXPECT_EQ(textures[10].refs + textures[11].refs, 0);  // the first ten in order
    EXPECT_EQ(s[0].material->texture_at(JointQuadSystem::kTextureParam), nullptr);
    // On: existing groups get a texture of their list.
    system_.auto_retexture = 1;
    system_.load_texture_list("aquad1_00", list, 1);  // the list is full: nothing more is kept
    MaterialTexture* bound = s[0].material->texture_at(JointQuadSystem::kTextureParam);
    ASSERT_NE(bound, nullptr);
    EXPECT_LT(static_cast<ListTexture*>(bound) - textures, 10);
    system_.shutdown();  // the lists give their references back
    kept = 0;
    for (const ListTexture& t : textures) kept += t.refs;
    EXPECT_EQ(kept, 0);
    system_.init(device_);
}

TEST_F(JointQuadTest, UploadsCopySameSizesAndRecreateAndRebindNewOnes) {
    std::vector<JointQuadSurface> s = {{"x_aquad:arm", material("a")}};
    system_.attach_model_parts(model(s));
    JointQuadGroup* g = system_.find_group(0);
    ASSERT_NE(g, nullptr);
    const TextureHandle original = g->texture.resource;
    gpu::GpuControl::clear_log(immediate());
    ASSERT_TRUE(system_.queue_upload(upload(0, 512, 512)));
    system_.drain_queue(0.0f);
    EXPECT_EQ(calls(gpu::GpuCallOp::kCopyResource), 1u);
    EXPECT_EQ(g->texture.resource, original);  // only copied
    EXPECT_EQ(g->upload_count, 1u);
    EXPECT_EQ(slot_handle(s[0].material).value, 0);  // not rebound
    // A new size: re-created under the upload name, and every part rebound.
    ASSERT_TRUE(system_.queue_upload(upload(0, 64, 32, 9)));
    system_.drain_queue(0.0f);
    EXPECT_NE(g->texture.resource, original);
    EXPECT_EQ(g->texture.name, "joint_quad_9_0");
    EXPECT_EQ(device_->texture_info(g->texture.resource).width, 64u);
    EXPECT_EQ(slot_handle(s[0].material), g->texture.resource);
    EXPECT_EQ(calls(gpu::GpuCallOp::kCopyResource), 2u);
    // A size that rounds up to the texture's is the same size: copied into its corner.
    ASSERT_TRUE(system_.queue_upload(upload(0, 62, 30, 11)));
    system_.drain_queue(0.0f);
    EXPECT_EQ(g->texture.name, "joint_quad_9_0");
    EXPECT_EQ(calls(gpu::GpuCallOp::kCopySubresourceRegion), 1u);
    EXPECT_EQ(g->upload_count, 3u);
    // Sizes of 0 or less, absent groups and records without `present` are freed and skipped.
    TextureUpload skipped = upload(0, 0, 8);
    TextureUpload orphan = upload(77, 8, 8);
    TextureUpload absent = upload(0, 8, 8);
    absent.present = 0;
    engine_heap().free(absent.pixels);
    absent.pixels = nullptr;
    for (const TextureUpload& u : {skipped, orphan, absent}) ASSERT_TRUE(system_.queue_upload(u));
    const int32_t frame = system_.frame_counter;
    system_.drain_queue(0.0f);
    EXPECT_EQ(calls(gpu::GpuCallOp::kCopyResource), 2u);
    EXPECT_EQ(g->upload_count, 3u);
    EXPECT_EQ(system_.frame_counter, frame + 1);
}

TEST_F(JointQuadTest, GroupTexturesAreEnteredByNameInTheRegistry) {
    ResourceRegistry registry(nullptr);
    JointQuadSystem s;
    s.init(device_, &registry);
    std::vector<JointQuadSurface> surfaces = {{"x_aquad:arm", material("a")}};
    s.attach_model_parts(model(surfaces));
    JointQuadGroup* g = s.find_group(g_joint_quad_group_counter - 1);
    ASSERT_NE(g, nullptr);
    const std::string first_name = g->texture.name;
    auto lookup = [&](const std::string& name) {
        NamedResource* r = NamedResource::find_or_load(&registry, name.c_str());
        const NamedResource copy = *r;
        NamedResource::release(&registry, r);
        return copy;
    };
    NamedResource found = lookup(first_name);
    EXPECT_EQ(found.texture, g->texture.resource);
    EXPECT_EQ(found.width, 512);
    EXPECT_EQ(found.height, 512);
    // A new size re-creates the texture under the upload's name: the registry follows.
    ASSERT_TRUE(s.queue_upload(upload(g->id, 64, 32, 9)));
    s.drain_queue(0.0f);
    ASSERT_EQ(g->texture.name, "joint_quad_9_" + std::to_string(g->id));
    found = lookup(g->texture.name);
    EXPECT_EQ(found.texture, g->texture.resource);
    EXPECT_EQ(found.width, 64);
    EXPECT_EQ(lookup(first_name).texture.value, 0);  // the old entry went with the old texture
    s.shutdown();
    EXPECT_EQ(registry.named_resources().count, 0);
}

TEST_F(JointQuadTest, ProducersOnOtherThreadsQueueAtMostThirty) {
    std::vector<JointQuadSurface> s = {{"x_aquad:arm", material("a")}};
    system_.attach_model_parts(model(s));
    std::vector<std::thread> producers;
    std::atomic<int> taken{0};
    for (int t = 0; t < 4; ++t)
        producers.emplace_back([&] {
            for (int i = 0; i < 10; ++i) {
                TextureUpload u = upload(0, 512, 512);
                if (system_.queue_upload(u))
                    ++taken;
                else
                    engine_heap().free(u.pixels);
            }
        });
    for (auto& p : producers) p.join();
    EXPECT_EQ(taken.load(), 30);
    system_.drain_queue(0.0f);
    EXPECT_EQ(system_.find_group(0)->upload_count, 30u);
}

TEST_F(JointQuadTest, PassObjectsHaveTheirSizesFormatsAndFlags) {
    const TextureInfo out = device_->texture_info(system_.pass_output);
    const TextureInfo back = device_->texture_info(system_.pass_readback);
    EXPECT_EQ(out.width, 30u);
    EXPECT_EQ(out.height, 3u);
    EXPECT_EQ(out.format, 44u);
    EXPECT_EQ(out.flags, 0x10000u);
    EXPECT_EQ(back.width, 30u);
    EXPECT_EQ(back.height, 3u);
    EXPECT_EQ(back.format, 44u);
    EXPECT_EQ(back.flags, 0x10000800u);
    EXPECT_NE(system_.pass_constants.handle, kNoConstantBuffer);
    EXPECT_EQ(system_.has_program, 1);
}

TEST_F(JointQuadTest, TimedPassDispatchesEveryPeriodAndReadsBackFourDrainsLater) {
    // Without groups nothing runs.
    gpu::GpuControl::clear_log(immediate());
    host::testing::advance_virtual_clock(100 * kMs);
    system_.timed_gpu_pass(texture());
    EXPECT_EQ(calls(gpu::GpuCallOp::kDispatch), 0u);
    EXPECT_EQ(system_.last_clock, 0.0);  // the clock is not even read

    std::vector<JointQuadSurface> s = {{"x_aquad:arm", material("a")}, {"y_aquad:arm", material("b")}};
    system_.attach_model_parts(model(s));
    const TextureHandle sampled = device_->create_texture(test_name("sampled"), kTextureShaderResource, 40, 20, 1, 1, 3,
                                                          nullptr, kNoTexture, nullptr);
    system_.timed_gpu_pass(sampled);  // 0.1 s since the clock's start: due
    ASSERT_EQ(calls(gpu::GpuCallOp::kDispatch), 1u);
    for (const gpu::GpuCall& c : gpu::GpuControl::calls(immediate()))
        if (c.op == gpu::GpuCallOp::kDispatch) {
            EXPECT_EQ(c.args[0], 2u);  // one group per quad
            EXPECT_EQ(c.args[1], 1u);
            EXPECT_EQ(c.args[2], 1u);
        }
    EXPECT_FLOAT_EQ(system_.points().size[0], 40.0f);
    EXPECT_FLOAT_EQ(system_.points().size[1], 20.0f);
    EXPECT_EQ(system_.pending_frame, 0);
    // While the readback is pending no new dispatch, however long the timer has run out.
    for (int f = 0; f < 4; ++f) {
        EXPECT_EQ(readback_calls(gpu::GpuCallOp::kMap), 0u) << f;
        system_.drain_queue(0.0f);  // empty drains still count
        host::testing::advance_virtual_clock(100 * kMs);
        system_.timed_gpu_pass(sampled);
    }
    EXPECT_EQ(calls(gpu::GpuCallOp::kDispatch), 1u);
    EXPECT_EQ(readback_calls(gpu::GpuCallOp::kMap), 1u);
    EXPECT_EQ(readback_calls(gpu::GpuCallOp::kUnmap), 1u);
    EXPECT_EQ(system_.pending_frame, -1);
    EXPECT_FLOAT_EQ(system_.pass_timer, 0.05f);
    // The timer restarts from 0.05 s: 40 ms later nothing, 20 ms more and the next dispatch.
    host::testing::advance_virtual_clock(40 * kMs);
    system_.timed_gpu_pass(sampled);
    EXPECT_EQ(calls(gpu::GpuCallOp::kDispatch), 1u);
    host::testing::advance_virtual_clock(20 * kMs);
    system_.timed_gpu_pass(sampled);
    EXPECT_EQ(calls(gpu::GpuCallOp::kDispatch), 2u);
    device_->destroy_texture(sampled);
}

}  // namespace

namespace {

// Scripts drive a system over material sets, render models and texture lists they were handed.
class JointQuadScriptTest : public JointQuadTest {
protected:
    void SetUp() override {
        JointQuadTest::SetUp();
        ScriptState::reset_for_tests();
        L = ScriptState::create();
        ASSERT_NE(L, nullptr);
        ScriptState::bring_up(L);
        g_script_error_reporter = nullptr;
        give(g_render_device_class, device_, "dev");
    }
    void TearDown() override {
        ScriptState::close(L);  // the script's system shuts down with its value
        JointQuadTest::TearDown();
    }
    void give(LuaBoundClass& c, const void* object, const char* name) {
        LuaBinding::push_object(L, &c.descriptor, object);
        lua_setglobal(L, name);
    }
    bool run(const std::string& code) { return script_run_string(L, code.c_str(), "=test", 0); }
    JointQuadSystem* script_system() {
        lua_getglobal(L, "s");
        auto* s = static_cast<JointQuadSystem*>(LuaBinding::to_native(L, &g_joint_quad_system_class.descriptor, -1, nullptr));
        lua_pop(L, 1);
        return s;
    }
    lua_State* L = nullptr;
};

TEST_F(JointQuadScriptTest, MaterialSetsAttachAndDetachAndModelsAreListenedTo) {
    g_joint_quad_group_counter = 0;
    Pose* solo = script_pose("solo_aquad");
    Pose* sized = script_pose("panel_aquad_510_130");
    RenderObject solo_object, sized_object;
    solo_object.pose = solo;
    sized_object.pose = sized;
    ModelMaterialSet a, b;
    a.render_object = &solo_object;
    ASSERT_TRUE(a.set(NameArg("solo_aquad"), material("m")));
    ASSERT_TRUE(a.set(NameArg("plain"), material("n")));  // unmarked: skipped
    b.render_object = &sized_object;
    ASSERT_TRUE(b.set(NameArg("panel_aquad_510_130"), material("k")));
    give(g_model_material_set_class, &a, "a");
    give(g_model_material_set_class, &b, "b");
    ResourceRegistry registry(nullptr);
    give(g_resource_registry_class, &registry, "reg");
    EXPECT_FALSE(run("s = JointQuadSystem() s:init(a, dev)"));  // not a registry
    ASSERT_TRUE(run("s = JointQuadSystem() s:init(reg, dev) s:attach_materials('', a, JointQuadMode.Panel, 2.0)"));
    JointQuadSystem* s = script_system();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->device, device_);
    EXPECT_EQ(s->resources, &registry);
    EXPECT_EQ(s->point_count, 12);
    ASSERT_EQ(s->group_id_of("solo_aquad"), 0);
    EXPECT_EQ(s->find_group(0)->list_name, "aquad2_00");  // the call's value
    EXPECT_EQ(s->find_group(0)->texture.parts.size(), 1u);
    // Sized: the name's 510 x 130 rounded up to 512 x 132; a mode given as a plain integer.
    ++g_joint_quad_group_counter;
    ASSERT_TRUE(run("s:attach_materials_sized('', b, 1, 64, 64)"));
    const JointQuadGroup* g = s->find_group(s->group_id_of("panel_aquad_510_130"));
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->texture.width, 512u);
    EXPECT_EQ(g->texture.height, 132u);
    EXPECT_EQ(s->point_count, 24);
    ASSERT_TRUE(run("s:detach_materials(a)"));
    EXPECT_TRUE(s->find_group(0)->texture.parts.empty());
    EXPECT_EQ(s->point_count, 12);
    // A render model: its objects' marked group materials attach, added before or after.
    RenderModel model(RenderModelDesc{});
    RenderGroup groups[1];
    groups[0].material = material("shirt_aquad:arm");
    RenderObject object;
    object.pose = pose_;
    object.group_count = 1;
    object.groups = groups;
    model.add_object(&object);
    give(g_render_model_class, &model, "model");
    ASSERT_TRUE(run("s:listen(model) s:listen(model)"));
    EXPECT_EQ(s->point_count, 24);  // listened to once
    ASSERT_TRUE(run("s:stop_listening(model)"));
    EXPECT_TRUE(model.listeners.empty());
    // Wrong classes raise the binding's type error and change nothing.
    EXPECT_FALSE(run("s:attach_materials('', model, 0, 1.0)"));
    EXPECT_FALSE(run("s:listen(a)"));
    EXPECT_FALSE(run("s:attach_materials_sized('', b, {}, 4, 4)"));
    EXPECT_EQ(s->point_count, 24);
    model.remove_object(&object);
    ASSERT_TRUE(run("s:shutdown()"));
    EXPECT_EQ(registry.named_resources().count, 0);  // every group texture left the registry
    Pose::free(solo);
    Pose::free(sized);
}

// A render object of the scene whose one material is marked, over a pose with its quad's joints.
class MarkedSceneObject final : public SceneRenderObject {
public:
    MarkedSceneObject(MaterialInstance* material, Pose* pose) : material_(material), pose_(pose) {}
    bool is_loaded() const override { return true; }
    void set_matrix(const float*) override {}
    const float* matrix() const override { return identity_; }
    const float* base_matrix() const override { return identity_; }
    int32_t material_count() const override { return 1; }
    MaterialInstance* material_at(int32_t) override { return material_; }
    Pose* pose() override { return pose_; }

private:
    MaterialInstance* material_;
    Pose* pose_;
    float identity_[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};

// The parts a script attached from a render object go with the object: once its scene released it
// (the value handed out detached, the object and its material freed), the system's next call
// detaches them, and neither that call nor its shutdown reads the freed material.
TEST_F(JointQuadScriptTest, PartsAttachedFromARenderObjectGoWhenItsSceneReleasesIt) {
    g_joint_quad_group_counter = 0;
    Pose* pose = script_pose("solo_aquad");
    MaterialInstance* m = material("solo_aquad");
    made_.pop_back();  // the object's scene frees it
    auto* object = new MarkedSceneObject(m, pose);
    LuaBinding::push_handed_out(L, g_scene_render_object_class, object, LuaBinding::kStateOwned);
    lua_setglobal(L, "o");
    ASSERT_TRUE(run("s = JointQuadSystem() s:init(nil, dev) s:attach_materials('', o, JointQuadMode.Plain, 1)"));
    JointQuadSystem* s = script_system();
    ASSERT_NE(s->find_group(0), nullptr);
    ASSERT_EQ(s->find_group(0)->texture.parts.size(), 1u);
    EXPECT_EQ(s->point_count, 12);
    LuaBinding::detach_handed_out(L, object);
    delete object;
    m->~MaterialInstance();
    engine_heap().free(m);
    ASSERT_TRUE(run("s:update(0)"));
    EXPECT_TRUE(s->find_group(0)->texture.parts.empty());
    EXPECT_EQ(s->group_id_of("solo_aquad"), -1);
    EXPECT_EQ(s->point_count, 0);
    EXPECT_FALSE(run("s:attach_materials('', o, JointQuadMode.Plain, 1)"));  // the object reads as destroyed
    ASSERT_TRUE(run("s:shutdown()"));
    Pose::free(pose);
}

TEST_F(JointQuadScriptTest, TextureListsFromScriptsKeepTenResourcesAndRetextureWhenAutomatic) {
    std::vector<JointQuadSurface> surfaces = {{"x_aquad:arm", material("a")}};
    TextureResource resources[12];
    for (int i = 0; i < 12; ++i) {
        resources[i].texture = static_cast<TextureHandle>(100 + i);
        give(g_texture_resource_class, &resources[i], ("t" + std::to_string(i + 1)).c_str());
    }
    const std::string twelve = "{t1, t2, t3, t4, t5, t6, t7, t8, t9, t10, t11, t12}";
    // Nil as the fourth argument reads no lists; a table there is read.
    ASSERT_TRUE(run("s = JointQuadSystem() s:init(nil, dev, nil)"));
    JointQuadSystem* s = script_system();
    s->attach_model_parts(model(surfaces));
    ASSERT_TRUE(run("s:set_texture_lists({aquad1_00 = " + twelve + "})"));
    int held = 0;
    for (int i = 0; i < 12; ++i) held += resources[i].references;
    EXPECT_EQ(held, 10);
    EXPECT_EQ(resources[10].references + resources[11].references, 0);  // the first ten kept
    EXPECT_EQ(surfaces[0].material->texture_at(JointQuadSystem::kTextureParam), nullptr);  // not automatic
    // Automatic: the group takes one of its list's textures, seen by the material as the resource.
    s->auto_retexture = 1;
    ASSERT_TRUE(run("s:set_texture_lists({aquad1_00 = {t1}, other = {t2}})"));
    const auto* bound = static_cast<const ResourceMaterialTexture*>(surfaces[0].material->texture_at(JointQuadSystem::kTextureParam));
    ASSERT_NE(bound, nullptr);
    EXPECT_LT(bound->resource() - resources, 10);
    EXPECT_EQ(bound->handle(), bound->resource()->texture);
    EXPECT_EQ(resources[1].references, 2);  // in two lists
    // A value of another class: the error names the class, and nothing was kept of that list.
    EXPECT_FALSE(run("s:set_texture_lists({third = {t3, 5}})"));
    EXPECT_EQ(resources[2].references, 1);
    EXPECT_FALSE(run("s:set_texture_lists({third = 5})"));
    // init with a lists table reads it.
    ASSERT_TRUE(run("s:shutdown()"));
    EXPECT_EQ(surfaces[0].material->texture_at(JointQuadSystem::kTextureParam), nullptr);  // let go first
    for (int i = 0; i < 12; ++i) EXPECT_EQ(resources[i].references, 0) << i;
    ASSERT_TRUE(run("s:init(nil, dev, {aquad1_00 = {t12}})"));
    EXPECT_EQ(resources[11].references, 1);
    ASSERT_TRUE(run("s:shutdown()"));
    EXPECT_EQ(resources[11].references, 0);
    for (TextureResource& r : resources) r.texture = kNoTexture;
}

}  // namespace
