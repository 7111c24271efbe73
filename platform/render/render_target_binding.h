#pragma once
// Render-target bindings: which colour and depth targets, which rectangle and which clear the
// next pass into a texture uses, with the main render target resolved lazily from the render
// system when nothing is bound. Texture references name an image whose cached texture handle is
// checked against the device before use, falling back to the image's named resource.
#include <cstdint>

#include "render/command_list.h"
#include "render/render_context.h"
#include "render/render_device.h"

struct ArenaScope;
struct NamedResource;

// The owner of images: the device they live on and its table of named resources.
struct TextureImageOwner {
    RenderDevice* device = nullptr;
    NamedResource* const* resources = nullptr;
    int32_t resource_count = 0;
};

// An image: a cached texture handle and the index of its named resource in the owner's table.
struct TextureImage {
    TextureHandle cached = kNoTexture;
    int32_t resource_index = -1;
    TextureImageOwner* owner = nullptr;
};

struct TextureRef {
    TextureImage* image = nullptr;
    uint8_t set = 0;
};

struct TextureRefHandle {
    TextureHandle handle;
    uint8_t present;
};

// The image's texture: its cached handle while the device still holds a texture there, else the
// handle of its named resource, else 0.
TextureHandle texture_image_handle(const TextureImage* image);
// Not present when the reference is unset or names no image.
TextureRefHandle texture_ref_handle(const TextureRef& ref);

struct RenderTargetRect {
    int32_t x, y, width, height;
};

struct RenderTargetClear {
    int32_t colour_kind;  // 2: clear to the colour
    float colour[4];
    int32_t depth_kind;   // 2: clear to the depth value
    float depth;
    uint8_t depth_flag;
    int32_t stencil_kind;  // 2: clear to the stencil value
    uint8_t stencil;
    uint8_t pending;
};

struct RenderTargetBinding {
    TextureHandle colour = kNoTexture;
    uint8_t colour_set = 0;
    TextureHandle depth = kNoTexture;
    uint8_t depth_set = 0;
    RenderTargetRect full{};
    RenderTargetRect rect{};
    uint8_t rect_set = 0;
    RenderTargetRect saved_rect{};
    uint8_t saved_rect_set = 0;
    RenderTargetClear clear{};
    TextureHandle main_handle = kNoTexture;
    RenderPass* main_pass = nullptr;

    void set_targets(RenderDevice* device, const TextureRef& colour_ref, const TextureRef& depth_ref);
    void set_rect(int32_t x, int32_t y, int32_t width, int32_t height);
    // The main pass unchanged when no target is set, else a new pass over the bound targets.
    RenderPass* begin_pass(ArenaScope* arena, CommandList* list);
    // The pending clear encoded (and no longer pending), or null.
    ClearValues* take_clear(ArenaScope* arena);
    void apply_clear(RenderDevice* renderer);
    void clear_colour(RenderDevice* renderer, float red, float green, float blue, float alpha);

private:
    // Takes the main pass from the render system while none is known.
    void resolve();
};
