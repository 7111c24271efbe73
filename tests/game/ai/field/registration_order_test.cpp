// The order in which the match AI's small record classes take their start-up registry slots.
#include <gtest/gtest.h>

#include "game/ai/field/activity_span.h"
#include "game/ai/field/float6_records.h"
#include "game/ai/field/float_record5.h"
#include "game/ai/field/timed_flag.h"
#include "game/ai/field/vector_pair.h"
#include "tests/support/registration_order.h"

namespace {

// Passes six record classes to registry_order and requires the names back in a fixed sequence, so
// a change in the order of start-up registration fails here.
TEST(FieldRecordRegistrationOrder, RecordClasses) {
    const std::vector<std::string> expected = {"Float6",       "TimedFlag",    "FloatRecord5",
                                               "VectorPair",   "ActivitySpan", "AiRecordValue"};
    // The classes are listed alphabetically, which differs from the expected order, so simply
    // echoing the arguments could not pass.
    EXPECT_EQ(registry_order({{"ActivitySpan", &g_activity_span_class},
                              {"AiRecordValue", &g_ai_record_value_class},
                              {"Float6", &g_float6_class},
                              {"FloatRecord5", &g_float_record5_class},
                              {"TimedFlag", &g_timed_flag_class},
                              {"VectorPair", &g_vector_pair_class}}),
              expected);
}

}  // namespace
