#pragma once
// A texture whose pixels the CPU writes: a buffer of width x height 32-bit pixels, row by row,
// and the device texture they are uploaded into. Writers bracket their changes with
// begin_update and end_update; end_update marks the whole buffer changed and uploads it when a
// device is at hand (the device texture is made on the first upload). Without a device the
// change stays pending until the next upload.
#include <cstdint>

#include "render/render_device.h"

class PixelTexture {
public:
    // Largest width or height a texture may have.
    static constexpr int32_t kMaxSide = 4096;

    PixelTexture() = default;
    // Frees the buffer; the device texture must have been released (release()) first.
    ~PixelTexture();
    PixelTexture(const PixelTexture&) = delete;
    PixelTexture& operator=(const PixelTexture&) = delete;

    // Allocates a zeroed buffer of w x h pixels; false (nothing allocated) for a side outside
    // 1 .. kMaxSide or a failed allocation.
    bool create(int32_t w, int32_t h);

    // Starts a change; false while a change is already open (the writer then leaves the pixels
    // alone).
    bool begin_update();
    // The pixel buffer (byte 0 .. 3 of each pixel in memory order), null when there is none.
    uint8_t* pixel_buffer() { return pixels_; }
    const uint8_t* pixel_buffer() const { return pixels_; }
    // Ends the change, marks the whole buffer changed and uploads it into the device texture of
    // `device` (null: the upload waits). True when the pixels reached the device.
    bool end_update(RenderDevice* device);
    // Uploads a pending change; true when nothing is pending afterwards.
    bool upload(RenderDevice* device);
    // Destroys the device texture on its device (which must still be alive).
    void release(RenderDevice* device);

    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    bool updating() const { return updating_; }
    bool changed() const { return changed_; }
    TextureHandle texture() const { return texture_; }
    RenderDevice* texture_device() const { return device_; }
    uint32_t upload_count() const { return uploads_; }

    // The region waiting for upload (columns x0 .. x1 - 1, rows y0 .. y1 - 1; empty when nothing
    // is pending).
    int32_t pending_x0 = 0, pending_y0 = 0, pending_x1 = 0, pending_y1 = 0;

private:
    uint8_t* pixels_ = nullptr;
    int32_t width_ = 0, height_ = 0;
    bool updating_ = false;
    bool changed_ = false;
    TextureHandle texture_ = kNoTexture;
    RenderDevice* device_ = nullptr;
    uint32_t uploads_ = 0;
};
