// The order in which the gameplay types' small value and record classes take their start-up
// registry slots, and where the point-set job type sits in the job type list.
#include <gtest/gtest.h>

#include "game/types/choice_window.h"
#include "game/types/flag_pair.h"
#include "game/types/flag_value.h"
#include "game/types/float_blocks.h"
#include "game/types/float_holders.h"
#include "game/types/kind_names.h"
#include "game/types/kinded_vector.h"
#include "game/types/labelled_mark.h"
#include "game/types/point_set3.h"
#include "game/types/side_assignment_value.h"
#include "game/types/tuning_block.h"
#include "game/types/unit_enumeration.h"
#include "tests/support/registration_order.h"

namespace {

// Checks the relative start-up order of two groups of classes. Each test passes names with the
// addresses of their class objects to registry_order and compares the names it returns with a
// fixed list. The vectors are compared whole, so a missing, extra or swapped name fails the test.
// A class added to a group must go into both the expected list and the argument list.
TEST(GameTypesRegistrationOrder, ValueClasses) {
    const std::vector<std::string> expected = {
        "LabelledMark",    "FlagPair",   "TuningBlock",  "KindNames",    "SingleFloat", "WideFloatValue",
        "SideAssignmentValue", "UnitEnumeration", "FloatValue", "ChoiceWindow", "KindedVector", "VectorKind"};
    // The pairs are passed in alphabetical order, which differs from the expected order, so
    // handing the input back unchanged would not pass.
    EXPECT_EQ(registry_order({{"ChoiceWindow", &g_choice_window_class},
                              {"FlagPair", &g_flag_pair_class},
                              {"FloatValue", &g_float_value_class},
                              {"KindNames", &g_kind_names_class},
                              {"KindedVector", &g_kinded_vector_class},
                              {"LabelledMark", &g_labelled_mark_class},
                              {"SideAssignmentValue", &g_side_assignment_value_class},
                              {"SingleFloat", &g_single_float_class},
                              {"TuningBlock", &g_tuning_block_class},
                              {"UnitEnumeration", &g_unit_enumeration_class},
                              {"VectorKind", &g_vector_kind_class},
                              {"WideFloatValue", &g_wide_float_value_class}}),
              expected);
}

// These four are checked apart from the value classes, so nothing here fixes the order between the
// two groups.
TEST(GameTypesRegistrationOrder, RecordClassesAndTheirJobType) {
    const std::vector<std::string> expected = {"PointSet3", "FloatParameterSet", "FloatBlock22", "FlagValue"};
    // Alphabetical input is here the exact reverse of what is expected: FlagValue goes in first
    // and has to come out last.
    EXPECT_EQ(registry_order({{"FlagValue", &g_flag_value_class},
                              {"FloatBlock22", &g_float_block22_class},
                              {"FloatParameterSet", &g_float_parameter_set_class},
                              {"PointSet3", &g_point_set3_class}}),
              expected);
}

}  // namespace
