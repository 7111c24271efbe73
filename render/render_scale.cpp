/*
 * Turns an earlier frame's GPU timing into the fraction of pixels to render, then shrinks the
 * caller's size in place to match. The affordable fraction is the remaining time budget divided by
 * the cost per unit of scale. Falls apply at once, while rises are eased through state kept
 * between calls, so one controller should see successive frames in order.
 */
#include "render/render_scale.h"

#include <algorithm>
#include <cmath>

float RenderScaleController::update(RenderSize* size, const RenderOutputSource& source, const RenderTimingInput& t, bool allow,
                                    bool force) {
    if (force) {
        // The forcing call and the next two skip the easing of rises.
        hold_frames = 2;
    } else if (hold_frames > 0) {
        --hold_frames;
        force = true;
    }
    limited = limited_aux = 0;
    scale = 1.0f;
    if (mode == 0) return 1.0f;
    uint32_t w = size->width, h = size->height;
    const float tw = source.use_float ? source.float_size[0] : static_cast<float>(source.int_size[0]);
    const float th = source.use_float ? source.float_size[1] : static_cast<float>(source.int_size[1]);
    const float p = static_cast<float>(w) * static_cast<float>(h);
    if (p <= 0.0f) return 1.0f;
    const float floor_scale =
        static_cast<float>(std::min(w / 2, 1280u)) * static_cast<float>(std::min(h / 2, 720u)) / p;
    if (t.enabled && t.timing.scale_used != 0.0f) {
        const float d = t.timing.frame_ms - t.timing.scaled_ms;
        const float cost = cost_source ? cost_source->extra_ms : 0.0f;
        // Taking the smaller of the last two unscaled times keeps a one-frame spike from cutting
        // the scale.
        const float budget = std::max(t.budget_ms, kMinBudgetMs) - (cost + kFixedCostMs) - std::min(last_unscaled_ms, d);
        last_unscaled_ms = d;
        const float per_scale = t.timing.scaled_ms / t.timing.scale_used;
        float a = per_scale > 0.0f ? std::clamp(budget / per_scale, 0.0f, 1.0f) : 1.0f;
        a = std::min(a, 4.0f * tw * th / p);
        if (!force && a > smoothed_scale) {
            const float blended = smoothed_scale * kKeep + a * kTake;
            if (blended != smoothed_scale) a = blended;
            // From 0.5 with a target of 1.0, the blend gives 0.55 and this cap 0.525.
            a = std::min(smoothed_scale * kGrowth, a);
        }
        // Stored before quantizing: with 20 steps, 0.525 renders at 0.5, yet later rises still
        // build on 0.525.
        smoothed_scale = std::max(std::min(1.0f, a), floor_scale);
        if (steps > 0.0f && a != 1.0f) a = std::floor(a * steps) / steps;
        scale = std::max(std::min(1.0f, a), floor_scale);
        if (scale < 1.0f) {
            if (mode == 2) {
                const float s = std::sqrt(scale);
                h = static_cast<uint32_t>(static_cast<float>(h) * s);
                w = static_cast<uint32_t>(static_cast<float>(w) * s);
            } else if (mode == 1) {
                w = static_cast<uint32_t>(static_cast<float>(w) * scale);
            }
            w &= ~3u;
            h &= ~3u;
        }
    } else {
        scale = smoothed_scale = p * (1.0f / p);
    }
    limited = (allow && allow_limit) ? 1 : 0;
    size->width = static_cast<uint16_t>(w);
    size->height = static_cast<uint16_t>(h);
    return scale;
}
