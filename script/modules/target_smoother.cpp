// Target smoothing over timed windows.
#include "script/modules/target_smoother.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "script/binding/hash.h"
#include "script/binding/tick_time.h"

namespace {

int64_t ticks(float seconds) { return seconds_to_ticks(seconds); }
float seconds(int64_t t) { return ticks_to_seconds(t); }

}  // namespace

// With p.enabled clear, the window's earlier values stay and only the flag changes, so update goes
// on with the window it last stored. The clip and its offset are replaced either way, but the
// tracks, the turn and a fresh reference are taken only when both clip and turn are given.
void TargetSmoother::configure(const SmoothingParams& p, const SmootherClip* c, float time_offset, const char* joint_name,
                               const float* turn) {
    enabled = p.enabled;
    if (enabled) {
        start = p.start;
        blend_in = p.blend_in;
        blend_out = p.blend_out;
        hold = p.hold;
        mode = p.mode;
        std::memcpy(target, p.target, 16);
    }
    clip_time_offset = time_offset;
    clip = c;
    if (c && turn) {
        reference_taken = 0;
        c->find_joint_tracks(hash_name32(joint_name ? joint_name : ""), joint_tracks);
        c->root_tracks(root_tracks);
        rotation[0] = turn[0];
        rotation[1] = turn[1];
    }
}

// Turns the current input into output and keeps both for the next call, which derives its velocity
// from them. The first call, with last_update at -1, passes the input through.
void TargetSmoother::update(int64_t now, float scale) {
    float out[4];
    std::memcpy(out, input, 16);
    if (last_update != -1) {
        int64_t s, f;
        float h, g;
        if (enabled) {
            s = start;
            // The window runs from f, where the blend-in starts, through s, where the goal is
            // reached, to m, where the hold ends and the blend-out begins.
            f = s - ticks(blend_in);
            h = hold;
            g = blend_out;
        } else {
            s = current_start;
            f = s;
            h = current_hold;
            g = current_blend_out;
        }
        const int64_t m = s + ticks(h);
        const int64_t end = m + ticks(current_hold) + ticks(g);
        // The end can only move later while a window runs, so a shorter new setting does not cut
        // it off; closing the window resets it.
        latest_end = max64(end, latest_end);
        current_start = s;
        current_hold = h;
        current_blend_out = g;
        if (now < f || now >= latest_end - kEndMargin) {
            enabled = 0;
            current_start = latest_end = kTimeNever;
        } else {
            // Clamped so that a long pause or a clock running backwards cannot produce an
            // oversized or negative step.
            const float dt = std::clamp(seconds(now - last_update), 0.0f, kMaxStep);
            float w[4] = {};
            if (dt > kVelocityEpsilon)
                for (int k = 0; k < 4; ++k) w[k] = (input[k] - previous_input[k]) / dt;
            // The clip's point: the goal moved by the joint's displacement since the window began.
            auto clip_point = [&](const float* b, float t, float* p) {
                const QuatTransform now_t = QuatTransform::compose(clip->sample(root_tracks, t), clip->sample(joint_tracks, t));
                // Sampled once per configuration at the clip's offset time, so the displacement is
                // measured from the pose there.
                if (!reference_taken) {
                    reference = QuatTransform::compose(clip->sample(root_tracks, clip_time_offset), clip->sample(joint_tracks, clip_time_offset));
                    reference_taken = 1;
                }
                const float d[3] = {now_t.translation[0] - reference.translation[0], now_t.translation[1] - reference.translation[1],
                                    now_t.translation[2] - reference.translation[2]};
                // A turn about the vertical axis, with the pair as cosine and sine: for (0, 1), a
                // displacement of (1, 0, 0) becomes (0, 0, 1).
                const float rd[3] = {d[0] * rotation[0] - d[2] * rotation[1], d[1], d[0] * rotation[1] + d[2] * rotation[0]};
                for (int k = 0; k < 3; ++k) p[k] = b[k] + rd[k] * scale;
                p[3] = b[3];
            };
            float b[4] = {};
            // Mode 1 takes the target as it is, mode 2 only its height, mode 3 adds it to the
            // input. For input (1, 2, 3, 4) and target (0, 5, 0, 0), mode 2 gives (1, 5, 3, 0) and
            // mode 3 gives (1, 7, 3, 4).
            switch (mode) {
                case 1: std::memcpy(b, target, 16); break;
                case 2: b[0] = input[0], b[1] = target[1], b[2] = input[2], b[3] = 0; break;
                case 3:
                    for (int k = 0; k < 4; ++k) b[k] = input[k] + target[k];
                    break;
                default: break;
            }
            if (now <= m && enabled) {
                // Without a blend-in the goal applies at once, which also avoids dividing by zero
                // below.
                if (s - f <= 0) {
                    std::memcpy(out, b, 16);
                } else {
                    const float G = std::clamp(static_cast<float>(now - f) / static_cast<float>(s - f), 0.0f, 1.0f);
                    if (mode == 3) {
                        for (int k = 0; k < 4; ++k) out[k] = input[k] + (b[k] - input[k]) * G;
                    } else if (clip) {
                        float p[4];
                        // The clip reaches its offset time exactly at s: with an offset of 0.5, it
                        // is sampled at 0.3 when s is 0.2 seconds away and at 0.6 when s is 0.1
                        // seconds past.
                        clip_point(b, std::max(clip_time_offset - seconds(s - now), 0.0f), p);
                        for (int k = 0; k < 4; ++k) out[k] = input[k] + (p[k] - input[k]) * G;
                    } else {
                        // Steers by velocity, from the input's own towards the one that reaches
                        // the goal in the time left. Keeping T at least dt means that at full
                        // weight one step lands on the goal at most, never beyond it.
                        const float T = std::max({dt, seconds(s - now), kMinTime});
                        for (int k = 0; k < 4; ++k) {
                            const float need = (b[k] - output[k]) / T;
                            out[k] = output[k] + (w[k] + (need - w[k]) * G) * dt;
                        }
                    }
                }
            } else if (enabled && clip && g > 0.0f) {
                float p[4];
                const float past = seconds(now - m);
                clip_point(b, std::max(clip_time_offset + past, 0.0f), p);
                // Share of the way back to the input: 0.3 seconds into a blend-out of 1.2 gives
                // 0.25.
                const float N = std::clamp(past / g, 0.0f, 1.0f);
                for (int k = 0; k < 4; ++k) out[k] = p[k] + (input[k] - p[k]) * N;
            } else {
                enabled = 0;
                // The exponent scales with dt, so two half steps shrink the gap to the input as
                // much as one whole step. A zero step gives a factor of 1 and holds the output.
                const float decay = std::pow(kDecayBase, dt * kDecayRate);
                for (int k = 0; k < 4; ++k) out[k] = input[k] + (output[k] + w[k] * dt - input[k]) * decay;
            }
        }
    }
    // Stored on pass-through calls too, so a window opening later blends from the latest output
    // and input.
    std::memcpy(output, out, 16);
    std::memcpy(previous_input, input, 16);
    last_update = now;
}
