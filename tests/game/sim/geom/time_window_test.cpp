/*
 * Checks a time window in millisecond ticks that includes its begin and excludes its end, and the
 * seconds it reports as left. A window has to go through init before its fields mean anything, and
 * init leaves it empty. The last test drives the same rules through the script binding.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "game/sim/geom/time_window.h"
#include "tests/support/script_fixture.h"

namespace {

TEST(TimeWindow, DefaultWindowHoldsNothing) {
    TimeWindow w;
    // The fill pattern shows up in any field that init fails to write.
    std::memset(&w, 0x44, sizeof w);
    TimeWindow::init(&w);
    // Read as signed, this is -2^62, far before any tick used here. For t = INT64_MAX the
    // difference end - t does not fit in 64 bits, yet the time left must still come out as 0.
    EXPECT_EQ(static_cast<uint64_t>(w.begin), 0xC000000000000000ull);
    EXPECT_EQ(w.end, w.begin);
    EXPECT_FALSE(w.flag_a || w.flag_b);
    EXPECT_EQ(w.duration(), 0.0f);
    for (int64_t t : {w.begin, w.begin + 1, int64_t{0}, INT64_MAX}) {
        EXPECT_FALSE(w.contains(t)) << t;
        EXPECT_EQ(w.remaining(t), 0.0f) << t;
        EXPECT_EQ(w.remaining_in(t), 0.0f) << t;
    }
}

TEST(TimeWindow, RemainingAtTheEnds) {
    TimeWindow w;
    TimeWindow::init(&w);
    w.begin = 2000;  // ticks of a millisecond: 2 s to 5.5 s
    w.end = 5500;
    struct Case {
        int64_t t;
        bool in;
        float remaining_in, remaining;
    };
    // Before the window opens the two differ: at 1000, remaining counts up to the end, 5500 - 1000
    // = 4.5 s, while remaining_in is 0 because the tick lies outside.
    const Case cases[] = {{1000, false, 0.0f, 4.5f},
                          {2000, true, 3.5f, 3.5f},
                          {5000, true, 0.5f, 0.5f},
                          {5500, false, 0.0f, 0.0f},
                          {9000, false, 0.0f, 0.0f}};
    for (const Case& c : cases) {
        EXPECT_EQ(w.contains(c.t), c.in) << c.t;
        EXPECT_FLOAT_EQ(w.remaining_in(c.t), c.remaining_in) << c.t;
        EXPECT_FLOAT_EQ(w.remaining(c.t), c.remaining) << c.t;
    }
    EXPECT_FLOAT_EQ(w.duration(), 3.5f);
}

using TimeWindowScript = ScriptFixture;

TEST_F(TimeWindowScript, MembersAndMethods) {
    run("w = TimeWindow()");
    EXPECT_EQ(number("w:instance_size()"), 48);
    EXPECT_FALSE(truth("w:contains(0)"));
    // The word end is reserved in Lua, so that member needs the bracket form.
    run("w.begin = Int64Value(1000) w['end'] = Int64Value(3000) w.flag_b = true");
    EXPECT_TRUE(truth("w:contains(1000) and not w:contains(3000) and w.flag_b and not w.flag_a"));
    EXPECT_FLOAT_EQ(static_cast<float>(number("w:duration()")), 2.0f);
    EXPECT_FLOAT_EQ(static_cast<float>(number("w:remaining(500)")), 2.5f);
    EXPECT_EQ(number("w:remaining_in(500)"), 0);
    run("w:reset()");
    EXPECT_EQ(number("w:duration()"), 0);
    EXPECT_FALSE(truth("w.flag_b"));
}

}  // namespace
