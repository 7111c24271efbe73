// The sky atmosphere feature's record, textures and helpers.
#include "render/sky_atmosphere.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "render/render_views.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

struct TextureDesc {
    const char* name;
    uint32_t flags;
};

// Names and creation flags, by texture.
constexpr TextureDesc kTextures[SkyAtmosphereFeature::kTextureCount] = {
    {"sky_transmittance", 0x7},        {"sky_multi_scattering", 0x10006}, {"sky_view", 0x3},
    {"sky_aerial_perspective", 0x103}, {"sky_noise_a", 0x110147},         {"sky_noise_b", 0x110147},
    {"sky_small_map", 0x10002},        {"sky_large_map", 0x10002},        {"sky_quarter_depth", 0x202},
    {"sky_layer_0", 0x83},             {"sky_layer_1", 0x83},             {"sky_history_0", 0x3},
    {"sky_history_1", 0x3},            {"sky_quarter_colour", 0x3},
};

uint32_t float_bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof(u));
    return u;
}

}  // namespace

TargetFormatSplit split_target_format(PixelFormat format) {
    if (format >= 23 && format <= 29) return {0, static_cast<uint8_t>(format), 255};
    return {1, 255, static_cast<uint8_t>(format)};
}

SkyAtmosphereFeature::SkyAtmosphereFeature() {
    const uint32_t words[8] = {float_bits(2.0f), 4, float_bits(2.0f), 0, float_bits(1.2f), 6, 8, 4};
    std::memcpy(map_words, words, sizeof(map_words));
}

void SkyAtmosphereFeature::create_textures(RenderDevice* device, int32_t quality, uint32_t width, uint32_t height) {
    if (created) release(device);
    switch (quality) {
        case 0:
            noise_format = 36;
            step_counts[0] = 64;
            step_counts[1] = 96;
            break;
        case 1:
            noise_format = 37;
            step_counts[0] = 64;
            step_counts[1] = 96;
            break;
        case 2:
            noise_format = 37;
            step_counts[0] = 74;
            step_counts[1] = 106;
            break;
        default:
            noise_format = 37;  // other values keep the earlier step counts
            break;
    }
    view_width = static_cast<uint16_t>(std::min<uint32_t>(width, 0xFFFF));
    view_height = static_cast<uint16_t>(std::min<uint32_t>(height, 0xFFFF));
    // A view smaller than the divisor still gets one quarter texel, so no target is empty and no
    // reciprocal infinite.
    quarter_width = static_cast<uint16_t>(std::max(view_width / kQuarterDivisor, 1));
    quarter_height = static_cast<uint16_t>(std::max(view_height / kQuarterDivisor, 1));
    quarter_reciprocal[0] = 1.0f / quarter_width;
    quarter_reciprocal[1] = 1.0f / quarter_height;

    struct Size {
        uint32_t w, h, d, mips;
        PixelFormat format;
    };
    const uint32_t vw = std::max<uint32_t>(view_width, 1), vh = std::max<uint32_t>(view_height, 1);
    const Size sizes[kTextureCount] = {
        {kTransmittanceWidth, kTransmittanceHeight, 1, 1, 18},
        {kMultiScatteringSize, kMultiScatteringSize, 1, 1, 18},
        {kSkyViewWidth, kSkyViewHeight, 1, 1, 22},
        {kAerialSize, kAerialSize, kAerialSize, 1, 18},
        {kNoiseVolumeA, kNoiseVolumeA, kNoiseVolumeA, kNoiseMips, noise_format},
        {kNoiseVolumeB, kNoiseVolumeB, kNoiseVolumeB, kNoiseMips, noise_format},
        {kSmallMapSize, kSmallMapSize, 1, 1, 18},
        {kLargeMapSize, kLargeMapSize, 1, 1, 34},
        {quarter_width, quarter_height, 1, 1, 29},
        {quarter_width, quarter_height, 1, 1, 36},
        {quarter_width, quarter_height, 1, 1, 36},
        {vw, vh, 1, 1, 22},
        {vw, vh, 1, 1, 22},
        {quarter_width, quarter_height, 1, 1, 22},
    };
    for (int32_t i = 0; i < kTextureCount; ++i) {
        FixedName128 name;
        FixedName128::assign(&name, kTextures[i].name);
        const Size& s = sizes[i];
        textures[i] = device->create_texture(name, kTextures[i].flags, s.w, s.h, s.d, s.mips, s.format, nullptr, 0, nullptr);
    }
    regenerate_noise = regenerate_map = tables_dirty = sky_view_dirty = 1;
    created = 1;
}

void SkyAtmosphereFeature::release(RenderDevice* device) {
    if (!created) return;
    for (TextureHandle& t : textures) {
        if (t) device->destroy_texture(t);
        t = 0;
    }
    created = 0;
}

void SkyAtmosphereFeature::set_render_scale(float x, float y) {
    previous_render_scale[0] = render_scale[0];
    previous_render_scale[1] = render_scale[1];
    render_scale[0] = x;
    render_scale[1] = y;
}

void SkyAtmosphereFeature::clamp_camera(const float camera_world[3]) {
    double centre[3], cam[3], ray[3];
    double distance2 = 0.0;
    for (int i = 0; i < 3; ++i) {
        centre[i] = static_cast<double>(planet_centre[i]) * kWorldUnitsPerKm;
        cam[i] = camera_world[i];
        ray[i] = cam[i] - centre[i];
        distance2 += ray[i] * ray[i];
    }
    double distance = std::sqrt(distance2);
    const double minimum = static_cast<double>(bottom_radius) * kWorldUnitsPerKm + 1.0;
    if (distance < minimum) {
        if (distance > 0.0) {
            for (int i = 0; i < 3; ++i) cam[i] = centre[i] + ray[i] * (minimum / distance);
        } else {
            cam[0] = centre[0];
            cam[1] = centre[1] + minimum;  // at the centre itself: straight up
            cam[2] = centre[2];
        }
        distance = minimum;
    }
    for (int i = 0; i < 3; ++i) camera_km[i] = static_cast<float>(cam[i] / kWorldUnitsPerKm);
    camera_km[3] = 1.0f;
    planet_centre[3] = static_cast<float>(distance / kWorldUnitsPerKm);
}

void SkyAtmosphereFeature::lut_coords(const float d[3], float r, float cos_zenith, float out[2]) const {
    const double R = bottom_radius;
    const double rr = std::max(static_cast<double>(r), R);
    const double beta = std::acos(std::sqrt(rr * rr - R * R) / rr);
    const double zenith = std::acos(std::clamp(static_cast<double>(cos_zenith), -1.0, 1.0));
    const double azimuth = std::atan2(-static_cast<double>(d[2]), -static_cast<double>(d[0]));
    const double x = azimuth / (2.0 * kPi) + 0.5;
    const double y = 0.5 * (1.0 - std::sqrt(std::max(0.0, 1.0 - zenith / (kPi - beta))));
    const double w = kSkyViewWidth, h = kSkyViewHeight;
    out[0] = static_cast<float>((x + 0.5 / w) * w / (w + 1.0));
    out[1] = static_cast<float>((y + 0.5 / h) * h / (h + 1.0));
}

void SkyAtmosphereFeature::set_haze(float h) {
    if (h != haze) tables_dirty = 1;
    haze = h;
}

void SkyAtmosphereFeature::fill_atmosphere_block(SkyAtmosphereBlock& b, const float vp[16], const float sun[4],
                                                 const float camera_world[3]) {
    std::memset(&b, 0, sizeof(b));
    b.rayleigh_density_scale = rayleigh_density_scale;
    b.mie_density_scale = mie_density_scale;
    b.bottom_radius = bottom_radius;
    b.top_radius = top_radius;
    std::memcpy(b.rayleigh_scattering, rayleigh_scattering, sizeof(b.rayleigh_scattering));
    std::memcpy(b.mie_scattering, mie_scattering, sizeof(b.mie_scattering));
    for (int i = 0; i < 4; ++i) {
        b.mie_extinction[i] = mie_extinction[i] * haze;
        b.mie_absorption[i] = std::max(mie_extinction[i] * haze - mie_scattering[i], 0.0f);
    }
    b.mie_phase_g = mie_phase_g;
    std::memcpy(b.absorption_profile, absorption_profile, sizeof(b.absorption_profile));
    b.one = 1.0f;
    b.multi_scattering_size = static_cast<float>(kMultiScatteringSize);
    std::memcpy(b.absorption_extinction, absorption_extinction, sizeof(b.absorption_extinction));
    std::memcpy(b.ground_albedo, ground_albedo, sizeof(b.ground_albedo));
    Mat4 m;
    std::memcpy(m.m, vp, sizeof(m.m));
    const Mat4 inverse = Mat4::inverse(m);
    std::memcpy(b.inverse_view_projection, inverse.m, sizeof(b.inverse_view_projection));

    if (std::memcmp(sun, last_sun, sizeof(last_sun)) != 0) sky_view_dirty = 1;
    std::memcpy(last_sun, sun, sizeof(last_sun));
    std::memcpy(b.sun_direction, sun, sizeof(b.sun_direction));
    clamp_camera(camera_world);
    std::memcpy(b.camera_km, camera_km, sizeof(b.camera_km));
    b.sky_view_size[0] = kSkyViewWidth;
    b.sky_view_size[1] = kSkyViewHeight;
    b.sky_view_size[2] = 1.0f / kSkyViewWidth;
    b.sky_view_size[3] = 1.0f / kSkyViewHeight;
    std::memcpy(b.planet_centre, planet_centre, sizeof(b.planet_centre));
    b.transmittance_size[0] = kTransmittanceWidth;
    b.transmittance_size[1] = kTransmittanceHeight;

    if (std::memcmp(sky_view_params, last_sky_view_params, sizeof(sky_view_params)) != 0) sky_view_dirty = 1;
    std::memcpy(last_sky_view_params, sky_view_params, sizeof(sky_view_params));
    std::memcpy(b.sky_view_params, sky_view_params, sizeof(b.sky_view_params));

    // The sun's place in the sky-view table, against the camera's own up direction.
    float up[3];
    double len2 = 0.0;
    for (int i = 0; i < 3; ++i) {
        up[i] = camera_km[i] - planet_centre[i];
        len2 += static_cast<double>(up[i]) * up[i];
    }
    const float len = static_cast<float>(std::sqrt(len2));
    const float cos_zenith = len > 0.0f ? (up[0] * sun[0] + up[1] * sun[1] + up[2] * sun[2]) / len : sun[1];
    if (sky_view_dirty && cos_zenith > 0.0f) lut_coords(sun, planet_centre[3], cos_zenith, sun_uv);
    b.sun_uv[0] = sun_uv[0];
    b.sun_uv[1] = sun_uv[1];
}

const float (&SkyAtmosphereFeature::jitter_table())[16][2] {
    // A 4 x 4 ordered pattern: consecutive frames land far apart in the quarter texel.
    static const float table[16][2] = {
        {0.125f, 0.125f}, {0.625f, 0.625f}, {0.625f, 0.125f}, {0.125f, 0.625f},
        {0.375f, 0.375f}, {0.875f, 0.875f}, {0.875f, 0.375f}, {0.375f, 0.875f},
        {0.375f, 0.125f}, {0.875f, 0.625f}, {0.875f, 0.125f}, {0.375f, 0.625f},
        {0.125f, 0.375f}, {0.625f, 0.875f}, {0.625f, 0.375f}, {0.125f, 0.875f},
    };
    return table;
}
