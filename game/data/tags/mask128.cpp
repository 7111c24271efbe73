/*
 * Implements the shift, bit test, count and match scoring of the 128-bit set. Single-bit work
 * rests on the shift: bit moves a one into place and test_bit intersects with the result, so the
 * rule that n of 128 or more means the empty set is decided in one spot.
 */
#include "game/data/tags/mask128.h"

#include <bit>

Mask128* bits128_shift_left(const Mask128* source, Mask128* destination, uint32_t n) {
    if (n >= 128) {
        destination->words[0] = destination->words[1] = 0;
        return destination;
    }
    // Word index and offset within the word: n = 70 gives w = 1 and s = 6.
    const uint32_t w = n >> 6, s = n & 63;
    if (source->words[0] == 1 && source->words[1] == 0) {  // single-bit masks take this path
        for (uint32_t i = 0; i < 2; ++i) destination->words[i] = i == w ? uint64_t{1} << s : 0;
        return destination;
    }
    const uint64_t src[2] = {source->words[0], source->words[1]};  // the words as they were
    for (uint32_t i = 0; i < w; ++i) destination->words[i] = 0;
    // Whole-word shifts are kept apart because the carry below would shift by 64, which is
    // undefined for a 64-bit value.
    if (s == 0) {
        for (uint32_t i = 0; i + w < 2; ++i) destination->words[w + i] = src[i];
    } else {
        uint64_t carry = 0;
        for (uint32_t i = 0; i + w < 2; ++i) {
            destination->words[w + i] = (src[i] << s) | carry;
            // The top s bits move into the next word: shifting bit 63 by 1 leaves a carry of 1,
            // which becomes bit 64.
            carry = src[i] >> (64 - s);
        }
    }
    return destination;
}

Mask128 Mask128::bit(uint32_t n) {
    const Mask128 one{{1, 0}};
    Mask128 m;
    bits128_shift_left(&one, &m, n);
    return m;
}

bool Mask128::test_bit(const void* mask, uint32_t n) {
    const Mask128 both = load(mask) & bit(n);
    return both.words[0] != 0 || both.words[1] != 0;
}

int32_t Mask128::bit_count(const Mask128& mask) {
    return static_cast<int32_t>(std::popcount(mask.words[0]) + std::popcount(mask.words[1]));
}

namespace {
// Bit 63 of the first non-zero word, word 0 first; 0 for the empty mask.
bool group_bit(const Mask128& m) {
    // Word 1 counts only when word 0 is empty: bits 3 and 127 together give false, bit 127 alone
    // gives true.
    const uint64_t w = m.words[0] != 0 ? m.words[0] : m.words[1];
    return (w >> 63) != 0;
}
}  // namespace

bool Mask128::match_score(const Mask128& tags, const Mask128& required, const Mask128& preferred,
                          const Mask128& penalised, const Mask128& excluded, int32_t* score) {
    *score = 0;
    // An empty required mask accepts any tags.
    if (!((tags & required) == required)) return false;
    if (!(tags & excluded).empty()) return false;
    const Mask128 m1 = preferred & tags;
    const Mask128 m2 = penalised & tags;
    const bool g1 = group_bit(m1);
    const bool g2 = group_bit(m2);
    // Example: preferred matches on bits 3 and 63 and a penalised match on bit 5 give 256 + 2 - 1
    // = 257.
    const int32_t base = g1 ? (g2 ? 128 : 256) : (g2 ? 4 : 8);
    *score = base + bit_count(m1) - bit_count(m2);
    return true;
}
