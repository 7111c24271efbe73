// The 240-byte record block from C++ and from scripts.
#include "render/record_block.h"

#include <gtest/gtest.h>

#include "tests/support/script_fixture.h"

namespace {

// A block is a 16-byte header followed by 240 bytes for each record, so three records take 736
// bytes and record 2 begins at byte 496. Counts of 256 and -1 yield null.
TEST(RecordBlock240, LayoutAndCountRange) {
    RecordBlock240* b = RecordBlock240::create(3);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->size(), 3u * 240 + 16);
    EXPECT_EQ(b->flag_a, 0);
    EXPECT_EQ(b->flag_b, 1);
    EXPECT_EQ(b->record(2) - reinterpret_cast<uint8_t*>(b), 16 + 480);
    RecordBlock240::free(b);
    EXPECT_EQ(RecordBlock240::create(256), nullptr);
    EXPECT_EQ(RecordBlock240::create(-1), nullptr);
}

struct RecordBlockScript : ScriptFixture {};

TEST_F(RecordBlockScript, CreateFlagSizeAndRelease) {
    run("b = RecordBlock240.create(2) b:set_flag(false)");
    EXPECT_EQ(number("b:instance_size()"), 2 * 240 + 16);
    run("b:release()");
    EXPECT_NE(run_error("b:instance_size()").find("RecordBlock240"), std::string::npos);  // released: names nothing
    // The script call raises an error that states the accepted range, where the C++ create returns
    // null.
    EXPECT_NE(run_error("RecordBlock240.create(300)").find("0 to 255"), std::string::npos);
}

}  // namespace
