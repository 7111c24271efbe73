#pragma once
// A timed playback: current, start and end ticks, and a state that is negative while it runs.
#include <cstdint>

struct TimedPlayback {
    int64_t current;
    int64_t start;
    int64_t end;
    float state;
};
