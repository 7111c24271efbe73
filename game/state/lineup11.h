#pragma once
// A line-up of up to eleven players: a fixed list of player ids (count, capacity 11, a 64-bit
// word, the ids) and the captain and keeper ids (-1 = none).
#include <cstdint>

struct Lineup11 {
    int32_t count;
    int32_t capacity;
    int64_t word;
    int32_t players[11];
    int32_t captain;
    int32_t keeper;
    int32_t reserved;

    Lineup11* init() {
        count = 0;
        capacity = 11;
        word = 0;
        captain = keeper = -1;
        reserved = 0;
        return this;
    }
    // Releasing a line-up empties its list only.
    void release() { count = 0; }
};
static_assert(sizeof(Lineup11) == 72);
