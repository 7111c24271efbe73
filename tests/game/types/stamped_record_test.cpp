/*
 * Checks how the stamped motion records are set up in memory, first natively and then through
 * their script class. The native tests fill raw storage with a nonzero pattern before calling
 * construct, copy_construct or init, so that a field left unwritten cannot pass as zero. They then
 * read the result both by member and by byte offset, which ties the members to a fixed layout.
 * Changing a field's size or order therefore breaks these tests even when the behaviour stays the
 * same.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <memory>

#include "game/types/services/motion_planning.h"
#include "tests/support/read_at.h"
#include "tests/support/script_fixture.h"

namespace {

TEST(StampedRecords, ConstructionWritesTheMagicAndEmptyLists) {
    auto r = std::make_unique<StampedRecord>();
    std::memset(static_cast<void*>(r.get()), 0x77, sizeof *r);
    r->construct();
    // These are the bytes of 0xC001BABE as a little-endian 64-bit number, lowest byte first; the
    // offset checks in the next test read the same value whole.
    const uint8_t magic[8] = {0xBE, 0xBA, 0x01, 0xC0, 0x00, 0x00, 0x00, 0x00};
    EXPECT_EQ(std::memcmp(r.get(), magic, 8), 0);
    EXPECT_EQ(r->pending_count, 0);
    EXPECT_EQ(r->pending_capacity, 4);

    r->tick = 1234;
    r->position = {3.0f, 4.0f};
    auto copy = std::make_unique<StampedRecord>();
    std::memset(static_cast<void*>(copy.get()), 0x11, sizeof *copy);
    copy->copy_construct(*r);
    // The two blocks began with different fills, 0x77 and 0x11, so equality shows that the copy
    // covers every byte, including those construct does not write.
    EXPECT_EQ(std::memcmp(copy.get(), r.get(), sizeof *r), 0);
}

TEST(StampedRecords, PlannedMovementRecordStartsEmptyWithItsBounds) {
    auto r = std::make_unique<StampedRecord4400>();
    std::memset(static_cast<void*>(r.get()), 0x77, sizeof *r);
    r->init();
    const void* p = r.get();
    EXPECT_EQ(sizeof(StampedRecord4400), 4416u);
    for (size_t b : {0u, 8u, 16u, 24u, 32u}) EXPECT_EQ(read_at<uint8_t>(p, b), 0) << b;
    EXPECT_EQ(read_at<uint64_t>(p, 48), 0xC001BABEull);    // the reference state
    EXPECT_EQ(read_at<uint64_t>(p, 2608), 0xC001BABEull);  // the current state
    EXPECT_EQ(r->state.pending_count, 0);
    EXPECT_EQ(r->state.pending_capacity, 4);
    EXPECT_EQ(r->second.pending_capacity, 4);
    EXPECT_EQ(r->request.waypoints.count, 0);
    EXPECT_EQ(r->request.waypoints.capacity, 8);
    EXPECT_EQ(read_at<uint32_t>(&r->request.flags, 0), 0x00800000u);
    EXPECT_EQ(r->unit_a, 1.0f);
    EXPECT_EQ(r->unit_b, 1.0f);
    EXPECT_EQ(r->zero_a, 0u);
    EXPECT_EQ(r->largest_a, FLT_MAX);
    EXPECT_EQ(r->largest_b, FLT_MAX);
    EXPECT_EQ(read_at<int32_t>(p, 4400), 0);
}

using StampedRecordScript = ScriptFixture;

TEST_F(StampedRecordScript, PlannedMovementClassReportsItsRecord) {
    EXPECT_EQ(number("StampedRecord4400():instance_size()"), 4416);
    EXPECT_EQ(number("StampedRecord4400().bound_a"), static_cast<double>(FLT_MAX));
    EXPECT_EQ(number("StampedRecord4400().unit_b"), 1.0);
    EXPECT_EQ(number("StampedRecord4400().waypoint_capacity"), 8);
    EXPECT_EQ(number("StampedRecord4400():time():to_number()"), 0);
    // Calling the method with a dot passes a MotionRequest as self, which must be refused and not
    // read as a StampedRecord4400.
    EXPECT_FALSE(run_error("StampedRecord4400.time(MotionRequest())").empty());
}

}  // namespace
