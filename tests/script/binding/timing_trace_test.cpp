// The timing trace ring: the threshold, the formatted line, the oldest entry giving way when the
// ring is full, and lines cut at the entry's capacity.
#include <gtest/gtest.h>

#include <string>

#include "script/binding/timing_trace.h"

namespace {

std::string text_at(int32_t i) {
    TimingTraceEntry e{};
    return TimingTrace::copy(i, &e) ? std::string(e.text) : std::string("<none>");
}

TEST(TimingTrace, KeepsEntriesAtOrAboveTheThreshold) {
    TimingTrace::clear();
    TimingTrace::record(2, 10.0, "%s took %.1f", "load", 9.5);
    TimingTrace::record(2, 10.0, "%s took %.1f", "load", 10.0);
    TimingTrace::record(0, 0.0, "%s=%.0f", nullptr, 3.0);
    ASSERT_EQ(TimingTrace::count(), 2);
    TimingTraceEntry e{};
    ASSERT_TRUE(TimingTrace::copy(0, &e));
    EXPECT_EQ(e.channel, 2);
    EXPECT_EQ(std::string(e.text), "load took 10.0");
    EXPECT_EQ(text_at(1), "=3") << "a missing label formats as empty text";
    EXPECT_FALSE(TimingTrace::copy(2, &e));
    EXPECT_FALSE(TimingTrace::copy(-1, &e));
    TimingTrace::clear();
}

TEST(TimingTrace, TheOldestEntryGivesWayAndLongLinesAreCut) {
    TimingTrace::clear();
    for (int i = 0; i < TimingTrace::kCapacity + 3; ++i) TimingTrace::record(0, 0.0, "%s%.0f", "n", i);
    ASSERT_EQ(TimingTrace::count(), TimingTrace::kCapacity);
    EXPECT_EQ(text_at(0), "n3");
    EXPECT_EQ(text_at(TimingTrace::kCapacity - 1), "n" + std::to_string(TimingTrace::kCapacity + 2));

    TimingTrace::clear();
    const std::string label(300, 'x');
    TimingTrace::record(0, 0.0, "%s %.0f", label.c_str(), 1.0);
    EXPECT_EQ(text_at(0), std::string(TimingTraceEntry::kTextCapacity - 1, 'x'));
    TimingTrace::clear();
}

}  // namespace
