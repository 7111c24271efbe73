/*
 * Copies, clears and compares pose records; the comparison reads just the nine vectors, so records
 * that differ only in their trailing words are at distance 0.
 */
#include "script/binding/pose_record.h"

#include <cstring>

void Block160::copy(Block160* to, const Block160& from) {
    for (int i = 0; i < 9; ++i) to->vectors[i] = from.vectors[i];
    to->word = from.word;
    to->extra[0] = from.extra[0];
    to->extra[1] = from.extra[1];
}

void Block160::init_default(Block160* block) { std::memset(block, 0, sizeof *block); }

float vec4x9_abs_diff_sum(const Block160& a, const Block160& b) {
    float lanes[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    for (int row = 0; row < 9; ++row) {
        // Indexing from x relies on the four floats of a vector lying next to each other.
        const float* x = &a.vectors[row].x;
        const float* y = &b.vectors[row].x;
        for (int k = 0; k < 4; ++k) {
            // The absolute value by clearing the sign bit.
            uint32_t bits;
            const float d = x[k] - y[k];
            std::memcpy(&bits, &d, 4);
            bits &= 0x7FFFFFFFu;
            float magnitude;
            std::memcpy(&magnitude, &bits, 4);
            lanes[k] += magnitude;
        }
    }
    // Float addition is not associative, so another order could change the last bits.
    return ((lanes[0] + lanes[1]) + lanes[2]) + lanes[3];
}
