// The order in which the team values and libraries take their start-up registry slots.
#include <gtest/gtest.h>

#include "game/ai/teams/flag_grid.h"
#include "game/ai/teams/optional_settings.h"
#include "game/ai/teams/service_text.h"
#include "game/ai/teams/six_flag_value.h"
#include "tests/support/registration_order.h"

namespace {

TEST(TeamValueRegistrationOrder, ValuesAndLibraries) {
    // The two module tables (built-in names after the six-flag value, service text after its
    // mode) have no class of their own: they show as registrations of the teams folder.
    const std::vector<std::string> expected = {"SixFlagValue",     "(game/ai/teams)", "ServiceTextMode", "(game/ai/teams)",
                                               "OptionalSettings", "FlagGridRow",     "FlagGrid"};
    EXPECT_EQ(registry_order({{"FlagGrid", &g_flag_grid_class},
                              {"FlagGridRow", &g_flag_grid_row_enum},
                              {"OptionalSettings", &g_optional_settings_class},
                              {"ServiceTextMode", &g_service_text_mode_enum},
                              {"SixFlagValue", &g_six_flag_value_class}}),
              expected);
}

}  // namespace
