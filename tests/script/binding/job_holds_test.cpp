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

// A second holder's ranges race with the held ones when either side's jobs write the overlap: two
// readers of one block share it, a writer shares it with no one; what is only kept still for
// scripts (on either side) and a holder's own holds take no part, and a range overlaps a hold by
// any byte, the first shared byte named. A script read is refused by what the jobs write only.
TEST(JobHolds, ASecondHoldersRangesConflictWhenEitherWritesTheOverlap) {
    constexpr JobHeldUse kKept = JobHeldUse::kKept, kRead = JobHeldUse::kRead, kWritten = JobHeldUse::kWritten;
    alignas(16) static unsigned char memory[96];
    const int first = 0, second = 0;
    const JobHeldRange held[] = {{memory, 16, kRead}, {memory + 32, 16, kWritten}, {memory + 64, 32, kKept}};
    job_hold(&first, std::span<const JobHeldRange>(held, 1), "reading");
    job_hold(&first, std::span<const JobHeldRange>(held + 1, 1), "writing");
    job_hold(&first, std::span<const JobHeldRange>(held + 2, 1), "kept");
    const struct {
        JobHeldRange range;
        const char* conflict;  // null: none
        int shared;            // the offset of the first byte shared with the conflicting hold
    } cases[] = {
        {{memory + 8, 16, kRead}, nullptr, 0},        // reads what is only read
        {{memory + 8, 16, kWritten}, "reading", 8},   // writes what is read
        {{memory + 47, 4, kRead}, "writing", 47},     // reads the last byte written
        {{memory + 24, 16, kRead}, "writing", 32},    // reads into the written range from before it
        {{memory + 40, 4, kKept}, nullptr, 0},        // keeps what is written
        {{memory + 16, 16, kWritten}, nullptr, 0},    // writes between the two
        {{memory + 48, 8, kWritten}, nullptr, 0},     // writes just past the written range
        {{memory + 64, 8, kWritten}, nullptr, 0},     // writes what is only kept
    };
    for (const auto& c : cases) {
        const void* where = nullptr;
        const char* conflict = job_hold_conflict(&second, std::span<const JobHeldRange>(&c.range, 1), &where);
        if (c.conflict) {
            EXPECT_STREQ(conflict, c.conflict) << c.range.begin;
            EXPECT_EQ(where, memory + c.shared) << c.range.begin;
        } else {
            EXPECT_EQ(conflict, nullptr) << c.range.begin;
        }
    }
    // Of several ranges, the first that conflicts is the one named, whatever the order of the holds.
    const JobHeldRange both[] = {{memory + 16, 8, kRead}, {memory + 44, 4, kRead}, {memory + 4, 4, kWritten}};
    const void* where = nullptr;
    EXPECT_STREQ(job_hold_conflict(&second, both, &where), "writing");
    EXPECT_EQ(where, memory + 44);
    const JobHeldRange own = {memory, 48, kWritten};
    EXPECT_EQ(job_hold_conflict(&first, std::span<const JobHeldRange>(&own, 1)), nullptr);
    EXPECT_STREQ(job_hold_overlap(memory + 12, 8), "reading");
    EXPECT_STREQ(job_hold_overlap(memory + 60, 8), "kept");  // a script write is refused by any hold
    EXPECT_EQ(job_hold_overlap(memory + 16, 16), nullptr);
    // A script read is refused by a written range only, by any byte of it.
    EXPECT_STREQ(job_hold_written_overlap(memory + 28, 8), "writing");
    EXPECT_STREQ(job_hold_written_overlap(memory + 47, 1), "writing");
    EXPECT_EQ(job_hold_written_overlap(memory, 32), nullptr);       // read, then between
    EXPECT_EQ(job_hold_written_overlap(memory + 48, 48), nullptr);  // past it, then kept
    job_release(&first);
    EXPECT_EQ(job_hold_conflict(&second, std::span<const JobHeldRange>(&own, 1)), nullptr);

    // The same ranges held in place, as one array: the same answers.
    job_hold_in_place(&first, held, "in place");
    for (const auto& c : cases) {
        const void* shared = nullptr;
        const char* conflict = job_hold_conflict(&second, std::span<const JobHeldRange>(&c.range, 1), &shared);
        if (c.conflict) {
            EXPECT_STREQ(conflict, "in place") << c.range.begin;
            EXPECT_EQ(shared, memory + c.shared) << c.range.begin;
        } else {
            EXPECT_EQ(conflict, nullptr) << c.range.begin;
        }
    }
    EXPECT_STREQ(job_hold_overlap(memory + 60, 8), "in place");
    EXPECT_EQ(job_hold_overlap(memory + 16, 16), nullptr);
    EXPECT_STREQ(job_hold_written_overlap(memory + 28, 8), "in place");
    EXPECT_EQ(job_hold_written_overlap(memory, 32), nullptr);
    EXPECT_EQ(job_hold_written_overlap(memory + 48, 48), nullptr);
    job_release(&first);
    EXPECT_FALSE(job_holds_any());
}

}  // namespace
