#pragma once
// Scripted clips and motion sources for the animation control tests.
#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "game/sim/anim/anim_library.h"
#include "tests/anim/clips/clip_writer.h"
#include "game/sim/anim/ref_node_pool.h"
#include "game/sim/anim/playback_controller.h"

namespace anim_test {

// A library clip record of `duration` seconds. Without motion it has no tracks; with a speed or a
// turn it has root tracks (raw linear keys, 10 per second) moving `speed` units along x and
// turning `turn` radians about y per clip second. `names` is the count of its name block.
inline std::vector<unsigned char> library_clip(float duration, uint8_t flags = 0, float speed = 0.0f, float turn = 0.0f,
                                               uint16_t names = 0) {
    if (speed == 0.0f && turn == 0.0f) return write_trackless_clip(duration, flags, 0, nullptr, names);
    ClipWriter w;
    w.period = duration;
    w.rate = 10;
    w.flags = static_cast<uint8_t>(flags | kClipRootMotion);
    w.key_count = static_cast<int>(std::lround(duration * 10.0f)) + 1;
    ClipTrackDesc position{kTrackTranslation, 16, true, 1.0f, 2, {}};
    ClipTrackDesc rotation{kTrackRotation, 16, true, 1.0f, 2, {}};
    for (int k = 0; k < w.key_count; ++k) {
        const float t = static_cast<float>(k) / 10.0f;
        position.keys.push_back({speed * t, 0.0f, 0.0f, 0.0f});
        rotation.keys.push_back({0.0f, std::sin(turn * t / 2), 0.0f, std::cos(turn * t / 2)});
    }
    w.tracks = {position, rotation};
    std::vector<unsigned char> b = w.build();
    if (names) {
        const int32_t at = static_cast<int32_t>(b.size());
        b.resize(b.size() + 2);
        std::memcpy(b.data() + at, &names, 2);
        std::memcpy(b.data() + 144, &at, 4);
    }
    return b;
}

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
