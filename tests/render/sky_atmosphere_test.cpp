// The sky atmosphere feature's textures per quality and view size, and its helpers.
#include "render/sky_atmosphere.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <utility>

#include "render/sky_inputs.h"
#include "tests/render/render_test_support.h"

namespace {

class SkyAtmosphereTest : public RenderDeviceTest {
protected:
    void SetUp() override {
        RenderDeviceTest::SetUp();
        RenderSettings s = default_settings();
        ASSERT_NE(make(s), nullptr);
    }
};

TEST_F(SkyAtmosphereTest, QualitySelectsTheNoiseFormatAndStepCounts) {
    SkyAtmosphereFeature sky;
    EXPECT_EQ(sky.step_counts[0], 74);
    EXPECT_EQ(sky.step_counts[1], 0);
    struct Case {
        int32_t quality;
        uint32_t format;
        int32_t steps0, steps1;
    } const cases[] = {{0, 36, 64, 96}, {1, 37, 64, 96}, {2, 37, 74, 106}, {7, 37, 74, 106}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.quality);
        sky.create_textures(device_, c.quality, 640, 360);
        EXPECT_EQ(sky.step_counts[0], c.steps0);
        EXPECT_EQ(sky.step_counts[1], c.steps1);
        for (auto t : {SkyAtmosphereFeature::kNoiseA, SkyAtmosphereFeature::kNoiseB}) {
            const TextureInfo info = device_->texture_info(sky.textures[t]);
            EXPECT_EQ(info.format, c.format);
            EXPECT_EQ(info.mips, 5u);
            EXPECT_EQ(info.flags & 0x110147u, 0x110147u);
        }
        EXPECT_EQ(device_->texture_info(sky.textures[SkyAtmosphereFeature::kNoiseA]).depth, 128u);
        EXPECT_EQ(device_->texture_info(sky.textures[SkyAtmosphereFeature::kNoiseB]).width, 32u);
    }
    sky.release(device_);
}

TEST_F(SkyAtmosphereTest, TexturesFollowTheViewSize) {
    const int64_t live_before = host::gpu::GpuControl::live_objects();
    SkyAtmosphereFeature sky;
    sky.create_textures(device_, 1, 1920, 1080);
    ASSERT_TRUE(sky.created);
    EXPECT_EQ(sky.quarter_width, 480);
    EXPECT_EQ(sky.quarter_height, 270);
    struct Row {
        SkyAtmosphereFeature::Texture t;
        uint32_t w, h, d, format, flags;
    } const rows[] = {
        {SkyAtmosphereFeature::kTransmittance, 256, 64, 1, 18, 0x7},
        {SkyAtmosphereFeature::kMultiScattering, 32, 32, 1, 18, 0x10006},
        {SkyAtmosphereFeature::kSkyView, 192, 108, 1, 22, 0x3},
        {SkyAtmosphereFeature::kAerialPerspective, 32, 32, 32, 18, 0x103},
        {SkyAtmosphereFeature::kSmallMap, 128, 128, 1, 18, 0x10002},
        {SkyAtmosphereFeature::kLargeMap, 512, 512, 1, 34, 0x10002},
        {SkyAtmosphereFeature::kQuarterDepth, 480, 270, 1, 29, 0x202},
        {SkyAtmosphereFeature::kLayer0, 480, 270, 1, 36, 0x83},
        {SkyAtmosphereFeature::kLayer1, 480, 270, 1, 36, 0x83},
        {SkyAtmosphereFeature::kHistory0, 1920, 1080, 1, 22, 0x3},
        {SkyAtmosphereFeature::kHistory1, 1920, 1080, 1, 22, 0x3},
        {SkyAtmosphereFeature::kQuarterSky, 480, 270, 1, 22, 0x3},
    };
    std::set<TextureHandle> handles;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.t);
        const TextureInfo info = device_->texture_info(sky.textures[r.t]);
        EXPECT_EQ(info.width, r.w);
        EXPECT_EQ(info.height, r.h);
        EXPECT_EQ(std::max(info.depth, 1u), r.d);
        EXPECT_EQ(info.format, r.format);
        EXPECT_EQ(info.flags & r.flags, r.flags);
        handles.insert(sky.textures[r.t]);
    }
    EXPECT_EQ(handles.size(), std::size(rows));
    EXPECT_EQ(handles.count(kNoTexture), 0u);

    // A view below the divisor keeps one quarter texel.
    sky.create_textures(device_, 1, 3, 2);
    EXPECT_EQ(sky.quarter_width, 1);
    EXPECT_EQ(sky.quarter_height, 1);
    EXPECT_TRUE(std::isfinite(sky.quarter_reciprocal[0]));
    EXPECT_EQ(device_->texture_info(sky.textures[SkyAtmosphereFeature::kLayer0]).width, 1u);

    const TextureHandle first = sky.textures[0];
    sky.release(device_);
    EXPECT_FALSE(sky.created);
    EXPECT_EQ(sky.textures[0].value, 0);
    sky.release(device_);  // a second release does nothing
    // Releases run after the frames in flight; then no device object of the feature is left.
    for (uint32_t i = 0; i < device_->frame_latency + 2; ++i) device_->present(&window_, nullptr);
    EXPECT_EQ(device_->texture_info(first).width, 0u);
    EXPECT_EQ(host::gpu::GpuControl::live_objects(), live_before);
}

TEST(SkyAtmosphereHelpers, CameraBelowTheGroundIsPlacedOneUnitAboveIt) {
    SkyAtmosphereFeature sky;
    const float below[3] = {0.0f, -10.0f, 0.0f};
    sky.clamp_camera(below);
    EXPECT_NEAR(sky.camera_km[1], 0.001f, 1e-5f);  // one world unit above the ground
    EXPECT_NEAR(sky.planet_centre[3], 6360.001f, 1e-3f);
    const float above[3] = {5000.0f, 2000.0f, 0.0f};
    sky.clamp_camera(above);
    EXPECT_NEAR(sky.camera_km[0], 5.0f, 1e-5f);
    EXPECT_NEAR(sky.camera_km[1], 2.0f, 1e-5f);
    EXPECT_NEAR(sky.planet_centre[3], std::sqrt(5.0 * 5.0 + 6362.0 * 6362.0), 1e-2);
}

TEST(SkyAtmosphereHelpers, SkyViewCoordinatesOfTheSun) {
    SkyAtmosphereFeature sky;
    float uv[2];
    // On the ground, sun on the horizon towards -x: the table's centre.
    const float west[3] = {-1, 0, 0};
    sky.lut_coords(west, 6360.0f, 0.0f, uv);
    EXPECT_NEAR(uv[0], 0.5f, 1e-6f);
    EXPECT_NEAR(uv[1], 0.5f, 1e-6f);
    // Sun overhead, azimuth a quarter turn: x = 0.75, y = 0.
    const float north[3] = {0, 0, -1};
    sky.lut_coords(north, 6360.0f, 1.0f, uv);
    EXPECT_NEAR(uv[0], 144.5f / 193.0f, 1e-6f);
    EXPECT_NEAR(uv[1], 0.5f / 109.0f, 1e-6f);
}

TEST(SkyAtmosphereHelpers, SplitTargetFormatAndDefaults) {
    struct Case {
        uint32_t format;
        uint8_t colour, depth, colour_format;
    } const cases[] = {{22, 1, 255, 22}, {23, 0, 23, 255}, {29, 0, 29, 255}, {30, 1, 255, 30}, {0, 1, 255, 0}};
    for (const Case& c : cases) {
        const TargetFormatSplit s = split_target_format(c.format);
        EXPECT_EQ(s.colour, c.colour) << c.format;
        EXPECT_EQ(s.depth_format, c.depth) << c.format;
        EXPECT_EQ(s.colour_format, c.colour_format) << c.format;
    }
    SkyAtmosphereFeature sky;
    EXPECT_TRUE(sky.regenerate_noise && sky.regenerate_map && sky.tables_dirty && sky.sky_view_dirty);
    EXPECT_FALSE(sky.created);
    EXPECT_EQ(sky.map_words[1], 4u);
    EXPECT_EQ(sky.map_words[0], 0x40000000u);  // 2.0f
    sky.set_render_scale(0.5f, 0.75f);
    EXPECT_EQ(sky.previous_render_scale[0], 1.0f);
    EXPECT_EQ(sky.render_scale[1], 0.75f);
    EXPECT_EQ(sky.jitter_index(), 0);
    std::set<std::pair<float, float>> jitter;
    for (const auto& j : SkyAtmosphereFeature::jitter_table()) jitter.insert({j[0], j[1]});
    EXPECT_EQ(jitter.size(), 16u);
}

TEST(SkyAtmosphereHelpers, AtmosphereBlockAndWhatMakesTheTablesDirty) {
    SkyAtmosphereFeature sky;
    sky.tables_dirty = sky.sky_view_dirty = 0;
    float vp[16] = {};
    vp[0] = 2.0f;
    vp[5] = 4.0f;
    vp[10] = 0.5f;
    vp[15] = 1.0f;
    const float sun[4] = {0.0f, 0.6f, -0.8f, 0.0f};
    const float camera[3] = {0.0f, 100.0f, 0.0f};
    SkyAtmosphereBlock b;
    sky.fill_atmosphere_block(b, vp, sun, camera);
    EXPECT_TRUE(sky.sky_view_dirty);  // the first sun differs from none
    EXPECT_FALSE(sky.tables_dirty);
    EXPECT_FLOAT_EQ(b.inverse_view_projection[0], 0.5f);
    EXPECT_FLOAT_EQ(b.inverse_view_projection[5], 0.25f);
    EXPECT_FLOAT_EQ(b.inverse_view_projection[10], 2.0f);
    EXPECT_FLOAT_EQ(b.camera_km[1], 0.1f);
    EXPECT_FLOAT_EQ(b.planet_centre[3], 6360.1f);
    EXPECT_EQ(b.transmittance_size[0], 256);
    EXPECT_EQ(b.transmittance_size[1], 64);
    EXPECT_FLOAT_EQ(b.sky_view_size[2], 1.0f / 192.0f);
    EXPECT_EQ(b.multi_scattering_size, 32.0f);
    const float* bytes = reinterpret_cast<const float*>(&b);
    EXPECT_EQ(bytes[26], 1.0f);  // byte 104
    EXPECT_FLOAT_EQ(bytes[2], 6360.0f);
    EXPECT_FLOAT_EQ(b.absorption_profile[1], -2.0f / 3.0f);
    float expected_uv[2];
    sky.lut_coords(sun, 6360.1f, 0.6f, expected_uv);
    EXPECT_FLOAT_EQ(b.sun_uv[0], expected_uv[0]);
    EXPECT_FLOAT_EQ(b.sun_uv[1], expected_uv[1]);

    // Same sun and haze: nothing becomes dirty. A new sun: only the sky view.
    sky.sky_view_dirty = 0;
    sky.fill_atmosphere_block(b, vp, sun, camera);
    EXPECT_FALSE(sky.sky_view_dirty);
    sky.set_haze(1.0f);
    EXPECT_FALSE(sky.tables_dirty);
    const float sun2[4] = {0.6f, 0.8f, 0.0f, 0.0f};
    sky.fill_atmosphere_block(b, vp, sun2, camera);
    EXPECT_TRUE(sky.sky_view_dirty);
    EXPECT_FALSE(sky.tables_dirty);
    // Haze scales the Mie extinction; absorption is what extinction leaves over scattering.
    sky.set_haze(2.0f);
    EXPECT_TRUE(sky.tables_dirty);
    sky.fill_atmosphere_block(b, vp, sun2, camera);
    EXPECT_FLOAT_EQ(b.mie_extinction[0], 2.0f * sky.mie_extinction[0]);
    EXPECT_FLOAT_EQ(b.mie_absorption[0], 2.0f * sky.mie_extinction[0] - sky.mie_scattering[0]);
    EXPECT_EQ(b.mie_absorption[3], 0.0f);
    // A sun below the horizon leaves the last sky-view coordinates.
    const float uv_before[2] = {b.sun_uv[0], b.sun_uv[1]};
    const float night[4] = {0.0f, -0.5f, 0.866f, 0.0f};
    sky.fill_atmosphere_block(b, vp, night, camera);
    EXPECT_EQ(b.sun_uv[0], uv_before[0]);
    EXPECT_EQ(b.sun_uv[1], uv_before[1]);
}

// The environment step: the hours that passed since the reference time join the time step, the
// wind blows its offset on by direction x speed x step, the haze follows the light (a changed haze
// dirties the tables) and the reference time moves on. Without an environment (or a time of
// day) nothing changes.
TEST(SkyAtmosphereHelpers, TheEnvironmentStepAdvancesWindAndHazeFromTheTimeOfDay) {
    SkyAtmosphereFeature sky;
    EXPECT_EQ(sky.advance_environment(0.5f), 0.5f);
    SkyTimeOfDay time;
    time.set_hours(6.0f);  // day fraction 0.25
    time.day = 0.0f;
    SkyEnvironment env;
    env.cloud_cover = 1.0f;
    env.winds[0] = {2.0f, 0.0f};   // along +x
    env.winds[1] = {4.0f, 90.0f};  // along +y
    sky.attach_time_of_day(&time);
    EXPECT_EQ(sky.advance_environment(0.5f), 0.5f);  // a time of day alone drives nothing here
    sky.attach_environment(&env);
    sky.tables_dirty = 0;
    time.set_hours(6.5f);  // half an hour after the reference time
    const float step = sky.advance_environment(0.5f);
    EXPECT_FLOAT_EQ(step, 0.5f + 1800.0f);
    EXPECT_FLOAT_EQ(sky.reference_time, 6.5f);
    const float day = 6.5f / 24.0f;
    EXPECT_NEAR(sky.wind_direction[0], 1.0f - day, 1e-5f);
    EXPECT_NEAR(sky.wind_direction[1], day, 1e-5f);
    const float gust = day * 6.0f - std::floor(day * 6.0f);
    EXPECT_NEAR(sky.wind_speed, 2.0f + 2.0f * gust, 1e-4f);
    EXPECT_NEAR(sky.wind_offset[0], sky.wind_direction[0] * sky.wind_speed * step, 1e-2f);
    EXPECT_NEAR(sky.wind_offset[1], sky.wind_direction[1] * sky.wind_speed * step, 1e-2f);
    EXPECT_NEAR(sky.time_word, 0.5f * time.curve_a(), 1e-6f);
    EXPECT_NEAR(sky.haze_term, (1.0f - time.curve_b()) * 0.25f + 0.5f + 0.5f, 1e-6f);
    EXPECT_GT(sky.haze, 1.0f);
    EXPECT_EQ(sky.tables_dirty, 1);
    // The same hour again: no time joins the step and the haze stays, so the tables stay clean.
    sky.tables_dirty = 0;
    EXPECT_FLOAT_EQ(sky.advance_environment(0.25f), 0.25f);
    EXPECT_EQ(sky.tables_dirty, 0);
}

// The time of day's sun rises in +x, stands up at noon (tilted by the season) and sets in -x; its
// curves are the light, the twilight and the night.
TEST(SkyAtmosphereHelpers, TheTimeOfDayTurnsTheSunAndShapesItsCurves) {
    SkyTimeOfDay t;
    t.day = 81.0f;  // the equinox: no seasonal tilt beyond the noon tilt
    struct Case {
        float hours;
        float x, y;
        float a, b, c;
    } const cases[] = {
        {6.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f},
        {18.0f, -1.0f, 0.0f, 0.0f, 1.0f, 1.0f},
        {12.0f, 0.0f, 0.76604f, 0.76604f, 0.0f, 0.23396f},
        {0.0f, 0.0f, -0.76604f, 0.0f, 0.0f, 1.0f},
        {30.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f},  // wrapped to 6
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hours);
        t.set_hours(c.hours);
        EXPECT_NEAR(t.sun_direction[0], c.x, 1e-4f);
        EXPECT_NEAR(t.sun_direction[1], c.y, 1e-4f);
        EXPECT_NEAR(t.curve_a(), c.a, 1e-4f);
        EXPECT_NEAR(t.curve_b(), c.b, 1e-4f);
        EXPECT_NEAR(t.curve_c(), c.c, 1e-4f);
    }
    t.year = 2030;
    t.month = 7;
    t.day_of_month = 9;
    EXPECT_EQ(t.date_seed(), 2046);
}

}  // namespace
