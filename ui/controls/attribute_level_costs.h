#pragma once
// The points each of the five attribute levels costs (level 0 first), written by scripts through
// the AttributeLevelCosts module, and the level an accumulated value has reached.
#include <cstdint>

constexpr int32_t kAttributeLevels = 5;
extern float g_attribute_level_costs[kAttributeLevels];

// Where an accumulated value stands among the levels: the level index (the first level whose
// running cost sum the value is below; 0 once it reaches the sum of all five) and the running
// sums below and up to that level.
struct AttributeLevelSpan {
    int32_t level;
    float low;
    float high;
    // The fraction of the level reached, clamped to 0-1; 0 when the level has no width.
    float progress(float value) const;
};
AttributeLevelSpan attribute_level_span(float value);
