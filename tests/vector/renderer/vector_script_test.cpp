// The script classes of interface drawing and of the vector renderer, driven from scripts on the
// headless device: draw lists filled and flushed, graphic targets made once per item, scenes
// and fills drawn, and wrong arguments refused with the expected class named.
#include <memory>
#include <string>

#include "platform/services/service_registry.h"
#include "platform/ui/draw_buffer.h"
#include "render/texture_resource.h"
#include "render/upload_ring.h"
#include "script/binding/script_state.h"
#include "tests/render/execution_fixture.h"
#include "tests/vector/support/path_stream_writer.h"
#include "vector/graphics/graphic_item.h"
#include "vector/renderer/vector_renderer.h"

extern LuaBoundClass g_graphic_item_class;

using gpu::GpuCallOp;
using gpu::GpuControl;

namespace {

// The service registry and one graphic item are exposed to Lua as the globals env and item. Tests
// run short chunks against them and check the effects from C++, through the device's call log and
// the texture table.
class VectorScriptTest : public ExecutionTest {
protected:
    void SetUp() override {
        // The base creates the device that the texture table and the registry entries below refer
        // to, so it runs first.
        ExecutionTest::SetUp();
        ShaderLibraryWriter w = test_library_writer();
        ShaderLibraryWriter::Technique t;
        t.name = kVgProgramName;
        t.passes = {{{0x1, 1}, {0, 0}}};
        w.add_technique(t);
        ASSERT_EQ(load_library(w), 0);
        textures_ = std::make_unique<TextureResourceTable>(device_);
        // The script's VectorRenderer(env) gets no other arguments, so the device and the texture
        // table reach it through these registry names.
        env_.set(kVectorRenderDeviceName, device_);
        env_.set(kVectorTextureTableName, textures_.get());
        ScriptState::reset_for_tests();
        L = ScriptState::create();
        ASSERT_NE(L, nullptr);
        ScriptState::bring_up(L);
        g_script_error_reporter = nullptr;
        // The pushed value stays on top of the Lua stack until lua_setglobal pops it. The C++
        // objects are fixture members and outlive the state.
        LuaBinding::push_object(L, &g_service_registry_class.descriptor, &env_);
        lua_setglobal(L, "env");
        const std::vector<uint8_t> square = StreamWriter().square(0, 0, 30000, 30000, 255, 0, 0, 255).end();
        item_.id = 9;
        item_.data = GraphicData::copy_of(square.data(), static_cast<uint32_t>(square.size()));
        LuaBinding::push_object(L, &g_graphic_item_class.descriptor, &item_);
        lua_setglobal(L, "item");
    }
    void TearDown() override {
        // The state is closed first so that script objects still alive, such as the global
        // renderer r, are finalized while the texture table and the item's stream exist.
        ScriptState::close(L);
        GraphicData::release(item_.data);
        textures_.reset();
        ExecutionTest::TearDown();
    }
    // A failed ASSERT returns from this helper only. The test goes on, so later checks may fail as
    // a consequence of the first error.
    void run(const std::string& code) { ASSERT_TRUE(script_run_string(L, code.c_str(), "=test", 0)) << last_script_error(); }
    std::string run_error(const std::string& code) {
        // EXPECT is used because ASSERT cannot return from a function that yields a value.
        EXPECT_FALSE(script_run_string(L, code.c_str(), "=test", 0));
        return last_script_error();
    }
    double number(const std::string& expression) {
        // The value travels through the global result, overwriting the previous one. lua_tonumber
        // gives 0 for a boolean, which is why callers write "same and 1 or 0".
        run("result = " + expression);
        lua_getglobal(L, "result");
        const double v = lua_tonumber(L, -1);
        lua_pop(L, 1);
        return v;
    }

    lua_State* L = nullptr;
    std::unique_ptr<TextureResourceTable> textures_;
    ServiceRegistry env_;
    GraphicItem item_;
};

TEST_F(VectorScriptTest, TargetsForItemsAreMadeOnceAndDrawnIntoByScenes) {
    // The names are assigned without local, so r, t1 and t2 remain available to the chunks run
    // later in this test.
    run("r = VectorRenderer(env)\n"
        "t1 = r:target_for_item(item)\n"
        "t2 = r:target_for_item(item)\n"
        "same = t1:handle() == t2:handle() and t1:handle() ~= 0");
    EXPECT_EQ(number("same and 1 or 0"), 1);
    EXPECT_EQ(textures_->count(), 1) << "one texture, one table entry";

    // An empty item list clears the target to transparent black.
    const TextureHandle target = device_->create_texture(test_name("scene"), kTextureRenderTarget | kTextureShaderResource,
                                                         64, 64, 1, 1, 0, nullptr, kNoTexture, nullptr);
    // render_scene takes its target as a plain handle number, not as an object.
    lua_pushinteger(L, target.value);
    lua_setglobal(L, "target");
    GpuControl::clear_log(immediate());
    // The clear colour passed is opaque white, so the zero alpha checked below can only come from
    // the empty-list rule.
    run("r:render_scene(env, {}, {}, 2, Float4ValueA(1, 1, 1, 1), target)");
    size_t clears = 0;
    for (const gpu::GpuCall& c : GpuControl::calls(immediate())) {
        if (c.op != GpuCallOp::kClearRenderTargetView) continue;
        ++clears;
        EXPECT_EQ(c.values[3], 0.0f) << "transparent black, not the scene's clear colour";
    }
    EXPECT_EQ(clears, 1u);

    // One item with a placement: drawn with its offset, angle and scale.
    GpuControl::clear_log(immediate());
    // The second list runs parallel to the first, one placement table per item. The item is a
    // single convex square, so one indexed draw is expected.
    run("r:render_scene(env, {item}, {{offset = Vec2(0, 0), angle = 0, scale = Vec2(1, 1)}}, 1, Float4ValueA(0, 0, 0, 1), target)");
    EXPECT_EQ(GpuControl::count(immediate(), GpuCallOp::kDrawIndexed), 1u);

    // These calls only have to run without a script error, as their effects are checked in the
    // renderer's own tests. t1 stays usable after render_scene because the script still holds it.
    run("r:render_item(env, item, t1, true, Vec2(0.5, 0.5), 0, Vec2(1, 1), 1)\n"
        "r:fill_target(env, t1, Float4ValueA(0, 1, 0, 1))\n"
        "r:ignore_value(3)\n"
        "r:remove_target(t1)\n"
        "r:clear_targets()");
    EXPECT_NE(run_error("r:target_for_item(5)").find("GraphicItem"), std::string::npos);
    // The wrong value stands in the third place, so the error has to name the class expected there
    // and not that of the valid arguments before it.
    EXPECT_NE(run_error("r:render_item(env, item, 7)").find("TextureResource"), std::string::npos);
}

TEST_F(VectorScriptTest, DrawListsFromScripts) {
    UploadRing ring{};
    ASSERT_TRUE(UploadRing::init_node(&ring, device_, 1 << 14, kBufferVertex));
    // The global points at a ring on this function's stack, so it has to be reset before the test
    // returns.
    g_render_system.upload_ring = &ring;
    DrawBuffer buffer("script", 1 << 14);
    LuaBinding::push_object(L, &g_draw_buffer_class.descriptor, &buffer);
    lua_setglobal(L, "buffer");
    run("list = DrawList2D(env, 4, 0)\n"
        "scissor = ScissorStack(env)\n"
        "scissor:push(0, 0, 100, 100)\n"
        "index = list:add_quad(nil, 1, 2, 3, 4, Vec4(), QuadShape.CutBottomLeft, 1, Colour32(), 1, UiBlend.Alpha, 0, Vec2(0.5, 0.5))\n"
        "list:flush('x', scissor, buffer)\n"
        "list:reserve(16, 2)");
    EXPECT_EQ(number("index"), 0);
    // Flushing does not empty the list: the quad is still counted after flush and reserve, and
    // only clear() brings the count to 0.
    EXPECT_EQ(number("list:count()"), 1);
    EXPECT_EQ(number("scissor:depth()"), 1) << "the list's flush leaves the stack as it was";
    run("list:clear()");
    EXPECT_EQ(number("list:count()"), 0);
    EXPECT_NE(run_error("list:add_quad(nil, 1, 2, 3, 4, 5)").find("Vec4"), std::string::npos);
    // Dropping both names and forcing a collection finalizes the list and the scissor stack while
    // the ring is still in place.
    run("list = nil scissor = nil collectgarbage()");
    g_render_system.upload_ring = nullptr;
    UploadRing::destroy(&ring, device_);
}

}  // namespace
