/*
 * Checks from Lua which members of an entry record can be read and written, and how filling and
 * relabelling change it. The steps share the global e, so their order matters: relabelling relies
 * on the flags that the fill brought in.
 */
#include <gtest/gtest.h>

#include "tests/support/script_fixture.h"

namespace {

class EntryRecordScript : public ScriptFixture {};

TEST_F(EntryRecordScript, MembersAndMethods) {
    run("e = EntryRecord()");
    EXPECT_EQ(number("e.info.count_b"), 2);
    EXPECT_NEAR(number("e.info.scale_a"), 0.8, 1e-6);
    EXPECT_EQ(number("e.info.option_value"), -1);
    EXPECT_EQ(number("e.values.byte_count"), 0);
    EXPECT_EQ(number("e.asset_id"), 0);
    // Both members come from the fill or are computed from it, so scripts may only read them.
    EXPECT_FALSE(truth("pcall(function() e.asset_id = 3 end)"));
    EXPECT_FALSE(truth("pcall(function() e.derived_a = 3 end)"));
    run("e.r_value = -9");
    EXPECT_EQ(number("e.r_value"), -9);
    // The fill from a document record takes its id, flags, header and blobs.
    run("d = DocRecord2256() d.id = 4000000000 d.flags = 3 d.header.label_a = 'ABCD' d.header.label_b = 'WXYZ' "
        "d:set_value('derived_a', 0.25) e:fill_from(d)");
    EXPECT_EQ(number("e.asset_id"), 4000000000.0);
    EXPECT_EQ(text("e.info.label_a"), "ABCD");
    EXPECT_NEAR(number("e.values:value_of('derived_a')"), 0.25, 1e-6);
    // 0.25 gives 0.75 * 100 + 0.5 = 75.5, cut to 75.
    EXPECT_EQ(number("e.derived_a"), 75);
    // Kept and forceable labels change only when forced.
    run("e:relabel(false)");
    EXPECT_EQ(text("e.info.label_a"), "ABCD");
    run("e:relabel(true)");
    EXPECT_EQ(text("e.info.label_a"), "A");
    // What follows comes from the text table, so just the fixed start is compared.
    EXPECT_EQ(text("string.sub(e.info.label_b, 1, 2)"), "W-");
    EXPECT_FALSE(truth("pcall(function() e:fill_from(e) end)"));
    EXPECT_EQ(number("Enum25B.__count"), 25);
}

}  // namespace
