#pragma once
// What the render benchmarks share: a window for the headless device to present to, and names.
#include "render/render_device.h"

namespace bench_support {

class BenchWindow : public RenderWindow {
public:
    void* native_handle() override { return &handle_; }
    const RenderDisplay* display() override { return &display_; }

private:
    int handle_ = 0;
    RenderDisplay display_{1};
};

inline FixedName128 name_of(const char* text) {
    FixedName128 n;
    FixedName128::assign(&n, text);
    return n;
}

}  // namespace bench_support
