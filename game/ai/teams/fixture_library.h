#pragma once
// Engine operations of the fixture script library.
#include <cstdint>

struct InningsStats;
struct InningsState;

// Counts the over at the block's completed-over count: a maiden when its record holds no runs
// (an over past the records is none), then one more over in the code's group and in the block.
void count_over(InningsStats& block, InningsState& state, int32_t ignored, int32_t side_code);
