/*
 * Formats the 32 member names once, on first use, and hands out pointers into that static table.
 */
#include "game/types/float_records.h"

#include <cstdio>

const char* float_records::member_name(int32_t i) {
    static char names[32][12];
    static const bool built = [] {
        for (int j = 0; j < 32; ++j) std::snprintf(names[j], sizeof names[j], "value_%d", j);
        return true;
    }();
    (void)built;
    // The mask wraps the index, so 33 gives "value_1".
    return names[i & 31];
}
