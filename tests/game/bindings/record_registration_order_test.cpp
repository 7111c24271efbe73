// The order in which the tag, vector and flag records take their start-up registry slots.
#include <gtest/gtest.h>

#include "game/bindings/flag_records.h"
#include "game/bindings/tag_kind_record.h"
#include "game/bindings/vec4_pair.h"
#include "tests/support/registration_order.h"

namespace {

TEST(BindingRecordRegistrationOrder, RecordClasses) {
    const std::vector<std::string> expected = {"TagKindRecord", "Vec4Pair", "EntityFlags8", "Flags8"};
    EXPECT_EQ(registry_order({{"EntityFlags8", &g_entity_flags8_class},
                              {"Flags8", &g_flags8_class},
                              {"TagKindRecord", &g_tag_kind_record_class},
                              {"Vec4Pair", &g_vec4_pair_class}}),
              expected);
}

}  // namespace
