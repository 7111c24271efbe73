#pragma once
// The state of the innings in play, as the match AI reads it: which innings, the overs and
// deliveries so far, the periods' first overs and the declaration counters, the switches of the
// optional-period and pair decisions and the play decision's limits and history position.
#include <cstddef>
#include <cstdint>

struct InningsState {
    int32_t innings_index;    // 0 to 3
    int32_t over_count;       // completed overs
    int32_t over_deliveries;  // deliveries of the current over
    int32_t over_extras_a;    // deliveries of the current over that are not balls
    int32_t over_extras_b;
    int32_t declare_counter;
    uint16_t period_start[4];  // first over of each period, 0 = none (not used yet)
    uint8_t first_batting_side;
    uint8_t floor_flag;
    uint8_t pad[2];
    // Three category groups of six counters: group 0 for side code 0 (and any code but -1 and
    // 1), group 1 for -1, group 2 for 1. Counter 0 is advanced by count_until, counter 2 counts
    // overs and counter 3 maiden overs.
    int32_t category_groups[3][6];

    static int32_t group_of(int32_t side_code) { return side_code == -1 ? 1 : side_code == 1 ? 2 : 0; }
    // What count_until compares with its bound: counter 0 of the code's group.
    int32_t category_count(int32_t side_code) const { return category_groups[group_of(side_code)][0]; }
    // Advances counter 0 of the code's group until the category count reaches the bound.
    void count_until(int32_t side_code, int32_t bound) {
        while (category_count(side_code) < bound) ++category_groups[group_of(side_code)][0];
    }

    uint8_t period_block;   // set: no optional period starts
    uint8_t order_swap[2];  // the batting order of the later innings is swapped
    uint8_t pad_b;
    int32_t play_limits[2];    // the play decision's limits: [0] in the progress's mode 1, else [1]
    int32_t history_position;  // the ball of the innings' history the play decision looks at
};
static_assert(sizeof(InningsState) == 124 && offsetof(InningsState, period_block) == 108);

extern struct LuaBoundClass g_innings_state_class;
