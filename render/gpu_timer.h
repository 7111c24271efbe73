#pragma once
// GPU frame timing: a ring of three sets of timestamp queries, so that a frame's timings are read
// two frames later without waiting for the GPU.
#include <cstdint>

#include "render/render_context.h"

struct GpuFrameTiming {
    float frame_ms;
    float scaled_ms;
    float extra_ms;
    float scale_used;
};

class GpuFrameTimer {
public:
    struct Slot {
        QueryEntry* queries[7];  // 0 frequency, 1-2 frame, 3-4 scaled section, 5-6 further section
        float scale_used;
        uint64_t values[7];
    };

    // Query `index` of the current slot (0 the interval query, others timestamps).
    void issue(RenderContext& ctx, uint32_t index);
    void begin_scaled(RenderContext& ctx, float scale);
    void end_scaled(RenderContext& ctx);
    // Reads the oldest slot; false while its queries are not ready or the interval was disjoint.
    bool collect(RenderContext& ctx, GpuFrameTiming* out);
    void advance() { current = (current + 1) % 3; }

    Slot slots[3] = {};
    int32_t current = 0;
    uint8_t enabled = 1;
};
