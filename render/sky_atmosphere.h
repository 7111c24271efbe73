#pragma once
// The sky atmosphere feature: a sky of lookup tables (transmittance, multiple scattering, sky view,
// aerial perspective) and a volumetric layer rendered at a quarter of the view size from two noise
// volumes and two maps, reconstructed over 16 frames with two history targets.
//
// This file holds the feature's record, its GPU textures per quality level and view size, and its
// pure helpers (camera placement above the ground, sky-view coordinates of the sun, the split of a
// target format). The passes, constant blocks and slot sets that drive the shaders come on top.
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "render/command_list.h"
#include "render/constant_blocks.h"
#include "render/pixel_format.h"
#include "render/render_device.h"

class NamedResourceHandle;
struct SkyEnvironment;
struct SkyTimeOfDay;

// Colour flag, depth format and colour format of a target format: depth formats (23 to 29) give
// {0, format, 255}, every other format {1, 255, format}.
struct TargetFormatSplit {
    uint8_t colour;
    uint8_t depth_format;
    uint8_t colour_format;
};
TargetFormatSplit split_target_format(PixelFormat format);

// The atmosphere constant block as the sky shaders read it.
struct SkyAtmosphereBlock {
    float rayleigh_density_scale;
    float mie_density_scale;
    float bottom_radius;
    float top_radius;
    float rayleigh_scattering[4];
    float mie_scattering[4];
    float mie_extinction[4];  // times the haze factor
    float mie_absorption[4];  // max(extinction - scattering, 0) per component
    float mie_phase_g;
    float absorption_profile[5];  // layer 0 width, constant, linear; layer 1 constant, linear
    float one;
    float multi_scattering_size;
    float absorption_extinction[4];
    float ground_albedo[4];
    float inverse_view_projection[16];
    float sun_direction[4];
    float camera_km[4];
    float sky_view_size[4];  // width, height, 1 / width, 1 / height
    float planet_centre[4];  // km; w: the camera's distance from it
    int32_t transmittance_size[2];
    float sun_uv[2];  // written while the sky view is dirty and the sun above the horizon
    float sky_view_params[4];
};
static_assert(sizeof(SkyAtmosphereBlock) == 304);
static_assert(offsetof(SkyAtmosphereBlock, mie_phase_g) == 80 && offsetof(SkyAtmosphereBlock, one) == 104);
static_assert(offsetof(SkyAtmosphereBlock, inverse_view_projection) == 144);
static_assert(offsetof(SkyAtmosphereBlock, sun_direction) == 208 && offsetof(SkyAtmosphereBlock, planet_centre) == 256);
static_assert(offsetof(SkyAtmosphereBlock, transmittance_size) == 272 && offsetof(SkyAtmosphereBlock, sun_uv) == 280);
static_assert(offsetof(SkyAtmosphereBlock, sky_view_params) == 288);

// The layer constant block: jitter, texel sizes, step data and the reprojection matrix.
struct SkyLayerBlock {
    float jitter[2];
    float divisor, inverse_divisor;
    float inverse_target[2];
    float inverse_quarter[2];
    float four, fourteen;
    int32_t jitter_index[2];
    float render_scale[2], previous_render_scale[2];
    float reprojection[16];
    float inverse_previous_target[2];
    float scale_minus_texel[2];
    float tunable;
    float quarter_constant;
};
static_assert(sizeof(SkyLayerBlock) == 152);
static_assert(offsetof(SkyLayerBlock, jitter_index) == 40 && offsetof(SkyLayerBlock, reprojection) == 64);
static_assert(offsetof(SkyLayerBlock, inverse_previous_target) == 128 && offsetof(SkyLayerBlock, tunable) == 144);

// The time constant block: time, wind and step counts.
struct SkyTimeBlock {
    float time;  // half of the time-of-day curve
    float one;
    float wind_speed;
    float unused0;
    float wind_direction[2];
    float wind_offset[2];
    float constants[4];
    float zero;
    float haze_term;
    int32_t step_counts[2];
};
static_assert(sizeof(SkyTimeBlock) == 64);
static_assert(offsetof(SkyTimeBlock, wind_direction) == 16 && offsetof(SkyTimeBlock, constants) == 32);
static_assert(offsetof(SkyTimeBlock, haze_term) == 52 && offsetof(SkyTimeBlock, step_counts) == 56);

class SkyAtmosphereFeature {
public:
    // Table sizes.
    static constexpr uint16_t kTransmittanceWidth = 256, kTransmittanceHeight = 64;
    static constexpr int32_t kMultiScatteringSize = 32;
    static constexpr uint16_t kAerialSize = 32;
    static constexpr uint16_t kSkyViewWidth = 192, kSkyViewHeight = 108;
    static constexpr uint32_t kNoiseVolumeA = 128, kNoiseVolumeB = 32, kNoiseMips = 5;
    static constexpr uint32_t kSmallMapSize = 128, kLargeMapSize = 512;
    static constexpr int32_t kQuarterDivisor = 4;
    // World units (metres) per kilometre of the atmosphere model.
    static constexpr double kWorldUnitsPerKm = 1000.0;

    // The textures, in creation order.
    enum Texture : int32_t {
        kTransmittance,
        kMultiScattering,
        kSkyView,
        kAerialPerspective,
        kNoiseA,
        kNoiseB,
        kSmallMap,
        kLargeMap,
        kQuarterDepth,
        kLayer0,
        kLayer1,
        kHistory0,
        kHistory1,
        kQuarterSky,
        kTextureCount,
    };

    // Technique names in the global shader library.
    static constexpr const char* kSkyTechnique = "sky_atmosphere";
    static constexpr const char* kScatteringTechnique = "sky_multiple_scattering";
    static constexpr const char* kNoiseTechnique = "sky_noise";
    // Passes of the sky technique.
    enum SkyPass : uint32_t {
        kPassTransmittance,
        kPassSkyView,
        kPassAerialPerspective,
        kPassQuarterAtmosphere,
        kPassComposite,
        kPassLayer,
        kSkyPassCount,
    };
    // Compute records: multiple scattering, noise A, noise B, small map, large map.
    enum ComputeRecord : uint32_t { kComputeScattering, kComputeNoiseA, kComputeNoiseB, kComputeSmallMap, kComputeLargeMap, kComputeCount };

    // Constant blocks: four of the sky technique, the map block of the noise technique.
    enum Block : uint32_t { kBlockAtmosphere, kBlockLayer, kBlockScale, kBlockTime, kBlockMap, kBlockCount };
    static constexpr const char* kBlockNames[kBlockCount] = {"Atmosphere", "Layer", "Scale", "Time", "MapParams"};
    static constexpr uint32_t kBlockSizes[kBlockCount] = {304, 152, 16, 64, 32};
    // Resource-slot sets: tables, noise and composite of the sky technique, the scattering input
    // and output, the noise and map outputs of the noise technique.
    enum SlotSet : uint32_t {
        kSetTables,
        kSetNoise,
        kSetScatteringInput,
        kSetScatteringOutput,
        kSetNoiseOutput,
        kSetMapOutput,
        kSetComposite,
        kSetCount,
    };
    static constexpr const char* kSetNames[kSetCount] = {"Tables",      "Noise",     "ScatteringInput", "ScatteringOutput",
                                                         "NoiseOutput", "MapOutput", "Composite"};

    SkyAtmosphereFeature();
    ~SkyAtmosphereFeature();
    SkyAtmosphereFeature(const SkyAtmosphereFeature&) = delete;
    SkyAtmosphereFeature& operator=(const SkyAtmosphereFeature&) = delete;

    // Looks the techniques up in the global shader library, creates every texture and records the
    // passes; sets the created flag. A created feature is released first.
    void create(RenderDevice* device, int32_t quality, uint32_t view_width, uint32_t view_height);
    // The frame's sky work (noise and map when pending, the tables by their dirty flags, the
    // quarter-resolution atmosphere) and the composite into `target`. Nothing before `create`.
    void render(RenderContext& ctx, TextureHandle target, const uint16_t* viewport);
    // The volumetric layer into the current layer target at quarter resolution.
    void render_layer(RenderContext& ctx, TextureHandle texture, const uint16_t* viewport);
    // The sky drawn into a pass on the caller's targets. Nothing before `create`.
    void render_into_pass(RenderContext& ctx, TextureHandle colour, TextureHandle depth, const uint16_t* viewport);
    // The frame's constant blocks: the atmosphere block (when a sun direction is given), the time
    // block and the layer block for a target viewport (x, width, y, height). `view` and
    // `projection` are row-vector matrices (translation in the last row).
    void update(RenderContext& ctx, float time_step, const float view[16], const float projection[16],
                const float camera_world[3], const float* sun, const uint16_t* target_viewport);
    // Fills the layer block and keeps this frame's camera-relative view-projection for the next.
    void fill_layer_block(SkyLayerBlock& out, const float view[16], const float projection[16], const uint16_t* target_viewport);
    // Stores the value pair beside the scale and uploads the scale block (scale, value).
    void upload_scale(RenderContext& ctx, const float value[2]);
    // Four clear passes: both histories, the quarter sky colour, both layer targets, the quarter depth.
    void clear_targets(RenderContext& ctx);
    void generate_noise(RenderContext& ctx);
    // Seeds the large map from the performance counter's microseconds since start-up (one Lcg31
    // step) and dispatches its compute pass.
    void generate_map(RenderContext& ctx);

    // Creates every texture for the quality (0-2) and view size and sets the created flag; a
    // created feature is released first. Quarter sizes are at least 1.
    void create_textures(RenderDevice* device, int32_t quality, uint32_t view_width, uint32_t view_height);
    // Destroys the textures and clears the created flag; nothing when not created.
    void release(RenderDevice* device);

    void set_render_scale(float x, float y);

    // The time of day whose hour, sun and curves drive the sky (its hour becomes the reference
    // time); a sky with one is drawn in the scene frame. The environment blends the wind and the
    // cloud maps; it takes effect only together with a time of day. Neither is owned: the script
    // value keeps both with the feature.
    void attach_time_of_day(const SkyTimeOfDay* t);
    void attach_environment(const SkyEnvironment* e);
    // The texture the passes read beside the noise volumes (slot 3 of the noise set): one use of
    // the handle is held until another replaces it or the feature ends (null holds none).
    void set_resource(NamedResourceHandle* r);
    // The resource's texture handle, 0 without one.
    TextureHandle resource_texture() const;
    // The frame in the scene: creation (again, when the view size or the quality changed), the
    // constants from the attached inputs and the camera, the layer and the composite into the
    // target. Nothing without a time of day.
    void draw_in_scene(RenderDevice* device, RenderContext& ctx, TextureHandle target, float dt, const float view[16],
                       const float projection[16], const float camera_world[3]);
    // Step 1 of the per-frame update: with an environment and a time of day attached, the time
    // step grows by the hours that passed, the wind turns and blows on, the haze follows the light
    // (a changed haze makes the tables dirty) and the reference time becomes the current hour.
    // The time step the frame's other steps use.
    float advance_environment(float time_step);

    // Places the camera (world units) at least one unit above the ground sphere and stores it and
    // the planet centre in kilometres, the centre's fourth component the camera's distance from it.
    void clamp_camera(const float camera_world[3]);

    // Sky-view table coordinates of the sun direction d for a view at height r (km from the
    // planet's centre) and the cosine of the sun's zenith angle.
    void lut_coords(const float d[3], float r, float cos_zenith, float out_uv[2]) const;

    // A haze factor different from the last one makes all three tables dirty.
    void set_haze(float h);
    // Fills the atmosphere block for this frame: the camera placed above the ground, the inverse of
    // the view-projection (16 floats, row by row), the sun direction; a sun direction or sky-view
    // vector different from the last one makes the sky view dirty.
    void fill_atmosphere_block(SkyAtmosphereBlock& out, const float view_projection[16], const float sun[4],
                               const float camera_world[3]);

    // The 16 sub-pixel jitter offsets of the 4 x 4 reconstruction cycle, in quarter-target texels.
    static const float (&jitter_table())[16][2];

    // Control flags.
    uint8_t regenerate_noise = 1;
    uint8_t regenerate_map = 1;
    uint8_t tables_dirty = 1;
    uint8_t sky_view_dirty = 1;
    uint8_t created = 0;

    // Atmosphere parameters (kilometres and inverse kilometres).
    float planet_centre[4] = {0.0f, -6360.0f, 0.0f, 0.0f};
    float rayleigh_density_scale = -0.125f;
    float mie_density_scale = -0.8333333f;
    float bottom_radius = 6360.0f;
    float top_radius = 6460.0f;
    float rayleigh_scattering[4] = {0.005802f, 0.013558f, 0.0331f, 0.0f};
    float mie_scattering[4] = {0.003996f, 0.003996f, 0.003996f, 0.0f};
    float mie_extinction[4] = {0.00444f, 0.00444f, 0.00444f, 0.0f};
    float mie_phase_g = 0.8f;
    float absorption_profile[5] = {25.0f, -0.6666667f, 0.06666667f, 2.6666667f, -0.06666667f};
    float absorption_extinction[4] = {0.000650f, 0.001881f, 0.000085f, 0.0f};
    float ground_albedo[4] = {0.0f, 0.0f, 0.0f, 0.0f};

    // Quality-dependent step counts sent to the shaders.
    int32_t step_counts[2] = {74, 0};
    PixelFormat noise_format = 37;

    float render_scale[2] = {1.0f, 1.0f};
    float previous_render_scale[2] = {1.0f, 1.0f};
    float uploaded_scale[2] = {1.0f, 1.0f};
    float haze = 1.0f;
    // The eight large-map words (floats and int32 by position) until the first map generation.
    uint32_t map_words[8];

    int32_t history_index = 0;
    int32_t frame_counter = 0;
    int32_t jitter_index() const { return frame_counter & 15; }

    uint16_t view_width = 0, view_height = 0;
    uint16_t quarter_width = 0, quarter_height = 0;
    float quarter_reciprocal[2] = {0.0f, 0.0f};
    float camera_km[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float last_sun[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float sky_view_params[4] = {1.0f, 0.0f, 0.0f, 0.0f};
    float last_sky_view_params[4] = {1.0f, 0.0f, 0.0f, 0.0f};
    float sun_uv[2] = {0.5f, 0.5f};

    TextureHandle textures[kTextureCount] = {};

    const SkyTimeOfDay* time_of_day = nullptr;
    const SkyEnvironment* environment = nullptr;
    float reference_time = 0.0f;
    NamedResourceHandle* resource = nullptr;
    int32_t quality = 1;  // what the scene creates the feature with (0 to 2)
    int32_t created_quality = -1;
    // What the environment step gives the time block.
    float time_word = 0.0f;
    float haze_term = 0.5f;
    float wind_speed = 0.0f;
    float wind_direction[2] = {0.0f, 0.0f};

    // Technique indices (-1 when missing) and the library slot they were found in.
    int32_t sky_technique = -1, scattering_technique = -1, noise_technique = -1;
    // Recorded passes and their one command each (engine heap, kept until release).
    RenderPass passes[kSkyPassCount] = {};
    uint8_t* draws[kSkyPassCount] = {};
    uint8_t* dispatches[kComputeCount] = {};
    FinishedStreamList* stream_list = nullptr;
    ConstantBlock blocks[kBlockCount] = {};
    ResourceSetBinding sets[kSetCount] = {};
    uint16_t layer_viewport[4] = {0, 0, 0, 0};
    float map_random = 0.0f;
    float previous_view_projection[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float previous_target_size[2] = {0.0f, 0.0f};
    float wind_offset[2] = {0.0f, 0.0f};

private:
    void record_passes(RenderDevice* device);
    void free_records();
    void run_pass(RenderContext& ctx, uint32_t pass, const uint16_t* viewport);
    void run_compute(RenderContext& ctx, uint32_t record);
    // Puts the handles into a set's slots (as many as it has) and updates the device set.
    void fill_set(RenderContext& ctx, uint32_t set, std::initializer_list<TextureHandle> handles, uint32_t first = 0);
    void upload_block(RenderContext& ctx, uint32_t block, const void* data, uint32_t size);
    RenderDevice* device_ = nullptr;
};

// Every sky with a time of day attached draws its frame into the target (the scene frame's step
// before its models): see SkyAtmosphereFeature::draw_in_scene.
void draw_scene_skies(RenderDevice* device, RenderContext& ctx, TextureHandle target, float dt, const float view[16],
                      const float projection[16], const float camera_world[3]);
int32_t scene_sky_count();
