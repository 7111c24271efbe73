// The script face of the rig and rendering tools on the headless device.
#include "render/render_model.h"
#include "render/render_context_script.h"
#include "game/data/rig/ring_batch.h"
#include "script/binding/owned_bytes.h"
#include "script/binding/script_state.h"
#include "tests/render/execution_fixture.h"

// The class descriptors let the tests turn script values back into native pointers and enum
// values.
extern LuaBoundClass g_ring_batch_class;
extern LuaBoundClass g_ring_batch_base_class;
extern LuaBoundClass g_rig_tool_enum_class;

using gpu::GpuCallOp;
using gpu::GpuControl;

namespace {

// Runs script snippets against a bound device. The shader library is loaded and the device exists
// before the script state is made, and three globals then give scripts their way in: device,
// context and source.
class RigScriptTest : public ExecutionTest {
protected:
    void SetUp() override {
        ExecutionTest::SetUp();
        ShaderLibraryWriter w = test_library_writer();
        // 80 bytes hold a 4x4 float transform (64) followed by a four-float colour at offset 64
        // (16).
        const uint32_t cb = w.add_constant_buffer(0, std::vector<uint8_t>(80, 0));
        ShaderLibraryWriter::Technique t;
        t.name = RingBatch::kProgramName;
        t.passes = {{{0x1, 1}, {0, 0}}};
        t.layouts = {{RingBatch::kConstantBufferName, 0, cb, {{"transform", 0}, {"colour", 64}}}};
        w.add_technique(t);
        ASSERT_EQ(load_library(w), 0);
        ScriptState::reset_for_tests();
        L = ScriptState::create();
        ASSERT_NE(L, nullptr);
        ScriptState::bring_up(L);
        // With no reporter installed, the helpers below read failures through last_script_error.
        g_script_error_reporter = nullptr;
        LuaBinding::push_object(L, &g_render_device_class.descriptor, device_);
        lua_setglobal(L, "device");
        LuaBinding::push_object(L, &g_render_context_class.descriptor, device_->immediate);
        lua_setglobal(L, "context");
        source_ = device_->create_texture(test_name("src"), kTextureShaderResource | kTextureRenderTarget, 64, 32, 1, 1, 3,
                                          nullptr, kNoTexture, nullptr);
        // Scripts see the texture as a plain integer handle, which is why passing it needs no
        // bound class.
        lua_pushinteger(L, source_.value);
        lua_setglobal(L, "source");
    }
    void TearDown() override {
        // The state goes first because its globals still refer to the device and its immediate
        // context.
        ScriptState::close(L);
        ExecutionTest::TearDown();
    }
    // ASSERT returns from this helper alone, so a test body carries on after a failed snippet.
    void run(const std::string& code) { ASSERT_TRUE(script_run_string(L, code.c_str(), "=test", 0)) << last_script_error(); }
    // Expects the snippet to fail; the text returned means something only if it did.
    std::string run_error(const std::string& code) {
        EXPECT_FALSE(script_run_string(L, code.c_str(), "=test", 0)) << code;
        return last_script_error();
    }
    // Evaluates an expression by prefixing "return". A result that is not a number reads as 0, so
    // tests turn conditions into 1 or 0 themselves.
    double number(const std::string& e) {
        EXPECT_TRUE(script_run_string(L, ("return " + e).c_str(), "=test", 1)) << last_script_error();
        const double v = lua_tonumber(L, -1);
        lua_pop(L, 1);
        return v;
    }
    // The value is popped before the pointer is returned, so the pointer lasts only while the
    // script global keeps the object alive.
    template <typename T>
    T* global_object(const char* name, LuaBoundClass& bound) {
        lua_getglobal(L, name);
        T* p = static_cast<T*>(LuaBinding::to_native(L, &bound.descriptor, -1, nullptr));
        lua_pop(L, 1);
        return p;
    }
    lua_State* L = nullptr;
    TextureHandle source_ = kNoTexture;
};

TEST_F(RigScriptTest, AScriptBuildsRingsThatTheEngineDraws) {
    run(R"(
        rings = RingBatch(2)
        rings:bind(device)
        rings:build(device, 4, 1.0, 2.0)
        rings:set(true, 2, Float4ValueA(1, 0, 3, 0), 2.0, Float4ValueB(1, 1, 1, 0.5))
    )");
    RingBatch* rings = global_object<RingBatch>("rings", g_ring_batch_class);
    ASSERT_NE(rings, nullptr);
    EXPECT_EQ(rings->count, 2);
    // 2 rings * 3 bands * 5 steps * 2 vertices: four segments need a fifth step to close the
    // circle.
    EXPECT_EQ(rings->vertex_count, 60);
    EXPECT_EQ(rings->visible.as<uint8_t>(0), 0);
    EXPECT_EQ(rings->visible.as<uint8_t>(1), 1);  // scripts count rings from 1
    EXPECT_FLOAT_EQ(rings->scales.as<float>(1), 2.0f);
    GpuControl::clear_log(immediate());
    // Ring 1 was made visible and ring 0 was left at its hidden default, hence a single draw.
    rings->draw(ctx(), kNoTexture, kNoTexture, nullptr);
    EXPECT_EQ(GpuControl::count(immediate(), GpuCallOp::kDraw), 1u);
    // The batch is also a RingBatchBase.
    EXPECT_NE(global_object<RingBatchBase>("rings", g_ring_batch_base_class), nullptr);
    run("rings:release(device)");
    EXPECT_EQ(rings->vertex_buffer.value, 0);
    // Dropping the global and collecting at once runs the cleanup while the device is still up;
    // the native rings pointer must not be used after this.
    run("rings = nil collectgarbage()");
}

// One script state and one batch of a single ring serve the whole table, so a failed call has to
// leave both usable for the next. The ring index 2 is therefore out of range, and the number 1 is
// refused where a boolean is wanted although Lua treats it as true.
TEST_F(RigScriptTest, WrongArgumentTypesAreScriptTypeErrors) {
    run("rings = RingBatch(1)");
    // Messages are fragments looked up inside the full error text, which leaves the wording around
    // them free to change.
    const struct {
        const char* code;
        const char* message;
    } cases[] = {
        {"RingBatch('many')", "number"},
        {"rings:bind(5)", "RenderDevice expected, got number"},
        {"rings:bind(context)", "RenderDevice expected, got RenderContext"},
        {"rings:build(device, 'four', 1, 2)", "number"},
        {"rings:set(1, 1, Float4ValueA(0, 0, 0, 0), 1, Float4ValueB(0, 0, 0, 0))", "boolean"},
        {"rings:set(true, 1, 5, 1, Float4ValueB(0, 0, 0, 0))", "Float4ValueA"},
        {"rings:set(true, 1, Float4ValueA(0, 0, 0, 0), 1, Float4ValueA(0, 0, 0, 0))", "Float4ValueB"},
        {"rings:set(true, 2, Float4ValueA(0, 0, 0, 0), 1, Float4ValueB(0, 0, 0, 0))", "range"},
        {"texture_tools.copy_region(5, source)", "RenderContext expected, got number"},
        {"texture_tools.copy_region(device, source)", "RenderContext expected, got RenderDevice"},
        {"texture_tools.copy_region(context, source, 'wide')", "number"},
        {"texture_tools.convert(Float4ValueA(0, 0, 0, 0), 0, 1)", "OwnedBytes"},
    };
    for (const auto& c : cases) {
        const std::string e = run_error(c.code);
        EXPECT_NE(e.find(c.message), std::string::npos) << c.code << " -> " << e;
    }
}

TEST_F(RigScriptTest, TextureToolsCopyRegionsAndDeriveBuffers) {
    GpuControl::clear_log(immediate());
    // Without a region the copy covers the full source, so it goes through one resource copy and
    // no draw.
    run("whole = texture_tools.copy_region(context, source)");
    EXPECT_EQ(GpuControl::count(immediate(), GpuCallOp::kCopyResource), 1u);
    EXPECT_EQ(GpuControl::count(immediate(), GpuCallOp::kDraw), 0u);
    const auto whole = static_cast<TextureHandle>(number("whole.handle"));
    ASSERT_NE(whole.value, 0);
    EXPECT_EQ(device_->texture_info(whole).width, 64u);
    // The reference size matches the texture and both region ends are inclusive, so 0 to 0 on each
    // axis is one pixel.
    run("pixel = texture_tools.copy_region(context, source, 64, 32, 0, 0, 0, 0)");
    const auto pixel = static_cast<TextureHandle>(number("pixel.handle"));
    ASSERT_NE(pixel.value, 0);
    EXPECT_EQ(device_->texture_info(pixel).width, 1u);
    // The region from 9 back to 3 is empty and gives nil, which the expression turns into 1 for
    // number().
    EXPECT_EQ(number("texture_tools.copy_region(context, source, 64, 32, 9, 3) == nil and 1 or 0"), 1);

    // Bytes 10, 11, 12, 13 are converted from offset 1 with a count of 5; three remain past that
    // offset, so the result is 11, 12, 13.
    run(R"(
        b = OwnedBytes() b:resize(4)
        for i = 0, 3 do b:set(i, 10 + i) end
        c = texture_tools.convert(b, 1, 5)
    )");
    EXPECT_EQ(number("c:length()"), 3);  // cut to the source
    EXPECT_EQ(number("c:get(0)"), 11);
    EXPECT_EQ(number("c:get(2)"), 13);
    run("c = nil b = nil collectgarbage()");
    device_->destroy_texture(whole);
    device_->destroy_texture(pixel);
}

TEST_F(RigScriptTest, EnumerationAndPlaceholderFunctions) {
    lua_getglobal(L, "RigToolLevel");
    lua_getfield(L, -1, "maximum");
    uint8_t value = 0;
    // The conversion writes through an untyped pointer, so the variable must have the enum's
    // storage width, one byte here.
    g_rig_tool_enum_class.descriptor.to_native(L, &g_rig_tool_enum_class.descriptor, -1, &value);
    EXPECT_EQ(value, 4);
    lua_pop(L, 2);
    // select('#') counts returned values, so a sum of 0 shows that both functions return nothing,
    // not even nil.
    EXPECT_EQ(number("select('#', rig_tools_begin()) + select('#', rig_tools_end())"), 0);
    EXPECT_EQ(number("RigOpaque ~= nil and RingBatchBase ~= nil and 1 or 0"), 1);
}

}  // namespace
