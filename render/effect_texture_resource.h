#pragma once
// What an effect's texture loader hands out and the effect builders bind: an engine texture with
// its 16-bit handle and the kind of list it came from (colour, secondary, distortion). A handle
// of 0, or one whose texture the device no longer holds, draws with no texture.
#include <cstdint>

#include "render/render_device.h"

struct EffectTextureResource {
    TextureHandle handle = 0;
    int32_t kind = 0;

    // The handle when the device holds a texture for it, else 0.
    TextureHandle usable_handle(const RenderDevice* device) const {
        const TextureEntry* e = handle && device ? device->texture(handle) : nullptr;
        return e && e->resource ? handle : 0;
    }
};
