// CPU-written textures: the pixel buffer on the engine heap, uploads through the device's
// immediate context into a shader-readable 8-bit RGBA texture.
#include "render/pixel_texture.h"

#include <cstring>

#include "render/render_context.h"
#include "script/binding/heap.h"

namespace {
// Keeps a zeroed pixel buffer in main memory and copies it whole into a device texture. A change
// opens with begin_update and closes with end_update, which flags it and tries the upload at once.
// changed_ drops only after the copy is issued, so a failed upload can be retried.
constexpr PixelFormat kPixelTextureFormat = 0;  // 8-bit RGBA
}

PixelTexture::~PixelTexture() { engine_heap().free(pixels_); }

bool PixelTexture::create(int32_t w, int32_t h) {
    if (w < 1 || h < 1 || w > kMaxSide || h > kMaxSide) return false;
    const size_t bytes = static_cast<size_t>(w) * static_cast<size_t>(h) * 4;
    auto* p = static_cast<uint8_t*>(engine_heap().allocate(bytes, 16));
    // The old buffer is freed only after this check, so a failed allocation leaves the previous
    // pixels and size in place.
    if (!p) return false;
    std::memset(p, 0, bytes);
    engine_heap().free(pixels_);
    pixels_ = p;
    width_ = w;
    height_ = h;
    return true;
}

bool PixelTexture::begin_update() {
    if (updating_) return false;
    updating_ = true;
    return true;
}

bool PixelTexture::end_update(RenderDevice* device) {
    // Must be cleared before the upload below, which refuses to run while a change is open.
    updating_ = false;
    if (!pixels_) return false;
    changed_ = true;
    pending_x0 = pending_y0 = 0;
    pending_x1 = width_;
    pending_y1 = height_;
    return upload(device);
}

bool PixelTexture::upload(RenderDevice* device) {
    if (!changed_) return true;
    // Once a device has made the texture, other devices are refused until release() clears
    // device_.
    if (!device || !pixels_ || updating_ || (device_ && device_ != device)) return false;
    if (!texture_) {
        FixedName128 name;
        FixedName128::assign(&name, "pixel_texture");
        texture_ = device->create_texture(name, kTextureShaderResource, static_cast<uint32_t>(width_),
                                          static_cast<uint32_t>(height_), 1, 1, kPixelTextureFormat, nullptr, kNoTexture,
                                          nullptr);
        if (!texture_) return false;
        device_ = device;
    }
    TextureEntry* entry = device->texture(texture_);
    if (!entry || !entry->resource || !device->immediate || !device->immediate->context) return false;
    // The null box selects the whole texture; rows are tightly packed, so 256 pixels give a pitch
    // of 1024 bytes.
    device->immediate->context->update_subresource(entry->resource, 0, nullptr, pixels_,
                                                   static_cast<uint32_t>(width_) * 4, 0);
    changed_ = false;
    pending_x0 = pending_y0 = pending_x1 = pending_y1 = 0;
    ++uploads_;
    return true;
}

void PixelTexture::release(RenderDevice* device) {
    if (texture_ && device && device == device_) device->destroy_texture(texture_);
    texture_ = kNoTexture;
    device_ = nullptr;
}
