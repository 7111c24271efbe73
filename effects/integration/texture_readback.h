#pragma once
// A request that copies a GPU texture's pixels back once the GPU is done with it: complete from
// the device frame at construction plus the frame latency plus 1. It owns the texture, which
// `release` destroys.
#include <cstdint>

#include "script/binding/async_request.h"

class RenderDevice;
class RenderContext;
struct OwnedBuffer;

class TextureReadback final : public AsyncRequestInterface {
public:
    TextureReadback(RenderDevice* device, uint16_t texture);
    // A readback of a copy of `source` (a texture the GPU draws into, which the processor cannot
    // read): a texture of its size and format that the processor reads, filled by a copy on the
    // device's immediate context. The readback owns the copy (0 when it could not be made).
    static uint16_t copy_for_reading(RenderDevice* device, uint16_t source);
    bool update(float dt) override { return (void)dt, state() != kAsyncRequestPending; }
    int32_t state() const override;
    AsyncRequestStatus result() const override { return cancelled ? kCancelledRequestStatus : AsyncRequestStatus{0, 0}; }
    bool cancel() override {
        cancelled = true;
        return true;
    }
    // Destroys the texture once; later calls do nothing.
    void release();
    // Copies rows x row length 4-byte pixels of subresource 0 into `out` (sized width x height x 4
    // from the texture's info); no row copy reads past its mapped row. Answers width and height.
    void read_pixels(RenderContext* context, OwnedBuffer* out, uint32_t* width, uint32_t* height);

    RenderDevice* device;
    uint16_t texture;
    int32_t ready_frame;
    bool cancelled = false;
    bool release_with_object = false;  // made by a script over the engine's device: the copy goes with it
};

struct LuaBoundClass;
extern LuaBoundClass g_texture_readback_class;
