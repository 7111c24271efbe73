// The data-table record class: its code keeps the low byte of what scripts assign.
#include <gtest/gtest.h>

#include "game/data/defs/data_table_record.h"
#include "tests/support/script_fixture.h"

namespace {

class DataTableRecordScript : public ScriptFixture {};

TEST(DataTableRecord, LowByteSetterRewritesTheWholeCodeWord) {
    // The code starts with all 32 bits set, so a setter that replaced just the low byte would
    // leave 0xFFFFFF2C. The expected 44 is 300 - 256 with the upper 24 bits cleared.
    DataTableRecord record{7, 0xFFFFFFFFu};
    set_low_byte_field(record, 300);
    EXPECT_EQ(record.code, 44u) << "the whole word is rewritten";
    set_low_byte_field(record, -1);
    EXPECT_EQ(record.code, 255u);
    EXPECT_EQ(record.id, 7);
}

TEST_F(DataTableRecordScript, CodeKeepsTheLowByteOfTheAssignedInteger) {
    // The id is set before the three code assignments and read after them, so a code write that
    // spilled into the neighbouring member would change the 12.
    run("r = DataTableRecord() r.id = 12 r.code = 300 a = r.code r.code = -1 b = r.code "
        "r.code = 4294967552 c = r.code");
    EXPECT_EQ(number("a"), 44);
    EXPECT_EQ(number("b"), 255);
    EXPECT_EQ(number("c"), 0) << "2^32 + 256 has a zero low byte";
    EXPECT_EQ(number("r.id"), 12);
    EXPECT_EQ(number("DataTableRecord().code"), 0);
    EXPECT_FALSE(run_error("r.code = 'x'").empty());
}

}  // namespace
