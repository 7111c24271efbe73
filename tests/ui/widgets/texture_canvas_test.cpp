// The texture canvas on the headless device: the view constants it makes per target, where its
// subtree draws, and that replacing or disposing a target leaves no device object or texture
// reference behind.
#include <memory>

#include "platform/ui/draw_buffer.h"
#include "render/render_views.h"
#include "render/texture_resource.h"
#include "script/binding/script_state.h"
#include "tests/render/execution_fixture.h"
#include "tests/ui/support/loaded_skin.h"
#include "ui/widgets/ui_texture_canvas.h"

// Checks a texture canvas on the headless device through three things it can observe: the matrix
// in the view's constant buffer, the draw buffer handed to a child, and the counts of live buffers
// and texture references. A test takes a texture from the resource table, gives it to a canvas
// with set_target, then draws, replaces or disposes. The creating test keeps its own reference to
// the texture, so counts are judged against that one. Teardown in the tests runs in a fixed order:
// dispose the canvas, release it, then release the textures. The last test drives the same calls
// from Lua.
extern LuaBoundClass g_texture_resource_class;

using gpu::GpuControl;
using gpu::GpuObjectKind;

namespace {

// A child that notes the buffer it was drawn into and the pass and view binding the buffer had.
class ProbeNode : public UiNode {
public:
    explicit ProbeNode(UiEnvironment* env) : UiNode(env, 1, 0) {}
    // Runs only when the canvas draws its children, so a null seen after a draw means the subtree
    // was skipped. The null checks let it record an absent buffer or pass as kNoTexture and
    // nullptr instead of crashing.
    void draw_content(UiContext*, ScissorStack*, DrawBuffer* buffer) override {
        seen = buffer;
        colour = buffer && buffer->pass ? buffer->pass->colours[0] : kNoTexture;
        binding = buffer ? buffer->base_block : nullptr;
    }
    DrawBuffer* seen = nullptr;
    TextureHandle colour = kNoTexture;
    const RenderStateBlock* binding = nullptr;
};

class TextureCanvasTest : public ExecutionTest {
protected:
    void SetUp() override {
        ExecutionTest::SetUp();
        // The table is built on device_, so the base SetUp has to run first.
        table_ = std::make_unique<TextureResourceTable>(device_);
        skin_.install(context_);
        env_.set(kUiContextName, &context_);
    }
    void TearDown() override {
        // Must go before the base TearDown: the table works on the device, and as a fixture member
        // it would otherwise outlive the teardown.
        table_.reset();
        ExecutionTest::TearDown();
    }
    // The result carries the creator's reference, which the calling test gives back with
    // table_->release.
    TextureResource* texture(const char* name, int32_t w, int32_t h) {
        return table_->create(NameArg(name), w, h, kTextureFormatColour);
    }
    // Clip-space position of a texture pixel under the canvas's view constants.
    Float4 clip_of(const UiTextureCanvas& canvas, float x, float y) {
        // Call only after a successful set_target, because the record is dereferenced unchecked.
        // The matrix comes from the record's shadow copy, and the const_cast is there because
        // shadow() is called on a non-const record.
        const ConstantBufferRecord* r = device_->constant_buffer(canvas.view_constants);
        ViewParams v;
        std::memcpy(&v, const_cast<ConstantBufferRecord*>(r)->shadow(), sizeof(v));
        const float* m = v.view_projection.m;
        // The sixteen floats are passed as four consecutive groups of four, and the pixel as a
        // point with z 0 and w 1, so translation applies.
        return transform_point({m[0], m[1], m[2], m[3]}, {m[4], m[5], m[6], m[7]}, {m[8], m[9], m[10], m[11]},
                               {m[12], m[13], m[14], m[15]}, {x, y, 0.0f, 1.0f});
    }

    std::unique_ptr<TextureResourceTable> table_;
    LoadedSkin skin_;
    UiContext context_;
    UiEnvironment env_;
    ScissorStack scissor_;
};

TEST_F(TextureCanvasTest, ViewConstantsMapTheTexturePixelsUprightOrFlipped) {
    TextureResource* tex = texture("canvas", 64, 32);
    ASSERT_NE(tex, nullptr);
    auto* canvas = new UiTextureCanvas(&env_);
    ASSERT_NE(canvas->draw_buffer, nullptr);
    EXPECT_EQ(canvas->view_constants, kNoConstantBuffer);

    // Counting creations as a difference keeps buffers made by the fixture out of the check.
    const uint64_t buffers_before = GpuControl::call_count(gpu::GpuDeviceOp::kCreateBuffer);
    ASSERT_TRUE(canvas->set_target(tex, false));
    EXPECT_EQ(GpuControl::call_count(gpu::GpuDeviceOp::kCreateBuffer), buffers_before + 1);
    const ConstantBufferRecord* r = device_->constant_buffer(canvas->view_constants);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->size, 240u);
    EXPECT_EQ(r->flags, 4u);
    EXPECT_NE(r->buffer, nullptr);
    EXPECT_EQ(tex->references, 2) << "the creator's and the canvas's";
    ASSERT_NE(canvas->view_binding, nullptr);

    struct Case {
        // A texture pixel (x, y) and the clip position (cx, cy) expected for it.
        float x, y, cx, cy;
    };
    // Flipped: the texture's top row lies at the top of clip space.
    for (const Case& c : {Case{0, 0, -1, 1}, Case{64, 32, 1, -1}, Case{32, 8, 0, 0.5f}}) {
        // Worked on the 64 x 32 target: pixel (32, 8) is half way across, so x is 0, and a quarter
        // of the way down, so y is 1 - 2 * 0.25 = 0.5.
        const Float4 p = clip_of(*canvas, c.x, c.y);
        EXPECT_NEAR(p.x, c.cx, 1e-5f) << c.x << "," << c.y;
        EXPECT_NEAR(p.y, c.cy, 1e-5f) << c.x << "," << c.y;
    }
    // Setting the same texture again changes only the orientation: pixel (32, 8) now gives y = 2 *
    // 0.25 - 1 = -0.5. The count of 1 after disposal also shows that this second call left no
    // extra reference.
    ASSERT_TRUE(canvas->set_target(tex, true));
    for (const Case& c : {Case{0, 0, -1, -1}, Case{64, 32, 1, 1}, Case{32, 8, 0, -0.5f}}) {
        const Float4 p = clip_of(*canvas, c.x, c.y);
        EXPECT_NEAR(p.x, c.cx, 1e-5f);
        EXPECT_NEAR(p.y, c.cy, 1e-5f);
    }
    canvas->dispose();
    canvas->release();
    EXPECT_EQ(tex->references, 1);
    table_->release(tex);
}

TEST_F(TextureCanvasTest, SubtreeDrawsIntoTheTargetPassWithTheViewBinding) {
    TextureResource* tex = texture("canvas", 32, 32);
    auto* canvas = new UiTextureCanvas(&env_);
    auto* child = new ProbeNode(&env_);
    // The test keeps its own hold on the child besides the canvas's, so the probe can still be
    // read after drawing and is released separately at the end.
    ASSERT_TRUE(canvas->add_child(child));
    DrawBuffer screen("screen", 4096);

    // Without a target nothing is drawn, into the screen's buffer least of all.
    canvas->draw(&scissor_, &screen);
    EXPECT_EQ(child->seen, nullptr);
    EXPECT_EQ(screen.pass, nullptr);

    ASSERT_TRUE(canvas->set_target(tex, true));
    canvas->draw(&scissor_, &screen);
    // These three checks tie the child to the canvas's own buffer, the target's texture as first
    // colour and the canvas's view binding, while the screen buffer passed to draw stays without
    // pass or layer.
    EXPECT_EQ(child->seen, canvas->draw_buffer);
    EXPECT_EQ(child->colour, tex->texture);
    EXPECT_EQ(child->binding, canvas->view_binding);
    EXPECT_EQ(screen.pass, nullptr);
    EXPECT_EQ(screen.layer_count, 0);

    canvas->dispose();
    EXPECT_EQ(canvas->draw_buffer, nullptr);
    canvas->draw(&scissor_, &screen);  // a disposed canvas draws nothing and does not crash
    child->release();
    canvas->release();
    table_->release(tex);
}

TEST_F(TextureCanvasTest, ReplacingAndDisposingLeaveNothingBehind) {
    // Taken before any canvas exists, so the last check proves that every view buffer made here is
    // gone.
    const int64_t live_buffers = GpuControl::live_objects(GpuObjectKind::kBuffer);
    TextureResource* a = texture("a", 16, 16);
    TextureResource* b = texture("b", 8, 4);
    auto* canvas = new UiTextureCanvas(&env_);
    ASSERT_TRUE(canvas->set_target(a, true));
    table_->release(a);  // the canvas now holds the only reference
    // Replacing the target drops the last reference to a, so the pointer a must not be used from
    // here on.
    ASSERT_TRUE(canvas->set_target(b, false));
    EXPECT_EQ(GpuControl::live_objects(GpuObjectKind::kBuffer), live_buffers + 1) << "one view buffer";
    EXPECT_EQ(table_->count(), 1) << "a freed with its last reference";
    EXPECT_EQ(canvas->target, b);

    // The canvas's reference alone keeps b alive between this release and the dispose.
    table_->release(b);
    canvas->dispose();
    EXPECT_EQ(table_->count(), 0) << "dispose drops the canvas's reference";
    EXPECT_EQ(canvas->view_constants, kNoConstantBuffer);
    EXPECT_EQ(canvas->view_binding, nullptr);
    canvas->release();
    EXPECT_EQ(GpuControl::live_objects(GpuObjectKind::kBuffer), live_buffers);
}

TEST_F(TextureCanvasTest, RefusedTargetsKeepNothing) {
    auto* canvas = new UiTextureCanvas(&env_);
    // A resource without a texture (no size) is refused and keeps no reference.
    TextureResource* empty = table_->adopt(NameArg("empty"), kNoTexture);
    ASSERT_NE(empty, nullptr);
    EXPECT_FALSE(canvas->set_target(empty, true));
    EXPECT_EQ(empty->references, 1);
    EXPECT_EQ(canvas->target, nullptr);
    EXPECT_FALSE(canvas->set_target(nullptr, true));

    // A buffer the device refuses leaves no handle, record or reference.
    TextureResource* tex = texture("t", 16, 16);
    const int64_t live_buffers = GpuControl::live_objects(GpuObjectKind::kBuffer);
    // The failure is spent by the next buffer creation: the later set_target succeeds without
    // anything being reset.
    GpuControl::fail(gpu::GpuDeviceOp::kCreateBuffer, host::kErrorOutOfMemory);
    EXPECT_FALSE(canvas->set_target(tex, true));
    EXPECT_EQ(canvas->view_constants, kNoConstantBuffer);
    EXPECT_EQ(canvas->view_binding, nullptr);
    EXPECT_EQ(tex->references, 1);
    EXPECT_EQ(GpuControl::live_objects(GpuObjectKind::kBuffer), live_buffers);
    // The next attempt works and takes the first free handle again.
    ASSERT_TRUE(canvas->set_target(tex, true));
    // Value 1 again shows that the failed attempt gave its handle back; a leaked one would still
    // occupy it.
    EXPECT_EQ(canvas->view_constants.value, 1);

    canvas->dispose();
    canvas->release();
    table_->release(tex);
    table_->release(empty);
}

TEST_F(TextureCanvasTest, ScriptTargetsAndRefusals) {
    ScriptState::reset_for_tests();
    lua_State* L = ScriptState::create();
    ASSERT_NE(L, nullptr);
    ScriptState::bring_up(L);
    TextureResource* tex = texture("script", 16, 8);
    TextureResource* empty = table_->adopt(NameArg("empty"), kNoTexture);
    LuaBinding::push_object(L, &g_ui_environment_class.descriptor, &env_);
    lua_setglobal(L, "env");
    LuaBinding::push_object(L, &g_texture_resource_class.descriptor, tex);
    lua_setglobal(L, "tex");
    LuaBinding::push_object(L, &g_texture_resource_class.descriptor, empty);
    lua_setglobal(L, "empty");
    // pcall takes the method and the canvas separately, so a refusal comes back as err and can be
    // matched by its text. The second collection frees userdata whose finalizers ran in the first.
    const char* chunk = R"(
        c = UiTextureCanvas(env)
        c:set_target(tex, true)
        local ok, err = pcall(c.set_target, c, empty, false)
        assert(not ok and err:find("canvas target"), err)
        ok, err = pcall(c.set_target, c, 3, false)
        assert(not ok and err:find("TextureResource"), err)
        c:set_target(tex, false)
        c:dispose()
        c = nil
        collectgarbage(); collectgarbage()
    )";
    EXPECT_TRUE(script_run_string(L, chunk, "=canvas", 0)) << last_script_error();
    // The global tex still exists in Lua here, so a count of 1 also shows that pushing the object
    // took no reference.
    EXPECT_EQ(tex->references, 1) << "the canvas's reference went with its disposal";
    EXPECT_EQ(empty->references, 1);
    // The state closes while both resources are alive, since its globals still point at them.
    ScriptState::close(L);
    table_->release(tex);
    table_->release(empty);
}

}  // namespace
