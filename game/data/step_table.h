#pragma once
// A table of named steps in ascending key order whose first and last steps are bounds: a signed
// 16-bit value falls into one step. Header-only so that the game-data module's own source list
// is not touched.
#include <cstdint>

#include "script/binding/dyn_array.h"
#include "script/binding/name_handle.h"

struct StepEntry {
    int16_t key;
    uint8_t pad[6];
    NameHandle* name;
};
static_assert(sizeof(StepEntry) == 16);

struct StepTable {
    DynArray16B steps;

    int32_t count() const { return steps.count; }
    const StepEntry& step(int32_t i) const { return steps.as<StepEntry>(i); }
    int16_t first_key() const { return step(0).key; }
    int16_t last_key() const { return step(count() - 1).key; }

    // The position of the step the value falls in: compared with the keys of the steps 1 to
    // count - 2, a negative value stops at the first key it does not exceed and takes that step,
    // a non-negative one stops at the first key above it and takes the step before; a value that
    // stops nowhere takes step count - 2. -1 for a table of fewer than two steps.
    int32_t position_for(int16_t v) const {
        const int32_t n = count();
        if (n < 2) return -1;
        for (int32_t i = 1; i <= n - 2; ++i) {
            const int16_t k = step(i).key;
            if (v < 0 ? v <= k : v < k) return v < 0 ? i : i - 1;
        }
        return n - 2;
    }
    // The index (position - 1) of the same step; -1 also for a table of fewer than two steps.
    int32_t index_for(int16_t v) const {
        const int32_t p = position_for(v);
        return p < 0 ? -1 : p - 1;
    }
    // A new reference to the step's name, or null for a table of fewer than two steps.
    NameHandle* lookup(int16_t v) const {
        const int32_t p = position_for(v);
        if (p < 0 || !step(p).name) return nullptr;
        return name_add_ref(step(p).name);
    }
};
