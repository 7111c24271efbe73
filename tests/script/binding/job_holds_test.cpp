// The ranges jobs hold: an address is held while any holder's range covers it (the end is
// outside), and a holder lets go of its own ranges only.
#include "script/binding/job_holds.h"

#include <gtest/gtest.h>

namespace {

TEST(JobHolds, AnAddressIsHeldWhileAnyHolderCoversIt) {
    alignas(16) static unsigned char memory[72];
    unsigned char* const block = memory + 8;  // memory[7] lies just before every range
    const int first = 0, second = 0;
    const JobHeldRange first_ranges[] = {{block, 16}, {block + 16, 16}};
    const JobHeldRange second_ranges[] = {{block + 16, 32}, {block, 0}};  // an empty range holds nothing
    job_hold(&first, first_ranges, "first");
    job_hold(&second, second_ranges, "second");
    const struct {
        int offset;
        const char* reason;  // null: not held
    } before[] = {{0, "first"}, {15, "first"}, {32, "second"}, {47, "second"}, {48, nullptr}, {-1, nullptr}};
    for (const auto& c : before) {
        const char* reason = job_hold_reason(block + c.offset);
        if (c.reason) EXPECT_STREQ(reason, c.reason) << c.offset;
        else EXPECT_EQ(reason, nullptr) << c.offset;
    }
    EXPECT_NE(job_hold_reason(block + 20), nullptr);  // both cover it
    job_release(&first);
    EXPECT_EQ(job_hold_reason(block), nullptr);
    EXPECT_STREQ(job_hold_reason(block + 20), "second");
    EXPECT_TRUE(job_holds_any());
    job_release(&second);
    EXPECT_EQ(job_hold_reason(block + 20), nullptr);
    EXPECT_FALSE(job_holds_any());
}

}  // namespace
