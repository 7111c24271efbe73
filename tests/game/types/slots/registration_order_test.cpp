// The order in which the slot value classes take their start-up registry slots.
#include <gtest/gtest.h>

#include "game/types/slots/slot_float_values.h"
#include "game/types/slots/slot_times.h"
#include "tests/support/registration_order.h"

namespace {

TEST(SlotValueRegistrationOrder, ValueClasses) {
    const std::vector<std::string> expected = {"TimedCode", "FourFloats", "TimeMark", "RangeValue", "Vec2Pair"};
    EXPECT_EQ(registry_order({{"FourFloats", &g_four_floats_class},
                              {"RangeValue", &g_range_value_class},
                              {"TimeMark", &g_time_mark_class},
                              {"TimedCode", &g_timed_code_class},
                              {"Vec2Pair", &g_vec2_pair_class}}),
              expected);
}

}  // namespace
