// Marks stamped into a render target on the headless device, the per-owner rings and the script class.
#include <cstring>
#include <set>
#include <vector>

#include "render/render_context_script.h"
#include "anim/named_resource.h"
#include "game/state/jobs/job_record.h"
#include "game/state/jobs/mark_layer.h"
#include "tests/game/state/jobs/jobs_test_support.h"
#include "render/resource_registry.h"
#include "script/binding/script_state.h"
#include "tests/render/execution_fixture.h"

using gpu::GpuCallOp;
using gpu::GpuControl;

extern LuaBoundClass g_resource_registry_class;

namespace {

// The match world's kernel as the payload kernel reaches it: records what it was given.
struct Forwarded {
    // Counts calls since the last reset, while the other members keep the arguments of the latest
    // call only.
    int calls = 0;
    float dt = 0;
    EntityContext* context = nullptr;
    const ComponentRef* inputs = nullptr;
    void* unused = nullptr;
    ComponentRef* outputs = nullptr;
} g_forwarded;
void forward_target(float dt, EntityContext* context, const ComponentRef* inputs, void* unused, ComponentRef* outputs) {
    // The old count is read while the new value is being built, so it survives the assignment that
    // replaces the whole record.
    g_forwarded = {g_forwarded.calls + 1, dt, context, inputs, unused, outputs};
}

TEST(MarkPayloadKernel, ChecksTheSizeThenForwardsEverything) {
    EXPECT_EQ(job_type_kernel(g_mark_payload_job_type), &mark_payload_kernel);
    bool listed = false;
    // The list is searched by address, so the position of the job type in it does not matter.
    for (int32_t i = 0; i < g_job_type_list.count; ++i) listed |= g_job_type_list.entries[i] == &g_mark_payload_job_type;
    EXPECT_TRUE(listed);
    std::vector<uint8_t> payload(194464);
    ComponentRef inputs[1] = {{194464, payload.data()}};
    ComponentRef outputs[1] = {{4, nullptr}};
    EntityContext context{};
    // Its address only serves to show that the kernel passes this pointer through unchanged.
    int unused = 0;
    mark_payload_kernel(0.25f, &context, inputs, &unused, outputs);  // no target yet: nothing happens
    g_mark_payload_target = forward_target;
    // Counting restarts once the target is set, so the expected counts below are 1 and then 2.
    g_forwarded = {};
    mark_payload_kernel(0.25f, &context, inputs, &unused, outputs);
    EXPECT_EQ(g_forwarded.calls, 1);
    EXPECT_EQ(g_forwarded.dt, 0.25f);
    EXPECT_EQ(g_forwarded.context, &context);
    EXPECT_EQ(g_forwarded.inputs, inputs);
    EXPECT_EQ(g_forwarded.unused, &unused);
    EXPECT_EQ(g_forwarded.outputs, outputs);
    // An absent input passes whatever its size word says.
    inputs[0] = {12, nullptr};
    mark_payload_kernel(0.25f, &context, inputs, &unused, outputs);
    EXPECT_EQ(g_forwarded.calls, 2);
    // A present input of another size is fatal and forwards nothing.
    inputs[0] = {194464 - 16, payload.data()};
    {
        // The hook turns the fatal error into an exception, so the refused call can be observed
        // without ending the process.
        jobs_test::FatalScope fatal;
        EXPECT_THROW(mark_payload_kernel(0.25f, &context, inputs, &unused, outputs), jobs_test::FatalThrown);
    }
    // The count has not moved, so the size check comes before the forwarding.
    EXPECT_EQ(g_forwarded.calls, 2);
    // The target is a global; leaving it set would let a later test reach this file's recorder.
    g_mark_payload_target = nullptr;
}

TEST(MarkVertices, CornersTextureAndColour) {
    MarkVertex v[6];
    // Colour channels are cut to whole numbers and capped: 200.7 becomes 200 and 300 becomes 255.
    // The fourth value is 0 to show that the vertex alpha does not come from it.
    const float colour[4] = {200.7f, 10.0f, 300.0f, 0.0f};
    mark_vertices(10, 20, 0.0f, 2.0f, false, colour, 0.5f, v);
    // Half the size from the centre, corners at the four quarter turns: (11, 21), (9, 21), (9, 19), (11, 19).
    const float expected[6][4] = {{9, 19, 0, 1}, {11, 19, 1, 1}, {9, 21, 0, 0}, {11, 21, 1, 0}, {9, 21, 0, 0}, {11, 19, 1, 1}};
    for (int i = 0; i < 6; ++i) {
        // Positions get a small tolerance for rounding in the corner calculation, while the
        // texture coordinates are compared exactly.
        EXPECT_NEAR(v[i].x, expected[i][0], 1e-5f) << i;
        EXPECT_NEAR(v[i].y, expected[i][1], 1e-5f) << i;
        EXPECT_EQ(v[i].u, expected[i][2]) << i;
        EXPECT_EQ(v[i].v, expected[i][3]) << i;
    }
    EXPECT_EQ(v[0].colour[0], 200);
    EXPECT_EQ(v[0].colour[1], 10);
    EXPECT_EQ(v[0].colour[2], 255);
    // Alpha comes from the separate opacity argument: 0.5 * 255 = 127.5, cut to 127.
    EXPECT_EQ(v[0].colour[3], 127);
    // The flag mirrors the texture horizontally: the first vertex goes from u = 0 to 1 and the
    // second from 1 to 0.
    mark_vertices(10, 20, 0.0f, 2.0f, true, colour, 0.5f, v);
    EXPECT_EQ(v[0].u, 1.0f);
    EXPECT_EQ(v[1].u, 0.0f);
}

// Builds a mark layer over a small render target on the headless device. Tests then read back the
// recorded draw calls and recognise a variant by the texture bound for the pixel stage.
class MarkLayerTest : public ExecutionTest {
protected:
    void SetUp() override {
        ExecutionTest::SetUp();
        ShaderLibraryWriter w = test_library_writer();
        ShaderLibraryWriter::Technique t;
        t.name = kMarkProgramName;
        t.passes = {{{0x1, 1}, {0, 0}}};
        w.add_technique(t);
        ASSERT_GE(load_library(w), 0);
        // The texture is created as a render target too, because marks are drawn into it.
        target_ = device_->create_texture(test_name("marks"), kTextureShaderResource | kTextureRenderTarget, 64, 64, 1,
                                          1, 3, nullptr, kNoTexture, nullptr);
        ASSERT_NE(target_.value, 0);
        registry_ = new ResourceRegistry(nullptr);
        layer_ = new MarkLayer(registry_);
        // The arrays and loops below are sized for exactly five variants, so a different count
        // stops the set-up here.
        ASSERT_EQ(layer_->variant_count(), 5);
        // Give each variant resource a texture of its own.
        for (int i = 1; i <= 5; ++i) {
            // Resource names count from 1 to 5, while variant indices and the array count from 0
            // to 4.
            char name[64];
            std::snprintf(name, sizeof name, kMarkVariantNameFormat, i);
            NamedResource* r = NamedResource::find_or_load(registry_, name);
            variant_textures_[i - 1] = texture();
            r->texture = variant_textures_[i - 1];
            // Gives back only the reference taken by the lookup above; the layer's draws still
            // find the replaced texture.
            NamedResource::release(registry_, r);
        }
    }
    void TearDown() override {
        // The layer was built on the registry, so it is deleted first.
        delete layer_;
        delete registry_;
        ExecutionTest::TearDown();
    }
    // The returned pointers refer to snapshots in the device log, so callers read them before
    // clearing the log again.
    std::vector<const gpu::PipelineSnapshot*> draws() {
        std::vector<const gpu::PipelineSnapshot*> out;
        for (const gpu::PipelineSnapshot& s : GpuControl::snapshots(immediate()))
            if (s.op == GpuCallOp::kDraw) out.push_back(&s);
        return out;
    }
    int drawn_variant(const gpu::PipelineSnapshot* s) {
        for (int i = 0; i < 5; ++i)
            if (s->state.stages[gpu::kStagePixel].shader_resources[0] == device_->texture(variant_textures_[i])->shader_view)
                return i;
        // No variant texture was bound, a result no test expects.
        return -1;
    }

    TextureHandle target_ = kNoTexture;
    TextureHandle variant_textures_[5] = {};
    ResourceRegistry* registry_ = nullptr;
    MarkLayer* layer_ = nullptr;
    const float white_[4] = {255, 255, 255, 1};
};

TEST_F(MarkLayerTest, AddDrawsIntoTheTargetWithTheVariantTexture) {
    // Drops what the set-up recorded, so that only this mark's draw is counted.
    GpuControl::clear_log(immediate());
    int32_t variant = 2;
    const float p[2] = {4, 5};
    layer_->add_mark(ctx(), &variant, white_, 1.0f, 3.0f, target_, p, 7);
    const auto snaps = draws();
    ASSERT_EQ(snaps.size(), 1u);
    EXPECT_EQ(drawn_variant(snaps[0]), 2);
    EXPECT_NE(snaps[0]->state.render_targets[0], nullptr);
    EXPECT_EQ(layer_->ring_for(7)->marks[0].size, 3.0f);
    // A random variant is one of the five, and the draw uses its texture.
    std::set<int> seen;
    // Values on both sides of the range 0 to 4 ask for a random variant, and the choice is written
    // back through the pointer.
    for (int32_t v : {-1, 5, 6, -7}) {
        GpuControl::clear_log(immediate());
        int32_t chosen = v;
        // A size of zero asks for a random size, which is checked in the ring below.
        layer_->add_mark(ctx(), &chosen, white_, 1.0f, 0.0f, target_, p, 8);
        ASSERT_GE(chosen, 0);
        ASSERT_LT(chosen, 5);
        const auto s = draws();
        ASSERT_EQ(s.size(), 1u);
        EXPECT_EQ(drawn_variant(s[0]), chosen);
        EXPECT_GT(layer_->ring_for(8)->marks[seen.size()].size, 0.0f);  // a random size above zero
        // The set serves as a counter: each pass inserts its current size, so the size runs 0, 1,
        // 2, 3 and indexes the entry just added to owner 8's ring.
        seen.insert(static_cast<int>(seen.size()));
    }
}

TEST_F(MarkLayerTest, RingsKeepFiftyAndRedrawInIndexOrder) {
    // With fifty entries, mark 50 wraps round to entry 0 and leaves the next write position at 1.
    for (int i = 0; i < 51; ++i) {
        int32_t variant = i % 5;
        const float p[2] = {static_cast<float>(i), 0};
        layer_->add_mark(ctx(), &variant, white_, 1.0f, 1.0f, target_, p, 3);
    }
    MarkRing* ring = layer_->ring_for(3);
    EXPECT_EQ(ring->marks[0].x, 50.0f);  // the 51st overwrote the first
    EXPECT_EQ(ring->marks[1].x, 1.0f);
    EXPECT_EQ(ring->next, 1);
    GpuControl::clear_log(immediate());
    layer_->redraw(ctx(), white_, target_, 3);
    const auto snaps = draws();
    // The redraw goes by entry, not by age: entry 1 holds the oldest remaining mark, yet the
    // newest one in entry 0 comes before it.
    ASSERT_EQ(snaps.size(), 50u);
    EXPECT_EQ(drawn_variant(snaps[0]), 0);  // entry 0 holds mark 50 (variant 0) and is drawn first
    EXPECT_EQ(drawn_variant(snaps[1]), 1);
    // A new owner claims an empty ring: nothing to draw.
    GpuControl::clear_log(immediate());
    layer_->redraw(ctx(), white_, target_, 99);
    EXPECT_TRUE(draws().empty());
    // Owners 3 and 99; the redraw alone was enough to claim a ring for 99.
    EXPECT_EQ(layer_->ring_count(), 2);
    layer_->clear();
    EXPECT_EQ(layer_->variant_count(), 0);
    EXPECT_EQ(layer_->ring_count(), 0);
}

// The script side counts variants from 1: passing 4 draws with texture index 3, and 0 asks for a
// random one, whose number is returned counted from 1 as well.
TEST_F(MarkLayerTest, ScriptClass) {
    ScriptState::reset_for_tests();
    lua_State* L = ScriptState::create();
    ScriptState::bring_up(L);
    LuaBinding::push_object(L, &g_resource_registry_class.descriptor, registry_);
    lua_setglobal(L, "registry");
    LuaBinding::push_object(L, &g_render_context_class.descriptor, &ctx());
    lua_setglobal(L, "context");
    lua_pushinteger(L, target_.value);
    lua_setglobal(L, "target");
    GpuControl::clear_log(immediate());
    const char* code = R"(layer = MarkLayer(registry)
        chosen = layer:add(context, 4, Float4ValueA(255, 0, 0, 1), 0.5, 2, target, Float2ValueA(1, 2), 5)
        random = layer:add(context, 0, Float4ValueA(255, 0, 0, 1), 0.5, 2, target, Float2ValueA(1, 2), 5)
        layer:redraw(context, Float4ValueA(0, 255, 0, 1), target, 5))";
    ASSERT_TRUE(script_run_string(L, code, "=test", 0)) << last_script_error();
    const auto snaps = draws();
    // Two draws come from the adds and two from the redraw of owner 5's ring.
    ASSERT_EQ(snaps.size(), 4u);
    EXPECT_EQ(drawn_variant(snaps[0]), 3);
    lua_getglobal(L, "random");
    const lua_Integer random = lua_tointeger(L, -1);
    EXPECT_GE(random, 1);
    EXPECT_LE(random, 5);
    EXPECT_EQ(drawn_variant(snaps[1]), random - 1);
    // A handle of -4 names no texture, so the call must fail as a script error.
    EXPECT_FALSE(script_run_string(L, "layer:add(context, 1, Float4ValueA(1, 1, 1, 1), 1, 1, -4, Float2ValueA(0, 0), 1)",
                                   "=test", 0));
    ASSERT_TRUE(script_run_string(L, "layer:clear() layer = nil collectgarbage()", "=test", 0));
    // The state is closed before the fixture's teardown deletes the registry that the script was
    // given.
    ScriptState::close(L);
}

}  // namespace
