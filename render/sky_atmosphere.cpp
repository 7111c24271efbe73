// The sky atmosphere feature's record, textures and helpers.
#include "render/sky_atmosphere.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "geometry/random.h"
#include "host/thread/thread.h"
#include "render/render_views.h"
#include "render/sky_inputs.h"
#include "render/texture_resource.h"
#include "script/binding/named_resource_service.h"
#include "render/shader_library.h"
#include "script/binding/heap.h"
#include "script/binding/time_ids.h"

namespace {

// Keeps the sky's textures, recorded passes and per-frame constants, and draws the sky with them.
// create makes the textures and records the draws and dispatches; a frame then runs update for the
// constants, render_layer for the quarter-size layer, and render for the tables, the quarter-size
// sky and the composite. Dirty flags decide which noise, map and table textures are made again.
// history_index picks which layer and history texture is written while its twin is read, so
// render_layer has to come before render, which flips it. Skies with a time of day stand in one
// global list for draw_scene_skies.
constexpr double kPi = 3.14159265358979323846;

// Row i of the table below goes with row i of the sizes in create_textures, so both have to follow
// the order of the Texture enumeration.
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

// Copies the bits unchanged, so that floats and integers can share one array of constant words;
// 2.0f becomes 0x40000000.
uint32_t float_bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof(u));
    return u;
}

}  // namespace

// Formats 23 to 29 give no colour target and go into the second field; other formats give one
// colour target and go into the third. 255 marks the field not used: 29 gives {0, 29, 255}, 22
// gives {1, 255, 22}.
TargetFormatSplit split_target_format(PixelFormat format) {
    if (format >= 23 && format <= 29) return {0, static_cast<uint8_t>(format), 255};
    return {1, 255, static_cast<uint8_t>(format)};
}

SkyAtmosphereFeature::SkyAtmosphereFeature() {
    // Start values only: generate_map writes all eight words again before it uploads them.
    const uint32_t words[8] = {float_bits(2.0f), 4, float_bits(2.0f), 0, float_bits(1.2f), 6, 8, 4};
    std::memcpy(map_words, words, sizeof(map_words));
}

// Makes every texture for one view size and quality, releasing an earlier set first. It only makes
// storage and marks the contents as due; record_passes must follow, since the records were freed
// with the old set and the passes hold texture handles.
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
    // Viewports hold 16-bit sizes, so larger views are cut to 65535.
    view_width = static_cast<uint16_t>(std::min<uint32_t>(width, 0xFFFF));
    view_height = static_cast<uint16_t>(std::min<uint32_t>(height, 0xFFFF));
    // A view smaller than the divisor still gets one quarter texel, so no target is empty and no
    // reciprocal infinite.
    quarter_width = static_cast<uint16_t>(std::max(view_width / kQuarterDivisor, 1));
    quarter_height = static_cast<uint16_t>(std::max(view_height / kQuarterDivisor, 1));
    // Taken from the rounded and clamped size, not from the view size, so that it is the true
    // width of one quarter texel for fill_layer_block.
    quarter_reciprocal[0] = 1.0f / quarter_width;
    quarter_reciprocal[1] = 1.0f / quarter_height;

    struct Size {
        uint32_t w, h, d, mips;
        PixelFormat format;
    };
    // A view of size 0 keeps view_width at 0, but its history textures are made one texel wide, as
    // a texture needs at least one.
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
        textures[i] = device->create_texture(name, kTextures[i].flags, s.w, s.h, s.d, s.mips, s.format, nullptr, kNoTexture, nullptr);
    }
    // New textures have no contents yet, so everything is flagged; the render calls make the
    // contents on first use and clear the flags.
    regenerate_noise = regenerate_map = tables_dirty = sky_view_dirty = 1;
    created = 1;
}

// Gives back the records, blocks, sets and textures but keeps the settings, the attached time of
// day and the scene entry, so that create can follow at once. The created flag makes a second call
// do nothing.
void SkyAtmosphereFeature::release(RenderDevice* device) {
    if (!created) return;
    free_records();
    for (ConstantBlock& b : blocks) b.release(device);
    for (ResourceSetBinding& s : sets) s.release(device);
    for (TextureHandle& t : textures) {
        if (t) device->destroy_texture(t);
        t = kNoTexture;
    }
    created = 0;
}

// Each call shifts the current scale into the previous one, which fill_layer_block hands to the
// shaders beside it. Going from 1.0 to 0.5 leaves 1.0 as previous; a second call with 0.5 in the
// same frame would lose that and make both 0.5.
void SkyAtmosphereFeature::set_render_scale(float x, float y) {
    previous_render_scale[0] = render_scale[0];
    previous_render_scale[1] = render_scale[1];
    render_scale[0] = x;
    render_scale[1] = y;
}

// Keeps the camera at least one world unit above the planet's surface and stores it in kilometres.
// planet_centre and bottom_radius are in kilometres and camera_world in world units, so the work
// is done in world units and in double, where one unit is not lost beside a large radius.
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
            // Scaling the ray keeps the camera above the same point of the ground: at half the
            // minimum distance the ray is doubled.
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
    // The fourth component is not a coordinate: it carries the camera's distance from the planet's
    // centre, which fill_atmosphere_block passes to lut_coords as the radius.
    planet_centre[3] = static_cast<float>(distance / kWorldUnitsPerKm);
}

// Maps a direction to its place in the sky-view table: azimuth across, zenith angle down. Rows run
// from 0 at the zenith to 0.5 at the horizon; directions below the horizon all land on 0.5, so
// this is meant for directions above it.
void SkyAtmosphereFeature::lut_coords(const float d[3], float r, float cos_zenith, float out[2]) const {
    const double R = bottom_radius;
    // A radius under the surface would make the root below negative, so it is raised to the
    // surface.
    const double rr = std::max(static_cast<double>(r), R);
    // The angle between straight down and the horizon. On the surface the root is 0 and beta is a
    // right angle; it shrinks as the camera climbs, so pi - beta, the horizon's zenith angle,
    // grows.
    const double beta = std::acos(std::sqrt(rr * rr - R * R) / rr);
    // Rounding can push a cosine just past 1, where acos gives NaN.
    const double zenith = std::acos(std::clamp(static_cast<double>(cos_zenith), -1.0, 1.0));
    const double azimuth = std::atan2(-static_cast<double>(d[2]), -static_cast<double>(d[0]));
    const double x = azimuth / (2.0 * kPi) + 0.5;
    // The square root gives the rows near the horizon more of the table: three quarters of the way
    // from zenith to horizon, the inner root is 0.5 and y is only 0.25.
    const double y = 0.5 * (1.0 - std::sqrt(std::max(0.0, 1.0 - zenith / (kPi - beta))));
    const double w = kSkyViewWidth, h = kSkyViewHeight;
    // Equals (x * w + 0.5) / (w + 1): 0 and 1 move half a step inward from the table's edges while
    // 0.5 stays 0.5, so filtering does not reach past the border.
    out[0] = static_cast<float>((x + 0.5 / w) * w / (w + 1.0));
    out[1] = static_cast<float>((y + 0.5 / h) * h / (h + 1.0));
}

// Haze scales the Mie extinction in the atmosphere block, so a new value makes the transmittance
// and scattering tables stale. Setting the same value again costs nothing.
void SkyAtmosphereFeature::set_haze(float h) {
    if (h != haze) tables_dirty = 1;
    haze = h;
}

// Fills the constants shared by the table and sky passes, and finds out whether the sky-view table
// is stale. It also moves state on: the last sun, the last parameters, the clamped camera and
// sun_uv. The haze has to be set before the call.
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
        // Haze scales extinction but not scattering, so a low haze could make the difference
        // negative. With extinction 4 and scattering 3, haze 2 gives 5, while haze 0.5 gives -1,
        // which is raised to 0.
        b.mie_absorption[i] = std::max(mie_extinction[i] * haze - mie_scattering[i], 0.0f);
    }
    b.mie_phase_g = mie_phase_g;
    std::memcpy(b.absorption_profile, absorption_profile, sizeof(b.absorption_profile));
    b.one = 1.0f;
    b.multi_scattering_size = static_cast<float>(kMultiScatteringSize);
    std::memcpy(b.absorption_extinction, absorption_extinction, sizeof(b.absorption_extinction));
    std::memcpy(b.ground_albedo, ground_albedo, sizeof(b.ground_albedo));
    ViewMatrix m;
    std::memcpy(m.m, vp, sizeof(m.m));
    const ViewMatrix inverse = ViewMatrix::inverse(m);
    std::memcpy(b.inverse_view_projection, inverse.m, sizeof(b.inverse_view_projection));

    // Compares bytes, not values: 0.0 and -0.0 count as different, which costs one more redraw of
    // the table and nothing else.
    if (std::memcmp(sun, last_sun, sizeof(last_sun)) != 0) sky_view_dirty = 1;
    std::memcpy(last_sun, sun, sizeof(last_sun));
    std::memcpy(b.sun_direction, sun, sizeof(b.sun_direction));
    // Has to run before camera_km and planet_centre are copied and before the sun's place is
    // worked out, because it writes both.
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
    // up is not normalised, so the dot product is divided by its length; with no length, the
    // world's y axis stands in as up.
    const float cos_zenith = len > 0.0f ? (up[0] * sun[0] + up[1] * sun[1] + up[2] * sun[2]) / len : sun[1];
    // The place is worked out only when the table is to be redrawn and the sun is above the
    // camera's horizontal plane. Otherwise the last sun_uv stays in use, so a setting sun keeps
    // its last place.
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
    // The offsets are the cell centres 0.125, 0.375, 0.625 and 0.875 in both axes, and each of the
    // 16 pairs occurs once, so 16 steps of the index cover the whole grid evenly.
    return table;
}

// ---- Passes ----

namespace {

// Slot of the global shader library in the device's library pool, or -1.
int32_t global_library_slot(const RenderDevice* device, const ShaderLibrary* lib) {
    // Shader references are built from the slot, so with -1 record_passes makes the passes but no
    // draws or dispatches.
    if (!lib) return -1;
    for (uint32_t s = 0; s < device->shader_libraries.pool.capacity; ++s)
        if (shader_library_in_slot(device, s) == lib) return static_cast<int32_t>(s);
    return -1;
}

}  // namespace

namespace {

// The skies the scene draws: those with a time of day attached.
std::vector<SkyAtmosphereFeature*> g_scene_skies;

// Does nothing for a sky that is not listed, so it can be called without a check; the order of the
// others is kept.
void leave_scene(SkyAtmosphereFeature* sky) {
    g_scene_skies.erase(std::remove(g_scene_skies.begin(), g_scene_skies.end(), sky), g_scene_skies.end());
}

// Factors of the environment step (the time-of-day curves are the time of day's own).
constexpr float kSecondsPerHour = 3600.0f;  // the hours that passed, as time step
constexpr float kTwilightHaze = 0.25f;      // k1: twilight lowers the haze term
constexpr float kCloudHaze = 0.5f;          // k2: cloud raises it
constexpr float kDegrees = 0.017453292f;    // k3: wind angles are degrees
constexpr float kWindScale[2] = {1.0f, 1.0f};  // k4, k5
constexpr float kGustsPerDay = 6.0f;        // k6: the wind speed cycles six times a day
constexpr float kHazeRise = 3.0f, kHazeFall = 2.0f;  // k7, k8: h = 1 + x^2 (3 - 2x), from 1 to 2
constexpr float kHazeLight = 0.3f, kHazeNight = 0.7f, kHazeBase = 0.2f, kHazeSpan = 1.25f;  // k9 to k12

// Stays in the range from 0 up for negative input too: -0.25 gives 0.75.
float fraction(float x) { return x - std::floor(x); }

}  // namespace

// Leaving the list first keeps draw_scene_skies from reaching a dead sky. The textures are
// destroyed in release, which needs a device, so release has to be called before this.
SkyAtmosphereFeature::~SkyAtmosphereFeature() {
    leave_scene(this);
    set_resource(nullptr);
    free_records();
}

// Keeps the pointer without owning it, so the time of day must outlive the attachment. Attaching
// again moves the sky to the end of the list rather than listing it twice; null takes it out.
void SkyAtmosphereFeature::attach_time_of_day(const SkyTimeOfDay* t) {
    time_of_day = t;
    // Starting at the present hour makes the first advance_environment see no hours passed,
    // instead of a jump from hour 0.
    reference_time = t ? t->hours : 0.0f;
    leave_scene(this);
    if (t) g_scene_skies.push_back(this);
}

// The pointer is borrowed and must outlive its use here. Without an environment,
// advance_environment changes nothing and generate_map uses its fixed defaults.
void SkyAtmosphereFeature::attach_environment(const SkyEnvironment* e) { environment = e; }

// Swaps the held handle, taking the new one before the old is released. Setting the held handle
// again returns early, so no second use is counted. A handle with no owner leaves the sky holding
// none.
void SkyAtmosphereFeature::set_resource(NamedResourceHandle* r) {
    if (r == resource) return;
    // A service hands out one handle per name: acquiring the name again is our use of it.
    NamedResourceHandle* held = nullptr;
    if (r && r->owner) {
        held = r->owner->acquire(r->name.c_str());
        // The name may by now belong to another handle; that one is not what the caller passed, so
        // it is given back and none is held.
        if (held != r) {
            named_resource_release(held);
            held = nullptr;
        }
    }
    named_resource_release(resource);
    resource = held;
}

TextureHandle SkyAtmosphereFeature::resource_texture() const {
    return resource ? texture_resource_handle(resource->texture_resource()) : kNoTexture;
}

// Moves wind and haze on by the frame time plus the clock's own movement, and returns the step in
// seconds. Without both inputs it returns the frame time and leaves the state as it was.
float SkyAtmosphereFeature::advance_environment(float time_step) {
    if (!environment || !time_of_day) return time_step;
    const SkyTimeOfDay& t = *time_of_day;
    const SkyEnvironment& e = *environment;
    // Moving the clock counts as time passing: from hour 6.0 to 6.5 with a frame of 0.016 s, the
    // step is 1800.016 s, so the winds drift as far as they would have in that half hour.
    const float step = time_step + (t.hours - reference_time) * kSecondsPerHour;
    const float a = t.curve_a(), b = t.curve_b(), c = t.curve_c();
    time_word = 0.5f * a;
    // For inputs from 0 to 1 the result lies between 0.5 (curve b at 1, no cloud) and 1.25 (curve
    // b at 0, full cloud).
    haze_term = (1.0f - b) * kTwilightHaze + e.cloud_cover * kCloudHaze + 0.5f;
    // The two winds' directions, blended across the day; the speed cycles between them.
    const float day = t.day_fraction();
    float blended[2] = {0.0f, 0.0f};
    for (int i = 0; i < 2; ++i) {
        // The day number is added as degrees, so both winds turn by one degree from one day to the
        // next.
        const float angle = (t.day + e.winds[i].angle) * kDegrees;
        // At a quarter of the day the first wind weighs 0.75 and the second 0.25. The sum is not
        // normalised: opposite winds cancel at half the day, and the drift stops there.
        const float w = i == 0 ? 1.0f - day : day;
        blended[0] += std::cos(angle) * w;
        blended[1] += std::sin(angle) * w;
    }
    wind_direction[0] = blended[0] * kWindScale[0];
    wind_direction[1] = blended[1] * kWindScale[1];
    // A sawtooth from the first wind's speed to the second's: at day fraction 0.25 the product is
    // 1.5, its fraction 0.5, and the speed lies halfway between the two.
    wind_speed = e.winds[0].speed + (e.winds[1].speed - e.winds[0].speed) * fraction(fraction(day) * kGustsPerDay);
    // The offset is a running sum, so a change of wind bends the path from the present place
    // instead of making the pattern jump.
    wind_offset[0] += wind_direction[0] * wind_speed * step;
    wind_offset[1] += wind_direction[1] * wind_speed * step;
    // The clamp keeps the haze between 1 and 2. With curve a at 0 and c at 1, x is 0.625; x = 0.5
    // gives a haze of 1.5.
    const float x = std::clamp((a * kHazeLight + c * kHazeNight - kHazeBase) * kHazeSpan, 0.0f, 1.0f);
    set_haze(1.0f + x * x * (kHazeRise - kHazeFall * x));
    // Stored last, because the step above needs the hour of the previous call.
    reference_time = t.hours;
    return step;
}

// Runs one whole frame of this sky. The order matters: update uploads what both render calls read,
// and render_layer sets the layer viewport and draws the layer that render composites. Without a
// time of day there is no sun, so nothing is drawn.
void SkyAtmosphereFeature::draw_in_scene(RenderDevice* device, RenderContext& ctx, TextureHandle target, float dt,
                                         const float view[16], const float projection[16], const float camera_world[3]) {
    if (!time_of_day || !device) return;
    const uint32_t w = std::max<uint32_t>(device->width, 1), h = std::max<uint32_t>(device->height, 1);
    // A change of quality or size makes everything anew, which also drops the history.
    // created_quality remembers what the textures were made for, since quality itself may be set
    // at any time.
    if (!created || created_quality != quality || view_width != w || view_height != h) {
        create(device, quality, w, h);
        created_quality = quality;
    }
    // Viewports are ordered x, width, y, height, so the sizes stand at 1 and 3; fill_layer_block
    // and run_pass read them that way.
    const uint16_t viewport[4] = {0, static_cast<uint16_t>(std::min<uint32_t>(w, 0xFFFF)), 0,
                                  static_cast<uint16_t>(std::min<uint32_t>(h, 0xFFFF))};
    update(ctx, dt, view, projection, camera_world, time_of_day->sun_direction, viewport);
    const float scale[2] = {render_scale[0], render_scale[1]};
    upload_scale(ctx, scale);
    render_layer(ctx, kNoTexture, viewport);
    render(ctx, target, viewport);
}

// Draws the skies into the same target in the order they were attached, each with the full time
// step.
void draw_scene_skies(RenderDevice* device, RenderContext& ctx, TextureHandle target, float dt, const float view[16],
                      const float projection[16], const float camera_world[3]) {
    // A sky may leave the list while the list is walked only through its script value's collection,
    // which no draw triggers; the copy keeps the walk safe all the same.
    const std::vector<SkyAtmosphereFeature*> skies = g_scene_skies;
    for (SkyAtmosphereFeature* sky : skies) sky->draw_in_scene(device, ctx, target, dt, view, projection, camera_world);
}

int32_t scene_sky_count() { return static_cast<int32_t>(g_scene_skies.size()); }

// The pointers are cleared as they are freed, so release and the destructor can both call this,
// and a record that is not made again stays null and is skipped.
void SkyAtmosphereFeature::free_records() {
    for (uint8_t*& d : draws) {
        if (d) engine_heap().free(d);
        d = nullptr;
    }
    for (uint8_t*& d : dispatches) {
        if (d) engine_heap().free(d);
        d = nullptr;
    }
    CommandList::free_finished(stream_list);
    stream_list = nullptr;
}

// Textures come first, since record_passes copies their handles, formats and quarter sizes;
// device_ has to be set before clear_targets, which returns without it. With no immediate context
// the targets are left uncleared.
void SkyAtmosphereFeature::create(RenderDevice* device, int32_t quality, uint32_t width, uint32_t height) {
    create_textures(device, quality, width, height);
    device_ = device;
    record_passes(device);
    if (device->immediate) clear_targets(*device->immediate);
}

// The first composite reads a history and a layer that no pass has drawn yet, so they need defined
// contents. Beginning a pass with clear values does the work; no draw follows.
void SkyAtmosphereFeature::clear_targets(RenderContext& ctx) {
    if (!device_) return;
    ClearDesc colour{};
    colour.colour_op = 2;
    colour.depth_op = colour.stencil_op = 1;
    ClearDesc depth{};
    depth.depth_op = 2;
    depth.depth = 1.0f;
    depth.stencil_op = 2;
    // In each row count says how many of the colours are used; the depth row has 0, and its
    // colours only fill the array.
    const struct {
        Texture colours[2];
        uint8_t count;
        bool depth;
    } clears[] = {{{kHistory0, kHistory1}, 2, false}, {{kQuarterSky, kQuarterSky}, 1, false},
                  {{kLayer0, kLayer1}, 2, false},     {{kQuarterDepth, kQuarterDepth}, 0, true}};
    for (const auto& c : clears) {
        RenderPass pass{};
        pass.bindings = device_->default_state;
        pass.kind = 3;
        pass.colour_count = pass.colour_count_again = c.count;
        pass.depth_format = 255;
        for (uint8_t i = 0; i < c.count; ++i) {
            pass.colours[i] = textures[c.colours[i]];
            const TextureEntry* e = device_->texture(pass.colours[i]);
            // The formats are looked up from the textures, so the pass follows create_textures
            // when a format changes there.
            pass.colour_formats[i] = e ? static_cast<uint8_t>(e->format) : 0;
        }
        if (c.depth) {
            pass.depth = textures[kQuarterDepth];
            const TextureEntry* e = device_->texture(pass.depth);
            pass.depth_format = e ? static_cast<uint8_t>(e->format) : 255;
        }
        // The encoded values belong to this function and are freed once the pass has begun.
        ClearValues* values = encode_clear_values(nullptr, c.depth ? depth : colour);
        ctx.begin_pass(pass, values);
        if (values) engine_heap().free(values);
    }
}

// Records the work once so that frames only replay it. What varies per frame goes through the
// contents of the blocks and sets, whose bindings are fixed here. A missing library or technique
// leaves records null; run_pass then begins its pass without a draw, and run_compute does nothing.
void SkyAtmosphereFeature::record_passes(RenderDevice* device) {
    const auto* lib = static_cast<const ShaderLibrary*>(g_render_system.shader_library);
    const int32_t slot = global_library_slot(device, lib);
    sky_technique = lib ? lib->find_technique(kSkyTechnique) : -1;
    scattering_technique = lib ? lib->find_compute_technique(kScatteringTechnique) : -1;
    noise_technique = lib ? lib->find_compute_technique(kNoiseTechnique) : -1;

    // Constant blocks and slot sets by name in their techniques (kind 1: compute).
    static const uint8_t zeros[304] = {};
    // The map block is the one that belongs to a compute technique. The zeros are each block's
    // first contents, so the array has to cover the largest size in kBlockSizes.
    for (uint32_t b = 0; b < kBlockCount; ++b) {
        const bool compute = b == kBlockMap;
        const int32_t t = compute ? noise_technique : sky_technique;
        blocks[b].clear();
        if (t >= 0)
            blocks[b].create(device, ShaderLibrary::find_constant_buffer(device, kBlockNames[b], t, compute ? 1 : 0),
                             kBlockSizes[b], zeros);
    }
    for (uint32_t i = 0; i < kSetCount; ++i) {
        const bool scattering = i == kSetScatteringInput || i == kSetScatteringOutput;
        const bool noise = i == kSetNoiseOutput || i == kSetMapOutput;
        const int32_t t = scattering ? scattering_technique : noise ? noise_technique : sky_technique;
        const int32_t kind = scattering || noise ? 1 : 0;
        // Reset first, so that a set without a technique has no handles and fill_set passes it
        // over.
        sets[i] = ResourceSetBinding{nullptr, nullptr, kNoResourceSet, 0};
        if (t >= 0) sets[i].init(device, ShaderLibrary::find_resource_slot(kSetNames[i], t, kind));
    }
    // Bindings of a record: constant blocks and slot sets by their registers and group indices.
    const auto bindings_of = [this](std::initializer_list<uint32_t> bs, std::initializer_list<uint32_t> ss) {
        DrawBindings out{};
        for (uint32_t b : bs) blocks[b].bind_to(out);
        for (uint32_t i : ss) sets[i].bind_to(out);
        return out;
    };

    // Targets of the graphics passes: colour and depth.
    struct Target {
        Texture colour;
        int32_t depth;  // texture index or -1
        uint16_t width, height;
    };
    // Rows have to stand in the order of the pass numbers, since run_pass picks passes and draws
    // by the same index.
    const Target targets[kSkyPassCount] = {
        {kTransmittance, -1, kTransmittanceWidth, kTransmittanceHeight},
        {kSkyView, -1, kSkyViewWidth, kSkyViewHeight},
        {kAerialPerspective, -1, kAerialSize, kAerialSize},
        {kQuarterSky, kQuarterDepth, quarter_width, quarter_height},
        {kHistory0, -1, view_width, view_height},  // the caller's target is added per frame
        {kLayer0, kQuarterDepth, quarter_width, quarter_height},
    };
    CommandList recording(device, nullptr);
    const DrawDesc full_screen{1, 0, 0, kNoBuffer, 0, 0, kDrawNonIndexed, kPrimitiveTriangleList};
    for (uint32_t p = 0; p < kSkyPassCount; ++p) {
        RenderPass& pass = passes[p];
        pass = RenderPass{};
        pass.bindings = device->default_state;
        pass.kind = 3;
        pass.colour_count = pass.colour_count_again = 1;
        pass.colours[0] = textures[targets[p].colour];
        const TextureEntry* e = device->texture(pass.colours[0]);
        pass.colour_formats[0] = e ? static_cast<uint8_t>(e->format) : 0;
        pass.depth_format = 255;
        if (targets[p].depth >= 0) {
            pass.depth = textures[targets[p].depth];
            const TextureEntry* d = device->texture(pass.depth);
            pass.depth_format = d ? static_cast<uint8_t>(d->format) : 255;
        }
        pass.has_viewport = 1;
        pass.viewport_width = targets[p].width;
        pass.viewport_height = targets[p].height;
        pass.max_depth = 1.0f;
        // Checked only after the pass is filled in, so targets and viewport are right even when
        // there is nothing to draw.
        if (sky_technique < 0 || slot < 0) continue;
        // The composite reads its own set of layers and history; the other passes share the tables
        // and noise sets and all constant blocks of the sky technique.
        const DrawBindings b = p == kPassComposite
                                   ? bindings_of({kBlockLayer, kBlockScale}, {kSetComposite})
                                   : bindings_of({kBlockAtmosphere, kBlockLayer, kBlockScale, kBlockTime}, {kSetTables, kSetNoise});
        RenderStateBlock* block = RenderStateBlock::create(
            nullptr, static_cast<int32_t>(render_program_ref(static_cast<uint32_t>(slot), static_cast<uint32_t>(sky_technique))),
            0, 0, 0, nullptr, nullptr, &b);
        // All draws name the same technique; this index selects which of its passes a draw uses.
        recording.pass_index = p;
        const RenderStateBlock* blocks[] = {block};
        draws[p] = block ? recording.add_draw_blocks(full_screen, 1, blocks) : nullptr;
        // The state block is needed only while the draw is recorded.
        engine_heap().free(block);
    }
    // Kept with the draws and freed together with them in free_records.
    stream_list = recording.finish();

    // Compute records: technique, pass and group counts.
    struct Compute {
        int32_t technique;
        uint32_t pass;
        uint32_t groups[3];
        DrawBindings bindings;
    };
    const DrawBindings noise_bindings = bindings_of({}, {kSetNoiseOutput});
    // Rows follow the order of the compute record numbers. The group counts are written out rather
    // than derived from the texture sizes, so a change of kNoiseVolumeA or the map sizes has to be
    // matched here and in the shaders.
    const Compute computes[kComputeCount] = {
        {scattering_technique, 0, {32, 32, 1}, bindings_of({}, {kSetScatteringInput, kSetScatteringOutput})},
        {noise_technique, 0, {16, 16, 128}, noise_bindings},
        {noise_technique, 1, {4, 4, 32}, noise_bindings},
        {noise_technique, 2, {16, 16, 1}, noise_bindings},
        {noise_technique, 3, {64, 64, 1}, bindings_of({kBlockMap}, {kSetMapOutput})},
    };
    CommandList compute_list(device, nullptr);
    for (uint32_t c = 0; c < kComputeCount; ++c) {
        if (computes[c].technique < 0 || slot < 0) continue;
        // Unlike the draws, which name a technique, a dispatch names the program itself, so the
        // pass is resolved to its variant 0 here. The checks above also ensure that lib is not
        // null.
        const int32_t program = lib->find_variant(static_cast<uint32_t>(computes[c].technique), computes[c].pass, 0);
        if (program < 0) continue;
        DispatchState state{};
        state.bindings = computes[c].bindings;
        state.key = kKeyProgram.put(0, render_program_ref(static_cast<uint32_t>(slot), static_cast<uint32_t>(program)));
        const DispatchDesc desc{0, {computes[c].groups[0], computes[c].groups[1], computes[c].groups[2]}};
        dispatches[c] = compute_list.add_dispatch(desc, state);
    }
    // The dispatch records outlive this list: run_compute uses them later and free_records frees
    // them one by one.
    CommandList::free_finished(compute_list.finish());
}

// Works on a copy, so a caller's viewport lasts for this run only and the recorded pass keeps its
// full size. Null means the recorded viewport.
void SkyAtmosphereFeature::run_pass(RenderContext& ctx, uint32_t p, const uint16_t* viewport) {
    RenderPass pass = passes[p];
    if (viewport) {
        pass.viewport_x = viewport[0];
        pass.viewport_width = viewport[1];
        pass.viewport_y = viewport[2];
        pass.viewport_height = viewport[3];
    }
    ctx.begin_pass(pass, nullptr);
    if (draws[p]) ctx.apply_state_key(draws[p]);
}

void SkyAtmosphereFeature::run_compute(RenderContext& ctx, uint32_t record) {
    if (!dispatches[record]) return;
    RenderPass pass{};
    pass.depth_format = 255;
    const uint8_t* cmds[] = {dispatches[record]};
    ctx.run_compute_pass(pass, {1, sizeof(void*), cmds});
}

// Writes the handles into consecutive slots from first on and uploads the whole set, so the other
// slots keep what they held. Two handles with first 3 go to slots 3 and 4; in a set of four slots,
// the second is dropped.
void SkyAtmosphereFeature::fill_set(RenderContext& ctx, uint32_t set, std::initializer_list<TextureHandle> handles,
                                    uint32_t first) {
    ResourceSetBinding& s = sets[set];
    if (!s.handles) return;
    uint32_t i = first;
    for (TextureHandle h : handles) {
        if (i < s.count) s.handles[i] = resource_slot(h);
        ++i;
    }
    ctx.update_resource_set(s.set, s.count, s.handles);
}

void SkyAtmosphereFeature::upload_block(RenderContext& ctx, uint32_t block, const void* data, uint32_t size) {
    ConstantBlock& b = blocks[block];
    if (!b.data) return;
    // The smaller size wins: longer data is cut at the block's end, and shorter data leaves the
    // rest of the block as it was.
    std::memcpy(b.data, data, std::min(size, b.size));
    ctx.upload_constant_buffer(b.handle);
}

// One set holds all three outputs, so it is filled once for the three dispatches. The mips come
// last because they are reduced from the level the dispatches write.
void SkyAtmosphereFeature::generate_noise(RenderContext& ctx) {
    fill_set(ctx, kSetNoiseOutput, {textures[kNoiseA], textures[kNoiseB], textures[kSmallMap]});
    run_compute(ctx, kComputeNoiseA);
    run_compute(ctx, kComputeNoiseB);
    run_compute(ctx, kComputeSmallMap);
    ctx.generate_mips(textures[kNoiseA], false);
    ctx.generate_mips(textures[kNoiseB], false);
    regenerate_noise = 0;
}

void SkyAtmosphereFeature::generate_map(RenderContext& ctx) {
    if (regenerate_noise) generate_noise(ctx);
    // Microseconds since start-up (whole seconds and the remainder apart), or with an environment
    // the sum of the date fields; one generator step.
    const bool dated = environment && time_of_day;
    // A dated sky takes its seed from the date, so the same date gives the same random number;
    // otherwise the map differs from one run to the next.
    const int64_t us = dated ? time_of_day->date_seed() : perf_clock_microseconds_at(host::perf_counter());
    // The cast keeps the low 32 bits, which is the part of the microseconds that changes fastest.
    const int32_t r = lcg31_step(static_cast<int32_t>(us));
    // Scales by 2 to the power -31: 1073741824 becomes 0.5.
    map_random = static_cast<float>(static_cast<double>(r) * (1.0 / 2147483648.0));
    // Without an environment: no daylight, half twilight, and the defaults of night and cover.
    const float a = dated ? time_of_day->curve_a() : 0.0f;
    const float b = dated ? time_of_day->curve_b() : 0.5f;
    const float c = dated ? time_of_day->curve_c() : 1.0f;
    const float cover = dated ? environment->cloud_cover : 0.5f;
    const float coverage = 1.0f - 0.5f * c;
    // The cast truncates: cover 0.5 gives 4 octaves and cover 0.3 gives 3.2, hence 3. For cover
    // from 0 to 1 the count runs from 2 to 6.
    const int32_t octaves = static_cast<int32_t>(cover * 4.0f + 2.0f);
    // The defaults of a sky without an environment give 0 + 0.25 + 0.125 + 1 = 1.375.
    const float brightness = a * 0.5f + c * 0.25f + b * 0.25f + 1.0f;
    const float words_f[4] = {coverage, 0.0f, brightness, a};
    std::memcpy(&map_words[0], &words_f[0], 4);
    // This word is an integer among floats, so the words are copied one by one; the 0.0f in
    // words_f only holds its place.
    std::memcpy(&map_words[1], &octaves, 4);
    std::memcpy(&map_words[2], &words_f[2], 4);
    std::memcpy(&map_words[3], &words_f[3], 4);
    std::memcpy(&map_words[4], &map_random, 4);
    const uint32_t tail[3] = {3, 6, 3};
    std::memcpy(&map_words[5], tail, sizeof tail);
    upload_block(ctx, kBlockMap, map_words, sizeof(map_words));
    fill_set(ctx, kSetMapOutput, {textures[kLargeMap]});
    run_compute(ctx, kComputeLargeMap);
    regenerate_map = 0;
}

// Draws the layer at quarter size into the texture that history_index selects. From the caller's
// viewport it takes only the origin; the size comes from the render scale. layer_viewport is kept
// because render uses it for its quarter-size pass.
void SkyAtmosphereFeature::render_layer(RenderContext& ctx, TextureHandle texture, const uint16_t* viewport) {
    if (!created) return;
    const auto clamp_size = [](uint16_t q, float scale) {
        // One texel is added so that a part-covered last texel is drawn too: 480 at scale 0.5
        // gives 241, and at scale 1 the 481 is clamped back to 480.
        const float v = std::trunc(static_cast<float>(q) * scale + 1.0f);
        return static_cast<uint16_t>(std::clamp(v, 0.0f, static_cast<float>(q)));
    };
    layer_viewport[0] = viewport ? viewport[0] : 0;
    layer_viewport[1] = clamp_size(quarter_width, render_scale[0]);
    layer_viewport[2] = viewport ? viewport[2] : 0;
    layer_viewport[3] = clamp_size(quarter_height, render_scale[1]);
    passes[kPassLayer].colours[0] = textures[history_index ? kLayer1 : kLayer0];
    // The order is the slot order of the set; render later replaces slots 3 and 4 alone.
    fill_set(ctx, kSetTables, {textures[kTransmittance], textures[kMultiScattering], texture, textures[kSkyView],
                               textures[kAerialPerspective]});
    run_pass(ctx, kPassLayer, layer_viewport);
}

// Brings stale textures up to date, draws the quarter-size sky, and composites it with the layers
// and the history into the target. The noise and the map come first because the set bound for the
// sky pass reads them.
void SkyAtmosphereFeature::render(RenderContext& ctx, TextureHandle target, const uint16_t* viewport) {
    if (!created) return;
    if (regenerate_noise) generate_noise(ctx);
    if (regenerate_map) generate_map(ctx);
    if (tables_dirty) {
        run_pass(ctx, kPassTransmittance, nullptr);
        // Emptied so that the multi-scattering texture is no longer bound for reading in this set
        // while the dispatch below writes it.
        fill_set(ctx, kSetTables, {kNoTexture, kNoTexture, kNoTexture, kNoTexture, kNoTexture});
        // The scattering dispatch reads the transmittance table, which is why that pass runs
        // before it.
        fill_set(ctx, kSetScatteringInput, {textures[kTransmittance]});
        fill_set(ctx, kSetScatteringOutput, {textures[kMultiScattering]});
        run_compute(ctx, kComputeScattering);
        run_pass(ctx, kPassSkyView, nullptr);
        tables_dirty = sky_view_dirty = 0;
    } else if (sky_view_dirty) {
        run_pass(ctx, kPassSkyView, nullptr);
        sky_view_dirty = 0;
    }
    fill_set(ctx, kSetTables, {textures[kSkyView], textures[kAerialPerspective]}, 3);
    fill_set(ctx, kSetNoise, {textures[kNoiseA], textures[kNoiseB], textures[kLargeMap], resource_texture()});
    // A width of 0 means render_layer has not set a viewport yet; the pass then covers its whole
    // target.
    run_pass(ctx, kPassQuarterAtmosphere, layer_viewport[1] ? layer_viewport : nullptr);

    // Composite into the caller's target and the current history.
    const int32_t i = history_index;
    // With i = 0 the slots get history 1, the quarter sky, layer 1 from the frame before and layer
    // 0 just drawn, while history 0 is written below. The next frame has i = 1 and reads that
    // history 0.
    fill_set(ctx, kSetComposite,
             {textures[i ? kHistory0 : kHistory1], textures[kQuarterSky], textures[i ? kLayer0 : kLayer1], textures[i ? kLayer1 : kLayer0]});
    // Flipped for the next render_layer; the rest of this function keeps using i.
    history_index = 1 - i;
    RenderPass& c = passes[kPassComposite];
    // The pass was recorded with one target; the history is the second, so that each frame writes
    // what the next one reads.
    c.colour_count = c.colour_count_again = 2;
    c.colours[0] = target;
    const TextureEntry* e = target && device_ ? device_->texture(target) : nullptr;
    c.colour_formats[0] = e ? static_cast<uint8_t>(e->format) : 0;
    c.colours[1] = textures[i ? kHistory1 : kHistory0];
    // Has to match the format in which create_textures makes the two history textures.
    c.colour_formats[1] = 22;
    run_pass(ctx, kPassComposite, viewport);
    ++frame_counter;
}

// Draws the atmosphere straight into the caller's colour and depth targets, without composite,
// history or a flip of history_index. The sky-view table is drawn again on every call, whatever
// its flag said.
void SkyAtmosphereFeature::render_into_pass(RenderContext& ctx, TextureHandle colour, TextureHandle depth,
                                            const uint16_t* viewport) {
    if (!created) return;
    sky_view_dirty = 1;
    if (regenerate_noise) {
        generate_noise(ctx);
        clear_targets(ctx);
    }
    if (tables_dirty) {
        run_pass(ctx, kPassTransmittance, nullptr);
        run_compute(ctx, kComputeScattering);
        tables_dirty = 0;
    }
    run_pass(ctx, kPassSkyView, nullptr);
    sky_view_dirty = 0;
    fill_set(ctx, kSetTables, {textures[kSkyView], textures[kAerialPerspective]}, 3);
    fill_set(ctx, kSetNoise, {textures[kNoiseA], textures[kNoiseB], textures[kLargeMap], resource_texture()});
    // A copy, so that the caller's targets do not stay in the recorded pass that render uses.
    RenderPass pass = passes[kPassQuarterAtmosphere];
    pass.colours[0] = colour;
    const TextureEntry* e = colour && device_ ? device_->texture(colour) : nullptr;
    pass.colour_formats[0] = e ? static_cast<uint8_t>(e->format) : 0;
    pass.depth = depth;
    const TextureEntry* d = depth && device_ ? device_->texture(depth) : nullptr;
    // 255 stands for no depth format, as in the recorded passes.
    pass.depth_format = d ? static_cast<uint8_t>(d->format) : 255;
    if (viewport) {
        pass.viewport_x = viewport[0];
        pass.viewport_width = viewport[1];
        pass.viewport_y = viewport[2];
        pass.viewport_height = viewport[3];
    }
    ctx.begin_pass(pass, nullptr);
    if (draws[kPassQuarterAtmosphere]) ctx.apply_state_key(draws[kPassQuarterAtmosphere]);
}

// ---- Per-frame constants ----

void SkyAtmosphereFeature::fill_layer_block(SkyLayerBlock& b, const float view[16], const float projection[16],
                                            const uint16_t* target_viewport) {
    std::memset(&b, 0, sizeof(b));
    // The index goes to the shaders together with its offset, so both have to come from the same
    // call.
    const int32_t j = jitter_index();
    b.jitter[0] = jitter_table()[j][0];
    b.jitter[1] = jitter_table()[j][1];
    b.divisor = static_cast<float>(kQuarterDivisor);
    b.inverse_divisor = 1.0f / b.divisor;
    // Missing or zero sizes count as 1, which keeps the reciprocals below finite.
    const float w = target_viewport && target_viewport[1] ? target_viewport[1] : 1.0f;
    const float h = target_viewport && target_viewport[3] ? target_viewport[3] : 1.0f;
    b.inverse_target[0] = 1.0f / w;
    b.inverse_target[1] = 1.0f / h;
    b.inverse_quarter[0] = quarter_reciprocal[0];
    b.inverse_quarter[1] = quarter_reciprocal[1];
    b.four = 4.0f;
    b.fourteen = 14.0f;
    b.jitter_index[0] = b.jitter_index[1] = j;
    b.render_scale[0] = render_scale[0];
    b.render_scale[1] = render_scale[1];
    b.previous_render_scale[0] = previous_render_scale[0];
    b.previous_render_scale[1] = previous_render_scale[1];

    // Camera-relative view-projection: the view without its translation row, times the projection.
    ViewMatrix v, p;
    std::memcpy(v.m, view, sizeof(v.m));
    std::memcpy(p.m, projection, sizeof(p.m));
    // Without translation only the camera's turning is left, so the reprojection treats the sky as
    // infinitely far away and a camera that merely moves causes no shift.
    v.m[12] = v.m[13] = v.m[14] = 0.0f;
    const ViewMatrix current = ViewMatrix::multiply(v, p);
    ViewMatrix previous;
    std::memcpy(previous.m, previous_view_projection, sizeof(previous.m));
    // Takes a point on today's screen back to a direction and on to where it stood on the previous
    // screen; a camera that has not turned gives the identity.
    const ViewMatrix reprojection = ViewMatrix::multiply(ViewMatrix::inverse(current), previous);
    std::memcpy(b.reprojection, reprojection.m, sizeof(b.reprojection));
    // Replaced only after the reprojection has used it. A second call in one frame would compare
    // the frame with itself and lose the motion, so this function is for one call per frame.
    std::memcpy(previous_view_projection, current.m, sizeof(previous_view_projection));

    // On the first call there is no earlier size, so the current one stands in and no division by
    // zero arises.
    b.inverse_previous_target[0] = previous_target_size[0] > 0.0f ? 1.0f / previous_target_size[0] : b.inverse_target[0];
    b.inverse_previous_target[1] = previous_target_size[1] > 0.0f ? 1.0f / previous_target_size[1] : b.inverse_target[1];
    previous_target_size[0] = w;
    previous_target_size[1] = h;
    // The scaled image's edge less one quarter texel: scale 1 with 480 texels gives about 0.998.
    b.scale_minus_texel[0] = render_scale[0] - quarter_reciprocal[0];
    b.scale_minus_texel[1] = render_scale[1] - quarter_reciprocal[1];
    b.tunable = 0.0f;  // no tunable of that name
    b.quarter_constant = 1.0f / 4.0f;
}

// Uploads the time, atmosphere and layer blocks for one frame. It must run before the render
// calls, because it also sets the dirty flags they act on.
void SkyAtmosphereFeature::update(RenderContext& ctx, float time_step, const float view[16], const float projection[16],
                                  const float camera_world[3], const float* sun, const uint16_t* target_viewport) {
    if (!created) return;
    // Comes first: it sets the wind and haze values copied below, and the haze that
    // fill_atmosphere_block multiplies in.
    advance_environment(time_step);
    SkyTimeBlock t{};
    t.time = time_word;
    t.one = 1.0f;
    t.wind_speed = wind_speed;
    t.wind_direction[0] = wind_direction[0];
    t.wind_direction[1] = wind_direction[1];
    t.constants[0] = t.constants[1] = t.constants[2] = t.constants[3] = 1.0f;
    t.haze_term = haze_term;
    t.wind_offset[0] = wind_offset[0];
    t.wind_offset[1] = wind_offset[1];
    t.step_counts[0] = step_counts[0];
    t.step_counts[1] = step_counts[1];
    upload_block(ctx, kBlockTime, &t, sizeof(t));

    // Without a sun the atmosphere block keeps its earlier contents, and the camera and sky-view
    // checks are left out for this frame.
    if (sun) {
        ViewMatrix v, p;
        std::memcpy(v.m, view, sizeof(v.m));
        std::memcpy(p.m, projection, sizeof(p.m));
        // Keeps the translation, unlike the matrix in fill_layer_block, since the atmosphere
        // passes work from the camera's real position.
        const ViewMatrix vp = ViewMatrix::multiply(v, p);
        SkyAtmosphereBlock a;
        fill_atmosphere_block(a, vp.m, sun, camera_world);
        upload_block(ctx, kBlockAtmosphere, &a, sizeof(a));
    }
    SkyLayerBlock l;
    fill_layer_block(l, view, projection, target_viewport);
    upload_block(ctx, kBlockLayer, &l, sizeof(l));
}

// Pairs the current render scale with the caller's value in one block. The value is remembered
// even before create, but nothing is uploaded then, so the call has to be made again afterwards.
void SkyAtmosphereFeature::upload_scale(RenderContext& ctx, const float value[2]) {
    uploaded_scale[0] = value[0];
    uploaded_scale[1] = value[1];
    if (!created) return;
    const float block[4] = {render_scale[0], render_scale[1], uploaded_scale[0], uploaded_scale[1]};
    upload_block(ctx, kBlockScale, block, sizeof(block));
}
