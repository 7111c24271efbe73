/*
 * Runs fatal errors in child processes and matches what they print: the message comes first, then
 * the output of the installed hook, which receives code 0.
 */
#include "script/binding/fatal_error.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "script/binding/int_hash_map.h"

namespace {

void print_hook_code(uintptr_t code, uintptr_t, uintptr_t, uintptr_t) { std::fprintf(stderr, "hook code %d\n", static_cast<int>(code)); }

}  // namespace

TEST(FatalErrorDeathTest, SaysWhatIsWrongThenRunsTheHookWithCodeZero) {
    EXPECT_DEATH(fatal_error("the span is empty"), "^fatal error: the span is empty\n");
    // The hook is set inside the death statement, so it changes the child process and needs no
    // restoring here.
    EXPECT_DEATH(
        {
            g_fatal_error_hook = print_hook_code;
            fatal_error("a table is full");
        },
        "fatal error: a table is full\nhook code 0\n");
    EXPECT_DEATH(fatal_error(nullptr), "fatal error: \\(no description\\)");
}

// A fixed map past its limit reports why the program stops.
TEST(FatalErrorDeathTest, AFullFixedMapNamesItself) {
    // Limit 1 gives two slots, yet key 1 is refused.
    EXPECT_DEATH(
        {
            HeapIntHashMap m;
            m.init(-1, 0, 8);
            if (!m.reserve(1)) std::abort();
            for (int32_t key = 0; key < 2; ++key) {
                bool found;
                int32_t k = key;
                m.key_at(m.find_or_insert(&k, &found)) = k;
            }
        },
        "fatal error: integer hash map: the fixed-size map is full");
}
