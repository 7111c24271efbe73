#pragma once
// Dynamic resolution: from the GPU timings of an earlier frame, the fraction of pixels to render
// at, and the render size shrunk accordingly.
#include <cstdint>

#include "render/gpu_timer.h"

struct RenderSize {
    uint16_t unused0;
    uint16_t width;
    uint16_t unused1;
    uint16_t height;
};

struct RenderOutputSource {
    float float_size[2];
    int32_t int_size[2];
    uint8_t use_float;
};

struct RenderTimingInput {
    float budget_ms;
    GpuFrameTiming timing;
    uint8_t enabled;
};

struct RenderCostSource {
    float extra_ms;
};

class RenderScaleController {
public:
    // Budget floor, fixed extra cost, and the smoothing and growth factors.
    static constexpr float kMinBudgetMs = 4.0f;
    static constexpr float kFixedCostMs = 0.5f;
    static constexpr float kKeep = 0.9f, kTake = 0.1f, kGrowth = 1.05f;

    float update(RenderSize* size, const RenderOutputSource& source, const RenderTimingInput& timing, bool allow, bool force);

    const RenderCostSource* cost_source = nullptr;
    int32_t hold_frames = 0;
    float scale = 1.0f;
    float smoothed_scale = 1.0f;
    uint8_t limited = 0;
    uint8_t limited_aux = 0;
    float last_unscaled_ms = 0.0f;
    float steps = 0.0f;
    uint8_t allow_limit = 0;
    int32_t mode = 0;  // 0 off, 1 width only, 2 both by the square root
};
