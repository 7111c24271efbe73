#pragma once
// The pair summary: per-side lead and total figures of the slot pair's two entities, which sides
// have a value, whether a slot is below its target, and copies of four candidates (the first of
// them the candidate with the smallest order key).
#include <cstddef>
#include <cstdint>

#include "game/types/slots/side_gaps.h"
#include "script/binding/pose_record.h"

struct alignas(16) PairCandidate {
    NameArg name;
    float value_1;
    uint8_t reserved_a[12];
    uint8_t option[16];
    uint8_t option_present;
    uint8_t reserved_b[15];
    float value_2;
    float order_key;
    float value_3;
    uint8_t reserved_c[4];
    Block160 block;
};
static_assert(sizeof(PairCandidate) == 240 && offsetof(PairCandidate, option) == 32 && offsetof(PairCandidate, value_2) == 64 &&
              offsetof(PairCandidate, block) == 80);

struct PairSummaryCandidate {
    NameArg name;
    float value_1, value_2, order_key, value_3;
    Block160 block;
};
static_assert(sizeof(PairSummaryCandidate) == 192);
struct PairSummaryOptionCandidate {
    NameArg name;
    float value_1, value_2, order_key, value_3;
    uint8_t option[16];
    uint8_t option_present;
    uint8_t reserved[15];
    Block160 block;
};
static_assert(sizeof(PairSummaryOptionCandidate) == 224);

struct alignas(16) PairSummary {
    float lead_a, lead_b, total_b, total_a;
    uint8_t has_a, has_b;
    float base_0, base_1;
    float value_a, value_b;
    uint8_t any_below_target;
    PairSummaryCandidate best;
    PairSummaryCandidate named_b;
    PairSummaryOptionCandidate named_c;
    PairSummaryCandidate fixed;  // candidate 5; its value_3 is not copied
    Block160 spare_block;
    uint8_t reserved[32];

    // Names, the option's presence and one word of each block cleared; floats kept.
    void init();
};
static_assert(sizeof(PairSummary) == 1040 && offsetof(PairSummary, best) == 40);

// The reserved name of an empty choice: a candidate of this name is copied by name only.
NameHandle* pair_empty_choice_name();

// Inputs 0 to 17 as listed in pair_summary.cpp; output 0 the summary.
void pair_summary_kernel(float dt, EntityContext* context, const ComponentRef* inputs, void* unused,
                         ComponentRef* outputs);

extern LuaBoundClass g_pair_summary_class;
