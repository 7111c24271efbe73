#pragma once
// Script functions of the target smoothing module.
#include "script/modules/float_range.h"

// How near a time, in clip seconds, an event must lie to be listed by `list_events_near`.
inline constexpr float kEventListTolerance = 0.1f;

// The clip's time of `time` when the clip plays over `range` of the caller's time: the seconds
// since the range's low end, clamped to the range (0 for an empty or reversed range).
float clip_time_in_range(const FloatRange& range, float time);
