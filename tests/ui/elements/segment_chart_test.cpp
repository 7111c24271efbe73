// Segment chart values: the bands by count and thresholds, the two index conventions of the
// chart's queries, and the fixed five-element list refusing to overfill or to reach past its
// elements.
#include "ui/elements/segment_chart.h"

#include <gtest/gtest.h>

#include "tests/support/script_fixture.h"

namespace {

// Checks the chart's band choice, its script queries and the list beneath them. The band and
// FixedArray16 tests call C++ directly, while the fixture's tests go through Lua with seg(), a
// helper that SetUp defines after the base has run and that builds a Segment from four values. Lua
// list positions start at 1 and those of FixedArray16 at 0.
class SegmentChartTest : public ScriptFixture {
protected:
    void SetUp() override {
        ScriptFixture::SetUp();
        run("function seg(p, e, v, c) local s = Segment(); s.position = p; s.end_position = e; s.value = v; "
            "s.count = c; return s end");
    }
};

TEST(SegmentBands, CountFirstThenStrictThresholds) {
    const struct {
        float value;
        int32_t count;
        SegmentBand band;
    } cases[] = {
        {0.0f, 0, kBandLow},
        {kBandMidValue, 0, kBandLow},
        {kBandMidValue + 0.01f, 0, kBandMid},
        {kBandHighValue, 0, kBandMid},
        {kBandHighValue + 0.01f, 0, kBandHigh},
        {-50.0f, kBandCountThreshold + 1, kBandSpecial},
        {99.0f, kBandCountThreshold, kBandHigh},
    };
    // The count is tested before the value: one above kBandCountThreshold gives kBandSpecial even
    // at -50, while a count equal to it leaves the choice to the value. A value exactly on a
    // threshold stays in the lower band.
    for (const auto& c : cases) {
        EXPECT_EQ(SegmentChart::band(Segment{0, 0, c.value, c.count}), c.band) << c.value << " / " << c.count;
    }
}

TEST_F(SegmentChartTest, QueriesUseTheirOwnIndexBase) {
    run("chart = SegmentChart(); local l = chart.segments "
        "assert(l:append(seg(10, 20, 0, 0))); assert(l:append(seg(100, 300, 0, 9))); chart.segments = l");
    // The position is the middle of the segment: (10 + 20) / 2 = 15, and (100 + 300) / 2 = 200 for
    // the next.
    EXPECT_DOUBLE_EQ(number("chart:position(0)"), 15.0) << "0-based";
    EXPECT_DOUBLE_EQ(number("chart:position(1)"), 200.0);
    // No text table is loaded here, so the label is the key behind a "MISSING:" prefix.
    EXPECT_EQ(text("chart:band_label(1)"), std::string("MISSING:") + kBandTextKeys[kBandLow]) << "1-based";
    EXPECT_EQ(text("chart:band_label(2)"), std::string("MISSING:") + kBandTextKeys[kBandSpecial]);
    EXPECT_DOUBLE_EQ(number("chart:band_colour(2).z"), kBandColours[kBandSpecial].z);
    EXPECT_DOUBLE_EQ(number("chart:band_colour(1).x"), kBandColours[kBandLow].x);
    // Each index lies just outside its query's own range: 0 to 1 for position, 1 to 2 for the
    // label and colour.
    for (const char* bad : {"chart:position(2)", "chart:position(-1)", "chart:band_label(0)", "chart:band_colour(3)"}) {
        EXPECT_NE(run_error(bad).find("outside"), std::string::npos) << bad;
    }
    run("chart:load_entries(Segment(), 1, 2)");
    EXPECT_DOUBLE_EQ(number("chart.segments.length"), 0);
    EXPECT_NE(run_error("chart:load_entries(Segment(), 'x', 2)").find("number"), std::string::npos);
}

TEST_F(SegmentChartTest, ListKeepsToItsFiveElements) {
    run("list = SegmentList(); n = 0; for _ in list:iterate() do n = n + 1 end");
    EXPECT_DOUBLE_EQ(number("n"), 0) << "an empty list ends at once";
    run("for i = 1, 5 do assert(list:append(seg(i, i, 0, 0))) end");
    EXPECT_FALSE(truth("list:append(seg(6, 6, 0, 0))")) << "a full list refuses";
    // Position 1 is valid, so the error comes from the full list. Unlike append, which answers
    // false, insert raises.
    EXPECT_NE(run_error("list:insert(seg(0, 0, 0, 0), 1)").find("full"), std::string::npos);
    EXPECT_DOUBLE_EQ(number("list.length"), 5);
    for (const char* bad : {"list:get(6)", "list:get(0)", "list:set(6, Segment())"}) {
        EXPECT_NE(run_error(bad).find("outside"), std::string::npos) << bad;
    }
    // insert moves the tail up; index count + 1 appends; past it is an error.
    run("list:clear(); list:append(seg(1, 1, 0, 0)); list:append(seg(3, 3, 0, 0)) "
        "list:insert(seg(2, 2, 0, 0), 2); list:insert(seg(4, 4, 0, 0), 4); list:set(1, seg(9, 9, 0, 0))");
    // With four elements, insert takes positions 1 to 5, so 6 is the first one refused.
    EXPECT_NE(run_error("list:insert(seg(0, 0, 0, 0), 6)").find("outside"), std::string::npos);
    run("order = {} for k, s in list:iterate() do order[#order + 1] = k .. ':' .. s.position end "
        "order = table.concat(order, ',')");
    // The list grows from 1,3 to 1,2,3 and then 1,2,3,4, before set replaces the first element
    // with 9.
    EXPECT_EQ(text("order"), "1:9,2:2,3:3,4:4");
    EXPECT_DOUBLE_EQ(number("list.to_table[4].position"), 4);
    EXPECT_DOUBLE_EQ(number("#list.to_table"), 4);
}

TEST(FixedArray16, RefusesWithoutTouchingTheList) {
    FixedArray16<Segment, 2> a;
    EXPECT_EQ(a.capacity, 2);
    EXPECT_FALSE(a.insert(Segment{1, 0, 0, 0}, 1)) << "past the count";
    EXPECT_TRUE(a.insert(Segment{1, 0, 0, 0}, 0));
    // Inserting at 0 moves the earlier element to index 1 and fills the array.
    EXPECT_TRUE(a.insert(Segment{0, 0, 0, 0}, 0));
    EXPECT_FALSE(a.push(Segment{5, 0, 0, 0}));
    EXPECT_FALSE(a.set(2, Segment{5, 0, 0, 0}));
    // The refused push and set must leave both the count and the elements as they were.
    EXPECT_EQ(a.count, 2);
    EXPECT_EQ(a.items[0].position, 0.0f);
    EXPECT_EQ(a.items[1].position, 1.0f);
    EXPECT_EQ(a.at(2), nullptr);
}

}  // namespace
