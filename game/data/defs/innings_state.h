#pragma once
// The state of the innings in play, as the match AI reads it: which innings, the overs and
// deliveries so far, the periods' first overs and the declaration counters.
#include <cstdint>

struct InningsState {
    int32_t innings_index;    // 0 to 3
    int32_t over_count;       // completed overs
    int32_t over_deliveries;  // deliveries of the current over
    int32_t over_extras_a;    // deliveries of the current over that are not balls
    int32_t over_extras_b;
    int32_t declare_counter;
    uint16_t period_start[4];  // first over of each period, 0 = none
    uint8_t first_batting_side;
    uint8_t floor_flag;
    uint8_t pad[2];
};
static_assert(sizeof(InningsState) == 36);

extern struct LuaBoundClass g_innings_state_class;
