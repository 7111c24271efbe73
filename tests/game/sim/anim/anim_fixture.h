#pragma once
// Scripted clips and motion sources for the animation control tests.
#include <string>
#include <utility>
#include <vector>

#include "game/sim/anim/anim_library.h"
#include "game/sim/anim/ref_node_pool.h"
#include "game/sim/anim/playback_controller.h"

namespace anim_test {

// Root track moving `speed` units along x per clip second and turning `turn` radians per second.
struct LinearRoot : RootTrack {
    float speed = 0.0f, turn = 0.0f;
    LinearRoot(float s, float t) : speed(s), turn(t) {}
    void sample(float time, float out[4]) const override {
        out[0] = speed * time;
        out[3] = turn * time;
    }
};

// A source with a fixed duration, moving `speed` units along x per clip second; it records the
// phase pairs of its root-motion calls.
struct ScriptedSource : MotionSource {
    float duration = 1.0f;
    float speed = 1.0f;
    float turn = 0.0f;  // radians per phase unit
    uint32_t clip_hash = 0;
    std::vector<std::pair<float, float>> steps;
    int updates = 0;
    void update(const AnimLibrary*, int64_t, int64_t, const MoveDescription&, MoveOutput& out, int32_t) override {
        ++updates;
        out.layer_count = clip_hash ? 1 : 0;
        out.layers[0] = MoveClipLayer{clip_hash, 1, 1.0f};
        out.duration_b = duration;
    }
    void root_motion(float d[2], const AnimLibrary*, float from, float to, const MoveDescription&, int32_t,
                     float* angle) override {
        steps.emplace_back(from, to);
        d[0] = (to - from) * duration * speed;
        d[1] = 0.0f;
        *angle = (to - from) * turn;
    }
};

struct ControllerFixture {
    RefNodePool pool{PlaybackMove::kNodeSize, 48};
    MotionSourceRegistry sources;
    AnimLibrary library;
    PlaybackController controller;
    ScriptedSource source;

    ControllerFixture() {
        sources.add("walk", &source);
        controller.library = &library;
    }
    PlaybackMove* make(int64_t tick, float blend_units = kUnsetBlendLength, const char* name = "walk") {
        MoveDescription d;
        d.requested_tick = tick;
        d.blend_length = blend_units;
        return create_playback_move(&pool, &sources, name, &d);
    }
    // Requests the move (the controller takes its own reference) and drops the caller's.
    void request(PlaybackMove* m) {
        controller.request_move(m, 0);
        pool_release(m);
    }
    void step(int64_t now, float dt) {
        controller.now = now;
        controller.dt = dt;
        controller.update();
    }
};

}  // namespace anim_test
