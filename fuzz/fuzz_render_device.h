#pragma once
// The small headless render device the render loaders' fuzz targets load into, made once per
// process over a window of its own.
#include <cstdint>

#include "render/render_device.h"

namespace fuzz {

inline RenderDevice* render_device(int32_t constant_buffer_capacity) {
    class FuzzWindow : public RenderWindow {
    public:
        void* native_handle() override { return &handle_; }
        const RenderDisplay* display() override { return &display_; }

    private:
        RenderDisplay display_{1};
        int handle_ = 0;
    };
    static FuzzWindow window;
    static RenderDevice* device = [constant_buffer_capacity] {
        RenderSettings s{};
        RenderSettings::set_defaults(&s);
        s.texture_capacity = 16;
        s.buffer_capacity = 16;
        s.query_capacity = 4;
        s.deferred_queue_capacity = 16;
        s.constant_buffer_capacity = constant_buffer_capacity;
        return RenderDevice::create(&window, RenderWindowDesc{64, 64, 0}, s);
    }();
    return device;
}

}  // namespace fuzz
