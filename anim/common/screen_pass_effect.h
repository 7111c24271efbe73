#pragma once
// A screen-space effect drawn in three full-screen passes: source into the target, target into
// the effect's intermediate texture, intermediate back into the target. The passes share one
// constant block derived from the view's projection and vertical field of view.
#include <cstdint>

#include "render/constant_blocks.h"
#include "render/render_device.h"
#include "render/render_views.h"

class RenderContext;
struct RenderStateBlock;

// What the effect reads of a view: its projection and its vertical field of view (radians).
struct ScreenPassView {
    ViewMatrix projection;
    float vertical_fov;
};

struct ScreenPassEffect {
    static constexpr const char* kTechnique = "screen_pass";
    static constexpr const char* kConstants = "ScreenPassParams";
    static constexpr const char* kInputs = "ScreenPassInputs";
    static constexpr const char* kLabel = "screen pass effect";
    // s = kK2 x target height / tan(fov x kK1): the focal length in texels; constant 4 is s x kK3.
    static constexpr float kK1 = 0.5f, kK2 = 0.5f, kK3 = 0.25f;

    RenderDevice* device = nullptr;
    int32_t technique = -1;
    int32_t library_slot = -1;
    ConstantBlock constants{};
    ResourceSetBinding inputs{};
    TextureHandle intermediate = kNoTexture;
    float values[7] = {};  // the constants of the last draw

    // Finds the effect's program, block and inputs in the render system's library.
    void create(RenderDevice* d, TextureHandle intermediate_texture);
    void release();
    // `view_constants` (may be null) is bound at its own slot beside the effect's block.
    void draw(RenderContext& ctx, const ScreenPassView& view, TextureHandle target, TextureHandle source,
              const ConstantBlock* view_constants, uint16_t target_width, uint16_t target_height);

    static float view_fov(const ScreenPassView& view) { return view.vertical_fov; }
    // The seven constants for a view and a target size.
    static void compute_constants(const ScreenPassView& view, uint16_t width, uint16_t height, float out[7]);
};

// Element `index` of an array of 16-byte vectors into out; returns out.
Float4* vec4_array_get(const Float4* array, Float4* out, int32_t index);

// Settings a script keeps for the effect (read by the effect's owner).
struct ScreenPassSettings {
    float factor_a = 0.0f;
    float factor_b = 0.0f;
    float factor_c = 0.0f;
    int32_t level = 0;
    bool option = false;
};

struct LuaBoundClass;
extern LuaBoundClass g_screen_pass_settings_class;
