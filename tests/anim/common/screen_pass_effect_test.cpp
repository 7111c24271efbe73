// The three-pass screen effect on the headless device and its settings class.
#include "anim/common/screen_pass_effect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/render/execution_fixture.h"
#include "tests/support/script_fixture.h"

namespace {

// Compares the effect's seven shader constants with values worked out by hand, then draws once and
// inspects the bindings and constant block left by the last pass. Both use a view that is the
// identity except for two projection scales and the field of view. The technique has to be in the
// shader library before the effect is created, because creation looks it up. Small checks of an
// array read and of the script settings follow.
ScreenPassView view_of(float p00, float p11, float fov) {
    ScreenPassView v{ViewMatrix::identity(), fov};
    v.projection.m[0] = p00;
    v.projection.m[5] = p11;
    return v;
}

TEST(ScreenPassConstants, FollowTheProjectionTheTargetAndTheFieldOfView) {
    // fov pi/2: tan(pi/4) = 1, so s = height / 2 = 50 texels.
    float c[7];
    ScreenPassEffect::compute_constants(view_of(2.0f, 4.0f, 1.5707964f), 200, 100, c);
    // From scales 2 and 4, size 200 x 100 and s = 50: 1/2 and 1/4, then 1/200 and 1/100, and
    // further on 50 / 4 = 12.5 and 1/50 = 0.02.
    const float expected[7] = {0.5f, 0.25f, 0.005f, 0.01f, 12.5f, 4.0f, 0.02f};
    for (int i = 0; i < 7; ++i) EXPECT_NEAR(c[i], expected[i], 1e-5f) << i;
    // A zero field of view: s is infinite and written as computed.
    ScreenPassEffect::compute_constants(view_of(1.0f, 1.0f, 0.0f), 200, 100, c);
    // tan(0) is 0, so s is 50 / 0, which is infinity in floating point, and its reciprocal is 0.
    EXPECT_EQ(c[4], std::numeric_limits<float>::infinity());
    EXPECT_EQ(c[6], 0.0f);
}

class ScreenPassTest : public ExecutionTest {};

TEST_F(ScreenPassTest, ThreePassesIntoTargetIntermediateAndTargetWithTheirInputs) {
    ShaderLibraryWriter w = test_library_writer();
    // Seven floats take 28 bytes; 32 is the next multiple of 16.
    const uint32_t cb = w.add_constant_buffer(0x85, std::vector<uint8_t>(32, 0));
    ShaderLibraryWriter::Technique t;
    t.name = ScreenPassEffect::kTechnique;
    t.passes = {{{0, 0}}, {{0, 1}}, {{0, 0}}};
    t.layouts = {{ScreenPassEffect::kConstants, 1, cb, {}}};
    // These slot numbers are the indexes into inputs.handles that are read after the draw.
    t.groups = {{ScreenPassEffect::kInputs, 0, {{"source", 0}, {"previous", 1}}}};
    w.add_technique(t);
    ASSERT_GE(load_library(w), 0);
    const TextureHandle target = device_->create_texture(test_name("target"), 3, 200, 100, 1, 1, 22, nullptr, kNoTexture, nullptr);
    const TextureHandle middle = device_->create_texture(test_name("middle"), 3, 200, 100, 1, 1, 22, nullptr, kNoTexture, nullptr);
    const TextureHandle source = texture();
    ScreenPassEffect effect;
    effect.create(device_, middle);
    ASSERT_GE(effect.technique, 0);
    ASSERT_NE(effect.inputs.handles, nullptr);
    // Cleared after creation so that the count of 3 covers nothing but the draw call below.
    gpu::GpuControl::clear_log(immediate());
    effect.draw(ctx(), view_of(2.0f, 4.0f, 1.5707964f), target, source, nullptr, 200, 100);
    EXPECT_EQ(gpu::GpuControl::count(immediate(), gpu::GpuCallOp::kDraw), 3u);
    // After the last pass: slot 0 the source, slot 1 the intermediate (pass 2's output).
    EXPECT_EQ(effect.inputs.handles[0], source.value);
    EXPECT_EQ(effect.inputs.handles[1], middle.value);
    // The block's CPU copy holds the constants.
    ASSERT_NE(effect.constants.data, nullptr);
    float stored[7];
    std::memcpy(stored, effect.constants.data, sizeof stored);
    EXPECT_FLOAT_EQ(stored[4], 12.5f);
    EXPECT_FLOAT_EQ(stored[6], 0.02f);
    // The test made the textures and destroys them itself, once the effect that refers to them is
    // released.
    effect.release();
    for (TextureHandle h : {target, middle, source}) device_->destroy_texture(h);
}

TEST(Vec4Array, ElementIsCopiedOut) {
    const Float4 a[3] = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}};
    Float4 out{};
    // The result goes through out, and the same pointer is returned. Index 2 is the last element.
    EXPECT_EQ(vec4_array_get(a, &out, 2), &out);
    EXPECT_EQ(out.x, 9.0f);
    EXPECT_EQ(out.w, 12.0f);
}

class ScreenPassSettingsScript : public ScriptFixture {};

TEST_F(ScreenPassSettingsScript, MembersReadAndWrite) {
    // factor_b is left unset here to show that it starts at 0.
    run("s = ScreenPassSettings() s.factor_a = 1.5 s.factor_c = -2 s.level = 7 s.option = true");
    EXPECT_EQ(number("s.factor_a"), 1.5);
    EXPECT_EQ(number("s.factor_b"), 0.0);
    EXPECT_EQ(number("s.factor_c"), -2.0);
    EXPECT_EQ(number("s.level"), 7);
    EXPECT_TRUE(truth("s.option"));
    EXPECT_NE(run_error("s.level = 'many'"), "");
}

}  // namespace
