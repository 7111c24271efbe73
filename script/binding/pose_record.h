#pragma once
// The 160-byte pose record and the distance between two of them.
#include <cstddef>
#include <cstdint>

#include "script/binding/value_classes.h"

// A pose record: nine 16-byte vectors, a 64-bit word and two 32-bit words.
struct Block160 {
    Float4ValueA vectors[9];
    uint64_t word;
    uint32_t extra[2];

    static void copy(Block160* to, const Block160& from);
    // Nine zero vectors and zero words.
    static void init_default(Block160* block);
};
static_assert(sizeof(Block160) == 160 && offsetof(Block160, word) == 144 && offsetof(Block160, extra) == 152);

// The sum of |a - b| over the 36 floats of two pose records' nine vectors (the words after them
// are not compared): lane sums over the nine rows, then the four lanes added first to last.
float vec4x9_abs_diff_sum(const Block160& a, const Block160& b);
