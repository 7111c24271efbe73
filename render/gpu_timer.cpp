/*
 * Turns GPU timestamps into milliseconds through a ring of three slots. Queries are issued into
 * the slot at current, while collect reads the slot after it, the oldest one; advance moves both
 * on.
 */
#include "render/gpu_timer.h"

void GpuFrameTimer::issue(RenderContext& ctx, uint32_t index) {
    if (!enabled || index >= 7) return;
    Slot& s = slots[current];
    if (s.queries[index]) return;  // still unread: the slot keeps its query
    s.queries[index] = ctx.begin_query(index == 0 ? kQueryFlagDisjoint : kQueryFlagTimestamp);
}

void GpuFrameTimer::begin_scaled(RenderContext& ctx, float scale) {
    if (!enabled) return;
    slots[current].scale_used = scale;
    issue(ctx, 3);
}

void GpuFrameTimer::end_scaled(RenderContext& ctx) {
    if (enabled) issue(ctx, 4);
}

bool GpuFrameTimer::collect(RenderContext& ctx, GpuFrameTiming* out) {
    Slot& s = slots[current == 2 ? 0 : current + 1];
    for (uint32_t i = 0; i < 7; ++i) {
        uint64_t v;
        // A query that has been read is cleared and its value kept, so a later call only waits for
        // those still pending.
        if (s.queries[i] && ctx.read_query(s.queries[i], &v)) {
            s.values[i] = v;
            s.queries[i] = nullptr;
        }
    }
    for (uint32_t i = 0; i < 5; ++i)
        if (s.queries[i]) return false;
    bool ok = false;
    const uint64_t f = s.values[0];
    // An end stamp below its start is refused, since the unsigned difference would wrap.
    if (f != 0 && !(f >> 63) && s.values[2] >= s.values[1] && s.values[4] >= s.values[3]) {
        // With f = 1000000, a difference of 16000 ticks gives 16 ms.
        const double k = 1000.0 / static_cast<double>(f);
        out->frame_ms = static_cast<float>(static_cast<double>(s.values[2] - s.values[1]) * k);
        out->scaled_ms = static_cast<float>(static_cast<double>(s.values[4] - s.values[3]) * k);
        out->extra_ms = static_cast<float>(static_cast<double>(s.values[6] - s.values[5]) * k);
        out->scale_used = s.scale_used;
        ok = out->frame_ms > 0.0f;
    }
    // Cleared even when no timing came out: a slot without new queries then has frequency 0 and
    // returns false.
    s.scale_used = 0.0f;
    for (uint32_t i = 0; i < 5; ++i) s.values[i] = 0;
    return ok;
}
