#pragma once
// The shared clip chooser: a flag byte and a random state that several threads draw picks from,
// each pick advancing the state once under the chooser's mutex.
#include <cstdint>
#include <mutex>

struct ClipPick {
    uint64_t id;
    uint64_t quantised[2];
    uint64_t angle_bucket;
    uint8_t chooser_flag;
    int32_t random_state;
};
static_assert(sizeof(ClipPick) == 40);

// Radians to the degrees the angle quantiser takes.
inline constexpr float kPickAngleScale = 57.29577951308232f;

struct ClipChooser {
    std::mutex mutex;
    uint8_t flag = 0;
    int32_t state = 0;

    // Fills the pick: the caller's id, the quantised pair, the quantised angle of the direction
    // (acos of its second component, negated for a first component >= 0, in degrees), the flag and
    // the chooser's state advanced once. Returns the pick.
    static ClipPick* make_pick(ClipChooser* chooser, ClipPick* pick, uint64_t id, const float pair[2], const float direction[2]);
};
